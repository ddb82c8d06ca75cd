#pragma once
// The boot map of a Brimvale base's executable: the boot record (where a new
// game begins) and the area pack table (the NPC pack each chunk named there
// loads, for chunks the game's own ovr/2 table leaves out). The operations
// take the executable and never change it in place; a write answers new bytes.

#include <cstdint>
#include <optional>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/container/pack_tables.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/gamedata/boot_record.hpp"
#include "tw-core/release/release.hpp"

namespace tw::core::edit::boot {

inline constexpr std::uint8_t kFacings = 8;  // eighths of a turn
inline constexpr std::uint16_t kAnglePerFacing = 512;

// The nearest eighth of a turn to an angle of 4096 units a turn.
std::uint8_t facing_of_angle(std::uint16_t angle);
std::uint16_t angle_of_facing(std::uint8_t facing);

// True when the layout declares both the boot record and the area pack table.
bool exe_has_area_pack_table(const release::BootExe& exe);

// A copy of the executable with the record's 10 bytes written
// (BOOT_NEEDS_BRIMVALE without a usable record).
EditResult<Bytes> write_boot_record(const release::BootExe& exe, const gamedata::BootRecord& record);

struct AreaPackTable {
  std::uint64_t offset = 0;                     // in the file
  std::vector<container::ChunkPack> entries;  // all of them, empty ones too
};

// None without the layout's table or when it leaves the file.
std::optional<AreaPackTable> read_area_pack_table(const release::BootExe& exe);

// The pack of the first entry naming the chunk; none for chunk 0 or without a table.
std::optional<std::uint16_t> area_pack_of(const release::BootExe& exe, std::uint32_t chunk);

// Names the chunk's pack (changing its entry in place or taking the first
// empty one), or takes its entry out when `pack` is none. BOOT_AREA_CHUNK,
// BOOT_NEEDS_BRIMVALE, BOOT_AREA_FULL.
EditResult<Bytes> set_area_pack(const release::BootExe& exe, std::uint16_t chunk, std::optional<std::uint16_t> pack);

}  // namespace tw::core::edit::boot
