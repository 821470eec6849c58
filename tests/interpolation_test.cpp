/*
 * Feeds observation sets with known values through interpolateGrid and checks the GridFields it
 * fills. The grid helper builds a set in which every station and day carries a distinct value,
 * clears the station heights and interpolates with MissingValues::gridAsRead. Points within a
 * tenth of a degree of a station snap to that station's values. Every other point must match an
 * inverse-squared-distance mean computed separately in long double. In leaveOut mode, invalid
 * observations drop out of the weights, and a quantity that no station has on a day becomes -9999.
 */
#include "grid/interpolation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "grid/geography.h"
#include "input/derived_quantities.h"

namespace obsgrid {
namespace {

// Station s on day j reports air temperature 1000 s + j and other fields
// derived from it, so that a snapped point shows whole station values.
std::unique_ptr<ObservationSet> distinctObservations(std::size_t days) {
    auto set = std::make_unique<ObservationSet>();
    set->dayCount = days;
    for (std::size_t s = 0; s < stationCount; ++s) {
        for (std::size_t j = 0; j < days; ++j) {
            // Example: station 2 on day 5 gives base 2005, so air 2005, soil 2005.25,
            // precipitation 2005.5, humidity 2005.75 and wind (-20.05, 40.1). A snapped point
            // therefore names its station and day exactly, while a weighted point falls between
            // stations.
            const double base = 1000.0 * static_cast<double>(s) + static_cast<double>(j);
            // The snap test pairs field 6 with airTemp, 14 with soilTemp and 10 with precip, so
            // each grid quantity here has its own offset from base.
            fieldValue(*set, s, j, 6) = base;
            fieldValue(*set, s, j, 14) = base + 0.25;
            fieldValue(*set, s, j, 10) = base + 0.5;
            set->avgHumidity[s][j] = base + 0.75;
            set->windVector[s][j][0] = -0.01 * base;
            set->windVector[s][j][1] = 0.02 * base;
        }
    }
    return set;
}

StationTable clearedStations() {
    StationTable stations = initialStationLocations;
    // Setting every height to zero makes every grid point's z zero, which the position test relies
    // on; HeightsAreWeightedIntoZ passes the uncleared table instead.
    for (auto& station : stations) station[2] = 0.0;
    return stations;
}

struct Gridded {
    std::unique_ptr<ObservationSet> observations;
    std::unique_ptr<GridFields> fields;
};

Gridded grid(std::size_t days, const StationTable& stations = clearedStations()) {
    // make_unique value-initialises GridFields, so any day or point that interpolateGrid leaves
    // alone reads as zero; NoDayBeyondTheCountIsFilled and NoDaysFillsOnlyPositions depend on
    // this.
    Gridded g{distinctObservations(days), std::make_unique<GridFields>()};
    interpolateGrid(*g.observations, stations, stateEdges,
                    usedStations(*g.observations, MissingValues::gridAsRead), *g.fields);
    return g;
}

TEST(Interpolation, PointsRunFromEdgeToEdgeOfEachRow) {
    const Gridded g = grid(1);
    for (std::size_t r = 0; r < gridRows; ++r) {
        // Column 0 sits on the row's west edge (stateEdges[r][1]) and column 9 on its east edge
        // (stateEdges[r][2]); every point in the row takes the row's latitude, stateEdges[r][0].
        EXPECT_EQ(g.fields->positions[r][0][0], static_cast<float>(stateEdges[r][1]));
        EXPECT_EQ(g.fields->positions[r][9][0], static_cast<float>(stateEdges[r][2]));
        for (std::size_t c = 0; c < gridColumns; ++c) {
            EXPECT_EQ(g.fields->positions[r][c][1], static_cast<float>(stateEdges[r][0]));
            EXPECT_EQ(g.fields->positions[r][c][2], 0.0f) << "heights are 0 after reading";
        }
    }
    EXPECT_EQ(g.fields->positions[11][3][1], 42.508f);
}

TEST(Interpolation, ExactlyThreePointsSnapToTheirStation) {
    const std::size_t days = 31;
    const Gridded g = grid(days);
    struct Snap {
        std::size_t row, column, station;
    };
    // Each entry is a grid row, a column and the station whose location lies within a tenth of a
    // degree of that point.
    const Snap snaps[] = {{1, 5, 1}, {4, 5, 2}, {6, 7, 0}};
    std::size_t wholeValuedPoints = 0;
    for (std::size_t r = 0; r < gridRows; ++r) {
        for (std::size_t c = 0; c < gridColumns; ++c) {
            const float air = g.fields->airTemp[0][r][c];
            // On day 0 a snapped point shows 1000 s exactly, a whole multiple of 1000, while a
            // weighted mean of several stations is not; exactly three such points means exactly
            // three snaps.
            if (air == std::floor(air) && std::fmod(air, 1000.0f) == 0.0f) ++wholeValuedPoints;
        }
    }
    EXPECT_EQ(wholeValuedPoints, 3u);
    for (const Snap& snap : snaps) {
        const auto& obs = *g.observations;
        for (std::size_t j = 0; j < days; ++j) {
            const std::size_t s = snap.station, r = snap.row, c = snap.column;
            EXPECT_EQ(g.fields->airTemp[j][r][c], static_cast<float>(fieldValue(obs, s, j, 6)));
            EXPECT_EQ(g.fields->soilTemp[j][r][c], static_cast<float>(fieldValue(obs, s, j, 14)));
            EXPECT_EQ(g.fields->precip[j][r][c], static_cast<float>(fieldValue(obs, s, j, 10)));
            EXPECT_EQ(g.fields->humidity[j][r][c], static_cast<float>(obs.avgHumidity[s][j]));
            EXPECT_EQ(g.fields->wind[j][r][c][0], static_cast<float>(obs.windVector[s][j][0]));
            EXPECT_EQ(g.fields->wind[j][r][c][1], static_cast<float>(obs.windVector[s][j][1]));
        }
    }
}

// A weighted mean worked out independently, in long double.
long double referenceMean(const ObservationSet& obs, std::size_t day, double lon, double lat,
                          std::size_t field) {
    long double total = 0, sum = 0;
    for (std::size_t s = 0; s < stationCount; ++s) {
        const long double dx = static_cast<long double>(initialStationLocations[s][0]) - lon;
        const long double dy = static_cast<long double>(initialStationLocations[s][1]) - lat;
        // No snapped point reaches this mean, because the test skips those points, so dx*dx +
        // dy*dy is never zero here.
        const long double weight = 1 / (dx * dx + dy * dy);
        total += weight;
        sum += weight * fieldValue(obs, s, day, field);
    }
    return sum / total;
}

TEST(Interpolation, WeightedPointsAgreeWithAnIndependentComputation) {
    const Gridded g = grid(3);
    for (std::size_t r = 0; r < gridRows; ++r) {
        const double west = stateEdges[r][1];
        // The row's width divided into nine steps places column c at west + c*step, so column 9
        // lands on the east edge, just as the position test expects.
        const double step = (stateEdges[r][2] - west) / 9.0;
        for (std::size_t c = 0; c < gridColumns; ++c) {
            // These are the three snapped points, whose values are whole station values rather
            // than weighted means.
            if ((r == 1 && c == 5) || (r == 4 && c == 5) || (r == 6 && c == 7)) continue;
            const double lon = static_cast<double>(c) * step + west;
            for (std::size_t j = 0; j < 3; ++j) {
                const long double expected =
                    referenceMean(*g.observations, j, lon, stateEdges[r][0], 6);
                // The tolerance is relative, one part in a million of the expected value, which
                // leaves room for the grid holding float while the reference is long double.
                EXPECT_NEAR(g.fields->airTemp[j][r][c], static_cast<double>(expected),
                            std::fabs(static_cast<double>(expected)) * 1e-6)
                    << r << " " << c;
            }
        }
    }
}

TEST(Interpolation, NearestMissIsWeighted) {
    // Row 3 column 1 lies about 0.1019 degrees from station 9: d2 is just over 0.01.
    const Gridded g = grid(2);
    // 9000 is station 9's day-0 air temperature, which this point would show if it had snapped.
    EXPECT_NE(g.fields->airTemp[0][3][1], 9000.0f);
    // At d² ≈ 0.01038, station 9's weight is about 96, far above the other stations' weights, so
    // the mean lies close to 9000 without reaching it.
    EXPECT_GT(g.fields->airTemp[0][3][1], 8000.0f) << "station 9 dominates the weights";
}

TEST(Interpolation, SnapIsStrictlyCloserThanATenthOfADegree) {
    // A value-initialised set gives every other station an air temperature of 0, so only a snap to
    // station 3 yields exactly 77, and a weighted point comes out below 77.
    ObservationSet obs{};
    obs.dayCount = 1;
    fieldValue(obs, 3, 0, 6) = 77.0;
    StationTable stations = clearedStations();
    // Row 0 column 0 is (-89.3, 37.0). Station 3 exactly on it snaps; so
    // does one inside the distance; one at exactly 0.1 degree does not.
    GridFields fields{};
    // The same fields object is reused across the three offsets; each call rewrites point (0,0) on
    // day 0, so each check sees only its own run.
    for (const double offset : {0.0, 0.0999, 0.1}) {
        stations[3] = {-89.3, 37.0 + offset, 0.0};
        interpolateGrid(obs, stations, stateEdges, usedStations(obs, MissingValues::gridAsRead),
                        fields);
        const bool snapped = fields.airTemp[0][0][0] == 77.0f;
        // Only offset 0.1 fails to snap, which shows that the snap distance is compared strictly.
        EXPECT_EQ(snapped, offset < 0.1) << offset;
    }
}

TEST(Interpolation, HeightsAreWeightedIntoZ) {
    const Gridded g = grid(1, initialStationLocations);
    // At a snapped point, z is the station's height scaled by 0.001, so station 1's point (1,5)
    // must equal 165 × 0.001 exactly.
    EXPECT_EQ(g.fields->positions[1][5][2], static_cast<float>(165.0 * 0.001)) << "station 1";
    // Point (0,0) is weighted, so its z is a mean of the scaled heights and falls between these
    // bounds instead of matching a single station.
    EXPECT_GT(g.fields->positions[0][0][2], 0.13f);
    EXPECT_LT(g.fields->positions[0][0][2], 0.265f);
}

TEST(Interpolation, NoDayBeyondTheCountIsFilled) {
    const Gridded g = grid(5);
    // With dayCount 5, days 5 to maxDays-1 must keep the zeros of the value-initialised
    // GridFields.
    for (std::size_t j = 5; j < maxDays; ++j) {
        for (std::size_t r = 0; r < gridRows; ++r) {
            for (std::size_t c = 0; c < gridColumns; ++c) {
                const std::array<float, 2> zero = {0.0f, 0.0f};
                EXPECT_EQ(g.fields->wind[j][r][c], zero);
                EXPECT_EQ(g.fields->airTemp[j][r][c], 0.0f);
            }
        }
    }
}

// Every observation valid, as the reader marks a report without flags or gaps.
void markAllValid(ObservationSet& obs) {
    // Without this, leaveOut would see the validity flags as the value-initialised set leaves
    // them.
    for (auto& station : obs.valid)
        for (auto& day : station) day.fill(true);
}

// The long-double mean of air temperature over every station but `left`.
long double meanWithout(const ObservationSet& obs, std::size_t left, double lon, double lat) {
    long double total = 0, sum = 0;
    for (std::size_t s = 0; s < stationCount; ++s) {
        if (s == left) continue;
        const long double dx = static_cast<long double>(initialStationLocations[s][0]) - lon;
        const long double dy = static_cast<long double>(initialStationLocations[s][1]) - lat;
        total += 1 / (dx * dx + dy * dy);
        // This uses day 0 and field 6 only, matching the single value that the leave-out test
        // marks invalid.
        sum += fieldValue(obs, s, 0, 6) / (dx * dx + dy * dy);
    }
    return sum / total;
}

TEST(InterpolationLeavingValuesOut, AStationLeftOutIsWeighedOutEverywhereAndUnsnapped) {
    const auto obs = distinctObservations(2);
    markAllValid(*obs);
    // Only one observation is invalid, so station 0 drops out of the day-0 air temperature weights
    // alone.
    obs->valid[0][0][airTemp] = false;  // station 0's air temperature on day 0
    GridFields fields{};
    interpolateGrid(*obs, clearedStations(), stateEdges,
                    usedStations(*obs, MissingValues::leaveOut), fields);
    for (std::size_t r = 0; r < gridRows; ++r) {
        const double west = stateEdges[r][1];
        const double step = (stateEdges[r][2] - west) / 9.0;
        for (std::size_t c = 0; c < gridColumns; ++c) {
            // Row 6 column 7 is deliberately not skipped, because its own station's value is left
            // out there.
            if ((r == 1 && c == 5) || (r == 4 && c == 5)) continue;  // snapped to stations 1, 2
            const long double expected =
                meanWithout(*obs, 0, static_cast<double>(c) * step + west, stateEdges[r][0]);
            // Row 6 column 7 snaps to station 0 on every other day and quantity.
            EXPECT_NEAR(fields.airTemp[0][r][c], static_cast<double>(expected),
                        std::fabs(static_cast<double>(expected)) * 1e-6)
                << r << " " << c;
        }
    }
    // On day 1 station 0's air temperature is valid again, so the same point snaps once more.
    EXPECT_EQ(fields.airTemp[1][6][7], static_cast<float>(fieldValue(*obs, 0, 1, 6)))
        << "day 1 snaps";
    // Leaving out a single quantity does not unsnap the others on the same day.
    EXPECT_EQ(fields.soilTemp[0][6][7], static_cast<float>(fieldValue(*obs, 0, 0, 14)))
        << "soil snaps";
}

// With every flag true, leaveOut leaves no station out, so both modes must yield byte-identical
// grids and byte-identical miles-per-hour grids.
TEST(InterpolationLeavingValuesOut, EveryObservationValidGivesTheSameBits) {
    const auto obs = distinctObservations(31);
    markAllValid(*obs);
    // Both pairs start value-initialised, so the memcmp below compares two outputs built from
    // identical starting bytes.
    VariableGrids mphAsRead{}, mphLeftOut{};
    GridFields asRead{}, leftOut{};
    const StationTable stations = clearedStations();
    interpolateGrid(*obs, stations, stateEdges, usedStations(*obs, MissingValues::gridAsRead),
                    asRead, &mphAsRead);
    interpolateGrid(*obs, stations, stateEdges, usedStations(*obs, MissingValues::leaveOut),
                    leftOut, &mphLeftOut);
    EXPECT_EQ(std::memcmp(&asRead, &leftOut, sizeof asRead), 0);
    EXPECT_EQ(std::memcmp(&mphAsRead, &mphLeftOut, sizeof mphAsRead), 0);
}

TEST(InterpolationLeavingValuesOut, AQuantityNoStationHasIsTheFillValue) {
    const auto obs = distinctObservations(2);
    markAllValid(*obs);
    // Marking wind invalid at every station on day 1 leaves no station to weight for that
    // quantity.
    for (std::size_t s = 0; s < stationCount; ++s) obs->valid[s][1][wind] = false;
    VariableGrids mph{};
    GridFields fields{};
    const UsedStations used = usedStations(*obs, MissingValues::leaveOut);
    // The count is zero for wind on day 1, while air temperature keeps all 19 stations.
    EXPECT_EQ(used.count(1, wind), 0);
    EXPECT_EQ(used.count(1, airTemp), 19);
    interpolateGrid(*obs, clearedStations(), stateEdges, used, fields, &mph);
    for (std::size_t r = 0; r < gridRows; ++r) {
        for (std::size_t c = 0; c < gridColumns; ++c) {
            // The fill value -9999 replaces both vector components, and both miles-per-hour grids
            // carry it too.
            const std::array<float, 2> fill = {-9999.0f, -9999.0f};
            EXPECT_EQ(fields.wind[1][r][c], fill);
            EXPECT_EQ(mph.values[eastwardWindVariable][1][r][c], -9999.0f);
            EXPECT_EQ(mph.values[northwardWindVariable][1][r][c], -9999.0f);
            // The fill is limited to the emptied day and quantity: day 0 wind and day 1 air
            // temperature are still real values.
            EXPECT_NE(fields.wind[0][r][c][0], -9999.0f);
            EXPECT_NE(fields.airTemp[1][r][c], -9999.0f);
        }
    }
}

TEST(Interpolation, TheWindInMilesPerHourBlowsWhereTheDirectionSays) {
    // Every station: 10 mph from the north (0 degrees), or from the west (270).
    for (const double direction : {0.0, 270.0}) {
        ObservationSet obs{};
        obs.dayCount = 1;
        for (std::size_t s = 0; s < stationCount; ++s) {
            // Field 1 carries the speed and field 2 the direction; deriveStationQuantities turns
            // them into the station's wind vector.
            fieldValue(obs, s, 0, 1) = 10.0;
            fieldValue(obs, s, 0, 2) = direction;
            deriveStationQuantities(obs, s, 0);
        }
        VariableGrids mph{};
        GridFields fields{};
        interpolateGrid(obs, clearedStations(), stateEdges,
                        usedStations(obs, MissingValues::gridAsRead), fields, &mph);
        // Every station reports the same vector, so the weighted point and the snapped point must
        // agree on it.
        for (const std::size_t c : {0u, 7u}) {  // a weighted point and one snapped to station 0
            const float east = mph.values[eastwardWindVariable][0][6][c];
            const float north = mph.values[northwardWindVariable][0][6][c];
            if (direction == 0.0) {
                EXPECT_NEAR(north, -10.0f, 1e-5) << "a north wind blows southward";
                EXPECT_NEAR(east, 0.0f, 1e-5);
                // The grid file's y component is positive for a wind that blows southward, the
                // opposite sign of the miles-per-hour northward grid.
                EXPECT_GT(fields.wind[0][6][c][1], 0.0f) << "the grid file's y stays mirrored";
            } else {
                EXPECT_NEAR(east, 10.0f, 1e-5) << "a west wind blows eastward";
                EXPECT_NEAR(north, 0.0f, 1e-5);
            }
        }
    }
}

TEST(Interpolation, NoDaysFillsOnlyPositions) {
    const Gridded g = grid(0);
    // With zero days, positions are still filled: -87.8 is row 11's east edge.
    EXPECT_EQ(g.fields->positions[11][9][0], -87.8f);
    EXPECT_EQ(g.fields->airTemp[0][1][5], 0.0f);
    EXPECT_EQ(g.fields->wind[0][2][2][0], 0.0f);
}

}  // namespace
}  // namespace obsgrid
