/*
 * Decodes an 8,192-byte save block into a SaveInfo. decode_game_save first checks the size and the
 * "SC" mark, then cuts views at fixed offsets and hands them to the helpers, several of which read
 * without a bounds check and so rely on that first step. Checksums never stop the decoding: stored
 * and computed results go into the summary side by side for the caller to judge.
 */
#include "tw-core/save/game_save.hpp"

#include <algorithm>

#include "tw-core/release/release.hpp"

namespace tw::core::save {
namespace {

// Two bytes in UTF-8, so it is appended as a string and can't be pushed as one char.
constexpr std::string_view kMiddleDot = "\xC2\xB7";  // U+00B7

// Handles code points up to U+FFFF, which covers the values title_fullwidth returns; a larger one
// would need a fourth byte. U+3000 becomes E3 80 80.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// The title's codes up to the first 0x0000 (or all 32).
template <class Each>
void for_each_title_code(ByteSpan title, Each&& each) {
  // Caps a long field at 32 codes and drops an odd last byte: 5 bytes give 2 codes.
  const std::size_t n = std::min<std::size_t>(title.size(), kTitleBytes) / 2;
  for (std::size_t i = 0; i < n; ++i) {
    const auto code = static_cast<std::uint16_t>(title[2 * i] << 8 | title[2 * i + 1]);
    if (code == 0) return;
    each(code);
  }
}

std::optional<char> title_ascii(std::uint16_t code) {
  switch (code) {
    case 0x8140: return ' ';
    case 0x8144: return '.';
    case 0x8146: return ':';
    case 0x8149: return '!';
    case 0x815E: return '/';
    case 0x817C: return '-';
    default: break;
  }
  if (code >= 0x824F && code <= 0x8258) return static_cast<char>('0' + (code - 0x824F));
  if (code >= 0x8260 && code <= 0x8279) return static_cast<char>('A' + (code - 0x8260));
  if (code >= 0x8281 && code <= 0x829A) return static_cast<char>('a' + (code - 0x8281));
  return std::nullopt;
}

// Unlike title_ascii, this has an answer for any code: unknown ones become U+30FB, which is also
// what 0x8145 maps to, so the two can't be told apart afterwards. It knows more punctuation as
// well, such as 0x8143.
char32_t title_fullwidth(std::uint16_t code) {
  switch (code) {
    case 0x8140: return 0x3000;
    case 0x8143: return 0xFF0C;
    case 0x8144: return 0xFF0E;
    case 0x8145: return 0x30FB;
    case 0x8146: return 0xFF1A;
    case 0x8148: return 0xFF1F;
    case 0x8149: return 0xFF01;
    case 0x815E: return 0xFF0F;
    case 0x8166: return 0x2019;
    case 0x817B: return 0xFF0B;
    case 0x817C: return 0xFF0D;
    case 0x8195: return 0xFF06;
    default: break;
  }
  if (code >= 0x824F && code <= 0x8258) return 0xFF10 + (code - 0x824F);
  if (code >= 0x8260 && code <= 0x8279) return 0xFF21 + (code - 0x8260);
  if (code >= 0x8281 && code <= 0x829A) return 0xFF41 + (code - 0x8281);
  return 0x30FB;
}

// Neither reader checks its offset; callers must stay inside the 0x300-byte slot.
std::uint16_t slot_u16(ByteSpan slot, std::size_t at) { return load_u16le(slot.data() + at); }
std::uint32_t slot_u32(ByteSpan slot, std::size_t at) { return load_u32le(slot.data() + at); }

// Reads 20 two-byte pairs, 40 bytes in all, so key items at 0x124 end where items begin at 0x14C,
// and those end at the first party record, 0x174. Empty pairs are kept, so an index is still the
// slot's position.
std::vector<SaveItem> read_items(ByteSpan slot, std::size_t at) {
  std::vector<SaveItem> items(20);
  for (std::size_t k = 0; k < items.size(); ++k) items[k] = {slot[at + 2 * k], slot[at + 2 * k + 1]};
  return items;
}

// Offsets below count from the start of the record. A name that fills its 12 bytes needs no zero
// at the end.
PartyMember read_member(ByteSpan slot, std::size_t at) {
  const ByteSpan r = slot.subspan(at, 40);
  PartyMember m;
  m.name = name_field_text(r.first(12));
  m.hp = load_u16le(&r[12]);
  m.pp = load_u16le(&r[14]);
  m.max_hp = load_u16le(&r[16]);
  m.max_pp = load_u16le(&r[18]);
  m.level = load_u16le(&r[20]);
  m.agility = load_u16le(&r[22]);
  m.strength = load_u16le(&r[24]);
  m.power = load_u16le(&r[26]);
  m.pp_growth = load_u16le(&r[28]);
  m.luck = r[30];
  m.weapon_element = r[31];
  m.affinity = load_u32le(&r[32]);
  // Stored as 32 bits and read as signed: 0xFFFFFFFF is -1.
  m.exp = static_cast<std::int32_t>(load_u32le(&r[36]));
  return m;
}

}  // namespace

// The division drops a part-filled word: 543 flags give 16 words, 544 give 17. The cap keeps the
// result at 21 or less, which decode_game_save needs before it dereferences flag_word_offset.
std::uint32_t save_flag_words(std::uint32_t flag_count) { return std::min(flag_count, kMaxFlags) / 32; }

// The words lie in three separate runs: 0 to 15 at 0x2C to 0x68, 16 alone at 0x1E0, and 17 to 20
// at 0x1EC to 0x1F8. Word 18, for example, is at 0x1EC + 4 = 0x1F0.
std::optional<std::size_t> flag_word_offset(std::uint32_t word) {
  if (word <= 15) return 0x2C + 4 * static_cast<std::size_t>(word);
  if (word == 16) return 0x1E0;
  if (word <= 20) return 0x1EC + 4 * static_cast<std::size_t>(word - 17);
  return std::nullopt;
}

std::string name_field_text(ByteSpan field) {
  std::string out;
  for (std::uint8_t b : field) {
    if (b == 0) break;
    if (b >= 0x20 && b <= 0x7E) {
      out.push_back(static_cast<char>(b));
    } else {
      out += kMiddleDot;
    }
  }
  return out;
}

bool save_header_valid(ByteSpan header) {
  if (header.size() < kGameHeaderBytes) return false;
  std::uint32_t sum = 0;
  // The sum wraps at 32 bits and includes the magic. A header of the magic and zeros sums to
  // 0x58285592, so word 31 must hold 0xA7D7AA6D.
  for (std::size_t w = 0; w < 31; ++w) sum += load_u32le(header.data() + 4 * w);
  return load_u32le(header.data()) == kGameHeaderMagic && load_u32le(header.data() + 124) == ~sum;
}

std::uint32_t save_slot_checksum(ByteSpan block) {
  std::uint32_t sum = 0;
  for (std::size_t at = kSlotOffset; at <= kSlotOffset + 0x2F8; at += 4) {
    // Leaving the stored sum out means that writing a fresh sum into the slot doesn't change the
    // result. The loop ends at 0x2F8, so the slot's last word, 0x2FC, isn't covered.
    if (at == kSlotOffset + kBodySumSlotOffset) continue;
    sum += load_u32le(block.data() + at);
  }
  return ~sum;
}

std::string decode_save_title(ByteSpan title) {
  std::string out;
  for_each_title_code(title, [&](std::uint16_t code) {
    if (const auto c = title_ascii(code)) {
      out.push_back(*c);
    } else {
      out += kMiddleDot;
    }
  });
  return out;
}

std::string decode_save_title_fullwidth(ByteSpan title) {
  std::string out;
  for_each_title_code(title, [&](std::uint16_t code) { append_utf8(out, title_fullwidth(code)); });
  return out;
}

std::vector<std::uint8_t> decode_icon_frame(ByteSpan block, std::uint32_t frame) {
  std::vector<std::uint8_t> out(kIconRgbaBytes, 0);
  // A bad frame number or a block under 512 bytes gives a fully transparent icon of the usual
  // size, so callers needn't test for an empty result. Room for three frames is required even when
  // frame 0 is asked for.
  if (frame > 2 || block.size() < 0x80 + 128 * 3) return out;
  std::array<std::array<std::uint8_t, 4>, 16> palette{};
  for (std::size_t k = 0; k < 16; ++k) {
    const std::uint16_t v = load_u16le(block.data() + 0x60 + 2 * k);
    // A zero entry stays transparent. 0x8000 is not zero, so it comes out as opaque black.
    if (v == 0) continue;
    // Spreads 5 bits over 8 so that both ends are reached: 0 stays 0, 4 gives 32 + 1 = 33, and 31
    // gives 248 + 7 = 255.
    const auto widen = [](unsigned c) { return static_cast<std::uint8_t>(c * 8 + c / 4); };
    palette[k] = {widen(v & 0x1F), widen((v >> 5) & 0x1F), widen((v >> 10) & 0x1F), 255};
  }
  const std::size_t at = 0x80 + 128 * static_cast<std::size_t>(frame);
  for (std::size_t i = 0; i < 128; ++i) {
    const std::uint8_t b = block[at + i];
    // One byte holds two pixels, the low nibble on the left, so 128 bytes fill 128 x 8 = 1,024
    // bytes.
    std::copy_n(palette[b & 0x0F].begin(), 4, out.begin() + static_cast<std::ptrdiff_t>(8 * i));
    std::copy_n(palette[b >> 4].begin(), 4, out.begin() + static_cast<std::ptrdiff_t>(8 * i + 4));
  }
  return out;
}

// 0 stands for "no number" as well as for a written zero. One '+' before the digits is allowed; a
// second one, or any other character that isn't a digit, gives 0.
std::uint32_t save_file_number(std::string_view file_name) {
  constexpr std::size_t kPrefix = 18;
  if (file_name.size() <= kPrefix) return 0;
  const bool ours = std::any_of(release::kReleases.begin(), release::kReleases.end(),
                                [&](const release::ReleaseInfo& r) { return file_name.starts_with(r.save_name); });
  if (!ours) return 0;
  std::string_view rest = file_name.substr(kPrefix);
  if (rest.starts_with('+')) rest.remove_prefix(1);
  if (rest.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Tested after each digit, so the 64-bit value can't overflow however long the name is.
    // 4294967295 passes and 4294967296 gives 0.
    if (value > 0xFFFFFFFFull) return 0;
  }
  return static_cast<std::uint32_t>(value);
}

std::optional<SaveInfo> decode_game_save(std::uint32_t block, std::string_view file_name, ByteSpan bytes,
                                         std::uint32_t flag_count) {
  // The size test must come first: it guards the two byte reads beside it and the views cut below.
  if (bytes.size() < kBlockBytes || bytes[0] != 'S' || bytes[1] != 'C') return std::nullopt;
  const ByteSpan header = bytes.subspan(kHeaderOffset, kGameHeaderBytes);
  const ByteSpan backup = bytes.subspan(kBackupHeaderOffset, kGameHeaderBytes);
  const ByteSpan slot = bytes.subspan(kSlotOffset, kSlotBytes);
  const ByteSpan title = bytes.subspan(kTitleOffset, kTitleBytes);

  SaveInfo s;
  s.block = block;
  s.file_name = std::string(file_name);
  s.title = decode_save_title(title);
  s.title_fw = decode_save_title_fullwidth(title);
  s.file_no = save_file_number(file_name);
  s.icon_rgba = decode_icon_frame(bytes, 0);
  std::uint32_t frames = bytes[2] & 0x0F;
  // The low nibble is the frame count, held to 1 to 3: 0x12 gives 2, 0x10 gives 1 and 0x17 gives
  // 3. The list therefore has at least frame 0, the same picture as icon_rgba.
  frames = std::clamp<std::uint32_t>(frames, 1, 3);
  for (std::uint32_t f = 0; f < frames; ++f) s.icon_frames.push_back(decode_icon_frame(bytes, f));
  s.slot.assign(slot.begin(), slot.end());
  s.header_ok = save_header_valid(header);
  s.backup_ok = save_header_valid(backup);
  // Says nothing about validity: two headers broken in the same way still compare equal.
  s.backup_equal = std::equal(header.begin(), header.end(), backup.begin());
  s.header_magic = load_u32le(header.data());
  s.header_version = load_u32le(header.data() + 4);
  s.header_sum = load_u32le(header.data() + 124);
  s.body_sum = slot_u32(slot, kBodySumSlotOffset);
  s.body_sum_fresh = save_slot_checksum(bytes);
  s.level = slot_u16(slot, 0x002);
  s.location_index = slot[0x028];
  const std::uint32_t words = save_flag_words(flag_count);
  for (std::uint32_t i = 0; i < words; ++i) {
    const std::uint32_t w = slot_u32(slot, *flag_word_offset(i));
    for (std::uint32_t b = 0; b < 32; ++b) {
      // Flags come out in ascending order; word 15, bit 1 is flag 32 * 15 + 1 = 481.
      if (w >> b & 1) s.flags_set.push_back(static_cast<std::uint16_t>(32 * i + b));
    }
  }
  for (std::uint32_t t = 0; t < kToyCount; ++t) {
    // 96 toys fill three words from 0x6C, ending where rubies begin. Toy 66 is bit 2 of the word
    // at 0x74.
    if (slot_u32(slot, 0x6C + 4 * (t / 32)) >> (t % 32) & 1) s.toys_owned.push_back(static_cast<std::uint16_t>(t));
  }
  s.rubies = slot_u32(slot, 0x078);
  s.third_name = name_field_text(slot.subspan(0x07C, 12));
  s.map = slot_u16(slot, 0x088);
  for (std::size_t k = 0; k < 3; ++k) s.position[k] = static_cast<std::int16_t>(slot_u16(slot, 0x08A + 2 * k));
  s.objective.assign(slot.begin() + 0x094, slot.begin() + 0x0FC);
  s.play_frames = slot_u32(slot, 0x0FC);
  s.steps = slot_u32(slot, 0x100);
  s.location = name_field_text(slot.subspan(0x104, 20));
  s.key_items = read_items(slot, 0x124);
  s.items = read_items(slot, 0x14C);
  // Both records are read whether or not they are filled in, so party has two entries for any
  // decoded save.
  s.party = {read_member(slot, 0x174), read_member(slot, 0x19C)};
  return s;
}

}  // namespace tw::core::save
