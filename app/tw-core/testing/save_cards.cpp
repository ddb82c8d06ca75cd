/*
 * Builds memory card images byte by byte and reads them back to check them. A save goes from
 * SaveSlot through save_block, which adds headers and sums, to CardBuilder, which writes the
 * blocks and their directory frames; the container functions then put a header in front.
 * check_card goes the other way, from directory frames along the links to whole files, and gathers
 * what disagrees as text. Each sum covers bytes written earlier, so it has to be worked out after
 * them.
 */
#include "tw-core/testing/save_cards.hpp"

#include <algorithm>
#include <set>

#include <fmt/format.h>

namespace tw::core::testing {
namespace {

constexpr std::size_t kFrame = 128;
constexpr std::size_t kSlotAt = 0xC00;

std::uint32_t get32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
void put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

// XORs the first 127 bytes into the last one. Any later change to the frame needs a new seal. For
// the header frame, 'M' (0x4D) and 'C' (0x43) give 0x0E.
void seal_frame(std::uint8_t* frame) {
  std::uint8_t x = 0;
  for (std::size_t i = 0; i < kFrame - 1; ++i) x ^= frame[i];
  frame[kFrame - 1] = x;
}

// Words 2 to 30 get distinct values (word 2 is 0x02020202), so a misplaced word shows. `broken`
// flips the lowest bit of the sum in word 31, which makes it wrong whatever the content.
Bytes game_header(std::uint32_t version, bool broken) {
  Bytes h(128, 0);
  put32(h.data(), 0x58285592);
  put32(h.data() + 4, version);
  for (std::size_t w = 2; w < 31; ++w) put32(h.data() + 4 * w, 0x01010101u * static_cast<std::uint32_t>(w));
  put32(h.data() + 124, game_header_sum(h) ^ (broken ? 1u : 0u));
  return h;
}

}  // namespace

SaveSlot::SaveSlot() : bytes_(0x300, 0) {}
SaveSlot& SaveSlot::u8(std::size_t at, std::uint8_t v) {
  bytes_.at(at) = v;
  return *this;
}
SaveSlot& SaveSlot::u16(std::size_t at, std::uint16_t v) {
  // Asking `at()` for the last byte of the value and stepping back makes a write that would run
  // over the slot's end throw before it changes anything.
  put16(&bytes_.at(at + 1) - 1, v);
  return *this;
}
SaveSlot& SaveSlot::u32(std::size_t at, std::uint32_t v) {
  put32(&bytes_.at(at + 3) - 3, v);
  return *this;
}
SaveSlot& SaveSlot::text(std::size_t at, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) bytes_.at(at + i) = static_cast<std::uint8_t>(text[i]);
  return *this;
}
// Word 0 lies at 0x2C, word 15 at 0x68, word 17 at 0x1EC and word 20 at 0x1F8.
SaveSlot& SaveSlot::flag_word(std::uint32_t i, std::uint32_t v) {
  // Words 0-15 after the save point byte, word 16 alone, 17-20 after a gap.
  const std::size_t at = i < 16 ? 0x2C + 4 * i : i == 16 ? 0x1E0 : 0x1EC + 4 * (i - 17);
  return u32(at, v);
}

std::uint32_t game_header_sum(ByteSpan header) {
  std::uint32_t sum = 0;
  for (std::size_t w = 0; w < 31; ++w) sum += get32(header.data() + 4 * w);
  return ~sum;
}

// Takes the whole block, not the slot, and adds up the slot's words 0 to 190; the last word, at
// 0x2FC, stays out.
std::uint32_t slot_body_sum(ByteSpan block) {
  std::uint32_t sum = 0;
  for (std::size_t w = 0; w < 191; ++w) {
    // Word 189 holds the sum itself. Skipping it gives the same result before and after the sum is
    // stored.
    if (w == 0x2F4 / 4) continue;
    sum += get32(block.data() + kSlotAt + 4 * w);
  }
  return ~sum;
}

// 0x8266 becomes 0x82 0x66, the opposite byte order to put16.
Bytes title_codes(const std::vector<std::uint16_t>& codes) {
  Bytes out;
  for (std::uint16_t c : codes) {
    out.push_back(static_cast<std::uint8_t>(c >> 8));
    out.push_back(static_cast<std::uint8_t>(c));
  }
  return out;
}

