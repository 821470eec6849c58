#pragma once

#include <array>
#include <ostream>
#include <vector>

#include "common/cross_validation_rows.h"
#include "common/units.h"

namespace obsgrid {

// The rows as CSV: a header line, then station, day (both counted from 0),
// the variable's name, observed, predicted and error, each number in the
// shortest form that reads back as the same double.
void writeCrossValidationFile(std::ostream& out, const std::vector<CrossValidationRow>& rows);

// The summary for people: one aligned line per variable with its rows, the
// bias, the mean absolute and root mean square errors, and the largest
// absolute error with its station and day, in `units`.
void writeCrossValidationSummary(
    std::ostream& out, const std::array<CrossValidationSummary, outputVariableCount>& summary,
    UnitSystem units);

}  // namespace obsgrid
