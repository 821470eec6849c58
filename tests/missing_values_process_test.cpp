// Cross-validating, as the real program meets it: the cross-validation
// file's path conflicts and failures, and the summary.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "process_runner.h"
#include "report_builder.h"

namespace fs = std::filesystem;

namespace obsgrid::testing {
namespace {

// The report has three day lines, which gives 19 stations × 3 days = 57 rows per quantity in the
// summary below.
const std::string report = uniformReport(3);

TEST(CrossValidationFile, APathThatWouldDestroyAFileIsRefused) {
    struct Case {
        std::string path, message;
    };
    const Case cases[] = {
        {"report.txt",
         "Error:  Cross-validation file is the input file\n"
         "Cannot write report.txt: the same file as report.txt\n"},
        {"sub/../report.txt",
         "Error:  Cross-validation file is the input file\n"
         "Cannot write sub/../report.txt: the same file as report.txt\n"},
        {"grid.vtk",
         "Error:  Cross-validation file is the output file\n"
         "Cannot write grid.vtk: the same file as grid.vtk\n"},
        {"m.nc",
         "Error:  Cross-validation file is the NetCDF file\n"
         "Cannot write m.nc: the same file as m.nc\n"},
        {"link-to-m.nc",
         "Error:  Cross-validation file is the NetCDF file\n"
         "Cannot write link-to-m.nc: the same file as m.nc\n"},
        {"./stationLocations.vtk",
         "Error:  Cross-validation file is stationLocations.vtk\n"
         "Cannot write ./stationLocations.vtk: the same file as stationLocations.vtk\n"},
    };
    for (const Case& c : cases) {
        ScratchDirectory dir;
        writeFile(dir / "report.txt", report);
        fs::create_directory(dir / "sub");
        // m.nc is never created, so this link dangles; the run must still recognise it as naming
        // m.nc.
        fs::create_symlink("m.nc", dir / "link-to-m.nc");
        // The directory listing taken before the run lets the test prove that a refused run
        // creates nothing.
        const std::vector<std::string> before = directoryEntries(dir.path());
        const ProcessResult r =
            runObsgrid(dir, {"--netcdf", "m.nc", "--month", "2026-07", "--cross-validate", c.path,
                             "report.txt", "grid.vtk"});
        // Each conflict exits with 255 and an empty stdout, and its message names both the path as
        // given and the file it matches.
        EXPECT_EQ(r.status, 255) << c.path;
        EXPECT_EQ(r.out, "") << c.path;
        EXPECT_EQ(r.err, c.message) << c.path;
        EXPECT_EQ(directoryEntries(dir.path()), before) << c.path << ": something was created";
        EXPECT_EQ(readFile(dir / "report.txt"), report) << c.path;
    }
}

TEST(CrossValidationFile, AFailedWriteIsReported) {
    ScratchDirectory dir;
    writeFile(dir / "report.txt", report);
    const ProcessResult r =
        runObsgrid(dir, {"--cross-validate", "/dev/full", "report.txt", "grid.vtk"});
    EXPECT_EQ(r.status, 255);
    // A failed cross-validation write suppresses the summary.
    EXPECT_EQ(r.out, "") << "no summary after a failure";
    EXPECT_EQ(r.err, "Error:  Unable to write files\nCannot write /dev/full: " +
                         std::string(std::strerror(ENOSPC)) + "\n");
}

TEST(CrossValidationFile, TheSummaryGoesToStandardOutput) {
    ScratchDirectory dir;
    writeFile(dir / "report.txt", report);
    // With --exclude-missing, every quantity of every station and day can be cross-validated.
    const ProcessResult r = runObsgrid(
        dir, {"--exclude-missing", "--cross-validate", "cv.csv", "report.txt", "grid.vtk"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // 19 stations, 3 days: 57 rows of each quantity.
    for (const std::string name :
         {"AirTemp", "SoilTemp", "Humidity", "Precipitation", "EastwardWind", "NorthwardWind"}) {
        const std::size_t at = r.out.find("\n" + name + " ");
        ASSERT_NE(at, std::string::npos) << name << " in " << r.out;
        // The count sits right-aligned in six characters starting 26 characters after the newline
        // that precedes the quantity's name.
        EXPECT_EQ(r.out.substr(at + 26, 6), "    57") << r.out.substr(at, 40);
    }
    // The CSV file starts with its header, followed by the row for station 0, day 0, AirTemp.
    EXPECT_TRUE(readFile(dir / "cv.csv")
                    .starts_with("station,day,quantity,observed,predicted,error\n"
                                 "0,0,AirTemp,"));
}

}  // namespace
}  // namespace obsgrid::testing
