// Seeds for the save-edit target: edits that are taken (16 and 21 flag
// words, blocks 1 and 6) and ones refused (a long name, save point 22).

#include "fuzz_seeds.hpp"

namespace {

using tw::fuzz_seeds::put_u16le;
using tw::fuzz_seeds::put_u32le;

// Writes the bytes in the order the target's Cursor reads them; a field added or moved there must
// be added or moved here. The first byte is added to 512 for the flag count, so 160 gives 672.
std::vector<std::uint8_t> edit(std::uint8_t flags_extra, std::uint8_t pick, std::string_view knight,
                               std::uint8_t save_point, std::uint8_t words) {
  std::vector<std::uint8_t> out{flags_extra, pick};
  for (std::string_view name : {knight, std::string_view("Baby"), std::string_view("")}) {
    out.push_back(static_cast<std::uint8_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
  }
  put_u32le(out, 1000);
  put_u32le(out, 216000 * 3);
  put_u32le(out, 77);
  put_u16le(out, 4);
  for (int i = 0; i < 3; ++i) put_u16le(out, 0xFFF0);
  out.push_back(save_point);
  // The target adds 14 back, so 16 words are stored as 2 and 21 as 7.
  out.push_back(static_cast<std::uint8_t>(words - 14));
  for (int i = 0; i < words; ++i) put_u32le(out, 0x01010101u * static_cast<std::uint32_t>(i));
  out.push_back(1);  // three toy words
  for (int i = 0; i < 3; ++i) put_u32le(out, 0x80000001u);
  out.push_back(1);  // twenty item slots
  for (int i = 0; i < 20; ++i) {
    out.push_back(static_cast<std::uint8_t>(i & 1));
    out.push_back(static_cast<std::uint8_t>(i + 1));
  }
  return out;
}

}  // namespace

TW_FUZZ_SEEDS(save_edit) {
  // Bytes left after the edit are laid over the start of the chosen block.
  auto with_block = edit(0, 0x10, "Knight", 9, 16);
  with_block.insert(with_block.end(), {'S', 'C', 0x13, 0});
  // Pick 0x10 chooses block 1 and 0x90 block 6. "Sir Lancelot" has exactly 12 characters and 21 is
  // the last save point, so block6_672 sits on the limits.
  return {{"block1", edit(0, 0x10, "Knight", 9, 16)},
          {"block6_672", edit(160, 0x90, "Sir Lancelot", 21, 21)},
          {"long_name", edit(0, 0x10, "A name too long", 3, 16)},
          {"point22", edit(0, 0x10, "K", 22, 16)},
          {"overlay", with_block}};
}
