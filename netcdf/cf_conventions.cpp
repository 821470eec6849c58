/*
 * Builds the CF metadata for a gridded month's netCDF file: global attributes, a comment on the
 * method, time and its bounds, the coordinate reference, the soil depth, each output variable's
 * attributes, kriging standard errors and variograms, and daily station counts. Callers pass the
 * dimension indices that the returned variables use. Two tables supply the texts, one read by
 * OutputVariable and one by Quantity. The history is padded with blanks to historyRoom so that a
 * later append can rewrite it at the same size: appendableHistory starts it, historyWithAppend
 * adds lines, and a fixed note closes it once it is full.
 */
#include "netcdf/cf_conventions.h"

#include <cstdio>
#include <string_view>

namespace obsgrid::cf {

using netcdf::Attribute;
using netcdf::Type;
using netcdf::Variable;

namespace {

// The CF texts for one output variable; both wind components name the same count variable.
struct VariableMeaning {
    const char* longName;
    const char* standardName;
    const char* cellMethods;  // what a day's value is: a mean, or a total
    const char* counts;       // the variable of daily station counts
};

// Read by OutputVariable index in variableAttributes and standardErrorVariable, so the rows follow
// the order of the output variables.
constexpr VariableMeaning meanings[outputVariableCount] = {
    {"air temperature", "air_temperature", "time: mean", "AirTempStations"},
    {"soil temperature at 4 inches", "soil_temperature", "time: mean", "SoilTempStations"},
    {"relative humidity, mean of the day's two readings", "relative_humidity", "time: mean",
     "HumidityStations"},
    {"precipitation", "lwe_thickness_of_precipitation_amount", "time: sum",
     "PrecipitationStations"},
    {"eastward wind", "eastward_wind", "time: mean", "WindStations"},
    {"northward wind", "northward_wind", "time: mean", "WindStations"},
};

struct CountMeaning {
    const char* name;
    const char* what;
};

// stationCountVariables reads these rows by casting their index to Quantity, so the rows follow
// the order of the Quantity values.
constexpr CountMeaning countMeanings[quantityCount] = {
    {"WindStations", "the wind"},
    {"AirTempStations", "air temperature"},
    {"SoilTempStations", "soil temperature"},
    {"HumidityStations", "humidity"},
    {"PrecipitationStations", "precipitation"},
};

// Zero-pads the month and day to two digits and the year to four, giving the epoch for the time
// variable's units.
std::string midnight(CalendarDate d) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d 00:00:00", d.year, d.month, d.day);
    return text;
}

// crsVariable writes this same text under two attribute names when it is asked for it.
constexpr const char* wgs84Wkt =
    "GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563,"
    "AUTHORITY[\"EPSG\",\"7030\"]],AUTHORITY[\"EPSG\",\"6326\"]],PRIMEM[\"Greenwich\",0,"
    "AUTHORITY[\"EPSG\",\"8901\"]],UNIT[\"degree\",0.0174532925199433,"
    "AUTHORITY[\"EPSG\",\"9122\"]],AXIS[\"Latitude\",NORTH],AXIS[\"Longitude\",EAST],"
    "AUTHORITY[\"EPSG\",\"4326\"]]";

// The note that closes a full history. historyWithAppend recognises a full history by this ending
// and then returns it unchanged.
constexpr std::string_view historyFull = "(later appends are not listed: no room)";

// The modulo bounds the printed digits, so the prefix "YYYY-MM: " fits the 16-byte buffer.
std::string historyLine(YearMonth m, const std::string& command) {
    char month[16];
    std::snprintf(month, sizeof month, "%04d-%02d: ", m.year % 10000, m.month % 100);
    return month + command;
}

// The lines, padded with blanks; a line that would leave no room for the
// note that the history is full gives way to the note.
std::string padded(std::string lines, const std::string& line) {
    const std::string separator = lines.empty() ? "" : "\n";
    // Room is kept for the note after this line, and the +1 is the newline the note would need.
    // For example, 100 characters held, a 40-character line and the 39-character note need
    // 100+1+40+1+39 = 181 ≤ historyRoom.
    if (lines.size() + separator.size() + line.size() + 1 + historyFull.size() <= historyRoom) {
        lines += separator + line;
    } else {
        // Without that room, the note takes the line's place, so nothing can be appended after it.
        lines += separator;
        lines += historyFull;
    }
    // Pads with blanks up to historyRoom, and cuts anything beyond it.
    lines.resize(historyRoom, ' ');
    return lines;
}

}  // namespace

