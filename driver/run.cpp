#include "driver/run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/calendar.h"
#include "common/prefault.h"
#include "csv/cross_validation_file.h"
#include "driver/appending.h"
#include "driver/command_line.h"
#include "driver/exit_status.h"
#include "driver/outputs.h"
#include "driver/run_results.h"
#include "files/commit.h"
#include "files/descriptor_io.h"
#include "files/input_file.h"
#include "files/output_file.h"
#include "grid/cross_validation.h"
#include "grid/field_check.h"
#include "grid/geography.h"
#include "grid/interpolation.h"
#include "grid/station_statistics.h"
#include "input/report_reader.h"

namespace obsgrid {

namespace {

void writeUsage(TextOut& out, std::string_view programPath) {
    out << "Usage: " << programPath << " inputFile outputFile\n";
}

void writeHelp(TextOut& out, std::string_view programPath) {
    out << "Usage: " << programPath
        << " [--exclude-missing] [--method idw|kriging] [--trend]\n"
           "       [--netcdf FILE] [--station-netcdf FILE]\n"
           "       [--raster FILE [--resolution DEG]] [--month YYYY-MM [--epoch YYYY-MM-DD]]\n"
           "       [--append] [--cross-validate FILE] [--station-geojson FILE] [--units us|si]\n"
           "       [--] inputFile outputFile\n"
        << "  --exclude-missing      grid each quantity from its valid observations only,\n"
        << "                         leaving out values flagged M and values no line gave\n"
        << "  --method idw|kriging   inverse squared distance weighting (the default), or\n"
        << "                         ordinary kriging with a variogram fitted to the month\n"
        << "  --trend                grid the temperatures as each day's line in latitude\n"
        << "                         plus the method's estimate of what it leaves\n"
        << "  --netcdf FILE          also write the month as a CF NetCDF time series to FILE\n"
        << "  --station-netcdf FILE  also write the stations' own observations as a CF NetCDF\n"
        << "                         time series to FILE\n"
        << "  --raster FILE          also write the month on a regular longitude/latitude raster\n"
        << "                         masked to the state, as CF NetCDF, to FILE\n"
        << "  --resolution DEG       the raster's cell size in degrees, 0.005 to 1 (default "
           "0.05)\n"
        << "  --month YYYY-MM        the report's month, which dates the NetCDF files\n"
        << "  --epoch YYYY-MM-DD     count the NetCDF files' times in days since this date\n"
        << "                         (default: the month's first day)\n"
        << "  --append               add the month to the end of NetCDF files that exist\n"
        << "  --cross-validate FILE  predict each valid observation from the other stations,\n"
        << "                         write the errors to FILE as CSV and a summary to standard "
           "output\n"
        << "  --station-geojson FILE\n"
        << "                         also write the stations as GeoJSON points with their\n"
        << "                         valid observations, means and cross-validation errors\n"
        << "  --units us|si          units of every file but the VTK files: us (default; degF,\n"
        << "                         mile/hour, in) or si (degC, m s-1, mm)\n"
        << "  --help                 print this help and exit\n"
        << "  --version              print the version and exit\n"
        << "Options come before the paths, each at most once; a value may also follow '='.\n";
}

int statusFor(ReadResult result) {
    return result == ReadResult::tooManyDays ? statusTooManyDays : statusBrokenReport;
}

// The line under a message that says which file and why.
void explain(TextOut& err, const char* action, std::string_view path, int error) {
    err << action << ' ' << path << ": " << std::strerror(error) << '\n';
}

std::string commandLineText(int argc, const char* const argv[]) {
    std::string text;
    for (int i = 0; i < argc; ++i) {
        if (i > 0) text += ' ';
        text += argv[i];
    }
    return text;
}

std::string monthText(YearMonth m) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d", m.year, m.month);
    return text;
}

// The files of one run: the report, and the outputs in the order of the table.
struct RunFiles {
    InputFile report;
    std::vector<Output> outputs;
    std::vector<OutputFile> files;
    std::vector<bool> done;  // holds its new content

    explicit RunFiles(std::vector<Output> table)
        : outputs(std::move(table)), files(outputs.size()), done(outputs.size(), false) {}

