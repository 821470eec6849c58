// The stations' GeoJSON as the real program writes it: its path conflicts,
// a failed write, and what a failed run leaves. Its values are checked
// against the independent implementation in geojson_conformance.py.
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

// One three-day report is shared by every test; each test writes it into its own scratch
// directory.
const std::string report = uniformReport(3);

TEST(StationGeojson, APathThatWouldDestroyAFileIsRefused) {
    struct Case {
        std::string path, message;
    };
    // Each path names a file the same run reads or writes, directly, through a symbolic link or in
    // another spelling; the second line of each message names the file the path leads to.
    const Case cases[] = {
        {"report.txt",
         "Error:  Station GeoJSON file is the input file\n"
         "Cannot write report.txt: the same file as report.txt\n"},
        {"grid.vtk",
         "Error:  Station GeoJSON file is the output file\n"
         "Cannot write grid.vtk: the same file as grid.vtk\n"},
        {"cv.csv",
         "Error:  Station GeoJSON file is the cross-validation file\n"
         "Cannot write cv.csv: the same file as cv.csv\n"},
        {"link-to-s.nc",
         "Error:  Station GeoJSON file is the station NetCDF file\n"
         "Cannot write link-to-s.nc: the same file as s.nc\n"},
        {"./stationLocations.vtk",
         "Error:  Station GeoJSON file is stationLocations.vtk\n"
         "Cannot write ./stationLocations.vtk: the same file as stationLocations.vtk\n"},
    };
    for (const Case& c : cases) {
        ScratchDirectory dir;
        writeFile(dir / "report.txt", report);
        // The link points at s.nc, which the test never creates, yet the expected message still
        // names s.nc as the same file.
        fs::create_symlink("s.nc", dir / "link-to-s.nc");
        // The listing is taken before the run so that the refused run can be shown to create
        // nothing.
        const std::vector<std::string> before = directoryEntries(dir.path());
        const ProcessResult r =
            runObsgrid(dir, {"--station-netcdf", "s.nc", "--month", "2026-07", "--cross-validate",
                             "cv.csv", "--station-geojson", c.path, "report.txt", "grid.vtk"});
        // A refused path ends the run with status 255 and nothing on standard output.
        EXPECT_EQ(r.status, 255) << c.path;
        EXPECT_EQ(r.out, "") << c.path;
        EXPECT_EQ(r.err, c.message) << c.path;
        EXPECT_EQ(directoryEntries(dir.path()), before) << c.path << ": something was created";
        EXPECT_EQ(readFile(dir / "report.txt"), report) << c.path;
    }
}

TEST(StationGeojson, AFailedWriteIsReported) {
    ScratchDirectory dir;
    writeFile(dir / "report.txt", report);
    // Every write to /dev/full fails with ENOSPC, so the run must report the failure.
    const ProcessResult r =
        runObsgrid(dir, {"--station-geojson", "/dev/full", "report.txt", "grid.vtk"});
    EXPECT_EQ(r.status, 255);
    // The expected text uses strerror so that it matches the system's own wording for ENOSPC.
    EXPECT_EQ(r.err, "Error:  Unable to write files\nCannot write /dev/full: " +
                         std::string(std::strerror(ENOSPC)) + "\n");
    EXPECT_EQ(readFile(dir / "grid.vtk"), "");
}

TEST(StationGeojson, AFailedRunLeavesTheLastFileAsItWas) {
    ScratchDirectory dir;
    writeFile(dir / "report.txt", report);
    // A first run must succeed and write a GeoJSON file to compare against.
    ASSERT_EQ(runObsgrid(dir, {"--station-geojson", "s.json", "report.txt", "grid.vtk"}).status, 0);
    const std::string before = readFile(dir / "s.json");
    ASSERT_TRUE(before.starts_with("{\"type\":\"FeatureCollection\",\"units_system\":\"us\","));
    // This report ends in block 0, so the second run fails while reading.
    writeFile(dir / "broken.txt", "Report\nStation 0\n-----\n1 2 3\n");
    const ProcessResult r =
        runObsgrid(dir, {"--station-geojson", "s.json", "--units", "si", "broken.txt", "grid.vtk"});
    EXPECT_NE(r.status, 0);
    // The failed run must leave the earlier s.json byte for byte as it was.
    EXPECT_EQ(readFile(dir / "s.json"), before);
}

TEST(StationGeojson, TheUnitsChangeNoVtkByte) {
    ScratchDirectory dir;
    writeFile(dir / "report.txt", report);
    // A run without --units or --station-geojson gives the reference VTK files.
    ASSERT_EQ(runObsgrid(dir, {"report.txt", "plain.vtk"}).status, 0);
    const std::string grid = readFile(dir / "plain.vtk");
    const std::string stations = readFile(dir / "stationLocations.vtk");
    const ProcessResult r = runObsgrid(
        dir, {"--units", "si", "--station-geojson", "s.json", "report.txt", "plain.vtk"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Both VTK files must be the same bytes under SI units and with GeoJSON output.
    EXPECT_EQ(readFile(dir / "plain.vtk"), grid);
    EXPECT_EQ(readFile(dir / "stationLocations.vtk"), stations);
}

}  // namespace
}  // namespace obsgrid::testing
