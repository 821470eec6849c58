// The one weighting function, at points chosen by hand, and the raster's
// geometry from the numbers.
#include "grid/weighting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "grid/geography.h"
#include "grid/raster.h"

namespace obsgrid {
namespace {

TEST(Weighting, APointOnAStationTakesItsValueUnlessTheStationIsLeftOut) {
    // Station 4's own position and a point between stations, without a snap distance.
    const double lon[] = {initialStationLocations[4][0], -89.0};
    const double lat[] = {initialStationLocations[4][1], 40.0};
    const PointsToWeigh points{lon, lat, &initialStationLocations, 0.0};
    StationValues values;
    for (std::size_t s = 0; s < stationCount; ++s) values[s] = 10.0 * static_cast<double>(s);
    const StationValues* sources[] = {&values};
    double means[2];
    double* out[] = {means};
    weightedMeans(points, allStations, sources, out);
    EXPECT_EQ(means[0], 40.0);
    // Left out, the station is not weighed either: its weight was never formed.
    weightedMeans(points, allStations & ~(StationSet{1} << 4), sources, out);
    EXPECT_GT(means[0], 0.0);
    EXPECT_NE(means[0], 40.0);
    // One station alone gives its value everywhere.
    weightedMeans(points, StationSet{1} << 7, sources, out);
    EXPECT_EQ(means[1], 70.0);
}

TEST(Weighting, BatchesOfAnySizeGiveEachPointTheSameBits) {
    // The points of one batch, over several tiles and a few points beyond
    // them, against the same points weighed one at a time; some lie on or
    // next to a station.
    std::vector<double> lon, lat;
    for (std::size_t i = 0; i < 2 * weighedTile + 37; ++i) {
        const double t = static_cast<double>(i % 97);
        lon.push_back(-91.0 + 0.04 * t);
        lat.push_back(37.5 + 0.052 * t + 0.0007 * static_cast<double>(i / 97));
    }
    for (const std::size_t s : {3u, 11u}) {
        lon[100 + s] = initialStationLocations[s][0];
        lat[100 + s] = initialStationLocations[s][1] + (s == 3 ? 0.0 : 0.05);
    }
    const PointsToWeigh batch{lon, lat, &initialStationLocations, 0.01};
    StationValues values;
    for (std::size_t s = 0; s < stationCount; ++s) values[s] = 1.0 / (1.0 + static_cast<double>(s));
    const StationValues* sources[] = {&values};
    for (const StationSet set : {allStations, allStations & ~StationSet{0b1010110}}) {
        std::vector<double> together(lon.size());
        double* out[] = {together.data()};
        weightedMeans(batch, set, sources, out);
        for (std::size_t i = 0; i < lon.size(); ++i) {
            const PointsToWeigh one{{&lon[i], 1}, {&lat[i], 1}, &initialStationLocations, 0.01};
            double alone = 0;
            double* single[] = {&alone};
            weightedMeans(one, set, sources, single);
            EXPECT_EQ(together[i], alone) << i;
        }
    }
}

Resolution resolution(const std::string& text) {
    Resolution read;
    EXPECT_TRUE(parseResolution(text, read)) << text;
    return read;
}

TEST(Raster, GeometryAndMaskFollowTheOutline) {
    const RasterGeometry fine = rasterGeometry(stateEdges, resolution("0.01"));
    EXPECT_EQ(fine.columns, 395u);
    EXPECT_EQ(fine.rows, 551u);
    EXPECT_EQ(fine.west, -91.467);
    EXPECT_EQ(fine.east, -87.525);
    EXPECT_EQ(fine.lon(0), -91.467 + 0.5 * 0.01);
    const RasterGeometry coarse = rasterGeometry(stateEdges, resolution("1"));
    EXPECT_EQ(coarse.columns, 4u);
    EXPECT_EQ(coarse.rows, 6u);
    // On the outline's rows the edges are the table's; between them, interpolated.
    EXPECT_TRUE(insideOutline(stateEdges, -91.467, 40.0));
    EXPECT_FALSE(insideOutline(stateEdges, -91.4671, 40.0));
    EXPECT_TRUE(insideOutline(stateEdges, -90.65, 42.508)) << "the northmost row";
    EXPECT_FALSE(insideOutline(stateEdges, -88.0, 42.509));
    EXPECT_FALSE(insideOutline(stateEdges, -89.0, 36.999));
    // Halfway between rows 0 (-89.3) and 1 (-89.5) the western edge is -89.4.
    EXPECT_TRUE(insideOutline(stateEdges, -89.39, 37.25));
    EXPECT_FALSE(insideOutline(stateEdges, -89.41, 37.25));
}

// The extent is 3.942 degrees of longitude by 5.508 of latitude; the cells
// are as many as it takes to cover it, ⌈extent / resolution⌉, in exact
// decimals. In doubles, 22 of these resolutions (0.012 among them) divide
// the latitude exactly but give a quotient just above the whole number.
TEST(Raster, CountsItsCellsExactlyAtEveryResolution) {
    for (int thousandths = 5; thousandths <= 1000; ++thousandths) {
        char text[16];
        std::snprintf(text, sizeof text, "%d.%03d", thousandths / 1000, thousandths % 1000);
        const RasterGeometry g = rasterGeometry(stateEdges, resolution(text));
        // In whole thousandths of a degree: the ceiling of a quotient of integers.
        const auto cover = [&](int extent) {
            return static_cast<std::size_t>((extent + thousandths - 1) / thousandths);
        };
        EXPECT_EQ(g.columns, cover(3942)) << text;
        EXPECT_EQ(g.rows, cover(5508)) << text;
        EXPECT_EQ(g.resolution, std::strtod(text, nullptr)) << text;
    }
    // Digits far beyond a double's: a hair more than 0.012 still covers
    // the latitude in 459 rows, a hair less needs 460.
    struct Case {
        const char* text;
        std::size_t columns, rows;
    };
    const Case cases[] = {
        {"0.0120000000000000000000000001", 329, 459},
        {"0.0119999999999999999999999999", 329, 460},
        {"0.012000", 329, 459},
        {"000.012", 329, 459},
        {"0.00500000000000000000000000000", 789, 1102},
        {"1.00000000000000000000000000000", 4, 6},
        {"0.5508", 8, 10},
        {"0.55080000000000000000000000001", 8, 10},
        {"0.55079999999999999999999999999", 8, 11},
        {"0.3942", 10, 14},
    };
    for (const Case& c : cases) {
        const RasterGeometry g = rasterGeometry(stateEdges, resolution(c.text));
        EXPECT_EQ(g.columns, c.columns) << c.text;
        EXPECT_EQ(g.rows, c.rows) << c.text;
    }
}

TEST(Raster, TheOutlineIsGivenInThousandthsOfADegree) {
    // The exact extent above is read from it on that ground.
    for (const auto& row : stateEdges)
        for (const double value : row) EXPECT_EQ(std::round(value * 1000) / 1000, value) << value;
}

}  // namespace
}  // namespace obsgrid
