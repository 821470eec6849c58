/*
 * Turns the program's arguments into a CommandLine: options first, each looked up in a fixed table
 * and recorded at most once as a pointer into argv, then exactly two paths. Once the options end,
 * the rules between options are checked in a fixed order, and the first one broken becomes a usage
 * error. --help and --version end the parse as soon as they are reached. The month, date,
 * resolution and unit readers are also called on their own, and each writes its out-parameter only
 * when the whole text is accepted.
 */
#include "driver/command_line.h"

#include <array>
#include <charconv>
#include <optional>
#include <string>
#include <system_error>

namespace obsgrid {

namespace {

// An empty view is refused, so "" is never read as the number 0.
bool isDigits(std::string_view text) {
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return !text.empty();
}

// Callers pass at most four digits that isDigits has accepted, so n cannot overflow; "0312" gives
// 312.
int number(std::string_view digits) {
    int n = 0;
    for (const char c : digits) n = n * 10 + (c - '0');
    return n;
}

// The line comes by value, so the returned copy keeps whatever was parsed before the problem was
// found.
CommandLine usageError(CommandLine line, std::string problem) {
    line.action = CommandLine::Action::usageError;
    line.problem = "Error:  " + std::move(problem);
    return line;
}

// The options that may come before the paths. Each is given at most once;
// one that takes a value takes it as the next argument or after "=".
enum Option : std::size_t {
    // Each enumerator indexes both the options table and the given array in parseCommandLine, so
    // this order must match the table's rows.
    excludeMissing,
    netcdf,
    stationNetcdf,
    raster,
    resolution,
    month,
    epoch,
    append,
    crossValidate,
    stationGeojson,
    units,
    method,
    trend,
    help,
    version,
    // Sizes both arrays, so it must stay last.
    optionCount
};

struct OptionSpec {
    std::string_view name;
    bool takesValue;
};

constexpr std::array<OptionSpec, optionCount> options = {{
    {"--exclude-missing", false},
    {"--netcdf", true},
    {"--station-netcdf", true},
    {"--raster", true},
    {"--resolution", true},
    {"--month", true},
    {"--epoch", true},
    {"--append", false},
    {"--cross-validate", true},
    {"--station-geojson", true},
    {"--units", true},
    {"--method", true},
    {"--trend", false},
    {"--help", false},
    {"--version", false},
}};

// The option an argument names, with "=VALUE" cut off; none for anything else.
std::optional<Option> optionNamed(std::string_view arg) {
    // "--month=2024-05" gives "--month"; with no '=' find returns npos and the whole argument is
    // kept. "--trend=x" still names trend, and parseCommandLine then refuses the value.
    const std::string_view name = arg.substr(0, arg.find('='));
    for (std::size_t k = 0; k < optionCount; ++k)
        if (options[k].name == name) return static_cast<Option>(k);
    return std::nullopt;
}

}  // namespace

// "2024-05" gives year 2024 and month 5; "0000-01" and "2024-13" fail the range check, and four
// digits cap the year at 9999.
bool parseYearMonth(std::string_view text, YearMonth& month) {
    if (text.size() != 7 || text[4] != '-') return false;
    const std::string_view year = text.substr(0, 4);
    const std::string_view monthDigits = text.substr(5, 2);
    if (!isDigits(year) || !isDigits(monthDigits)) return false;
    const YearMonth read{number(year), number(monthDigits)};
    if (read.year < 1 || read.month < 1 || read.month > 12) return false;
    month = read;
    return true;
}

// The first seven characters go through parseYearMonth, so the year and month rules are the same;
// isRealDate then judges the day against that month.
bool parseDate(std::string_view text, CalendarDate& date) {
    YearMonth yearMonth;
    if (text.size() != 10 || text[7] != '-' || !parseYearMonth(text.substr(0, 7), yearMonth))
        return false;
    const std::string_view day = text.substr(8, 2);
    if (!isDigits(day)) return false;
    const CalendarDate read{yearMonth.year, yearMonth.month, number(day)};
    if (!isRealDate(read)) return false;
    date = read;
    return true;
}

// The range is checked on the exact decimal, so values at the bounds are not moved by binary
// rounding; both the decimal and the double are kept.
bool parseResolution(std::string_view text, Resolution& resolution) {
    std::optional<DecimalNumber> exact = parseDecimal(text);
    if (!exact || compareDecimals(*exact, finestResolution) < 0 ||
        compareDecimals(*exact, coarsestResolution) > 0)
        return false;
    // The nearest double, as from_chars rounds; it reads "1." and ".5" too.
    double degrees = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), degrees);
    if (error != std::errc{} || end != text.data() + text.size()) return false;
    resolution = {std::move(*exact), degrees};
    return true;
}

// The position of a name in unitSystemNames is the value of its UnitSystem.
bool parseUnitSystem(std::string_view text, UnitSystem& system) {
    for (std::size_t k = 0; k < unitSystemCount; ++k) {
        if (unitSystemNames[k] != text) continue;
        system = static_cast<UnitSystem>(k);
        return true;
    }
    return false;
}

