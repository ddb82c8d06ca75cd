#include "tw-core/engine/text_ids.hpp"

#include <charconv>
#include <system_error>

namespace tw::core::engine {
namespace {

bool is_unicode_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

// Length of the space character at the start of `s`, or 0.
std::size_t leading_space(std::string_view s) {
  if (s.empty()) return 0;
  const auto c0 = static_cast<unsigned char>(s[0]);
  std::size_t len = c0 < 0x80 ? 1 : c0 >= 0xF0 ? 4 : c0 >= 0xE0 ? 3 : c0 >= 0xC0 ? 2 : 0;
  if (len == 0 || len > s.size()) return 0;
  std::uint32_t cp = len == 1 ? c0 : (c0 & (0x7F >> len));
  for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[k]) & 0x3F);
  return is_unicode_space(cp) ? len : 0;
}

// Length of the space character at the end of `s`, or 0.
std::size_t trailing_space(std::string_view s) {
  for (std::size_t len = 1; len <= 4 && len <= s.size(); ++len) {
    const auto c = static_cast<unsigned char>(s[s.size() - len]);
    if ((c & 0xC0) == 0x80) continue;  // inside the character
    return leading_space(s.substr(s.size() - len)) == len ? len : 0;
  }
  return 0;
}

// Digits in `base` with one optional leading "+", the whole text, within 32 bits.
std::optional<std::uint32_t> parse_digits(std::string_view s, int base) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string_view trim_unicode_space(std::string_view text) {
  while (std::size_t n = leading_space(text)) text.remove_prefix(n);
  while (std::size_t n = trailing_space(text)) text.remove_suffix(n);
  return text;
}

std::optional<std::uint32_t> parse_raw_id(std::string_view text) {
  const std::string_view t = trim_unicode_space(text);
  if (t.starts_with("0x")) return parse_digits(t.substr(2), 16);
  return parse_digits(t, 10);
}

std::optional<std::uint32_t> parse_range_number(std::string_view text) {
  const std::string_view t = trim_unicode_space(text);
  if (t.starts_with("0x") || t.starts_with("0X")) return parse_digits(t.substr(2), 16);
  return parse_digits(t, 10);
}

}  // namespace tw::core::engine
