#pragma once

#include <cstddef>

#include "common/observation_set.h"
#include "common/station_table.h"
#include "common/text_out.h"
#include "netcdf/cf_conventions.h"

namespace obsgrid {

// Writes the month's station observations as a CF-1.8 discrete sampling
// geometry of time series, in the orthogonal multidimensional layout: one
// record a day, one value per station, the stations' ids and positions.
// A valid observation is stored as read, narrowed to float; anything else
// (a value flagged M or missing, a day beyond the station's block) is the
// fill value, whatever the grid did with it. `dayCount` is at least 1.
void writeStationSeriesFile(TextOut& out, const cf::FileDescription& description,
                            std::size_t dayCount, const ObservationSet& observations,
                            const StationTable& stations);

}  // namespace obsgrid
