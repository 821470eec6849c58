// Leave-one-out cross-validation against hand computations on small cases.
#include "grid/cross_validation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>

#include "csv/cross_validation_file.h"
#include "grid/geography.h"
#include "grid/interpolation.h"
#include "input/derived_quantities.h"

namespace obsgrid {
namespace {

// One day: every station's air temperature 0 but station 3's, 20; every
// other quantity 0; everything valid.
std::unique_ptr<ObservationSet> oneWarmStation() {
    auto obs = std::make_unique<ObservationSet>();
    obs->dayCount = 1;
    fieldValue(*obs, 3, 0, 6) = 20.0;
    // Only day 0 is marked valid, matching dayCount 1.
    for (auto& station : obs->valid) station[0].fill(true);
    return obs;
}

// Keeps crossValidate's order, so with every station valid index s holds station s.
std::vector<CrossValidationRow> airTempRows(const ObservationSet& obs, MissingValues treatment) {
    std::vector<CrossValidationRow> air;
    for (const CrossValidationRow& row :
         crossValidate(obs, initialStationLocations, usedStations(obs, treatment)))
        if (row.variable == airTempVariable) air.push_back(row);
    return air;
}

// Station 3's share of the weights at station s's position, of all
// stations but s, in long double.
long double shareOfStation3At(std::size_t s) {
    // Rebuilds the inverse-square weighting in long double so the double result can be checked
    // tightly; with only station 3 nonzero, the prediction at s is 20 times this share.
    long double total = 0, three = 0;
    for (std::size_t t = 0; t < stationCount; ++t) {
        // Station s is the one left out; its zero distance would also give an infinite weight.
        if (t == s) continue;
        const long double dx =
            static_cast<long double>(initialStationLocations[t][0]) - initialStationLocations[s][0];
        const long double dy =
            static_cast<long double>(initialStationLocations[t][1]) - initialStationLocations[s][1];
        // A station 2 units away weighs 1/4, one 4 units away 1/16.
        const long double w = 1 / (dx * dx + dy * dy);
        total += w;
        if (t == 3) three = w;
    }
    return three / total;
}

// Error is predicted minus observed: station 3 is predicted 0 from neighbours all at 0, so 0 - 20
// = -20; elsewhere the observation is 0 and the error equals the prediction.
TEST(CrossValidation, EachStationIsPredictedFromTheOthers) {
    const auto obs = oneWarmStation();
    const auto rows = airTempRows(*obs, MissingValues::gridAsRead);
    ASSERT_EQ(rows.size(), stationCount);
    EXPECT_EQ(rows[3].station, 3u);
    EXPECT_EQ(rows[3].observed, 20.0);
    EXPECT_EQ(rows[3].predicted, 0.0) << "the others are all 0";
    EXPECT_EQ(rows[3].error, -20.0);
    for (const std::size_t s : {0u, 5u, 18u}) {
        const double expected = static_cast<double>(20 * shareOfStation3At(s));
        EXPECT_EQ(rows[s].observed, 0.0);
        // The relative tolerance covers double rounding against the long double reference.
        EXPECT_NEAR(rows[s].predicted, expected, expected * 1e-13) << s;
        EXPECT_EQ(rows[s].error, rows[s].predicted);
    }
}

// Station 3 gets no row in either mode; gridAsRead still feeds its 20 to the neighbours'
// predictions, while leaveOut drops the station so every prediction is 0.
TEST(CrossValidation, AnInvalidObservationHasNoRowAndIsLeftOutOnlyOnRequest) {
    auto obs = oneWarmStation();
    obs->valid[3][0][airTemp] = false;
    const auto asRead = airTempRows(*obs, MissingValues::gridAsRead);
    ASSERT_EQ(asRead.size(), stationCount - 1);
    EXPECT_EQ(asRead[3].station, 4u) << "no row for station 3";
    EXPECT_GT(asRead[3].predicted, 0.0) << "station 3's value is gridded as read";
    const auto leftOut = airTempRows(*obs, MissingValues::leaveOut);
    ASSERT_EQ(leftOut.size(), stationCount - 1);
    for (const CrossValidationRow& row : leftOut) EXPECT_EQ(row.predicted, 0.0);
}

TEST(CrossValidation, RowsRunByStationDayAndVariableWithWindsInMilesPerHour) {
    // Rows run by station, then day, then six variables in the order below, so station 0's day 1
    // starts at index 6; the single invalid humidity removes one row and moves precipitation to
    // index 8.
    ObservationSet obs{};
    obs.dayCount = 2;
    for (std::size_t s = 0; s < stationCount; ++s) {
        for (std::size_t j = 0; j < 2; ++j) {
            fieldValue(obs, s, j, 1) = 10.0;                 // mph
            fieldValue(obs, s, j, 2) = s == 0 ? 0.0 : 90.0;  // station 0 from the north
            deriveStationQuantities(obs, s, j);
            obs.valid[s][j].fill(true);
        }
    }
    obs.valid[0][1][humidity] = false;
    const auto rows =
        crossValidate(obs, initialStationLocations, usedStations(obs, MissingValues::leaveOut));
    ASSERT_EQ(rows.size(), stationCount * 2 * outputVariableCount - 1);
    const OutputVariable order[] = {airTempVariable,      soilTempVariable,
                                    humidityVariable,     precipitationVariable,
                                    eastwardWindVariable, northwardWindVariable};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(rows[i].station, 0u);
        EXPECT_EQ(rows[i].day, 0u);
        EXPECT_EQ(rows[i].variable, order[i]);
    }
    EXPECT_EQ(rows[6].day, 1u);
    EXPECT_EQ(rows[8].variable, precipitationVariable) << "day 1 of station 0 has no humidity";
    // Rows 4 and 5 are station 0's day 0 winds; the tolerances absorb the rounding left by sine
    // and cosine.
    EXPECT_NEAR(rows[4].observed, 0.0, 1e-12);
    EXPECT_NEAR(rows[5].observed, -10.0, 1e-12) << "a north wind blows southward";
    // Every other station's wind comes from the east: it blows westward.
    EXPECT_NEAR(rows[4].predicted, -10.0, 1e-12);
    // The neighbours share one vector, so any weighted mean of them returns it whatever the
    // weights.
    EXPECT_NEAR(rows[5].predicted, 0.0, 1e-12);
}

TEST(CrossValidation, SummaryAndFile) {
    // Fields run station, day, variable, observed, predicted, error. The air errors 1, -3 and 3
    // give bias 1/3, mean absolute error 7/3 and root mean square sqrt((1+9+9)/3).
    const std::vector<CrossValidationRow> rows = {
        {0, 0, airTempVariable, 20.0, 21.0, 1.0},
        {1, 2, airTempVariable, 10.0, 7.0, -3.0},
        {2, 1, airTempVariable, 0.5, 3.5, 3.0},
        {0, 0, precipitationVariable, 0.1, 0.25, 0.15},
    };
    const auto summary = summarise(rows);
    const CrossValidationSummary& air = summary[airTempVariable];
    EXPECT_EQ(air.rows, 3u);
    EXPECT_DOUBLE_EQ(air.bias, 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(air.meanAbsoluteError, 7.0 / 3.0);
    EXPECT_DOUBLE_EQ(air.rootMeanSquareError, std::sqrt(19.0 / 3.0));
    // Errors -3 and 3 tie; the earlier row, station 1 on day 2, is the one kept.
    EXPECT_EQ(air.largestAbsoluteError, 3.0);
    EXPECT_EQ(air.largestStation, 1u) << "the first of two equal errors";
    EXPECT_EQ(air.largestDay, 2u);
    EXPECT_EQ(summary[humidityVariable].rows, 0u);

    // A header, then one line per row in input order, with numbers written without trailing zeros.
    StringOut file;
    writeCrossValidationFile(file, rows);
    EXPECT_EQ(file.text,
              "station,day,quantity,observed,predicted,error\n"
              "0,0,AirTemp,20,21,1\n"
              "1,2,AirTemp,10,7,-3\n"
              "2,1,AirTemp,0.5,3.5,3\n"
              "0,0,Precipitation,0.1,0.25,0.15\n");

    MethodComparison comparison;
    // NaN prints as '-', so the one column never set shows a dash; the lowest value, 2.25, is
    // starred.
    for (auto& method : comparison.rootMeanSquareError) method.fill(std::nan(""));
    comparison.rootMeanSquareError[nearestStation][airTempVariable] = 3.5;
    comparison.rootMeanSquareError[inverseDistanceMethod][airTempVariable] = 2.5;
    comparison.rootMeanSquareError[krigingMethod][airTempVariable] = 2.25;
    comparison.rootMeanSquareError[krigingWithTrend][airTempVariable] = 2.75;
    // Only the first variogram slot is filled, so the other prints three dashes.
    comparison.variograms[0] = VariableVariograms{};
    (*comparison.variograms[0])[airTempVariable] = {0.5, 4, 250};
    StringOut text;
    writeCrossValidationSummary(text, summary, comparison, {}, UnitSystem::us);
    std::istringstream lines(text.text);
    std::string line;
    std::vector<std::string> all;
    while (std::getline(lines, line)) all.push_back(line);
    // The run's own table, then the comparison's, then the variograms'.
    ASSERT_EQ(all.size(),
              3 + outputVariableCount + 3 + outputVariableCount + 3 + outputVariableCount);
    // Each table is a header and a line per variable, all of one length so the columns align;
    // headers sit at 2, 3+N+2 and 3+2N+3+2 for N variables.
    const auto table = [&](std::size_t header) {
        for (std::size_t i = header + 1; i <= header + outputVariableCount; ++i)
            EXPECT_EQ(all[i].size(), all[header].size()) << "the columns line up: " << all[i];
    };
    table(2);
    table(3 + outputVariableCount + 2);
    table(3 + 2 * outputVariableCount + 3 + 2);
    EXPECT_EQ(all[1], "This run's method, inverse distance weighting:");
    // Name and unit are padded to fixed widths before the row count 3.
    EXPECT_EQ(all[3].substr(0, 32), "AirTemp        degF           3 ");
    const auto words = [](const std::string& text) {
        std::istringstream in(text);
        std::vector<std::string> w;
        for (std::string word; in >> word;) w.push_back(word);
        return w;
    };
    EXPECT_EQ(words(all[3 + outputVariableCount + 3]),
              (std::vector<std::string>{"AirTemp", "degF", "3.5", "2.5", "-", "2.25*", "2.75"}))
        << "the lowest is marked; a method without rows has none";
    EXPECT_EQ(words(all[3 + outputVariableCount + 4]),
              (std::vector<std::string>{"SoilTemp", "degF", "-", "-", "-", "-", "-"}));
    EXPECT_EQ(words(all[3 + 2 * outputVariableCount + 3 + 3]),
              (std::vector<std::string>{"AirTemp", "degF", "0.5", "4", "250", "-", "-", "-"}))
        << "no variogram with the trend was fitted";
}

}  // namespace
}  // namespace obsgrid
