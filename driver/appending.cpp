#include "driver/appending.h"

#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "netcdf/cf_conventions.h"

namespace obsgrid {

namespace {

std::string dateText(CalendarDate d) {
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
    return text;
}

// The option that writes a file of each kind.
std::string optionOf(const std::string& kind) {
    if (kind == "grid") return "--netcdf";
    if (kind == "station") return "--station-netcdf";
    if (kind == "raster") return "--raster";
    return "'" + kind + "'";
}

// Reads "days since YYYY-MM-DD 00:00:00".
std::optional<CalendarDate> epochOf(const std::string& units) {
    constexpr std::string_view since = "days since ";
    constexpr std::string_view midnight = " 00:00:00";
    if (units.size() != since.size() + 10 + midnight.size() || !units.starts_with(since) ||
        !units.ends_with(midnight))
        return std::nullopt;
    CalendarDate date;
    if (!parseDate(std::string_view(units).substr(since.size(), 10), date)) return std::nullopt;
    return date;
}

// The shortest text that reads back as the value.
std::string number(double value) {
    char text[40];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

// The first difference between the file's layout and the new content's, if any.
std::optional<std::string> layoutDifference(const netcdf::ClassicHeader& file,
                                            const netcdf::ClassicHeader& ours) {
    const auto dimension = [](const netcdf::ClassicHeader& h, std::size_t k) {
        const netcdf::Dimension& d = h.dimensions[k];
        return d.name + (d.length == 0 ? " (the records)" : " of " + std::to_string(d.length));
    };
    for (std::size_t k = 0; k < std::max(file.dimensions.size(), ours.dimensions.size()); ++k) {
        const bool inFile = k < file.dimensions.size(), inOurs = k < ours.dimensions.size();
        if (inFile && inOurs && file.dimensions[k].name == ours.dimensions[k].name &&
            file.dimensions[k].length == ours.dimensions[k].length)
            continue;
        return "its dimension " + (inFile ? dimension(file, k) : std::string("(none)")) +
               " is this run's " + (inOurs ? dimension(ours, k) : std::string("(none)"));
    }
    for (std::size_t k = 0; k < std::max(file.variables.size(), ours.variables.size()); ++k) {
        if (k >= file.variables.size())
            return "this run has the variable " + ours.variables[k].name + ", which it lacks";
        if (k >= ours.variables.size())
            return "it has the variable " + file.variables[k].name + ", which this run lacks";
        const netcdf::HeaderVariable& a = file.variables[k];
        const netcdf::HeaderVariable& b = ours.variables[k];
        if (a.name != b.name)
            return "its variable " + a.name + " stands where this run's is " + b.name;
        if (a.type != b.type || a.dimensions != b.dimensions || a.sliceSize != b.sliceSize)
            return "its variable " + a.name + " has another type or shape than this run's";
        const netcdf::HeaderAttribute* unitsA = a.attribute("units");
        const netcdf::HeaderAttribute* unitsB = b.attribute("units");
        if (a.name != "time" && (unitsA == nullptr) != (unitsB == nullptr))
            return "its variable " + a.name + " has other units than this run's";
        if (a.name != "time" && unitsA != nullptr && unitsA->text != unitsB->text)
            return "its " + a.name + " is in " + unitsA->text + ", this run's in " + unitsB->text;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> readAppendTarget(int fd, const Output& output, const CommandLine& line,
                                            AppendTarget& target) {
    const auto header = netcdf::readClassicHeader(fd);
    if (!header) return "it is not a NetCDF file in the classic format";
    target.header = *header;
    const netcdf::ClassicHeader& h = target.header;
    const netcdf::HeaderAttribute* kind = h.attribute(cf::kindAttribute);
    const netcdf::HeaderAttribute* options = h.attribute(cf::optionsAttribute);
    const netcdf::HeaderAttribute* history = h.attribute("history");
    if (kind == nullptr || options == nullptr || history == nullptr ||
        history->type != netcdf::Type::character || history->text.size() != cf::historyRoom)
        return "it was not made by obsgrid --append, so it has no room for appends; it is left "
               "as it is";
    if (kind->text != output.kind)
        return "it is a file of " + optionOf(kind->text) + ", not of " + optionOf(output.kind);
    const std::string ours = valueOptions(output, line);
    if (options->text != ours)
        return "its values were made with the options " + options->text + ", this run's with " +
               ours;
    if (std::strcmp(output.kind, "raster") == 0) {
        const netcdf::HeaderAttribute* resolution = h.attribute("geospatial_lon_resolution");
        if (resolution == nullptr || resolution->numbers.size() != 1 ||
            resolution->numbers[0] != line.resolution.degrees)
            return "its resolution is " +
                   (resolution && resolution->numbers.size() == 1
                        ? number(resolution->numbers[0])
                        : std::string("not stated")) +
                   " degrees, this run's " + number(line.resolution.degrees);
    }
    const netcdf::HeaderVariable* time = h.variable("time");
    const netcdf::HeaderAttribute* units = time ? time->attribute("units") : nullptr;
    const auto epoch = units ? epochOf(units->text) : std::nullopt;
    if (!epoch || time->type != netcdf::Type::float64 || !time->alongRecords)
        return "its time axis is not in days since a date";
    target.epoch = *epoch;
    if (line.epochGiven && !(line.epoch == *epoch))
        return "its times count from " + dateText(*epoch) + ", --epoch from " +
               dateText(line.epoch);
    struct stat st {};
    if (fstat(fd, &st) != 0 || static_cast<std::uint64_t>(st.st_size) < h.recordsEnd())
        return "it is shorter than its record count says";
    if (h.recordCount == 0) return std::nullopt;
    const auto last =
        netcdf::readDouble(fd, time->begin + (h.recordCount - std::uint64_t{1}) * h.recordSize());
    if (!last || !std::isfinite(*last)) return "its last time cannot be read";
    const long first = dayNumber(firstDay(line.month)) - dayNumber(*epoch);
    if (static_cast<double>(first) <= *last) {
        const long lastDay = dayNumber(*epoch) + static_cast<long>(std::floor(*last));
        char month[16];
        std::snprintf(month, sizeof month, "%04d-%02d", line.month.year, line.month.month);
        return std::string(month) + " does not come after its last day, " +
               dateText(dateOfDayNumber(lastDay));
    }
    return std::nullopt;
}

std::optional<std::string> planAppend(const AppendTarget& target, int stagedFd,
                                      const CommandLine& line, const std::string& command,
                                      AppendPlan& plan) {
    const netcdf::ClassicHeader& file = target.header;
    const auto staged = netcdf::readClassicHeader(stagedFd);
    if (!staged) return "this run's content cannot be read back";
    if (const auto difference = layoutDifference(file, *staged)) return *difference;
    if (std::uint64_t{file.recordCount} + staged->recordCount >
        std::uint64_t{std::numeric_limits<std::int32_t>::max()})
        return "it would hold more records than the format counts";
    const netcdf::HeaderAttribute& history = *file.attribute("history");
    plan.from = static_cast<off_t>(staged->recordsBegin());
    plan.at = static_cast<off_t>(file.recordsEnd());
    plan.changes = {
        {static_cast<off_t>(history.valueOffset),
         cf::historyWithAppend(history.text, line.month, command)},
        {static_cast<off_t>(netcdf::recordCountOffset),
         netcdf::encodeRecordCount(file.recordCount + staged->recordCount)},
    };
    return std::nullopt;
}

}  // namespace obsgrid
