/*
 * Parses and formats flag keys such as 0x041@npc/7, a hex flag with an optional decimal pack
 * number, and limits flags to the count the engine profile gives. The one-argument parser looks
 * that count up and passes it to the other.
 */
#include "tw-core/flags/flag_key.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <system_error>

#include "tw-core/engine/engine_profile.hpp"

namespace tw::core::flags {

namespace {

constexpr std::string_view kPackMark = "@npc/";

// One optional "+" then digits only; from_chars itself takes no sign for an
// unsigned type, so "++1" and "+-1" fail.
std::optional<std::uint16_t> key_u16(std::string_view text, int base) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint16_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // from_chars stops quietly at the first character it cannot use, so the end check is what
  // refuses "12x". A value above 65535 fails through ec.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::uint16_t usable_flag_count(std::uint32_t profile_count) {
  // The clamp comes before the narrowing, so a huge profile count is capped and does not wrap.
  return static_cast<std::uint16_t>(std::clamp(profile_count, engine::min_flag_count, engine::max_flag_count));
}

std::uint16_t event_flag_count() { return usable_flag_count(engine::engine_profile()->flag_count); }

std::optional<FlagKey> parse_flag_key(std::string_view key) { return parse_flag_key(key, event_flag_count()); }

std::optional<FlagKey> parse_flag_key(std::string_view key, std::uint16_t flag_count) {
  FlagKey out;
  std::string_view flag_part = key;
  if (const auto at = key.find(kPackMark); at != std::string_view::npos) {
    flag_part = key.substr(0, at);
    out.pack = key_u16(key.substr(at + kPackMark.size()), 10);
    // Once the mark is present a valid number must follow it; "0x041@npc/" is refused, not read as
    // a key without a pack.
    if (!out.pack) return std::nullopt;
  }
  if (!flag_part.starts_with("0x")) return std::nullopt;
  const auto flag = key_u16(flag_part.substr(2), 16);
  if (!flag || *flag >= flag_count) return std::nullopt;
  out.flag = *flag;
  return out;
}

std::string flag_hex(std::uint16_t flag) { return fmt::format("{:03X}", flag); }

std::string format_flag_key(const FlagKey& key) {
  std::string out = "0x" + flag_hex(key.flag);
  if (key.pack) out += fmt::format("{}{}", kPackMark, *key.pack);
  return out;
}

}  // namespace tw::core::flags
