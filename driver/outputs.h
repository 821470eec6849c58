#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/text_out.h"
#include "driver/command_line.h"
#include "driver/run_results.h"

namespace obsgrid {

inline constexpr const char* stationFileName = "stationLocations.vtk";
// As --version prints it and the NetCDF files' source attribute names it.
inline constexpr const char* programName = "obsgrid";

// One file a run writes: where, how messages name it, and its writer.
struct Output {
    const char* path;
    const char* name;      // "NetCDF file", as the subject of a message
    const char* asObject;  // "the NetCDF file"
    void (*write)(TextOut& out, const RunResults& results, const Output& output);
    // after a failed run: left empty (the grid file), or else as it was
    bool emptiedByFailure = false;
    // for a file with a time axis: what it holds ("grid", "station" or
    // "raster"), and what its times count from
    const char* kind = nullptr;
    CalendarDate epoch = {};
};

// The options that shaped the values of a file with a time axis, as a file
// made to take appends records them: "none", or the options in a fixed
// order, each only when it differs from its default.
std::string valueOptions(const Output& output, const CommandLine& line);

// The files the command line asks for, in the order they are written: the
// grid file, stationLocations.vtk, then those the options add.
std::vector<Output> requestedOutputs(const CommandLine& line);

// The message for paths that would make the run destroy a file (an output
// that is the report, or two outputs that are one file), as the file
// system decides, through any path or link, with the line under it that
// names the two paths; none when every path is its own.
std::optional<std::string> pathConflict(const CommandLine& line,
                                        const std::vector<Output>& outputs);

}  // namespace obsgrid
