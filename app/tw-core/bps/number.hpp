#pragma once
// The variable-length unsigned numbers of a BPS patch, and the result type
// every BPS routine answers with: its value, or one line of text saying why not.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "tw-core/bytes/bytes.hpp"

namespace tw::core::bps {

template <class T>
using BpsResult = std::expected<T, std::string>;

// The sentences of the three failures a caller tells apart, each said once:
// the code goes in an error's own field (bps_failure_code), never before the
// sentence. A wrong source is said as "the patch needs {} bytes with CRC32
// {}".
inline constexpr std::string_view kPatchCorruptText = "the patch's own checksum doesn't match";
inline constexpr std::string_view kPatchBadResultText = "the result doesn't match the patch's target CRC32";
inline constexpr std::string_view kPatchWrongSourceStart = "the patch needs ";
// PATCH_CORRUPT, PATCH_BAD_RESULT or PATCH_WRONG_SOURCE for the sentences
// above, PATCH_FAILED for any other.
std::string_view bps_failure_code(std::string_view message);

// Reads the number at `cursor` and moves the cursor past it. The end of the
// patch bounds the read ("the patch ends inside a number"); a value beyond 64
// bits is refused ("a number in the patch overflows").
BpsResult<std::uint64_t> read_bps_number(ByteSpan patch, std::uint64_t& cursor);

// Appends the encoding of `value` (between 1 and 10 bytes).
void write_bps_number(Bytes& out, std::uint64_t value);

// A signed relative offset as BPS stores it: |d| * 2, plus 1 when negative.
struct RelativeOffset {
  std::uint64_t magnitude = 0;
  bool negative = false;
};
inline RelativeOffset decode_relative(std::uint64_t n) { return {n >> 1, (n & 1) != 0}; }

}  // namespace tw::core::bps
