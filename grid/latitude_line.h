#pragma once

#include "common/station_sets.h"
#include "common/station_table.h"
#include "common/station_values.h"
#include "grid/weighting.h"

namespace obsgrid {

// z = a + b lat, fitted to one day's values by least squares. No line
// (a = b = 0) where fewer than 3 stations are valid or their latitudes
// are all one.
struct LatitudeLine {
    double a = 0, b = 0;

    // The product first, then the sum: defined to the bit.
    double at(double lat) const {
        const double slope = b * lat;
        return a + slope;
    }
};

// The line over the stations of `set`, every sum in station order.
LatitudeLine fitLatitudeLine(const StationTable& stations, StationSet set,
                             const StationValues& values);

// The stations' values less the line at their latitudes (the others as they are).
StationValues residualsFromLine(const LatitudeLine& line, const StationTable& stations,
                                StationSet set, const StationValues& values);

}  // namespace obsgrid
