// The real program in hostile surroundings: closed standard streams, pipes
// whose reader has gone, read errors, file-size limits, FIFOs, parallel runs
// in one folder and working directories that cannot be resolved. Every run
// has a time limit; every case checks the status, the streams, the files
// left and the report.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "process_runner.h"
#include "report_builder.h"

namespace fs = std::filesystem;

namespace obsgrid::testing {
namespace {

const std::string binary = OBSGRID_BINARY;

// Expected messages are built from the C library's own text for the error number, so they match
// what the program prints.
std::string reason(int error) { return std::strerror(error); }

// Every day line of station 3 stops after two values: a warning for each.
std::string reportWithWarnings() {
    std::string report = "Report with short lines\n";
    // Stations 0 to 18 each get 31 day lines.
    for (std::size_t s = 0; s < 19; ++s) {
        std::vector<std::string> lines = dayLines(s, 31);
        if (s == 3)
            for (auto& line : lines) line = line.substr(0, line.find(' ', line.find(' ', 2) + 1));
        report += block(s, lines);
    }
    return report;
}

// Built once, before any test runs. Every case writes this same text as report.txt.
const std::string report = reportWithWarnings();

// The two files a run writes in ordinary surroundings, with the same arguments.
struct Reference {
    std::string grid, stations, err;
};

// The ordinary run happens on the first call only, in its own scratch folder; later calls return
// the same files. A failing status is reported, but the files are still returned.
const Reference& reference() {
    // The grid, the station file and the warnings on standard error become the expected output of
    // every successful case.
    static const Reference files = [] {
        ScratchDirectory dir;
        writeFile(dir / "report.txt", report);
        const ProcessResult r = runProcess({binary, "report.txt", "grid.vtk"}, dir.path());
        EXPECT_EQ(r.status, 0);
        return Reference{readFile(dir / "grid.vtk"), readFile(dir / "stationLocations.vtk"), r.err};
    }();
    return files;
}

// reference: the bytes of an ordinary run. empty: a regular file with no bytes. absent: no entry
// at all. earlier: the station file's text from before the run.
enum class Left { reference, empty, absent, earlier };

struct RunSetup {
    // By default the run reads report.txt and writes grid.vtk. Cases replace the arguments or the
    // options through designated initializers.
    std::vector<std::string> args = {"report.txt", "grid.vtk"};
    ProcessOptions options = {};
};

struct SurroundingsCase {
    std::string name;
    std::function<RunSetup(const ScratchDirectory&)> prepare;
    // The exit status the run must end with.
    int status;
    std::string out;          // all of standard output, when it is captured
    std::string errStart;     // the start of standard error, when it is captured
    Left grid;                // what is left at grid.vtk
    Left stations;            // what is left at stationLocations.vtk
    std::string errEnd = "";  // the end of standard error
    // what else the case leaves, checked after the run
    std::function<void(const ScratchDirectory&, const std::string&)> alsoLeft = nullptr;
};

const std::string earlierMonth = "the month of an earlier run\n";

// m.nc holds an earlier run's month, or is a link to june.nc, which does.
RunSetup withEarlierNetcdf(const ScratchDirectory& dir, RunSetup setup, bool throughLink) {
    // Either m.nc itself holds the earlier month, or june.nc holds it and m.nc is a relative link
    // to it.
    writeFile(dir / (throughLink ? "june.nc" : "m.nc"), earlierMonth);
    if (throughLink) fs::create_symlink("june.nc", dir / "m.nc");
    // The options go in front so that the report and the output path stay the last two arguments.
    setup.args.insert(setup.args.begin(), {"--netcdf", "m.nc", "--month", "2026-07"});
    return setup;
}

void earlierNetcdfKept(const ScratchDirectory& dir, const std::string& label) {
    // When m.nc is a link, june.nc is checked, so a run that wrote through the link would fail
    // here.
    const bool link = fs::is_symlink(dir / "m.nc");
    EXPECT_EQ(readFile(dir / (link ? "june.nc" : "m.nc")), earlierMonth) << label;
}

const std::string earlierStations = "a station file from an earlier run\n";

RunSetup withEarlierStationFile(const ScratchDirectory& dir, RunSetup setup) {
    writeFile(dir / "stationLocations.vtk", earlierStations);
    return setup;
}

std::vector<SurroundingsCase> cases() {
    // The first warning that the short lines of station 3 produce. Runs whose standard error is
    // captured and whose report is read must begin with it.
    const std::string warning = "Warning:  station 3 day 0, line ";
    std::vector<SurroundingsCase> table = {
        {"standard input closed",
         [](const ScratchDirectory&) { return RunSetup{.options = {.closedDescriptors = {0}}}; }, 0,
         "", warning, Left::reference, Left::reference},
        {"standard output closed",
         [](const ScratchDirectory&) { return RunSetup{.options = {.closedDescriptors = {1}}}; }, 0,
         "", warning, Left::reference, Left::reference},
        {"standard error closed",
         [](const ScratchDirectory&) { return RunSetup{.options = {.closedDescriptors = {2}}}; }, 0,
         "", "", Left::reference, Left::reference},
        {"all three closed",
         [](const ScratchDirectory&) {
             // With no standard streams at all, the run must still succeed and write both files as
             // in an ordinary run.
             return RunSetup{.options = {.closedDescriptors = {0, 1, 2}}};
         },
         0, "", "", Left::reference, Left::reference},
        {"standard error into a pipe whose reader has gone",
         [](const ScratchDirectory&) { return RunSetup{.options = {.closedPipes = {2}}}; }, 0, "",
         "", Left::reference, Left::reference},
        {"standard output into a pipe whose reader has gone, on a missing report",
         [](const ScratchDirectory&) {
             // The report does not exist. The case expects exit status 255, an empty grid.vtk and
             // no station file, so the grid output exists before the report fails to open.
             return RunSetup{{"missing.txt", "grid.vtk"}, {.closedPipes = {1}}};
         },
         255, "", "Cannot read missing.txt: " + reason(ENOENT), Left::empty, Left::absent},
        {"standard output and error closed, the disk full part-way",
         [](const ScratchDirectory&) {
             // The 100 KiB limit cuts the grid short. With nowhere to report the failure, the run
             // must still end with 255 and leave only an empty grid file.
             return RunSetup{.options = {.fileSize = 100 * 1024, .closedDescriptors = {1, 2}}};
         },
         255, "", "", Left::empty, Left::absent},
        {"a read error",
         [](const ScratchDirectory&) {
             // Reading /proc/self/mem from its start fails. The case expects that read error to
             // end the run with status 254, like a report that stops early.
             return RunSetup{{"/proc/self/mem", "grid.vtk"}};
         },
         254, "", "Error:  Unexpected end of input\n", Left::empty, Left::absent},
        {"a file-size limit with SIGXFSZ at its default",
         [](const ScratchDirectory&) { return RunSetup{.options = {.fileSize = 100 * 1024}}; }, 255,
         "", warning, Left::empty, Left::absent,
         "\nError:  Unable to write files\nCannot write grid.vtk: " + reason(EFBIG) + "\n"},
        {"a FIFO as the output with no reader",
         [](const ScratchDirectory& dir) {
             // Opening a FIFO that has no reader for writing without blocking fails with ENXIO.
             // The expected message shows that the run does not wait for a reader. The open
             // failure line goes to standard output.
             mkfifo((dir / "fifo").c_str(), 0600);
             return RunSetup{{"report.txt", "fifo"}};
         },
         255, "Error:  Unable to open files\n", "Cannot create fifo: " + reason(ENXIO) + "\n",
         Left::absent, Left::absent},
        {"a failed run keeps an earlier station file",
         [](const ScratchDirectory& dir) {
             // Half a report stops partway through a block, so the run fails with 254 and the
             // earlier station file must stay untouched.
             writeFile(dir / "short.txt", report.substr(0, report.size() / 2));
             return withEarlierStationFile(dir, {{"short.txt", "grid.vtk"}});
         },
         254, "", "Error:  Unexpected end of input\n", Left::empty, Left::earlier},
        {"a failed station file write keeps the earlier one",
         [](const ScratchDirectory& dir) {
             // /dev/null takes the grid; the station file meets the limit. A report
             // without warnings, as the limit holds for the captured messages too.
             writeFile(dir / "clean.txt", uniformReport(2));
             // The grid limit does not apply to /dev/null, so only the station file hits the
             // 100-byte limit. The earlier copy must survive and no grid.vtk appears.
             return withEarlierStationFile(dir, {{"clean.txt", "/dev/null"}, {.fileSize = 100}});
         },
         255, "",
         "Error:  Unable to write files\nCannot write stationLocations.vtk: " + reason(EFBIG) +
             "\n",
         Left::absent, Left::earlier},
        {"an empty output path",
         [](const ScratchDirectory&) {
             // Opening an empty path fails with ENOENT, and nothing is created.
             return RunSetup{{"report.txt", ""}};
         },
         255, "Error:  Unable to open files\n", "Cannot create : " + reason(ENOENT) + "\n",
         Left::absent, Left::absent},
        {"an output path ending in a slash",
         [](const ScratchDirectory&) {
             // A trailing slash on a folder that does not exist fails with ENOENT, and the check
             // below makes sure no folder is created.
             return RunSetup{{"report.txt", "newdir/"}};
         },
         255, "Error:  Unable to open files\n", "Cannot create newdir/: " + reason(ENOENT) + "\n",
         Left::absent, Left::absent, "",
         [](const ScratchDirectory& dir, const std::string& label) {
             EXPECT_FALSE(fs::exists(dir / "newdir")) << label;
         }},
        {"an empty NetCDF path is refused before the report is read",
         [](const ScratchDirectory& dir) {
             writeFile(dir / "short.txt", report.substr(0, report.size() / 2));
             // The report is broken, yet the case expects the open failure, status 255, not the
             // 254 of a short report. So the NetCDF path is opened before the report is read.
             // grid.vtk is still left empty.
             return RunSetup{{"--netcdf", "", "--month", "2026-07", "short.txt", "grid.vtk"}};
         },
         255, "Error:  Unable to open files\n", "Cannot create : " + reason(ENOENT) + "\n",
         Left::empty, Left::absent},
        {"a broken report leaves a NetCDF file that is a link as it was",
         [](const ScratchDirectory& dir) {
             writeFile(dir / "short.txt", report.substr(0, report.size() / 2));
             // The report is broken and m.nc is a link to june.nc. The month must stay in june.nc,
             // and m.nc must still be a link.
             return withEarlierNetcdf(dir, {{"short.txt", "grid.vtk"}}, true);
         },
         254, "", "Error:  Unexpected end of input\n", Left::empty, Left::absent, "",
         [](const ScratchDirectory& dir, const std::string& label) {
             earlierNetcdfKept(dir, label);
             EXPECT_TRUE(fs::is_symlink(dir / "m.nc")) << label;
         }},
        {"a NetCDF file beyond the file-size limit leaves every file as it was",
         [](const ScratchDirectory& dir) {
             // The grid goes to /dev/null; the station file fits, the month does not.
             return withEarlierStationFile(
                 dir,
                 withEarlierNetcdf(dir, {{"report.txt", "/dev/null"}, {.fileSize = 50000}}, false));
         },
         255, "", warning, Left::absent, Left::earlier,
         "\nError:  Unable to write files\nCannot write m.nc: " + reason(EFBIG) + "\n",
         earlierNetcdfKept},
        {"an output path that names a folder with a slash",
         [](const ScratchDirectory& dir) {
             // A folder path with a trailing slash fails with EISDIR, not ENOENT as in the newdir/
             // case.
             fs::create_directory(dir / "folder");
             return RunSetup{{"report.txt", "folder/"}};
         },
         255, "Error:  Unable to open files\n", "Cannot create folder/: " + reason(EISDIR) + "\n",
         Left::absent, Left::absent},
        {"a good run replaces an earlier station file",
         [](const ScratchDirectory& dir) { return withEarlierStationFile(dir, {}); }, 0, "",
         warning, Left::reference, Left::reference},
    };
    // Each run gets the expected grid, station file and warnings from reference().
    return table;
}

void expectLeft(const fs::path& path, Left left, const std::string& whole,
                const std::string& label) {
    // The file name is added to each message because two paths are checked against one label.
    switch (left) {
        case Left::reference:
            EXPECT_EQ(readFile(path), whole) << label << ": " << path.filename();
            break;
        case Left::empty:
            // Checked first so that the case needs the file to exist, not only to read back as
            // empty.
            EXPECT_TRUE(fs::is_regular_file(path)) << label << ": " << path.filename();
            EXPECT_EQ(readFile(path), "") << label << ": " << path.filename();
            break;
        case Left::absent:
            EXPECT_FALSE(fs::exists(path)) << label << ": " << path.filename();
            break;
        case Left::earlier:
            // Any path marked earlier is compared with the station file's earlier text.
            EXPECT_EQ(readFile(path), earlierStations) << label << ": " << path.filename();
            break;
    }
}

TEST(HostileSurroundings, EachCaseEndsAsDocumented) {
    for (const SurroundingsCase& c : cases()) {
        ScratchDirectory dir;
        // Written before prepare, so every case finds the report in place and prepare can add
        // other files beside it.
        writeFile(dir / "report.txt", report);
        const RunSetup setup = c.prepare(dir);
        std::vector<std::string> args = {binary};
        args.insert(args.end(), setup.args.begin(), setup.args.end());
        // Runs in the scratch folder with the case's options. runProcess reports a run that
        // exceeds its time limit in timedOut.
        const ProcessResult r = runProcess(args, dir.path(), setup.options);
        EXPECT_FALSE(r.timedOut) << c.name;
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.out << r.err;
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.err.substr(0, c.errStart.size()), c.errStart) << c.name;
        // An empty errEnd is a suffix of any text, so only cases that set one check the end.
        EXPECT_TRUE(r.err.ends_with(c.errEnd)) << c.name << ": " << r.err;
        // For successful runs with captured messages, the whole of standard error must equal that
        // of an ordinary run.
        if (c.status == 0 && !c.errStart.empty()) {
            EXPECT_EQ(r.err, reference().err) << c.name;
        }
        expectLeft(dir / "grid.vtk", c.grid, reference().grid, c.name);
        expectLeft(dir / "stationLocations.vtk", c.stations, reference().stations, c.name);
        if (c.alsoLeft) c.alsoLeft(dir, c.name);
        // No case may change the report.
        EXPECT_EQ(readFile(dir / "report.txt"), report) << c.name;
        // No hidden entry may be left in the folder, whether the run succeeded or failed.
        EXPECT_EQ(hiddenEntries(dir.path()), std::vector<std::string>{}) << c.name;
    }
}

// The report as a FIFO whose writer comes only after the run has started:
// the run waits for it, as cat does, and reads what it writes.
TEST(HostileSurroundings, AFifoReportWaitsForItsWriter) {
    struct Case {
        std::string name;
        std::string written;
        int status;
        std::string errStart;
    };
    const Case table[] = {
        {"the report", report, 0, reference().err},
        {"nothing", "", 254, "Error:  Unexpected end of input\nThe input ends after line 0,"},
    };
    for (const Case& c : table) {
        ScratchDirectory dir;
        // Named as the plain file is, so that the title lines agree.
        ASSERT_EQ(mkfifo((dir / "report.txt").c_str(), 0600), 0);
        // Set only when every byte has been written. It is read after join, so the thread has
        // finished with it by then.
        bool wrote = false;
        std::thread writeLater([&] {
            // The pause gives the run time to start and open the FIFO before any writer exists.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            // Without blocking: a run that did not wait has no reader left.
            int fd = -1;
            // A non-blocking open for writing fails while no reader has the FIFO open. It is
            // retried for up to about 10 s, so it succeeds only once the run is reading.
            for (int tries = 0; tries < 1000 && fd < 0; ++tries) {
                fd = open((dir / "report.txt").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            // Gives up, leaving wrote false, which fails the check below.
            if (fd < 0) return;
            // Blocking is restored so that writes wait for the run to drain the pipe instead of
            // failing with EAGAIN.
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            std::size_t done = 0;
            while (done < c.written.size()) {
                const ssize_t n = write(fd, c.written.data() + done, c.written.size() - done);
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
            }
            wrote = done == c.written.size();
            close(fd);
        });
        // The 20 s limit is longer than the writer's retries, so a run that waits forever shows up
        // as timedOut, not as a hang.
        const ProcessResult r = runProcess({binary, "report.txt", "grid.vtk"}, dir.path(),
                                           {.time = std::chrono::seconds(20)});
        writeLater.join();
        EXPECT_FALSE(r.timedOut) << c.name;
        EXPECT_TRUE(wrote) << c.name << ": the run did not wait for the writer";
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
        EXPECT_EQ(r.err.substr(0, c.errStart.size()), c.errStart) << c.name;
        if (c.status == 0) {
            EXPECT_EQ(readFile(dir / "grid.vtk"), reference().grid) << c.name;
            EXPECT_EQ(readFile(dir / "stationLocations.vtk"), reference().stations) << c.name;
        } else {
            EXPECT_EQ(readFile(dir / "grid.vtk"), "") << c.name;
            EXPECT_FALSE(fs::exists(dir / "stationLocations.vtk")) << c.name;
        }
        // The run must not replace the FIFO with a regular file.
        EXPECT_TRUE(fs::is_fifo(dir / "report.txt")) << c.name;
    }
}

TEST(HostileSurroundings, AFifoWhoseReaderLeavesEndsTheRunWithoutHanging) {
    ScratchDirectory dir;
    writeFile(dir / "report.txt", report);
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    // Opened first, without waiting for a writer, and not inherited by the program.
    const int reader = open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::string received;
    std::thread readABitThenLeave([&] {
        char chunk[4096];
        // Reads until 1000 bytes arrive or 5000 tries pass. An empty non-blocking read returns -1
        // or 0, and the thread then sleeps 1 ms.
        for (int tries = 0; tries < 5000 && received.size() < 1000; ++tries) {
            const ssize_t n = read(reader, chunk, sizeof chunk);
            if (n > 0)
                received.append(chunk, static_cast<std::size_t>(n));
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // After this close the FIFO has no reader, so later writes by the run fail with EPIPE. The
        // expected message shows that the run survives this and reports it.
        close(reader);
    });
    const ProcessResult r =
        runProcess({binary, "report.txt", "fifo"}, dir.path(), {.time = std::chrono::seconds(20)});
    readABitThenLeave.join();
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 255);
    EXPECT_TRUE(r.err.ends_with(
        "\nError:  Unable to write files\nCannot write fifo: " + reason(EPIPE) + "\n"))
        << r.err;
    // The first 26 bytes must be the legacy VTK header line, so the grid had begun to arrive.
    EXPECT_EQ(received.substr(0, 26), "# vtk DataFile Version 3.0");
    // The grid failed, so no station file may be written.
    EXPECT_FALSE(fs::exists(dir / "stationLocations.vtk"));
    EXPECT_TRUE(fs::is_fifo(dir / "fifo")) << "the FIFO stays a FIFO";
    EXPECT_EQ(readFile(dir / "report.txt"), report);
}

TEST(HostileSurroundings, ParallelRunsInOneFolderNeverTearTheStationFile) {
    // Each count of runs is tested separately.
    for (const std::size_t runs : {2u, 4u}) {
        ScratchDirectory dir;
        // Different report paths give different title lines in the station file.
        std::set<std::string> wholeStationFiles;
        for (std::size_t i = 0; i < runs; ++i) {
            // The names differ only in the number of x's, so each run's station file has a
            // different title line.
            const std::string name = "report-" + std::string(i + 1, 'x') + ".txt";
            writeFile(dir / name, report);
            // Each name also runs alone in its own folder, giving the whole station file that name
            // produces.
            ScratchDirectory alone;
            writeFile(alone / name, report);
            runProcess({binary, name, "grid-alone.vtk"}, alone.path());
            wholeStationFiles.insert(readFile(alone / "stationLocations.vtk"));
        }
        // If two names gave the same file, a mixed file could not be told from a whole one.
        ASSERT_EQ(wholeStationFiles.size(), runs);
        // 25 rounds give writes many chances to overlap.
        for (int round = 0; round < 25; ++round) {
            std::vector<std::thread> threads;
            std::vector<ProcessResult> results(runs);
            for (std::size_t i = 0; i < runs; ++i) {
                threads.emplace_back([&, i] {
                    const std::string name = "report-" + std::string(i + 1, 'x') + ".txt";
                    results[i] = runProcess({binary, name, "grid-" + std::to_string(i) + ".vtk"},
                                            dir.path(), {.time = std::chrono::seconds(30)});
                });
            }
            for (auto& t : threads) t.join();
            for (const ProcessResult& r : results) {
                EXPECT_FALSE(r.timedOut);
                EXPECT_EQ(r.status, 0) << r.err;
            }
            // However the runs overlap, the file left must equal exactly one whole file. A mix of
            // two writers matches none.
            EXPECT_EQ(wholeStationFiles.count(readFile(dir / "stationLocations.vtk")), 1u)
                << runs << " runs, round " << round << ": a torn station file";
            for (std::size_t i = 0; i < runs; ++i) {
                // Each grid must be the reference grid with its own report name in place of
                // report.txt.
                EXPECT_EQ(readFile(dir / ("grid-" + std::to_string(i) + ".vtk")), [&] {
                    std::string grid = reference().grid;
                    const std::string from = "from report.txt by";
                    grid.replace(grid.find(from), from.size(),
                                 "from report-" + std::string(i + 1, 'x') + ".txt by");
                    return grid;
                }());
            }
            EXPECT_EQ(hiddenEntries(dir.path()), std::vector<std::string>{}) << "parallel runs";
        }
    }
}

// A working directory whose absolute path the program cannot learn: a link
// and ".." then mean what the kernel makes of them, which text cannot tell.
void expectStationFileGuardedIn(const fs::path& work, ProcessOptions options,
                                const std::string& label) {
    // d is a link to a/b, so the kernel resolves d/../.. to the working folder itself, while the
    // text d/../.. alone would point to its parent. The run must see that the output is the
    // station file and refuse, status 255, creating nothing.
    const ProcessResult refused =
        runProcess({binary, "report.txt", "d/../../stationLocations.vtk"}, work, options);
    EXPECT_EQ(refused.status, 255) << label << ": " << refused.out << refused.err;
    EXPECT_EQ(refused.err,
              "Error:  Output file is stationLocations.vtk\n"
              "Cannot write d/../../stationLocations.vtk: the same file as "
              "stationLocations.vtk\n")
        << label;
    EXPECT_FALSE(fs::exists(work / "stationLocations.vtk")) << label;

    // After the refusal, an ordinary run in the same folder must still work.
    const ProcessResult converted = runProcess({binary, "report.txt", "grid.vtk"}, work, options);
    EXPECT_EQ(converted.status, 0) << label << ": " << converted.err;
    EXPECT_EQ(readFile(work / "grid.vtk"), reference().grid) << label;
    EXPECT_EQ(readFile(work / "stationLocations.vtk"), reference().stations) << label;
    EXPECT_EQ(readFile(work / "report.txt"), report) << label;
}

void prepareWorkingDirectory(const fs::path& work) {
    fs::create_directories(work / "a" / "b");
    fs::create_directory_symlink("a/b", work / "d");  // d/../.. is work itself
    writeFile(work / "report.txt", report);
}

TEST(HostileSurroundings, DeepWorkingDirectoryBeyondPathMax) {
    ScratchDirectory dir;
    // Built one level at a time: the whole path is too long for one call.
    const std::string level(200, 'p');
    const int root = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    int at = root;
    std::string work = dir.path().string();
    // Levels are added until the textual path is over PATH_MAX by more than a level, so the
    // working folder's absolute path cannot fit in PATH_MAX.
    while (work.size() <= PATH_MAX + 200) {
        ASSERT_EQ(mkdirat(at, level.c_str(), 0755), 0);
        const int next = openat(at, level.c_str(), O_RDONLY | O_DIRECTORY);
        // Only the root and the deepest descriptor stay open.
        if (at != root) close(at);
        at = next;
        work += "/" + level;
    }
    ASSERT_EQ(mkdirat(at, "a", 0755), 0);
    // mkdirat resolves a/b against at, so the path used stays short.
    ASSERT_EQ(mkdirat(at, "a/b", 0755), 0);
    ASSERT_EQ(symlinkat("a/b", at, "d"), 0);
    const int reportFd = openat(at, "report.txt", O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(write(reportFd, report.data(), report.size()), static_cast<ssize_t>(report.size()));
    close(reportFd);

    const ProcessResult refused =
        runProcess({binary, "report.txt", "d/../../stationLocations.vtk"}, work);
    EXPECT_EQ(refused.status, 255) << refused.out << refused.err;
    EXPECT_EQ(refused.err,
              "Error:  Output file is stationLocations.vtk\n"
              "Cannot write d/../../stationLocations.vtk: the same file as "
              "stationLocations.vtk\n");
    // Checked through the descriptor, since the full path is too long to pass.
    EXPECT_NE(faccessat(at, "stationLocations.vtk", F_OK, 0), 0) << "nothing is created";

    const ProcessResult converted = runProcess({binary, "report.txt", "grid.vtk"}, work);
    EXPECT_EQ(converted.status, 0) << converted.err;
    EXPECT_EQ(faccessat(at, "stationLocations.vtk", F_OK, 0), 0);
    EXPECT_EQ(faccessat(at, "grid.vtk", F_OK, 0), 0);
    close(at);
    close(root);
    // Flattened a level at a time, so that no path gets too long to remove.
    fs::path top = dir / level;
    // Each step moves the next level up beside dir under a new name, levelN. This takes away one
    // level of depth per step and ends when the current top has no child named level.
    for (int i = 0; fs::exists(top / level); ++i) {
        const fs::path flat = dir / ("level" + std::to_string(i));
        fs::rename(top / level, flat);
        top = flat;
    }
}

TEST(HostileSurroundings, WorkingDirectoryUnderALockedParentAsAnUnprivilegedUser) {
    if (geteuid() != 0) {
        // Only root can enter a directory it then cannot see the parents of.
        GTEST_SKIP() << "needs root to run the program as nobody below a locked folder";
    }
    ScratchDirectory dir;
    const fs::path locked = dir / "locked";
    const fs::path work = locked / "work";
    prepareWorkingDirectory(work);
    // Others may pass through dir. The owner-only mode on locked then keeps nobody from passing
    // through, while the modes below let work itself be used.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_exec);
    fs::permissions(locked, fs::perms::owner_all);  // nobody cannot pass through
    for (const fs::path& p : {work, work / "a", work / "a" / "b"})
        fs::permissions(p, fs::perms::all);
    // nobody may read the report but not change it.
    fs::permissions(work / "report.txt", fs::perms::owner_all | fs::perms::others_read);
    // As nobody, the run cannot look up the working folder's parents, so it must still refuse
    // d/../.. and convert normally.
    expectStationFileGuardedIn(work, {.unprivileged = true}, "below a locked folder");
}

}  // namespace
}  // namespace obsgrid::testing
