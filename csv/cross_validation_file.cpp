/*
 * Turns the leave-one-out cross-validation into text. writeCrossValidationFile gives every row as
 * a CSV line. writeCrossValidationSummary prints aligned tables for people and then hands the
 * method comparison to writeComparison. Each line is built in a string or a fixed char buffer with
 * std::snprintf and passed to the TextOut, so the widths in each header format and its row formats
 * must be kept in step. Variables go in outputVariables order, with units from unitsOf for the
 * run's unit system.
 */
#include "csv/cross_validation_file.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "common/shortest_number.h"

namespace obsgrid {

void writeCrossValidationFile(TextOut& out, const std::vector<CrossValidationRow>& rows,
                              bool withStandardError) {
    // The header chosen here and the seventh column below depend on the same flag, so every row
    // has as many fields as the header.
    std::string text = withStandardError
                           ? "station,day,quantity,observed,predicted,error,standard_error\n"
                           : "station,day,quantity,observed,predicted,error\n";
    // The whole file is built in one string and given to the TextOut in a single write at the end.
    for (const CrossValidationRow& row : rows) {
        text += std::to_string(row.station);
        text += ',';
        text += std::to_string(row.day);
        text += ',';
        text += outputVariables[row.variable].name;
        // Observed, predicted and error always come in this order, each in the shortest form that
        // reads back as the same double.
        for (const double value : {row.observed, row.predicted, row.error}) {
            text += ',';
            appendShortest(text, value);
        }
        if (withStandardError) {
            text += ',';
            appendShortest(text, row.standardError);
        }
        text += '\n';
    }
    out.write(text.data(), text.size());
}

namespace {

// Names the run's method for the summary's heading; kriging with the trend set gives "kriging with
// the trend in latitude".
std::string methodName(EstimationOptions options) {
    std::string name = options.method == Method::kriging ? "kriging" : "inverse distance weighting";
    if (options.trend) name += " with the trend in latitude";
    return name;
}

void writeComparison(TextOut& out, const MethodComparison& c, UnitSystem units) {
    // Every line is formatted into this buffer; std::snprintf cuts off anything past 255
    // characters rather than writing beyond it.
    char line[256];
    out << "\nRMSE of each method, over the valid observations only (* the lowest):\n";
    std::snprintf(line, sizeof line, "%-14s %-9s %11s %11s %11s %11s %14s\n", "quantity", "units",
                  "nearest", "idw", "idw+trend", "kriging", "kriging+trend");
    out << line;
    for (std::size_t v = 0; v < outputVariableCount; ++v) {
        // best starts at comparedMethodCount, meaning none yet. NaN entries are skipped, and the
        // strict < keeps the first of equal values. RMSEs of NaN, 2.1, 1.9, NaN, 1.7 give best 1,
        // then 2, then 4; if all are NaN, no cell gets a star.
        std::size_t best = comparedMethodCount;
        for (std::size_t m = 0; m < comparedMethodCount; ++m) {
            const double r = c.rootMeanSquareError[m][v];
            if (!std::isnan(r) &&
                (best == comparedMethodCount || r < c.rootMeanSquareError[best][v]))
                best = m;
        }
        // The string_views are copied into std::string because %s needs null-terminated text.
        std::snprintf(line, sizeof line, "%-14s %-9s", std::string(outputVariables[v].name).c_str(),
                      std::string(unitsOf(units, static_cast<OutputVariable>(v))).c_str());
        std::string text = line;
        for (std::size_t m = 0; m < comparedMethodCount; ++m) {
            const double r = c.rootMeanSquareError[m][v];
            char cell[32];
            if (std::isnan(r)) {
                std::snprintf(cell, sizeof cell, "%s", "-");
            } else {
                // The star goes inside the cell, so it stays right-aligned next to its number,
                // which shows five significant digits.
                std::snprintf(cell, sizeof cell, "%.5g%s", r, m == best ? "*" : "");
            }
            // The kriging-with-trend column is 14 characters wide, as its header is; the others
            // are 11.
            std::snprintf(line, sizeof line, " %*s", m == krigingWithTrend ? 14 : 11, cell);
            text += line;
        }
        out << text << '\n';
    }
    out << "\nVariograms fitted to the month (exponential; nugget and partial sill in the units "
           "squared, range in km):\n";
    std::snprintf(line, sizeof line, "%-14s %-9s %12s %12s %8s   %12s %12s %8s\n", "quantity",
                  "units", "nugget", "partial sill", "range", "trend nugget", "partial sill",
                  "range");
    out << line;
    for (std::size_t v = 0; v < outputVariableCount; ++v) {
        std::snprintf(line, sizeof line, "%-14s %-9s", std::string(outputVariables[v].name).c_str(),
                      std::string(unitsOf(units, static_cast<OutputVariable>(v))).c_str());
        std::string text = line;
        for (std::size_t t = 0; t < 2; ++t) {
            // The second pair of columns, the trend variogram, is filled only for quantities with
            // a trend and only when that variogram exists; otherwise dashes keep the columns
            // aligned.
            const bool applies = t == 0 || hasTrend(outputVariables[v].quantity);
            if (!c.variograms[t] || !applies) {
                // The three-space prefix before the second pair matches the gap before "trend
                // nugget" in the header.
                std::snprintf(line, sizeof line, "%s%12s %12s %8s", t == 0 ? " " : "   ", "-", "-",
                              "-");
            } else {
                const Variogram& g = (*c.variograms[t])[v];
                std::snprintf(line, sizeof line, "%s%12.5g %12.5g %8.4g", t == 0 ? " " : "   ",
                              g.nugget, g.partialSill, g.range);
            }
            text += line;
        }
        out << text << '\n';
    }
}

}  // namespace

void writeCrossValidationSummary(
    TextOut& out, const std::array<CrossValidationSummary, outputVariableCount>& summary,
    const MethodComparison& comparison, EstimationOptions options, UnitSystem units) {
    out << "Leave-one-out cross-validation: each valid observation predicted from the other "
           "stations; errors are predicted minus observed\n";
    out << "This run's method, " << methodName(options) << ":\n";
    char line[256];
    std::snprintf(line, sizeof line, "%-14s %-9s %6s %11s %11s %11s %11s %8s %4s\n", "quantity",
                  "units", "rows", "bias", "MAE", "RMSE", "max |err|", "station", "day");
    out << line;
    for (std::size_t v = 0; v < outputVariableCount; ++v) {
        const CrossValidationSummary& s = summary[v];
        const std::string name(outputVariables[v].name);
        const std::string unitsText(unitsOf(units, static_cast<OutputVariable>(v)));
        // A variable with no rows prints 0 and dashes in place of its statistics.
        if (s.rows == 0) {
            std::snprintf(line, sizeof line, "%-14s %-9s %6d %11s %11s %11s %11s %8s %4s\n",
                          name.c_str(), unitsText.c_str(), 0, "-", "-", "-", "-", "-", "-");
        } else {
            std::snprintf(
                line, sizeof line, "%-14s %-9s %6zu %11.5g %11.5g %11.5g %11.5g %8zu %4zu\n",
                name.c_str(), unitsText.c_str(), s.rows, s.bias, s.meanAbsoluteError,
                s.rootMeanSquareError, s.largestAbsoluteError, s.largestStation, s.largestDay);
        }
        out << line;
    }
    // Only kriging gives standard errors, so inverse distance weighting leaves this table out.
    if (options.method == Method::kriging) {
        out << "\nHow honest the standard errors were: the root mean square of error / standard\n"
               "error (1 when the errors are as large as the model says) and the share of errors\n"
               "within one standard error (about 68% when they are):\n";
        std::snprintf(line, sizeof line, "%-14s %-9s %14s %12s\n", "quantity", "units",
                      "RMS(err/SE)", "within 1 SE");
        out << line;
        for (std::size_t v = 0; v < outputVariableCount; ++v) {
            const CrossValidationSummary& s = summary[v];
            const std::string name(outputVariables[v].name);
            const std::string unitsText(unitsOf(units, static_cast<OutputVariable>(v)));
            // A NaN standardized root mean square means there is no value, and the line prints
            // dashes.
            if (std::isnan(s.standardizedRootMeanSquare)) {
                std::snprintf(line, sizeof line, "%-14s %-9s %14s %12s\n", name.c_str(),
                              unitsText.c_str(), "-", "-");
            } else {
                // The share is a fraction scaled to a percentage: 0.683 prints as 68.3%. With the
                // %% sign added, the field fills the 12 characters of the header's column.
                std::snprintf(line, sizeof line, "%-14s %-9s %14.4g %11.1f%%\n", name.c_str(),
                              unitsText.c_str(), s.standardizedRootMeanSquare,
                              100 * s.withinOneStandardError);
            }
            out << line;
        }
    }
    // The comparison and variogram tables always follow, whatever the method.
    writeComparison(out, comparison, units);
}

}  // namespace obsgrid