    // After a failure: the grid file left empty, every other output as it was.
    int fail(int status) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (done[i]) continue;
            if (outputs[i].emptiedByFailure) {
                files[i].leaveEmpty();
            } else {
                files[i].leaveAsItWas();
            }
        }
        return status;
    }

    // After a failure that may concern another process's file: every output as it was.
    int leaveAll(int status) {
        for (OutputFile& file : files) file.leaveAsItWas();
        return status;
    }

    // True when standard output is one of the outputs, so that messages must go elsewhere.
    bool standardOutputIsAnOutput() const {
        struct stat out {};
        if (fstat(STDOUT_FILENO, &out) != 0) return false;
        for (const OutputFile& file : files)
            if (file.identity() == FileIdentity{out.st_dev, out.st_ino}) return true;
        return false;
    }
};

// How long a run waits for another process's lock on an output.
constexpr std::chrono::seconds lockWaitLimit{10};

// Every output is opened before the report is read, and every open comes
// before any is tested: the grid file exists even when the report fails.
bool openFiles(const CommandLine& line, RunFiles& files, TextOut& out, TextOut& err) {
    const int inputError = files.report.open(line.inputPath);
    std::vector<int> errors;
    bool ok = inputError == 0;
    for (std::size_t i = 0; i < files.outputs.size(); ++i) {
        const bool append = line.append && files.outputs[i].kind != nullptr;
        errors.push_back(files.files[i].open(files.outputs[i].path,
                                             append ? OpenMode::append : OpenMode::replace));
        ok = ok && errors.back() == 0;
    }
    if (ok) return true;
    TextOut& say = files.standardOutputIsAnOutput() ? err : out;
    say << "Error:  Unable to open files\n";
    if (inputError != 0) explain(err, "Cannot read", line.inputPath, inputError);
    for (std::size_t i = 0; i < errors.size(); ++i)
        if (errors[i] != 0) explain(err, "Cannot create", files.outputs[i].path, errors[i]);
    return false;
}

// The files written in place are locked in the order of their device and
// inode, so that two runs that share files never wait on each other for
// good; another process's lock is waited for a bounded time.
bool lockFiles(RunFiles& files, Delivery delivery, TextOut& out, TextOut& err) {
    std::vector<std::pair<FileIdentity, std::size_t>> order;
    for (std::size_t i = 0; i < files.files.size(); ++i)
        if (files.files[i].delivery() == delivery)
            if (const auto identity = files.files[i].identity()) order.push_back({*identity, i});
    std::sort(order.begin(), order.end());
    // One limit for all the waits together.
    const auto deadline = std::chrono::steady_clock::now() + lockWaitLimit;
    for (const auto& [identity, i] : order) {
        const char* path = files.outputs[i].path;
        const auto left = std::max(std::chrono::steady_clock::duration::zero(),
                                   deadline - std::chrono::steady_clock::now());
        const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(left);
        const int error = files.files[i].lock(
            limit, [&] { err << "Waiting for " << path << ": another process is writing it\n"; });
        if (error == 0) continue;
        out << "Error:  Unable to write files\n";
        if (error == EWOULDBLOCK) {
            err << "Cannot lock " << path << ": another process is writing it\n";
        } else {
            explain(err, "Cannot lock", path, error);
        }
        return false;
    }
    return true;
}

// The start of the message about a value out of range: its second line
// goes on to say which.
TextOut& outOfRange(TextOut& err) { return err << "Error:  Value out of range\nThe first is "; }

