#pragma once
// The loadable segments of a little-endian 32-bit MIPS ELF, as the guest
// programs the tests assemble are put into emulated RAM or onto a disc.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tw::remaster::testing {

struct GuestElf {
  std::uint32_t entry = 0;
  std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> segments;  // address, bytes
};

// None when the file can't be read or isn't such an ELF.
std::optional<GuestElf> read_guest_elf(const std::string& path);

}  // namespace tw::remaster::testing
