// What an output path holds before and after a run, in surroundings that
// make replacing a file by rename unsafe or impossible: long names, folders
// the user cannot write, links planted by another user, files with other
// owners, links, ACLs or attributes, bind mounts, and signals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "process_runner.h"
#include "report_builder.h"

namespace fs = std::filesystem;

namespace obsgrid::testing {
namespace {

// Every run in this file starts the program at this path; when unprivileged is set, runProcess
// gives nobody a reachable copy of it instead.
const std::string binary = OBSGRID_BINARY;
// Every report written in these tests has this one text, so the expected grid comes from a lone
// run on the same input.
const std::string report = uniformReport(31);
// Used as the owner of planted links and given-away files, and it matches the id runProcess
// switches to when unprivileged is set.
constexpr uid_t nobody = 65534;
constexpr gid_t nogroup = 65534;

// The grid file a run alone writes for `reportName`, in a folder of its own.
std::string gridAlone(const std::string& reportName) {
    // A fresh folder keeps other runs away from this one; the folder is removed on return, after
    // the grid has been read into the returned string.
    ScratchDirectory alone;
    writeFile(alone / reportName, report);
    const ProcessResult r = runProcess({binary, reportName, "grid.vtk"}, alone.path());
    EXPECT_EQ(r.status, 0) << r.err;
    return readFile(alone / "grid.vtk");
}

// `runs` runs at once, each from its own report, all onto one grid file;
// the file must always be one run's whole file.
void expectWholeUnderParallelRuns(const fs::path& work, const std::string& grid, std::size_t runs,
                                  ProcessOptions options, const std::string& label) {
    // The acceptable final contents, one per report name, each from a lone run, so a torn or mixed
    // file matches none of them.
    std::set<std::string> whole;
    for (std::size_t i = 0; i < runs; ++i) {
        // Names grow by one x per run (report-x.txt, report-xx.txt, ...), giving each run its own
        // argument; reports the caller already placed, as in the read-only folder test, are left
        // as they are.
        const std::string name = "report-" + std::string(i + 1, 'x') + ".txt";
        if (!fs::exists(work / name)) writeFile(work / name, report);
        whole.insert(gridAlone(name));
    }
    // Ten rounds of simultaneous runs on the same grid path make overlapping replacements of the
    // file more likely.
    for (int round = 0; round < 10; ++round) {
        std::vector<std::thread> threads;
        std::vector<ProcessResult> results(runs);
        for (std::size_t i = 0; i < runs; ++i) {
            // Each thread captures i by value and writes only its own slot of results, which was
            // sized before any thread started, so no lock is needed.
            threads.emplace_back([&, i] {
                const std::string name = "report-" + std::string(i + 1, 'x') + ".txt";
                results[i] = runProcess({binary, name, grid}, work, options);
            });
        }
        // Every run must have finished before the grid is read, so the check sees the final state.
        for (auto& t : threads) t.join();
        for (const ProcessResult& r : results) EXPECT_EQ(r.status, 0) << label << ": " << r.err;
        EXPECT_EQ(whole.count(readFile(work / grid)), 1u)
            << label << ", " << runs << " runs, round " << round << ": a torn file";
        // A hidden entry would be a temporary file left by a run; none may remain after any round.
        EXPECT_EQ(hiddenEntries(work), std::vector<std::string>{}) << label;
    }
}

TEST(OutputPaths, AnOutputNameTooLongForATemporaryNameIsNeverTorn) {
    // 250 bytes: ".NAME.XXXXXX" would be longer than a name may be.
    const std::string grid = std::string(246, 'g') + ".vtk";
    // Two and then four simultaneous runs, each set in a fresh folder.
    for (const std::size_t runs : {2u, 4u}) {
        ScratchDirectory dir;
        expectWholeUnderParallelRuns(dir.path(), grid, runs, {}, "a long name");
    }
}

TEST(OutputPaths, AWritableFileInAFolderTheUserCannotWriteIsNeverTorn) {
    if (!isRoot()) GTEST_SKIP() << "needs root to run the program as nobody";
    for (const std::size_t runs : {2u, 4u}) {
        ScratchDirectory dir;
        for (const char* name : {"grid.vtk", "stationLocations.vtk"}) {
            writeFile(dir / name, "");
            // All permissions minus the execute bits gives rw-rw-rw-, so nobody can open the
            // outputs for writing.
            fs::permissions(dir / name,
                            fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec |
                                               fs::perms::others_exec));
        }
        // Reports are written while the folder is still writable; expectWholeUnderParallelRuns
        // then leaves them in place.
        for (std::size_t i = 0; i < runs; ++i)
            writeFile(dir / ("report-" + std::string(i + 1, 'x') + ".txt"), report);
        // r-xr-xr-x: nobody may write the files but not the folder.
        fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec |
                                        fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
        // The runs drop to nobody, so none of them can create a file beside the grid, yet each
        // must still leave one run's whole output.
        expectWholeUnderParallelRuns(dir.path(), "grid.vtk", runs, {.unprivileged = true},
                                     "a folder nobody cannot write");
    }
}

// A symbolic link named `name` to `target`, owned by `owner`.
void plantLink(const fs::path& dir, const std::string& name, const std::string& target,
               uid_t owner) {
    fs::create_symlink(target, dir / name);
    // lchown changes the link itself, not its target; a group of -1 leaves the group as it is.
    ASSERT_EQ(lchown((dir / name).c_str(), owner, static_cast<gid_t>(-1)), 0);
}

TEST(OutputPaths, ALinkPlantedByAnotherUserInASharedStickyFolderIsNotFollowed) {
    if (!isRoot()) GTEST_SKIP() << "needs root to plant a link as another user";
    ScratchDirectory dir;
    const fs::path shared = dir / "shared";
    fs::create_directory(shared);
    // World-writable with the sticky bit, like /tmp, so users can plant entries there but not
    // remove each other's.
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);  // as /tmp
    // rwx------x: others may pass through the folder to shared, but may not list it or write in
    // it.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_exec);
    writeFile(dir / "victim", "root's file\n");
    fs::permissions(dir / "victim", fs::perms::owner_read | fs::perms::owner_write);
    writeFile(shared / "report.txt", report);

