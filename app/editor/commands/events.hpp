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
#include "tw-core/edit/area/edit_replies.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/flags/flag_index.hpp"
#include "tw-core/fs/file_table.hpp"
#include "tw-core/edit/compare/pack_compare.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/npc/views/pack_views.hpp"
#include "tw-core/script/decoder.hpp"
#include "tw-core/trigger/trigger_table.hpp"

namespace tw::editor::commands {

// The sector cap of an NPC pack.
inline constexpr std::uint32_t kPackCapSectors = 98;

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
  std::filesystem::path image;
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

struct TriggerDoorRow {
  std::uint32_t at = 0;
  std::int16_t x = 0, z = 0, facing = 0;
  std::uint16_t to = 0;
  std::int16_t tx = 0, tz = 0;
  std::uint16_t flags = 0;
  std::uint8_t pack = 0, music = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = TriggerDoorRow;
    return record<R>("TriggerDoorRow", field("at", &R::at), field("x", &R::x), field("z", &R::z),
                     field("facing", &R::facing), field("to", &R::to), field("tx", &R::tx), field("tz", &R::tz),
                     field("flags", &R::flags), field("pack", &R::pack), field("music", &R::music));
  }
  friend bool operator==(const TriggerDoorRow&, const TriggerDoorRow&) = default;
};

// A flag spot: sets the flag (Clear false) or clears it.
template <bool Clear>
struct TriggerFlagRow {
  std::uint32_t at = 0;
  std::int16_t x = 0, z = 0;
  std::uint16_t flag = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = TriggerFlagRow;
    return record<R>(Clear ? "TriggerClearRow" : "TriggerSetRow", field("at", &R::at), field("x", &R::x),
                     field("z", &R::z), field("flag", &R::flag));
  }
  friend bool operator==(const TriggerFlagRow&, const TriggerFlagRow&) = default;
};

struct TriggerTalkRow {
  std::uint32_t at = 0;
  std::int16_t x = 0, z = 0;
  std::uint16_t actor = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = TriggerTalkRow;
    return record<R>("TriggerTalkRow", field("at", &R::at), field("x", &R::x), field("z", &R::z),
                     field("actor", &R::actor));
  }
  friend bool operator==(const TriggerTalkRow&, const TriggerTalkRow&) = default;
};

struct TriggerOtherRow {
  std::uint32_t at = 0;
  std::int16_t x = 0, z = 0, typ = 0, arg = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = TriggerOtherRow;
    return record<R>("TriggerOtherRow", field("at", &R::at), field("x", &R::x), field("z", &R::z),
                     field("typ", &R::typ), field("arg", &R::arg));
  }
  friend bool operator==(const TriggerOtherRow&, const TriggerOtherRow&) = default;
};

struct TriggerRow {
  std::variant<TriggerDoorRow, TriggerFlagRow<false>, TriggerFlagRow<true>, TriggerTalkRow, TriggerOtherRow> value;
  static constexpr auto json_tagged() {
    return core::json::tagged<TriggerRow>("TriggerRow", "kind", &TriggerRow::value, "door", "set", "clear", "talk",
                                          "other");
  }
  friend bool operator==(const TriggerRow&, const TriggerRow&) = default;
};
TriggerRow trigger_row(const core::trigger::TriggerRecord& record);

struct TriggerRung {
  std::uint32_t at = 0;
  std::uint16_t flag = 0;
  std::vector<TriggerRow> records;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<TriggerRung>("TriggerRung", field("at", &TriggerRung::at), field("flag", &TriggerRung::flag),
                               field("records", &TriggerRung::records));
  }
  friend bool operator==(const TriggerRung&, const TriggerRung&) = default;
};

struct TriggerPass {
  std::uint8_t pass = 0;  // 0: the first table, 1: the second
  std::uint32_t at = 0;
  std::int16_t chunk = 0;
  std::vector<TriggerRung> rungs;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<TriggerPass>("TriggerPass", field("pass", &TriggerPass::pass), field("at", &TriggerPass::at),
                               field("chunk", &TriggerPass::chunk), field("rungs", &TriggerPass::rungs));
  }
  friend bool operator==(const TriggerPass&, const TriggerPass&) = default;
};

// Where a door leads (the area edits' door destination).
using DoorTarget = core::edit::DoorDest;

struct DoorView {
  std::uint32_t at = 0;   // in the retail pack
  std::uint32_t now = 0;  // in the pack shown
  std::optional<DoorTarget> retail;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<DoorView>("DoorView", field("at", &DoorView::at), field("now", &DoorView::now),
                            field("retail", &DoorView::retail));
  }
  friend bool operator==(const DoorView&, const DoorView&) = default;
};

// What the project changed in a pack against its retail copy.
using core::edit::compare::PackEdited;

struct PackLayout {
  std::uint16_t index = 0;
  std::string id;
  std::uint16_t global = 0;
  std::uint32_t sectors = 0;
  std::uint32_t cap_sectors = kPackCapSectors;
  std::uint64_t size = 0;
  std::uint64_t trailing_zeros = 0;
  std::uint32_t p = 0;
  std::uint32_t d = 0;
  std::uint32_t d_span = 0;
  std::int16_t pass1 = 0;
  std::uint64_t models = 0;
  std::uint32_t code_start = 0;
  std::uint32_t code_end = 0;
  std::vector<core::npc::ActorRow> actors;
  std::vector<core::script::ProgramRow> programs;
  std::vector<core::npc::PackText> pool;
  std::vector<TriggerPass> triggers;
  std::vector<core::npc::ProgramGap> gaps;
  std::vector<std::string> aliases;
  std::optional<PackEdited> edited;
  std::vector<core::script::WalkRow> walks;
  std::vector<DoorView> doors;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using L = PackLayout;
    return record<L>("PackLayout", field("index", &L::index), field("id", &L::id), field("global", &L::global),
                     field("sectors", &L::sectors), field("capSectors", &L::cap_sectors), field("size", &L::size),
                     field("trailingZeros", &L::trailing_zeros), field("p", &L::p), field("d", &L::d),
                     field("dSpan", &L::d_span), field("pass1", &L::pass1), field("models", &L::models),
                     field("codeStart", &L::code_start), field("codeEnd", &L::code_end), field("actors", &L::actors),
                     field("programs", &L::programs), field("pool", &L::pool), field("triggers", &L::triggers),
                     field("gaps", &L::gaps), field("aliases", &L::aliases), field("edited", &L::edited),
                     field("walks", &L::walks), field("doors", &L::doors));
  }
};

using core::edit::compare::compare_with_retail;

// The laid-out pack from its bytes; `limit` bounds the program area and the
// pool (the retail D span when the project's copy is shown). `retail` is the
// reference copy for the door view (doors empty when their tables can't be
// matched). A `staged` pack is compared with it (`edited`, the doors'
// retail destinations).
PackLayout lay_out_pack(const core::fs::FileEntry& entry, const std::vector<std::string>& aliases,
                        const core::npc::NpcPackHeader& header, core::ByteSpan pack, core::ByteSpan retail,
                        std::uint32_t limit, bool staged);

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