// Values beyond single precision, which a reader of the files would reject.
bool valuesInRange(const RunResults& r, TextOut& err) {
    if (r.modelOverflow) {
        const Component k = *r.modelOverflow;
        outOfRange(err) << "the variogram of "
                        << (k == windX || k == windY ? "the wind"
                                                     : quantityInfo[componentQuantity[k]].name)
                        << ": the squared differences of its values overflow double precision\n";
        return false;
    }
    if (const auto at = findNonFiniteValue(*r.fields, r.dayCount(), r.netcdfGrids.get())) {
        outOfRange(err) << at->attribute << " on day " << at->day << ", row " << at->row
                        << ", column " << at->column
                        << " (counted from 0): not finite in single precision\n";
        return false;
    }
    if (r.standardErrors) {
        if (const auto at = findNonFiniteStandardError(*r.standardErrors, r.dayCount())) {
            outOfRange(err) << "the standard error of " << at->attribute << " on day " << at->day
                            << ", row " << at->row << ", column " << at->column
                            << " (counted from 0): not finite in single precision\n";
            return false;
        }
    }
    if (r.line.stationNetcdfPath != nullptr) {
        if (const auto at = findNonFiniteObservation(*r.observations, r.dayCount(), r.line.units)) {
            outOfRange(err) << at->variable << " at station " << at->station << " on day "
                            << at->day << " (counted from 0): not finite in single precision\n";
            return false;
        }
    }
    if (r.line.rasterPath != nullptr) {
        if (const auto at =
                findWeighedValueBeyondFloat(*r.observations, r.used, r.dayCount(), r.line.units)) {
            outOfRange(err) << at->variable << " at station " << at->station << " on day "
                            << at->day
                            << " (counted from 0), which the raster weighs: beyond single "
                            << "precision\n";
            return false;
        }
    }
    for (const CrossValidationRow& row : r.crossValidation) {
        if (std::isfinite(row.observed) && std::isfinite(row.predicted) && std::isfinite(row.error))
            continue;
        outOfRange(err) << "the cross-validation of " << outputVariables[row.variable].name
                        << " at station " << row.station << " on day " << row.day
                        << " (counted from 0): not finite\n";
        return false;
    }
    if (r.stationStatistics != nullptr) {
        if (const auto at = findNonFiniteStatistic(*r.stationStatistics)) {
            outOfRange(err) << "the " << at->statistic << " of "
                            << outputVariables[at->variable].name << " at station " << at->station
                            << ", which the station GeoJSON file gives: not finite\n";
            return false;
        }
    }
    return true;
}

void warnAboutEmptyQuantities(const RunResults& r, TextOut& err) {
    for (std::size_t j = 0; j < r.dayCount(); ++j) {
        for (std::size_t q = 0; q < quantityCount; ++q) {
            if (r.used.sets[j][q] != 0) continue;
            err << "Warning:  day " << j << ": no station has a valid " << quantityInfo[q].name
                << "; its grid values are the fill value -9999\n";
        }
    }
}

void refuseAppend(TextOut& err, const char* path, const std::string& reason) {
    err << "Error:  Unable to append to files\nCannot append to " << path << ": " << reason << '\n';
}

// The checks of every file that takes the month that the command line alone decides.
bool checkAppends(RunFiles& files, const CommandLine& line, TextOut& err) {
    for (std::size_t i = 0; i < files.files.size(); ++i) {
        if (files.files[i].delivery() != Delivery::append) continue;
        AppendTarget target;
        if (const auto refusal =
                readAppendTarget(files.files[i].existingFile(), files.outputs[i], line, target)) {
            refuseAppend(err, files.outputs[i].path, *refusal);
            return false;
        }
    }
    return true;
}

// Under the file's lock: checks it again, writes the month's content with
// the file's epoch, and plans its append. Returns 0, or the status of a
// refusal or failure, which it has reported.
int stageAppend(RunFiles& files, std::size_t i, const RunResults& results, TextOut& err) {
    OutputFile& file = files.files[i];
    Output& output = files.outputs[i];
    AppendTarget target;
    if (const auto refusal = readAppendTarget(file.existingFile(), output, results.line, target)) {
        refuseAppend(err, output.path, *refusal);
        return statusUsageOrFileError;
    }
    output.epoch = target.epoch;
    output.write(file.content(), results, output);
    if (const int error = file.finishWriting()) {
        err << "Error:  Unable to write files\n";
        explain(err, "Cannot write", output.path, error);
        return statusUsageOrFileError;
    }
    AppendPlan plan;
    if (const auto refusal =
            planAppend(target, file.stagedContent(), results.line, results.commandText, plan)) {
        refuseAppend(err, output.path, *refusal);
        return statusUsageOrFileError;
    }
    file.planAppend(std::move(plan));
    return 0;
}

// A new file of the run that another process has created meanwhile takes
// the month as an append, under its lock.
int appendInstead(RunFiles& files, std::size_t i, TextOut& out, TextOut& err) {
    OutputFile& file = files.files[i];
    if (const int error = file.reopen()) {
        out << "Error:  Unable to open files\n";
        explain(err, "Cannot create", files.outputs[i].path, error);
        return error;
    }
    if (file.delivery() != Delivery::append) return 0;
    const char* path = files.outputs[i].path;
    const int error = file.lock(std::chrono::milliseconds(lockWaitLimit), [&] {
        err << "Waiting for " << path << ": another process is writing it\n";
    });
    if (error == 0) return 0;
    out << "Error:  Unable to write files\n";
    if (error == EWOULDBLOCK) {
        err << "Cannot lock " << path << ": another process is writing it\n";
    } else {
        explain(err, "Cannot lock", path, error);
    }
    return error;
}

