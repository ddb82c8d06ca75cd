#pragma once
// Why an event-script program failed to decode, and its printed form, which
// the SCRIPT_UNREADABLE messages quote after "doesn't decode: ".

#include <cstdint>
#include <string>

namespace tw::core::script {

struct DecodeError {
  enum class Kind : std::uint8_t {
    Truncated,      // an instruction or the program runs past the bytes
    TooLong,        // the program exceeds the instruction limit
    InvalidOpcode,  // the byte at `at` is no opcode
  };
  Kind kind = Kind::Truncated;
  std::uint32_t at = 0;  // where decoding stopped
  std::uint8_t op = 0;   // InvalidOpcode only

  static constexpr DecodeError truncated(std::uint32_t at) { return {Kind::Truncated, at, 0}; }
  static constexpr DecodeError too_long(std::uint32_t at) { return {Kind::TooLong, at, 0}; }
  static constexpr DecodeError invalid_opcode(std::uint32_t at, std::uint8_t op) {
    return {Kind::InvalidOpcode, at, op};
  }

  friend bool operator==(const DecodeError&, const DecodeError&) = default;
};

// "InvalidOpcode { at: 416, op: 250 }", "Truncated { at: 12 }", "TooLong { at: 12 }".
std::string decode_error_text(const DecodeError& error);

}  // namespace tw::core::script