CommandLine parseCommandLine(int argc, const char* const argv[]) {
    CommandLine line;
    line.programPath = argc > 0 && argv[0] != nullptr ? argv[0] : "";
    // For each option, either the argument itself (for a flag) or its value, as a pointer into
    // argv; null means not given. The CommandLine keeps these pointers, so argv must outlive it.
    std::array<const char*, optionCount> given{};
    bool anyOption = false;
    bool endOfOptions = false;
    int i = 1;
    // The first argument that is shorter than two characters or does not start with '-' ends the
    // options, so "-" alone is a path.
    for (; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Counts as an option, so a wrong path count after "--" gets the detailed message, not the
        // bare usage line.
        if (arg == "--") {
            anyOption = endOfOptions = true;
            ++i;
            break;
        }
        if (arg.size() < 2 || arg[0] != '-') break;
        anyOption = true;
        const std::optional<Option> option = optionNamed(arg);
        if (!option) return usageError(line, "Unknown option " + std::string(arg));
        const std::string name(options[*option].name);
        const std::size_t equals = arg.find('=');
        if (!options[*option].takesValue && equals != std::string_view::npos)
            return usageError(line, name + " takes no value");
        // Errors in earlier arguments have already returned; arguments after this one are never
        // looked at.
        if (*option == help || *option == version) {
            line.action =
                *option == help ? CommandLine::Action::help : CommandLine::Action::version;
            return line;
        }
        if (given[*option] != nullptr) return usageError(line, name + " given twice");
        if (!options[*option].takesValue) {
            given[*option] = argv[i];
            continue;
        }
        // A value that looks like an option is a forgotten value.
        const char* value = equals != std::string_view::npos ? argv[i] + equals + 1
                            : i + 1 < argc                   ? argv[++i]
                                                             : nullptr;
        // "--month --netcdf" is refused, and so is "--month=--x"; a value such as "-1" passes.
        if (value == nullptr || std::string_view(value).starts_with("--"))
            return usageError(line, name + " needs a value");
        given[*option] = value;
    }

    // Options after the paths would be taken for paths; after "--" they are paths.
    for (int k = i; k < argc && !endOfOptions; ++k) {
        // An unknown word starting with a dash after the paths is not caught here; it counts as a
        // path.
        if (optionNamed(argv[k]))
            return usageError(line, "Options go before the paths: " + std::string(argv[k]));
    }
    const int pathCount = argc - i;
    if (pathCount != 2) {
        // The action is still usageError but problem is empty, so only the usage line is shown.
        if (!anyOption) return line;
        return usageError(line, "Expected two paths, inputFile and outputFile, but got " +
                                    std::to_string(pathCount < 0 ? 0 : pathCount));
    }
    line.netcdfPath = given[netcdf];
    line.stationNetcdfPath = given[stationNetcdf];
    line.rasterPath = given[raster];
    line.crossValidationPath = given[crossValidate];
    line.stationGeojsonPath = given[stationGeojson];
    // "idw" leaves the default method in place; any other name is refused.
    if (const char* name = given[method]) {
        if (std::string_view(name) == "kriging") {
            line.estimation.method = Method::kriging;
        } else if (std::string_view(name) != "idw") {
            return usageError(line, "Method " + std::string(name) + " is not idw or kriging");
        }
    }
    line.estimation.trend = given[trend] != nullptr;
    // Trend and kriging need valid observations, so they force leaveOut even without
    // --exclude-missing.
    if (given[excludeMissing] != nullptr || line.estimation.needsValidObservations())
        line.missingValues = MissingValues::leaveOut;
    const char* monthText = given[month];
    // Each file with a time axis needs the month; the first one found without it is named.
    for (const Option needsMonth : {netcdf, stationNetcdf, raster}) {
        if (given[needsMonth] != nullptr && monthText == nullptr)
            return usageError(line, std::string(options[needsMonth].name) +
                                        " needs --month YYYY-MM, the report's month");
    }
    if (monthText != nullptr && !line.wantsTimeSeries()) {
        return usageError(
            line, "--month goes with --netcdf FILE, --station-netcdf FILE or --raster FILE");
    }
    for (const Option needsFile : {epoch, append}) {
        if (given[needsFile] != nullptr && !line.wantsTimeSeries())
            return usageError(line, std::string(options[needsFile].name) +
                                        " goes with --netcdf FILE, --station-netcdf FILE or "
                                        "--raster FILE");
    }
    // The placement is checked before the value, so a stray --resolution is reported for where it
    // stands, not for its text.
    if (given[resolution] != nullptr && line.rasterPath == nullptr)
        return usageError(line, "--resolution goes with --raster FILE");
    if (given[resolution] != nullptr && !parseResolution(given[resolution], line.resolution)) {
        return usageError(line, "Resolution " + std::string(given[resolution]) +
                                    " is not a number of degrees from 0.005 to 1");
    }
    if (given[units] != nullptr) {
        const bool affected = line.wantsTimeSeries() || line.crossValidationPath != nullptr ||
                              line.stationGeojsonPath != nullptr;
        if (!affected) {
            return usageError(line,
                              "--units goes with --netcdf FILE, --station-netcdf FILE, --raster "
                              "FILE, --cross-validate FILE or --station-geojson FILE");
        }
        if (!parseUnitSystem(given[units], line.units))
            return usageError(line, "Units " + std::string(given[units]) + " are not us or si");
    }
    if (monthText != nullptr && !parseYearMonth(monthText, line.month))
        return usageError(line, "Month " + std::string(monthText) +
                                    " is not YYYY-MM (year 0001 to 9999, month 01 to 12)");
    // The epoch defaults to the month's first day, and --epoch replaces it below.
    line.epoch = firstDay(line.month);
    if (given[epoch] != nullptr) {
        if (!parseDate(given[epoch], line.epoch))
            return usageError(line, "Epoch " + std::string(given[epoch]) +
                                        " is not a date YYYY-MM-DD of the years 0001 to 9999");
        line.epochGiven = true;
    }
    line.append = given[append] != nullptr;
    // pathCount is 2 here, so both indices are inside argv.
    line.inputPath = argv[i];
    line.outputPath = argv[i + 1];
    line.action = CommandLine::Action::convert;
    return line;
}

}  // namespace obsgrid