Bytes save_block(const SaveBlockSpec& spec) {
  Bytes b(kCardBlockBytes);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(0x5A ^ (i * 7));
  b[0] = 'S';
  b[1] = 'C';
  b[2] = spec.icon_flag;
  // Zeroes the field first, so that a short title is followed by zeros and not by the filler; the
  // icon frames below do the same.
  std::fill_n(b.begin() + 4, 64, 0);
  std::copy_n(spec.title.begin(), std::min<std::size_t>(spec.title.size(), 64), b.begin() + 4);
  for (std::size_t k = 0; k < 16; ++k) put16(b.data() + 0x60 + 2 * k, spec.palette[k]);
  for (std::size_t f = 0; f < 3; ++f) {
    std::fill_n(b.begin() + 0x80 + 128 * static_cast<std::ptrdiff_t>(f), 128, 0);
    const Bytes& frame = spec.icon_frames[f];
    std::copy_n(frame.begin(), std::min<std::size_t>(frame.size(), 128), b.begin() + 0x80 + 128 * f);
  }
  const Bytes header = game_header(spec.header_version, spec.break_header_sum);
  Bytes backup = game_header(spec.header_version, spec.break_backup_sum);
  std::copy(header.begin(), header.end(), b.begin() + 0x400);
  std::copy(backup.begin(), backup.end(), b.begin() + 0x480);
  std::copy(spec.slot.bytes().begin(), spec.slot.bytes().end(), b.begin() + kSlotAt);
  // Has to follow the copy of the slot, because the sum is read from the block.
  if (spec.fresh_body_sum) put32(b.data() + kSlotAt + 0x2F4, slot_body_sum(b));
  return b;
}

CardBuilder::CardBuilder() : image_(kCardImageBytes, 0) {
  image_[0] = 'M';
  image_[1] = 'C';
  seal_frame(image_.data());
  for (std::uint32_t n = 1; n <= 15; ++n) frame(n, 0xA0, 0, 0xFFFF, "");
}

// Clears the whole frame before filling it, so nothing of an earlier entry survives and a name
// under 20 bytes ends in zeros. `block` runs from 1 to 15, as frame 0 is the card's header.
CardBuilder& CardBuilder::frame(std::uint32_t block, std::uint32_t state, std::uint32_t size, std::uint16_t link,
                                std::string_view name, bool bad_sum) {
  std::uint8_t* f = image_.data() + kFrame * block;
  std::fill_n(f, kFrame, 0);
  put32(f, state);
  put32(f + 4, size);
  put16(f + 8, link);
  std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 20), f + 10);
  seal_frame(f);
  // XOR with a non-zero value can't leave the right sum in place.
  if (bad_sum) f[kFrame - 1] ^= 0x5A;
  return *this;
}

// The caller picks blocks that are free and lie within 1 to 15. Empty `bytes` still take one
// block, and 8,193 bytes take two, with 16,384 as the size in the first frame. Two blocks from
// block 2 give frame 2 state 0x51 and link 2, then frame 3 state 0x53 and link 0xFFFF.
CardBuilder& CardBuilder::file(std::uint32_t first, std::string_view name, ByteSpan bytes) {
  const std::uint32_t blocks =
      std::max<std::uint32_t>(1, static_cast<std::uint32_t>((bytes.size() + kCardBlockBytes - 1) / kCardBlockBytes));
  for (std::uint32_t k = 0; k < blocks; ++k) {
    const std::uint32_t n = first + k;
    const std::uint32_t state = k == 0 ? 0x51 : k + 1 == blocks ? 0x53 : 0x52;
    // Links name the next block as its index from 0 (block n is entry n - 1).
    const std::uint16_t link = k + 1 == blocks ? 0xFFFF : static_cast<std::uint16_t>(n);
    frame(n, state, k == 0 ? blocks * static_cast<std::uint32_t>(kCardBlockBytes) : 0, link, k == 0 ? name : "");
  }
  std::copy(bytes.begin(), bytes.end(), image_.begin() + static_cast<std::ptrdiff_t>(kCardBlockBytes * first));
  return *this;
}

// A 128-byte header goes in front, so a full card comes to 131,200 bytes.
Bytes vmp_card(ByteSpan image) {
  Bytes out(128, 0);
  out[1] = 'P';
  out[2] = 'M';
  out[3] = 'V';
  out[4] = 0x80;
  out.insert(out.end(), image.begin(), image.end());
  return out;
}

// The header here is 0xF40 (3,904) bytes, which makes 134,976 with a full card.
Bytes gme_card(ByteSpan image) {
  Bytes out(0xF40, 0);
  const std::string_view magic = "123-456-STD";
  std::copy(magic.begin(), magic.end(), out.begin());
  out.insert(out.end(), image.begin(), image.end());
  return out;
}

// Writes the sums as plain numbers instead of calling seal_frame, so the card doesn't depend on
// CardBuilder's code.
Bytes emulator_formatted_card() {
  Bytes img(kCardImageBytes, 0);
  img[0] = 'M';
  img[1] = 'C';
  img[0x7F] = 0x0E;
  for (std::size_t n = 1; n <= 15; ++n) {
    img[n * kFrame] = 0xA0;
    img[n * kFrame + 8] = 0xFF;
    img[n * kFrame + 9] = 0xFF;
    // The two 0xFF link bytes cancel out in the XOR, which leaves the state byte 0xA0 as the sum.
    img[n * kFrame + 0x7F] = 0xA0;
  }
  // Six bytes of 0xFF XOR to 0, so the sum byte can stay 0.
  for (std::size_t n = 16; n <= 35; ++n) {
    std::fill_n(img.begin() + static_cast<std::ptrdiff_t>(n * kFrame), 4, 0xFF);
    img[n * kFrame + 8] = 0xFF;
    img[n * kFrame + 9] = 0xFF;
  }
  return img;
}