// A fresh history: one line, padded to historyRoom.
std::string appendableHistory(YearMonth month, const std::string& command) {
    return padded("", historyLine(month, command));
}

std::string historyWithAppend(const std::string& history, YearMonth month,
                              const std::string& command) {
    // Drops the blank padding. For an empty or all-blank history, find_last_not_of gives npos, and
    // npos + 1 wraps to 0, leaving an empty string.
    std::string lines = history.substr(0, history.find_last_not_of(' ') + 1);
    if (lines.ends_with(historyFull)) return history;
    std::string longer = padded(std::move(lines), historyLine(month, command));
    // Sized back to the stored history's length, so the new value replaces the old one at the same
    // size.
    longer.resize(history.size(), ' ');
    return longer;
}

std::vector<Attribute> globalAttributes(const FileDescription& description,
                                        const std::string& title, const std::string& readmeSection,
                                        std::vector<Attribute> rest) {
    // With an append kind, the history becomes an appendable, padded one built from
    // description.history; otherwise it is written as given. units_system indexes unitSystemNames
    // by the enum's value.
    std::vector<Attribute> attributes = {
        {"Conventions", "CF-1.8"},
        {"title", title},
        {"source", description.source},
        {"history", description.appendKind.empty()
                        ? description.history
                        : appendableHistory(description.month, description.history)},
        {"references", "obsgrid(1), and the README of obsgrid: " + readmeSection},
        {"units_system", std::string(unitSystemNames[static_cast<std::size_t>(description.units)])},
    };
    // The caller's attributes follow the six standard ones. The kind and options attributes come
    // last, and only for files that can be appended to.
    attributes.insert(attributes.end(), rest.begin(), rest.end());
    if (!description.appendKind.empty()) {
        attributes.push_back({kindAttribute, description.appendKind});
        attributes.push_back({optionsAttribute, description.valueOptions});
    }
    return attributes;
}

std::vector<Attribute> methodAttributes(const FileDescription& description,
                                        bool snapsToStations, const std::string& moreComment) {
    const MissingValues missingValues = description.missingValues;
    const EstimationOptions& estimation = description.estimation;
    std::string comment;
    // Each sentence ends with a space, so the sentences that follow join onto it.
    if (estimation.method == Method::kriging) {
        comment =
            "Daily values of 19 stations estimated by ordinary kriging (--method kriging) with "
            "an exponential variogram fitted to the month by weighted least squares, distances "
            "in km on a plane about the network's centre; the nugget is taken as measurement "
            "noise, so the estimate is that of the field without it, and each value's standard "
            "error (the model's, not a guarantee) is in <name>StandardError and the month's "
            "variogram in <name>Variogram. ";
    } else {
        comment =
            "Daily values of 19 stations spread by inverse squared distance weighting over all "
            "stations, with distances in degrees of longitude and latitude and no projection";
        comment += snapsToStations ? "; a grid point within 0.1 degree of a station takes that "
                                     "station's value. "
                                   : "; no snap to stations, but a cell centre on a station "
                                     "takes its value. ";
    }
    if (estimation.trend) {
        comment +=
            "The air and soil temperatures are each day's least-squares line in latitude "
            "(--trend) plus the method's estimate from the stations' residuals from it. ";
    }
    // The sentence on missing values always comes last, just before the caller's moreComment.
    comment += missingValues == MissingValues::leaveOut
                   ? "Values flagged M and values the report lacks were left out; where no "
                     "station had a valid value the field holds the fill value."
                   : "Values flagged M were gridded as read, and values the report lacks as 0.";
    // There are three wordings. Values left out get a reason: the method or trend needs valid
    // observations, or otherwise the exclude option alone.
    return {
        {"missing_values", missingValues == MissingValues::gridAsRead ? "gridded as read"
                           : estimation.needsValidObservations()
                               ? "left out (the method and the trend use valid observations only)"
                               : "left out (--exclude-missing)"},
        {"comment", comment + moreComment}};
}

