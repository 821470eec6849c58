#pragma once

#include <string>
#include <string_view>

#include "common/calendar.h"
#include "common/estimation.h"
#include "common/quantities.h"
#include "common/raster_geometry.h"
#include "common/units.h"

namespace obsgrid {

// What the command line asks for.
struct CommandLine {
    enum class Action { convert, help, version, usageError };
    Action action = Action::usageError;
    std::string_view programPath;
    const char* inputPath = nullptr;
    const char* outputPath = nullptr;
    // the NetCDF time series, when asked for; its month is set whenever
    // a NetCDF file is asked for
    const char* netcdfPath = nullptr;
    YearMonth month;
    // what the time axes count from: the month's first day unless --epoch names another
    CalendarDate epoch;
    bool epochGiven = false;
    // the NetCDF files that exist get the month added at the end of their time axis
    bool append = false;
    // the station observations as a NetCDF time series, when asked for (with the month)
    const char* stationNetcdfPath = nullptr;
    // the month on a regular longitude/latitude raster, when asked for
    const char* rasterPath = nullptr;
    Resolution resolution = defaultResolution;
    // the leave-one-out cross-validation as CSV, when asked for
    const char* crossValidationPath = nullptr;
    // the stations as GeoJSON points with their statistics, when asked for
    const char* stationGeojsonPath = nullptr;
    // of every output but the VTK files
    UnitSystem units = UnitSystem::us;
    // valid observations only: asked for, or needed by the trend or kriging
    MissingValues missingValues = MissingValues::gridAsRead;
    EstimationOptions estimation;
    // for a usage error: the line that names the problem, or empty when no
    // option was given (the usage line then stands alone, as it always has)
    std::string problem;

    // Whether a file with a time axis, which needs the month, is asked for.
    bool wantsTimeSeries() const {
        return netcdfPath != nullptr || stationNetcdfPath != nullptr || rasterPath != nullptr;
    }
};

// Options come before the two paths; "--" ends them.
CommandLine parseCommandLine(int argc, const char* const argv[]);

// Reads "YYYY-MM" (year 0001 to 9999, month 01 to 12).
bool parseYearMonth(std::string_view text, YearMonth& month);

// Reads "YYYY-MM-DD", a day of the standard calendar in the years 0001 to 9999.
bool parseDate(std::string_view text, CalendarDate& date);

// Reads a raster resolution: a decimal number (digits with an optional
// point) of degrees from 0.005 to 1, compared exactly.
bool parseResolution(std::string_view text, Resolution& resolution);

// Reads a unit system's name: "us" or "si".
bool parseUnitSystem(std::string_view text, UnitSystem& units);

}  // namespace obsgrid
