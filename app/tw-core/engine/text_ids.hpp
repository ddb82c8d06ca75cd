#pragma once
// Ids written as text, in the two forms the engine profile reads.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tw::core::engine {

// An id of engine-reserved.json written as text: trimmed, hexadecimal after
// "0x" (lower-case x only), else decimal; one leading "+"; up to 4294967295.
std::optional<std::uint32_t> parse_raw_id(std::string_view text);

// One number of a base's range text: trimmed, hexadecimal after "0x" or "0X",
// else decimal; one leading "+"; up to 4294967295.
std::optional<std::uint32_t> parse_range_number(std::string_view text);

}  // namespace tw::core::engine
