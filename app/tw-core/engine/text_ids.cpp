/*
 * Turns id text into a 32-bit number: both public readers trim the text, choose base 16 or 10 by
 * its prefix and leave the digits to parse_digits.
 */
#include "tw-core/engine/text_ids.hpp"

#include <charconv>
#include <system_error>

#include "tw-core/disc/utf8.hpp"

namespace tw::core::engine {
namespace {

// Digits in `base` with one optional leading "+", the whole text, within 32 bits.
std::optional<std::uint32_t> parse_digits(std::string_view s, int base) {
  // from_chars takes no leading plus, so one is dropped; "++5" still fails.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
  // Overflow sets ec, while leftovers as in "12a" leave `end` short.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::uint32_t> parse_raw_id(std::string_view text) {
  const std::string_view t = disc::trim_unicode_space(text);
  if (t.starts_with("0x")) return parse_digits(t.substr(2), 16);
  return parse_digits(t, 10);
}

std::optional<std::uint32_t> parse_range_number(std::string_view text) {
  const std::string_view t = disc::trim_unicode_space(text);
  if (t.starts_with("0x") || t.starts_with("0X")) return parse_digits(t.substr(2), 16);
  return parse_digits(t, 10);
}

}  // namespace tw::core::engine
