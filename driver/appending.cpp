/*
 * Decides whether an existing NetCDF classic file can take this run's month as new records, and
 * plans the bytes to copy. readAppendTarget runs first and reads the file's header into an
 * AppendTarget. It refuses a file not made for appending, or one whose kind, options, resolution,
 * epoch or record layout differ, one shorter than its header says, and one whose last day is not
 * before the new month. planAppend then reads the header of this run's staged content and checks
 * it against the file's. It lists the staged pieces to append at the file's end and the header
 * changes to make in place. Each check returns its reason as text, or nothing when the file
 * passes.
 */
#include "driver/appending.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "netcdf/cf_conventions.h"

namespace obsgrid {

namespace {

// Zero-padded year, month and day joined by hyphens, used in messages.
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
    // A kind with no known option is named as it stands, in quotes.
    return "'" + kind + "'";
}

// Reads "days since YYYY-MM-DD 00:00:00".
std::optional<CalendarDate> epochOf(const std::string& units) {
    constexpr std::string_view since = "days since ";
    constexpr std::string_view midnight = " 00:00:00";
    // The text must be exactly 11 + 10 + 9 = 30 characters. This leaves room for only a
    // ten-character date between the fixed prefix and suffix before parseDate reads it.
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

std::string shape(const netcdf::ClassicHeader& h, const netcdf::HeaderVariable& v) {
    std::string text = "(";
    for (const std::size_t d : v.dimensions)
        text += (text.size() > 1 ? ", " : "") + h.dimensions[d].name;
    return text + ")";
}

// The record variables in the order of their slices within a record.
std::vector<const netcdf::HeaderVariable*> recordOrder(const netcdf::ClassicHeader& h) {
    std::vector<const netcdf::HeaderVariable*> order;
    for (const netcdf::HeaderVariable& v : h.variables)
        if (v.alongRecords) order.push_back(&v);
    // Sorted by file offset, because the header's order of variables need not be their order on
    // disk.
    std::sort(order.begin(), order.end(),
              [](const auto* a, const auto* b) { return a->begin < b->begin; });
    return order;
}

// The first difference between the file's layout and the new content's, if
// any. Variables are matched by name and their dimensions by name: a tool
// that rewrote the file (ncks taking a month out) may have reordered them.
std::optional<std::string> layoutDifference(const netcdf::ClassicHeader& file,
                                            const netcdf::ClassicHeader& ours) {
    // Every variable this run writes must exist in the file, and every variable of the file must
    // exist in this run; the first mismatch found becomes the message.
    for (const netcdf::HeaderVariable& v : ours.variables)
        if (file.variable(v.name) == nullptr)
            return "this run has the variable " + v.name + ", which it lacks";
    for (const netcdf::HeaderVariable& a : file.variables) {
        const netcdf::HeaderVariable* b = ours.variable(a.name);
        if (b == nullptr) return "it has the variable " + a.name + ", which this run lacks";
        const std::string shapeA = shape(file, a), shapeB = shape(ours, *b);
        if (shapeA != shapeB)
            return "its variable " + a.name + " is " + a.name + shapeA + ", this run's " +
                   a.name + shapeB;
        // Type, slice size and whether the variable runs along records must agree, so that staged
        // bytes can be copied into the file unchanged.
        if (a.type != b->type || a.sliceSize != b->sliceSize || a.alongRecords != b->alongRecords)
            return "its variable " + a.name + " has another type or size than this run's";
        const netcdf::HeaderAttribute* unitsA = a.attribute("units");
        const netcdf::HeaderAttribute* unitsB = b->attribute("units");
        if (a.name == "time") continue;  // counted from the file's own epoch
        // A missing units attribute reads as "(none)", so units present on only one side count as
        // a difference.
        const std::string textA = unitsA ? unitsA->text : "(none)";
        const std::string textB = unitsB ? unitsB->text : "(none)";
        if (textA != textB) return "its " + a.name + " is in " + textA + ", this run's in " + textB;
    }
    return std::nullopt;
}

// Whether each record holds the record variables' slices one after the
// other, and the records fit in a file at all: the new records are written
// where this says the old ones end.
bool recordsLaidOutInTurn(const netcdf::ClassicHeader& h) {
    // In offset order, each record variable must begin where the previous one ended and hold a
    // non-empty slice. With recordsBegin at 1000 and slices of 8 and 400 bytes, they must begin at
    // 1000 and 1008.
    std::uint64_t next = h.recordsBegin();
    for (const netcdf::HeaderVariable* v : recordOrder(h)) {
        if (v->begin != next || v->sliceSize == 0) return false;
        next += v->sliceSize;
    }
    std::uint64_t records = 0, end = 0;
    // One record more than the file holds must still fit. (recordCount + 1) times recordSize,
    // added to recordsBegin, may neither overflow 64 bits nor pass the largest std::int64_t.
    return !__builtin_mul_overflow(std::uint64_t{h.recordCount} + 1, h.recordSize(), &records) &&
           !__builtin_add_overflow(h.recordsBegin(), records, &end) &&
           end <= std::uint64_t{std::numeric_limits<std::int64_t>::max()};
}

}  // namespace

std::optional<std::string> readAppendTarget(int fd, const Output& output, const CommandLine& line,
                                            AppendTarget& target) {
    // The header is copied into target so that planAppend can use it after this returns.
    const auto header = netcdf::readClassicHeader(fd);
    if (!header) return "it is not a NetCDF file in the classic format";
    target.header = *header;
    const netcdf::ClassicHeader& h = target.header;
    const netcdf::HeaderAttribute* kind = h.attribute(cf::kindAttribute);
    const netcdf::HeaderAttribute* options = h.attribute(cf::optionsAttribute);
    const netcdf::HeaderAttribute* history = h.attribute("history");
    // The kind, the options and a character history attribute of exactly cf::historyRoom bytes
    // must all be present. planAppend rewrites history at its own offset, so its length must not
    // change.
    if (kind == nullptr || options == nullptr || history == nullptr ||
        history->type != netcdf::Type::character || history->text.size() != cf::historyRoom)
        return "it was not made by obsgrid --append, so it has no room for appends; it is left "
               "as it is";
    if (kind->text != output.kind)
        return "it is a file of " + optionOf(kind->text) + ", not of " + optionOf(output.kind);
    // The value options are compared as text, so any difference between them refuses the append.
    const std::string ours = valueOptions(output, line);
    if (options->text != ours)
        return "its values were made with the options " + options->text + ", this run's with " +
               ours;
    if (std::strcmp(output.kind, "raster") == 0) {
        const netcdf::HeaderAttribute* resolution = h.attribute("geospatial_lon_resolution");
        // The raster's cell size is compared with this run's as exact doubles.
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
    // time is dereferenced only when epoch has a value, and that requires both time and its units
    // to exist. The time variable must hold float64 values along the records.
    if (!epoch || time->type != netcdf::Type::float64 || !time->alongRecords)
        return "its time axis is not in days since a date";
    target.epoch = *epoch;
    // Without --epoch, this run counts from the file's epoch, which is kept in target.epoch.
    if (line.epochGiven && !(line.epoch == *epoch))
        return "its times count from " + dateText(*epoch) + ", --epoch from " +
               dateText(line.epoch);
    if (!recordsLaidOutInTurn(h)) return "its records are not laid out as the format lays them";
    struct stat st {};
    // The file must be at least as long as recordsEnd, so that every record the header counts is
    // present.
    if (fstat(fd, &st) != 0 || static_cast<std::uint64_t>(st.st_size) < h.recordsEnd())
        return "it is shorter than its record count says";
    // A file with no records has no last time, so any month may follow.
    if (h.recordCount == 0) return std::nullopt;
    // The last time sits at time's offset in the last record. With begin 2000, a record size of
    // 416 and 31 records, it is read at 2000 + 30 * 416 = 14480.
    const auto last =
        netcdf::readDouble(fd, time->begin + (h.recordCount - std::uint64_t{1}) * h.recordSize());
    if (!last || !std::isfinite(*last)) return "its last time cannot be read";
    // first is the new month's first day counted from the epoch, and it must exceed the last time.
    // A last time of 30.0 allows a first of 31 but refuses 30.
    const long first = dayNumber(firstDay(line.month)) - dayNumber(*epoch);
    if (static_cast<double>(first) <= *last) {
        // The last time is floored to a whole day for the message.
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
    // The staged header describes this run's own content, read back from stagedFd.
    const auto staged = netcdf::readClassicHeader(stagedFd);
    if (!staged) return "this run's content cannot be read back";
    if (const auto difference = layoutDifference(file, *staged)) return *difference;
    // The combined record count must stay within the largest std::int32_t.
    if (std::uint64_t{file.recordCount} + staged->recordCount >
        std::uint64_t{std::numeric_limits<std::int32_t>::max()})
        return "it would hold more records than the format counts";
    // history is known to exist, because readAppendTarget refused any file without it.
    const netcdf::HeaderAttribute& history = *file.attribute("history");
    // Each new record laid out as the file's are, its slices in the file's order.
    const auto order = recordOrder(file);
    // Each staged record r adds one piece per variable, in the file's order. A piece starts at
    // slice.begin plus r times the staged record size and is one slice long. Written in turn, the
    // pieces form records laid out as the file's.
    for (std::uint32_t r = 0; r < staged->recordCount; ++r) {
        for (const netcdf::HeaderVariable* v : order) {
            const netcdf::HeaderVariable& slice = *staged->variable(v->name);
            plan.pieces.push_back(
                {static_cast<off_t>(slice.begin + r * staged->recordSize()),
                 static_cast<off_t>(slice.sliceSize)});
        }
    }
    // The new records start where the file's existing records end.
    plan.at = static_cast<off_t>(file.recordsEnd());
    // Two header changes go with the pieces: history with this month and command added, and the
    // record count raised by the staged records.
    plan.changes = {
        {static_cast<off_t>(history.valueOffset),
         cf::historyWithAppend(history.text, line.month, command)},
        {static_cast<off_t>(netcdf::recordCountOffset),
         netcdf::encodeRecordCount(file.recordCount + staged->recordCount)},
    };
    return std::nullopt;
}

}  // namespace obsgrid
