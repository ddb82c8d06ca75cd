#pragma once
// The world index: one summary row for every readable retail chunk, one for
// each of the 50 NPC packs (with the pack's trigger groups, which the pack
// views read), and the chunk-to-pack pairs of ovr/2; and the JSON records
// of the `world_index` reply.

#include <cstdint>
#include <optional>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/container/pack_tables.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/trigger/trigger_table.hpp"
#include "tw-core/world/map/parallel_chunk_job.hpp"
#include "tw-core/world/map/worldmap.hpp"

namespace tw::core::world {

inline constexpr std::uint32_t kIndexedPacks = 50;

// A chunk's texture page as the index lists it.
struct TimSummary {
  std::uint8_t bpp = 16;  // 16 without a colour table; with one 8 for pixel mode 1, else 4
  std::uint16_t x = 0;    // where the image block sits in video memory
  std::uint16_t y = 0;
  std::uint32_t bytes = 0;  // the TIM's whole length
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<TimSummary>("TimSummary", field("bpp", &TimSummary::bpp), field("x", &TimSummary::x),
                              field("y", &TimSummary::y), field("bytes", &TimSummary::bytes));
  }
  friend bool operator==(const TimSummary&, const TimSummary&) = default;
};

struct HeightSummary {
  std::uint32_t distinct = 0;
  std::int16_t min = 0;
  std::int16_t max = 0;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<HeightSummary>("HeightSummary", field("distinct", &HeightSummary::distinct),
                                 field("min", &HeightSummary::min), field("max", &HeightSummary::max));
  }
  friend bool operator==(const HeightSummary&, const HeightSummary&) = default;
};

struct ChunkIndexEntry {
  std::uint32_t id = 0;
  std::uint32_t groups = 0;
  std::uint32_t vertices = 0;  // the summary's count; the decoded pool when the summary refuses the file
  std::uint32_t polygons = 0;
  std::uint32_t meshEnd = 0;   // the geometry's lists end
  std::optional<TimSummary> tim;
  HeightSummary heights;
  std::vector<std::uint8_t> attrs;  // distinct zone values, ascending
  std::uint32_t texset = 0;         // 1-based place in the texture-set table, 0 when unlisted
  std::uint32_t atlasPages = 0;     // atlas pages 8 and 9 its textured polygons use: 0, 1 or 2
  bool textured = false;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using E = ChunkIndexEntry;
    return record<E>("ChunkIndexEntry", field("id", &E::id), field("groups", &E::groups),
                     field("vertices", &E::vertices), field("polygons", &E::polygons),
                     field("meshEnd", &E::meshEnd), field("tim", &E::tim), field("heights", &E::heights),
                     field("attrs", &E::attrs), field("texset", &E::texset), field("atlasPages", &E::atlasPages),
                     field("textured", &E::textured));
  }
  friend bool operator==(const ChunkIndexEntry&, const ChunkIndexEntry&) = default;
};

struct PackIndexEntry {
  std::uint32_t id = 0;
  std::uint32_t actors = 0;  // actor records the header lists
  std::uint32_t doors = 0;   // door records over all trigger groups
  std::uint32_t bytes = 0;   // length as read, 0 when the read failed
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<PackIndexEntry>("PackIndexEntry", field("id", &PackIndexEntry::id),
                                  field("actors", &PackIndexEntry::actors), field("doors", &PackIndexEntry::doors),
                                  field("bytes", &PackIndexEntry::bytes));
  }
  friend bool operator==(const PackIndexEntry&, const PackIndexEntry&) = default;
};

struct WorldIndexReply {
  std::vector<ChunkIndexEntry> chunks;
  std::vector<PackIndexEntry> packs;
  bool texturesComplete = false;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<WorldIndexReply>("WorldIndexReply", field("chunks", &WorldIndexReply::chunks),
                                   field("packs", &WorldIndexReply::packs),
                                   field("texturesComplete", &WorldIndexReply::texturesComplete));
  }
  friend bool operator==(const WorldIndexReply&, const WorldIndexReply&) = default;
};

struct IndexedPack {
  PackIndexEntry entry;
  std::vector<trigger::TriggerGroup> triggers;  // both tables; none when the header does not parse
  friend bool operator==(const IndexedPack&, const IndexedPack&) = default;
};

struct WorldIndex {
  std::vector<ChunkIndexEntry> chunks;          // readable retail chunks, ascending
  std::vector<IndexedPack> packs;               // exactly 50, packs 0 to 49
  std::vector<container::ChunkPack> chunk_packs;  // ovr/2's pairs in file order
  friend bool operator==(const WorldIndex&, const WorldIndex&) = default;
};

// One chunk's row from its file's bytes. A file cut short reads as far as it
// goes: no geometry, no page past its end, missing grid rows as absent.
ChunkIndexEntry chunk_index_row(std::uint32_t id, ByteSpan bytes, std::uint32_t texset);

// ovr/2's chunk-to-pack pairs, placed by the executable in force; none when
// ovr/2 can't be read.
std::vector<container::ChunkPack> load_chunk_pack_table(const WorldSource& source);

// Packs 0 to 49, one after another: a pack that can't be read counts as empty.
std::vector<IndexedPack> index_packs(const WorldSource& source);

// Never fails: unreadable or malformed files lower their values.
WorldIndex build_world_index(const WorldSource& source, std::uint32_t threads = chunk_job_threads());

// An index whose chunk rows are `chunks` as they are (only packs changed
// since they were made), with packs and pairs read anew.
WorldIndex reindex_packs(const WorldSource& source, std::vector<ChunkIndexEntry> chunks);

// The reply: the chunk rows, the pack rows without their trigger groups.
WorldIndexReply world_index_reply(const WorldIndex& index, bool textures_complete);

}  // namespace tw::core::world
