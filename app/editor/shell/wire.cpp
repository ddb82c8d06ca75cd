/*
 * Turns the frames a page sends into calls, and builds the text and header bytes that go back.
 * Both readers split the top-level object into members whose values are views into the input, read
 * the id, type and command from them, then attach the payload: JSON text for a text frame, headers
 * and bytes for a binary one. A failure comes back as a BadMessage. Text that does not parse gets
 * a second, tolerant scan that looks only for what an answer needs. The writers paste the JSON
 * they are given without checking it.
 */
#include "editor/shell/wire.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <vector>

#include "tw-core/text/ascii.hpp"

namespace tw::editor::shell::wire {
namespace {

using nlohmann::json;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skip_space(std::string_view s, std::size_t pos) {
  while (pos < s.size() && is_space(s[pos])) ++pos;
  return pos;
}

// `pos` is at an opening quote; answers the position after the closing one.
std::size_t skip_string(std::string_view s, std::size_t pos) {
  for (++pos; pos < s.size(); ++pos) {
    if (s[pos] == '\\') {
      // The escaped character is passed unseen, so an escaped quote does not end the string. In
      // text cut right after a backslash the result is one past the size, so callers must test the
      // position with >= and not ==.
      ++pos;
    } else if (s[pos] == '"') {
      return pos + 1;
    }
  }
  return pos;
}

// Skips one value of text already known to be valid JSON. Iterative, so a
// deeply nested argument cannot exhaust the stack.
std::size_t skip_value(std::string_view s, std::size_t pos) {
  std::size_t depth = 0;
  // A scalar ends after one round; a bracket raises depth and keeps the loop going until its
  // partner is passed. For [1,{"x":[]}] depth goes 1, 2, 3, 2, 1, 0.
  do {
    pos = skip_space(s, pos);
    if (pos >= s.size()) return pos;
    const char c = s[pos];
    if (c == '"') {
      pos = skip_string(s, pos);
    } else if (c == '{' || c == '[') {
      ++depth;
      ++pos;
    } else if (c == '}' || c == ']') {
      --depth;
      ++pos;
    } else if (c == ',' || c == ':') {
      ++pos;
    } else {
      while (pos < s.size() && !is_space(s[pos]) && s[pos] != ',' && s[pos] != ']' && s[pos] != '}') ++pos;
    }
  } while (depth > 0);
  return pos;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of a `\uXXXX` escape starting at `pos`, or -1.
int escaped_unit(std::string_view s, std::size_t pos) {
  // The length test comes first, so a position near or past the end answers -1 without a read.
  // only_lone_surrogates relies on this when it looks six characters ahead.
  if (pos + 6 > s.size() || s[pos] != '\\' || s[pos + 1] != 'u') return -1;
  int unit = 0;
  for (std::size_t i = pos + 2; i < pos + 6; ++i) {
    const int d = hex_digit(s[i]);
    if (d < 0) return -1;
    unit = unit * 16 + d;
  }
  return unit;
}

// Whether `text` fails as JSON only because a string escapes half of a
// UTF-16 surrogate pair (what JSON.stringify writes for a lone surrogate).
bool only_lone_surrogates(std::string_view text) {
  std::string mended(text);
  bool found = false;
  for (std::size_t i = 0; i < mended.size(); ++i) {
    if (mended[i] == '"') {
      for (++i; i < mended.size() && mended[i] != '"'; ++i) {
        if (mended[i] != '\\') continue;
        const int unit = escaped_unit(mended, i);
        if (unit < 0) {
          ++i;  // another escape: skip the escaped character
          continue;
        }
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        const int next = high ? escaped_unit(mended, i + 6) : -1;
        if (high && next >= 0xDC00 && next <= 0xDFFF) {
          i += 11;  // a whole pair
        } else {
          if (high || low) {
            // The replacement is six characters long as well, so the text keeps its length and the
            // position stays right.
            mended.replace(i, 6, "\\ufffd");
            found = true;
          }
          i += 5;
        }
      }
    }
  }
  // The mended copy must parse, or the text has some other fault too and the surrogate is not the
  // only reason.
  return found && json::accept(mended);
}

// The id of a call that is not JSON, found as long as the members before it
// are well enough formed to step over: the page still waits for an answer.
// The text of the top-level member `quoted_key` ("\"id\"") of an object
// whose text may be cut short, when the members before it and its value
// still read.
std::optional<std::string_view> readable_member(std::string_view text, std::string_view quoted_key) {
  std::size_t pos = skip_space(text, 0);
  if (pos >= text.size() || text[pos] != '{') return std::nullopt;
  pos = skip_space(text, pos + 1);
  while (pos < text.size() && text[pos] == '"') {
    const std::size_t key_end = skip_string(text, pos);
    const std::string_view key = text.substr(pos, key_end - pos);
    pos = skip_space(text, key_end);
    if (pos >= text.size() || text[pos] != ':') return std::nullopt;
    const std::size_t value_begin = skip_space(text, pos + 1);
    const std::size_t value_end = skip_value(text, value_begin);
    // Compared as raw text, quotes included, so a key spelled with escapes does not match. The
    // first match wins, and nothing after it is looked at.
    if (key == quoted_key) return text.substr(value_begin, value_end - value_begin);
    pos = skip_space(text, value_end);
    if (pos >= text.size() || text[pos] != ',') return std::nullopt;
    pos = skip_space(text, pos + 1);
  }
  return std::nullopt;
}

std::optional<std::uint32_t> readable_id(std::string_view text) {
  const auto member = readable_member(text, R"("id")");
  if (!member) return std::nullopt;
  const json id = json::parse(*member, nullptr, false);
  // Read as 64 bits before the range test: 4294967296 taken straight into 32 bits would become 0
  // and name another call. A fragment that did not parse is not a number and stops here too.
  if (!id.is_number_unsigned() || id.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
    return std::nullopt;
  }
  return id.get<std::uint32_t>();
}

std::string readable_command(std::string_view text) {
  const auto member = readable_member(text, R"("cmd")");
  if (!member) return {};
  const json command = json::parse(*member, nullptr, false);
  return command.is_string() ? command.get<std::string>() : std::string();
}

// A message that is not JSON: rejected when its id can still be read.
BadMessage not_json(std::string_view text) {
  BadMessage bad{readable_id(text), only_lone_surrogates(text)
                                        ? "a string in the message holds a lone UTF-16 surrogate, which is not text"
                                        : "the message is not JSON"};
  if (bad.id) bad.reason = "invalid call: " + bad.reason;
  return bad;
}

// The key is decoded and owned, but the value is a view into the message, which must outlive the
// member.
struct Member {
  std::string key;
  std::string_view value;  // the value's text as sent
};

// The members of a top-level object, each value as its original text, so
// that the arguments reach the dispatcher byte for byte (a key given twice
// inside them stays visible to its strict reader).
std::expected<std::vector<Member>, BadMessage> top_level_members(std::string_view text) {
  // This must come first: the scan below indexes text without bounds tests, which holds only
  // because valid JSON has its quotes, colons and closing brace in place.
  if (!json::accept(text)) return std::unexpected(not_json(text));
  std::size_t pos = skip_space(text, 0);
  if (text[pos] != '{') return std::unexpected(BadMessage{std::nullopt, "the message is not a JSON object"});
  std::vector<Member> members;
  pos = skip_space(text, pos + 1);
  while (text[pos] != '}') {
    const std::size_t key_end = skip_string(text, pos);
    std::string key = json::parse(text.substr(pos, key_end - pos)).get<std::string>();
    pos = skip_space(text, key_end) + 1;  // past ':'
    const std::size_t value_begin = skip_space(text, pos);
    const std::size_t value_end = skip_value(text, value_begin);
    members.push_back({std::move(key), text.substr(value_begin, value_end - value_begin)});
    pos = skip_space(text, value_end);
    if (text[pos] == ',') pos = skip_space(text, pos + 1);
  }
  return members;
}

const Member* find(const std::vector<Member>& members, std::string_view key) {
  for (const Member& m : members) {
    if (m.key == key) return &m;
  }
  return nullptr;
}

// Reads the common part of a call: type, id, cmd, and whether any key is
// repeated. `args` is left to the caller.
std::expected<CallMessage, BadMessage> read_call_head(const std::vector<Member>& members) {
  CallMessage call;
  // The id is read before the other checks, so that the later refusals can carry it.
  const Member* id = find(members, "id");
  if (id == nullptr) return std::unexpected(BadMessage{std::nullopt, "the call has no id"});
  json id_value = json::parse(id->value);
  if (!id_value.is_number_unsigned() || id_value.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(BadMessage{std::nullopt, "the call id is not an unsigned 32-bit integer"});
  }
  call.id = id_value.get<std::uint32_t>();

  // find answers the first of two equal keys, so repeats are refused before type and cmd are
  // looked up. Only top-level keys are compared; a repeat inside args passes through.
  for (std::size_t i = 0; i < members.size(); ++i) {
    for (std::size_t j = i + 1; j < members.size(); ++j) {
      if (members[i].key == members[j].key) {
        return std::unexpected(BadMessage{call.id, fmt::format("invalid call: duplicate key {}", members[i].key)});
      }
    }
  }
  const Member* type = find(members, "type");
  if (type == nullptr || type->value != R"("call")") {
    return std::unexpected(BadMessage{call.id, "invalid call: the message type is not \"call\""});
  }
  const Member* cmd = find(members, "cmd");
  // An absent cmd becomes JSON null and fails the same string test as a value of the wrong type.
  json cmd_value = cmd != nullptr ? json::parse(cmd->value) : json();
  if (!cmd_value.is_string()) return std::unexpected(BadMessage{call.id, "invalid call: cmd is not a string"});
  call.command = cmd_value.get<std::string>();
  return call;
}

// Needs four readable bytes. Each is widened before its shift, as it would otherwise become a
// signed int, and a shift by 24 could reach the sign bit. Bytes 04 03 02 01 give 0x01020304.
std::uint32_t read_u32le(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

std::expected<CallMessage, BadMessage> read_text_message(std::string_view text) {
  auto members = top_level_members(text);
  if (!members) return std::unexpected(members.error());
  auto call = read_call_head(*members);
  if (!call) return call;
  const Member* args = find(*members, "args");
  call->payload = JsonPayload{args != nullptr ? std::string(args->value) : std::string("{}")};
  return call;
}

std::expected<CallMessage, BadMessage> read_binary_message(std::span<const std::uint8_t> frame) {
  if (frame.empty() || frame[0] != kRawCall) return std::unexpected(BadMessage{std::nullopt, "unknown binary message"});
  // One kind byte and four length bytes: this must hold before the length is read and before 5 is
  // subtracted below.
  if (frame.size() < 5) return std::unexpected(BadMessage{std::nullopt, "the raw call is cut short"});
  const std::uint32_t head_size = read_u32le(frame.data() + 1);
  // Subtracting from the frame size cannot wrap after the test above. A 20-byte frame may declare
  // a head of up to 15 bytes, and exactly 15 leaves an empty body.
  if (head_size > frame.size() - 5) return std::unexpected(BadMessage{std::nullopt, "the raw call is cut short"});
  std::string_view head(reinterpret_cast<const char*>(frame.data() + 5), head_size);

  auto members = top_level_members(head);
  if (!members) return std::unexpected(members.error());
  auto call = read_call_head(*members);
  if (!call) return call;

  RawPayload raw;
  if (const Member* headers = find(*members, "headers")) {
    json value = json::parse(headers->value);
    if (!value.is_object() && !value.is_null()) {
      return std::unexpected(BadMessage{call->id, "invalid call: headers is not an object"});
    }
    if (value.is_object()) {
      for (auto& [name, v] : value.items()) {
        if (!v.is_string()) return std::unexpected(BadMessage{call->id, fmt::format("invalid call: header {} is not a string", name)});
        // Names that differ only in case fall on one entry, and the last one visited stays.
        raw.headers[core::text::ascii_lowered(name)] = v.get<std::string>();
      }
    }
  }
  const auto body = frame.subspan(5 + head_size);
  raw.bytes.assign(body.begin(), body.end());
  call->payload = std::move(raw);
  return call;
}

BadMessage oversized_message(std::span<const std::uint8_t> head, bool text) {
  std::string_view call_head;
  if (text) {
    call_head = std::string_view(reinterpret_cast<const char*>(head.data()), head.size());
  } else if (head.size() >= 5 && head[0] == kRawCall) {
    // The declared length counts the whole head, of which only the first part may be present. With
    // 65536 bytes given, at most 65531 belong to the head.
    const std::size_t size = std::min<std::size_t>(read_u32le(head.data() + 1), head.size() - 5);
    call_head = std::string_view(reinterpret_cast<const char*>(head.data() + 5), size);
  }
  // call_head is still empty for another binary kind or for fewer than five bytes, and then no id
  // is found.
  BadMessage bad{readable_id(call_head),
                 fmt::format("the message is larger than {} MiB, the most one call may carry", kMaxCallMessage >> 20)};
  if (bad.id) {
    bad.reason = "invalid call: " + bad.reason;
    bad.command = readable_command(call_head);
  }
  return bad;
}

std::string quote(std::string_view text) {
  // Without the replace handler dump would throw on bytes that are not UTF-8. The false leaves
  // valid non-ASCII characters as they are instead of escaping them.
  return json(std::string(text)).dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string resolve(std::uint32_t id, std::string_view json_value) {
  // Doubled braces print as single ones. The value goes in verbatim, so it must already be one
  // complete JSON value.
  return fmt::format(R"({{"type":"resolve","id":{},"value":{}}})", id, json_value);
}

std::string reject(std::uint32_t id, std::string_view command_error_json) {
  return fmt::format(R"({{"type":"reject","id":{},"error":{}}})", id, command_error_json);
}

std::string reject_text(std::uint32_t id, std::string_view text) {
  // The text is quoted here, so the error arrives as a JSON string, while reject takes ready JSON.
  return fmt::format(R"({{"type":"reject","id":{},"error":{}}})", id, quote(text));
}

std::string channel(std::uint32_t channel, std::string_view json_text) {
  return fmt::format(R"({{"type":"channel","channel":{},"message":{}}})", channel, json_text);
}

std::string event(std::string_view name, std::string_view payload_json) {
  // An empty payload would leave nothing after the colon and break the JSON, so null takes its
  // place.
  return fmt::format(R"({{"type":"event","event":{},"payload":{}}})", quote(name), payload_json.empty() ? "null" : payload_json);
}

std::array<std::uint8_t, 5> binary_header(std::uint8_t kind, std::uint32_t number) {
  return {kind, static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
          static_cast<std::uint8_t>(number >> 16), static_cast<std::uint8_t>(number >> 24)};
}

}  // namespace tw::editor::shell::wire
