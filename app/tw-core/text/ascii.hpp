#pragma once
// ASCII-only case folding, for names and hex digests: other bytes compare
// as they are.

#include <algorithm>
#include <string_view>

namespace tw::core::text {

constexpr char ascii_lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept {
  return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

}  // namespace tw::core::text
