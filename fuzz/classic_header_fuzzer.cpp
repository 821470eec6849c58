// The reader of an existing file's header, which --append points at any
// file a user names: whatever the bytes, it returns a header or none, and a
// header it returns describes only what the bytes hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "netcdf/classic_header.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto header = obsgrid::netcdf::parseClassicHeader(bytes);
    if (!header) return 0;
    for (const auto& attribute : header->attributes)
        require(attribute.valueOffset + attribute.text.size() <= size);
    for (const auto& variable : header->variables) {
        for (const std::size_t d : variable.dimensions) require(d < header->dimensions.size());
        for (const auto& attribute : variable.attributes)
            require(attribute.valueOffset + attribute.text.size() <= size);
    }
    (void)header->recordsEnd();
    return 0;
}
