#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/cross_validation_rows.h"
#include "common/grid_fields.h"
#include "common/observation_set.h"
#include "common/station_sets.h"
#include "common/station_statistics.h"
#include "common/station_table.h"
#include "driver/command_line.h"
#include "grid/estimation.h"
#include "grid/raster.h"

namespace obsgrid {

// Everything a run has worked out, handed to the writers of its files.
struct RunResults {
    const CommandLine& line;
    std::string commandText;  // the command line as one text, for the files' history
    StationTable stations;
    std::unique_ptr<ObservationSet> observations = {};
    UsedStations used = {};
    // the lines and variograms the method fitted to the month
    MonthModel model = {};
    // the component whose variogram overflowed double precision, if one did
    std::optional<Component> modelOverflow = {};
    std::unique_ptr<GridFields> fields = {};
    // for the NetCDF file only: its six variables in the run's units
    std::unique_ptr<VariableGrids> netcdfGrids = {};
    // under kriging, for the NetCDF file only: the standard errors in the run's units
    std::unique_ptr<GridStandardErrors> standardErrors = {};
    // for the raster only
    std::unique_ptr<RasterCells> raster = {};
    // for the cross-validation only
    std::vector<CrossValidationRow> crossValidation = {};
    // for the stations' GeoJSON only
    std::unique_ptr<std::array<StationStatistics, stationCount>> stationStatistics = {};
    MethodComparison comparison = {};

    std::size_t dayCount() const { return observations->dayCount; }
};

}  // namespace obsgrid
