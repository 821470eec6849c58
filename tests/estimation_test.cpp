// The pieces of the estimation methods against hand computations: the line
// in latitude, the variogram fit, the kriging system.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "grid/estimation.h"
#include "grid/geography.h"
#include "grid/kriging.h"
#include "grid/latitude_line.h"
#include "grid/variogram.h"

namespace obsgrid {
namespace {

// Sets bit s for each listed station, so only({0, 1}) gives 3 and an empty list gives 0; a station
// listed twice sets the same bit once.
StationSet only(std::initializer_list<std::size_t> stations) {
    StationSet set = 0;
    for (const std::size_t s : stations) set |= StationSet{1} << s;
    return set;
}

// z is exactly 10 - 2 * latitude (column 1 of the station table), so the least-squares line must
// recover slope -2 and intercept 10 and leave no residual. The intercept lies about 40 degrees
// from the data, so any error in b is multiplied about 40 times in a; that is why a has the looser
// tolerance.
TEST(LatitudeLine, FitsAnExactLineAndNeedsThreeLatitudes) {
    StationValues z{};
    for (std::size_t s = 0; s < stationCount; ++s)
        z[s] = 10.0 - 2.0 * initialStationLocations[s][1];
    const LatitudeLine line = fitLatitudeLine(initialStationLocations, allStations, z);
    EXPECT_NEAR(line.b, -2.0, 1e-12);
    EXPECT_NEAR(line.a, 10.0, 1e-10);
    const StationValues r = residualsFromLine(line, initialStationLocations, allStations, z);
    for (const double v : r) EXPECT_NEAR(v, 0.0, 1e-10);

    // Two stations fall below the three that a line needs, so the fit returns the zero line
    // instead of a slope through two points.
    const LatitudeLine none = fitLatitudeLine(initialStationLocations, only({0, 1}), z);
    EXPECT_EQ(none.a, 0.0) << "two stations: no line";
    EXPECT_EQ(none.b, 0.0);
    // Stations 0 (40.05) and 18 (40.08) and 6 (40.17) differ; 3 stations suffice.
    EXPECT_NEAR(fitLatitudeLine(initialStationLocations, only({0, 6, 18}), z).b, -2.0, 1e-9);
}

// With all latitudes equal there is no spread to divide by. Even though z[3] is not zero, the fit
// must return a = 0 and b = 0 rather than divide by zero.
TEST(LatitudeLine, NoLineWhereEveryLatitudeIsOne) {
    StationTable stations = initialStationLocations;
    for (auto& s : stations) s[1] = 40.0;
    StationValues z{};
    z[3] = 7.0;
    const LatitudeLine line = fitLatitudeLine(stations, allStations, z);
    EXPECT_EQ(line.a, 0.0);
    EXPECT_EQ(line.b, 0.0);
}

// Each bin follows gamma(h) = 0.5 + 4 (1 - exp(-h / 150)) with 40 pairs per bin. At h = 150 that
// is 0.5 + 4 (1 - 1/e), about 3.03. The fit must find nugget 0.5, partial sill 4 and range 150,
// and leave almost no weighted squared error.
TEST(Variogram, RecoversAnExactExponentialModel) {
    std::vector<VariogramBin> bins;
    for (const double h : {20.0, 60.0, 100.0, 140.0, 180.0, 225.0, 275.0, 340.0, 410.0}) {
        bins.push_back({h, 0.5 + 4.0 * (1 - std::exp(-h / 150.0)), 40});
    }
    const Variogram v = fitExponential(bins, 0.0);
    EXPECT_NEAR(v.nugget, 0.5, 1e-4);
    EXPECT_NEAR(v.partialSill, 4.0, 1e-3);
    EXPECT_NEAR(v.range, 150.0, 0.1);
    EXPECT_LT(weightedSquares(v, bins), 1e-8);
}

// Two bins are too few to fit a curve, so the second argument, 1.75, becomes the nugget and the
// partial sill stays 0.
TEST(Variogram, FewerThanThreeBinsHaveNoStructure) {
    const std::vector<VariogramBin> bins = {{20, 1.0, 12}, {60, 2.0, 30}};
    const Variogram v = fitExponential(bins, 1.75);
    EXPECT_EQ(v.nugget, 1.75) << "the mean over all pairs";
    EXPECT_EQ(v.partialSill, 0.0);
}

// Every station reads 5.0 on each of three days, so every pair difference is 0. The result must
// still test true, and all three of its parts must be 0.
TEST(Variogram, AllValuesEqualGiveNoPairsAboveZero) {
    MonthOfValues month;
    month.dayCount = 3;
    for (std::size_t j = 0; j < 3; ++j) {
        month.values[j].fill(5.0);
        month.sets[j] = allStations;
    }
    const auto v = fitVariogram(stationDistances(initialStationLocations), month);
    ASSERT_TRUE(v);
    EXPECT_EQ(*v, (Variogram{0, 0, 0}));
}

// A single value of 1e300 squares to about 1e600, which is beyond the range of double. The fit
// must then return a result that tests false.
TEST(Variogram, OverflowIsReported) {
    MonthOfValues month;
    month.dayCount = 1;
    month.values[0].fill(0.0);
    month.values[0][4] = 1e300;
    month.sets[0] = allStations;
    EXPECT_FALSE(fitVariogram(stationDistances(initialStationLocations), month));
}

// The estimates and standard errors at points 30 to 210 km from the stations.
struct Kriged {
    // The estimates at the three points, as doubles.
    std::array<double, 3> value;
    // The standard errors, kept as float, which is why later checks use float tolerances or float
    // casts.
    std::array<float, 3> error;
};

Kriged krige(StationSet set, const Variogram& model, const StationValues& z) {
    // The distances between stations come from the real table, while the distances from stations
    // to points are made up below.
    const StationDistances d = stationDistances(initialStationLocations);
    const KrigingSystem system = krigingSystem(d, set, model);
    // [station * 3 + point]
    std::array<float, stationCount * 3> toPoints;
    // Station s lies 30 + 10 s + 70 p km from point p. Station 7, for example, is 100, 170 and 240
    // km from the three points.
    for (std::size_t s = 0; s < stationCount; ++s)
        for (std::size_t p = 0; p < 3; ++p)
            toPoints[s * 3 + p] = static_cast<float>(30 + 10 * s + 70 * p);
    Kriged k;
    // krigeValues takes arrays of value sets and output buffers, here one of each, so several sets
    // can share one solved system.
    const StationValues* values[] = {&z};
    double* means[] = {k.value.data()};
    krigeValues(system, toPoints.data(), 3, values, means);
    krigeStandardErrors(system, toPoints.data(), 3, k.error.data());
    return k;
}

// For the constant 4.25 at every station, the estimate must be 4.25 at each point. A single
// station in the set gets weight 1, so every estimate equals z[7] = 3.
TEST(Kriging, ReproducesAConstantAndOneStationTakesAll) {
    const Variogram model{0.3, 5.0, 120.0};
    StationValues flat;
    flat.fill(4.25);
    for (const double v : krige(allStations, model, flat).value)
        EXPECT_NEAR(v, 4.25, 1e-12) << "the weights sum to 1";

    StationValues z{};
    z[7] = 3.0;
    const Kriged one = krige(only({7}), model, z);
    for (std::size_t p = 0; p < 3; ++p) {
        EXPECT_NEAR(one.value[p], 3.0, 1e-12);
        // mu = c(p) - nugget - sill, so the variance is 2 sill + nugget - 2 c(p).
        const double h = 30 + 10 * 7 + 70 * static_cast<double>(p);
        const double c = 5.0 * std::exp(-h / 120.0);
        EXPECT_NEAR(one.error[p], std::sqrt(2 * 5.0 + 0.3 - 2 * c), 1e-6);
    }
}

// A partial sill of 0 makes every covariance the same, so each of the 4 stations gets weight 1/4.
// The estimate is (1 + 2 + 4 + 8) / 4 = 3.75, exact in binary, and the standard error is
// sqrt(nugget / 4) = sqrt(0.5). Station 3 is outside the set, so its value of 100 must not count.
TEST(Kriging, WithoutStructureEveryStationWeighsAlike) {
    StationValues z{};
    z[1] = 1;
    z[5] = 2;
    z[9] = 4;
    z[12] = 8;
    z[3] = 100;  // not in the set
    const Kriged k = krige(only({1, 5, 9, 12}), {2.0, 0.0, 0.0}, z);
    for (std::size_t p = 0; p < 3; ++p) {
        EXPECT_EQ(k.value[p], 3.75);
        EXPECT_EQ(k.error[p], static_cast<float>(std::sqrt(2.0 / 4)));
    }
}

// The raster works several days out at once; each day must get exactly what
// it gets alone, whichever days share their stations, and a skipped
// component is left as it was.
TEST(Estimation, SeveralDaysAtOnceGiveEachDayWhatItGetsAlone) {
    // Five points, matched pairwise by index with lat.
    const std::vector<double> lon = {-97.9, -96.4, -95.1, -98.3, -99.0};
    const std::vector<double> lat = {40.1, 39.2, 38.4, 37.6, 40.0};
    const EstimationPoints points =
        placePoints(lon, lat, initialStationLocations, 0.0, Method::kriging);
    MonthModel model;
    model.options = {Method::kriging, true};
    model.stations = initialStationLocations;
    // Component c gets nugget 0.1 c, partial sill 2 + c and range 60 + 25 c, so no two components
    // share a model except the pair set below.
    for (std::size_t c = 0; c < componentCount; ++c)
        model.variograms[c] = {0.1 * static_cast<double>(c), 2.0 + static_cast<double>(c),
                               60.0 + 25.0 * static_cast<double>(c)};
    model.variograms[5] = model.variograms[4];  // two components share a variogram
    std::vector<DayInputs> days(3);
    // The days are 4, 5 and 6. Day 4 + i has the line intercept 1 + i with slope 0.25, and sin of
    // a mix of station, component and day gives values that differ everywhere.
    for (std::size_t i = 0; i < days.size(); ++i) {
        days[i].day = 4 + i;
        days[i].sets.fill(allStations);
        for (std::size_t c = 0; c < componentCount; ++c) {
            model.lines[4 + i][c] = {1.0 + static_cast<double>(i), 0.25};
            for (std::size_t s = 0; s < stationCount; ++s)
                days[i].values[c][s] = std::sin(static_cast<double>(s * 7 + c * 3 + i));
        }
    }
    days[1].sets[airTemp] = allStations & ~only({2, 11});  // the stations differ from day to day
    days[2].sets[humidity] = 0;                            // no station at all

    const std::size_t n = lon.size();
    const double untouched = -12345.0;
    // The means for every day come first, then the standard errors. Each day holds componentCount
    // blocks of n values.
    std::vector<double> together(2 * days.size() * componentCount * n, untouched);
    std::vector<double> alone(together.size(), untouched);
    // A slot starts at ((errors ? days : 0) + i) * componentCount * n + c * n. For the errors of
    // day 1, component 0, that is 4 * componentCount * n.
    const auto pointers = [&](std::vector<double>& storage, std::size_t i, bool errors) {
        ComponentPointers p{};
        for (std::size_t c = 0; c < componentCount; ++c)
            if (errors || c != soilTempValue)  // skipped among the means
                p[c] = storage.data() + ((errors ? days.size() : 0) + i) * componentCount * n + c * n;
        return p;
    };
    std::vector<ComponentPointers> means, errors;
    for (std::size_t i = 0; i < days.size(); ++i) {
        means.push_back(pointers(together, i, false));
        errors.push_back(pointers(together, i, true));
        const ComponentPointers m = pointers(alone, i, false), e = pointers(alone, i, true);
        // Each day is estimated alone into its own buffers, to give the reference result for that
        // day.
        estimateDay(points, model, days[i].day, days[i].sets, days[i].values, m, &e);
    }
    // The same days, now all in one call, write into the buffers named together.
    estimateDays(points, model, days, means, errors);
    // Bit patterns are compared, which is stricter than ==: -0.0 against 0.0, or differing NaNs,
    // would fail here.
    for (std::size_t k = 0; k < together.size(); ++k)
        ASSERT_EQ(std::bit_cast<std::uint64_t>(together[k]), std::bit_cast<std::uint64_t>(alone[k]))
            << "at " << k;
    // The skipped component and the day without a station are left as they were.
    EXPECT_EQ(together[soilTempValue * n], untouched);
    // The humidityValue mean for day 2, whose set is empty.
    EXPECT_EQ(together[(2 * componentCount + humidityValue) * n], untouched);
    // On day 1 air temperature lacks two stations but is still estimated.
    EXPECT_NE(together[(1 * componentCount + airTempValue) * n], untouched);
}

}  // namespace
}  // namespace obsgrid
