// The commit that puts a run's outputs in place, all or nothing: signals at
// random moments, file-size limits and full file systems at each output,
// renamed and written in place; another user watching the folder; what a
// replaced file keeps (ACL, flags, mode bits); append-only folders; and the
// bounded wait for another process's lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "process_runner.h"
#include "report_builder.h"

namespace fs = std::filesystem;

namespace obsgrid::testing {
namespace {

// The path of the program under test, supplied at build time; every runProcess call starts it as
// the first argument.
const std::string binary = OBSGRID_BINARY;
// Numeric ids that the tests use for setuid, setgid and chown when a file or a process must belong
// to another user.
constexpr uid_t nobody = 65534;
constexpr gid_t nogroup = 65534;

// The outputs of one run and what each held.
const std::vector<std::string> outputNames = {
    "grid.vtk", "stationLocations.vtk", "m.nc", "s.nc", "r.nc", "cv.csv"};

// Every run asks for all six outputs, with the report as input and grid.vtk in the working folder.
// stationLocations.vtk is not named, but contentsOf reads it from the grid's folder; the other
// four go under dir.
std::vector<std::string> argsFor(const std::string& reportName, const std::string& dir = ".") {
    return {binary,          "--netcdf", dir + "/m.nc", "--station-netcdf",
            dir + "/s.nc",   "--raster", dir + "/r.nc", "--resolution",
            "0.02",          "--month",  "2026-07",     "--cross-validate",
            dir + "/cv.csv", reportName, "grid.vtk"};
}

using Contents = std::map<std::string, std::string>;

// Each VTK output is read from grids and each of the other four from others, keyed by its name.
Contents contentsOf(const fs::path& grids, const fs::path& others) {
    Contents c;
    for (const std::string& name : outputNames)
        c[name] = readFile((name == "grid.vtk" || name == "stationLocations.vtk" ? grids : others) /
                           name);
    return c;
}

// The outputs a run alone writes from `report` (its name is in the files' titles).
Contents outputsOf(const std::string& report, const std::string& name) {
    // A fresh folder gives the reference outputs of one report. The report's file name appears in
    // the outputs' titles, so later runs must use the same name for their outputs to compare
    // equal.
    ScratchDirectory alone;
    writeFile(alone / name, report);
    const ProcessResult r = runProcess(argsFor(name), alone.path());
    EXPECT_EQ(r.status, 0) << r.err;
    return contentsOf(alone.path(), alone.path());
}

// Two months that differ in every file.
const std::string reportA = uniformReport(31);
const std::string reportB = uniformReport(30);

// Labels each output A, B, empty or torn for failure messages. at() finds every name because all
// three maps are built from outputNames.
std::string describe(const Contents& left, const Contents& a, const Contents& b) {
    std::string text;
    for (const auto& [name, content] : left) {
        text += name + ": ";
        text += content == a.at(name)   ? "A"
                : content == b.at(name) ? "B"
                : content.empty()       ? "empty"
                                        : "torn";
        text += "  ";
    }
    return text;
}

// Hard links elsewhere make an output be written in place; an ACL a new
// file would not get does too.
enum class Kind { renamed, hardLinked, withAcl };

// A hard link named after the file plus ".link" is put in linkFolder. The setfacl result is
// discarded, so where ACLs are not supported the withAcl case runs like the renamed one.
void makeKind(const fs::path& file, Kind kind, const fs::path& linkFolder) {
    if (kind == Kind::hardLinked)
        fs::create_hard_link(file, linkFolder / (file.filename().string() + ".link"));
    if (kind == Kind::withAcl)
        std::system(("setfacl -m u:nobody:r " + file.string() + " 2>/dev/null").c_str());
}

// For each kind, A's outputs are committed first, then 34 rounds alternate the target between B
// and A while a signal arrives after a random delay of up to 40 ms.
TEST(Commit, SignalsAtRandomMomentsLeaveEveryFileOldOrWholeAndAllOfOneRun) {
    const Contents a = outputsOf(reportA, "a.txt");
    const Contents b = outputsOf(reportB, "b.txt");
    for (const Kind kind : {Kind::renamed, Kind::hardLinked, Kind::withAcl}) {
        ScratchDirectory dir;
        fs::create_directory(dir / "links");
        writeFile(dir / "a.txt", reportA);
        writeFile(dir / "b.txt", reportB);
        ASSERT_EQ(runProcess(argsFor("a.txt"), dir.path()).status, 0);
        for (const std::string& name : outputNames) makeKind(dir / name, kind, dir / "links");
        Contents before = a;
        // The seed is offset by the kind, so each kind gets its own delays, and they repeat from
        // run to run.
        std::mt19937 random(20261212 + static_cast<int>(kind));
        const int signals[] = {SIGINT, SIGTERM, SIGHUP};
        int interrupted = 0;
        for (int round = 0; round < 34; ++round) {
            // Even rounds target B; since the starting state is A, every round changes every file.
            const bool toB = round % 2 == 0;
            const int signal = signals[round % 3];
            const auto after = std::chrono::microseconds(random() % 40000);
            const ProcessResult r = runProcess(argsFor(toB ? "b.txt" : "a.txt"), dir.path(),
                                               {.signal = signal, .signalAfter = after});
            // Only a clean exit or a status of 128 plus the number of the sent signal passes.
            ASSERT_TRUE(r.status == 0 || r.status == 128 + signal) << r.status << ": " << r.err;
            interrupted += r.status == 128 + signal ? 1 : 0;
            const Contents left = contentsOf(dir.path(), dir.path());
            // A successful run must leave its target's outputs, and an interrupted one the state
            // the round found.
            const Contents& wanted = r.status == 0 ? (toB ? b : a) : before;
            // A signal that came during the commit waits for it: all new.
            const Contents& committed = toB ? b : a;
            // An interrupted round may also show the full target set, but never a mix or a torn
            // file.
            EXPECT_TRUE(left == wanted || left == committed)
                << "kind " << static_cast<int>(kind) << ", round " << round << ": "
                << describe(left, a, b);
            // No hidden entry, such as a temporary name, may remain after a round, whether it was
            // interrupted or not.
            EXPECT_EQ(hiddenEntries(dir.path()), std::vector<std::string>{}) << round;
            // The next round compares against what is actually there, since an interrupted round
            // may still have committed.
            before = left;
        }
        // Fewer than six interruptions would mean the delays mostly outlasted the runs.
        EXPECT_GT(interrupted, 5) << "the signals came too late to test anything";
    }
}

struct LimitCase {
    std::string name;
    Kind kind;
    bool fullFileSystem;  // else a file-size limit
};

// r.nc is the output that cannot fit. Afterwards grid.vtk must be empty and every other output
// must still hold A's contents, whether outputs are renamed into place or, being hard-linked,
// written in place.
TEST(Commit, AWriteThatCannotFitLeavesEveryOutputAsItWasAndTheGridFileEmpty) {
    const Contents b = outputsOf(reportB, "b.txt");
    // The size of B's raster sets both limits, so the write fails at r.nc.
    const std::size_t rasterSize = b.at("r.nc").size();
    const std::vector<LimitCase> cases = {
        {"file-size limit, renamed", Kind::renamed, false},
        {"file-size limit, in place", Kind::hardLinked, false},
        {"full file system, renamed", Kind::renamed, true},
        {"full file system, in place", Kind::hardLinked, true},
    };
    for (const LimitCase& c : cases) {
        // Mounting a tmpfs needs root, so without it only the file-size cases run.
        if (c.fullFileSystem && !isRoot()) {
            std::printf("skipped %s: needs root to mount a small file system\n", c.name.c_str());
            continue;
        }
        ScratchDirectory dir;
        fs::create_directory(dir / "out");
        fs::create_directory(dir / "links");
        if (c.fullFileSystem) {
            // Room for the earlier files and a little more, not for the new raster twice.
            const std::string size = "size=" + std::to_string(rasterSize + rasterSize / 2);
            if (mount("tmpfs", (dir / "out").c_str(), "tmpfs", 0, size.c_str()) != 0) {
                std::printf("skipped %s: %s\n", c.name.c_str(), std::strerror(errno));
                continue;
            }
        }
        writeFile(dir / "a.txt", reportA);
        writeFile(dir / "b.txt", reportB);
        // A's outputs land in out first, inside the mounted file system in the full cases.
        ASSERT_EQ(runProcess(argsFor("a.txt", "out"), dir.path()).status, 0) << c.name;
        // The two VTK files stay in dir and are outside any limited file system.
        const Contents before = contentsOf(dir.path(), dir / "out");
        for (const std::string& name : outputNames) {
            const fs::path file =
                (name == "grid.vtk" || name == "stationLocations.vtk" ? dir.path() : dir / "out") /
                name;
            // Hard links must stay in the file's own file system.
            makeKind(file, c.kind, file.parent_path());
        }
        ProcessOptions options;
        // Half the raster's size, for example 1,000,000 bytes for a raster of 2,000,000; the full
        // cases are limited by the mount alone.
        if (!c.fullFileSystem) options.fileSize = rasterSize / 2;
        const ProcessResult r = runProcess(argsFor("b.txt", "out"), dir.path(), options);
        // The contents are read before umount, because after it the folder shows the empty
        // directory beneath the mount.
        const Contents left = contentsOf(dir.path(), dir / "out");
        if (c.fullFileSystem) umount((dir / "out").c_str());
        // The expected exit status is 255 and stderr must name out/r.nc as the file that could not
        // be written.
        EXPECT_EQ(r.status, 255) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find("Error:  Unable to write files\nCannot write out/r.nc: "),
                  std::string::npos)
            << c.name << ": " << r.err;
        for (const std::string& name : outputNames) {
            // grid.vtk must be empty and every other output must hold what A's run wrote.
            const std::string& wanted = name == "grid.vtk" ? "" : before.at(name);
            EXPECT_TRUE(left.at(name) == wanted)
                << c.name << ": " << name << " holds " << left.at(name).size() << " bytes, not "
                << wanted.size();
        }
        EXPECT_EQ(hiddenEntries(dir.path()), std::vector<std::string>{}) << c.name;
    }
}

// Another user who watches the folder and opens every name that appears
// must never read a byte of a private file's new content.
TEST(Commit, AnotherUserWatchingTheFolderNeverReadsAPrivateFilesNewContent) {
    // Switching the watcher to another user needs root.
    if (!isRoot()) GTEST_SKIP() << "needs root to watch as another user";
    ScratchDirectory dir;
    // The folder is open to all, so the watcher can open any entry whose own mode allows it.
    fs::permissions(dir.path(), fs::perms::all);
    writeFile(dir / "report.txt", reportA);
    writeFile(dir / "grid.vtk", "old\n");
    // grid.vtk is private, 0600, and each run must keep it that way.
    fs::permissions(dir / "grid.vtk", fs::perms::owner_read | fs::perms::owner_write);
    // The child writes one byte into this pipe once its watch is set, so no run starts before it
    // is watching.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t watcher = fork();
    ASSERT_GE(watcher, 0);
    if (watcher == 0) {
        // setgid comes before setuid, because once the user is nobody the group can no longer be
        // changed. Each failure exits with its own code, and the parent accepts only 0.
        if (setgid(nogroup) != 0 || setuid(nobody) != 0) _exit(2);
        // A non-blocking read lets the loop check its six-second deadline while no events arrive.
        const int events = inotify_init1(IN_NONBLOCK);
        if (events < 0 ||
            inotify_add_watch(events, dir.path().c_str(), IN_CREATE | IN_MOVED_TO) < 0)
            _exit(3);
        if (write(ready[1], "x", 1) != 1) _exit(4);
        long bytesRead = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(6);
        // The buffer is aligned for inotify_event, since the events are read in place through a
        // cast.
        alignas(inotify_event) char buffer[4096];
        while (std::chrono::steady_clock::now() < end) {
            const ssize_t n = read(events, buffer, sizeof buffer);
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // Each event takes its fixed header plus a name of event->len bytes.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                // Only the private file's names: the new station file is everyone's.
                if (event->len == 0 || std::strstr(event->name, "grid.vtk") == nullptr) continue;
                // Opening fails while the file is still private, and that is skipped; any byte
                // read from a name containing grid.vtk counts as a leak.
                const int fd = open((dir.path() / event->name).c_str(), O_RDONLY);
                if (fd < 0) continue;
                char chunk[4096];
                for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) > 0;) bytesRead += got;
                close(fd);
            }
            // With no events the loop sleeps for 200 µs instead of spinning.
            if (n <= 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        _exit(bytesRead == 0 ? 0 : 1);
    }
    char byte;
    // The runs start only once the watcher has said it is ready.
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    for (int round = 0; round < 40; ++round) {
        const ProcessResult r = runProcess({binary, "report.txt", "grid.vtk"}, dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        // After each run the grid file must keep its owner-only mode.
        ASSERT_EQ(fs::status(dir / "grid.vtk").permissions(),
                  fs::perms::owner_read | fs::perms::owner_write);
    }
    int status = 0;
    ASSERT_EQ(waitpid(watcher, &status, 0), watcher);
    EXPECT_TRUE(WIFEXITED(status));
    // A nonzero exit means either that new content was read or that the watch could not be set up.
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the watcher read new content, or could not watch";
}

// The folder's default ACL would give nobody read-write access to a new file, but the replaced
// grid.vtk must show only its base entries, with no access for group and other.
TEST(Commit, AReplacedFileKeepsNoAclInAFolderWithADefaultAcl) {
    ASSERT_TRUE(haveAclTools()) << "setfacl and getfacl are missing: install the package acl";
    ScratchDirectory dir;
    writeFile(dir / "report.txt", reportA);
    writeFile(dir / "grid.vtk", "old\n");
    fs::permissions(dir / "grid.vtk", fs::perms::owner_read | fs::perms::owner_write);
    // setfacl -d sets the folder's default ACL; if it fails, the test is skipped.
    if (std::system(("setfacl -d -m u::rw,g::rw,o::r,u:nobody:rw,m::rw " + dir.path().string() +
                     " 2>/dev/null")
                        .c_str()) != 0)
        GTEST_SKIP() << "this file system takes no ACL";
    const ProcessResult r = runProcess({binary, "report.txt", "grid.vtk"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(commandOutput("getfacl -c -p " + (dir / "grid.vtk").string() + " 2>/dev/null"),
              "user::rw-\ngroup::---\nother::---\n\n")
        << "the folder's default ACL must not widen the file's access";
    EXPECT_EQ(hiddenEntries(dir.path()), std::vector<std::string>{});
}

// What `lsattr` shows of a file, or none where the file system has no flags.
std::string flagsOf(const fs::path& file) {
    const std::string line = commandOutput("lsattr -d " + file.string() + " 2>/dev/null");
    return line.substr(0, line.find(' '));
}

TEST(Commit, AReplacedFileKeepsItsFlagsAndModeBits) {
    ScratchDirectory dir;
    fs::permissions(dir.path(), fs::perms::all);
    writeFile(dir / "report.txt", reportA);
    // When root, the runs go through runProcess's unprivileged option and the files are handed to
    // nobody, so the mode bits are tested as an ordinary owner would see them.
    const bool unprivileged = isRoot();  // the mode bits are the unprivileged owner's case
    const auto run = [&](const std::string& grid) {
        const ProcessResult r =
            runProcess({binary, "report.txt", grid}, dir.path(), {.unprivileged = unprivileged});
        EXPECT_EQ(r.status, 0) << grid << ": " << r.err;
        EXPECT_EQ(hiddenEntries(dir.path()), std::vector<std::string>{}) << grid;
    };
    // Writes "old\n", hands the file to nobody when running as root, then sets the mode, so the
    // set-ID bits are in place when the run replaces the file.
    const auto owned = [&](const std::string& name, unsigned mode) {
        writeFile(dir / name, "old\n");
        if (unprivileged) {
            EXPECT_EQ(chown((dir / name).c_str(), nobody, nogroup), 0);
        }
        EXPECT_EQ(chmod((dir / name).c_str(), mode), 0);
    };
    // The folder is handed to nobody as well, so the unprivileged run can create names in it.
    if (unprivileged) {
        EXPECT_EQ(chown(dir.path().c_str(), nobody, nogroup), 0);
    }
    writeFile(dir / "report.txt", reportA);
    // The modes cover set-group-ID with group write, set-user-ID, set-group-ID and a private 0600.
    for (const unsigned mode : {02664u, 04755u, 02755u, 0600u}) {
        const std::string name = "mode-" + std::to_string(mode) + ".vtk";
        owned(name, mode);
        run(name);
        struct stat st {};
        ASSERT_EQ(stat((dir / name).c_str(), &st), 0);
        // The mask 07777 includes the set-ID and sticky bits, so a replaced file that lost them
        // fails.
        EXPECT_EQ(st.st_mode & 07777, mode) << name;
        // More than 100 bytes shows that the run's output, not "old\n", is now in the file.
        EXPECT_GT(st.st_size, 100) << name;
    }
    owned("flags.vtk", 0644);
    // chattr sets the +d, +A and +S flags; if they cannot be set, the flag half of the test is
    // skipped.
    if (std::system(("chattr +d +A +S " + (dir / "flags.vtk").string() + " 2>/dev/null").c_str()) !=
        0)
        GTEST_SKIP() << "this file system takes no file flags";
    const std::string flags = flagsOf(dir / "flags.vtk");
    run("flags.vtk");
    // The flags lsattr shows must be the same before and after the file is replaced.
    EXPECT_EQ(flagsOf(dir / "flags.vtk"), flags);
    EXPECT_GT(fs::file_size(dir / "flags.vtk"), 100u);
}

TEST(Commit, AnAppendOnlyFolderIsWrittenInPlaceAndKeepsNoTemporaryName) {
    if (!isRoot()) GTEST_SKIP() << "needs root to make a folder append-only";
    ScratchDirectory dir;
    fs::create_directory(dir / "kept");
    writeFile(dir / "report.txt", reportA);
    writeFile(dir / "kept" / "m.nc", "old\n");
    // An append-only folder lets names be added but not removed or renamed over.
    if (std::system(("chattr +a " + (dir / "kept").string() + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "this file system has no append-only folders";
    // kept/m.nc already exists and kept/new.nc does not, so both an existing output and a new one
    // are written into the append-only folder.
    const ProcessResult r = runProcess({binary, "--netcdf", "kept/m.nc", "--raster", "kept/new.nc",
                                        "--month", "2026-07", "report.txt", "grid.vtk"},
                                       dir.path());
    // The names are listed before the flag is cleared; clearing +a is needed so that
    // ScratchDirectory can remove the folder's entries.
    const std::vector<std::string> left = directoryEntries(dir / "kept");
    std::system(("chattr -a " + (dir / "kept").string()).c_str());
    EXPECT_EQ(r.status, 0) << r.err;
    // Only the two outputs may be left, and no temporary name.
    EXPECT_EQ(left, (std::vector<std::string>{"m.nc", "new.nc"}));
    // A netCDF classic file begins with "CDF", which shows that m.nc now holds the run's output.
    EXPECT_EQ(readFile(dir / "kept" / "m.nc").substr(0, 3), "CDF");
}

TEST(Commit, AnotherProcesssLockIsWaitedForAtMostTenSeconds) {
    ScratchDirectory dir;
    writeFile(dir / "report.txt", reportA);
    writeFile(dir / "grid.vtk", "theirs\n");
    writeFile(dir / "stationLocations.vtk", "earlier\n");
    fs::create_hard_link(dir / "grid.vtk", dir / "other-name.vtk");  // so it is written in place
    // The test takes its own exclusive flock on the grid file, on a descriptor that a started
    // program does not inherit.
    const int held = open((dir / "grid.vtk").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    // Held throughout: the run gives up, and leaves every file as it was.
    const auto start = std::chrono::steady_clock::now();
    // A 30-second limit is well above the expected wait, so timedOut must stay false.
    ProcessResult r = runProcess({binary, "report.txt", "grid.vtk"}, dir.path(),
                                 {.time = std::chrono::seconds(30)});
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 255);
    // stdout carries the error line and stderr the waiting notice followed by the lock failure.
    EXPECT_EQ(r.out, "Error:  Unable to write files\n");
    EXPECT_EQ(r.err,
              "Waiting for grid.vtk: another process is writing it\n"
              "Cannot lock grid.vtk: another process is writing it\n");
    // The run must have waited for at least nine seconds before giving up.
    EXPECT_GE(waited, std::chrono::seconds(9));
    EXPECT_EQ(readFile(dir / "grid.vtk"), "theirs\n");
    // stationLocations.vtk was not locked, yet it too is left as it was.
    EXPECT_EQ(readFile(dir / "stationLocations.vtk"), "earlier\n");

    // Released during the wait: the run goes on and writes.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        flock(held, LOCK_UN);
    });
    r = runProcess({binary, "report.txt", "grid.vtk"}, dir.path(),
                   {.time = std::chrono::seconds(30)});
    // The thread is joined before the descriptor is closed, since it still uses held.
    release.join();
    close(held);
    EXPECT_EQ(r.status, 0) << r.err;
    // rfind with a position of 0 returns 0 only when stderr starts with the waiting notice.
    EXPECT_EQ(r.err.rfind("Waiting for grid.vtk: another process is writing it\n", 0), 0u) << r.err;
    EXPECT_NE(readFile(dir / "grid.vtk"), "theirs\n");
    // Written in place, the grid file and its hard link are the same file and show the same new
    // content.
    EXPECT_EQ(readFile(dir / "grid.vtk"), readFile(dir / "other-name.vtk"));
}

}  // namespace
}  // namespace obsgrid::testing

namespace obsgrid::testing {
namespace {

// The folder of an output becomes unwritable while the run waits for its
// report from a FIFO: the run fails before any path changes.
TEST(Commit, AFolderThatBecameUnwritableMeanwhileLeavesEveryOutputAsItWas) {
    ScratchDirectory dir;
    // When running as root, the run is made unprivileged, so the folder's missing write bit
    // actually stops it.
    const bool unprivileged = isRoot();  // root writes into any folder
    fs::permissions(dir.path(), fs::perms::all);
    fs::create_directory(dir / "out");
    writeFile(dir / "stationLocations.vtk", "earlier\n");
    writeFile(dir / "grid.vtk", "earlier\n");
    writeFile(dir / "out" / "m.nc", "earlier\n");
    // Handing the folders and files to nobody makes the unprivileged run their owner, so only
    // out's missing write bit can fail it.
    if (unprivileged) {
        for (const fs::path& p : {dir.path(), dir / "out", dir / "stationLocations.vtk",
                                  dir / "grid.vtk", dir / "out" / "m.nc"})
            ASSERT_EQ(chown(p.c_str(), nobody, nogroup), 0);
    }
    // The run blocks reading its report from this FIFO until the writer thread sends it.
    ASSERT_EQ(mkfifo((dir / "report.fifo").c_str(), 0666), 0);
    std::thread writer([&] {
        // Opened at once, the report held back until the run has opened its outputs.
        const int fd = open((dir / "report.fifo").c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        // out keeps read and search access for everyone but loses write access for everyone, its
        // owner included.
        fs::permissions(dir / "out", fs::perms::owner_read | fs::perms::owner_exec |
                                         fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
        const std::string report = reportA;
        // The loop writes again after a partial write and stops on an error.
        for (std::size_t at = 0; at < report.size();) {
            const ssize_t n = write(fd, report.data() + at, report.size() - at);
            if (n <= 0) break;
            at += static_cast<std::size_t>(n);
        }
        close(fd);
    });
    const ProcessResult r = runProcess(
        {binary, "--netcdf", "out/m.nc", "--month", "2026-07", "report.fifo", "grid.vtk"},
        dir.path(), {.unprivileged = unprivileged});
    writer.join();
    // Write access is restored so the scratch folder can be removed.
    fs::permissions(dir / "out", fs::perms::all);
    EXPECT_EQ(r.status, 255) << r.err;
    EXPECT_NE(
        r.err.find("Error:  Unable to write files\nCannot write out/m.nc: Permission denied\n"),
        std::string::npos)
        << r.err;
    // grid.vtk is emptied and every other output keeps its earlier content, and neither folder
    // keeps a hidden entry.
    EXPECT_EQ(readFile(dir / "grid.vtk"), "");
    EXPECT_EQ(readFile(dir / "stationLocations.vtk"), "earlier\n");
    EXPECT_EQ(readFile(dir / "out" / "m.nc"), "earlier\n");
    EXPECT_EQ(hiddenEntries(dir.path()), std::vector<std::string>{});
    EXPECT_EQ(hiddenEntries(dir / "out"), std::vector<std::string>{});
}

}  // namespace
}  // namespace obsgrid::testing

namespace obsgrid::testing {
namespace {

// True only when the shell command exits with 0; its stderr is discarded.
bool run(const std::string& line) { return std::system((line + " 2>/dev/null").c_str()) == 0; }

// What is done to the folder while the run waits for its report, and what
// must hold afterwards.
struct MeanwhileCase {
    std::string name;
    bool needsRoot;
    std::function<void(const fs::path&)> before;     // in the folder, before the run
    std::function<bool(const fs::path&)> meanwhile;  // false: not possible here
    // status and errEnd are the expected exit status and the text stderr must end with.
    int status;
    std::string errEnd;
    std::function<void(const fs::path&, const std::string& earlier)> check;
    std::function<void(const fs::path&)> after = nullptr;  // clean-up
};

// A run whose report comes from a FIFO, held back until `meanwhile` is done.
ProcessResult runWithMeanwhile(const fs::path& dir, const std::vector<std::string>& args,
                               const std::function<bool(const fs::path&)>& meanwhile,
                               bool& possible) {
    // possible is written by this thread and read only after the join below.
    std::thread writer([&] {
        const int fd = open((dir / "report.fifo").c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return;
        // The wait gives the run time to open its outputs before the change is made.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // meanwhile runs before any byte of the report is sent, so the change happens while the
        // run is blocked on the FIFO.
        possible = meanwhile(dir);
        for (std::size_t at = 0; at < reportA.size();) {
            const ssize_t n = write(fd, reportA.data() + at, reportA.size() - at);
            if (n <= 0) break;
            at += static_cast<std::size_t>(n);
        }
        close(fd);
    });
    const ProcessResult r = runProcess(args, dir);
    writer.join();
    return r;
}

unsigned modeOf(const fs::path& p) {
    struct stat st {};
    // 0 when stat fails; only the permission and set-ID bits are kept.
    return stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

ino_t inodeOf(const fs::path& p) {
    struct stat st {};
    // 0 when stat fails.
    return stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(Commit, WhatChangesWhileTheRunWaitsIsRespected) {
    // The reference m.nc comes from a run alone. Its report is a plain file under the same name,
    // report.fifo, so the titles in the outputs match.
    const std::string written = [] {
        ScratchDirectory alone;
        writeFile(alone / "report.fifo", reportA);
        EXPECT_EQ(runProcess(
                      {binary, "--netcdf", "m.nc", "--month", "2026-07", "report.fifo", "grid.vtk"},
                      alone.path())
                      .status,
                  0);
        return readFile(alone / "m.nc");
    }();
    const auto grid = [](const fs::path& d) { return d / "grid.vtk"; };
    const std::vector<MeanwhileCase> cases = {
        {"a mode changed meanwhile is kept", false, nullptr,
         [&](const fs::path& d) { return chmod(grid(d).c_str(), 0600) == 0; }, 0, "",
         [&](const fs::path& d, const std::string&) {
             // The mode set while the run waited must survive the replacement.
             EXPECT_EQ(modeOf(grid(d)), 0600u);
             EXPECT_GT(fs::file_size(grid(d)), 1000u);
         }},
        {"a link made meanwhile sees the new content", false, nullptr,
         [&](const fs::path& d) {
             // A link made while the run waits must get the new content, so m.nc has to be written
             // in place.
             fs::create_hard_link(d / "m.nc", d / "other.nc");
             return true;
         },
         0, "",
         [&](const fs::path& d, const std::string&) {
             EXPECT_EQ(readFile(d / "other.nc"), written);
             // The same inode shows that the link was not split from m.nc.
             EXPECT_EQ(inodeOf(d / "other.nc"), inodeOf(d / "m.nc"));
         }},
        {"an ACL set meanwhile is kept", false, nullptr,
         [&](const fs::path& d) {
             // Without the ACL tools this returns false and the case is reported as skipped.
             return haveAclTools() && run("setfacl -m u:nobody:r " + (d / "m.nc").string());
         },
         0, "",
         [&](const fs::path& d, const std::string&) {
             EXPECT_NE(commandOutput("getfacl -p " + (d / "m.nc").string() + " 2>/dev/null")
                           .find("user:nobody:r--"),
                       std::string::npos);
             EXPECT_EQ(readFile(d / "m.nc"), written);
         }},
        {"a file in place made append-only meanwhile is left whole", true,
         [](const fs::path& d) { fs::create_hard_link(d / "m.nc", d / "m-link.nc"); },
         [&](const fs::path& d) { return run("chattr +a " + (d / "m.nc").string()); }, 255,
         "Cannot write m.nc: " + std::string(std::strerror(EPERM)) + "\n",
         [&](const fs::path& d, const std::string& earlier) {
             // m.nc has become append-only, so it cannot be written and must keep its earlier
             // content while the grid file is emptied.
             EXPECT_EQ(readFile(d / "m.nc"), earlier);
             EXPECT_EQ(readFile(grid(d)), "");
         },
         [](const fs::path& d) { run("chattr -a " + (d / "m.nc").string()); }},
        {"a renamed-over file made immutable meanwhile changes nothing", true, nullptr,
         [&](const fs::path& d) {
             // An immutable stationLocations.vtk cannot be renamed over.
             return run("chattr +i " + (d / "stationLocations.vtk").string());
         },
         255, "Cannot write stationLocations.vtk: " + std::string(std::strerror(EPERM)) + "\n",
         [&](const fs::path& d, const std::string& earlier) {
             // Every output keeps its earlier content except grid.vtk, which is emptied.
             EXPECT_EQ(readFile(d / "m.nc"), earlier);
             EXPECT_EQ(readFile(d / "stationLocations.vtk"), "earlier\n");
             EXPECT_EQ(readFile(grid(d)), "");
         },
         [](const fs::path& d) { run("chattr -i " + (d / "stationLocations.vtk").string()); }},
        {"a folder made append-only meanwhile: the grid emptied in place, no temporary name", true,
         nullptr, [&](const fs::path& d) { return run("chattr +a " + d.string()); }, 255,
         "Cannot write grid.vtk: " + std::string(std::strerror(EPERM)) + "\n",
         [&](const fs::path& d, const std::string& earlier) {
             // In an append-only folder nothing can be renamed over, so the grid file is emptied
             // in place.
             EXPECT_EQ(readFile(d / "m.nc"), earlier);
             EXPECT_EQ(readFile(grid(d)), "");
         },
         [](const fs::path& d) { run("chattr -a " + d.string()); }},
    };
    for (const MeanwhileCase& c : cases) {
        if (c.needsRoot && !isRoot()) {
            std::printf("skipped %s: needs root to set file flags\n", c.name.c_str());
            continue;
        }
        ScratchDirectory dir;
        writeFile(dir / "grid.vtk", "earlier\n");
        writeFile(dir / "stationLocations.vtk", "earlier\n");
        writeFile(dir / "m.nc", "earlier\n");
        // before runs in the folder before the FIFO is made and the run starts.
        if (c.before) c.before(dir.path());
        ASSERT_EQ(mkfifo((dir / "report.fifo").c_str(), 0666), 0);
        // Stays true when meanwhile reports that its change could be made.
        bool possible = true;
        const ProcessResult r = runWithMeanwhile(
            dir.path(),
            {binary, "--netcdf", "m.nc", "--month", "2026-07", "report.fifo", "grid.vtk"},
            c.meanwhile, possible);
        // Hidden entries are listed before after() clears any flags, so the list shows what the
        // run left.
        const std::vector<std::string> hidden = hiddenEntries(dir.path());
        // after() runs even for a case that turns out impossible, so no flag is left on the
        // folder.
        if (c.after) c.after(dir.path());
        if (!possible) {
            std::printf("skipped %s: not possible on this file system\n", c.name.c_str());
            continue;
        }
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
        // ends_with needs C++20.
        EXPECT_TRUE(r.err.ends_with(c.errEnd)) << c.name << ": " << r.err;
        // Each check gets the content that the three files were given before the run.
        c.check(dir.path(), "earlier\n");
        EXPECT_EQ(hidden, std::vector<std::string>{}) << c.name;
    }
}

// A missing input must still empty the grid file, and the hard link must show the same empty file.
TEST(Commit, AGridFileWrittenInPlaceIsEmptiedWhenAnInputCannotBeOpened) {
    ScratchDirectory dir;
    writeFile(dir / "grid.vtk", "earlier\n");
    fs::create_hard_link(dir / "grid.vtk", dir / "grid-link.vtk");
    const ProcessResult r = runProcess({binary, "missing.txt", "grid.vtk"}, dir.path());
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "Error:  Unable to open files\n");
    EXPECT_EQ(readFile(dir / "grid.vtk"), "");
    EXPECT_EQ(readFile(dir / "grid-link.vtk"), "");
}

// Writing to a file takes its set-user-ID and set-group-ID bits and its
// capabilities; a file written in place gets them back.
TEST(Commit, AFileWrittenInPlaceKeepsItsPrivilegeBitsAndCapabilities) {
    ScratchDirectory dir;
    fs::permissions(dir.path(), fs::perms::all);
    // When root, the runs are unprivileged, so the set-ID bits are those that writing clears for
    // an ordinary owner.
    const bool unprivileged = isRoot();
    writeFile(dir / "report.txt", reportA);
    for (const unsigned mode : {04755u, 02755u, 06755u}) {
        const std::string name = "mode-" + std::to_string(mode) + ".vtk";
        writeFile(dir / name, "earlier\n");
        // The hard link makes the file be written in place.
        fs::create_hard_link(dir / name, dir / (name + ".link"));
        if (unprivileged) {
            ASSERT_EQ(chown((dir / name).c_str(), nobody, nogroup), 0);
        }
        ASSERT_EQ(chmod((dir / name).c_str(), mode), 0);
        const ProcessResult r =
            runProcess({binary, "report.txt", name}, dir.path(), {.unprivileged = unprivileged});
        EXPECT_EQ(r.status, 0) << name << ": " << r.err;
        // The set-ID bits must be back after the write.
        EXPECT_EQ(modeOf(dir / name), mode) << name;
        EXPECT_GT(fs::file_size(dir / name), 1000u) << name;
    }
    // Capabilities need root and the setcap and getcap tools; without them the rest is skipped.
    if (!isRoot() ||
        std::system("command -v setcap >/dev/null && command -v getcap >/dev/null") != 0)
        GTEST_SKIP() << "capabilities: needs root and setcap";
    writeFile(dir / "capable.vtk", "earlier\n");
    if (!run("setcap cap_net_raw+ep " + (dir / "capable.vtk").string()))
        GTEST_SKIP() << "this file system takes no capabilities";
    // This run is not made unprivileged.
    const ProcessResult r = runProcess({binary, "report.txt", "capable.vtk"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    // The capability must still be listed on the file after it has been written.
    EXPECT_NE(commandOutput("getcap " + (dir / "capable.vtk").string()).find("cap_net_raw"),
              std::string::npos);
    EXPECT_GT(fs::file_size(dir / "capable.vtk"), 1000u);
}

// A fine raster is made on worker threads while it is written; a signal at
// any moment of it ends the run, as the workers never take it, and leaves
// the files as they were (none, or the earlier ones) and no temporary name.
TEST(Commit, SignalsWhileWorkerThreadsMakeAFineRasterLeaveTheFilesAsTheyWere) {
    ScratchDirectory dir;
    writeFile(dir / "report.txt", reportA);
    std::mt19937 random(20261214);
    const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    int interrupted = 0;
    for (int round = 0; round < 16; ++round) {
        // New names in even rounds (linked into place), earlier files in odd
        // ones (renamed over).
        const bool earlier = round % 2 == 1;
        // All three names are removed, then recreated with "earlier\n" in odd rounds.
        for (const char* name : {"r.nc", "grid.vtk", "stationLocations.vtk"}) {
            fs::remove(dir / name);
            if (earlier) writeFile(dir / name, "earlier\n");
        }
        const int signal = signals[round % 4];
        // The signal comes between 2 ms and 252 ms after the start.
        const auto after = std::chrono::microseconds(2000 + random() % 250000);
        const ProcessResult r = runProcess(
            {binary, "--raster", "r.nc", "--resolution", "0.01", "--month", "2026-07",
             "report.txt", "grid.vtk"},
            dir.path(), {.signal = signal, .signalAfter = after});
        ASSERT_TRUE(r.status == 0 || r.status == 128 + signal) << r.status << ": " << r.err;
        // Every round, including a successful one, must leave no hidden entry.
        EXPECT_EQ(hiddenEntries(dir.path()), std::vector<std::string>{}) << round;
        if (r.status == 0) continue;
        ++interrupted;
        // A signal during the commit waits for it: then every file is new.
        const bool committed = fs::exists(dir / "r.nc") && fs::file_size(dir / "r.nc") > 1000000;
        // Only r.nc and grid.vtk are checked when the raster was not committed.
        for (const char* name : {"r.nc", "grid.vtk"}) {
            if (committed) continue;
            if (earlier) {
                EXPECT_EQ(readFile(dir / name), "earlier\n") << round << " " << name;
            } else {
                EXPECT_FALSE(fs::exists(dir / name)) << round << " " << name;
            }
        }
    }
    // Fewer than four interruptions would mean the signals mostly came after the runs had ended.
    EXPECT_GT(interrupted, 3) << "the signals came too late to test anything";
}

// A failed run empties the grid file; a signal meanwhile leaves no temporary name.
TEST(Commit, SignalsWhileAFailedRunEmptiesTheGridFileLeaveNoTemporaryName) {
    ScratchDirectory dir;
    // Half of a valid report, for which an uninterrupted run is expected to exit with 254.
    std::string broken = reportA.substr(0, reportA.size() / 2);
    writeFile(dir / "report.txt", broken);
    std::mt19937 random(20261213);
    const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    // 200 rounds with delays under 3 ms aim the signals at the start of the run, while the grid
    // file is being emptied.
    for (int round = 0; round < 200; ++round) {
        writeFile(dir / "grid.vtk", "earlier\n");
        const int signal = signals[round % 4];
        const ProcessResult r = runProcess(
            {binary, "report.txt", "grid.vtk"}, dir.path(),
            {.signal = signal, .signalAfter = std::chrono::microseconds(random() % 3000)});
        EXPECT_TRUE(r.status == 254 || r.status == 128 + signal) << r.status;
        const std::string left = readFile(dir / "grid.vtk");
        // The grid file is either emptied or untouched.
        EXPECT_TRUE(left == "" || left == "earlier\n") << round;
        // ASSERT stops at the first round that leaves a hidden entry, so later rounds do not pile
        // up after it.
        ASSERT_EQ(hiddenEntries(dir.path()), std::vector<std::string>{}) << "round " << round;
    }
}

}  // namespace
}  // namespace obsgrid::testing
