#pragma once
// A Brimvale-shaped executable for tests: the boot record (where a new game
// begins) and the area pack table (the NPC pack of each chunk named there)
// written into a test disc's executable, and the layout a base would register
// for it, declaring both (`boot` and `areaPacks`).
//
//   BootMapSpec spec;                     // chunk 326 at (508, 76), 40 entries
//   DiscBuilder b;  with_boot_map(b, spec);
//   BuiltDisc built = b.build();
//   layout::register_exe_layout(boot_map_layout(built, spec));

#include <cstdint>
#include <vector>

#include "tw-core/container/pack_tables.hpp"
#include "tw-core/gamedata/boot_record.hpp"
#include "tw-core/layout/layout.hpp"
#include "tw-core/testing/disc_builder.hpp"

namespace tw::core::testing {

struct BootMapSpec {
  gamedata::BootRecord record{326, 508, -33, 76, 5 * 512};
  std::uint32_t capacity = 40;
  std::vector<container::ChunkPack> named;  // the table's first entries; the rest are empty
};

// The RAM addresses of the record and the table in the executable.
std::uint32_t boot_record_address();
std::uint32_t area_pack_table_address();

// Writes the record and the table into the executable and gives it an entry
// point of its own, so the layout's header match finds this executable (and
// the project's edited copies of it) and no other test's.
DiscBuilder& with_boot_map(DiscBuilder& builder, const BootMapSpec& spec);

// Overlay 2 with the chunk-to-pack pairs at the retail table's place (the
// pack each chunk loads, whatever the flags), ended by an empty pair.
Bytes ovr2_with_chunk_packs(const std::vector<container::ChunkPack>& pairs);

// The layout declaring the boot map of `built`, matched by its digest and by
// its header.
layout::Layout boot_map_layout(const BuiltDisc& built, const BootMapSpec& spec);

}  // namespace tw::core::testing
