#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "common/estimation.h"
#include "common/station_sets.h"
#include "grid/variogram.h"
#include "grid/weighting.h"

namespace obsgrid {

// The ordinary kriging system of one set of stations under one variogram,
// [C + nugget I, 1; 1^T, 0] with C_ij = partialSill exp(-h_ij / range),
// inverted once, so that the weights at any number of points cost a
// product each.
struct KrigingSystem {
    Variogram model;
    std::size_t count = 0;                        // stations in the set
    std::array<std::size_t, stationCount> index{};  // their numbers, in order
    std::vector<double> inverse;                  // (count + 1)^2, row after row
};

// The set must not be empty.
KrigingSystem krigingSystem(const StationDistances& distances, StationSet set,
                            const Variogram& model);

// The kriged estimates of several value vectors (each over the set, one
// value per station) at `count` points whose distances (km) from station
// s are distanceKm[s * count + point]: means[k][p] = sum_i lambda_i(p)
// values[k][i], evaluated as sum_i w_i c_i(p) + beta with [w; beta] =
// inverse [z; 0], so that each point costs one covariance per station.
void krigeValues(const KrigingSystem& system, const float* distanceKm, std::size_t count,
                 std::span<const StationValues* const> values, std::span<double* const> means);

// The standard errors at the same points, narrowed to single precision.
void krigeStandardErrors(const KrigingSystem& system, const float* distanceKm, std::size_t count,
                         float* errors);

}  // namespace obsgrid
