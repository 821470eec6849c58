#pragma once

#include <array>

#include "common/limits.h"
#include "common/station_statistics.h"
#include "common/station_table.h"
#include "common/text_out.h"
#include "common/units.h"

namespace obsgrid {

// Writes the stations as an RFC 7946 GeoJSON FeatureCollection: one Point
// feature per station at [longitude, latitude], with its index (counted
// from 0), height, day lines and statistics as properties, null where a
// statistic has no value. Every number in the shortest form that reads back
// as the same double. The collection also names its units, member by
// member, beside the unit system.
void writeStationGeojson(TextOut& out, const StationTable& stations,
                         const std::array<StationStatistics, stationCount>& statistics,
                         UnitSystem units);

}  // namespace obsgrid
