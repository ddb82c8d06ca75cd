/*
 * Reads the whole file into memory, checks its identity, then copies out each loadable segment
 * with its virtual address. A file that can't be opened reads as empty and fails the size test.
 */
#include "testing/guest_elf.hpp"

#include <fstream>
#include <iterator>

namespace tw::remaster::testing {

std::optional<GuestElf> read_guest_elf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto u16 = [&](std::size_t at) { return static_cast<std::uint32_t>(f[at] | (f[at + 1] << 8)); };
  const auto u32 = [&](std::size_t at) { return u16(at) | (u16(at + 2) << 16); };
  // The size test comes first because u16 and u32 index without bounds checks; 52 bytes cover
  // every header field read below.
  if (f.size() < 52 || f[0] != 0x7F || f[1] != 'E' || f[2] != 'L' || f[3] != 'F' || f[4] != 1 || f[5] != 1 ||
      u16(18) != 8) {
    return std::nullopt;
  }
  GuestElf elf;
  elf.entry = u32(24);
  const std::uint32_t phoff = u32(28);
  const std::uint32_t phentsize = u16(42);
  const std::uint32_t phnum = u16(44);
  for (std::uint32_t i = 0; i < phnum; ++i) {
    const std::size_t ph = std::size_t{phoff} + std::size_t{i} * phentsize;
    if (ph + 32 > f.size()) return std::nullopt;
    if (u32(ph) != 1) continue;  // PT_LOAD
    const std::uint32_t offset = u32(ph + 4);
    const std::uint32_t vaddr = u32(ph + 8);
    const std::uint32_t filesz = u32(ph + 16);
    // Only the bytes held in the file are taken; any larger memory size is not read, so no zero
    // tail is added.
    if (std::size_t{offset} + filesz > f.size()) return std::nullopt;
    elf.segments.emplace_back(vaddr, std::vector<std::uint8_t>(f.begin() + offset, f.begin() + offset + filesz));
  }
  return elf;
}

}  // namespace tw::remaster::testing
