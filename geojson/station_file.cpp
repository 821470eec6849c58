/*
 * Builds the whole GeoJSON text in one string and hands it to the output in a single write. The
 * collection header names the unit system and then the unit of each output variable, and each
 * station becomes a Point feature whose properties appendProperties fills in. The append helpers
 * each write their own leading comma, so any object they extend must already hold a first member
 * written without one.
 */
#include "geojson/station_file.h"

#include <optional>
#include <string>
#include <string_view>

#include "common/shortest_number.h"

namespace obsgrid {

namespace {

// Member names and unit strings are plain ASCII without quotes or
// backslashes, so they need no escaping.
void appendName(std::string& text, std::string_view name) {
    text += '"';
    text += name;
    text += "\":";
}

void appendNumber(std::string& text, std::string_view name, double value) {
    text += ',';
    appendName(text, name);
    appendShortest(text, value);
}

void appendCount(std::string& text, std::string_view name, std::size_t count) {
    text += ',';
    appendName(text, name);
    text += std::to_string(count);
}

// An empty value still writes its member, as JSON null, so the member is there whether or not the
// statistic has a value.
void appendOptional(std::string& text, std::string_view name, const std::optional<double>& value) {
    if (value) {
        appendNumber(text, name, *value);
    } else {
        text += ',';
        appendName(text, name);
        text += "null";
    }
}

// Joins a variable name and a statistic with an underscore, so a variable named t with "mean"
// gives t_mean.
std::string member(std::string_view variable, std::string_view statistic) {
    return std::string(variable) + "_" + std::string(statistic);
}

// Opens the object with the station index, which has no leading comma, so each later helper can
// prepend its own. For each variable the members go in this order: valid count, mean, the total
// (for the precipitation variable only), then rmse and bias only when the statistics were
// cross-validated.
void appendProperties(std::string& text, std::size_t index, double height,
                      const StationStatistics& s) {
    text += "{\"station\":";
    text += std::to_string(index);
    appendNumber(text, "height", height);
    appendCount(text, "days", s.days);
    for (std::size_t k = 0; k < outputVariableCount; ++k) {
        const auto v = static_cast<OutputVariable>(k);
        const std::string_view name = outputVariables[v].name;
        appendCount(text, member(name, "valid"), s.valid[v]);
        appendOptional(text, member(name, "mean"), s.mean[v]);
        if (v == precipitationVariable)
            appendOptional(text, member(name, "total"), s.precipitationTotal);
        if (s.crossValidated) {
            appendOptional(text, member(name, "rmse"), s.rootMeanSquareError[v]);
            appendOptional(text, member(name, "bias"), s.bias[v]);
        }
    }
    text += '}';
}

}  // namespace

void writeStationGeojson(TextOut& out, const StationTable& stations,
                         const std::array<StationStatistics, stationCount>& statistics,
                         UnitSystem units) {
    std::string text = "{\"type\":\"FeatureCollection\",";
    appendName(text, "units_system");
    text += '"';
    text += unitSystemNames[static_cast<std::size_t>(units)];
    text += "\",";
    appendName(text, "units");
    for (std::size_t v = 0; v < outputVariableCount; ++v) {
        // The first variable opens the units object and later ones are separated by commas; the
        // closing brace follows the loop.
        text += v == 0 ? '{' : ',';
        appendName(text, outputVariables[v].name);
        text += '"';
        text += unitsOf(units, static_cast<OutputVariable>(v));
        text += '"';
    }
    text += "},\"features\":[\n";
    for (std::size_t s = 0; s < stationCount; ++s) {
        text += "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[";
        // The first two columns of the station table are the coordinates; the third is passed on
        // as the height.
        appendShortest(text, stations[s][0]);
        text += ',';
        appendShortest(text, stations[s][1]);
        text += "]},\"properties\":";
        appendProperties(text, s, stations[s][2], statistics[s]);
        // Every feature but the last ends with a comma, which keeps the array valid JSON, and each
        // feature sits on its own line.
        text += s + 1 < stationCount ? "},\n" : "}\n";
    }
    text += "]}\n";
    out.write(text.data(), text.size());
}

}  // namespace obsgrid
