#pragma once
// Event flags as the editor writes them: "0x081" for a flag of the whole game,
// "0x001@npc/1" for a scratch flag of one NPC pack.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tw::core::flags {

// Flags below this one are reused by every area, so a name for one belongs to a pack.
inline constexpr std::uint16_t kScratchFlagEnd = 0x040;

// The active engine profile's flag count held to 512..672, read afresh on
// every call (mounting a base changes it).
std::uint16_t event_flag_count();
// A profile's flag count held to 512..672.
std::uint16_t usable_flag_count(std::uint32_t profile_count);

struct FlagKey {
  std::uint16_t flag = 0;
  std::optional<std::uint16_t> pack;

  friend bool operator==(const FlagKey&, const FlagKey&) = default;
};

// "0x" then hexadecimal (either case, one "+" allowed, any leading zeros),
// optionally "@npc/" then decimal (one "+" allowed); both fit 16 bits and the
// flag is below event_flag_count(). Nothing is trimmed.
std::optional<FlagKey> parse_flag_key(std::string_view key);
// The same against a given number of usable flags.
std::optional<FlagKey> parse_flag_key(std::string_view key, std::uint16_t flag_count);

// "0x" and at least three upper-case hex digits, then "@npc/{pack}" when it has one.
std::string format_flag_key(const FlagKey& key);

// At least three upper-case hex digits, no prefix ("1FF", "03F").
std::string flag_hex(std::uint16_t flag);

}  // namespace tw::core::flags
