/*
 * Lists the files a run writes, each as an Output that carries its writer, the names messages use
 * for it and, for files with a time axis, a kind and an epoch. requestedOutputs fixes the order of
 * this list, and pathConflict checks the same list against the report and stationLocations.vtk
 * before anything is written. Each writer takes the shared RunResults and its own Output.
 * valueOptions builds the string that append-ready files record, and it is also used to compare a
 * file against the current run.
 */
#include "driver/outputs.h"

#include <cstring>

#include "csv/cross_validation_file.h"
#include "driver/raster_days_ahead.h"
#include "files/path_resolution.h"
#include "geojson/station_file.h"
#include "grid/raster.h"
#include "netcdf/raster_file.h"
#include "netcdf/station_series_file.h"
#include "netcdf/time_series_file.h"
#include "vtk/grid_file.h"
#include "vtk/station_file.h"

namespace obsgrid {

namespace {

void writeGrid(TextOut& out, const RunResults& r, const Output&) {
    writeGridFile(out, r.line.inputPath, r.line.programPath, r.dayCount(), *r.fields);
}

void writeStations(TextOut& out, const RunResults& r, const Output&) {
    writeStationFile(out, r.line.inputPath, r.line.programPath, r.stations);
}

// appendKind and valueOptions are filled in only under --append, so a file made without it records
// neither.
cf::FileDescription describe(const RunResults& r, const Output& o) {
    cf::FileDescription description{r.line.month,
                                    o.epoch,
                                    std::string(programName) + " " + OBSGRID_VERSION,
                                    r.commandText,
                                    r.line.missingValues,
                                    r.line.units,
                                    r.line.estimation};
    if (r.line.append) {
        description.appendKind = o.kind;
        description.valueOptions = valueOptions(o, r.line);
    }
    return description;
}

void writeNetcdf(TextOut& out, const RunResults& r, const Output& o) {
    const VariableVariograms variograms = variableVariograms(r.model);
    writeTimeSeriesFile(out, describe(r, o), r.dayCount(), *r.fields, *r.netcdfGrids, r.used,
                        r.standardErrors.get(), &variograms);
}

void writeStationNetcdf(TextOut& out, const RunResults& r, const Output& o) {
    writeStationSeriesFile(out, describe(r, o), r.dayCount(), *r.observations, r.stations);
}

// A few days at a time, so that a fine raster is never held whole. Under
// the weighting the next days are worked out on worker threads while these
// are written; kriging, which holds its standard errors as well,
// works them out in between, within the same memory.
void writeRaster(TextOut& out, const RunResults& r, const Output& o) {
    const VariableVariograms variograms = variableVariograms(r.model);
    // For day, make fills days with the group that holds it and returns the day's index in
    // days.layers.
    const auto make = [&](std::size_t day, RasterDays& days) {
        return rasterDay(*r.raster, *r.observations, r.used, day, r.line.units, days, &r.model,
                         true);
    };
    // Kriging uses one RasterDays for both callbacks. The error callback reads days.errors at day
    // - days.first, from the group that make filled last.
    if (r.line.estimation.method == Method::kriging) {
        RasterDays days;
        writeRasterFile(
            out, describe(r, o), r.dayCount(), r.raster->geometry, r.used,
            [&](std::size_t day) -> const RasterLayers& { return days.layers[make(day, days)]; },
            [&](std::size_t day) -> const RasterLayers& { return days.errors[day - days.first]; },
            &variograms);
        return;
    }
    // Otherwise, worker threads make groups of weighedDaysAtOnce days ahead of the writer.
    RasterDaysAhead ahead(r.dayCount(), weighedDaysAtOnce(r.raster->geometry), make);
    writeRasterFile(out, describe(r, o), r.dayCount(), r.raster->geometry, r.used,
                    [&](std::size_t day) -> const RasterLayers& { return ahead.day(day); });
}

void writeCrossValidation(TextOut& out, const RunResults& r, const Output&) {
    writeCrossValidationFile(out, r.crossValidation, r.line.estimation.method == Method::kriging);
}

void writeStationGeojsonFile(TextOut& out, const RunResults& r, const Output&) {
    writeStationGeojson(out, r.stations, *r.stationStatistics, r.line.units);
}

}  // namespace

// A grid file under kriging with the trend, in si units, gives "--method kriging --trend --units
// si"; a station file with the same options gives only "--units si".
std::string valueOptions(const Output& output, const CommandLine& line) {
    std::string options;
    // The station file holds the observations as read, whatever is gridded.
    const bool gridded = output.kind != nullptr && std::strcmp(output.kind, "station") != 0;
    const auto add = [&](const std::string& option) {
        options += (options.empty() ? "" : " ") + option;
    };
    if (gridded && line.missingValues == MissingValues::leaveOut) add("--exclude-missing");
    if (gridded && line.estimation.method == Method::kriging) add("--method kriging");
    if (gridded && line.estimation.trend) add("--trend");
    if (line.units != UnitSystem::us)
        add("--units " + std::string(unitSystemNames[static_cast<std::size_t>(line.units)]));
    return options.empty() ? "none" : options;
}

std::vector<Output> requestedOutputs(const CommandLine& line) {
    // Only the grid file is emptied after a failed run. The station file is written under its
    // fixed name, which is resolved as a relative path.
    std::vector<Output> outputs = {
        {line.outputPath, "Output file", "the output file", writeGrid, true},
        {stationFileName, stationFileName, stationFileName, writeStations},
    };
    if (line.netcdfPath != nullptr)
        outputs.push_back(
            {line.netcdfPath, "NetCDF file", "the NetCDF file", writeNetcdf, false, "grid"});
    if (line.stationNetcdfPath != nullptr) {
        outputs.push_back({line.stationNetcdfPath, "Station NetCDF file", "the station NetCDF file",
                           writeStationNetcdf, false, "station"});
    }
    if (line.rasterPath != nullptr)
        outputs.push_back(
            {line.rasterPath, "Raster file", "the raster file", writeRaster, false, "raster"});
    if (line.crossValidationPath != nullptr) {
        outputs.push_back({line.crossValidationPath, "Cross-validation file",
                           "the cross-validation file", writeCrossValidation});
    }
    if (line.stationGeojsonPath != nullptr) {
        outputs.push_back({line.stationGeojsonPath, "Station GeoJSON file",
                           "the station GeoJSON file", writeStationGeojsonFile});
    }
    // Every output gets the epoch, including those that have no time axis.
    for (Output& o : outputs) o.epoch = line.epoch;
    return outputs;
}

std::optional<std::string> pathConflict(const CommandLine& line,
                                        const std::vector<Output>& outputs) {
    // The report and every output but the station file, whose fixed name is
    // only ever the object: "Output file is stationLocations.vtk".
    struct Named {
        const char* path;
        const char* name;
        const char* asObject;
    };
    // The input file is at index 0. The station Output's path is the stationFileName pointer
    // itself, so the pointer comparison leaves it out.
    std::vector<Named> named = {{line.inputPath, "Input file", "the input file"}};
    for (const Output& o : outputs)
        if (o.path != stationFileName) named.push_back({o.path, o.name, o.asObject});
    // The second line names the path that would be written and the one it
    // would destroy, as typed.
    const auto message = [](const char* subject, const char* object, const char* written,
                            const char* other) {
        return "Error:  " + std::string(subject) + " is " + object + "\nCannot write " + written +
               ": the same file as " + other + "\n";
    };
    // Each path resolved once.
    std::vector<FileLocation> at;
    for (const Named& n : named) at.push_back(locateFile(n.path));
    const FileLocation stationFile = locateFile(stationFileName);
    // Each path is compared with every earlier one, so the first clash found names the later path
    // as the one that would be written.
    for (std::size_t i = 1; i < named.size(); ++i) {
        for (std::size_t k = 0; k < i; ++k)
            if (sameLocation(at[i], at[k]))
                return message(named[i].name, named[k].asObject, named[i].path, named[k].path);
        if (sameLocation(at[i], stationFile))
            return message(named[i].name, stationFileName, named[i].path, stationFileName);
        // The report is written over when it is the station file itself.
        if (i == 1 && sameLocation(at[0], stationFile))
            return message(named[0].name, stationFileName, stationFileName, line.inputPath);
    }
    // No two paths resolve to the same file, and none of them is the station file.
    return std::nullopt;
}

}  // namespace obsgrid
