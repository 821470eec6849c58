#pragma once

#include <array>
#include <vector>

#include "common/cross_validation_rows.h"
#include "common/estimation.h"
#include "common/text_out.h"
#include "common/units.h"

namespace obsgrid {

// The rows as CSV: a header line, then station, day (both counted from 0),
// the variable's name, observed, predicted and error, each number in the
// shortest form that reads back as the same double; with
// `withStandardError` (kriging) a seventh column, the prediction's
// standard error.
void writeCrossValidationFile(TextOut& out, const std::vector<CrossValidationRow>& rows,
                              bool withStandardError = false);

// The summary for people: one aligned line per variable with its rows, the
// bias, the mean absolute and root mean square errors, and the largest
// absolute error with its station and day, for the run's own method;
// under kriging how honest its standard errors were; then each compared
// method's root mean square error, the lowest marked, and the month's
// fitted variograms; in `units`.
void writeCrossValidationSummary(
    TextOut& out, const std::array<CrossValidationSummary, outputVariableCount>& summary,
    const MethodComparison& comparison, EstimationOptions options, UnitSystem units);

}  // namespace obsgrid
