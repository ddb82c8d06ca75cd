/*
 * Prints a decode error as its variant name and decimal fields; only InvalidOpcode shows the op
 * byte.
 */
#include "tw-core/script/decode_error.hpp"

namespace tw::core::script {

std::string decode_error_text(const DecodeError& error) {
  const std::string at = std::to_string(error.at);
  switch (error.kind) {
    case DecodeError::Kind::Truncated:
      return "Truncated { at: " + at + " }";
    case DecodeError::Kind::TooLong:
      return "TooLong { at: " + at + " }";
    case DecodeError::Kind::InvalidOpcode:
      return "InvalidOpcode { at: " + at + ", op: " + std::to_string(error.op) + " }";
  }
  // Reached only when kind holds none of the named values.
  return {};
}

}  // namespace tw::core::script
