#pragma once

#include <optional>
#include <string>

#include "common/calendar.h"
#include "driver/command_line.h"
#include "driver/outputs.h"
#include "files/output_file.h"
#include "netcdf/classic_header.h"

namespace obsgrid {

// What an existing NetCDF file says that an append to it needs.
struct AppendTarget {
    netcdf::ClassicHeader header;
    CalendarDate epoch;  // what its times count from
};

// Reads the header of the file open as `fd` and checks what the command
// line alone decides: that it is a file of this program made to take
// appends, of the output's kind, made with the same options and raster
// resolution, counting from the epoch --epoch names, if any, with its last
// day before the month. Returns the reason for a refusal (as the end of
// "Cannot append to FILE: ..."), or none with `target` filled in.
std::optional<std::string> readAppendTarget(int fd, const Output& output, const CommandLine& line,
                                            AppendTarget& target);

// Once the month's content for the file is staged (as a whole file, open
// as `stagedFd`): checks that its layout is the file's and plans the
// append of its records, with the history's line and the new record count.
std::optional<std::string> planAppend(const AppendTarget& target, int stagedFd,
                                      const CommandLine& line, const std::string& command,
                                      AppendPlan& plan);

}  // namespace obsgrid
