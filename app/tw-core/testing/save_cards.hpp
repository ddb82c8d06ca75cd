#pragma once
// Memory cards and game saves for tests, written from the public card
// format and the game's save layout, and a card reader of their own that
// checks what the editor writes. None of this shares code with the save
// library it tests.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/bytes/bytes.hpp"

namespace tw::core::testing {

inline constexpr std::size_t kCardImageBytes = 131072;
inline constexpr std::size_t kCardBlockBytes = 8192;
inline constexpr std::string_view kUsaSaveName = "BASLUSP00811KNIGHT";
inline constexpr std::string_view kEuSaveName = "BESLES-01793KNIGHT";

// A 768-byte save slot, filled field by field at the game's offsets.
class SaveSlot {
 public:
  SaveSlot();
  SaveSlot& u8(std::size_t at, std::uint8_t v);
  SaveSlot& u16(std::size_t at, std::uint16_t v);
  SaveSlot& u32(std::size_t at, std::uint32_t v);
  SaveSlot& text(std::size_t at, std::string_view text);  // written as is, no terminator added
  // Event-flag word i (0 to 20) where the game keeps it.
  SaveSlot& flag_word(std::uint32_t i, std::uint32_t v);
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

struct SaveBlockSpec {
  std::uint8_t icon_flag = 0x11;
  Bytes title;  // up to 64 bytes, zero-filled
  std::array<std::uint16_t, 16> palette{};
  std::array<Bytes, 3> icon_frames{};  // up to 128 bytes each
  std::uint32_t header_version = 1;
  bool break_header_sum = false;
  bool break_backup_sum = false;
  SaveSlot slot;
  bool fresh_body_sum = true;  // else the stored sum is left as the slot has it
};

// An 8,192-byte save block: "SC", the icon flag, the title, palette and
// frames, the game header at 0x400 and its copy at 0x480 with their sums,
// the slot at 0xC00 with its body sum, and a non-zero filler in the bytes
// the game leaves alone.
Bytes save_block(const SaveBlockSpec& spec);

// The game header's sum over words 0 to 30, and the slot's body sum, worked
// out here from the layout.
std::uint32_t game_header_sum(ByteSpan header);
std::uint32_t slot_body_sum(ByteSpan block);

// A title of full-width characters, each a two-byte code high byte first.
Bytes title_codes(const std::vector<std::uint16_t>& codes);

// A formatted 128 KiB card: the "MC" header frame and 15 free directory
// frames, all with their XOR sums.
class CardBuilder {
 public:
  CardBuilder();
  // A file of `bytes.size() / 8192` blocks (rounded up) starting at block
  // `first`: frames 0x51, then 0x52 …, 0x53 on the last, linked in order.
  CardBuilder& file(std::uint32_t first, std::string_view name, ByteSpan bytes);
  // One directory frame set by hand; its sum is made right unless `bad_sum`.
  CardBuilder& frame(std::uint32_t block, std::uint32_t state, std::uint32_t size, std::uint16_t link,
                     std::string_view name, bool bad_sum = false);
  const Bytes& image() const { return image_; }

 private:
  Bytes image_;
};

// The card wrapped as the other accepted containers.
Bytes vmp_card(ByteSpan image);
Bytes gme_card(ByteSpan image);

// A card laid out as the emulator's own formatting leaves it: "MC" header
// with its sum, 15 free frames (0xA0, no link), and 20 spare-frame entries.
Bytes emulator_formatted_card();

// What an independent reading of a card finds.
struct CardFile {
  std::uint32_t first = 0;
  std::string name;
  std::uint32_t size = 0;
  std::vector<std::uint32_t> blocks;  // in link order
};
struct CardCheck {
  bool header_ok = false;
  std::uint32_t good_sums = 0;  // directory frames 1 to 15 whose XOR holds
  std::vector<CardFile> files;
  std::vector<std::string> problems;  // empty for a sound card
};
// Reads the header frame, the 15 directory frames with their sums, follows
// each file's links and checks that sizes, states and links agree and every
// file's first block starts with "SC".
CardCheck check_card(ByteSpan image);

// A card with USA saves in blocks 1 ("…KNIGHT00") and 6 ("…KNIGHT05"), a
// European save in block 4 and another game's two-block file in blocks 2-3.
Bytes sample_save_card();

}  // namespace tw::core::testing
