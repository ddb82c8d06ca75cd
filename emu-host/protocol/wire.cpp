/*
 * Supplies the fixed error texts and the UTF-8 check that Reader::text runs before it builds a
 * string.
 */
#include "protocol/wire.hpp"

namespace tw::protocol {

std::string_view decode_error_text(DecodeError error) {
  switch (error) {
    case DecodeError::EndOfInput:
      return "Hit the end of buffer, expected more data";
    case DecodeError::BadVarint:
      return "Found a varint that did not end within its width";
    case DecodeError::BadBool:
      return "Found a bool that wasn't 0 or 1";
    case DecodeError::BadOption:
      return "Found an Option discriminant that wasn't 0 or 1";
    case DecodeError::BadUtf8:
      return "Tried to parse invalid utf-8";
    case DecodeError::Invalid:
      return "Deserialisation failed on a value the data cannot hold";
  }
  // Reached only by a value outside the enumerators.
  return "Deserialisation failed on a value the data cannot hold";
}

// The lead byte gives the sequence length and the range allowed for the second byte; later bytes
// need only be continuations. Empty input is valid.
bool is_valid_utf8(ByteView bytes) {
  const std::uint8_t* p = bytes.data();
  const std::uint8_t* end = p + bytes.size();
  while (p < end) {
    const std::uint8_t b = *p;
    if (b < 0x80) {
      ++p;
      continue;
    }
    std::size_t len;
    std::uint8_t lo = 0x80;
    std::uint8_t hi = 0xBF;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of values below
    // 0x80.
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      if (b == 0xE0) lo = 0xA0;  // overlong
      if (b == 0xED) hi = 0x9F;  // surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      if (b == 0xF0) lo = 0x90;  // overlong
      if (b == 0xF4) hi = 0x8F;  // above U+10FFFF
    } else {
      return false;
    }
    // Must precede the reads of p[1] and beyond: 0xE2 0x82 announces 3 bytes with 2 left and fails
    // here.
    if (static_cast<std::size_t>(end - p) < len) return false;
    if (p[1] < lo || p[1] > hi) return false;
    for (std::size_t i = 2; i < len; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
    }
    p += len;
  }
  return true;
}

}  // namespace tw::protocol
