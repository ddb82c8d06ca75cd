#pragma once
// Numbers as the sentences print them.

#include <cstdint>
#include <string>

namespace tw::core::text {

// 1234567 as "1,234,567".
inline std::string with_commas(std::uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

}  // namespace tw::core::text
