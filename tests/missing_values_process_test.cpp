// Leaving missing values out and cross-validating, as the real program
// meets them: the cross-validation file's path conflicts and failures, the
// summary, and winds beyond single precision.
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

const std::string binary = OBSGRID_BINARY;
const std::string report = uniformReport(3);

ProcessResult obsgrid(const ScratchDirectory& dir, std::vector<std::string> args) {
    args.insert(args.begin(), binary);
    return runProcess(args, dir.path());
}

TEST(CrossValidationFile, APathThatWouldDestroyAFileIsRefused) {
    struct Case {
        std::string path, message;
    };
    const Case cases[] = {
        {"report.txt", "Error:  Cross-validation file is the input file\n"},
        {"sub/../report.txt", "Error:  Cross-validation file is the input file\n"},
        {"grid.vtk", "Error:  Cross-validation file is the output file\n"},
        {"m.nc", "Error:  Cross-validation file is the NetCDF file\n"},
        {"link-to-m.nc", "Error:  Cross-validation file is the NetCDF file\n"},
        {"./stationLocations.vtk", "Error:  Cross-validation file is stationLocations.vtk\n"},
    };
    for (const Case& c : cases) {
        ScratchDirectory dir;
        writeFile(dir / "report.txt", report);
        fs::create_directory(dir / "sub");
        fs::create_symlink("m.nc", dir / "link-to-m.nc");
        const std::vector<std::string> before = directoryEntries(dir.path());
        const ProcessResult r =
            obsgrid(dir, {"--netcdf", "m.nc", "--month", "2026-07", "--cross-validate", c.path,
                          "report.txt", "grid.vtk"});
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
        obsgrid(dir, {"--cross-validate", "/dev/full", "report.txt", "grid.vtk"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "") << "no summary after a failure";
    EXPECT_EQ(r.err, "Error:  Unable to write files\nCannot write /dev/full: " +
                         std::string(std::strerror(ENOSPC)) + "\n");
}

TEST(CrossValidationFile, TheSummaryGoesToStandardOutput) {
    ScratchDirectory dir;
    writeFile(dir / "report.txt", report);
    const ProcessResult r =
        obsgrid(dir, {"--exclude-missing", "--cross-validate", "cv.csv", "report.txt", "grid.vtk"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // 19 stations, 3 days: 57 rows of each quantity.
    for (const std::string name :
         {"AirTemp", "SoilTemp", "Humidity", "Precipitation", "EastwardWind", "NorthwardWind"}) {
        const std::size_t at = r.out.find("\n" + name + " ");
        ASSERT_NE(at, std::string::npos) << name << " in " << r.out;
        EXPECT_EQ(r.out.substr(at + 26, 6), "    57") << r.out.substr(at, 40);
    }
    EXPECT_TRUE(readFile(dir / "cv.csv")
                    .starts_with("station,day,quantity,observed,predicted,error\n"
                                 "0,0,AirTemp,"));
}

TEST(WindInMilesPerHour, BeyondSinglePrecisionEndsTheRunWhenTheNetcdfFileHoldsIt) {
    // 1e40 mph from the east: the grid's vector, 1e40 / 69.6, is still a
    // float; the wind in miles per hour is not.
    std::string text = "Report\n";
    for (std::size_t s = 0; s < 19; ++s) {
        std::string line = "1";
        for (int k = 0; k < 18; ++k) line += k == 1 ? " 1e40 " : k == 2 ? " 90 " : " 1 ";
        text += block(s, {line});
    }
    ScratchDirectory dir;
    writeFile(dir / "report.txt", text);
    const ProcessResult plain = obsgrid(dir, {"report.txt", "grid.vtk"});
    EXPECT_EQ(plain.status, 0) << plain.err;
    fs::remove(dir / "grid.vtk");
    fs::remove(dir / "stationLocations.vtk");
    const ProcessResult r =
        obsgrid(dir, {"--netcdf", "m.nc", "--month", "2026-07", "report.txt", "grid.vtk"});
    EXPECT_EQ(r.status, 252);
    EXPECT_EQ(r.err,
              "Error:  Value out of range\nThe first is EastwardWind on day 0, row 0, column 0 "
              "(counted from 0): not finite in single precision\n");
    EXPECT_EQ(readFile(dir / "grid.vtk"), "");
    EXPECT_FALSE(fs::exists(dir / "m.nc"));
    EXPECT_FALSE(fs::exists(dir / "stationLocations.vtk"));
}

}  // namespace
}  // namespace obsgrid::testing