CardCheck check_card(ByteSpan image) {
  CardCheck out;
  // The offsets below count on a full image, so another size ends the check here.
  if (image.size() != kCardImageBytes) {
    out.problems.push_back(fmt::format("image of {} bytes", image.size()));
    return out;
  }
  auto frame_sum_ok = [&](std::size_t n) {
    std::uint8_t x = 0;
    for (std::size_t i = 0; i < kFrame - 1; ++i) x ^= image[n * kFrame + i];
    return x == image[n * kFrame + kFrame - 1];
  };
  out.header_ok = image[0] == 'M' && image[1] == 'C';
  if (!out.header_ok) out.problems.push_back("no MC header");
  if (!frame_sum_ok(0)) out.problems.push_back("header frame sum");
  std::array<std::uint32_t, 16> state{};
  std::array<std::uint16_t, 16> link{};
  for (std::size_t n = 1; n <= 15; ++n) {
    const std::uint8_t* f = image.data() + n * kFrame;
    state[n] = get32(f);
    link[n] = static_cast<std::uint16_t>(f[8] | f[9] << 8);
    if (frame_sum_ok(n)) {
      ++out.good_sums;
    } else {
      out.problems.push_back(fmt::format("frame {} sum", n));
    }
  }
  // Shared by all files: a block that turns up a second time is either linked from two files or
  // closes a loop. Stopping there also keeps the walk finite.
  std::set<std::uint32_t> claimed;
  for (std::uint32_t n = 1; n <= 15; ++n) {
    if (state[n] != 0x51) continue;
    const std::uint8_t* f = image.data() + n * kFrame;
    CardFile file;
    file.first = n;
    file.size = get32(f + 4);
    for (std::size_t i = 10; i < 31 && f[i] != 0; ++i) file.name.push_back(static_cast<char>(f[i]));
    std::uint32_t at = n;
    for (;;) {
      if (!claimed.insert(at).second) {
        out.problems.push_back(fmt::format("block {} is in two files or a loop", at));
        break;
      }
      file.blocks.push_back(at);
      const std::uint16_t next = link[at];
      if (next == 0xFFFF) {
        // A file of one block keeps state 0x51, so only longer ones have to end on 0x53.
        if (file.blocks.size() > 1 && state[at] != 0x53) {
          out.problems.push_back(fmt::format("file at {} ends on state {:#x}", n, state[at]));
        }
        break;
      }
      // Links count from 0, so 14 names block 15, the last one.
      if (next > 14) {
        out.problems.push_back(fmt::format("block {} links to {}", at, next));
        break;
      }
      at = next + 1u;
      // The state a block should have follows from its own link: 0x53 if it ends the chain,
      // otherwise 0x52. A chain that runs into another file's first block (0x51) is reported here.
      const std::uint32_t want = link[at] == 0xFFFF ? 0x53 : 0x52;
      if (state[at] != want) out.problems.push_back(fmt::format("block {} has state {:#x}", at, state[at]));
    }
    if (file.size != file.blocks.size() * kCardBlockBytes) {
      out.problems.push_back(fmt::format("file at {} says {} bytes for {} blocks", n, file.size, file.blocks.size()));
    }
    if (image[n * kCardBlockBytes] != 'S' || image[n * kCardBlockBytes + 1] != 'C') {
      out.problems.push_back(fmt::format("file at {} has no SC header", n));
    }
    out.files.push_back(std::move(file));
  }
  // Needs the finished `claimed` set, so it comes after every file has been followed.
  for (std::uint32_t n = 1; n <= 15; ++n) {
    if ((state[n] == 0x52 || state[n] == 0x53) && !claimed.contains(n)) {
      out.problems.push_back(fmt::format("block {} continues no file", n));
    }
  }
  return out;
}

// The name prefixes have 18 characters, so with two digits they just fill the 20 bytes a frame
// takes. Blocks 5 and 7 to 15 stay free.
Bytes sample_save_card() {
  auto usa = [](std::string_view knight, std::uint8_t point, std::uint32_t frames) {
    SaveBlockSpec spec;
    spec.title = title_codes({0x8266, 0x8262});
    spec.palette[1] = 0x7FFF;
    spec.icon_frames[0] = Bytes(128, 0x11);
    spec.slot.u16(0x002, 12).u32(0x004, frames).text(0x008, knight).u8(0x028, point).u32(0x0FC, frames);
    spec.slot.text(0x174, knight).text(0x19C, "Baby").u32(0x078, 500).flag_word(0, 0x5);
    return save_block(spec);
  };
  // Two blocks long, so the card also holds a linked chain.
  Bytes other(2 * kCardBlockBytes, 0x33);
  other[0] = 'S';
  other[1] = 'C';
  CardBuilder card;
  card.file(1, fmt::format("{}00", kUsaSaveName), usa("Knight", 9, 16200));
  card.file(2, "BASLUS-00001OTHER", other);
  card.file(4, fmt::format("{}01", kEuSaveName), usa("Ritter", 2, 99));
  card.file(6, fmt::format("{}05", kUsaSaveName), usa("Sir", 21, 21384000));
  return card.image();
}

}  // namespace tw::core::testing
