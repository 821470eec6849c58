#include "csv/cross_validation_file.h"

#include <cstdio>
#include <string>

#include "common/shortest_number.h"

namespace obsgrid {

void writeCrossValidationFile(std::ostream& out, const std::vector<CrossValidationRow>& rows) {
    std::string text = "station,day,quantity,observed,predicted,error\n";
    for (const CrossValidationRow& row : rows) {
        text += std::to_string(row.station);
        text += ',';
        text += std::to_string(row.day);
        text += ',';
        text += outputVariables[row.variable].name;
        for (const double value : {row.observed, row.predicted, row.error}) {
            text += ',';
            appendShortest(text, value);
        }
        text += '\n';
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void writeCrossValidationSummary(
    std::ostream& out, const std::array<CrossValidationSummary, outputVariableCount>& summary,
    UnitSystem units) {
    out << "Leave-one-out cross-validation: each valid observation predicted from the other "
           "stations; errors are predicted minus observed\n";
    char line[256];
    std::snprintf(line, sizeof line, "%-14s %-9s %6s %11s %11s %11s %11s %8s %4s\n", "quantity",
                  "units", "rows", "bias", "MAE", "RMSE", "max |err|", "station", "day");
    out << line;
    for (std::size_t v = 0; v < outputVariableCount; ++v) {
        const CrossValidationSummary& s = summary[v];
        const std::string name(outputVariables[v].name);
        const std::string unitsText(unitsOf(units, static_cast<OutputVariable>(v)));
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
}

}  // namespace obsgrid
