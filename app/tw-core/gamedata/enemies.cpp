/*
 * Turns the bytes of an enemy file into an EnemyProfile and maps attack slots to and from JSON.
 * load_enemy_profile takes the file from a source in two range reads, while parse_enemy_file gets
 * it whole from memory. Both find the profile offset at byte 24 and hand the rest of the file to
 * read_enemy_profile. The homes list stays empty here; load_game_tables sets it afterwards.
 */
#include "tw-core/gamedata/enemies.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "tw-core/gamedata/arena_modules.hpp"
#include "tw-core/gamedata/text_fields.hpp"
#include "tw-core/json/record.hpp"

namespace tw::core::gamedata {
namespace {

// Used as the offset when a file has fewer than 28 bytes, so the ordinary bounds check rejects it.
constexpr std::uint32_t kNoProfile = 0xFFFFFFFF;

}  // namespace

unsigned enemy_name_extension(std::uint16_t n) { return n == 31 || n == 53 || n == 79 ? 1 : 0; }

EditResult<EnemyProfile> read_enemy_profile(std::uint16_t n, std::uint32_t file_size, std::uint32_t prof_ofs,
                                            ByteSpan s, const std::vector<std::uint32_t>& pointers,
                                            const ModuleEntryMap& entries, bool wide) {
  const unsigned e = enemy_name_extension(n);
  // The one length check for all the fixed reads below: the last field, scr[5], ends at byte 320 +
  // e.
  if (s.size() < kEnemyProfileSize + e) {
    return edit_error("DATA_BAD_FORMAT", "enemy/{}: profile section is only {:#x} bytes", n, s.size());
  }
  const std::uint8_t* p = s.data();
  // Offsets are written as for a 20-byte name and the lambda adds e. Reads made directly through p
  // must add e themselves, except species, which lies before the name.
  const auto u16 = [&](std::size_t at) { return load_u16le(p + at + e); };
  const auto i16 = [&](std::size_t at) { return static_cast<std::int16_t>(load_u16le(p + at + e)); };
  EnemyProfile out;
  out.id = n;
  out.file = static_cast<std::uint16_t>(n - 1);
  out.proto = e == 1;
  out.size = file_size;
  out.prof_ofs = prof_ofs;
  out.species = load_u16le(p);
  out.name = decode_name_field(s.subspan(2, 20 + e), wide);
  out.unk16 = u16(22);
  out.unk18 = p[24 + e];
  out.unk19 = p[25 + e];
  for (unsigned k = 0; k < 4; ++k) out.dims[k] = u16(26 + 2 * k);
  out.unk22 = u16(34);
  out.unk24 = u16(36);
  out.level = u16(38);
  out.hp_base = i16(40);
  for (unsigned k = 0; k < 4; ++k) out.bonus[k] = i16(42 + 2 * k);
  out.ai = u16(50);
  out.aff = load_u32le(p + 52 + e);
  out.imm = u16(56);
  out.gold = i16(58);
  out.exp = i16(60);
  out.drop_b = u16(62);
  out.drop_a = u16(64);
  out.chance_b = p[66 + e];
  out.chance_a = p[67 + e];
  for (unsigned k = 0; k < 6; ++k) {
    // Slots are 32 bytes apart: with e = 0, slot 5 starts at 228 and ends at 260, where w begins.
    // Slot names are 20 bytes for every enemy; e only moves their start.
    const std::size_t at = 68 + e + 32 * k;
    AttackSlot& a = out.atk[k];
    a.head = load_u16le(p + at);
    a.name = decode_name_field(s.subspan(at + 2, 20), wide);
    a.b22 = p[at + 22];
    a.b23 = p[at + 23];
    for (unsigned j = 0; j < 4; ++j) a.tail[j] = load_u16le(p + at + 24 + 2 * j);
  }
  std::copy_n(p + 260 + e, 6, out.w.begin());
  std::copy_n(p + 266 + e, 6, out.wl.begin());
  std::copy_n(p + 272 + e, 12, out.unk110.begin());
  for (unsigned k = 0; k < 12; ++k) out.seq[k] = u16(284 + 2 * k);
  for (unsigned k = 0; k < 6; ++k) out.scr[k] = u16(308 + 2 * k);
  // The length check admits sections shorter than the raw size, so the copy is clipped: 600 bytes
  // give 600, 1000 give 920 + e.
  const std::size_t raw = std::min<std::size_t>(s.size(), kEnemyRawSize + e);
  out.raw.assign(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(raw));
  out.mask = enemy_module_mask(s, e, pointers, entries);
  return out;
}

EditResult<EnemyProfile> load_enemy_profile(const GameDataSource& source, std::uint16_t n,
                                            const std::vector<std::uint32_t>& pointers,
                                            const ModuleEntryMap& entries) {
  const std::string id = fmt::format("enemy/{}", n);
  auto size = fs::game_file_size(source.disc.table, source.disc.staged, id);
  if (!size) return std::unexpected(EditError::from(size.error()));
  auto header = read_game_file_range_checked(source, id, 0, 28);
  if (!header) return std::unexpected(header.error());
  const std::uint32_t p = header->size() >= 28 ? load_u32le(header->data() + 24) : kNoProfile;
  // Summed in 64 bits because in 32 bits 0xFFFFFFFF + 320 would wrap to 319 and could pass.
  // Passing also means p is at most *size, so the subtraction below can't underflow.
  if (std::uint64_t{*size} < std::uint64_t{p} + kEnemyProfileSize) {
    return edit_error("DATA_BAD_FORMAT", "{}: profile offset {:#x} is past the end", id, p);
  }
  auto section = read_game_file_range_checked(source, id, p, *size - p);
  if (!section) return std::unexpected(section.error());
  return read_enemy_profile(n, *size, p, *section, pointers, entries, wide_text(source.exe));
}

EnemyDetail enemy_detail(const EnemyProfile& project, const EnemyProfile& retail, bool staged) {
  return {project, project.raw, retail.raw, staged};
}

EditResult<EnemyProfile> parse_enemy_file(std::string_view id, std::uint16_t n, ByteSpan bytes, bool wide) {
  const std::uint32_t p = bytes.size() >= 28 ? load_u32le(bytes.data() + 24) : kNoProfile;
  // Only an offset past the end fails here. One inside the file with too little after it, or equal
  // to the size, fails in read_enemy_profile with the section message.
  if (bytes.size() < p) return edit_error("DATA_BAD_FORMAT", "{}: profile offset {:#x} is past the end", id, p);
  return read_enemy_profile(n, static_cast<std::uint32_t>(bytes.size()), p, bytes.subspan(p), {}, {}, wide);
}

}  // namespace tw::core::gamedata

