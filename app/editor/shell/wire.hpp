#pragma once
// The messages of the page transport (see TRANSPORT.md): reading the pages'
// calls and writing the back end's answers, channel messages and events.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "editor/shell/ipc.hpp"

namespace tw::editor::shell::wire {

// Kind bytes of binary frames.
inline constexpr std::uint8_t kRawCall = 0x01;
inline constexpr std::uint8_t kBinaryReply = 0x02;
inline constexpr std::uint8_t kChannelBytes = 0x03;

struct CallMessage {
  std::uint32_t id = 0;
  std::string command;
  std::variant<JsonPayload, RawPayload> payload;
};

// A message that cannot be served. `id` is set when the message still named
// its call, so that the call can be rejected with `reason`.
struct BadMessage {
  std::optional<std::uint32_t> id;
  std::string reason;
};

std::expected<CallMessage, BadMessage> read_text_message(std::string_view text);
std::expected<CallMessage, BadMessage> read_binary_message(std::span<const std::uint8_t> frame);

std::string resolve(std::uint32_t id, std::string_view json_value);
std::string reject(std::uint32_t id, std::string_view command_error_json);
std::string reject_text(std::uint32_t id, std::string_view text);
std::string channel(std::uint32_t channel, std::string_view json);
std::string event(std::string_view name, std::string_view payload_json);

// The first five bytes of a binary frame: kind, then the call id or channel
// number as u32 little-endian. The payload follows unchanged.
std::array<std::uint8_t, 5> binary_header(std::uint8_t kind, std::uint32_t number);

// A JSON string literal of `text`; bytes that are not UTF-8 become U+FFFD.
std::string quote(std::string_view text);

}  // namespace tw::editor::shell::wire
