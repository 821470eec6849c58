/*
 * Builds one netCDF classic dataset of the month's station observations and writes its encoded
 * bytes to `out` in a single call. Time is the record dimension, so observationVariable lays out
 * each variable day by day, and station by station within a day. The station ids, latitudes and
 * longitudes come first, then the coordinate reference system and depth variables from cf, then
 * one float variable per output quantity and one per reported wind field. The Dimension
 * enumerators are indices into the dataset's dimension list, so the enumerators and that list must
 * keep the same order.
 */
#include "netcdf/station_series_file.h"

#include <string>

#include "common/station_sets.h"
#include "common/station_values.h"
#include "netcdf/classic_format.h"

namespace obsgrid {

namespace {

using netcdf::Type;
using netcdf::Variable;

// Each enumerator is the position of its dimension in `d.dimensions` below; reordering one without
// the other points variables at the wrong dimension.
enum Dimension : std::size_t { time, depth, station, nameLength, nv };

// The value of each observation variable's coordinates attribute, which ties every value to its
// station's position and id.
constexpr const char* coordinates = "lat lon station_id";

// One observation a day and station, the fill value where it is not
// valid; `convert` puts a value in the file's units.
template <typename Observe, typename Convert>
Variable observationVariable(std::string name, std::vector<netcdf::Attribute> attributes,
                             std::vector<std::size_t> dimensions, std::size_t dayCount,
                             Observe observe, Convert convert) {
    // The attributes and dimensions are moved in, so they are not copied once per variable.
    Variable v{std::move(name), Type::float32, std::move(dimensions), std::move(attributes)};
    for (std::size_t j = 0; j < dayCount; ++j) {
        for (std::size_t s = 0; s < stationCount; ++s) {
            const StationObservation o = observe(s, j);
            // An invalid observation skips `convert` entirely and stores the fill value as it is.
            // A valid one is converted in double precision first and only then narrowed to float.
            v.values.push_back(o.valid ? static_cast<float>(convert(o.value)) : fillValue);
        }
    }
    return v;
}

}  // namespace

void writeStationSeriesFile(TextOut& out, const cf::FileDescription& description,
                            std::size_t dayCount, const ObservationSet& observations,
                            const StationTable& stations) {
    netcdf::Dataset d;
    // A size of 0 marks `time` as the record dimension; its length is the record count, one record
    // per day.
    d.recordCount = dayCount;
    d.dimensions = {
        {"time", 0}, {"depth", 1}, {"station", stationCount}, {"name_strlen", 2}, {"nv", 2}};
    d.attributes = cf::globalAttributes(
        description, "Daily observations of 19 weather stations", "The stations' own observations",
        {{"featureType", "timeSeries"},
         {"comment",
          "The stations' own daily values as the report gives them; a value flagged M, a "
          "value the report lacks and a day beyond a station's block are the fill value."}});

    d.variables = cf::timeVariables(description.month, description.epoch, dayCount, time, nv);
    Variable ids{"station_id",
                 Type::character,
                 {station, nameLength},
                 {{"long_name", "station number, counted from 0 in the report's order"},
                  {"cf_role", "timeseries_id"},
                  // so that xarray and netCDF4 read the ids as text, not bytes
                  {"_Encoding", "utf-8"}}};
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
    // The three station variables are filled in one pass, so index s means the same station in all
    // three.
    for (std::size_t s = 0; s < stationCount; ++s) {
        std::string id = std::to_string(s);
        // Pads a one-digit id with NUL to the name_strlen of 2, so that each id takes exactly two
        // characters of `text`. For example, station 3 becomes "3" followed by NUL, while station
        // 12 fills both characters.
        id.resize(2, '\0');
        ids.text += id;
        // The table holds longitude at index 0 and latitude at index 1, the reverse of the order
        // in which these two lines push them.
        lat.values.push_back(stations[s][1]);
        lon.values.push_back(stations[s][0]);
    }
    // Moving through a list of pointers keeps the order ids, lat, lon in the file.
    for (Variable* v : {&ids, &lat, &lon}) d.variables.push_back(std::move(*v));
    d.variables.push_back(cf::crsVariable(false));
    for (Variable& v : cf::depthVariables(depth, nv)) d.variables.push_back(std::move(v));
    const UnitSystem units = description.units;
    for (std::size_t k = 0; k < outputVariableCount; ++k) {
        const auto v = static_cast<OutputVariable>(k);
        d.variables.push_back(observationVariable(
            std::string(outputVariables[v].name),
            cf::variableAttributes(v, units, coordinates, false),
            v == soilTempVariable ? std::vector<std::size_t>{time, depth, station}
                                  : std::vector<std::size_t>{time, station},
            dayCount,
            [&](std::size_t s, std::size_t j) { return stationObservation(observations, s, j, v); },
            [&](double value) { return inSystem(units, v, value); }));
    }
    for (const ReportedWindField& f : reportedWindFields) {
        const auto wind = f.isSpeed ? cf::ReportedWind::speed : cf::ReportedWind::fromDirection;
        d.variables.push_back(observationVariable(
            std::string(f.name), cf::reportedWindAttributes(wind, units, coordinates),
            {time, station}, dayCount,
            [&](std::size_t s, std::size_t j) { return reportedWind(observations, s, j, f); },
            [&](double value) { return reportedWindInSystem(units, f, value); }));
    }
    // The whole file is encoded in memory and then written with one call.
    const std::string bytes = netcdf::encodeClassic(d);
    out.write(bytes.data(), bytes.size());
}

}  // namespace obsgrid
