/*
 * Writes a Dataset as a netCDF classic-format file: the header, then every fixed variable's values
 * one after another, then the records, each holding one slice of every record variable in the
 * variables' order. headerWithOffsets works out where each variable's data begins, and switches to
 * 64-bit offsets only when a 32-bit offset would not fit. encodeClassic builds the whole file in
 * memory. A caller that streams large records instead calls encodeHeaderAndFixedVariables once,
 * then encodeRecord for each record in turn, and recordSize tells it how many bytes each record
 * takes; the same Dataset must be passed every time.
 */
#include "netcdf/classic_format.h"

#include <bit>
#include <cstdint>
#include <limits>

namespace obsgrid::netcdf {

namespace {

// Tags of the header's lists.
constexpr std::uint32_t dimensionTag = 0x0A;
// These tags, like the dimension tag, start a non-empty list in the header and are followed by the
// list's element count.
constexpr std::uint32_t variableTag = 0x0B;
constexpr std::uint32_t attributeTag = 0x0C;

// Every number in the file is big-endian.
void put32(std::string& out, std::uint32_t v) {
    // The most significant byte is written first, so 0x0A becomes 00 00 00 0A.
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

void put64(std::string& out, std::uint64_t v) {
    for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

// The zero bytes that bring a size up to a multiple of four: a size of 5 takes 3 and a size of 8
// takes 0.
std::size_t padding(std::size_t size) { return (4 - size % 4) % 4; }

// Names and texts are padded with zero bytes to a multiple of four.
void putPadded(std::string& out, const std::string& bytes) {
    out += bytes;
    out.append(padding(bytes.size()), '\0');
}

void putName(std::string& out, const std::string& name) {
    put32(out, static_cast<std::uint32_t>(name.size()));
    putPadded(out, name);
}

// Writes one value at its type's width. An int32 is truncated toward zero from the double, and a
// character is a single byte with no padding; the caller adds that padding.
void putNumber(std::string& out, Type type, double value) {
    switch (type) {
        case Type::float64:
            put64(out, std::bit_cast<std::uint64_t>(value));
            break;
        case Type::float32:
            put32(out, std::bit_cast<std::uint32_t>(static_cast<float>(value)));
            break;
        case Type::int32:
            put32(out, static_cast<std::uint32_t>(static_cast<std::int32_t>(value)));
            break;
        case Type::character:
            out += static_cast<char>(value);
            break;
    }
}

void putAttributes(std::string& out, const std::vector<Attribute>& attributes) {
    if (attributes.empty()) {
        put32(out, 0);  // an absent list: two zero words
        put32(out, 0);
        return;
    }
    // A non-empty list is the tag, the count, then each attribute as name, type, value count,
    // values and padding. A character attribute counts its bytes, so its text is written straight
    // and padded; a numeric attribute is padded after its whole array.
    put32(out, attributeTag);
    put32(out, static_cast<std::uint32_t>(attributes.size()));
    for (const Attribute& a : attributes) {
        putName(out, a.name);
        put32(out, static_cast<std::uint32_t>(a.type));
        if (a.type == Type::character) {
            put32(out, static_cast<std::uint32_t>(a.text.size()));
            putPadded(out, a.text);
            continue;
        }
        put32(out, static_cast<std::uint32_t>(a.numbers.size()));
        for (const double n : a.numbers) putNumber(out, a.type, n);
        out.append(padding(a.numbers.size() * typeSize(a.type)), '\0');
    }
}

// A variable runs along the records when its first dimension is the one of length 0.
bool isRecordVariable(const Dataset& d, const Variable& v) {
    return !v.dimensions.empty() && d.dimensions[v.dimensions.front()].length == 0;
}

// Counts the values of the whole variable, or of one record of a record variable, whose first
// dimension is skipped. Dimensions (time, lat 3, lon 5) give 15, and a scalar gives 1.
std::size_t valueCount(const Dataset& d, const Variable& v) {
    std::size_t count = 1;
    for (std::size_t k = isRecordVariable(d, v) ? 1 : 0; k < v.dimensions.size(); ++k)
        count *= d.dimensions[v.dimensions[k]].length;
    return count;
}

// Bytes of one variable, or of one record of a record variable, padded to
// a whole word.
std::size_t sliceSize(const Dataset& d, const Variable& v) {
    // A float32 of 15 values takes 60 bytes, while 10 characters take 10 bytes plus 2 of padding,
    // 12 in all.
    const std::size_t bytes = valueCount(d, v) * typeSize(v.type);
    return bytes + padding(bytes);
}

// The magic bytes carry the version, 1, or 2 for 64-bit offsets, and the record count follows
// them, then the lists. Each variable's entry ends with its slice size and, at the version's
// width, the offset where its data begins.
std::string header(const Dataset& d, const std::vector<std::uint64_t>& begins, bool wideOffsets) {
    std::string out = "CDF";
    out += wideOffsets ? '\x02' : '\x01';
    put32(out, static_cast<std::uint32_t>(d.recordCount));
    // An absent dimension list is two zero words, as it is for attributes.
    if (d.dimensions.empty()) {
        put32(out, 0);
        put32(out, 0);
    } else {
        put32(out, dimensionTag);
        put32(out, static_cast<std::uint32_t>(d.dimensions.size()));
    }
    for (const Dimension& dim : d.dimensions) {
        putName(out, dim.name);
        put32(out, static_cast<std::uint32_t>(dim.length));
    }
    putAttributes(out, d.attributes);
    put32(out, variableTag);
    put32(out, static_cast<std::uint32_t>(d.variables.size()));
    for (std::size_t i = 0; i < d.variables.size(); ++i) {
        const Variable& v = d.variables[i];
        putName(out, v.name);
        put32(out, static_cast<std::uint32_t>(v.dimensions.size()));
        for (const std::size_t id : v.dimensions) put32(out, static_cast<std::uint32_t>(id));
        putAttributes(out, v.attributes);
        put32(out, static_cast<std::uint32_t>(v.type));
        put32(out, static_cast<std::uint32_t>(sliceSize(d, v)));
        if (wideOffsets) {
            put64(out, begins[i]);
        } else {
            put32(out, static_cast<std::uint32_t>(begins[i]));
        }
    }
    return out;
}

void putValues(std::string& out, const Variable& v, std::size_t first, std::size_t count) {
    if (v.type == Type::character) {
        out.append(v.text, first, count);
        out.append(padding(count), '\0');
        return;
    }
    for (std::size_t k = first; k < first + count; ++k) putNumber(out, v.type, v.values[k]);
    out.append(padding(count * typeSize(v.type)), '\0');
}

// The header, with the offset at which each variable's data begins: the
// fixed variables one after the other, then the records, each holding one
// slice of every record variable in order.
std::string headerWithOffsets(const Dataset& d) {
    std::vector<std::uint64_t> begins(d.variables.size(), 0);
    // Tries the classic version first, and the 64-bit offset version only when some offset passes
    // the signed 32-bit limit. The header is measured again in each pass because the wide version
    // spends eight bytes on each offset. With a 200-byte header and fixed variables of 48 and 16
    // bytes, those variables begin at 200 and 248, and the first record variable at 264.
    for (const bool wide : {false, true}) {
        // The header's length does not depend on the offsets it holds.
        std::uint64_t offset = header(d, begins, wide).size();
        for (const bool records : {false, true}) {
            for (std::size_t i = 0; i < d.variables.size(); ++i) {
                if (isRecordVariable(d, d.variables[i]) != records) continue;
                begins[i] = offset;
                offset += sliceSize(d, d.variables[i]);
            }
        }
        bool fits = true;
        for (const std::uint64_t begin : begins)
            fits = fits && begin <= std::numeric_limits<std::int32_t>::max();
        // The wide pass returns whether or not its offsets pass the limit.
        if (fits || wide) return header(d, begins, wide);
    }
    return {};
}

}  // namespace

// The fixed variables follow the header in the same order the offsets gave them, each padded to a
// whole word.
std::string encodeHeaderAndFixedVariables(const Dataset& d) {
    std::string out = headerWithOffsets(d);
    for (const Variable& v : d.variables)
        if (!isRecordVariable(d, v)) putValues(out, v, 0, valueCount(d, v));
    return out;
}

// The sum of every record variable's slice size; a Dataset with no record variable gives 0.
std::size_t recordSize(const Dataset& d) {
    std::size_t size = 0;
    for (const Variable& v : d.variables)
        if (isRecordVariable(d, v)) size += sliceSize(d, v);
    return size;
}

void encodeRecord(const Dataset& d, std::size_t record,
                  const std::function<std::span<const std::uint32_t>(std::size_t)>& slice,
                  const std::function<void(const char*, std::size_t)>& write) {
    // One reused buffer holds each slice that is encoded from a variable's values, so at most one
    // such slice is held at a time.
    std::string small;
    for (std::size_t i = 0; i < d.variables.size(); ++i) {
        const Variable& v = d.variables[i];
        if (!isRecordVariable(d, v)) continue;
        const std::size_t perRecord = valueCount(d, v);
        // Character and int variables, and float variables that hold values, take the values of
        // record `record` from their own arrays; for example, record 2 of a 15-value slice starts
        // at index 30. Only a float32 variable left empty asks the callback for its slice.
        if (!v.values.empty() || v.type != Type::float32) {
            small.clear();
            putValues(small, v, record * perRecord, perRecord);
            write(small.data(), small.size());
            continue;
        }
        // Words of four bytes: a whole slice, with no padding.
        const std::span<const std::uint32_t> words = slice(i);
        // The words are written as they lie in memory, so the callback must already hold them in
        // the file's byte order.
        write(reinterpret_cast<const char*>(words.data()), words.size_bytes());
    }
}

std::string encodeClassic(const Dataset& d) {
    std::string out = encodeHeaderAndFixedVariables(d);
    // encodeClassic expects every record variable to hold its values, so its slice callback only
    // returns an empty span, and each piece is appended to the output.
    for (std::size_t r = 0; r < d.recordCount; ++r) {
        encodeRecord(
            d, r, [](std::size_t) { return std::span<const std::uint32_t>(); },
            [&](const char* bytes, std::size_t size) { out.append(bytes, size); });
    }
    return out;
}

}  // namespace obsgrid::netcdf
