/*
 * Reads the header of an existing netCDF classic or 64-bit offset file back into a ClassicHeader,
 * as far as adding records needs. A Reader walks the bytes big-endian and turns any short read
 * into a failed state rather than an error. parseClassicHeader therefore checks ok() once at the
 * end, and it also gives up early on a wrong list tag, an unknown type or an out-of-range
 * dimension index. readClassicHeader feeds it ever larger prefixes of a file until one parses, and
 * readDouble reads one big-endian double at a given offset.
 */
#include "netcdf/classic_header.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>

namespace obsgrid::netcdf {

namespace {

constexpr std::uint32_t dimensionTag = 0x0A;
constexpr std::uint32_t variableTag = 0x0B;
constexpr std::uint32_t attributeTag = 0x0C;

// A cursor over the header's bytes; any read past the end marks it short.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    bool ok() const { return ok_; }
    std::uint64_t at() const { return at_; }

    // Reads `size` bytes as one big-endian number. On a short read it returns 0 and leaves the
    // cursor where it stood, and every later read then fails as well.
    std::uint64_t word(int size) {
        if (!need(static_cast<std::size_t>(size))) return 0;
        std::uint64_t v = 0;
        for (int k = 0; k < size; ++k) v = (v << 8) | static_cast<unsigned char>(bytes_[at_++]);
        return v;
    }
    std::uint32_t u32() { return static_cast<std::uint32_t>(word(4)); }
    // The first check keeps size plus its padding from wrapping before need() compares it with
    // what remains. A text of 5 bytes moves the cursor by 8.
    std::string padded(std::uint64_t size) {
        if (size > bytes_.size() || !need(static_cast<std::size_t>(size + (4 - size % 4) % 4)))
            return {};
        std::string text(bytes_.substr(at_, static_cast<std::size_t>(size)));
        at_ += size + (4 - size % 4) % 4;
        return text;
    }
    std::string name() { return padded(u32()); }
    void fail() { ok_ = false; }

private:
    // at_ only moves after this check succeeds and never passes bytes_.size(), so the subtraction
    // cannot wrap.
    bool need(std::size_t size) {
        if (!ok_ || bytes_.size() - at_ < size) {
            ok_ = false;
            return false;
        }
        return true;
    }
    std::string_view bytes_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

// These are the four types the writer uses: character 2, int 4, float 5 and double 6.
bool knownType(std::uint32_t type) { return type == 2 || type == 4 || type == 5 || type == 6; }

// Rebuilds a value from its big-endian bits: a float takes the low 32 bits, and an int is read as
// signed, so 0xFFFFFFFF gives -1.
double number(Type type, std::uint64_t bits) {
    switch (type) {
        case Type::float64:
            return std::bit_cast<double>(bits);
        case Type::float32:
            return std::bit_cast<float>(static_cast<std::uint32_t>(bits));
        default:
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
    }
}

// Reads an attribute list; only the types this program writes are read.
std::vector<HeaderAttribute> attributes(Reader& in) {
    std::vector<HeaderAttribute> list;
    const std::uint32_t tag = in.u32();
    const std::uint32_t count = in.u32();
    // An absent list is two zero words. Anything else without the attribute tag fails the reader,
    // and the loop below then reads nothing.
    if (tag != attributeTag && !(tag == 0 && count == 0)) in.fail();
    for (std::uint32_t k = 0; k < count && in.ok(); ++k) {
        HeaderAttribute a;
        a.name = in.name();
        const std::uint32_t type = in.u32();
        const std::uint32_t values = in.u32();
        if (!knownType(type)) {
            in.fail();
            break;
        }
        a.type = static_cast<Type>(type);
        // This is the offset just after the value count, where the text or the first number lies.
        a.valueOffset = in.at();
        if (a.type == Type::character) {
            a.text = in.padded(values);
        } else {
            const auto size = static_cast<int>(typeSize(a.type));
            for (std::uint32_t v = 0; v < values && in.ok(); ++v)
                a.numbers.push_back(number(a.type, in.word(size)));
            if (size * values % 4 != 0) in.word(static_cast<int>(4 - size * values % 4));
        }
        list.push_back(std::move(a));
    }
    return list;
}

// Returns the first attribute of that name, or null; the pointer points into the list, so it stays
// valid only while the list is unchanged.
const HeaderAttribute* find(const std::vector<HeaderAttribute>& list, std::string_view name) {
    for (const HeaderAttribute& a : list)
        if (a.name == name) return &a;
    return nullptr;
}

}  // namespace

const HeaderAttribute* HeaderVariable::attribute(std::string_view name) const {
    return find(attributes, name);
}

const HeaderAttribute* ClassicHeader::attribute(std::string_view name) const {
    return find(attributes, name);
}

// Returns the first variable of that name, or null.
const HeaderVariable* ClassicHeader::variable(std::string_view name) const {
    for (const HeaderVariable& v : variables)
        if (v.name == name) return &v;
    return nullptr;
}

std::uint64_t ClassicHeader::recordSize() const {
    std::uint64_t size = 0;
    for (const HeaderVariable& v : variables)
        if (v.alongRecords) size += v.sliceSize;
    return size;
}

// Takes the smallest begin of any record variable, since the record slices need not be listed in
// file order; it gives 0 when there is no record variable.
std::uint64_t ClassicHeader::recordsBegin() const {
    std::uint64_t begin = 0;
    bool any = false;
    for (const HeaderVariable& v : variables) {
        if (!v.alongRecords) continue;
        begin = any ? std::min(begin, v.begin) : v.begin;
        any = true;
    }
    return begin;
}

// The four big-endian bytes of a record count, written at recordCountOffset: a count of 3 gives 00
// 00 00 03.
std::string encodeRecordCount(std::uint32_t count) {
    std::string bytes(4, '\0');
    for (int k = 0; k < 4; ++k) bytes[k] = static_cast<char>((count >> (24 - 8 * k)) & 0xFF);
    return bytes;
}

std::optional<ClassicHeader> parseClassicHeader(std::string_view bytes) {
    // Only the magic with version 1 or 2 is accepted. The version byte then decides whether each
    // begin offset is 4 or 8 bytes wide.
    if (bytes.size() < 4 || bytes.substr(0, 3) != "CDF" || (bytes[3] != 1 && bytes[3] != 2))
        return std::nullopt;
    ClassicHeader h;
    h.version = bytes[3];
    Reader in(bytes);
    // Skips the four magic bytes, which are already checked.
    in.word(4);
    h.recordCount = in.u32();
    const std::uint32_t dimensionList = in.u32();
    const std::uint32_t dimensionCount = in.u32();
    if (dimensionList != dimensionTag && !(dimensionList == 0 && dimensionCount == 0))
        return std::nullopt;
    for (std::uint32_t k = 0; k < dimensionCount && in.ok(); ++k) {
        // The name is read into its own variable first, so it comes off the stream before the
        // length.
        std::string name = in.name();
        h.dimensions.push_back({std::move(name), in.u32()});
    }
    h.attributes = attributes(in);
    const std::uint32_t variableList = in.u32();
    const std::uint32_t variableCount = in.u32();
    if (variableList != variableTag && !(variableList == 0 && variableCount == 0))
        return std::nullopt;
    for (std::uint32_t k = 0; k < variableCount && in.ok(); ++k) {
        HeaderVariable v;
        v.name = in.name();
        const std::uint32_t rank = in.u32();
        for (std::uint32_t d = 0; d < rank && in.ok(); ++d) {
            const std::uint32_t id = in.u32();
            // An index past the dimensions already read would make the alongRecords test below
            // read out of range, so it ends the parse.
            if (id >= h.dimensions.size()) return std::nullopt;
            v.dimensions.push_back(id);
        }
        v.attributes = attributes(in);
        const std::uint32_t type = in.u32();
        if (!knownType(type)) return std::nullopt;
        v.type = static_cast<Type>(type);
        v.sliceSize = in.u32();
        v.begin = in.word(h.version == 2 ? 8 : 4);
        // Uses the same test as the writer: the first dimension has length 0.
        v.alongRecords = !v.dimensions.empty() && h.dimensions[v.dimensions.front()].length == 0;
        h.variables.push_back(std::move(v));
    }
    // A short read anywhere above, including one inside an attribute list, shows up only here.
    if (!in.ok()) return std::nullopt;
    return h;
}

std::optional<ClassicHeader> readClassicHeader(int fd) {
    // Read in growing pieces until the header is whole; headers are small.
    std::string bytes;
    constexpr std::size_t largest = std::size_t{64} << 20;
    // Tries 64 KiB, then 256 KiB, 1 MiB and so on up to 64 MiB. The bytes already read are kept,
    // and only the rest is read.
    for (std::size_t size = 1 << 16; size <= largest; size *= 4) {
        const std::size_t had = bytes.size();
        bytes.resize(size);
        std::size_t got = had;
        while (got < size) {
            // An interrupted read is retried; end of file or any other error stops filling this
            // piece.
            const ssize_t n = pread(fd, bytes.data() + got, size - got, static_cast<off_t>(got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        bytes.resize(got);
        if (auto header = parseClassicHeader(bytes)) return header;
        if (got < size) return std::nullopt;  // the whole file is read
    }
    return std::nullopt;
}

std::optional<double> readDouble(int fd, std::uint64_t offset) {
    unsigned char bytes[8];
    // Reading fewer than 8 bytes, as at the end of the file, gives none.
    if (pread(fd, bytes, 8, static_cast<off_t>(offset)) != 8) return std::nullopt;
    std::uint64_t bits = 0;
    for (const unsigned char b : bytes) bits = (bits << 8) | b;
    return std::bit_cast<double>(bits);
}

}  // namespace obsgrid::netcdf
