#include "netcdf/station_series_file.h"

#include <string>

#include "common/station_sets.h"
#include "common/station_values.h"
#include "netcdf/classic_format.h"

namespace obsgrid {

namespace {

using netcdf::Type;
using netcdf::Variable;

enum Dimension : std::size_t { time, station, nameLength, nv };

constexpr const char* coordinates = "lat lon station_id";

// One observation a day and station, the fill value where it is not valid.
template <typename Observe>
Variable observationVariable(std::string name, std::vector<netcdf::Attribute> attributes,
                             std::size_t dayCount, Observe observe) {
    Variable v{std::move(name), Type::float32, {time, station}, std::move(attributes)};
    for (std::size_t j = 0; j < dayCount; ++j) {
        for (std::size_t s = 0; s < stationCount; ++s) {
            const StationObservation o = observe(s, j);
            v.values.push_back(o.valid ? static_cast<float>(o.value) : fillValue);
        }
    }
    return v;
}

}  // namespace

void writeStationSeriesFile(std::ostream& out, const cf::FileDescription& description,
                            std::size_t dayCount, const ObservationSet& observations,
                            const StationTable& stations) {
    netcdf::Dataset d;
    d.recordCount = dayCount;
    d.dimensions = {{"time", 0}, {"station", stationCount}, {"name_strlen", 2}, {"nv", 2}};
    d.attributes = cf::globalAttributes(
        description, "Daily observations of 19 weather stations",
        {{"featureType", "timeSeries"},
         {"comment",
          "The stations' own daily values as the report gives them; a value flagged M, a "
          "value the report lacks and a day beyond a station's block are the fill value."}});

    d.variables = cf::timeVariables(description.month, dayCount, time, nv);
    Variable ids{"station_id",
                 Type::character,
                 {station, nameLength},
                 {{"long_name", "station number, counted from 0 in the report's order"},
                  {"cf_role", "timeseries_id"}}};
    Variable lat{"lat",
                 Type::float64,
                 {station},
                 {{"long_name", "station latitude"},
                  {"standard_name", "latitude"},
                  {"units", "degrees_north"}}};
    Variable lon{"lon",
                 Type::float64,
                 {station},
                 {{"long_name", "station longitude"},
                  {"standard_name", "longitude"},
                  {"units", "degrees_east"}}};
    for (std::size_t s = 0; s < stationCount; ++s) {
        std::string id = std::to_string(s);
        id.resize(2, '\0');
        ids.text += id;
        lat.values.push_back(stations[s][1]);
        lon.values.push_back(stations[s][0]);
    }
    for (Variable* v : {&ids, &lat, &lon}) d.variables.push_back(std::move(*v));
    d.variables.push_back(cf::crsVariable(false));
    d.variables.push_back(cf::depthVariable());
    for (std::size_t k = 0; k < outputVariableCount; ++k) {
        const auto v = static_cast<OutputVariable>(k);
        d.variables.push_back(observationVariable(
            std::string(outputVariables[v].name), cf::variableAttributes(v, coordinates, false),
            dayCount, [&](std::size_t s, std::size_t j) {
                return stationObservation(observations, s, j, v);
            }));
    }
    for (std::size_t k = 0; k < reportedWindFields.size(); ++k) {
        const ReportedWindField& f = reportedWindFields[k];
        const auto wind = k == 0 ? cf::ReportedWind::speed : cf::ReportedWind::fromDirection;
        d.variables.push_back(observationVariable(
            std::string(f.name), cf::reportedWindAttributes(wind, coordinates), dayCount,
            [&](std::size_t s, std::size_t j) { return reportedWind(observations, s, j, f); }));
    }
    const std::string bytes = netcdf::encodeClassic(d);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace obsgrid
