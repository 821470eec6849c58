/*
 * Tests readObservations by running report text built with the report_builder helpers through
 * read(), then checking the ReadResult, the filled ObservationSet, the station table and the exact
 * text of every warning and error. Every test goes through read(), so each reading starts from a
 * fresh set and from initialStationLocations. lineAt and lineCount turn byte positions into the
 * line numbers the reader's messages name, so the expected messages are computed from the very
 * report that was read. The cases cover the day count, dashed lines, line ends and the end of
 * input, the 255-character limit, M flags, validity, zero-filled values and station heights.
 */
#include "input/report_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "grid/geography.h"
#include "report_builder.h"

namespace obsgrid {
namespace {

using testing::block;
using testing::dayLine;
using testing::dayLines;
using testing::uniformReport;

// Holds everything one reading produces, so a test can check the result, the data, the station
// table and the messages together; the set is held by pointer so the whole Reading can be returned
// by value.
struct Reading {
    ReadResult result;
    std::unique_ptr<ObservationSet> set;
    StationTable stations;
    std::string messages;
};

Reading read(const std::string& report, MissingValues treatment = MissingValues::gridAsRead) {
    // The result starts as ok and is overwritten; the stations start from initialStationLocations
    // so that a test can see which heights the reader changed.
    Reading r{ReadResult::ok, std::make_unique<ObservationSet>(), initialStationLocations, {}};
    StringIn in(report);
    StringOut messages;
    // The treatment defaults to gridAsRead; tests pass leaveOut to see flagged and missing values
    // left out instead.
    r.result = readObservations(in, *r.set, r.stations, messages, treatment);
    r.messages = messages.text;
    return r;
}

// The number, counted from 1, of the line that holds `text[position]`.
std::size_t lineAt(const std::string& text, std::size_t position) {
    // Counts the line feeds before `position` and adds 1: a position in the third line has two
    // line feeds before it, giving 3.
    return static_cast<std::size_t>(std::count(text.begin(), text.begin() + position, '\n')) + 1;
}

std::size_t lineCount(const std::string& text) {
    // Counts line feeds only, so a final piece of text without a line feed is not counted; the
    // cut-short test adds 1 for it.
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// 18 blocks of `days` day lines, then the given last block.
std::string reportEndingWith(const std::string& lastBlock, std::size_t days = 3) {
    std::string text;
    // Uses the same `days` for every block, so no block differs in length from the last one and no
    // length warning appears.
    for (std::size_t s = 0; s + 1 < stationCount; ++s) text += block(s, dayLines(s, days));
    return text + lastBlock;
}

TEST(ReportReader, ReadsEveryBlockInOrder) {
    // Every value follows one pattern: station s, day j and field k hold s * 100 + j + k.
    const Reading r = read(uniformReport(30));
    ASSERT_EQ(r.result, ReadResult::ok);
    EXPECT_EQ(r.set->dayCount, 30u);
    EXPECT_EQ(r.messages, "");
    for (std::size_t s = 0; s < stationCount; ++s) {
        // Every block read has its height set to 0, while its location stays as it was given.
        EXPECT_EQ(r.stations[s][2], 0.0) << "height of station " << s;
        EXPECT_EQ(r.stations[s][0], initialStationLocations[s][0]);
        for (std::size_t j = 0; j < 30; ++j) {
            // For example, station 2, day 5, field 3 holds 200 + 5 + 3 = 208.
            const double base = static_cast<double>(s * 100 + j);
            for (std::size_t k = 0; k < fieldCount; ++k) {
                if (isKeptField(k)) {
                    ASSERT_EQ(fieldValue(*r.set, s, j, k), base + static_cast<double>(k));
                }
            }
            // The humidity is the mean of fields 7 and 8: for base 205 it is (212 + 213) / 2 =
            // 212.5.
            ASSERT_EQ(r.set->avgHumidity[s][j], ((base + 7) + (base + 8)) / 2.0);
        }
    }
    EXPECT_NE(r.set->windVector[5][3][1], 0.0) << "wind vectors are derived per line";
}

TEST(ReportReader, DayCountComesFromTheLastBlock) {
    // Zero days and 31 days, the largest count accepted, are both read without error.
    for (std::size_t days : {0u, 1u, 30u, 31u}) {
        const Reading r = read(reportEndingWith(block(18, dayLines(18, days)), days));
        EXPECT_EQ(r.result, ReadResult::ok) << days;
        EXPECT_EQ(r.set->dayCount, days);
    }
}

TEST(ReportReader, ThirtySecondDayLineFails) {
    // Block 18 gets 31 day lines, the most allowed, plus one more, which is the line the error
    // must quote.
    std::vector<std::string> lines = dayLines(18, 31);
    lines.push_back("32 the offending line");
    const std::string report = reportEndingWith(block(18, lines));
    const Reading r = read(report);
    EXPECT_EQ(r.result, ReadResult::tooManyDays);
    const std::size_t line = lineAt(report, report.find("32 the offending line"));
    EXPECT_EQ(r.messages, "Error:  Number of days exceeded 31\n32 the offending line\nLine " +
                              std::to_string(line) +
                              " is day line 32 of station block 18 (counted from 0)\n");
}

TEST(ReportReader, EveryLineInADayListIsADay) {
    // A blank line and a line of text still take day places 1 and 2 with every value 0; the day
    // line numbered 3 lands in place 3 and the one numbered 2 in place 4.
    const std::vector<std::string> lines = {dayLine(1, 10), "", "some text ----", dayLine(3, 40),
                                            dayLine(2, 30)};
    const std::string report = reportEndingWith(block(18, lines), 5);
    const Reading r = read(report);
    ASSERT_EQ(r.result, ReadResult::ok);
    EXPECT_EQ(r.set->dayCount, 5u);
    EXPECT_EQ(fieldValue(*r.set, 18, 0, 1), 11.0);
    EXPECT_EQ(fieldValue(*r.set, 18, 1, 1), 0.0);
    EXPECT_EQ(fieldValue(*r.set, 18, 2, 6), 0.0);
    EXPECT_EQ(fieldValue(*r.set, 18, 3, 1), 41.0) << "day numbers do not place lines";
    EXPECT_EQ(fieldValue(*r.set, 18, 4, 1), 31.0);
    // The match starts at the line feed that ends the first day line, so the blank line is one
    // line further and the text line one more.
    const std::size_t blankLine = lineAt(report, report.find("\n\nsome text")) + 1;
    EXPECT_EQ(r.messages, "Warning:  station 18 day 1, line " + std::to_string(blankLine) +
                              ": 0 of 18 values read, the rest read as 0\n"
                              "Warning:  station 18 day 2, line " +
                              std::to_string(blankLine + 1) +
                              ": 0 of 18 values read, the rest read as 0\n");
}

// Four hyphens do not make a dashed line; five hyphens anywhere in a line do, with other
// characters on either side.
TEST(ReportReader, DashedLineIsASubstringOfFiveHyphens) {
    const std::string report = reportEndingWith(
        "heading with ---- four hyphens\n"
        "station 18 ===-----=== opening\n" +
        dayLine(1, 1) + "\n" + "x----- closing with text\n");
    const Reading r = read(report);
    ASSERT_EQ(r.result, ReadResult::ok);
    EXPECT_EQ(r.set->dayCount, 1u);
}

TEST(ReportReader, ClosingDashedLineNeverOpensTheNextBlock) {
    // After block 0 closes, its "day lines" without a heading are heading
    // lines of block 1 until block 1's own dashed line.
    std::string report =
        block(0, dayLines(0, 2)) + dayLine(1, 999) + "\n" + block(1, dayLines(1, 2));
    for (std::size_t s = 2; s < stationCount; ++s) report += block(s, dayLines(s, 2));
    const Reading r = read(report);
    ASSERT_EQ(r.result, ReadResult::ok);
    EXPECT_EQ(fieldValue(*r.set, 1, 0, 1), 101.0);
}

TEST(ReportReader, LineEndsAndTheEndOfInput) {
    const std::string lf = uniformReport(2);
    std::string crlf;
    // Turns every line feed into a carriage return and a line feed.
    for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::string noFinalLineFeed = lf;
    noFinalLineFeed.pop_back();

    // Each variant must read like the plain report: CRLF ends, no final line feed, byte 26
    // followed by more text, a line of over 255 characters and control bytes after the last block,
    // and byte 26 after an unended last line.
    for (const std::string& report :
         {crlf, noFinalLineFeed, lf + "\x1a" + "garbage\n-----\n",
          lf + "trailing text " + std::string(400, 'x') + "\n\x01\x02", noFinalLineFeed + "\x1a"}) {
        const Reading r = read(report);
        ASSERT_EQ(r.result, ReadResult::ok);
        EXPECT_EQ(r.set->dayCount, 2u);
        // Station 18, day 1, field 14 holds 1800 + 1 + 14 = 1815.
        EXPECT_EQ(fieldValue(*r.set, 18, 1, 14), 18 * 100 + 1 + 14.0);
        EXPECT_EQ(r.messages, "");
    }
}

TEST(ReportReader, ByteTwentySixEndsTheInput) {
    std::string report = uniformReport(2);
    const std::size_t cut = report.find("Station 9");
    // The byte goes at the start of block 9's heading line, so the input ends after the line
    // before it, with blocks 0 to 8 complete.
    report.insert(cut, "\x1a");
    const Reading r = read(report);
    EXPECT_EQ(r.result, ReadResult::unexpectedEnd);
    EXPECT_EQ(r.messages, "Error:  Unexpected end of input\nThe input ends after line " +
                              std::to_string(lineAt(report, cut) - 1) +
                              ", in station block 9 (counted from 0), with 9 of 19 blocks "
                              "complete\n");
}

TEST(ReportReader, ReportCutShortEndsWithAnError) {
    const std::string full = uniformReport(2);
    // The cut points are taken from the end of the report, because "Station 18" and the day line
    // "2 1801" appear only in the last block.
    const std::size_t inHeading = full.rfind("Station 18");
    const std::size_t inDayList = full.rfind("2 1801");
    const std::size_t closingLine = full.size() - 30;
    ASSERT_EQ(full.substr(closingLine, 6), "------");
    for (std::size_t cut :
         {std::size_t{0}, inHeading, inHeading + 4, inDayList, closingLine, closingLine + 4}) {
        const std::string cutShort = full.substr(0, cut);
        const Reading r = read(cutShort);
        EXPECT_EQ(r.result, ReadResult::unexpectedEnd) << "cut at " << cut;
        // a piece of a line after the last line end is a line of its own
        const std::size_t lastLine = lineCount(cutShort) + (cutShort.ends_with('\n') ? 0 : 1);
        const std::size_t station = cut == 0 ? 0 : 18;
        EXPECT_EQ(r.messages, "Error:  Unexpected end of input\nThe input ends after line " +
                                  std::to_string(cut == 0 ? 0 : lastLine) + ", in station block " +
                                  std::to_string(station) + " (counted from 0), with " +
                                  std::to_string(station) + " of 19 blocks complete\n");
    }
}

TEST(ReportReader, LinesOfUpTo255CharactersAreReadWhole) {
    const std::string at255 =
        dayLine(1, 5) + std::string(255 - dayLine(1, 5).size() - 1, ' ') + "M";
    ASSERT_EQ(at255.size(), 255u);
    Reading r = read(reportEndingWith(block(18, {at255}), 1));
    ASSERT_EQ(r.result, ReadResult::ok);
    // Field 14 of dayLine(1, 5) holds 5 + 14 = 19, so the full-length line was read as a day line.
    EXPECT_EQ(fieldValue(*r.set, 18, 0, 14), 19.0);

    // With the carriage return the line holds 256 characters but is still accepted.
    const std::string crlfAt255 = at255 + "\r";
    r = read(reportEndingWith(block(18, {crlfAt255}), 1));
    EXPECT_EQ(r.result, ReadResult::ok) << "the carriage return before a line feed is not counted";

    const std::string dashes255(255, '-');
    // Dashed lines of 255 characters serve as the opening and the closing line.
    r = read(reportEndingWith(dashes255 + "\n" + dayLine(1, 5) + "\n" + dashes255, 1));
    EXPECT_EQ(r.result, ReadResult::ok);

    // Each line has 256 or more characters not counting a trailing carriage return, so each fails.
    for (const std::string& line :
         {at255 + "x", at255 + "x\r", std::string(256, '-'), std::string(1000, 'a')}) {
        const std::string report = reportEndingWith(block(18, {line}), 1);
        r = read(report);
        EXPECT_EQ(r.result, ReadResult::lineTooLong) << line.size();
        // The reported length leaves out a trailing carriage return: at255 + "x\r" is reported as
        // 256.
        const std::size_t length = line.ends_with('\r') ? line.size() - 1 : line.size();
        EXPECT_EQ(r.messages, "Error:  Line longer than 255 characters\nLine " +
                                  std::to_string(lineAt(report, report.find(line))) + " has " +
                                  std::to_string(length) + " characters\n");
    }
    // A line without end still ends the reading.
    r = read(reportEndingWith(block(18, {}), 0) + std::string(3u << 20, 'z'));
    EXPECT_EQ(r.result, ReadResult::ok) << "nothing after the 19th block is read";
    r = read(std::string(3u << 20, 'z'));
    // When the over-long line is the whole input, the message gives a bound rather than the line's
    // 3145728 characters.
    EXPECT_EQ(r.messages,
              "Error:  Line longer than 255 characters\nLine 1 has more than 1048832 characters\n");
    // A heading line of 256 characters before block 18 fails as well.
    r = read(reportEndingWith(std::string(256, 'h') + "\n" + block(18, {}), 0));
    EXPECT_EQ(r.result, ReadResult::lineTooLong) << "in a heading too";
}

TEST(ReportReader, FlagsMarkMissingValuesOnly) {
    std::string flagged = "1";
    // Every third value carries an M; the rest carry an E, which must not count as missing.
    for (int k = 0; k < 18; ++k) flagged += " " + std::to_string(k + 1) + (k % 3 == 0 ? "M" : "E ");
    // the second line ends right after its 18th value: no flag of its own
    std::string unflaggedEnd = "2";
    // Every value but the last carries an M, and the line ends right after the last value.
    for (int k = 0; k < 18; ++k) unflaggedEnd += " " + std::to_string(k + 1) + (k == 17 ? "" : "M");
    const std::string report = reportEndingWith(block(18, {flagged, unflaggedEnd}), 2);
    const Reading r = read(report);
    ASSERT_EQ(r.result, ReadResult::ok);
    for (std::size_t k = 0; k < 18; ++k) {
        if (!isKeptField(k)) continue;
        EXPECT_EQ(fieldValue(*r.set, 18, 0, k), static_cast<double>(k + 1))
            << "flagged values are kept";
        // Only an M marks a value invalid; an E does not.
        EXPECT_EQ(r.set->invalid[18][0][keptSlot[k]], k % 3 == 0) << k;
        EXPECT_EQ(r.set->invalid[18][1][keptSlot[k]], k != 17) << k;
    }
    // Day 0 flags fields 0, 3, 6, 9, 12 and 15: only air temperature (6) is
    // gridded. Day 1 flags all but field 17: every gridded field.
    const bool day0[] = {true, false, true, true,
                         true};  // wind, air, soil, humidity, precipitation
    for (std::size_t q = 0; q < quantityCount; ++q) {
        EXPECT_EQ(r.set->valid[18][0][q], day0[q]) << quantityInfo[q].name;
        EXPECT_FALSE(r.set->valid[18][1][q]) << quantityInfo[q].name;
    }
    // Gridded fields flagged: 1 on day 0, 7 (1, 2, 6, 7, 8, 10, 14) on day 1.
    EXPECT_EQ(r.messages,
              "Warning:  8 values flagged M were gridded as read; --exclude-missing leaves them "
              "out\n");
    const Reading leftOut = read(report, MissingValues::leaveOut);
    EXPECT_EQ(leftOut.messages, "") << "nothing flagged is gridded";
}

TEST(ReportReader, ValidObservationsNeedEveryFieldPresentAndUnflagged) {
    std::string report;
    for (std::size_t s = 0; s < stationCount; ++s) {
        // Station 4's block is one day shorter than the rest.
        std::vector<std::string> lines = dayLines(s, s == 4 ? 1 : 2);
        // Cut after field 6: the day number, then the values of fields 0 to 6.
        if (s == 7) lines[1] = "2 0 1 2 3 4 5 6.5";
        // Field 7 flagged: the humidity needs both readings.
        if (s == 9) lines[0] = "1 0 1 2 3 4 5 6 7M 8 9 10 11 12 13 14 15 16 17";
        report += block(s, lines);
    }
    // With leaveOut, flagged or missing values make their quantity invalid for the day instead of
    // being gridded.
    const Reading r = read(report, MissingValues::leaveOut);
    ASSERT_EQ(r.result, ReadResult::ok);
    const auto validOn = [&](std::size_t s, std::size_t j) {
        std::string marks;
        for (std::size_t q = 0; q < quantityCount; ++q) marks += r.set->valid[s][j][q] ? 'v' : '-';
        return marks;
    };
    // wind, air, soil, humidity, precipitation
    EXPECT_EQ(validOn(0, 1), "vvvvv");
    EXPECT_EQ(validOn(4, 1), "-----") << "a day beyond a short block";
    EXPECT_EQ(validOn(7, 1), "vv---") << "fields 1, 2 and 6 read; 7, 8, 10 and 14 not";
    EXPECT_EQ(validOn(9, 0), "vvv-v");
    // Field 7 is past the end of station 7's cut line, while field 6 is on it; station 4's second
    // day has no line at all.
    EXPECT_TRUE(r.set->absent[7][1][keptSlot[7]]);
    EXPECT_FALSE(r.set->absent[7][1][keptSlot[6]]);
    EXPECT_TRUE(r.set->absent[4][1][keptSlot[1]]);
    // Each block keeps its own day count even when it is shorter than the last block's.
    EXPECT_EQ(r.set->blockDays[4], 1u);
    // Under leaveOut the messages say "left out" and never "read as 0", and there is no warning
    // about flagged values.
    EXPECT_NE(r.messages.find("; the missing days are left out\n"), std::string::npos);
    EXPECT_NE(r.messages.find(": 7 of 18 values read, the rest left out\n"), std::string::npos);
    EXPECT_EQ(r.messages.find("read as 0"), std::string::npos);
    EXPECT_EQ(r.messages.find("flagged M"), std::string::npos);
}

TEST(ReportReader, WarnsWhereValuesReadAsZero) {
    std::string report;
    for (std::size_t s = 0; s < stationCount; ++s) {
        // Station 18 has 3 day lines, so 3 is the day count; station 4 has one day fewer and
        // station 6 one more.
        std::vector<std::string> lines = dayLines(s, s == 4 ? 2 : s == 6 ? 4 : 3);
        if (s == 7) lines[1] = "2 1.0 2.0 3.0 4.0 5.0 M";
        report += block(s, lines);
    }
    const Reading r = read(report);
    ASSERT_EQ(r.result, ReadResult::ok);
    // Each block is three heading lines, its day lines and a closing line.
    const auto closingLineOf = [&](std::size_t station) {
        // The closing line is the line just before the next block's heading line, by the layout
        // above.
        return lineAt(report, report.find("Station " + std::to_string(station + 1))) - 1;
    };
    const std::size_t shortLine = lineAt(report, report.find("2 1.0 2.0"));
    EXPECT_EQ(r.messages,
              "Warning:  station 4, block ending on line " + std::to_string(closingLineOf(4)) +
                  ": 2 day lines, fewer than the last block's 3; the missing days "
                  "read as 0\n"
                  "Warning:  station 6, block ending on line " +
                  std::to_string(closingLineOf(6)) +
                  ": 4 day lines, more than the last block's 3; its days from day 3 "
                  "on are not gridded\n"
                  "Warning:  station 7 day 1, line " +
                  std::to_string(shortLine) + ": 5 of 18 values read, the rest read as 0\n");
    EXPECT_EQ(fieldValue(*r.set, 4, 2, 1), 0.0);
    // A day filled with zeros also gives a zero wind vector.
    EXPECT_EQ(r.set->windVector[4][2][0], 0.0);
    EXPECT_EQ(fieldValue(*r.set, 7, 1, 6), 0.0);
}

TEST(ReportReader, HeightsAreClearedOnlyForBlocksReached) {
    const std::string full = uniformReport(1);
    // The input stops just before the line "Station 5", so block 5's reading has begun.
    const Reading r = read(full.substr(0, full.find("Station 5")));
    EXPECT_EQ(r.result, ReadResult::unexpectedEnd);
    EXPECT_EQ(r.stations[4][2], 0.0);
    EXPECT_EQ(r.stations[5][2], 0.0) << "the block is reached when its heading is read";
    // Station 6 keeps its starting height because none of its lines were read.
    EXPECT_EQ(r.stations[6][2], initialStationLocations[6][2]);
}

}  // namespace
}  // namespace obsgrid
