/*
 * Words a failed state read, asking the reader for a recorded block size mismatch before falling
 * back to its plain error.
 */
#include "protocol/state_payload.hpp"

#include <fmt/format.h>

namespace tw::protocol {

std::string state_read_error_text(DecodeError error) {
  return fmt::format("the state doesn't read: {}", decode_error_text(error));
}

std::string state_read_error_text(const Reader& failed) {
  if (const auto sizes = failed.block_size_mismatch())
    return fmt::format("save-state buffer has {} bytes, expected {}", sizes->given, sizes->expected);
  // A reader without an error gives the Invalid text.
  return state_read_error_text(failed.error().value_or(DecodeError::Invalid));
}

}  // namespace tw::protocol
