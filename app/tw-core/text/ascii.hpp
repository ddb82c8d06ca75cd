#pragma once
// ASCII-only case folding, for names and hex digests: other bytes compare
// as they are; and hexadecimal digits of either case.

#include <algorithm>
#include <string>
#include <string_view>

namespace tw::core::text {

constexpr char ascii_lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `s` with A to Z made a to z; every other byte (UTF-8 included) kept.
inline std::string ascii_lowered(std::string_view s) {
  std::string out(s);
  std::ranges::transform(out, out.begin(), ascii_lower);
  return out;
}

constexpr bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept {
  return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

// 0 to 15 for a hexadecimal digit of either case, -1 for any other byte.
constexpr int hex_digit_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace tw::core::text
