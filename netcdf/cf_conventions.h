#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/calendar.h"
#include "common/estimation.h"
#include "common/quantities.h"
#include "common/station_sets.h"
#include "common/units.h"
#include "netcdf/classic_format.h"

namespace obsgrid::cf {

// What every NetCDF file of a run says of itself.
struct FileDescription {
    YearMonth month;      // day 0 is its first day
    CalendarDate epoch;   // what the time axis counts days from
    std::string source;   // the program and its version
    std::string history;  // the command line
    MissingValues missingValues = MissingValues::gridAsRead;
    UnitSystem units = UnitSystem::us;
    EstimationOptions estimation = {};
    // For a file made to take appends (--append): what it holds ("grid",
    // "station" or "raster") and the options that shaped its values, which
    // a later append checks; its history then has room for the appends'
    // lines. Empty for a plain file.
    std::string appendKind = {};
    std::string valueOptions = {};
};

// The room of the history of a file made to take appends, in bytes.
inline constexpr std::size_t historyRoom = 4096;
// The global attributes that say what a file made to take appends holds.
inline constexpr const char* kindAttribute = "obsgrid_file";
inline constexpr const char* optionsAttribute = "obsgrid_options";

// The history of a new file made to take appends: the month and the command
// line, padded with blanks to historyRoom.
std::string appendableHistory(YearMonth month, const std::string& command);

// `history` with an append's line added in its padding, the same length;
// when the room runs out, the last line says that later appends are not listed.
std::string historyWithAppend(const std::string& history, YearMonth month,
                              const std::string& command);

// Conventions, title, source, history, references (the man page and the
// README's section `readmeSection`, which describes the file), units_system,
// and the rest given.
std::vector<netcdf::Attribute> globalAttributes(const FileDescription& description,
                                                const std::string& title,
                                                const std::string& readmeSection,
                                                std::vector<netcdf::Attribute> rest);

// The global attributes of a gridded file that say how it was made:
// "missing_values", and a "comment" on the method, its options and missing
// values, with `moreComment` after it.
std::vector<netcdf::Attribute> methodAttributes(const FileDescription& description,
                                                bool snapsToStations,
                                                const std::string& moreComment = "");

// time(time), days since the epoch's midnight, and time_bnds(time, nv), each
// of the month's days running from its midnight to the next.
std::vector<netcdf::Variable> timeVariables(YearMonth month, CalendarDate epoch,
                                            std::size_t dayCount,
                                            std::size_t timeDimension, std::size_t nvDimension);

// The coordinate reference system: longitude and latitude on WGS 84.
// `withWkt` adds its well-known text, as crs_wkt and as GDAL's spatial_ref.
netcdf::Variable crsVariable(bool withWkt);

// The soil temperature's depth, 4 inches down, as the coordinate variable
// of a dimension of length 1 that only the soil temperature has (a scalar
// coordinate would be taken by xarray as one of every variable), and its
// bounds, both 4 inches, from which VTK builds the cells' third dimension.
std::vector<netcdf::Variable> depthVariables(std::size_t depthDimension, std::size_t nvDimension);

// The _FillValue of every data variable.
netcdf::Attribute fillValueAttribute();

// The attributes of one of the six variables: names, units in `units`,
// cell methods, fill value, grid mapping, and `coordinates` when not empty;
// the daily station counts when `withCounts`; and what the estimation
// adds: under kriging the variogram model and the standard error and
// variogram variables among the ancillary variables, and the trend of the
// temperatures.
std::vector<netcdf::Attribute> variableAttributes(OutputVariable v, UnitSystem units,
                                                  const std::string& coordinates, bool withCounts,
                                                  EstimationOptions estimation = {});

// Under kriging, the float variable <name>StandardError of a data variable,
// along the same dimensions, in `units` (a spread: scaled, never shifted),
// with no values (the caller adds them, or encodes the records one by one).
netcdf::Variable standardErrorVariable(OutputVariable v, UnitSystem units,
                                       std::vector<std::size_t> dimensions,
                                       const std::string& coordinates);

// Under kriging, <name>Variogram(time, variogram_parameter): the month's
// fit, nugget, partial sill (in the square of the variable's units) and
// range (km), repeated on every day.
netcdf::Variable variogramVariable(OutputVariable v, UnitSystem units, const Variogram& variogram,
                                   std::size_t dayCount, std::size_t timeDimension,
                                   std::size_t parameterDimension);

// The same for the wind as the report gives it, speed and direction.
enum class ReportedWind { speed, fromDirection };
std::vector<netcdf::Attribute> reportedWindAttributes(ReportedWind wind, UnitSystem units,
                                                      const std::string& coordinates);

// How many stations each quantity used each day: one int variable along
// the time dimension per quantity, named as the data variables'
// ancillary_variables name them.
std::vector<netcdf::Variable> stationCountVariables(const UsedStations& used, std::size_t dayCount,
                                                    std::size_t timeDimension);

}  // namespace obsgrid::cf
