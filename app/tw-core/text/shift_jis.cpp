#include "tw-core/text/shift_jis.hpp"

#include <array>
#include <cstddef>

namespace tw::core::text {
namespace {

// Index jis0208: pointer -> code point, 0 where the index has none.
constexpr std::uint16_t kJis0208[] = {
#include "jis0208_index.inc"
};

// Pointers in this range decode to the Private Use Area (user-defined rows).
constexpr unsigned kEudcFirst = 8836;
constexpr unsigned kEudcLast = 10715;

}  // namespace

std::optional<char32_t> decode_wide_char(std::uint8_t lead, std::uint8_t trail) {
  // A single-byte lead (ASCII, 0x80, half-width katakana) makes a character
  // of its own and the trail another: never one character. 0xA0 and
  // 0xFD-0xFF are errors.
  const bool double_lead = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
  if (!double_lead) return std::nullopt;
  const bool good_trail = (trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFC);
  if (!good_trail) return std::nullopt;
  const unsigned lead_offset = lead < 0xA0 ? 0x81 : 0xC1;
  const unsigned trail_offset = trail < 0x7F ? 0x40 : 0x41;
  const unsigned pointer = (lead - lead_offset) * 188 + trail - trail_offset;
  char32_t code = 0;
  if (pointer >= kEudcFirst && pointer <= kEudcLast) {
    code = 0xE000 - kEudcFirst + pointer;
  } else if (pointer < std::size(kJis0208)) {
    code = kJis0208[pointer];
  }
  if (code < 0x80) return std::nullopt;
  return code;
}

}  // namespace tw::core::text
