/*
 * Converts between 64-bit values and their variable-length BPS form, and maps failure sentences to
 * codes.
 */
#include "tw-core/bps/number.hpp"

namespace tw::core::bps {

BpsResult<std::uint64_t> read_bps_number(ByteSpan patch, std::uint64_t& cursor) {
  std::uint64_t value = 0;
  std::uint64_t weight = 1;
  while (cursor < patch.size()) {
    const std::uint8_t b = patch[cursor++];
    std::uint64_t part = 0;
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(b & 0x7F), weight, &part) ||
        __builtin_add_overflow(value, part, &value)) {
      return std::unexpected("a number in the patch overflows");
    }
    // The high bit marks the last byte. Bytes 00 80 read as 128: the first gives 0 and, being
    // unfinished, adds the new weight 128; the second adds 0 and ends.
    if (b & 0x80) return value;
    // Past the tenth byte the weight leaves 64 bits, and so would the value.
    if (__builtin_mul_overflow(weight, std::uint64_t{128}, &weight) ||
        __builtin_add_overflow(value, weight, &value)) {
      return std::unexpected("a number in the patch overflows");
    }
  }
  return std::unexpected("the patch ends inside a number");
}

void write_bps_number(Bytes& out, std::uint64_t value) {
  for (;;) {
    const auto low = static_cast<std::uint8_t>(value & 0x7F);
    value >>= 7;
    if (value == 0) {
      out.push_back(static_cast<std::uint8_t>(low | 0x80));
      return;
    }
    out.push_back(low);
    // Taking one off here matches the weight the reader adds for each further byte, so 128 is
    // written as 00 80.
    --value;
  }
}

std::string_view bps_failure_code(std::string_view message) {
  if (message == kPatchCorruptText) return "PATCH_CORRUPT";
  if (message == kPatchBadResultText) return "PATCH_BAD_RESULT";
  // Only the start is compared, because the size and CRC32 that follow vary.
  if (message.starts_with(kPatchWrongSourceStart)) return "PATCH_WRONG_SOURCE";
  return "PATCH_FAILED";
}

}  // namespace tw::core::bps