    struct Case {
        std::string name, target;
        uid_t owner;
        bool followed;
    };
    // A link owned by nobody must not be followed, whether its target exists or not; one owned by
    // root, the running user, must be followed.
    const Case cases[] = {
        {"a link to root's file", (dir / "victim").string(), nobody, false},
        {"a dangling link", (dir / "created").string(), nobody, false},
        {"the running user's own link", (dir / "own").string(), 0, true},
    };
    for (const Case& c : cases) {
        // The link takes the place of stationLocations.vtk, which the run writes besides grid.vtk.
        plantLink(shared, "stationLocations.vtk", c.target, c.owner);
        const ProcessResult r = runProcess({binary, "report.txt", "grid.vtk"}, shared);
        if (c.followed) {
            EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
            EXPECT_TRUE(readFile(c.target).starts_with("# vtk DataFile Version 2.0\n")) << c.name;
        } else {
            // A refused link ends the run with status 255, a fixed message on stdout and an EACCES
            // message naming the file on stderr.
            EXPECT_EQ(r.status, 255) << c.name;
            EXPECT_EQ(r.out, "Error:  Unable to open files\n") << c.name;
            EXPECT_EQ(r.err, "Cannot create stationLocations.vtk: " +
                                 std::string(std::strerror(EACCES)) + "\n")
                << c.name;
            // readFile returns an empty string for a missing file as well as an empty one, so this
            // only shows that no grid content was written.
            EXPECT_EQ(readFile(shared / "grid.vtk"), "") << c.name;
        }
        // Followed or not, the link must still be a link afterwards; it is removed so the next
        // case can plant its own.
        EXPECT_TRUE(fs::is_symlink(shared / "stationLocations.vtk")) << c.name;
        fs::remove(shared / "stationLocations.vtk");
    }
    // After all cases, root's file is untouched and the dangling link's target was never created.
    EXPECT_EQ(readFile(dir / "victim"), "root's file\n");
    EXPECT_FALSE(fs::exists(dir / "created"));
    EXPECT_EQ(hiddenEntries(shared), std::vector<std::string>{});
    EXPECT_EQ(hiddenEntries(dir.path()), std::vector<std::string>{});
}

