/*
 * Turns plain field values into the little-endian bytes of the game's files. GameExeTables gathers
 * patches of RAM address and bytes; its row and text methods all go through bytes_at, and nothing
 * is laid out until exe() builds a standalone image or apply() hands the patches to a DiscBuilder.
 * The overlay, ghost, toy and enemy builders are independent of it: each starts from a filled
 * buffer and writes fields at fixed offsets, so whatever a caller leaves out keeps the fill.
 * open_game_data_disc takes the finished disc and runs the real parsers over it.
 */
#include "tw-core/testing/gamedata_builders.hpp"

#include "tw-core/testing/containers.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tw::core::testing {
namespace {

// Bytes before the text in a PS-X EXE. An address maps to file offset address - load address +
// 2048, so 0x801B5614 is at 0x1A5E14.
constexpr std::uint32_t kHeader = 2048;

// Indexing is unchecked here and in put_u32: the caller must have sized the buffer to hold the
// whole value.
void put_u16(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put_u32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (unsigned k = 0; k < 4; ++k) b[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}

}  // namespace

GameExeTables& GameExeTables::bytes_at(std::uint32_t address, Bytes bytes) {
  patches_.emplace_back(address, std::move(bytes));
  return *this;
}

GameExeTables& GameExeTables::words_at(std::uint32_t address, const std::vector<std::uint32_t>& words) {
  Bytes b(words.size() * 4);
  for (std::size_t i = 0; i < words.size(); ++i) put_u32(b, 4 * i, words[i]);
  return bytes_at(address, std::move(b));
}

GameExeTables& GameExeTables::text(std::uint32_t address, std::string_view text) {
  Bytes b(text.begin(), text.end());
  b.push_back(0);
  return bytes_at(address, std::move(b));
}

// Rows are 20 bytes apart, so row 3 lands at 0x801B5614 + 60 = 0x801B5650. The signed val2 keeps
// its bit pattern: -1 is stored as 0xFF.
GameExeTables& GameExeTables::item(std::uint32_t row, const ItemRowBytes& f, std::uint32_t table) {
  Bytes b(20);
  put_u32(b, 0, f.name);
  put_u16(b, 4, f.price);
  put_u16(b, 6, f.cls);
  b[8] = f.stat;
  b[9] = f.val;
  b[10] = f.stat2;
  b[11] = static_cast<std::uint8_t>(f.val2);
  put_u16(b, 12, f.elem);
  put_u16(b, 14, f.unused);
  put_u32(b, 16, f.desc);
  return bytes_at(table + 20 * row, std::move(b));
}

// Rows are 24 bytes apart: row 2 lands at 0x801B6A10.
GameExeTables& GameExeTables::toy(std::uint32_t row, const ToyRowBytes& f) {
  Bytes b(24);
  put_u32(b, 0, f.name);
  put_u16(b, 4, f.pp);
  put_u16(b, 6, f.hp);
  put_u16(b, 8, f.max_hp);
  b[10] = f.row_byte;
  b[11] = f.category;
  put_u16(b, 12, f.flags);
  put_u16(b, 14, f.target);
  put_u32(b, 16, f.fx);
  put_u32(b, 20, f.desc);
  return bytes_at(0x801B69E0 + 24 * row, std::move(b));
}

// Fixing the length at 80 pads a short block with zeros and cuts a long one, so the patch always
// ends at 0x801B557C.
GameExeTables& GameExeTables::templates(Bytes bytes) {
  bytes.resize(80);
  return bytes_at(0x801B552C, std::move(bytes));
}

// None has two causes: the build defined no path, or the file at that path can't be opened when
// the test runs.
std::optional<Bytes> assembled_growth_code() {
#ifdef TW_GAMEDATA_GROWTH_BIN
  std::ifstream in(TW_GAMEDATA_GROWTH_BIN, std::ios::binary);
  if (!in) return std::nullopt;
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
#else
  return std::nullopt;
#endif
}

// On false no patch has been added, so the other tables stay usable.
bool GameExeTables::growth_code() {
  auto blob = assembled_growth_code();
  if (!blob) return false;
  bytes_at(0x8017D808, std::move(*blob));
  return true;
}

// The first pass finds the highest end address so that the buffer is sized once and the copies of
// the second pass fit. With no patches, a min_end of 0x80010010 gives 16 zero bytes of text after
// the header.
Bytes GameExeTables::exe(std::uint32_t min_end) const {
  std::uint32_t end = std::max(min_end, kGameExeLoadAddress);
  for (const auto& [address, bytes] : patches_) {
    end = std::max<std::uint32_t>(end, address + static_cast<std::uint32_t>(bytes.size()));
  }
  Bytes out(kHeader + (end - kGameExeLoadAddress), 0);
  std::memcpy(out.data(), "PS-X EXE", 8);
  put_u32(out, 16, kGameExeLoadAddress);                       // entry pc
  put_u32(out, 24, kGameExeLoadAddress);                       // load address
  put_u32(out, 28, static_cast<std::uint32_t>(out.size() - kHeader));  // text size
  for (const auto& [address, bytes] : patches_) {
    // The offset below is unsigned: a lower address would wrap to a huge one, so it is refused
    // before the copy.
    if (address < kGameExeLoadAddress) throw std::invalid_argument("address below the load address");
    std::copy(bytes.begin(), bytes.end(), out.begin() + kHeader + (address - kGameExeLoadAddress));
  }
  return out;
}

release::BootExe GameExeTables::boot_exe(std::shared_ptr<const layout::Layout> layout, std::uint32_t min_end) const {
  release::BootExe exe;
  // The local variable hides the method of the same name, hence this->. The fields below repeat
  // what exe() wrote into the header and must change together with it.
  exe.bytes = this->exe(min_end);
  exe.layout = std::move(layout);
  exe.load_address = kGameExeLoadAddress;
  exe.entry_pc = kGameExeLoadAddress;
  exe.text_size = static_cast<std::uint32_t>(exe.bytes.size() - kHeader);
  return exe;
}

DiscBuilder& GameExeTables::apply(DiscBuilder& disc) const {
  // The file table's RAM address becomes a file offset by the same rule exe() uses for patches.
  disc.table_offset(DiscBuilder::default_table_address(ReleaseId::Usa) - kGameExeLoadAddress + kHeader);
  for (const auto& [address, bytes] : patches_) disc.exe_bytes_at(address, bytes);
  return disc;
}

Bytes shop_overlay(const std::vector<Bytes>& lists, const std::vector<std::size_t>& list_of_shop,
                   std::uint32_t align, std::size_t size) {
  // A size under 0x1DE00 is raised to it, which keeps the 252-byte pool but leaves no room for
  // pointers.
  Bytes out(std::max<std::size_t>(size, 0x1DE00), 0);
  std::vector<std::uint32_t> at;
  std::uint32_t pos = 0x1DD04;
  for (const Bytes& list : lists) {
    at.push_back(pos);
    std::copy(list.begin(), list.end(), out.begin() + pos);
    // The extra byte is the list's terminator, already zero from the fill.
    pos += static_cast<std::uint32_t>(list.size() + 1);
    // Rounds up relative to the pool's start, not to the file. With align 4, a 2-byte list ends at
    // pool offset 3 and the next starts at 4. align must not be 0.
    pos = (pos - 0x1DD04 + align - 1) / align * align + 0x1DD04;
  }
  // Pointers that would not fit whole are left out; the default size holds exactly 23.
  for (std::size_t i = 0; i < list_of_shop.size() && 0x1DE00 + 4 * i + 4 <= out.size(); ++i) {
    // Stored as RAM addresses: the first list is at 0x801DF000 + 0x1DD04 = 0x801FCD04. Shops may
    // share a list; an index with no list throws std::out_of_range.
    put_u32(out, 0x1DE00 + 4 * i, 0x801DF000 + at.at(list_of_shop[i]));
  }
  return out;
}

// Entries past the end of `size` are left out. The remap has room for 206 entries before the
// pointer list, which is written second and wins where they overlap.
Bytes drop_overlay(const std::vector<std::uint16_t>& remap, const std::vector<std::uint32_t>& pointers,
                   std::size_t size) {
  Bytes out(size, 0);
  for (std::size_t c = 0; c < remap.size() && 0x1EAFC + 2 * c + 2 <= out.size(); ++c) {
    put_u16(out, 0x1EAFC + 2 * c, remap[c]);
  }
  for (std::size_t i = 0; i < pointers.size() && 0x1EC98 + 4 * i + 4 <= out.size(); ++i) {
    put_u32(out, 0x1EC98 + 4 * i, pointers[i]);
  }
  return out;
}

// Five bytes a record, the level last: id 7 fills bytes 35 to 39. Ids up to 127 stay below the
// zones at 640.
GhostTable& GhostTable::species(std::uint32_t id, std::array<std::uint8_t, 4> group, std::uint8_t level) {
  std::copy(group.begin(), group.end(), table_.begin() + 5 * id);
  table_.at(5 * id + 4) = level;
  return *this;
}

// Thirteen bytes a record: zone 5 starts at 705, and 256 zones end exactly where the story battles
// begin.
GhostTable& GhostTable::zone(std::uint32_t id, const std::array<std::array<std::uint8_t, 2>, 5>& pairs,
                             std::uint8_t arena, std::uint8_t flags, std::uint8_t area) {
  const std::size_t at = 640 + 13 * id;
  for (std::size_t k = 0; k < 5; ++k) {
    table_.at(at + 2 * k) = pairs[k][0];
    table_.at(at + 2 * k + 1) = pairs[k][1];
  }
  table_.at(at + 10) = arena;
  table_.at(at + 11) = flags;
  table_.at(at + 12) = area;
  return *this;
}

// Nine bytes a record counted from id 0x100: 0x105 starts at 3968 + 45 = 4013, and 0x13F ends the
// table at 4544.
GhostTable& GhostTable::story(std::uint32_t id, const std::array<std::array<std::uint8_t, 2>, 3>& formation,
                              std::uint8_t arena, std::uint8_t flags, std::uint8_t area) {
  const std::size_t at = 3968 + 9 * (id - 0x100);
  for (std::size_t k = 0; k < 3; ++k) {
    table_.at(at + 2 * k) = formation[k][0];
    table_.at(at + 2 * k + 1) = formation[k][1];
  }
  table_.at(at + 6) = arena;
  table_.at(at + 7) = flags;
  table_.at(at + 8) = area;
  return *this;
}

Bytes ghost_npc(std::uint32_t t, const GhostTable& table, std::size_t tail) {
  Bytes out(std::max<std::size_t>(t, 36), 0x5A);
  for (std::size_t i = 0; i < 32; ++i) out[i] = static_cast<std::uint8_t>(0xA0 + i);
  put_u32(out, 32, t);
  // The buffer was at least 36 bytes so that T could be written. Cutting it to t makes the table
  // start exactly there, even when t is shorter than the header.
  out.resize(t);
  out.insert(out.end(), table.bytes().begin(), table.bytes().end());
  out.insert(out.end(), tail, 0xEE);
  return out;
}

Bytes toy_ability_section(const ToyFileSpec& spec) {
  Bytes s(168, 0);
  for (std::size_t k = 0; k < 3; ++k) {
    const ToyPhaseBytes& p = spec.phases[k];
    const std::size_t at = 44 * k;
    // Longer names are cut and shorter ones zero-padded; a full 20-byte name has no terminator.
    std::copy_n(p.name.begin(), std::min<std::size_t>(p.name.size(), 20), s.begin() + at);
    s[at + 20] = p.flag;
    s[at + 21] = 0xD1;  // the two bytes no reader looks at
    s[at + 22] = 0xD2;
    s[at + 23] = p.attr;
    put_u32(s, at + 24, p.resist);
    put_u16(s, at + 28, p.status);
    put_u16(s, at + 30, p.target);
    put_u32(s, at + 32, static_cast<std::uint32_t>(p.min));
    put_u32(s, at + 36, static_cast<std::uint32_t>(p.max));
    s[at + 40] = p.timing;
    s[at + 41] = p.kind;
    put_u16(s, at + 42, p.effect);
  }
  put_u32(s, 132, spec.unk84);
  put_u16(s, 136, spec.legacy_id);
  for (std::size_t k = 0; k < 3; ++k) put_u16(s, 138 + 2 * k, spec.dims[k]);
  for (std::size_t k = 0; k < 6; ++k) put_u16(s, 144 + 2 * k, spec.slots[k]);
  put_u16(s, 156, spec.empty_mark);
  s.insert(s.end(), spec.sequence_data.begin(), spec.sequence_data.end());
  return s;
}

Bytes toy_file(const ToyFileSpec& spec) {
  // Position in this list is the section number, so the empty entries must stay to keep the later
  // sections in place.
  return offset_table_file({spec.poses, toy_ability_section(spec), {}, {}, spec.effect_model, {}, spec.texture,
                            spec.model});
}

Bytes enemy_file(const EnemyFileSpec& spec) {
  const unsigned e = spec.name_extension;
  // The fixed fields end with the six scr values at 308 + e, 12 bytes long.
  std::size_t size = 320 + e;
  for (const auto& [v, records] : spec.lists) {
    // Grows to the furthest list end, counting the closing record. Two records at v = 0 with e = 0
    // need 326 + 14 × 3 = 368 bytes.
    size = std::max<std::size_t>(size, 326 + e + v + 14 * (records.size() + (spec.unterminated ? 0 : 1)));
  }
  size = std::max(size, spec.section_size);
  Bytes s(size, 0);
  put_u16(s, 0, spec.species);
  std::copy_n(spec.name.begin(), std::min<std::size_t>(spec.name.size(), 20 + e), s.begin() + 2);
  for (unsigned k = 0; k < 4; ++k) put_u16(s, 26 + e + 2 * k, spec.dims[k]);
  put_u16(s, 38 + e, spec.level);
  put_u16(s, 40 + e, static_cast<std::uint16_t>(spec.hp_base));
  for (unsigned k = 0; k < 4; ++k) put_u16(s, 42 + e + 2 * k, static_cast<std::uint16_t>(spec.bonus[k]));
  put_u16(s, 58 + e, static_cast<std::uint16_t>(spec.gold));
  put_u16(s, 60 + e, static_cast<std::uint16_t>(spec.exp));
  put_u16(s, 62 + e, spec.drop_b);
  put_u16(s, 64 + e, spec.drop_a);
  for (unsigned k = 0; k < 6; ++k) {
    const Bytes& name = spec.attack_names[k];
    // Each attack takes 32 bytes, with its name 2 bytes in; the rest stays zero.
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 20), s.begin() + 68 + e + 32 * k + 2);
  }
  for (unsigned k = 0; k < 6; ++k) put_u16(s, 308 + e + 2 * k, spec.scr[k]);
  // The closing record is not written: it is the zero fill that the size above made room for.
  for (const auto& [v, records] : spec.lists) {
    std::size_t at = 326 + e + v;
    for (const auto& rec : records) {
      for (unsigned k = 0; k < 7; ++k) put_u16(s, at + 2 * k, rec[k]);
      at += 14;
    }
  }
  Bytes out(spec.profile_offset, 0);
  // A profile offset under 28 leaves no room for the pointer, so none is written.
  if (out.size() >= 28) put_u32(out, 24, spec.profile_offset);
  out.insert(out.end(), s.begin(), s.end());
  return out;
}

// Any failed step throws std::runtime_error with the parser's own message.
std::unique_ptr<GameDataDisc> open_game_data_disc(BuiltDisc built) {
  auto image = built.memory_image();
  if (!image) throw std::runtime_error(image.error().message());
  auto exe = release::parse_boot_exe(built.exe_extent.lba, built.exe);
  if (!exe) throw std::runtime_error(exe.error().message());
  auto table = fs::read_file_table(*exe, built.sectors);
  if (!table) throw std::runtime_error(table.error().message());
  // The moves come last because the steps above still read `built` and the executable.
  return std::unique_ptr<GameDataDisc>(
      new GameDataDisc{std::move(built), std::move(*image), std::move(*exe), std::move(*table)});
}

}  // namespace tw::core::testing
