// The real program against broken reports and hostile paths. Every run has a
// time limit, so a hang fails; every failure must leave no station file, an
// empty grid file and the report as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "process_runner.h"
#include "report_builder.h"

namespace fs = std::filesystem;

namespace obsgrid::testing {
namespace {

// The path of the program under test, fixed when the test is built.
const std::string binary = OBSGRID_BINARY;

// Which of the two streams is expected to carry the message; `none` means that both stay empty.
enum class Stream { none, out, err };

// One case's outcome: the exit status, where the message appears and how it begins.
struct Expected {
    int status;
    Stream stream;
    std::string messageStart;  // the first characters written to that stream
    // the start of standard error when the message goes to standard output
    std::string reasonStart = "";
};

// The message that goes with each status (none for success).
const std::vector<std::pair<int, std::string>> documentedMessages = {
    {254, "Error:  Unexpected end of input\n"},
    {254, "Error:  Line longer than 255 characters\n"},
    {253, "Error:  Number of days exceeded 31\n"},
    {252, "Error:  Value out of range\n"},
};

// A text shorter than `start` compares unequal and gives false. An empty `start` always matches.
bool startsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

// What must hold after any run: no hang, and after a failure no station
// file, an empty grid file and the report unchanged.
void expectCleanRun(const ProcessResult& r, const ScratchDirectory& dir, const std::string& report,
                    const std::string& label) {
    // A hang fails the check, but the file checks below still run on whatever the killed run left.
    EXPECT_FALSE(r.timedOut) << label;
    // A case that removed the report, or replaced it, skips this comparison.
    if (fs::is_regular_file(dir / "report.txt")) {
        // a case may have taken the read permission away; its owner gives it back to look
        fs::permissions(dir / "report.txt", fs::perms::owner_read, fs::perm_options::add);
        EXPECT_EQ(readFile(dir / "report.txt"), report) << label << ": the report was changed";
    }
    if (r.status != 0) {
        EXPECT_FALSE(fs::exists(dir / "stationLocations.vtk")) << label;
        // When grid.vtk is a link to the report, it holds the report's bytes, so the empty-file
        // check is skipped for it.
        const bool gridIsReport = fs::exists(dir / "grid.vtk") && fs::exists(dir / "report.txt") &&
                                  fs::equivalent(dir / "grid.vtk", dir / "report.txt");
        // An output path elsewhere, such as ro/grid.vtk, or a run that never created grid.vtk,
        // leaves nothing to check here.
        if (fs::is_regular_file(dir / "grid.vtk") && !gridIsReport) {
            EXPECT_EQ(fs::file_size(dir / "grid.vtk"), 0u) << label << ": a failed run wrote data";
        }
    }
}

// A run on a report of unknown quality ends in one of the documented ways.
void expectDocumentedOutcome(const std::string& report, const std::string& label) {
    // Each run gets a fresh directory, so no file from an earlier run can satisfy or spoil the
    // checks.
    ScratchDirectory dir;
    writeFile(dir / "report.txt", report);
    const ProcessResult r = runProcess({binary, "report.txt", "grid.vtk"}, dir.path());
    expectCleanRun(r, dir, report, label);
    // In every outcome accepted here, standard output stays empty.
    EXPECT_EQ(r.out, "") << label;
    if (r.status == 0) {
        EXPECT_TRUE(fs::exists(dir / "stationLocations.vtk")) << label;
        return;
    }
    bool documented = false;
    // A failure counts as documented only when both its status and the start of standard error
    // match the same pair. Status 254 is listed twice, so either of its messages passes.
    for (const auto& [status, message] : documentedMessages)
        documented = documented || (r.status == status && startsWith(r.err, message));
    EXPECT_TRUE(documented) << label << ": status " << r.status << ", message " << r.err;
}

TEST(BadInputMatrix, EveryLinePrefixOfAReportEndsCleanly) {
    const std::string report = testing::uniformReport(2);
    // The first cut keeps only byte 0, whatever that byte is. After that, each cut ends just after
    // a newline. The last cut is the whole report, because the loop stops once no newline follows.
    for (std::size_t end = 0; end != std::string::npos; end = report.find('\n', end + 1))
        expectDocumentedOutcome(report.substr(0, end + 1), "cut after byte " + std::to_string(end));
}

TEST(BadInputMatrix, EveryBytePrefixNearTheEdgesEndsCleanly) {
    const std::string report = testing::uniformReport(1);
    // 3 × 128 = 384 bytes, so the cuts are 0 to 384 bytes at the start and the last 384 lengths
    // before the full size. The second loop needs a report longer than `span`.
    const std::size_t span = 3 * 128;  // a few lines at each end
    for (std::size_t cut = 0; cut <= span; ++cut)
        expectDocumentedOutcome(report.substr(0, cut), "first " + std::to_string(cut) + " bytes");
    for (std::size_t cut = report.size() - span; cut < report.size(); ++cut)
        expectDocumentedOutcome(report.substr(0, cut), "first " + std::to_string(cut) + " bytes");
}

TEST(BadInputMatrix, RandomBytesAndRandomReportsEndCleanly) {
    // A fixed seed makes every run see the same bytes, so a failure can be repeated.
    std::mt19937 rng(2026);
    const std::string pieces[] = {"-----\n", "\n",
                                  "\r\n",    " ",
                                  "1",       "2.5",
                                  "e",       "E",
                                  "M",       "-",
                                  "+",       ".",
                                  "\t",      std::string(1, '\0'),
                                  "\x1a",    "1e39 ",
                                  "9e999 ",  std::string(300, '7')};
    for (int run = 0; run < 60; ++run) {
        std::string bytes;
        // Lengths range from 0 to 3999, so an empty input is possible too.
        const std::size_t length = rng() % 4000;
        for (std::size_t i = 0; i < length; ++i) bytes += static_cast<char>(rng() & 0xff);
        expectDocumentedOutcome(bytes, "random bytes, run " + std::to_string(run));

        // Reports of the right shape built from pieces that matter to the reader.
        std::string text;
        while (text.size() < 6000) text += pieces[rng() % std::size(pieces)];
        expectDocumentedOutcome(text, "random pieces, run " + std::to_string(run));
    }
}

struct RunSetup {
    // The arguments passed after the binary's path.
    std::vector<std::string> args = {"report.txt", "grid.vtk"};
    ProcessOptions options = {};
};

struct MatrixCase {
    std::string name;
    std::string report;
    std::function<RunSetup(const ScratchDirectory&)> prepare;
    Expected expected;
};

// Station 0's block holds only `line`, and each of stations 1 to 18 gets one generated day, so all
// 19 stations are present and only `line` is unusual.
std::string reportWithDayLine(const std::string& line) {
    return testing::block(0, {line}) + [] {
        std::string rest;
        for (std::size_t s = 1; s < 19; ++s) rest += testing::block(s, testing::dayLines(s, 1));
        return rest;
    }();
}

// A day line whose air temperature (field 6) is `value`.
std::string dayLineWithValue(const std::string& value) {
    // A leading "1", then 18 fields of "1", except field index 6, which holds `value`.
    std::string line = "1";
    for (int k = 0; k < 18; ++k) line += k == 6 ? " " + value + " " : std::string(" 1 ");
    return line;
}

RunSetup defaults(const ScratchDirectory&) { return {}; }

// Runs as "nobody", so that file permissions count even for root.
RunSetup asUnprivilegedUser(const ScratchDirectory& dir) {
    // Opens the scratch directory to every user, so an unprivileged run can still enter it and
    // create files in it.
    fs::permissions(dir.path(), fs::perms::all);
    // The run switches users only when the test runs as root. Any other user is already bound by
    // the permissions.
    return {{"report.txt", "grid.vtk"}, {.unprivileged = geteuid() == 0}};
}

const std::string goodReport = testing::uniformReport(2);

std::vector<MatrixCase> matrix() {
    using P = fs::perms;
    // Station 18 gets 32 day lines and every other station 2, so only the last block goes past the
    // limit of 31.
    std::string thirtyTwoDays;
    for (std::size_t s = 0; s < 19; ++s)
        thirtyTwoDays += testing::block(s, testing::dayLines(s, s == 18 ? 32 : 2));
    std::string nulInHeading = goodReport;
    // The NUL goes just before the first dashed line.
    nulInHeading.insert(nulInHeading.find("-----"), std::string(1, '\0'));
    // The value cases below separate overflow from length. A value beyond double range must fail
    // with status 252, while a tiny value or one with many leading zeros must succeed with no
    // message.
    return {
        {"the report itself", goodReport, defaults, {0, Stream::none, ""}},
        {"NUL bytes inside a day line",
         reportWithDayLine("1 2.5\0 3 4" + std::string(1, '\0')),
         defaults,
         {0, Stream::err, "Warning:  station 0 day 0, line 4: 1 of 18 values read"}},
        {"a NUL byte before a dashed line", nulInHeading, defaults, {0, Stream::none, ""}},
        {"a directory as the input",
         goodReport,
         [](const ScratchDirectory& dir) {
             // A directory opens but cannot be read as a report. Its status-255 message goes to
             // standard output, and the reason goes to standard error.
             fs::create_directory(dir / "adir");
             return RunSetup{{"adir", "grid.vtk"}};
         },
         {255, Stream::out, "Error:  Unable to open files\n", "Cannot read adir: "}},
        {"an input without read permission",
         goodReport,
         [](const ScratchDirectory& dir) {
             // The permission is removed before switching users, so the case needs `report.txt` to
             // exist already.
             fs::permissions(dir / "report.txt", P::none);
             return asUnprivilegedUser(dir);
         },
         {255, Stream::out, "Error:  Unable to open files\n", "Cannot read report.txt: "}},
        {"an output in a read-only directory",
         goodReport,
         [](const ScratchDirectory& dir) {
             // The scratch directory is opened to everyone first, then `ro` is made readable and
             // searchable but not writable, so grid.vtk cannot be created inside it.
             RunSetup setup = asUnprivilegedUser(dir);
             fs::create_directory(dir / "ro");
             fs::permissions(dir / "ro", P::owner_read | P::owner_exec | P::group_read |
                                             P::group_exec | P::others_read | P::others_exec);
             setup.args = {"report.txt", "ro/grid.vtk"};
             return setup;
         },
         {255, Stream::out, "Error:  Unable to open files\n", "Cannot create ro/grid.vtk: "}},
        {"/dev/full as the output",
         goodReport,
         [](const ScratchDirectory&) {
             // Writes to /dev/full fail with ENOSPC on Linux, so the files open but their writing
             // fails.
             return RunSetup{{"report.txt", "/dev/full"}};
         },
         {255, Stream::err, "Error:  Unable to write files\n"}},
        {"the input again through a symbolic link",
         goodReport,
         [](const ScratchDirectory& dir) {
             // grid.vtk points at the report, so writing the output would overwrite the input.
             // Both link cases expect the same message.
             fs::create_symlink(dir / "report.txt", dir / "grid.vtk");
             return RunSetup{};
         },
         {255, Stream::err,
          "Error:  Output file is the input file\n"
          "Cannot write grid.vtk: the same file as report.txt\n"}},
        {"the input again through a hard link",
         goodReport,
         [](const ScratchDirectory& dir) {
             // A hard link gives the output the report's own inode, which a comparison of path
             // names alone would not catch.
             fs::create_hard_link(dir / "report.txt", dir / "grid.vtk");
             return RunSetup{};
         },
         {255, Stream::err,
          "Error:  Output file is the input file\n"
          "Cannot write grid.vtk: the same file as report.txt\n"}},
        {"a huge value",
         reportWithDayLine(dayLineWithValue("1e400")),
         defaults,
         {252, Stream::err, "Error:  Value out of range\n"}},
        {"a value of 180 digits",
         reportWithDayLine(dayLineWithValue(std::string(180, '9'))),
         defaults,
         {252, Stream::err, "Error:  Value out of range\n"}},
        {"a tiny value of 180 digits",
         reportWithDayLine(dayLineWithValue("0." + std::string(180, '0') + "1")),
         defaults,
         {0, Stream::none, ""}},
        {"a small value with 180 leading zeros",
         reportWithDayLine(dayLineWithValue(std::string(180, '0') + "12.5")),
         defaults,
         {0, Stream::none, ""}},
        {"a 32nd day line",
         thirtyTwoDays,
         defaults,
         {253, Stream::err, "Error:  Number of days exceeded 31\n"}},
    };
}

TEST(BadInputMatrix, EachCaseEndsAsDocumented) {
    for (const MatrixCase& c : matrix()) {
        ScratchDirectory dir;
        writeFile(dir / "report.txt", c.report);
        // prepare runs after the report is written, because several cases change its permissions
        // or link to it.
        const RunSetup setup = c.prepare(dir);
        std::vector<std::string> args = {binary};
        args.insert(args.end(), setup.args.begin(), setup.args.end());
        const ProcessResult r = runProcess(args, dir.path(), setup.options);
        // When the switch to the user nobody fails, the case is counted as a failure, and its
        // remaining checks are skipped.
        if (r.status == cannotDropPrivileges) {
            ADD_FAILURE() << c.name << ": could not run as the user nobody";
            continue;
        }
        EXPECT_EQ(r.status, c.expected.status) << c.name << ": " << r.out << r.err;
        const std::string& shown = c.expected.stream == Stream::out ? r.out : r.err;
        // When the expected stream is `none`, both references name a stream, but neither is used.
        const std::string& silent = c.expected.stream == Stream::out ? r.err : r.out;
        if (c.expected.stream == Stream::none) {
            EXPECT_EQ(r.out + r.err, "") << c.name;
        } else {
            EXPECT_TRUE(startsWith(shown, c.expected.messageStart)) << c.name << ": " << shown;
            // Without `reasonStart`, the other stream must be empty. With it, the other stream
            // must begin with that reason.
            if (c.expected.reasonStart.empty()) {
                EXPECT_EQ(silent, "") << c.name;
            } else {
                EXPECT_TRUE(startsWith(silent, c.expected.reasonStart)) << c.name << ": " << silent;
            }
        }
        expectCleanRun(r, dir, c.report, c.name);
        // A run expected to succeed must leave a non-empty grid file and a station file.
        if (c.expected.status == 0) {
            EXPECT_GT(fs::file_size(dir / "grid.vtk"), 0u) << c.name;
            EXPECT_TRUE(fs::exists(dir / "stationLocations.vtk")) << c.name;
        }
    }
}

}  // namespace
}  // namespace obsgrid::testing
