// Any bytes as a save edit and a save block: the input gives the flag count,
// the block, the edit's fields and then bytes laid over that block of a sample
// card. The block decodes without fault; an edit that is refused leaves the
// card as it was; one that is taken changes only the block's title and the
// slot's edited fields, and leaves a fresh body sum.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "tw-core/json/record.hpp"
#include "tw-core/save/card.hpp"
#include "tw-core/save/game_save.hpp"
#include "tw-core/save/save_edit.hpp"
#include "tw-core/testing/save_cards.hpp"

namespace save = tw::core::save;

namespace {

// Reads the fuzz input from front to back. Past the end it yields zeros, so even an empty input
// makes a whole edit, and the order of the reads below is the input format that the seeds follow.
class Cursor {
 public:
  Cursor(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t u8() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint16_t u16() { return static_cast<std::uint16_t>(u8() | u8() << 8); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(u16() | static_cast<std::uint32_t>(u16()) << 16); }
  std::string text() {
    std::string s;
    // Lengths run from 0 to 15, so names over the 12-byte limit come up as well.
    for (std::uint8_t n = u8() % 16; n > 0; --n) s.push_back(static_cast<char>(u8()));
    return s;
  }
  tw::core::ByteSpan rest() const { return {data_ + std::min(at_, size_), size_ - std::min(at_, size_)}; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Slot ranges no edit writes.
constexpr std::array<std::pair<std::size_t, std::size_t>, 10> kKept = {{{0x000, 0x004},
                                                                         {0x014, 0x028},
                                                                         {0x029, 0x02C},
                                                                         {0x090, 0x0FC},
                                                                         {0x104, 0x123},
                                                                         {0x124, 0x14C},
                                                                         {0x180, 0x19C},
                                                                         {0x1A8, 0x1E0},
                                                                         {0x1E4, 0x1EC},
                                                                         {0x1FC, 0x2F4}}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Built once and copied for each run, so no run sees another's changes.
  static const tw::core::Bytes sample = tw::core::testing::sample_save_card();
  Cursor in(data, size);
  const std::uint32_t flag_count = 512 + in.u8();
  const std::uint8_t pick = in.u8();
  // Most picks go to blocks 1 and 6, where the sample has saves that can be edited. From 0xF0 up
  // the remainder decides: 0xF0 gives 2, 0xFE gives 16 and 0xFF gives 0, so both out-of-range
  // numbers are tried too.
  const std::uint32_t block = pick < 0x80 ? 1 : pick < 0xF0 ? 6 : pick % 17;
  save::SaveEdit edit;
  edit.knight_name = in.text();
  edit.baby_name = in.text();
  edit.third_name = in.text();
  edit.rubies = in.u32();
  edit.play_frames = in.u32();
  edit.steps = in.u32();
  edit.map = in.u16();
  edit.x = static_cast<std::int16_t>(in.u16());
  edit.h = static_cast<std::int16_t>(in.u16());
  edit.z = static_cast<std::int16_t>(in.u16());
  edit.save_point = in.u8();
  // The sizes straddle the accepted ones: 14 to 23 flag words, and below 2 to 4 toy words and 19
  // to 21 items. Too few and too many are both reached.
  edit.flags.resize(14 + in.u8() % 10);
  for (auto& w : edit.flags) w = in.u32();
  edit.toys.resize(2 + in.u8() % 3);
  for (auto& w : edit.toys) w = in.u32();
  edit.items.resize(19 + in.u8() % 3);
  for (auto& item : edit.items) item = {(in.u8() & 1) != 0, in.u8()};

  tw::core::Bytes image = sample;
  const tw::core::ByteSpan over = in.rest();
  // Blocks 0 and 16 skip the overlay, which would spoil the directory or run past the image, and
  // go straight to the refusal.
  if (block >= 1 && block <= 15) {
    std::copy_n(over.begin(), std::min<std::size_t>(over.size(), save::kBlockBytes),
                image.begin() + static_cast<std::ptrdiff_t>(save::kBlockBytes * block));
    const auto s = save::decode_game_save(block, "x", tw::core::ByteSpan(image).subspan(save::kBlockBytes * block, save::kBlockBytes),
                                          flag_count);
    // Turning the save into text makes the run visit the decoded fields as well.
    if (s) (void)tw::core::json::to_text(*s);
  }
  // Taken after the overlay, so the comparisons below see only what write_game_save did.
  const tw::core::Bytes before = image;
  const auto written = save::write_game_save(image, block, edit, flag_count);
  if (!written) {
    if (image != before) std::abort();
    return 0;
  }
  const std::size_t base = save::kBlockBytes * block;
  // Outside the title and the slot every byte of the card must match, the directory and the other
  // blocks included.
  for (std::size_t i = 0; i < image.size(); ++i) {
    const bool title = i >= base + save::kTitleOffset && i < base + save::kTitleOffset + save::kTitleBytes;
    const bool slot = i >= base + save::kSlotOffset && i < base + save::kSlotOffset + save::kSlotBytes;
    if (!title && !slot && image[i] != before[i]) std::abort();
  }
  // The gaps between these ranges are what an edit may write. From 0x14C to 0x180, for example,
  // lie 20 item pairs (40 bytes) and the 12-byte name at 0x174. A new editable field needs its
  // range taken out of kKept, or the run aborts here.
  for (const auto& [from, to] : kKept) {
    if (!std::equal(image.begin() + base + save::kSlotOffset + from, image.begin() + base + save::kSlotOffset + to,
                    before.begin() + base + save::kSlotOffset + from)) {
      std::abort();
    }
  }
  // The directory decides what is written; the block need not begin "SC".
  const tw::core::ByteSpan written_block = tw::core::ByteSpan(image).subspan(base, save::kBlockBytes);
  // The sum is computed again with the stored one already in place, so this also needs the stored
  // value not to alter the result.
  if (save::save_slot_checksum(written_block) !=
      tw::core::load_u32le(written_block.data() + save::kSlotOffset + save::kBodySumSlotOffset)) {
    std::abort();
  }
  return 0;
}
