#pragma once

#include <array>
#include <cstddef>

#include "common/quantities.h"

namespace obsgrid {

// How a value at a point is estimated from the stations' values: always a
// weighted sum, the weights given by the method.
enum class Method {
    inverseDistance,  // inverse squared distance weighting, with the snap on the grid
    kriging,          // ordinary kriging with an exponential variogram fitted to the month
};

struct EstimationOptions {
    Method method = Method::inverseDistance;
    // the temperatures less a least-squares line in latitude fitted each day
    bool trend = false;

    bool operator==(const EstimationOptions&) const = default;
    // Whether only valid observations can be used: a fitted line or
    // variogram cannot use values known to be missing.
    bool needsValidObservations() const { return trend || method == Method::kriging; }
};

// The exponential variogram gamma(h) = nugget + partialSill (1 - exp(-h / range)),
// h and range in km. With no spatial structure the partial sill is 0 and
// the range 0.
struct Variogram {
    double nugget = 0;
    double partialSill = 0;
    double range = 0;

    bool operator==(const Variogram&) const = default;
};

// The fitted variogram of each output variable, in its units (squared).
using VariableVariograms = std::array<Variogram, outputVariableCount>;

// A variable's variogram from its component's: the sills scaled by the
// square of the variable's scale.
inline Variogram variogramInUnits(OutputVariable v, Variogram g) {
    const double scale = standardErrorInUnits(v, 1.0);
    g.nugget *= scale * scale;
    g.partialSill *= scale * scale;
    return g;
}

// Whether the trend applies to a quantity: the temperatures only.
inline bool hasTrend(Quantity q) { return q == airTemp || q == soilTemp; }

}  // namespace obsgrid
