// The stations' statistics for the GeoJSON, and the unit conversions they
// and every other file but the VTK ones go through.
#include "grid/station_statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "common/units.h"

namespace obsgrid {
namespace {

// Two days; station 0 has air temperatures 50 and 68 degF and precipitation
// 1 and 2 inches, valid; station 1 has its air temperature flagged both days.
std::unique_ptr<ObservationSet> twoDays() {
    auto o = std::make_unique<ObservationSet>();
    o->dayCount = 2;
    for (std::size_t s = 0; s < stationCount; ++s) o->blockDays[s] = 2;
    // Station 1's block is one day long, so its statistics count a single day.
    o->blockDays[1] = 1;
    const double air[] = {50.0, 68.0}, rain[] = {1.0, 2.0};
    for (std::size_t j = 0; j < 2; ++j) {
        fieldValue(*o, 0, j, quantityInfo[airTemp].fields[0]) = air[j];
        fieldValue(*o, 0, j, quantityInfo[precipitation].fields[0]) = rain[j];
        o->valid[0][j][airTemp] = o->valid[0][j][precipitation] = true;
        // Station 1's value of 1000 is never marked valid, so it must not reach any mean.
        fieldValue(*o, 1, j, quantityInfo[airTemp].fields[0]) = 1000.0;
    }
    return o;
}

TEST(StationStatistics, MeansAndTotalsOfValidObservationsInTheRunsUnits) {
    const auto o = twoDays();
    // Without cross-validation rows, no station is cross-validated.
    const auto us = stationStatistics(*o, UnitSystem::us, nullptr);
    EXPECT_EQ(us[0].days, 2u);
    EXPECT_EQ(us[1].days, 1u);
    EXPECT_EQ(us[0].valid[airTempVariable], 2u);
    // The mean is (50 + 68) / 2 = 59 and the total is 1 + 2 = 3.
    EXPECT_EQ(us[0].mean[airTempVariable], 59.0);
    EXPECT_EQ(us[0].precipitationTotal, 3.0);
    EXPECT_EQ(us[1].valid[airTempVariable], 0u);
    EXPECT_FALSE(us[1].mean[airTempVariable]) << "flagged values are no mean";
    EXPECT_FALSE(us[1].precipitationTotal) << "no observation is no total, not 0";
    EXPECT_FALSE(us[0].crossValidated);

    const auto si = stationStatistics(*o, UnitSystem::si, nullptr);
    // 59 degF is (59 - 32) * 5 / 9 = 15 degC; 3 in is 3 * 25.4 = 76.2 mm, and the daily mean of
    // 1.5 in is 38.1 mm.
    EXPECT_DOUBLE_EQ(*si[0].mean[airTempVariable], 15.0);  // 59 degF
    EXPECT_DOUBLE_EQ(*si[0].precipitationTotal, 76.2);     // 3 in
    EXPECT_DOUBLE_EQ(*si[0].mean[precipitationVariable], 38.1);
}

TEST(StationStatistics, CrossValidationErrorsPerStation) {
    const auto o = twoDays();
    // The last value of each row is the error, estimate minus observation: 3 and -4 for station 0
    // and 0 for station 2.
    const std::vector<CrossValidationRow> rows = {
        {0, 0, airTempVariable, 50.0, 53.0, 3.0},
        {0, 1, airTempVariable, 68.0, 64.0, -4.0},
        {2, 0, airTempVariable, 1.0, 1.0, 0.0},
    };
    const auto s = stationStatistics(*o, UnitSystem::us, &rows);
    EXPECT_TRUE(s[0].crossValidated);
    // The root mean square is sqrt((9 + 16) / 2) = sqrt(12.5) and the bias is (3 - 4) / 2 = -0.5.
    EXPECT_DOUBLE_EQ(*s[0].rootMeanSquareError[airTempVariable], std::sqrt(12.5));
    EXPECT_DOUBLE_EQ(*s[0].bias[airTempVariable], -0.5);
    // A row with an error of 0 gives a bias of 0, unlike a station with no row.
    EXPECT_EQ(s[2].bias[airTempVariable], 0.0);
    EXPECT_FALSE(s[1].rootMeanSquareError[airTempVariable]) << "no row, no error";
    EXPECT_FALSE(findNonFiniteStatistic(s));
}

TEST(StationStatistics, ASumBeyondDoublePrecisionIsFound) {
    auto o = twoDays();
    for (std::size_t j = 0; j < 2; ++j) {
        // Adding two values this large exceeds the largest double, so station 4's humidity mean
        // becomes infinite.
        fieldValue(*o, 4, j, quantityInfo[humidity].fields[0]) = 1e308;
        o->avgHumidity[4][j] = 1.5e308;
        o->valid[4][j][humidity] = true;
    }
    const auto at = findNonFiniteStatistic(stationStatistics(*o, UnitSystem::us, nullptr));
    ASSERT_TRUE(at);
    EXPECT_EQ(at->statistic, "mean");
    EXPECT_EQ(at->variable, humidityVariable);
    EXPECT_EQ(at->station, 4u);
}

TEST(Units, ValuesShiftAndScaleSpreadsOnlyScale) {
    struct Case {
        OutputVariable v;
        double us, si, spread, variance;  // si of `us`; of a spread of 1 and a variance of 1
    };
    // Each case gives a US value and its SI value, then the SI factor for a spread of 1 and for a
    // variance of 1, the factor squared: 2 in is 50.8 mm, 10 mph is 4.4704 m/s, and both 212 degF
    // and -40 degF shift as well as scale.
    const Case cases[] = {
        {airTempVariable, 212.0, 100.0, 5.0 / 9.0, 25.0 / 81.0},
        {soilTempVariable, -40.0, -40.0, 5.0 / 9.0, 25.0 / 81.0},
        {humidityVariable, 55.0, 55.0, 1.0, 1.0},
        {precipitationVariable, 2.0, 50.8, 25.4, 645.16},
        {eastwardWindVariable, 10.0, 4.4704, 0.44704, 0.44704 * 0.44704},
        {northwardWindVariable, -1.0, -0.44704, 0.44704, 0.44704 * 0.44704},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(inSystem(UnitSystem::si, c.v, c.us), c.si) << c.v;
        EXPECT_DOUBLE_EQ(spreadInSystem(UnitSystem::si, c.v, 1.0), c.spread) << c.v;
        EXPECT_DOUBLE_EQ(varianceInSystem(UnitSystem::si, c.v, 1.0), c.variance) << c.v;
        // In the US system values and spreads come back unchanged.
        EXPECT_EQ(inSystem(UnitSystem::us, c.v, c.us), c.us) << c.v;
        EXPECT_EQ(spreadInSystem(UnitSystem::us, c.v, 3.0), 3.0) << c.v;
    }
    // A spread of 9 degF is 5 degC, whatever the temperatures.
    EXPECT_DOUBLE_EQ(inSystem(UnitSystem::si, airTempVariable, 77.0) -
                         inSystem(UnitSystem::si, airTempVariable, 68.0),
                     spreadInSystem(UnitSystem::si, airTempVariable, 9.0));
}

}  // namespace
}  // namespace obsgrid