std::vector<Variable> timeVariables(YearMonth month, CalendarDate epoch, std::size_t dayCount,
                                    std::size_t timeDimension, std::size_t nvDimension) {
    // Days count from the epoch's midnight. If the month's first day is 31 days after the epoch,
    // day j holds 31+j, with bounds 31+j and 32+j.
    const std::string units = "days since " + midnight(epoch);
    const long first = dayNumber(firstDay(month)) - dayNumber(epoch);
    Variable time{"time",
                  Type::float64,
                  {timeDimension},
                  {{"long_name", "time"},
                   {"standard_name", "time"},
                   {"units", units},
                   {"calendar", "standard"},
                   {"axis", "T"},
                   {"bounds", "time_bnds"}}};
    // Bounds are stored flat, two values per day in row order, to match the time-by-nv dimensions.
    Variable bounds{"time_bnds", Type::float64, {timeDimension, nvDimension}, {}};
    for (std::size_t j = 0; j < dayCount; ++j) {
        const auto day = static_cast<double>(first + static_cast<long>(j));
        time.values.push_back(day);
        bounds.values.push_back(day);
        bounds.values.push_back(day + 1);
    }
    return {std::move(time), std::move(bounds)};
}

Variable crsVariable(bool withWkt) {
    // A scalar variable with no dimensions and a single value. Its attributes, not its data,
    // describe the latitude-longitude mapping.
    Variable crs{"crs",
                 Type::int32,
                 {},
                 {{"grid_mapping_name", "latitude_longitude"},
                  netcdf::numericAttribute("longitude_of_prime_meridian", Type::float64, {0.0}),
                  netcdf::numericAttribute("semi_major_axis", Type::float64, {6378137.0}),
                  netcdf::numericAttribute("inverse_flattening", Type::float64, {298.257223563})},
                 {0.0}};
    if (withWkt) {
        crs.attributes.push_back({"crs_wkt", wgs84Wkt});
        crs.attributes.push_back({"spatial_ref", wgs84Wkt});
    }
    return crs;
}

std::vector<Variable> depthVariables(std::size_t depthDimension, std::size_t nvDimension) {
    // Four inches in metres, 4 × 0.0254. The depth bounds are equal, so the layer has no
    // thickness.
    constexpr double fourInches = 0.1016;
    return {
        {"depth",
         Type::float64,
         {depthDimension},
         {{"long_name", "depth of the soil temperature, 4 inches"},
          {"standard_name", "depth"},
          {"units", "m"},
          {"positive", "down"},
          {"axis", "Z"},
          {"bounds", "depth_bnds"}},
         {fourInches}},
        {"depth_bnds", Type::float64, {depthDimension, nvDimension}, {}, {fourInches, fourInches}}};
}

Attribute fillValueAttribute() {
    return netcdf::numericAttribute("_FillValue", Type::float32, {fillValue});
}

std::vector<Attribute> variableAttributes(OutputVariable v, UnitSystem units,
                                          const std::string& coordinates, bool withCounts,
                                          EstimationOptions estimation) {
    const VariableMeaning& meaning = meanings[v];
    std::vector<Attribute> attributes = {
        {"long_name", meaning.longName},
        {"standard_name", meaning.standardName},
        {"units", std::string(unitsOf(units, v))},
        {"cell_methods", meaning.cellMethods},
        {"grid_mapping", "crs"},
        fillValueAttribute(),
    };
    // A regular raster's coordinate variables, and the soil temperature's
    // depth, need no naming.
    if (!coordinates.empty())
        attributes.insert(attributes.begin() + 4, {"coordinates", coordinates});
    const bool kriging = estimation.method == Method::kriging;
    if (withCounts) {
        std::string ancillary = meaning.counts;
        // Under kriging, the ancillary names are joined by blanks. For a variable named X this
        // gives "<counts> XStandardError XVariogram", matching the names standardErrorVariable and
        // variogramVariable give.
        if (kriging) {
            const std::string name(outputVariables[v].name);
            ancillary += " " + name + "StandardError " + name + "Variogram";
        }
        attributes.push_back({"ancillary_variables", ancillary});
    }
    if (kriging) attributes.push_back({"variogram_model", "exponential"});
    // The trend attribute is written only when a trend was asked for and this variable's quantity
    // takes one.
    if (estimation.trend && hasTrend(outputVariables[v].quantity))
        attributes.push_back({"trend", "least-squares line in latitude per day"});
    return attributes;
}

