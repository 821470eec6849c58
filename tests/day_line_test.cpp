#include "input/day_line.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/processor_features.h"
#include "day_line_fields.h"
#include "input/day_line_at_once.h"

namespace obsgrid {
namespace {

// The two forms agree bit for bit: the values, their signs, the flags and
// how many were read.
void expectSameFields(const DayLineFields& fast, const DayLineFields& slow,
                      const std::string& line) {
    ASSERT_EQ(testing::firstDifference(fast, slow), "") << '"' << line << '"';
}

// Whatever convertDayLine's fast form takes, it reads as the one by one
// form does; what it does not take goes one by one.
bool checkBothForms(const std::string& line) {
    const DayLineFields slow = convertDayLineOneByOne(line);
    expectSameFields(convertDayLine(line), slow, line);
    DayLineFields fast;
    if (!convertDayLineAtOnce(line, fast)) return false;
    expectSameFields(fast, slow, line);
    return true;
}

bool fastFormRuns() { return vectorSupport().x86_64_v4; }

TEST(DayLineForms, AgreeOnLinesAtTheEdgesOfTheFastForm) {
    const std::string eighteen = " 1 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18";
    std::string manyWords = "1";
    for (int k = 0; k < 100; ++k) manyWords += " 7";
    struct Case {
        std::string line;
        bool fast;  // taken by the fast form
    };
    const std::vector<Case> cases = {
        {"", true},
        {"    ", true},
        {"1", true},
        {"12 ", true},
        {"3 57.12  43.21M 0.5", true},
        {"3 57.12  43.21M 0.5M", true},       // a flag, then the line's end
        {"3 -0 +0 -.5 5. .5 -5.M", true},     // signs, points first and last
        {"3 1234567 -123456 123.456", true},  // seven bytes a word, sign included
        {"3 12345678", false},                // eight digits: longer than a word is read
        {"3 -1234567", false},
        {"3 1234.567M", false},       // the flag past the eighth byte
        {"3 -12.45M 1234.5M", true},  // seven bytes with the sign and the flag
        {"3 -123.45M", false},        // eight
        {"3 5.0. 6", true},           // a point as flag
        {"3 5..", true},
        {"3 1.5e3 2", false},  // an exponent
        {"3 1.5E 2", false},
        {"3 1.5M3.0 4", false},  // more than a value and its flag
        {"3 0x1A 2", false},
        {"3 12-3", false},
        {"3 . 4", false},  // no digits
        {"3 - 4", false},
        {"3 M 4", false},
        {"12.5 3 4", false},  // the day is no whole number
        {"x 1 2", false},
        {"12345678 1", false},
        {"3\t1 2", false},  // a tab is a blank one by one
        {"3 1 2\r", false},
        {std::string("3 1\0 2", 6), false},
        {"3 1\xc2 2 \xc2\xb0", false},  // bytes from 128 up are no blanks
        {"3 1\xc2 2", true},
        {eighteen, true},
        {eighteen + " 19 20", true},  // past 18, nothing more is read
        {eighteen + " x", true},
        {std::string(200, ' ') + "3 1 2 3 4 5 6 7 8", true},
        {std::string(60, ' ') + "3 12.5M 7", true},   // a word across bytes 63 and 64
        {std::string(125, ' ') + "3 -12.5 7", true},  // and 127 and 128
        {std::string(189, ' ') + "3 12.5 -7", true},  // and 191 and 192
        {manyWords, true},  // more words than the first 64 that are listed
        {"3" + std::string(244, ' ') + "4.5", true},   // 248 characters
        {"3" + std::string(245, ' ') + "4.5", false},  // 249
    };
    for (const Case& c : cases) {
        const bool fast = checkBothForms(c.line);
        if (fastFormRuns()) {
            EXPECT_EQ(fast, c.fast) << '"' << c.line << '"';
        }
    }
}

// Lines of random words: numbers of every shape, with and without flags,
// and now and then something the fast form must leave alone.
std::string randomLine(std::mt19937& rng) {
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const auto digits = [&](int n) {
        std::string d;
        for (int i = 0; i < n; ++i) d += static_cast<char>('0' + pick(10));
        return d;
    };
    static const char* const blanks[] = {" ", " ", "  ", "   ", "\t", ""};
    static const char flags[] = {'M', 'M', 'E', 'e', '.', '-', '+', '5', 'x', '\xc2', '\t', '\0'};
    std::string line = std::string(static_cast<std::size_t>(pick(3)), ' ');
    if (pick(20) == 0) line += '+';
    line += pick(30) == 0 ? "1.5" : digits(1 + pick(2));
    const int words = pick(23);
    for (int w = 0; w < words; ++w) {
        line += pick(12) == 0 ? blanks[pick(6)] : " ";
        const int sign = pick(8);
        if (sign == 0) line += '-';
        if (sign == 1) line += '+';
        line += digits(pick(10) == 0 ? pick(10) : pick(5));
        if (pick(4) != 0) {
            line += '.';
            line += digits(pick(10) == 0 ? pick(9) : pick(4));
        }
        if (pick(40) == 0) {
            line += pick(2) != 0 ? 'e' : 'E';
            line += digits(pick(3));
        }
        const int flag = pick(8);
        if (flag == 0) line += flags[pick(sizeof flags)];
        if (flag == 1) line += ' ';
    }
    if (pick(10) == 0) line += std::string(static_cast<std::size_t>(pick(4)), ' ');
    return line;
}

TEST(DayLineForms, AgreeOnRandomLines) {
    std::mt19937 rng(20261213);
    int fast = 0;
    constexpr int lines = 100000;
    for (int i = 0; i < lines; ++i) {
        fast += checkBothForms(randomLine(rng));
        if (HasFatalFailure()) return;
    }
    // Many of them are lines the fast form takes, so that it is what is tested.
    if (fastFormRuns()) {
        EXPECT_GT(fast, lines / 10);
    }
}

}  // namespace
}  // namespace obsgrid
