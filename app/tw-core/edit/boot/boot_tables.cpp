/*
 * Reads and rewrites two small tables inside an executable's bytes, finding each through the
 * layout the executable carries. Readers give nothing when a table can't be located, while writers
 * copy the bytes, store 16-bit values in the copy and hand it back, so the input stays as it was.
 * An area entry is a chunk and its pack, two bytes each, and chunk 0 marks an entry as empty; the
 * lookup and the search for a free slot both rest on that.
 */
#include "tw-core/edit/boot/boot_tables.hpp"

namespace tw::core::edit::boot {
namespace {

constexpr std::uint64_t kAreaEntryBytes = 4;
constexpr std::uint64_t kBootRecordWritten = 10;

std::unexpected<EditError> no_boot_map() {
  return edit_error("BOOT_NEEDS_BRIMVALE",
                    "Moving the start needs a Brimvale base with a boot map (v1, shift-safe); this EXE has none.");
}

}  // namespace

// Adding half a facing before the shift rounds to the nearest, and the mask wraps the top back to
// 0: 3840 + 256 = 4096, 4096 >> 9 = 8, 8 & 7 = 0. The shift by 9 is a division by kAnglePerFacing
// (512), so the two must change together.
std::uint8_t facing_of_angle(std::uint16_t angle) {
  return static_cast<std::uint8_t>(((std::uint32_t{angle} + kAnglePerFacing / 2) >> 9) & (kFacings - 1));
}

std::uint16_t angle_of_facing(std::uint8_t facing) { return static_cast<std::uint16_t>(facing * kAnglePerFacing); }

bool exe_has_area_pack_table(const release::BootExe& exe) {
  return exe.layout && exe.layout->boot && exe.layout->area_packs.present;
}

EditResult<Bytes> write_boot_record(const release::BootExe& exe, const gamedata::BootRecord& record) {
  const std::optional<std::uint64_t> at = gamedata::boot_record_offset(exe);
  if (!at) return no_boot_map();
  Bytes out = exe.bytes;
  std::uint8_t* p = out.data() + *at;
  store_u16le(p, record.chunk);
  store_u16le(p + 2, static_cast<std::uint16_t>(record.x));
  store_u16le(p + 4, static_cast<std::uint16_t>(record.y));
  store_u16le(p + 6, static_cast<std::uint16_t>(record.z));
  store_u16le(p + 8, record.angle);
  static_assert(kBootRecordWritten == 10);
  return out;
}

std::optional<AreaPackTable> read_area_pack_table(const release::BootExe& exe) {
  if (!exe.layout || !exe.layout->area_packs.present) return std::nullopt;
  const layout::TableDecl& decl = exe.layout->area_packs;
  const std::optional<std::uint64_t> at =
      gamedata::exe_table_offset(exe, decl.address, kAreaEntryBytes * std::uint64_t{decl.count});
  if (!at) return std::nullopt;
  AreaPackTable table{*at, {}};
  table.entries.reserve(decl.count);
  for (std::uint32_t i = 0; i < decl.count; ++i) {
    const std::uint8_t* p = exe.bytes.data() + *at + kAreaEntryBytes * i;
    table.entries.push_back({load_u16le(p), load_u16le(p + 2)});
  }
  return table;
}

std::optional<std::uint16_t> area_pack_of(const release::BootExe& exe, std::uint32_t chunk) {
  // An empty entry also holds chunk 0, so without this the search would match the first empty one
  // and answer its pack.
  if (chunk == 0) return std::nullopt;
  const std::optional<AreaPackTable> table = read_area_pack_table(exe);
  if (!table) return std::nullopt;
  for (const container::ChunkPack& e : table->entries) {
    if (e.chunk == chunk) return e.pack;
  }
  return std::nullopt;
}

EditResult<Bytes> set_area_pack(const release::BootExe& exe, std::uint16_t chunk, std::optional<std::uint16_t> pack) {
  if (chunk == 0) {
    return edit_error("BOOT_AREA_CHUNK", "Chunk 0 is in the OVR02 pack table; the area table names chunks it leaves out.");
  }
  const std::optional<AreaPackTable> table = read_area_pack_table(exe);
  if (!table) return no_boot_map();
  std::optional<std::size_t> slot;
  for (std::size_t i = 0; i < table->entries.size() && !slot; ++i) {
    if (table->entries[i].chunk == chunk) slot = i;
  }
  // Settled before the search for an empty entry, so taking out an absent chunk works on a full
  // table too.
  if (!slot && !pack) return exe.bytes;
  if (!slot) {
    for (std::size_t i = 0; i < table->entries.size() && !slot; ++i) {
      if (table->entries[i].chunk == 0) slot = i;
    }
    if (!slot) {
      return edit_error("BOOT_AREA_FULL", "The base's area pack table is full ({} areas). Take an area's entry out first.",
                        table->entries.size());
    }
  }
  Bytes out = exe.bytes;
  std::uint8_t* p = out.data() + table->offset + kAreaEntryBytes * *slot;
  // Taking out zeroes the entry where it stands and moves no other: {1330, 40}, {1331, 41} without
  // 1330 becomes {0, 0}, {1331, 41}, and the next new chunk fills that hole.
  store_u16le(p, pack ? chunk : 0);
  store_u16le(p + 2, pack.value_or(0));
  return out;
}

}  // namespace tw::core::edit::boot
