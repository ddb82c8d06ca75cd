#pragma once
// What the World pages read of the NPC packs under a story state: an area's
// triggers (`list_area_triggers`), one line per retail chunk
// (`world_contents_body`) and every pack's character budget
// (`pack_budgets_body`), over the world entry's file source. Each pack's
// trigger view is built once per entry and kept in its pack-view cache
// ("triggers lock" held for the look-up and the insert only).
//
// The serving pack of a view: the caller's pack, else the story rule over
// the index's chunk-to-pack pairs, the area pack table of the executable in
// force, then the first pack with a door into the chunk — the order the
// edits use, so a view shows the pack an edit writes to.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

#include "editor/state/app_state.hpp"
#include "editor/world/world_cache.hpp"
#include "tw-core/edit/placement/added_actors.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/house/reports.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/npc/views/trigger_views.hpp"
#include "tw-core/trigger/trigger_table.hpp"

namespace tw::editor::world {

// One pack's trigger view: its groups as the project has them, its actors'
// summaries, and for a staged pack the records the project moved (ascending
// by offset) and its added doors (offset -> index among them).
struct PackView {
  std::vector<core::trigger::TriggerGroup> groups;
  std::vector<core::npc::ActorSummary> actors;
  std::vector<core::house::TriggerMove> moved;
  std::map<std::uint32_t, std::array<std::int16_t, 2>> retail;
  std::map<std::uint32_t, std::uint32_t> added;
};

// The reference bytes of a game file (the state's base-aware reader).
using ReferenceReader = std::function<core::CommandResult<core::Bytes>(std::string_view id)>;

// The view of npc/`pack`, built once per entry: the read error, NPC_BAD "npc/N
// did not parse", and for a staged pack the reference's read error and the
// error of reading its edits.
core::CommandResult<std::shared_ptr<const PackView>> chunk_triggers_cached(const WorldEntry& entry,
                                                                           const ReferenceReader& reference,
                                                                           std::uint32_t pack);

using FlagSet = std::unordered_set<std::uint16_t>;

// The pack a view of `chunk` shows (see above); none when nothing serves it.
std::optional<std::uint32_t> view_pack_for_chunk(const WorldEntry& entry, const core::world::WorldIndex& index,
                                                 std::uint32_t chunk, const FlagSet& flags);

// The triggers of `chunk` (checked by the caller) under `flags`: its pack's
// groups with their firing rungs (flag 0, or below 512 and set), the
// executable's hotspots (none for a chunk the retail engine reserves and the
// active profile frees), the records the project moved and every arrival
// point into the chunk. The chosen pack's view error.
core::CommandResult<core::npc::TriggersReply> list_area_triggers(const WorldEntry& entry,
                                                                 const ReferenceReader& reference,
                                                                 std::uint32_t chunk, const FlagSet& flags,
                                                                 std::optional<std::uint32_t> pack);

// One retail chunk's line: the pack serving it by the story rule, the doors
// of the firing rungs (flag 0 or set), and a mark per record of the firing
// rungs (flag 0, or below 512 and set): code, x, z, value.
struct ChunkContents {
  std::optional<std::uint32_t> pack;
  std::optional<std::uint32_t> doors;
  std::vector<std::array<std::int16_t, 4>> marks;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using C = ChunkContents;
    return record<C>("ChunkContents", field("pack", &C::pack), field("doors", &C::doors), field("marks", &C::marks));
  }
  friend bool operator==(const ChunkContents&, const ChunkContents&) = default;
};
// Chunks 0 to 523 in order.
std::vector<ChunkContents> world_contents_body(const core::world::WorldIndex& index, const FlagSet& flags);

struct PackBudgetRow {
  std::uint32_t pack = 0;
  core::edit::placement::CharacterBudget budget;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<PackBudgetRow>("PackBudgetRow", field("pack", &PackBudgetRow::pack),
                                 field("budget", &PackBudgetRow::budget));
  }
  friend bool operator==(const PackBudgetRow&, const PackBudgetRow&) = default;
};
// Packs 0 to 49 but 17, ascending; a pack either copy of which can't be read
// or whose budget can't be worked out has no row.
std::vector<PackBudgetRow> pack_budgets_body(const WorldEntry& entry, const ReferenceReader& reference);

}  // namespace tw::editor::world