TEST(OutputPaths, ReplacingAFileKeepsWhatTheFileHad) {
    // haveAclTools only checks that both commands exist; a missing tool fails the test rather than
    // skipping it.
    ASSERT_TRUE(haveAclTools()) << "setfacl and getfacl are missing: install the package acl";
    ScratchDirectory dir;
    writeFile(dir / "report.txt", report);
    const std::string whole = gridAlone("report.txt");
    // Runs the program on the given grid name in dir, checks that no temporary file is left, and
    // returns what that name holds afterwards.
    const auto run = [&](const std::string& grid) {
        const ProcessResult r = runProcess({binary, "report.txt", grid}, dir.path());
        EXPECT_EQ(r.status, 0) << grid << ": " << r.err;
        EXPECT_EQ(hiddenEntries(dir.path()), std::vector<std::string>{}) << grid;
        return readFile(dir / grid);
    };

    // Another name of the same file sees the new content.
    writeFile(dir / "linked.vtk", "old\n");
    // Two names for one inode: if the run put a new file in place by rename, other-name.vtk would
    // still hold "old".
    fs::create_hard_link(dir / "linked.vtk", dir / "other-name.vtk");
    EXPECT_EQ(run("linked.vtk"), whole);
    EXPECT_EQ(readFile(dir / "other-name.vtk"), whole);

    // An extended attribute stays, where the file system has them.
    writeFile(dir / "noted.vtk", "old\n");
    // setxattr fails where the file system takes no user attributes; that part is then skipped and
    // the reason printed.
    if (setxattr((dir / "noted.vtk").c_str(), "user.note", "kept", 4, 0) == 0) {
        EXPECT_EQ(run("noted.vtk"), whole);
        // Sixteen zeroed bytes leave a terminator after the 4 bytes read, so EXPECT_STREQ can
        // compare them.
        char note[16] = {};
        EXPECT_EQ(getxattr((dir / "noted.vtk").c_str(), "user.note", note, sizeof note), 4);
        EXPECT_STREQ(note, "kept");
    } else {
        std::printf("skipped the attribute: %s\n", std::strerror(errno));
    }

    // An ACL stays, where the file system has them.
    writeFile(dir / "shared.vtk", "old\n");
    // The exit status of setfacl shows whether the file system takes ACLs at all; its error text
    // is discarded.
    if (std::system(
            ("setfacl -m u:nobody:rw " + (dir / "shared.vtk").string() + " 2>/dev/null").c_str()) ==
        0) {
        EXPECT_EQ(run("shared.vtk"), whole);
        EXPECT_NE(
            commandOutput("getfacl -p " + (dir / "shared.vtk").string()).find("user:nobody:rw-"),
            std::string::npos);
    } else {
        std::printf("skipped the ACL: this file system takes none\n");
    }

    // A symbolic link stays a link; its target gets the content, by rename
    // in the target's own folder.
    fs::create_directory(dir / "elsewhere");
    writeFile(dir / "elsewhere" / "target.vtk", "old\n");
    // The relative target resolves from dir, to elsewhere/target.vtk.
    fs::create_symlink("elsewhere/target.vtk", dir / "link.vtk");
    EXPECT_EQ(run("link.vtk"), whole);
    EXPECT_TRUE(fs::is_symlink(dir / "link.vtk"));
    // No temporary file may be left in the target's folder either.
    EXPECT_EQ(hiddenEntries(dir / "elsewhere"), std::vector<std::string>{});

    // A replaced file keeps its mode.
    writeFile(dir / "private.vtk", "old\n");
    // rw------- rather than a default mode, so finding it again shows the mode was carried over.
    fs::permissions(dir / "private.vtk", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(run("private.vtk"), whole);
    EXPECT_EQ(fs::status(dir / "private.vtk").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);

    // The parts above have already run; only the ownership part needs root.
    if (!isRoot()) GTEST_SKIP() << "owner and group kept: needs root to give a file away";
    writeFile(dir / "given.vtk", "old\n");
    ASSERT_EQ(chown((dir / "given.vtk").c_str(), nobody, nogroup), 0);
    fs::permissions(dir / "given.vtk",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(run("given.vtk"), whole);
    struct stat st {};
    ASSERT_EQ(stat((dir / "given.vtk").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, nobody);
    EXPECT_EQ(st.st_gid, nogroup);
    // Owner read and write plus group read is 0640; masking with 07777 drops the file-type bits
    // from st_mode.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(OutputPaths, NewFilesGetTheFolderDefaultAclAsAnyNewFileDoes) {
    ASSERT_TRUE(haveAclTools()) << "setfacl and getfacl are missing: install the package acl";
    ScratchDirectory dir;
    writeFile(dir / "report.txt", report);
    // A default ACL on the folder, which every file created in it inherits, with mask rw.
    if (std::system(("setfacl -d -m u::rw,g::rw,o::r,m::rw " + dir.path().string() + " 2>/dev/null")
                        .c_str()) != 0)
        GTEST_SKIP() << "this file system takes no ACL";
    // touch makes a reference file, created the ordinary way under the same defaults.
    ASSERT_EQ(std::system(("touch " + (dir / "touched").string()).c_str()), 0);
    const ProcessResult r = runProcess({binary, "report.txt", "grid.vtk"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    // Returns the three letters after "mask::" in the getfacl output, or "none" without a mask
    // entry; 7 is the length of "\nmask::".
    const auto mask = [&](const std::string& name) {
        const std::string acl = commandOutput("getfacl -p " + (dir / name).string());
        const std::size_t at = acl.find("\nmask::");
        return at == std::string::npos ? "none" : acl.substr(at + 7, 3);
    };
    // The grid file must match the touched file in both ACL mask and permission bits.
    EXPECT_EQ(mask("grid.vtk"), mask("touched"));
    EXPECT_EQ(fs::status(dir / "grid.vtk").permissions(),
              fs::status(dir / "touched").permissions());
}

TEST(OutputPaths, ABindMountedOutputIsWrittenInPlace) {
    if (!isRoot()) GTEST_SKIP() << "needs root to bind-mount a file";
    ScratchDirectory dir;
    writeFile(dir / "report.txt", report);
    writeFile(dir / "host.vtk", "old\n");
    writeFile(dir / "grid.vtk", "");
    // The bind mount puts host.vtk over grid.vtk; a rename onto a mount point fails, so the
    // content must reach host.vtk through the file itself.
    if (mount((dir / "host.vtk").c_str(), (dir / "grid.vtk").c_str(), nullptr, MS_BIND, nullptr) !=
        0)
        GTEST_SKIP() << "this machine lets no one bind-mount: " << std::strerror(errno);
    const ProcessResult r = runProcess({binary, "report.txt", "grid.vtk"}, dir.path());
    // Unmounted before the checks, so the mount does not outlive the run; the bytes written
    // through it are then read from host.vtk.
    umount((dir / "grid.vtk").c_str());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(dir / "host.vtk"), gridAlone("report.txt"));
    EXPECT_EQ(hiddenEntries(dir.path()), std::vector<std::string>{});
}

TEST(OutputPaths, AnotherUsersFileInAStickyFolderIsWrittenInPlace) {
    if (!isRoot()) GTEST_SKIP() << "needs root to run the program as nobody";
    ScratchDirectory dir;
    // In a sticky folder nobody may write root's rw-rw-rw- files, but may not rename over them or
    // delete them.
    fs::permissions(dir.path(), fs::perms::all | fs::perms::sticky_bit);
    writeFile(dir / "report.txt", report);
    writeFile(dir / "grid.vtk", "old\n");
    writeFile(dir / "stationLocations.vtk", "old\n");
    for (const char* name : {"grid.vtk", "stationLocations.vtk"})
        fs::permissions(dir / name, fs::perms::owner_read | fs::perms::owner_write |
                                        fs::perms::group_read | fs::perms::group_write |
                                        fs::perms::others_read | fs::perms::others_write);
    const ProcessResult r =
        runProcess({binary, "report.txt", "grid.vtk"}, dir.path(), {.unprivileged = true});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(dir / "grid.vtk"), gridAlone("report.txt"));
    struct stat st {};
    ASSERT_EQ(stat((dir / "grid.vtk").c_str(), &st), 0);
    // uid 0 shows the file was written in place rather than replaced by a file created by nobody.
    EXPECT_EQ(st.st_uid, 0u) << "still root's";
}

TEST(OutputPaths, SignalsLeaveNoTemporaryFileAndNoTornFile) {
    ScratchDirectory dir;
    writeFile(dir / "report.txt", report);
    const std::vector<std::string> args = {binary,    "--netcdf",   "m.nc",
                                           "--month", "2026-07",    "--cross-validate",
                                           "cv.csv",  "report.txt", "grid.vtk"};
    // A first, uninterrupted run gives the complete contents that each later run must leave
    // behind.
    ASSERT_EQ(runProcess(args, dir.path()).status, 0);
    const std::string grid = readFile(dir / "grid.vtk");
    const std::string month = readFile(dir / "m.nc");
    std::mt19937 random(20261212);
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    int interrupted = 0;
    for (int round = 0; round < 60; ++round) {
        const int signal = signals[round % 3];
        // A delay under 6 ms, so many signals land while the run is still working.
        const auto after = std::chrono::microseconds(random() % 6000);
        const ProcessResult r =
            runProcess(args, dir.path(), {.signal = signal, .signalAfter = after});
        // runProcess reports death by a signal as 128 plus its number, so both a finished run and
        // a killed one are accepted.
        EXPECT_TRUE(r.status == 0 || r.status == 128 + signal) << r.status << ": " << r.err;
        interrupted += r.status == 128 + signal ? 1 : 0;
        EXPECT_EQ(hiddenEntries(dir.path()), std::vector<std::string>{}) << "round " << round;
        const std::string left = readFile(dir / "grid.vtk");
        // Either the whole grid or an empty file is accepted; anything else is a partial write.
        EXPECT_TRUE(left == grid || left.empty()) << "round " << round << ": a torn grid file";
        EXPECT_EQ(readFile(dir / "m.nc"), month) << "round " << round;
    }
    // More than ten of the 60 rounds must end by the signal, or interruption was hardly exercised.
    EXPECT_GT(interrupted, 10) << "the signals came too late to test anything";
}

}  // namespace
}  // namespace obsgrid::testing
