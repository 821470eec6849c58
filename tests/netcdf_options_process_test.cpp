// The NetCDF options as the real program meets them: bad options, path
// conflicts and failures, each as a process that must create nothing it
// should not and leave the report as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "driver/command_line.h"
#include "process_runner.h"
#include "report_builder.h"

namespace fs = std::filesystem;

namespace obsgrid::testing {
namespace {

const std::string binary = OBSGRID_BINARY;
// Every rejected command line prints this usage line to stdout, as well as its error on stderr.
const std::string usage = "Usage: " + binary + " inputFile outputFile\n";
const std::string report = uniformReport(3);

// The warning of a July report with `days` day lines.
std::string shortJuly(int days) {
    // Example: shortJuly(3) gives "...the report 3 day lines; the time series ends on 2026-07-03".
    // The literal 0 yields a two-digit day only for days 1 to 9.
    return "Warning:  2026-07 has 31 days, the report " + std::to_string(days) +
           " day lines; the time series ends on 2026-07-0" + std::to_string(days) + "\n";
}

TEST(NetcdfOptions, BadOptionsCreateNothing) {
    struct Case {
        std::vector<std::string> args;
        std::string problem;
    };
    // The cases cover each rule the option parser enforces: a missing partner option, a repeated
    // option, a missing value (including one swallowed by --help), an option placed after the
    // paths, an unknown option, a month outside the allowed range and a wrong path count.
    const Case cases[] = {
        {{"--netcdf", "m.nc", "report.txt", "grid.vtk"},
         "Error:  --netcdf needs --month YYYY-MM, the report's month"},
        {{"--month", "2026-07", "report.txt", "grid.vtk"},
         "Error:  --month goes with --netcdf FILE, --station-netcdf FILE or --raster FILE"},
        {{"report.txt", "grid.vtk", "--netcdf"}, "Error:  Options go before the paths: --netcdf"},
        {{"--netcdf", "m.nc", "--netcdf", "n.nc", "--month", "2026-07", "report.txt", "grid.vtk"},
         "Error:  --netcdf given twice"},
        {{"--netcdf", "--help", "report.txt", "grid.vtk"}, "Error:  --netcdf needs a value"},
        {{"--netcdf"}, "Error:  --netcdf needs a value"},
        {{"--exclude-missing", "--cross-validate"}, "Error:  --cross-validate needs a value"},
        {{"--station-netcdf", "s.nc", "report.txt", "grid.vtk"},
         "Error:  --station-netcdf needs --month YYYY-MM, the report's month"},
        {{"--raster", "r.nc", "report.txt", "grid.vtk"},
         "Error:  --raster needs --month YYYY-MM, the report's month"},
        {{"--resolution", "0.1", "--netcdf", "m.nc", "--month", "2026-07", "report.txt",
          "grid.vtk"},
         "Error:  --resolution goes with --raster FILE"},
        {{"--raster", "r.nc", "--resolution"}, "Error:  --resolution needs a value"},
        {{"--raster", "r.nc", "--raster=s.nc", "--month", "2026-07", "report.txt", "grid.vtk"},
         "Error:  --raster given twice"},
        {{"--netcdf", "m.nc", "--month"}, "Error:  --month needs a value"},
        {{"--colour", "report.txt", "grid.vtk"}, "Error:  Unknown option --colour"},
        {{"--netcdf", "m.nc", "--month", "2026-13", "report.txt", "grid.vtk"},
         "Error:  Month 2026-13 is not YYYY-MM (year 0001 to 9999, month 01 to 12)"},
        {{"--netcdf", "m.nc", "--month", "0000-01", "report.txt", "grid.vtk"},
         "Error:  Month 0000-01 is not YYYY-MM (year 0001 to 9999, month 01 to 12)"},
        {{"--netcdf", "m.nc", "--month", "2026-07", "report.txt"},
         "Error:  Expected two paths, inputFile and outputFile, but got 1"},
        {{"--netcdf", "m.nc", "--month", "2026-07", "report.txt", "grid.vtk", "x"},
         "Error:  Expected two paths, inputFile and outputFile, but got 3"},
    };
    // Each case runs in a fresh directory holding only report.txt, so any file the run creates
    // shows up in the listing.
    for (const Case& c : cases) {
        ScratchDirectory dir;
        writeFile(dir / "report.txt", report);
        const ProcessResult r = runObsgrid(dir, c.args);
        EXPECT_EQ(r.status, 255) << c.problem;
        EXPECT_EQ(r.out, usage) << c.problem;
        EXPECT_EQ(r.err, c.problem.empty() ? "" : c.problem + "\n");
        // A rejected command line must create nothing at all, not even an empty grid file.
        EXPECT_EQ(directoryEntries(dir.path()), std::vector<std::string>{"report.txt"})
            << c.problem;
        EXPECT_EQ(readFile(dir / "report.txt"), report);
    }
}

TEST(NetcdfOptions, TheRasterResolutionIsADecimalNumberOfDegreesFrom0005To1) {
    const char* good[] = {"0.005", "1", "1.0", "0.05", ".5", "0.0123", "1.",
                          // the bounds compared exactly, not as doubles
                          "0.00500000000000000000000", "1.000000000000000000000"};
    // Exponents, commas, hexadecimal, leading space, nan and inf are all refused. The last two
    // pass a comparison made in double but fail the decimal one, which shows the bounds are
    // checked on the text itself.
    const char* bad[] = {"0.0049", "1.001", "0", "-0.1", "5e-2", "0,05", "0.1.", "", ".", "0x1",
                         "1e0", " 0.1", "nan", "inf",
                         // within a double's rounding of the bounds
                         "0.004999999999999999999999", "1.0000000000000000001"};
    for (const char* text : good) {
        Resolution read;
        EXPECT_TRUE(parseResolution(text, read)) << text;
        // An accepted text must hold the same double that strtod reads from it.
        EXPECT_EQ(read.degrees, std::strtod(text, nullptr)) << text;
    }
    for (const char* text : bad) {
        Resolution read;
        EXPECT_FALSE(parseResolution(text, read)) << text;
        // Each refused text is also passed to the program, which must reject it in the same way
        // and create nothing.
        ScratchDirectory dir;
        writeFile(dir / "report.txt", report);
        const ProcessResult r = runObsgrid(dir, {"--raster", "r.nc", "--resolution", text,
                                                 "--month", "2026-07", "report.txt", "grid.vtk"});
        EXPECT_EQ(r.status, 255) << text;
        EXPECT_EQ(r.out, usage);
        EXPECT_EQ(r.err, "Error:  Resolution " + std::string(text) +
                             " is not a number of degrees from 0.005 to 1\n");
        EXPECT_EQ(directoryEntries(dir.path()), std::vector<std::string>{"report.txt"});
    }
}

TEST(NetcdfOptions, TheRasterIsRefusedWhereItWouldDestroyAFileAndReportsAFailedWrite) {
    struct Case {
        std::string path, message;
    };
    const Case cases[] = {
        {"report.txt",
         "Error:  Raster file is the input file\n"
         "Cannot write report.txt: the same file as report.txt\n"},
        {"grid.vtk",
         "Error:  Raster file is the output file\n"
         "Cannot write grid.vtk: the same file as grid.vtk\n"},
        {"m.nc",
         "Error:  Raster file is the NetCDF file\n"
         "Cannot write m.nc: the same file as m.nc\n"},
        {"s.nc",
         "Error:  Raster file is the station NetCDF file\n"
         "Cannot write s.nc: the same file as s.nc\n"},
        {"stationLocations.vtk",
         "Error:  Raster file is stationLocations.vtk\n"
         "Cannot write stationLocations.vtk: the same file as stationLocations.vtk\n"},
    };
    // Each raster path that names the input, the grid output, either NetCDF file or
    // stationLocations.vtk is refused before any file exists.
    for (const Case& c : cases) {
        ScratchDirectory dir;
        writeFile(dir / "report.txt", report);
        const ProcessResult r =
            runObsgrid(dir, {"--netcdf", "m.nc", "--station-netcdf", "s.nc", "--raster", c.path,
                             "--month", "2026-07", "report.txt", "grid.vtk"});
        EXPECT_EQ(r.status, 255) << c.path;
        EXPECT_EQ(r.err, c.message) << c.path;
        EXPECT_EQ(directoryEntries(dir.path()), std::vector<std::string>{"report.txt"}) << c.path;
    }
    ScratchDirectory dir;
    writeFile(dir / "report.txt", report);
    const ProcessResult r =
        runObsgrid(dir, {"--raster", "/dev/full", "--month", "2026-07", "report.txt", "grid.vtk"});
    EXPECT_EQ(r.status, 255);
    // The short-July warning comes first, because the three-day report is read before the raster
    // write fails.
    EXPECT_EQ(r.err, shortJuly(3) + "Error:  Unable to write files\nCannot write /dev/full: " +
                         std::string(std::strerror(ENOSPC)) + "\n");
    // After the failed raster write, the grid file remains, but empty.
    EXPECT_EQ(readFile(dir / "grid.vtk"), "");
}

TEST(NetcdfOptions, AFineRasterOfAWholeMonthStaysUnder64MegabytesAndTheFinestUnder128) {
#ifdef OBSGRID_SANITIZED
    // Sanitizer runtimes add memory of their own, which would inflate the measured peak.
    GTEST_SKIP() << "the sanitizers' own memory would be counted";
#endif
    // Kriging on the sample, whose months have spatial structure and some
    // values flagged, holds its covariances' results for several days and
    // the standard errors of several sets of stations.
    struct Case {
        const char* name;
        std::string report;
        std::vector<std::string> options;
        const char* resolution;
        long megabytes;
    };
    const Case cases[] = {
        {"weighting", uniformReport(31), {}, "0.01", 64},
        {"kriging", readFile(OBSGRID_SAMPLE_REPORT), {"--method", "kriging"}, "0.01", 64},
        {"weighting at 0.005 degree", uniformReport(31), {}, "0.005", 128},
    };
    for (const Case& c : cases) {
        ScratchDirectory dir;
        writeFile(dir / "report.txt", c.report);
        std::vector<std::string> arguments = {binary};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        // Writing the raster to /dev/null keeps every write succeeding while nothing is stored, so
        // only the run's peak memory is measured.
        for (const char* a : {"--raster", "/dev/null", "--resolution", c.resolution, "--month",
                              "2026-07", "report.txt", "grid.vtk"})
            arguments.push_back(a);
        const ProcessResult r =
            runProcess(arguments, dir.path(), {.time = std::chrono::seconds(60)});
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        EXPECT_GT(r.peakMemoryKilobytes, 0) << c.name;
        // The limit is converted to kilobytes: 64 MB is 65536 and 128 MB is 131072.
        EXPECT_LT(r.peakMemoryKilobytes, c.megabytes * 1024)
            << c.name << ": peak memory in kilobytes";
    }
}

// The raster is made on worker threads; where none can be started (a limit
// on processes), the run makes it alone, with the same bytes.
TEST(NetcdfOptions, TheRasterIsTheSameWhereNoThreadCanBeStarted) {
    // The test needs root because it lowers a process limit and runs as an unprivileged user, and
    // only root can set that up.
    if (geteuid() != 0) GTEST_SKIP() << "a limit on processes binds an unprivileged user: needs root";
    ScratchDirectory dir;
    // Opening the directory's permissions to everyone lets the unprivileged run write its files
    // there.
    fs::permissions(dir.path(), fs::perms::all);
    writeFile(dir / "report.txt", uniformReport(31));
    std::string rasters[2];
    for (const bool oneProcess : {false, true}) {
        const ProcessResult r = runObsgrid(
            dir, {"--raster", "r.nc", "--resolution", "0.05", "--month", "2026-07", "report.txt",
                  "grid.vtk"},
            {.unprivileged = true, .oneProcess = oneProcess});
        EXPECT_EQ(r.status, 0) << oneProcess << ": " << r.err;
        // The bool indexes the array: 0 for the run with threads, 1 for the run in one process.
        rasters[oneProcess] = readFile(dir / "r.nc");
        // Removing r.nc ensures the second run writes a fresh file instead of finding the first
        // one in place.
        fs::remove(dir / "r.nc");
    }
    // The size check makes sure the comparison is between real rasters, not two empty files.
    EXPECT_GT(rasters[0].size(), 1000000u);
    EXPECT_TRUE(rasters[0] == rasters[1]);
}

TEST(NetcdfOptions, HelpAndVersion) {
    ScratchDirectory dir;
    const ProcessResult help = runObsgrid(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_TRUE(help.out.starts_with("Usage: " + binary + " [--exclude-missing] [--method"))
        << help.out;
    EXPECT_NE(help.out.find(" [--] inputFile outputFile\n"), std::string::npos) << help.out;
    for (const std::string option :
         {"\n  --exclude-missing ", "\n  --method idw|kriging ", "\n  --trend ", "\n  --netcdf FILE ", "\n  --station-netcdf FILE ",
          "\n  --raster FILE ", "\n  --resolution DEG ", "\n  --month YYYY-MM ",
          "\n  --cross-validate FILE ", "\n  --help ", "\n  --version "})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;

    const ProcessResult version = runObsgrid(dir, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("obsgrid ") + OBSGRID_VERSION + "\n");
    EXPECT_EQ(version.err, "");
    // Printing help or the version must create nothing in the working directory.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(NetcdfOptions, APathThatWouldDestroyAFileIsRefused) {
    struct Case {
        std::string name, netcdf, message;
    };
    // The paths reach the same file in different ways: directly, through .., a symbolic link or a
    // hard link. Each must be named by the file it matches. stationLocations.vtk is matched even
    // through a link that dangles because the file does not exist yet.
    const Case cases[] = {
        {"the report", "report.txt",
         "Error:  NetCDF file is the input file\n"
         "Cannot write report.txt: the same file as report.txt\n"},
        {"the report by another path", "sub/../report.txt",
         "Error:  NetCDF file is the input file\n"
         "Cannot write sub/../report.txt: the same file as report.txt\n"},
        {"the report through a link", "report-link.nc",
         "Error:  NetCDF file is the input file\n"
         "Cannot write report-link.nc: the same file as report.txt\n"},
        {"the report through a hard link", "hard.nc",
         "Error:  NetCDF file is the input file\n"
         "Cannot write hard.nc: the same file as report.txt\n"},
        {"the grid output", "grid.vtk",
         "Error:  NetCDF file is the output file\n"
         "Cannot write grid.vtk: the same file as grid.vtk\n"},
        {"the grid output by another path", "./sub/../grid.vtk",
         "Error:  NetCDF file is the output file\n"
         "Cannot write ./sub/../grid.vtk: the same file as grid.vtk\n"},
        {"the station file", "stationLocations.vtk",
         "Error:  NetCDF file is stationLocations.vtk\n"
         "Cannot write stationLocations.vtk: the same file as stationLocations.vtk\n"},
        {"the station file through a dangling link", "station-link.nc",
         "Error:  NetCDF file is stationLocations.vtk\n"
         "Cannot write station-link.nc: the same file as stationLocations.vtk\n"},
    };
    // The station NetCDF file against the others, the grid NetCDF file included.
    const Case stationCases[] = {
        {"the report", "report.txt",
         "Error:  Station NetCDF file is the input file\n"
         "Cannot write report.txt: the same file as report.txt\n"},
        {"the grid output", "grid.vtk",
         "Error:  Station NetCDF file is the output file\n"
         "Cannot write grid.vtk: the same file as grid.vtk\n"},
        {"the NetCDF file", "./m.nc",
         "Error:  Station NetCDF file is the NetCDF file\n"
         "Cannot write ./m.nc: the same file as m.nc\n"},
        {"the station file", "station-link.nc",
         "Error:  Station NetCDF file is stationLocations.vtk\n"
         "Cannot write station-link.nc: the same file as stationLocations.vtk\n"},
    };
    // The station NetCDF file is checked against the input, the grid output, the grid NetCDF file
    // and the station file.
    for (const Case& c : stationCases) {
        ScratchDirectory dir;
        writeFile(dir / "report.txt", report);
        fs::create_symlink("stationLocations.vtk", dir / "station-link.nc");
        const std::vector<std::string> before = directoryEntries(dir.path());
        const ProcessResult r = runObsgrid(dir, {"--netcdf", "m.nc", "--station-netcdf", c.netcdf,
                                                 "--month", "2026-07", "report.txt", "grid.vtk"});
        EXPECT_EQ(r.status, 255) << c.name;
        EXPECT_EQ(r.err, c.message) << c.name;
        EXPECT_EQ(directoryEntries(dir.path()), before) << c.name << ": something was created";
    }
    for (const Case& c : cases) {
        ScratchDirectory dir;
        writeFile(dir / "report.txt", report);
        fs::create_directory(dir / "sub");
        fs::create_symlink("report.txt", dir / "report-link.nc");
        // The hard link has the same inode as report.txt, so it can only be caught by comparing
        // files, not path text.
        fs::create_hard_link(dir / "report.txt", dir / "hard.nc");
        fs::create_symlink("stationLocations.vtk", dir / "station-link.nc");
        // The listing includes the links and the subdirectory, so only files the run adds count as
        // created.
        const std::vector<std::string> before = directoryEntries(dir.path());
        const ProcessResult r =
            runObsgrid(dir, {"--netcdf", c.netcdf, "--month", "2026-07", "report.txt", "grid.vtk"});
        EXPECT_EQ(r.status, 255) << c.name;
        EXPECT_EQ(r.err, c.message) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(directoryEntries(dir.path()), before) << c.name << ": something was created";
        EXPECT_EQ(readFile(dir / "report.txt"), report) << c.name;
    }
}

TEST(NetcdfOptions, FailuresLeaveNoNetcdfFile) {
    std::string noDays;
    // Nineteen station blocks with no day lines form a complete report with no time series.
    for (std::size_t s = 0; s < 19; ++s) noDays += block(s, {});
    struct Case {
        std::string name, report, netcdf;
        int status;
        std::string out, errEnd;
    };
    // A truncated report exits with 254. A file that cannot be created reports the open failure on
    // stdout and the create error on stderr. The other failures exit with 255.
    const Case cases[] = {
        {"a report with no day lines", noDays, "m.nc", 255, "",
         "Error:  The report has no day lines, so there is no time series to write\n"
         "Cannot write m.nc: its time axis would have no step\n"},
        {"a report cut short", report.substr(0, report.size() / 2), "m.nc", 254, "",
         " blocks complete\n"},
        {"a NetCDF file that cannot be created", report, "no/such/dir/m.nc", 255,
         "Error:  Unable to open files\n",
         "Cannot create no/such/dir/m.nc: " + std::string(std::strerror(ENOENT)) + "\n"},
        // A failed run writes no file but the empty grid file, whichever fails.
        {"a full disk under the NetCDF file", report, "/dev/full", 255, "",
         "Error:  Unable to write files\nCannot write /dev/full: " +
             std::string(std::strerror(ENOSPC)) + "\n"},
    };
    for (const Case& c : cases) {
        ScratchDirectory dir;
        writeFile(dir / "report.txt", c.report);
        const ProcessResult r =
            runObsgrid(dir, {"--netcdf", c.netcdf, "--month", "2026-07", "report.txt", "grid.vtk"});
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_TRUE(r.err.ends_with(c.errEnd)) << c.name << ": " << r.err;
        // Whatever fails, no m.nc is left behind, no hidden entry remains in the directory, and no
        // station file is written.
        EXPECT_FALSE(fs::exists(dir / "m.nc")) << c.name;
        EXPECT_EQ(hiddenEntries(dir.path()), std::vector<std::string>{}) << c.name;
        // The grid file remains, but empty, in every failure case.
        EXPECT_EQ(readFile(dir / "grid.vtk"), "") << c.name;
        EXPECT_FALSE(fs::exists(dir / "stationLocations.vtk")) << c.name;
        EXPECT_EQ(readFile(dir / "report.txt"), c.report) << c.name;
    }
}

TEST(NetcdfOptions, AReportWithoutDayLinesNamesEachFileWithATimeAxis) {
    std::string noDays;
    for (std::size_t s = 0; s < 19; ++s) noDays += block(s, {});
    ScratchDirectory dir;
    writeFile(dir / "report.txt", noDays);
    const ProcessResult r =
        runObsgrid(dir, {"--station-netcdf", "s.nc", "--raster", "r.nc", "--netcdf", "m.nc",
                         "--month", "2026-07", "report.txt", "grid.vtk"});
    EXPECT_EQ(r.status, 255);
    // The files are named in the order grid NetCDF, station NetCDF, raster, not in the order the
    // options were given.
    EXPECT_EQ(r.err,
              "Error:  The report has no day lines, so there is no time series to write\n"
              "Cannot write m.nc: its time axis would have no step\n"
              "Cannot write s.nc: its time axis would have no step\n"
              "Cannot write r.nc: its time axis would have no step\n");
    // Only the empty grid file and the report remain in the directory.
    EXPECT_EQ(directoryEntries(dir.path()), (std::vector<std::string>{"grid.vtk", "report.txt"}));
    EXPECT_EQ(readFile(dir / "grid.vtk"), "");
}

// One day line per station, each value as `value(station, field)` gives it.
std::string oneDayReport(const std::function<std::string(std::size_t, int)>& value) {
    std::string text = "Report\n";
    for (std::size_t s = 0; s < 19; ++s) {
        std::string line = "1";
        // Eighteen fields follow the leading "1", each padded with a space on both sides; value
        // gets the station and the field's index from 0.
        for (int k = 0; k < 18; ++k) {
            line += ' ';
            line += value(s, k);
            line += ' ';
        }
        text += block(s, {line});
    }
    return text;
}

TEST(NetcdfOptions, AValueBeyondSinglePrecisionEndsTheRunOnlyWhereAnOutputHoldsIt) {
    // Each report gives a grid of floats, so a plain run succeeds.
    struct Case {
        std::string name;
        std::string report;
        std::vector<std::string> options;
        std::string where;
    };
    // 1e40 and 1e39 mph from the east: the grid's vector, divided by 69.6, is a float.
    const auto wind = [](const char* speed) {
        return oneDayReport([=](std::size_t, int k) {
            // Field 1 is the speed and field 2 the direction; 90 gives a wind from the east, so
            // the whole speed goes into the eastward component.
            return std::string(k == 1 ? speed : k == 2 ? "90" : "1");
        });
    };
    const auto precipitation = [](const char* amount) {
        // Field 10 is precipitation, the same field the interpolation tests pair with the precip
        // grid.
        return oneDayReport(
            [=](std::size_t, int k) { return std::string(k == 10 ? amount : "1"); });
    };
    const Case cases[] = {
        {"the grid NetCDF file's wind in miles per hour",
         wind("1e40"),
         {"--netcdf", "out.nc"},
         "EastwardWind on day 0, row 0, column 0 (counted from 0): not finite in single "
         "precision"},
        {"a station observation in the station file",
         wind("1e39"),
         {"--station-netcdf", "out.nc"},
         "EastwardWind at station 0 on day 0 (counted from 0): not finite in single precision"},
        // Station 5's 3.5e38 is weighed down at every grid point, not at every cell.
        {"a station value the raster weighs",
         oneDayReport(
             [](std::size_t s, int k) { return std::string(k == 6 && s == 5 ? "3.5e38" : "1"); }),
         {"--raster", "out.nc"},
         "AirTemp at station 5 on day 0 (counted from 0), which the raster weighs: beyond "
         "single precision"},
        // 1e38 inches is a float; 2.54e39 millimetres is not.
        {"the grid NetCDF file's precipitation in millimetres",
         precipitation("1e38"),
         {"--units", "si", "--netcdf", "out.nc"},
         "Precipitation on day 0, row 0, column 0 (counted from 0): not finite in single "
         "precision"},
        {"a station's precipitation in millimetres",
         precipitation("1e38"),
         {"--units", "si", "--station-netcdf", "out.nc"},
         "Precipitation at station 0 on day 0 (counted from 0): not finite in single precision"},
        {"a station's precipitation in millimetres, which the raster weighs",
         precipitation("1e38"),
         {"--units", "si", "--raster", "out.nc"},
         "Precipitation at station 0 on day 0 (counted from 0), which the raster weighs: beyond "
         "single precision"},
    };
    for (const Case& c : cases) {
        ScratchDirectory dir;
        writeFile(dir / "report.txt", c.report);
        // A plain run with no NetCDF or raster output succeeds, which shows that the grid alone
        // never trips the range check.
        EXPECT_EQ(runObsgrid(dir, {"report.txt", "plain.vtk"}).status, 0) << c.name;
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--month", "2026-07", "report.txt", "grid.vtk"});
        const ProcessResult r = runObsgrid(dir, args);
        // Exit status 252 marks a value out of range, and the message names the first such value.
        EXPECT_EQ(r.status, 252) << c.name;
        // The single day line in each report triggers the short-July warning first, with the day
        // written as 2026-07-01.
        EXPECT_EQ(r.err, shortJuly(1) + "Error:  Value out of range\nThe first is " + c.where + "\n")
            << c.name;
        EXPECT_EQ(readFile(dir / "grid.vtk"), "") << c.name;
        EXPECT_FALSE(fs::exists(dir / "out.nc")) << c.name;
    }
}

TEST(NetcdfOptions, TheSameRunGivesTheSameBytes) {
    // No clock time in the file: two runs, in two folders at two moments, agree.
    std::string first;
    for (int run = 0; run < 2; ++run) {
        ScratchDirectory dir;
        writeFile(dir / "report.txt", report);
        const ProcessResult r =
            runObsgrid(dir, {"--netcdf", "m.nc", "--month", "2026-07", "report.txt", "grid.vtk"});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string bytes = readFile(dir / "m.nc");
        // CDF followed by byte 1 is the header of the NetCDF classic format.
        ASSERT_EQ(bytes.substr(0, 4), std::string("CDF\x01", 4));
        if (run == 0)
            first = bytes;
        else
            EXPECT_EQ(bytes, first);
        // Waiting over a second means a timestamp with one-second resolution would differ between
        // the two runs.
        if (run == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    }
}

TEST(NetcdfOptions, AMonthShorterThanTheReportIsWarnedAbout) {
    struct Case {
        std::string month;
        std::size_t days;
        std::string warning;
    };
    // 2024-02 has 29 days, so its 29 lines raise no warning; 0099 is not divisible by 4, so its
    // February has 28; 0900-04 has 30 days against 31 lines.
    const Case cases[] = {
        {"2026-02", 30,
         "Warning:  2026-02 has 28 days, fewer than the report's 30 day lines; the time series "
         "runs on past the month's end\n"},
        {"2024-02", 29, ""},
        {"0005-02", 30,
         "Warning:  0005-02 has 28 days, fewer than the report's 30 day lines; the time series "
         "runs on past the month's end\n"},
        {"0099-02", 29,
         "Warning:  0099-02 has 28 days, fewer than the report's 29 day lines; the time series "
         "runs on past the month's end\n"},
        {"0900-04", 31,
         "Warning:  0900-04 has 30 days, fewer than the report's 31 day lines; the time series "
         "runs on past the month's end\n"},
        {"2026-07", 31, ""},
    };
    for (const Case& c : cases) {
        ScratchDirectory dir;
        writeFile(dir / "report.txt", uniformReport(c.days));
        const ProcessResult r =
            runObsgrid(dir, {"--netcdf", "m.nc", "--month", c.month, "report.txt", "grid.vtk"});
        EXPECT_EQ(r.status, 0) << c.month;
        EXPECT_EQ(r.err, c.warning) << c.month;
        // A month shorter than the report produces only a warning; the NetCDF file is still
        // written.
        EXPECT_GT(fs::file_size(dir / "m.nc"), 0u) << c.month;
    }
}

}  // namespace
}  // namespace obsgrid::testing
