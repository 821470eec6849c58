#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "common/estimation.h"
#include "common/limits.h"
#include "common/station_sets.h"
#include "common/station_values.h"
#include "grid/weighting.h"

namespace obsgrid {

// The stations' distances from one another in km.
using StationDistances = std::array<std::array<double, stationCount>, stationCount>;

// One bin of the empirical variogram: the pairs' mean distance and mean
// semivariance, and how many pairs.
struct VariogramBin {
    double distance = 0;
    double gamma = 0;
    std::size_t pairs = 0;
};

// The pairs of one month: for each day the values and the stations valid.
struct MonthOfValues {
    std::size_t dayCount = 0;
    std::array<StationValues, maxDays> values;
    std::array<StationSet, maxDays> sets;
};

// The empirical variogram: every pair of stations both valid on a day,
// gamma = (zi - zj)^2 / 2, binned by distance at 0, 40, 80, 120, 160, 200,
// 250, 300, 375, 450 and 650 km; the bins with at least 10 pairs and a mean
// gamma above 0. `meanGamma` receives the mean over all pairs (0 for none).
// None when a semivariance or a sum of them overflows double precision.
std::optional<std::vector<VariogramBin>> empiricalVariogram(const StationDistances& distances,
                                                            const MonthOfValues& month,
                                                            double& meanGamma);

// The weighted sum of squares the fit minimises: each bin weighted
// pairs / gamma^2 by its own mean gamma.
double weightedSquares(const Variogram& model, const std::vector<VariogramBin>& bins);

// The exponential model fitted by weighted least squares with nugget >= 0,
// partial sill >= 0 and 15 <= range <= 5000 km; with fewer than 3 bins no
// structure: the nugget is `meanGamma`, the partial sill and range 0.
Variogram fitExponential(const std::vector<VariogramBin>& bins, double meanGamma);

// Both steps; none on overflow.
std::optional<Variogram> fitVariogram(const StationDistances& distances,
                                      const MonthOfValues& month);

}  // namespace obsgrid