int stageAppends(RunFiles& files, const RunResults& results, TextOut& out, TextOut& err) {
    for (std::size_t i = 0; i < files.files.size(); ++i) {
        if (files.files[i].createsOnly() && files.files[i].nameTaken() &&
            appendInstead(files, i, out, err) != 0)
            return files.leaveAll(statusUsageOrFileError);
    }
    if (!lockFiles(files, Delivery::append, out, err))
        return files.leaveAll(statusUsageOrFileError);
    for (std::size_t i = 0; i < files.files.size(); ++i) {
        if (files.files[i].delivery() != Delivery::append) continue;
        if (const int status = stageAppend(files, i, results, err)) return files.leaveAll(status);
    }
    return 0;
}

// Said already, by the step that refused.
constexpr int refusedAndSaid = ECANCELED;

// Nothing at any output's path changes until every output's content is
// ready and checked; then all are put in place at once.
int writeOutputs(RunFiles& files, const RunResults& results, TextOut& say, TextOut& err) {
    const auto nameTaken = [&](std::size_t i) {
        if (const int error = appendInstead(files, i, say, err)) return error;
        if (files.files[i].delivery() != Delivery::append) return EEXIST;
        if (stageAppend(files, i, results, err) != 0) return refusedAndSaid;
        return files.files[i].prepare();
    };
    const CommitOutcome outcome = commitOutputs(
        files.files,
        [&](std::size_t i, TextOut& out) {
            files.outputs[i].write(out, results, files.outputs[i]);
        },
        nameTaken);
    if (outcome.error == 0) {
        files.done.assign(files.done.size(), true);
        return statusOk;
    }
    if (outcome.error != refusedAndSaid) {
        err << "Error:  Unable to write files\n";
        explain(err, "Cannot write", files.outputs[outcome.failed].path, outcome.error);
    }
    for (const std::size_t i : outcome.written) {
        files.done[i] = true;
        err << "Written before the failure: " << files.outputs[i].path << '\n';
    }
    return files.fail(statusUsageOrFileError);
}

// Reads the report into the results. Returns 0, or the status of the failure.
// Never inlined, so that the reader's buffer stays in this call's frame.
[[gnu::noinline]] int readReport(RunFiles& files, RunResults& results, TextOut& err) {
    const CommandLine& line = results.line;
    // Not cleared: the reader writes every entry of the days in use. Each
    // station's entries lie on every page of the record, whatever the number
    // of days, so all of them are prefaulted.
    results.observations = std::make_unique_for_overwrite<ObservationSet>();
    prefault(results.observations.get(), sizeof(ObservationSet));
    DescriptorReader report(files.report.descriptor());
    const ReadResult read =
        readObservations(report, *results.observations, results.stations, err, line.missingValues);
    if (read != ReadResult::ok) {
        if (const int error = report.error()) explain(err, "Cannot read", line.inputPath, error);
        return statusFor(read);
    }
    files.report.close();
    return 0;
}

// A file with a time axis needs days, and a month that holds them.
int checkTimeAxis(const RunResults& results, TextOut& err) {
    const CommandLine& line = results.line;
    if (!line.wantsTimeSeries()) return 0;
    const std::size_t dayCount = results.dayCount();
    // A time axis without a step makes viewers fail; there is nothing to show anyway.
    if (dayCount == 0) {
        err << "Error:  The report has no day lines, so there is no time series to write\n";
        for (const char* path : {line.netcdfPath, line.stationNetcdfPath, line.rasterPath})
            if (path != nullptr)
                err << "Cannot write " << path << ": its time axis would have no step\n";
        return statusUsageOrFileError;
    }
    const int days = daysInMonth(line.month);
    if (static_cast<std::size_t>(days) < dayCount) {
        err << "Warning:  " << monthText(line.month) << " has " << days
            << " days, fewer than the report's " << dayCount
            << " day lines; the time series runs on past the month's end\n";
    } else if (static_cast<std::size_t>(days) > dayCount) {
        const CalendarDate last = dateInMonth(line.month, static_cast<int>(dayCount) - 1);
        char date[40];
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", last.year, last.month, last.day);
        err << "Warning:  " << monthText(line.month) << " has " << days << " days, the report "
            << dayCount << " day lines; the time series ends on " << date << '\n';
    }
    return 0;
}

