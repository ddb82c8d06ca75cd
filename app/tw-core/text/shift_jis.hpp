#pragma once
// The two-byte step of game text decoding for the Japanese release: one
// Shift_JIS character as the WHATWG Encoding Standard's decoder reads it.

#include <cstdint>
#include <optional>

namespace tw::core::text {

// The character the two bytes make, or none when the decoder would report an
// error, make other than one character, or make one below U+0080.
std::optional<char32_t> decode_wide_char(std::uint8_t lead, std::uint8_t trail);

}  // namespace tw::core::text
