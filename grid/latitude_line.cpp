/*
 * Fits z = a + b·lat over a station set by least squares on centred sums, then subtracts that line
 * from the set's values, leaving the other stations' values as they are.
 */
#include "grid/latitude_line.h"

#include <bit>

namespace obsgrid {

LatitudeLine fitLatitudeLine(const StationTable& stations, StationSet set, const StationValues& z) {
    const int n = std::popcount(set);
    // Fewer than three stations, or a zero spread of latitudes further down, yield a = b = 0, so
    // the residuals then equal the values.
    if (n < 3) return {};
    double sumLat = 0, sumZ = 0;
    for (std::size_t s = 0; s < stationCount; ++s) {
        if ((set >> s & 1) == 0) continue;
        sumLat += stations[s][1];
        sumZ += z[s];
    }
    const double meanLat = sumLat / n;
    const double meanZ = sumZ / n;
    double sLatLat = 0, sLatZ = 0;
    for (std::size_t s = 0; s < stationCount; ++s) {
        if ((set >> s & 1) == 0) continue;
        const double dLat = stations[s][1] - meanLat;
        const double dZ = z[s] - meanZ;
        const double latLat = dLat * dLat;
        const double latZ = dLat * dZ;
        sLatLat += latLat;
        sLatZ += latZ;
    }
    if (sLatLat == 0) return {};
    LatitudeLine line;
    line.b = sLatZ / sLatLat;
    // a = meanZ - b·meanLat, with the product formed before the difference as in LatitudeLine::at,
    // so the line passes through the mean point.
    const double slope = line.b * meanLat;
    line.a = meanZ - slope;
    return line;
}

StationValues residualsFromLine(const LatitudeLine& line, const StationTable& stations,
                                StationSet set, const StationValues& values) {
    StationValues r = values;
    for (std::size_t s = 0; s < stationCount; ++s)
        if (set >> s & 1) r[s] = values[s] - line.at(stations[s][1]);
    return r;
}

}  // namespace obsgrid