Variable standardErrorVariable(OutputVariable v, UnitSystem units,
                               std::vector<std::size_t> dimensions,
                               const std::string& coordinates) {
    const VariableMeaning& meaning = meanings[v];
    const std::string name(outputVariables[v].name);
    std::vector<Attribute> attributes = {
        {"long_name", std::string("standard error of the kriged ") + meaning.longName},
        {"standard_name", std::string(meaning.standardName) + " standard_error"},
        {"units", std::string(unitsOf(units, v))},
        {"grid_mapping", "crs"},
        fillValueAttribute(),
    };
    // Position 3 puts coordinates just before grid_mapping, as in variableAttributes.
    if (!coordinates.empty())
        attributes.insert(attributes.begin() + 3, {"coordinates", coordinates});
    return {name + "StandardError", Type::float32, std::move(dimensions), std::move(attributes)};
}

Variable variogramVariable(OutputVariable v, UnitSystem units, const Variogram& variogram,
                           std::size_t dayCount, std::size_t timeDimension,
                           std::size_t parameterDimension) {
    const std::string name(outputVariables[v].name);
    const std::string unitsText(unitsOf(units, v));
    Variable variable{
        name + "Variogram",
        Type::float64,
        {timeDimension, parameterDimension},
        {{"long_name", "exponential variogram of " + name +
                           " fitted to the month, gamma(h) = nugget + partial_sill (1 - "
                           "exp(-h / range))"},
         {"parameters", "nugget partial_sill range"},
         {"parameter_units", "(" + unitsText + ")2 (" + unitsText + ")2 km"},
         {"comment",
          "the nugget and the partial sill in the square of " + name +
              "'s units, the range in km; a partial sill of 0 (and a range of 0) means no "
              "spatial structure: every station weighs alike"}}};
    // The nugget and partial sill are converted into the unit system's variance, while the range
    // stays in km. Every day repeats the month's same three values, so two days give six values.
    const double nugget = varianceInSystem(units, v, variogram.nugget);
    const double sill = varianceInSystem(units, v, variogram.partialSill);
    for (std::size_t j = 0; j < dayCount; ++j)
        for (const double p : {nugget, sill, variogram.range}) variable.values.push_back(p);
    return variable;
}

std::vector<Attribute> reportedWindAttributes(ReportedWind wind, UnitSystem units,
                                              const std::string& coordinates) {
    // Speed takes the units of the wind speed measure, and direction is in degrees. Here
    // coordinates is added even when it is empty.
    const bool speed = wind == ReportedWind::speed;
    return {
        {"long_name", speed ? "wind speed" : "wind direction, where the wind comes from"},
        {"standard_name", speed ? "wind_speed" : "wind_from_direction"},
        {"units", speed ? std::string(unitsOf(units, windSpeedMeasure)) : "degree"},
        {"cell_methods", "time: mean"},
        {"coordinates", coordinates},
        {"grid_mapping", "crs"},
        fillValueAttribute(),
    };
}

std::vector<Variable> stationCountVariables(const UsedStations& used, std::size_t dayCount,
                                            std::size_t timeDimension) {
    std::vector<Variable> variables;
    // One int32 time series per quantity. Each day's value is the number of stations that
    // used.count reports for that day and quantity.
    for (std::size_t q = 0; q < quantityCount; ++q) {
        Variable v{countMeanings[q].name,
                   Type::int32,
                   {timeDimension},
                   {{"long_name", std::string("number of stations whose observation of ") +
                                      countMeanings[q].what + " was used that day"},
                    {"standard_name", "number_of_observations"},
                    {"units", "1"}}};
        for (std::size_t j = 0; j < dayCount; ++j)
            v.values.push_back(used.count(j, static_cast<Quantity>(q)));
        variables.push_back(std::move(v));
    }
    return variables;
}

}  // namespace obsgrid::cf
