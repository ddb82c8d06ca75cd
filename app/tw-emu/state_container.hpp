#pragma once
// The container around a machine state kept in a `.twemu` file:
//
//   "TWEMU" 00 00 02 | identity length L (u32 LE) | identity (UTF-8)
//   | frame (u64 LE) | machine state bytes to the end
//
// The identity names the emulator core and the boot executable; a state only
// loads into a game with the same identity.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tw::emu {

inline constexpr std::size_t kStateMagicSize = 8;
// No container the editor writes comes near this: a saved machine is its
// memory blocks (RAM, VRAM, sound RAM: some 3.6 MB), the MDEC input queue
// (at most 2 MiB) and small rings. A bigger file is refused unread.
inline constexpr std::uint64_t kLargestStateFileBytes = 64ull << 20;

struct StateContents {
  std::uint64_t frame = 0;
  std::span<const std::uint8_t> state;  // the tail of the container it was read from
};

// The core version, ";exe=", and the 64-bit FNV-1a hash of the boot
// executable as 16 lower-case hex digits.
std::string state_identity(std::string_view core_version, std::span<const std::uint8_t> exe);

std::vector<std::uint8_t> write_state_header(std::string_view identity, std::uint64_t frame,
                                             std::span<const std::uint8_t> state);

// Checks the magic, the identity against `expected_identity`, and the room
// for the frame, in that order; each failure is one fixed text.
std::expected<StateContents, std::string> read_state_header(std::span<const std::uint8_t> data,
                                                            std::string_view expected_identity);

}  // namespace tw::emu
