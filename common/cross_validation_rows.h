#pragma once

#include <array>
#include <cstddef>
#include <limits>
#include <optional>

#include "common/estimation.h"
#include "common/quantities.h"

namespace obsgrid {

// One valid observation and its prediction from the other stations, in
// double precision, in the run's units.
struct CrossValidationRow {
    std::size_t station;
    std::size_t day;
    OutputVariable variable;
    double observed;
    double predicted;
    double error;  // predicted - observed
    // the prediction's standard error under kriging; NaN for the other methods
    double standardError = std::numeric_limits<double>::quiet_NaN();
};

// The rows of one variable, summed up.
struct CrossValidationSummary {
    std::size_t rows = 0;
    double bias = 0;  // mean error
    double meanAbsoluteError = 0;
    double rootMeanSquareError = 0;
    double largestAbsoluteError = 0;  // the first of the largest, in row order
    std::size_t largestStation = 0, largestDay = 0;
    // Under kriging: the root mean square of error / standard error, and the
    // share of errors within one standard error; NaN otherwise.
    double standardizedRootMeanSquare = std::numeric_limits<double>::quiet_NaN();
    double withinOneStandardError = std::numeric_limits<double>::quiet_NaN();
};

// The methods the cross-validation compares, in the summary's order.
enum ComparedMethod : std::size_t {
    nearestStation,
    inverseDistanceMethod,
    inverseDistanceWithTrend,
    krigingMethod,
    krigingWithTrend
};
inline constexpr std::size_t comparedMethodCount = 5;

// Each method's leave-one-out errors over the valid observations, and the
// month's variograms that kriging fitted (with and without the trend).
struct MethodComparison {
    // [method][variable]; NaN where the method does not apply (the trend to
    // other quantities than the temperatures) or has no rows
    std::array<std::array<double, outputVariableCount>, comparedMethodCount> rootMeanSquareError;
    // [without, with the trend][variable], in the variable's units; none
    // when it could not be fitted
    std::array<std::optional<VariableVariograms>, 2> variograms;
};

}  // namespace obsgrid
