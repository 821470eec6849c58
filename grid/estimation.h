#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include "common/estimation.h"
#include "common/large_allocator.h"
#include "common/observation_set.h"
#include "common/station_sets.h"
#include "common/station_table.h"
#include "common/station_values.h"
#include "grid/daily_means.h"
#include "grid/latitude_line.h"
#include "grid/variogram.h"
#include "grid/weighting.h"

namespace obsgrid {

// The points a run estimates at, with what the methods need of them,
// worked out once for every quantity and day.
struct EstimationPoints {
    std::size_t count = 0;
    // The latitudes, for the line in latitude and the weighting, and the
    // longitudes, for inverse distance weighting only, which works out its
    // weights as it goes: views of the record's own below, or of a part of
    // another record's (slicePoints), so that a part costs no copy.
    std::span<const double> lat;
    std::span<const double> lon;
    LargeVector<double> ownLat;
    LargeVector<double> ownLon;
    StationTable stations{};
    double snapDistanceSquared = 0.0;
    // for kriging: [station * count + point], km on the network's plane,
    // and the stations' distances from one another
    LargeVector<float> distanceKm;
    StationDistances stationDistanceKm{};
    // Kriging's standard errors depend on the set of stations and the
    // variogram only, not on the day's values: the last few are kept, in
    // single precision (that of the files) so that a fine raster keeps
    // enough of them in little memory.
    struct StandardErrors {
        StationSet set;
        Variogram variogram;
        LargeVector<float> values;
    };
    mutable std::vector<StandardErrors> recentStandardErrors;

    EstimationPoints() = default;
    // Moved, the storage goes along and the views stay valid; a copy would
    // view the original's.
    EstimationPoints(EstimationPoints&&) = default;
    EstimationPoints& operator=(EstimationPoints&&) = default;
    EstimationPoints(const EstimationPoints&) = delete;
    EstimationPoints& operator=(const EstimationPoints&) = delete;
};

// The points (lon[i], lat[i]) for `method`; the snap distance is that of
// the inverse distance weighting (kriging never snaps).
EstimationPoints placePoints(std::span<const double> lon, std::span<const double> lat,
                             const StationTable& stations, double snapDistanceSquared,
                             Method method);

// The same, taking over the coordinates' storage.
EstimationPoints placePoints(LargeVector<double> lon, LargeVector<double> lat,
                             const StationTable& stations, double snapDistanceSquared,
                             Method method);

// The points first to first + count of `all`, placed for inverse distance
// weighting, viewing `all`'s, which must outlive them.
EstimationPoints slicePoints(const EstimationPoints& all, std::size_t first, std::size_t count);

// What a run fits to its month before it estimates: each day's line in
// latitude of the temperatures (under the trend) and each component's
// variogram of the values it grids, the residuals under the trend (under
// kriging).
struct MonthModel {
    EstimationOptions options;
    StationTable stations{};
    std::array<Variogram, componentCount> variograms{};
    std::array<std::array<LatitudeLine, componentCount>, maxDays> lines{};
};

// The stations' distances from one another in km, on the network's plane.
StationDistances stationDistances(const StationTable& stations);

// Fits the model of the stations `used` names. None when it succeeds;
// else the component whose variogram overflows double precision.
std::optional<Component> fitMonthModel(const ObservationSet& observations,
                                       const StationTable& stations, const UsedStations& used,
                                       EstimationOptions options, MonthModel& model);

// The model's variograms of the six output variables, in their units.
VariableVariograms variableVariograms(const MonthModel& model);

// A method: the weighted sums of several components that share a set of
// stations and a variogram at every point, means[k][p] = sum over the set
// of lambda_s(p) values[k][s], and the estimate's standard error at each
// point where the method has one (errors[k] may be null).
using WeighingMethod = void (*)(const EstimationPoints& points, const Variogram& variogram,
                                StationSet set, std::span<const StationValues* const> values,
                                std::span<double* const> means, std::span<double* const> errors);

WeighingMethod weighingMethod(Method method);

// One day's inputs to the estimate: the stations each quantity uses and
// their values.
struct DayInputs {
    std::size_t day = 0;
    std::array<StationSet, quantityCount> sets{};
    DayValues values{};
};

using ComponentPointers = std::array<double*, componentCount>;

// Several days' components at every point, each over the stations its
// quantity uses that day: the method's weighted sum, plus the line at the
// point's latitude where the trend applies. means[i][c] receives day i's
// component c; a null pointer skips it, and a component whose set is empty
// is left as it is, for the caller to fill. errors[i][c] (when given)
// receives the standard errors under kriging. The components that share a
// set and a variogram, on any of the days, share one call of the method:
// the weighting's weights, or kriging's covariances at each point, are
// then worked out once for them all.
void estimateDays(const EstimationPoints& points, const MonthModel& model,
                  std::span<const DayInputs> days, std::span<const ComponentPointers> means,
                  std::span<const ComponentPointers> errors = {});

// One day's six components (see estimateDays).
void estimateDay(const EstimationPoints& points, const MonthModel& model, std::size_t day,
                 const std::array<StationSet, quantityCount>& sets, const DayValues& values,
                 const ComponentPointers& means, const ComponentPointers* errors = nullptr);

}  // namespace obsgrid
