#pragma once

#include <cmath>
#include <numbers>

#include "common/station_table.h"

namespace obsgrid {

// Kilometres on a plane about the network's centre, for the distances of
// kriging: x = (lon - lon0) k cos(lat0) and y = (lat - lat0) k, with
// k = 6371 pi / 180 km per degree and (lon0, lat0) the mean station position.
struct Plane {
    double lon0 = 0, lat0 = 0;
    static constexpr double kmPerDegree = 6371.0 * std::numbers::pi / 180.0;

    double x(double lon) const {
        return (lon - lon0) * kmPerDegree * std::cos(lat0 * std::numbers::pi / 180.0);
    }
    double y(double lat) const { return (lat - lat0) * kmPerDegree; }
    double distance(double lonA, double latA, double lonB, double latB) const {
        const double dx = x(lonA) - x(lonB);
        const double dy = y(latA) - y(latB);
        return std::sqrt(dx * dx + dy * dy);
    }
};

inline Plane networkPlane(const StationTable& stations) {
    Plane p;
    for (const auto& s : stations) {
        p.lon0 += s[0];
        p.lat0 += s[1];
    }
    p.lon0 /= static_cast<double>(stations.size());
    p.lat0 /= static_cast<double>(stations.size());
    return p;
}

}  // namespace obsgrid
