#pragma once
// The event pack commands: every NPC pack in one short entry (events_packs)
// and one pack in full (events_pack). Both only read.
//
// flags_index answers the flag index of the same pass as JSON text in raw bytes.
//
// The pack list is computed in one pass over the packs and kept in the
// events cache, keyed on the open image, the mounted base and the usable flag
// count. An entry is reused while the overlay's change stamp is the same, or
// while the project's staged NPC packs are byte for byte the ones it was
// computed from. A miss is computed off the calling thread (the runner given,
// the blocking pool for the command); a second caller with the same key waits
// for that one computation instead of starting its own, and the cache lock is
// never held while packs are read.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "editor/dispatch/command_table.hpp"
#include "editor/state/app_state.hpp"
#include "editor/state/named_mutex.hpp"
#include "tw-core/disc/image.hpp"
#include "tw-core/edit/area/edit_replies.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/flags/flag_index.hpp"
#include "tw-core/fs/file_table.hpp"
#include "tw-core/edit/compare/pack_compare.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/npc/layout/pack_layout.hpp"
#include "tw-core/npc/views/pack_views.hpp"
#include "tw-core/script/decoder.hpp"
#include "tw-core/trigger/trigger_table.hpp"

namespace tw::editor::commands {

using core::npc::layout::kPackCapSectors;

struct PackEntry {
  std::uint16_t index = 0;  // the N of npc/N
  std::string id;
  std::uint16_t global = 0;
  std::uint32_t sectors = 0;
  std::optional<std::string> alias_of;  // the lowest alias below this row
  std::optional<core::npc::EventPackSummary> summary;
  std::optional<std::string> error;  // the read error, or "NPC_BAD_HEADER"
  bool staged = false;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<PackEntry>("PackEntry", field("index", &PackEntry::index), field("id", &PackEntry::id),
                             field("global", &PackEntry::global), field("sectors", &PackEntry::sectors),
                             field("aliasOf", &PackEntry::alias_of), field("summary", &PackEntry::summary),
                             field("error", &PackEntry::error), field("staged", &PackEntry::staged));
  }
  friend bool operator==(const PackEntry&, const PackEntry&) = default;
};

// One pass over the packs, shared by the cache and every reader.
struct EventsSnapshot {
  std::vector<PackEntry> packs;  // file-table order
  core::flags::FlagIndex flags;  // of the packs that parse and are no alias
};
using SharedEventsSnapshot = std::shared_ptr<const EventsSnapshot>;

// What a snapshot was computed for, besides the staged packs.
struct EventsKey {
  core::disc::DiscKey disc;
  state::BaseHandle base;  // the mounted base, compared by identity
  std::uint16_t flag_count = 0;
  friend bool operator==(const EventsKey&, const EventsKey&) = default;
};

// The staged NPC packs a snapshot was computed from: their bytes, and the
// ids staged but unreadable.
struct StagedPacks {
  state::Overlay files;
  std::set<std::string, std::less<>> unreadable;
  bool same_as(const StagedPacks& other) const;
};

// The managed state: at most one snapshot, and at most one computation under way.
struct EventsCache {
  struct Entry {
    EventsKey key;
    StagedPacks staged;
    std::uint64_t stamp = 0;
    SharedEventsSnapshot snapshot;
  };
  struct Pending {
    std::uint64_t ticket = 0;
    EventsKey key;
    StagedPacks staged;
    std::uint64_t stamp = 0;
    std::shared_future<core::CommandResult<SharedEventsSnapshot>> result;
  };
  struct Slot {
    std::optional<Entry> entry;
    std::optional<Pending> pending;
    std::uint64_t tickets = 0;
    std::uint64_t computed = 0;  // snapshots computed, for tests
  };
  state::NamedMutex<Slot> slot{"events cache"};
};

// Runs the computation of a snapshot somewhere and waits for it.
using SnapshotJob = std::function<SharedEventsSnapshot()>;
using SnapshotRunner = std::function<core::CommandResult<SharedEventsSnapshot>(const SnapshotJob&)>;

// The pass over the packs itself: every row of the NPC sub-table, read with
// `staged` serving before the disc, and the flag index of those that parse
// and are no alias.
EventsSnapshot compute_events_snapshot(const core::fs::OpenDisc& disc, const StagedPacks& staged);

// The cached snapshot, or a new one computed by `run` (NO_DISC; the runner's error).
core::CommandResult<SharedEventsSnapshot> events_snapshot(state::AppState& app, EventsCache& cache,
                                                          const SnapshotRunner& run);

// --- One pack in full.

// The laid-out pack and its records.
using core::npc::layout::DoorTarget;
using core::npc::layout::DoorView;
using core::npc::layout::lay_out_pack;
using core::npc::layout::PackEdited;
using core::npc::layout::PackLayout;
using core::npc::layout::trigger_row;
using core::npc::layout::TriggerPass;
using core::npc::layout::TriggerRow;
using core::npc::layout::TriggerRung;
using core::edit::compare::compare_with_retail;

// NO_DISC, TABLE_UNKNOWN_ENTRY "no npc/{index}", NPC_BAD_HEADER "npc/{index}
// has no pack header", the readers' errors. The project's copy unless
// `retail`; `edited` is null unless the project's copy is shown.
core::CommandResult<PackLayout> events_pack(state::AppState& app, std::uint16_t index, bool retail);

// A model of an NPC pack's model table named "npc/{pack}#{model}": each
// number decimal with an optional "+", within u32 and u64; none otherwise.
struct PackSlotRef {
  std::uint32_t pack = 0;
  std::uint64_t model = 0;
  friend bool operator==(const PackSlotRef&, const PackSlotRef&) = default;
};
std::optional<PackSlotRef> parse_pack_slot_ref(std::string_view text);

void register_events_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
