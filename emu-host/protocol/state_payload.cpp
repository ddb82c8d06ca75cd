#include "protocol/state_payload.hpp"

#include <fmt/format.h>

namespace tw::protocol {

std::string state_read_error_text(DecodeError error) {
  return fmt::format("the state doesn't read: {}", decode_error_text(error));
}

}  // namespace tw::protocol
