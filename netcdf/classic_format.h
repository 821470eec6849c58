#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace obsgrid::netcdf {

// A data set in the netCDF classic format (version 1), or its 64-bit
// offset variant (version 2) when an offset needs it: dimensions,
// attributes and variables of characters, ints, floats and doubles. Every
// netCDF reader opens it.

struct Dimension {
    std::string name;
    std::size_t length = 0;  // 0 for the record (unlimited) dimension
};

enum class Type { character = 2, int32 = 4, float32 = 5, float64 = 6 };

// Bytes of one value of the type.
constexpr std::size_t typeSize(Type type) {
    switch (type) {
        case Type::character:
            return 1;
        case Type::float64:
            return 8;
        default:
            return 4;
    }
}

struct Attribute {
    std::string name;
    std::string text;  // for a character attribute
    Type type = Type::character;
    std::vector<double> numbers = {};  // for the other types
};

// A numeric attribute of one or more values.
inline Attribute numericAttribute(std::string name, Type type, std::vector<double> numbers) {
    return {std::move(name), "", type, std::move(numbers)};
}

struct Variable {
    std::string name;
    Type type = Type::float32;
    std::vector<std::size_t> dimensions;  // indices into Dataset::dimensions; none for a scalar
    std::vector<Attribute> attributes;
    // Every value in the file's order; for a variable along the record
    // dimension, record after record. A float or int variable holds its
    // values exactly. Left empty for records that are encoded one by one.
    std::vector<double> values = {};
    std::string text = {};  // the values of a character variable
};

struct Dataset {
    std::vector<Dimension> dimensions;
    std::vector<Attribute> attributes;
    std::vector<Variable> variables;
    std::size_t recordCount = 0;
};

// The whole file, every value taken from the variables.
std::string encodeClassic(const Dataset& dataset);

// For a file too large to hold: the header and the variables that are not
// along the record dimension, then each record as encodeRecord encodes it.
std::string encodeHeaderAndFixedVariables(const Dataset& dataset);

// The bytes of one record, which every record of the data set has.
std::size_t recordSize(const Dataset& dataset);

// One record, handed to `write` piece after piece: the slice of every
// record variable, in the order of the variables, so that a record of large
// slices is never held whole. A float variable that holds no values takes
// its slice from `slice(index of the variable)`, every value already as the
// file holds it (its bits, big-endian).
void encodeRecord(const Dataset& dataset, std::size_t record,
                  const std::function<std::span<const std::uint32_t>(std::size_t)>& slice,
                  const std::function<void(const char*, std::size_t)>& write);

}  // namespace obsgrid::netcdf
