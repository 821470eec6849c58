/*
 * Checks parseCommandLine and the calendar helpers behind it, using tables of argument lists and
 * the fields, action or exact problem text each list must give. The parse helper puts a program
 * name in front, so every case reads the way argv would. Each table loop asserts the action first,
 * so a case that fails to convert prints its problem instead of a run of field mismatches. The
 * later tests pin down parseYearMonth, parseDate, dayNumber, dateInMonth and daysInMonth, whose
 * Julian-before-reform rules decide which months and epochs the command line accepts.
 */
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace obsgrid {
namespace {

using Action = CommandLine::Action;

// The vector is taken by value so the program name can be inserted at its front; args.data() then
// serves as argv and argc counts that name too, so {"a", "b"} is parsed with an argc of 3.
CommandLine parse(std::vector<const char*> args) {
    args.insert(args.begin(), "obsgrid");
    return parseCommandLine(static_cast<int>(args.size()), args.data());
}

// Every case here must convert. Paths follow the options or a "--", and after "--" a name starting
// with dashes, such as "--in.txt", and a lone "-" are both paths. An empty value after "=" still
// converts, with an empty netcdf path and the given month.
TEST(CommandLine, ReadsOptionsBeforeThePaths) {
    struct Case {
        std::vector<const char*> args;
        std::string input, output, netcdf;
        // A year and month of 0 are what the cases without --month expect.
        int year, month;
    };
    const Case cases[] = {
        {{"in.txt", "out.vtk"}, "in.txt", "out.vtk", "", 0, 0},
        {{"--netcdf", "m.nc", "--month", "2026-07", "in.txt", "out.vtk"},
         "in.txt",
         "out.vtk",
         "m.nc",
         2026,
         7},
        {{"--month", "0001-12", "--netcdf", "m.nc", "--", "in.txt", "out.vtk"},
         "in.txt",
         "out.vtk",
         "m.nc",
         1,
         12},
        {{"--", "--in.txt", "-"}, "--in.txt", "-", "", 0, 0},
        {{"-", "out.vtk"}, "-", "out.vtk", "", 0, 0},
        // a value after "="
        {{"--netcdf=m.nc", "--month=9999-01", "a", "b"}, "a", "b", "m.nc", 9999, 1},
        {{"--netcdf=", "--month", "2026-07", "a", "b"}, "a", "b", "", 2026, 7},
        {{"--exclude-missing", "--netcdf", "-", "--month", "2026-07", "a", "b"},
         "a",
         "b",
         "-",
         2026,
         7},
    };
    // ASSERT_EQ leaves the loop at the first case that does not convert and prints that case's
    // problem text.
    for (const Case& c : cases) {
        const CommandLine line = parse(c.args);
        ASSERT_EQ(line.action, Action::convert) << c.input << ": " << line.problem;
        EXPECT_EQ(line.inputPath, c.input);
        EXPECT_EQ(line.outputPath, c.output);
        // netcdfPath is a C string that is null when the option is absent, so null and empty both
        // compare equal to an expected "".
        EXPECT_EQ(line.netcdfPath ? std::string(line.netcdfPath) : "", c.netcdf);
        EXPECT_EQ(line.month.year, c.year);
        EXPECT_EQ(line.month.month, c.month);
    }
}

// Every case must give usageError with this exact problem text, including the two spaces after
// "Error:". The three cases without options expect an empty problem.
TEST(CommandLine, NamesEachProblem) {
    struct Case {
        std::vector<const char*> args;
        std::string problem;
    };
    // The order of the checks shows in these cases. A value that starts with a dash counts as
    // missing, so "--netcdf --help" needs a value rather than asking for help. "--method a b" and
    // "--station-geojson a b" take "a" as their value, so the path count fails before the method
    // is checked. A wrong --append or --help value is reported before anything else.
    const Case cases[] = {
        // without options a wrong count gets the usage line alone, as it always has
        {{}, ""},
        {{"a"}, ""},
        {{"a", "b", "c"}, ""},
        {{"--netcdf", "m.nc", "a", "b"},
         "Error:  --netcdf needs --month YYYY-MM, the report's month"},
        {{"--month", "2026-07", "a", "b"},
         "Error:  --month goes with --netcdf FILE, --station-netcdf FILE or --raster FILE"},
        {{"--netcdf"}, "Error:  --netcdf needs a value"},
        {{"--netcdf", "m.nc", "--month"}, "Error:  --month needs a value"},
        {{"--frobnicate", "a", "b"}, "Error:  Unknown option --frobnicate"},
        {{"-x", "a", "b"}, "Error:  Unknown option -x"},
        {{"--netcdf", "m.nc", "--month", "2026-07", "a"},
         "Error:  Expected two paths, inputFile and outputFile, but got 1"},
        {{"--", "a", "b", "c"}, "Error:  Expected two paths, inputFile and outputFile, but got 3"},
        {{"--"}, "Error:  Expected two paths, inputFile and outputFile, but got 0"},
        // options after the paths would be taken for paths
        {{"a", "b", "--netcdf", "m.nc"}, "Error:  Options go before the paths: --netcdf"},
        {{"a", "--exclude-missing", "b"}, "Error:  Options go before the paths: --exclude-missing"},
        {{"a", "b", "--month=2026-07"}, "Error:  Options go before the paths: --month=2026-07"},
        {{"a", "--help"}, "Error:  Options go before the paths: --help"},
        // each option at most once, a value never an option
        {{"--netcdf", "a.nc", "--netcdf", "b.nc", "--month", "2026-07", "a", "b"},
         "Error:  --netcdf given twice"},
        {{"--exclude-missing", "--exclude-missing", "a", "b"},
         "Error:  --exclude-missing given twice"},
        {{"--netcdf", "--help", "a", "b"}, "Error:  --netcdf needs a value"},
        {{"--netcdf", "--month", "2026-07", "a", "b"}, "Error:  --netcdf needs a value"},
        {{"--netcdf=--x", "a", "b"}, "Error:  --netcdf needs a value"},
        {{"--exclude-missing=yes", "a", "b"}, "Error:  --exclude-missing takes no value"},
        {{"--help=foo"}, "Error:  --help takes no value"},
        {{"--help=", "a", "b"}, "Error:  --help takes no value"},
        {{"--version=1.1.0"}, "Error:  --version takes no value"},
        {{"--netcdf-file=m.nc", "a", "b"}, "Error:  Unknown option --netcdf-file=m.nc"},
        // the units go with a file they change
        {{"--units", "si", "a", "b"},
         "Error:  --units goes with --netcdf FILE, --station-netcdf FILE, --raster FILE, "
         "--cross-validate FILE or --station-geojson FILE"},
        {{"--units", "SI", "--station-geojson", "s.json", "a", "b"},
         "Error:  Units SI are not us or si"},
        {{"--units=", "--cross-validate", "cv.csv", "a", "b"}, "Error:  Units  are not us or si"},
        {{"--units", "si", "--units", "us", "--station-geojson", "s.json", "a", "b"},
         "Error:  --units given twice"},
        {{"--station-geojson", "a", "b"},
         "Error:  Expected two paths, inputFile and outputFile, but got 1"},
        {{"--method", "spline", "a", "b"}, "Error:  Method spline is not idw or kriging"},
        {{"--method=Kriging", "a", "b"}, "Error:  Method Kriging is not idw or kriging"},
        {{"--method=", "a", "b"}, "Error:  Method  is not idw or kriging"},
        {{"--method", "idw", "--method", "kriging", "a", "b"}, "Error:  --method given twice"},
        {{"--method", "a", "b"}, "Error:  Expected two paths, inputFile and outputFile, but got 1"},
        {{"--method"}, "Error:  --method needs a value"},
        {{"--trend=yes", "a", "b"}, "Error:  --trend takes no value"},
        {{"--trend", "--trend", "a", "b"}, "Error:  --trend given twice"},
    };
    // Streaming c.problem into the failure message identifies which case failed.
    for (const Case& c : cases) {
        const CommandLine line = parse(c.args);
        EXPECT_EQ(line.action, Action::usageError) << c.problem;
        EXPECT_EQ(line.problem, c.problem);
    }
}

// With no --units the units are us. --station-geojson and --cross-validate count as files the
// units go with, and --station-geojson needs no --month.
TEST(CommandLine, ReadsTheStationGeojsonAndTheUnits) {
    struct Case {
        std::vector<const char*> args;
        std::string geojson;
        UnitSystem units;
    };
    const Case cases[] = {
        {{"a", "b"}, "", UnitSystem::us},
        // the GeoJSON needs no month
        {{"--station-geojson", "s.json", "a", "b"}, "s.json", UnitSystem::us},
        {{"--station-geojson=s.json", "--units=si", "a", "b"}, "s.json", UnitSystem::si},
        {{"--units", "us", "--cross-validate", "cv.csv", "a", "b"}, "", UnitSystem::us},
        {{"--units", "si", "--raster", "r.nc", "--month", "2026-07", "a", "b"}, "", UnitSystem::si},
    };
    for (const Case& c : cases) {
        const CommandLine line = parse(c.args);
        ASSERT_EQ(line.action, Action::convert) << c.geojson << ": " << line.problem;
        // As with netcdfPath, a null pointer stands for no GeoJSON output and compares equal to
        // "".
        EXPECT_EQ(line.stationGeojsonPath ? std::string(line.stationGeojsonPath) : "", c.geojson);
        EXPECT_EQ(line.units, c.units);
    }
}

// Kriging or --trend on its own switches missingValues from gridAsRead to leaveOut, while an
// explicit --method idw keeps the default. The expected {} is what --method idw also gives.
TEST(CommandLine, ChoosesTheMethod) {
    struct Case {
        std::vector<const char*> args;
        EstimationOptions estimation;
        MissingValues missing;
    };
    const Case cases[] = {
        {{"a", "b"}, {}, MissingValues::gridAsRead},
        {{"--method", "idw", "a", "b"}, {}, MissingValues::gridAsRead},
        {{"--method=kriging", "a", "b"}, {Method::kriging, false}, MissingValues::leaveOut},
        {{"--trend", "a", "b"}, {Method::inverseDistance, true}, MissingValues::leaveOut},
        {{"--trend", "--method", "kriging", "--exclude-missing", "a", "b"},
         {Method::kriging, true},
         MissingValues::leaveOut},
    };
    for (const Case& c : cases) {
        const CommandLine line = parse(c.args);
        ASSERT_EQ(line.action, Action::convert) << line.problem;
        // EstimationOptions is compared with == and the case is labelled by its first argument.
        EXPECT_TRUE(line.estimation == c.estimation) << c.args[0];
        EXPECT_EQ(line.missingValues, c.missing)
            << c.args[0] << ": a line or a variogram cannot use values known to be missing";
    }
}

// A month must be four digits, a hyphen and two digits, with a year of at least 0001 and a month
// from 01 to 12. Signs, spaces, a day part, a slash, an empty text and full-width digits all fail.
// Each bad text is also passed through --month, to check that the message quotes it exactly as
// given.
TEST(CommandLine, AcceptsOnlyRealMonths) {
    const char* good[] = {"0001-01", "2026-07", "9999-12", "2024-02"};
    const char* bad[] = {"0000-01",    "2026-00", "2026-13", "2026-7", "26-07",      "2026/07",
                         "2026-07-01", "+026-07", "2026- 7", "",       "２０２６-07"};
    for (const char* text : good) {
        YearMonth m;
        EXPECT_TRUE(parseYearMonth(text, m)) << text;
    }
    for (const char* text : bad) {
        YearMonth m;
        EXPECT_FALSE(parseYearMonth(text, m)) << text;
        const CommandLine line = parse({"--netcdf", "m.nc", "--month", text, "a", "b"});
        EXPECT_EQ(line.problem, "Error:  Month " + std::string(text) +
                                    " is not YYYY-MM (year 0001 to 9999, month 01 to 12)");
    }
}

// Without --epoch the epoch is the first day of the --month and epochGiven stays false. The good
// dates include 1582-10-04 and 1582-10-15 around the skipped days, and 1500-02-29 as a Julian leap
// day. 1900-02-29 fails because 1900 has no leap day after the reform.
TEST(CommandLine, TheEpochIsARealDateAndDefaultsToTheMonthsFirstDay) {
    const CommandLine plain = parse({"--netcdf", "m.nc", "--month", "2026-07", "a", "b"});
    EXPECT_EQ(plain.epoch, (CalendarDate{2026, 7, 1}));
    EXPECT_FALSE(plain.epochGiven);
    EXPECT_FALSE(plain.append);
    // after the month is allowed
    const CommandLine later = parse({"--raster", "r.nc", "--month", "2026-07", "--epoch=2030-02-28",
                                     "--append", "a", "b"});
    ASSERT_EQ(later.action, Action::convert) << later.problem;
    EXPECT_EQ(later.epoch, (CalendarDate{2030, 2, 28}));
    EXPECT_TRUE(later.epochGiven);
    EXPECT_TRUE(later.append);
    const char* good[] = {"0001-01-01", "9999-12-31", "2024-02-29", "1582-10-04", "1582-10-15",
                          "1500-02-29"};
    // 5 to 14 October 1582 are not days of the standard calendar
    const char* bad[] = {"0000-12-31", "2026-02-29", "2026-04-31", "2026-07-00", "2026-07-1",
                         "2026-07",    "1582-10-05", "1582-10-14", "1900-02-29", "2026-07-01T00",
                         "2026/07/01", ""};
    for (const char* text : good) {
        CalendarDate d;
        EXPECT_TRUE(parseDate(text, d)) << text;
    }
    for (const char* text : bad) {
        const CommandLine line =
            parse({"--netcdf", "m.nc", "--month", "2026-07", "--epoch", text, "a", "b"});
        EXPECT_EQ(line.action, Action::usageError) << text;
        EXPECT_EQ(line.problem, "Error:  Epoch " + std::string(text) +
                                    " is not a date YYYY-MM-DD of the years 0001 to 9999");
    }
    // --epoch and --append without --netcdf, --station-netcdf or --raster are refused. Cutting at
    // '=' turns "--epoch=2026-01-01" into "--epoch", the way the message names it; for "--append",
    // find returns npos and substr keeps the whole text.
    for (const char* option : {"--epoch=2026-01-01", "--append"}) {
        const CommandLine line = parse({option, "a", "b"});
        EXPECT_EQ(line.problem, "Error:  " + std::string(option).substr(0, std::string(option).find('=')) +
                                    " goes with --netcdf FILE, --station-netcdf FILE or --raster FILE");
    }
    // --netcdf is given without --month here, yet the expected problem is the value check, so that
    // check comes first.
    EXPECT_EQ(parse({"--append=yes", "--netcdf", "m.nc", "a", "b"}).problem,
              "Error:  --append takes no value");
}

TEST(Calendar, DayNumbersCountTheDaysOfTheStandardCalendar) {
    // Julian day numbers; the reform's 4 October is followed by its 15th.
    EXPECT_EQ(dayNumber({2000, 1, 1}), 2451545);
    // The first day of year 1 falls 730121 days before 2000-01-01, since 2451545 - 1721424 =
    // 730121.
    EXPECT_EQ(dayNumber({1, 1, 1}), 1721424);
    // A difference of 1 means the ten skipped October days have no day numbers at all.
    EXPECT_EQ(dayNumber({1582, 10, 15}) - dayNumber({1582, 10, 4}), 1);
    EXPECT_EQ(dayNumber({2026, 8, 1}) - dayNumber({2026, 7, 1}), 31);
    // February 1500 has 29 days because the Julian rule makes every fourth year a leap year.
    EXPECT_EQ(dayNumber({1500, 3, 1}) - dayNumber({1500, 2, 1}), 29);
    // The second argument is a zero-based day offset: offsets 0 to 3 are 1 to 4 October, so offset
    // 4 is the 15th. In the same way, offset 29 of July is the 30th.
    EXPECT_EQ(dateInMonth({1582, 10}, 4), (CalendarDate{1582, 10, 15}));
    EXPECT_EQ(dateInMonth({2026, 7}, 29), (CalendarDate{2026, 7, 30}));
}

// --help and --version win even over a missing month or a wrong path count, but only among the
// options. After "--" they are paths, and after a path a known option is a usage error while an
// unknown dashed name such as "--helpful" is taken as a path.
TEST(CommandLine, HelpAndVersionWinWherever) {
    EXPECT_EQ(parse({"--help"}).action, Action::help);
    EXPECT_EQ(parse({"--netcdf", "m.nc", "--help", "a"}).action, Action::help);
    EXPECT_EQ(parse({"--version"}).action, Action::version);
    EXPECT_EQ(parse({"--", "--help", "b"}).action, Action::convert) << "after --, a path";
    EXPECT_EQ(parse({"a", "--help"}).action, Action::usageError) << "options come first";
    EXPECT_EQ(parse({"a", "--helpful"}).action, Action::convert) << "not an option: a path";
}

// After the reform the Gregorian rule applies, so 1900 and 1700 have 28-day Februaries and 2000
// has 29. October 1582 has 21 days, being 31 minus the ten skipped. Before the reform every fourth
// year is a leap year, so years 4 and 1500 have 29-day Februaries and year 1 has 28.
TEST(Calendar, DaysInMonth) {
    struct Case {
        YearMonth month;
        int days;
    };
    const Case cases[] = {
        {{2026, 1}, 31},
        {{2026, 2}, 28},
        {{2024, 2}, 29},
        {{1900, 2}, 28},
        {{2000, 2}, 29},
        {{2026, 4}, 30},
        {{2026, 12}, 31},
        // Julian before the reform, which left out 5 to 14 October 1582
        {{1500, 2}, 29},
        {{1582, 10}, 21},
        {{1700, 2}, 28},
        {{1, 2}, 28},
        {{4, 2}, 29},
    };
    // The message shows the year and month of the failing case.
    for (const Case& c : cases)
        EXPECT_EQ(daysInMonth(c.month), c.days) << c.month.year << "-" << c.month.month;
}

}  // namespace
}  // namespace obsgrid
