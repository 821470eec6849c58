#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "common/observation_set.h"
#include "common/quantities.h"
#include "common/raster_geometry.h"
#include "common/station_sets.h"
#include "common/station_table.h"
#include "common/units.h"
#include "grid/estimation.h"
#include "grid/weighting.h"

namespace obsgrid {

// The raster over the outline's extent: west and east its westmost and
// eastmost longitudes, south and north its first and last rows; as many
// cells of `resolution` degrees as it takes to cover it, counted exactly.
RasterGeometry rasterGeometry(const StateOutline& outline, const Resolution& resolution);

// Whether (x, y) lies inside the outline: south <= y <= north, and x between
// the western and eastern edges interpolated linearly in latitude between
// the two outline rows around y (the last two when y is the northmost).
bool insideOutline(const StateOutline& outline, double x, double y);

// The cells inside the state, with their weights, worked out once. A row's
// cells inside lie side by side, between its western and eastern edges.
struct RasterCells {
    struct Run {
        std::size_t cell;   // k * columns + i of the run's first cell
        std::size_t first;  // its place among the cells inside
        std::size_t count;
    };
    RasterGeometry geometry;
    std::vector<Run> runs;  // one per row that has cells inside, south to north
    EstimationPoints points;  // the cells inside, with no snap: 0 only on a station
};

RasterCells layRaster(const StateOutline& outline, const StationTable& stations,
                      const Resolution& resolution, Method method = Method::inverseDistance);


// Days of the raster, worked out a few at a time and kept until written.
struct RasterDays {
    std::size_t first = 0;  // the days held: [first, first + count)
    std::size_t count = 0;
    std::vector<RasterLayers> layers;  // [day - first]
    std::vector<RasterLayers> errors;  // [day - first], under kriging when asked for
    LargeVector<FileFloat> held;       // the layers' values, in one block
    LargeVector<double> means;         // working storage
};

// Under kriging, the days worked out at once: the covariances at each cell
// are the same on every day with the same stations, so a group pays for
// them once. Each day held costs two sets of layers, under the raster's
// memory bound.
inline constexpr std::size_t krigedDaysAtOnce = 3;

// Under the weighting, the days worked out at once: each tile of cells
// works out its weights once for all of them. As many as two sets of them
// fit in a few tens of megabytes, one to be written while the next is made.
std::size_t weighedDaysAtOnce(const RasterGeometry& geometry);

// The six variables of day `day` on the raster: the model's estimate (the
// inverse distance weighted mean when none is given) from the stations
// each quantity uses that day, in `units`, narrowed to float; the fill
// value outside the state and where a quantity uses no station; and under
// kriging their standard errors, when `withErrors`. Worked out into `days`
// with the next few days unless they are held there already; the day's
// place in `days` is returned.
std::size_t rasterDay(const RasterCells& cells, const ObservationSet& observations,
                      const UsedStations& used, std::size_t day, UnitSystem units,
                      RasterDays& days, const MonthModel* model = nullptr,
                      bool withErrors = false);

}  // namespace obsgrid
