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
  // The command a message over kMaxCallMessage named, when its first bytes
  // still show it.
  std::string command;
};

std::expected<CallMessage, BadMessage> read_text_message(std::string_view text);
std::expected<CallMessage, BadMessage> read_binary_message(std::span<const std::uint8_t> frame);

// The most one message from a page may hold, a raw call's bytes included.
// A larger one is refused before any of it is parsed; only its first
// kOversizedHead bytes are kept, to find the call's id.
inline constexpr std::size_t kMaxCallMessage = std::size_t{16} << 20;
inline constexpr std::size_t kOversizedHead = std::size_t{64} << 10;
// The refusal of a message over kMaxCallMessage from its first bytes (a text
// or a binary message): with the call's id and command when they still show
// them.
BadMessage oversized_message(std::span<const std::uint8_t> head, bool text);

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
