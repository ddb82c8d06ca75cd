#pragma once
// Keys of the built-in flag reference ("0x001" and so on) as flag numbers.
// Entries past the retail flags, or with keys that do not read, are dropped.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace tw::core::flags {

inline constexpr std::uint16_t kLastReferenceFlag = 0x1FF;

// Every leading "0x" removed, then hexadecimal (either case, one "+" allowed)
// fitting 16 bits and at most 0x1FF; none otherwise.
std::optional<std::uint16_t> flag_reference_number(std::string_view key);

template <class Record>
std::optional<std::pair<std::uint16_t, Record>> flag_reference_key(std::string_view key, Record record) {
  const auto number = flag_reference_number(key);
  if (!number) return std::nullopt;
  return std::pair<std::uint16_t, Record>(*number, std::move(record));
}

}  // namespace tw::core::flags