namespace tw::core::json {

bool Codec<gamedata::AttackSlot>::read(Reader& r, gamedata::AttackSlot& out) {
  Value v;
  if (!json::read(r, v)) return false;
  const Array* a = v.as_array();
  if (!a || a->size() != 8 || !(*a)[1].as_string()) return r.fail_later("an attack slot is an array of 8 values");
  // Gives no value when as_u64 has none or the number exceeds max, so the narrowing casts below
  // never drop bits.
  const auto num = [&](std::size_t i, std::uint64_t max) -> std::optional<std::uint64_t> {
    auto n = (*a)[i].as_u64();
    if (!n || *n > max) return std::nullopt;
    return n;
  };
  // Filled locally and moved at the end, so a failed read leaves out as it was.
  gamedata::AttackSlot slot;
  auto head = num(0, 0xFFFF);
  auto b22 = num(2, 0xFF);
  auto b23 = num(3, 0xFF);
  if (!head || !b22 || !b23) return r.fail_later("an attack slot's numbers are out of range");
  slot.head = static_cast<std::uint16_t>(*head);
  slot.name = *(*a)[1].as_string();
  slot.b22 = static_cast<std::uint8_t>(*b22);
  slot.b23 = static_cast<std::uint8_t>(*b23);
  for (std::size_t j = 0; j < 4; ++j) {
    auto t = num(4 + j, 0xFFFF);
    if (!t) return r.fail_later("an attack slot's numbers are out of range");
    slot.tail[j] = static_cast<std::uint16_t>(*t);
  }
  out = std::move(slot);
  return true;
}

// The element order must match the indexes in read and the order in to_value; changing one alone
// breaks the round trip.
void Codec<gamedata::AttackSlot>::write(Writer& w, const gamedata::AttackSlot& v) {
  w.begin_array();
  w.unsigned_int(v.head);
  w.string(v.name);
  w.unsigned_int(v.b22);
  w.unsigned_int(v.b23);
  for (std::uint16_t t : v.tail) w.unsigned_int(t);
  w.end_array();
}

Value Codec<gamedata::AttackSlot>::to_value(const gamedata::AttackSlot& v) {
  Array a = {Value(v.head), Value(v.name), Value(v.b22), Value(v.b23)};
  for (std::uint16_t t : v.tail) a.emplace_back(t);
  return Value(std::move(a));
}

}  // namespace tw::core::json
