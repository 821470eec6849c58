#pragma once

#include <cstddef>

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
};

// The rows of one variable, summed up.
struct CrossValidationSummary {
    std::size_t rows = 0;
    double bias = 0;  // mean error
    double meanAbsoluteError = 0;
    double rootMeanSquareError = 0;
    double largestAbsoluteError = 0;  // the first of the largest, in row order
    std::size_t largestStation = 0, largestDay = 0;
};

}  // namespace obsgrid
