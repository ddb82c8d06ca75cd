/*
 * Decodes the ability block of toy files and joins the blocks to the roster table of the boot
 * executable. The u32 at byte 4 of a file gives the block's offset, and both routes, whole bytes
 * in memory or two ranged reads, end in the same block decoder. An empty optional means there is
 * no complete block, while an error means a read failed. The roster reader fills its rows first,
 * then their texts, then their files, and the first error drops the whole result.
 */
#include "tw-core/gamedata/toys.hpp"

#include <fmt/format.h>

#include "tw-core/fs/read_file.hpp"
#include "tw-core/gamedata/text_fields.hpp"

namespace tw::core::gamedata {

// The caller must pass at least 44 bytes, as the length isn't checked here. Bytes 21 and 22 are
// skipped. The signed casts turn a stored FF FF FF FF into -1.
PhaseFields read_toy_phase(ByteSpan r, bool wide) {
  PhaseFields p;
  p.name = decode_name_field(r.first(kAbilityNameSize), wide);
  p.flag = r[20];
  p.attr = r[23];
  p.resist = load_u32le(r.data() + 24);
  p.status = load_u16le(r.data() + 28);
  p.target = load_u16le(r.data() + 30);
  p.min = static_cast<std::int32_t>(load_u32le(r.data() + 32));
  p.max = static_cast<std::int32_t>(load_u32le(r.data() + 36));
  p.timing = r[40];
  p.kind = r[41];
  p.effect = load_u16le(r.data() + 42);
  return p;
}

std::optional<std::uint32_t> ability_block_offset(ByteSpan file) {
  if (file.size() < 8) return std::nullopt;
  return load_u32le(file.data() + 4);
}

namespace {

// Expects a block already cut to 144 bytes: records at 0, 44 and 88, a u32 at 132, a u16 at 136
// and three u16 at 138, 140 and 142, the last ending at 144.
ToyFile decode_block(std::string asset, std::uint32_t size, ByteSpan block, bool wide) {
  ToyFile f;
  f.asset = std::move(asset);
  f.size = size;
  for (unsigned k = 0; k < 3; ++k) f.phases[k] = read_toy_phase(block.subspan(kAbilityRecordSize * k, kAbilityRecordSize), wide);
  f.unk84 = load_u32le(block.data() + 132);
  f.legacy_id = load_u16le(block.data() + 136);
  for (unsigned k = 0; k < 3; ++k) f.dims[k] = load_u16le(block.data() + 138 + 2 * k);
  return f;
}

}  // namespace

std::optional<ToyFile> parse_toy_header(std::string asset, std::uint32_t size, ByteSpan file, bool wide) {
  auto o = ability_block_offset(file);
  // The reported size can exceed the bytes held, so the block must fit both; the subspan below
  // relies on the second check.
  if (!o || !fits(size, *o, kAbilityBlockSize) || !fits(file.size(), *o, kAbilityBlockSize)) return std::nullopt;
  return decode_block(std::move(asset), size, file.subspan(*o, kAbilityBlockSize), wide);
}

EditResult<std::optional<ToyFile>> read_toy_header(const GameDataSource& source, std::uint16_t n) {
  const std::string id = fmt::format("toy/{}", n);
  // A file held in memory (staged, or read ahead by the loader) is decoded
  // where it lies, without the ranged reads' copies.
  if (const SharedBytes* held = overlay::staged_lookup(source.disc.staged, id)) {
    const ByteSpan file = **held;
    return parse_toy_header(id, static_cast<std::uint32_t>(file.size()), file, wide_text(source.exe));
  }
  auto size = fs::game_file_size(source.disc.table, source.disc.staged, id);
  if (!size) return std::unexpected(EditError::from(size.error()));
  // Eight bytes reach the offset at 4 to 7; the block itself is read only once it is known to fit.
  auto head = read_game_file_range_checked(source, id, 0, 8);
  if (!head) return std::unexpected(head.error());
  // A file too short for the section table has no ability block.
  auto o = ability_block_offset(*head);
  if (!o || !fits(*size, *o, kAbilityBlockSize)) return std::optional<ToyFile>{};
  auto block = read_game_file_range_checked(source, id, *o, kAbilityBlockSize);
  if (!block) return std::unexpected(block.error());
  // The range passed against the reported size, but the decoder needs all 144 bytes to be really
  // there.
  if (block->size() < kAbilityBlockSize) return std::optional<ToyFile>{};
  return std::optional<ToyFile>(decode_block(id, *size, *block, wide_text(source.exe)));
}

EditResult<ToyTables> read_toy_roster(const GameDataSource& source, const release::BootExe& disc_exe) {
  auto table = exe_table_at(source.exe, kToyRosterAddress, kToyRowSize * kToyRowCount);
  if (!table) return std::unexpected(table.error());
  const release::BootExe& exe = source.exe;
  ToyTables out;
  out.roster.resize(kToyRowCount);
  std::vector<std::uint32_t> addresses;
  addresses.reserve(2 * kToyRowCount);
  for (std::uint32_t r = 0; r < kToyRowCount; ++r) {
    const std::uint8_t* p = table->data() + kToyRowSize * r;
    ToyRosterRow& row = out.roster[r];
    row.row = static_cast<std::uint8_t>(r);
    row.name_ptr = load_u32le(p);
    row.pp = load_u16le(p + 4);
    row.hp = load_u16le(p + 6);
    row.max_hp = load_u16le(p + 8);
    row.row_byte = p[10];
    row.category = p[11];
    row.flags = load_u16le(p + 12);
    row.target = load_u16le(p + 14);
    row.fx = load_u32le(p + 16);
    row.desc_ptr = load_u32le(p + 20);
    // Name, then description: row r owns entries 2r and 2r + 1, and the text lookup below depends
    // on this order.
    addresses.push_back(row.name_ptr);
    addresses.push_back(row.desc_ptr);
  }
  // Each text read once however many rows share it.
  const SlotTexts texts(exe, disc_exe, addresses);
  for (std::size_t r = 0; r < kToyRowCount; ++r) {
    ToyRosterRow& row = out.roster[r];
    const std::size_t n = texts.at(2 * r), d = texts.at(2 * r + 1);
    row.name = texts.text(n);
    row.desc = texts.text(d);
    row.name_room = texts.room(n);
    row.desc_room = texts.room(d);
  }
  for (std::uint32_t r = 0; r < kToyRowCount; ++r) {
    auto file = read_toy_header(source, static_cast<std::uint16_t>(r));
    if (!file) return std::unexpected(file.error());
    // A file without a block leaves this optional empty; the row itself stays in the roster.
    out.roster[r].file = std::move(*file);
  }
  // Starts at the first number past the roster, so with 72 rows and 73 files it runs once, for
  // toy/72.
  for (std::uint16_t n = kToyRowCount; n < kToyFileCount; ++n) {
    auto file = read_toy_header(source, n);
    if (!file) return std::unexpected(file.error());
    if (*file) out.unlisted.push_back(std::move(**file));
  }
  return out;
}

}  // namespace tw::core::gamedata
