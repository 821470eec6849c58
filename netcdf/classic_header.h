#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "netcdf/classic_format.h"

namespace obsgrid::netcdf {

// What the header of an existing classic-format file says, as far as adding
// records to it needs: the dimensions, the attributes, the variables with
// their attributes and where their data begins, and the record count. The
// data itself is not read.

struct HeaderAttribute {
    std::string name;
    Type type = Type::character;
    std::string text;              // a character attribute's value
    std::vector<double> numbers;   // the values of the others
    std::uint64_t valueOffset = 0;  // where the value begins in the file
};

struct HeaderVariable {
    std::string name;
    Type type = Type::float32;
    std::vector<std::size_t> dimensions;
    std::vector<HeaderAttribute> attributes;
    std::uint64_t sliceSize = 0;  // bytes of the variable, or of one record of it
    std::uint64_t begin = 0;      // offset of its data, or of its first record's slice
    bool alongRecords = false;

    const HeaderAttribute* attribute(std::string_view name) const;
};

struct ClassicHeader {
    int version = 1;  // 1, or 2 for 64-bit offsets
    std::uint32_t recordCount = 0;
    std::vector<Dimension> dimensions;
    std::vector<HeaderAttribute> attributes;
    std::vector<HeaderVariable> variables;

    const HeaderAttribute* attribute(std::string_view name) const;
    const HeaderVariable* variable(std::string_view name) const;
    // The bytes of one record: a slice of every record variable.
    std::uint64_t recordSize() const;
    // Where the first record begins, and where the records end.
    std::uint64_t recordsBegin() const;
    std::uint64_t recordsEnd() const { return recordsBegin() + recordCount * recordSize(); }
};

// Where the record count stands in every classic-format file, and its bytes.
inline constexpr std::uint64_t recordCountOffset = 4;
std::string encodeRecordCount(std::uint32_t count);

// Reads the header at the start of the open file `fd` (which is read, not
// changed). None when the file is not in the classic format or its header
// is cut short.
std::optional<ClassicHeader> readClassicHeader(int fd);

// The same for a header held in memory: none also when `bytes` ends before it.
std::optional<ClassicHeader> parseClassicHeader(std::string_view bytes);

// The float64 at `offset` of the file, in the file's byte order.
std::optional<double> readDouble(int fd, std::uint64_t offset);

}  // namespace obsgrid::netcdf
