#include "tw-core/flags/reference_key.hpp"

#include <charconv>
#include <system_error>

namespace tw::core::flags {

std::optional<std::uint16_t> flag_reference_number(std::string_view key) {
  while (key.starts_with("0x")) key.remove_prefix(2);
  if (key.starts_with('+')) key.remove_prefix(1);
  // from_chars takes no sign of its own for an unsigned type, so "+-1" and "++1" fail here.
  if (key.empty()) return std::nullopt;
  std::uint16_t value = 0;
  const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), value, 16);
  if (ec != std::errc() || end != key.data() + key.size()) return std::nullopt;
  if (value > kLastReferenceFlag) return std::nullopt;
  return value;
}

}  // namespace tw::core::flags
