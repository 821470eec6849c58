#pragma once

#include "common/observation_set.h"
#include "common/station_table.h"
#include "common/text_in.h"
#include "common/text_out.h"

namespace obsgrid {

enum class ReadResult { ok, tooManyDays, unexpectedEnd, lineTooLong };

// Reads the 19 station blocks of a report into `observations`, writing
// every entry of days 0 to dayCount - 1 (so the set need not start zeroed),
// and clears each station's height in `stations` as its block is
// reached. Nothing after the 19th block's closing dashed line is read.
// Marks which observations are valid. Errors and warnings are written to
// `messages`, the warnings worded for `treatment`; an error ends the reading.
ReadResult readObservations(TextIn& in, ObservationSet& observations, StationTable& stations,
                            TextOut& messages, MissingValues treatment = MissingValues::gridAsRead);

}  // namespace obsgrid
