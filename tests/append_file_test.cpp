// An append's commit as the file meets it: the records after the old end,
// then the header's changes; a failure part-way through the records (a
// file-size limit, as a full disk would) takes everything back, and a
// committed append is taken back header first, then the records.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <string>

#include "files/output_file.h"
#include "process_runner.h"

namespace obsgrid::testing {
namespace {

const std::string old = "CDF\x01" + std::string("\0\0\0\x02", 4) + std::string(992, 'o');
// The staged whole file: a header of 100 bytes, then two new records.
const std::string staged = std::string(100, 'h') + std::string(2 * 4096, 'n');

// An output opened for an append to `old`, its content staged and planned.
void stage(OutputFile& file, const ScratchDirectory& dir) {
    writeFile(dir / "record.nc", old);
    ASSERT_EQ(file.open((dir / "record.nc").c_str(), OpenMode::append), 0);
    ASSERT_EQ(file.delivery(), Delivery::append);
    file.content() << staged;
    ASSERT_EQ(file.finishWriting(), 0);
    // The two records as two pieces each, which follow each other.
    file.planAppend({{{100, 4000}, {4100, 96}, {4196, 4096}},
                     static_cast<off_t>(old.size()),
                     {{4, std::string("\0\0\0\x04", 4)}}});
    ASSERT_EQ(file.prepare(), 0);
}

TEST(AppendFile, WritesTheRecordsAfterTheOldEndThenTheCount) {
    ScratchDirectory dir;
    {
        OutputFile file;
        stage(file, dir);
        // Bytes that a killed append left past the end are cut off.
        writeFile(dir / "record.nc",
                  old + "left by a killed run, past the end and longer than it all" +
                      std::string(9000, 'k'));
        ASSERT_EQ(file.commit(), 0);
    }
    std::string expected = old + staged.substr(100);
    expected.replace(4, 4, std::string("\0\0\0\x04", 4));
    EXPECT_EQ(readFile(dir / "record.nc"), expected);
}

TEST(AppendFile, AFailurePartWayThroughTheRecordsLeavesTheFileAsItWas) {
    ScratchDirectory dir;
    OutputFile file;
    stage(file, dir);
    // Room for one record of the two, as on a disk that fills meanwhile.
    struct rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    const auto handler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = old.size() + 4096 + 100;
    setrlimit(RLIMIT_FSIZE, &small);
    const int error = file.commit();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, handler);
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(readFile(dir / "record.nc"), old);
}

TEST(AppendFile, ACommittedAppendIsTakenBackWhole) {
    ScratchDirectory dir;
    OutputFile file;
    stage(file, dir);
    ASSERT_EQ(file.commit(), 0);
    ASSERT_NE(readFile(dir / "record.nc"), old);
    EXPECT_EQ(file.undoAppend(), 0);
    EXPECT_EQ(readFile(dir / "record.nc"), old);
}

}  // namespace
}  // namespace obsgrid::testing