// The grid, and what the options ask for besides.
void computeResults(RunResults& results, TextOut& err) {
    const CommandLine& line = results.line;
    results.used = usedStations(*results.observations, line.missingValues);
    warnAboutEmptyQuantities(results, err);
    results.modelOverflow = fitMonthModel(*results.observations, results.stations, results.used,
                                          line.estimation, results.model);
    if (results.modelOverflow) return;
    // The grids, their days in use prefaulted: the interpolation writes them whole.
    const std::size_t days = results.dayCount();
    results.fields = std::make_unique_for_overwrite<GridFields>();
    GridFields& fields = *results.fields;
    prefault(&fields.positions, sizeof fields.positions);
    for (const auto* field : {&fields.airTemp, &fields.soilTemp, &fields.humidity, &fields.precip})
        prefaultDays(*field, days);
    prefaultDays(fields.wind, days);
    if (line.netcdfPath != nullptr) {
        results.netcdfGrids = std::make_unique_for_overwrite<VariableGrids>();
        for (const auto& grid : results.netcdfGrids->values) prefaultDays(grid, days);
        if (line.estimation.method == Method::kriging) {
            results.standardErrors = std::make_unique_for_overwrite<GridStandardErrors>();
            for (const auto& grid : results.standardErrors->values) prefaultDays(grid, days);
        }
    }
    interpolateGrid(*results.observations, results.stations, stateEdges, results.used,
                    *results.fields, results.netcdfGrids.get(), line.units, &results.model,
                    results.standardErrors.get());
    if (line.rasterPath != nullptr) {
        results.raster = std::make_unique<RasterCells>(
            layRaster(stateEdges, results.stations, line.resolution, line.estimation.method));
    }
    if (line.crossValidationPath != nullptr) {
        results.crossValidation = crossValidate(*results.observations, results.stations,
                                                results.used, line.units, line.estimation);
        results.comparison = compareMethods(*results.observations, results.stations, line.units);
    }
    if (line.stationGeojsonPath != nullptr) {
        results.stationStatistics =
            std::make_unique<std::array<StationStatistics, stationCount>>(stationStatistics(
                *results.observations, line.units,
                line.crossValidationPath != nullptr ? &results.crossValidation : nullptr));
    }
}

int convert(const CommandLine& line, int argc, const char* const argv[], TextOut& out,
            TextOut& err) {
    RunFiles files(requestedOutputs(line));
    if (const auto conflict = pathConflict(line, files.outputs)) {
        err << *conflict;
        return statusUsageOrFileError;
    }
    if (!openFiles(line, files, out, err)) return files.fail(statusUsageOrFileError);
    // What the run would print on standard output while it carries an
    // output file goes to standard error.
    TextOut& say = files.standardOutputIsAnOutput() ? err : out;
    if (!lockFiles(files, Delivery::inPlace, say, err))
        return files.leaveAll(statusUsageOrFileError);
    // A file that cannot take the month is refused before the report is read.
    if (!checkAppends(files, line, err)) return files.leaveAll(statusUsageOrFileError);

    RunResults results{line, commandLineText(argc, argv), initialStationLocations};
    if (const int status = readReport(files, results, err)) return files.fail(status);
    if (const int status = checkTimeAxis(results, err)) return files.fail(status);
    computeResults(results, err);
    if (!valuesInRange(results, err)) return files.fail(statusValueOutOfRange);
    // The files that take the month are locked only now, so that a wait
    // never runs while the report is read, and checked again under the lock.
    if (const int status = stageAppends(files, results, say, err)) return status;

    const int status = writeOutputs(files, results, say, err);
    if (status == statusOk && line.crossValidationPath != nullptr)
        writeCrossValidationSummary(say, summarise(results.crossValidation), results.comparison,
                                    line.estimation, line.units);
    return status;
}

}  // namespace

int run(int argc, const char* const argv[], TextOut& out, TextOut& err) {
    const CommandLine line = parseCommandLine(argc, argv);
    switch (line.action) {
        case CommandLine::Action::help:
            writeHelp(out, line.programPath);
            return statusOk;
        case CommandLine::Action::version:
            out << programName << ' ' << OBSGRID_VERSION << '\n';
            return statusOk;
        case CommandLine::Action::usageError:
            writeUsage(out, line.programPath);
            if (!line.problem.empty()) err << line.problem << '\n';
            return statusUsageOrFileError;
        case CommandLine::Action::convert:
            break;
    }
    return convert(line, argc, argv, out, err);
}

}  // namespace obsgrid
