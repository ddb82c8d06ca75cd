/*
 * Reads the event packs of the open disc in two ways: a summary of them all, and one pack taken
 * apart in detail. The two summary commands both go through events_snapshot, which answers from
 * the cache or hands compute_events_snapshot to a runner and then publishes the result under the
 * cache lock. The detail command goes through events_pack, which chooses between the project's
 * bytes and the disc's, reads the reference copy and passes both to lay_out_pack. That path leaves
 * the cache alone and reads again on each call.
 */
#include "editor/commands/events.hpp"

#include <algorithm>
#include <charconv>
#include <string>
#include <utility>

#include "editor/commands/errors.hpp"
#include "editor/state/base_read.hpp"
#include "tw-core/edit/character/characters.hpp"
#include "tw-core/edit/door/record_map.hpp"
#include "tw-core/edit/door/table2.hpp"
#include "tw-core/edit/placement/placement_edits.hpp"
#include "tw-core/edit/scene/project_scenes.hpp"
#include "tw-core/edit/script/program_edits.hpp"
#include "tw-core/edit/text/pack_edits.hpp"
#include "tw-core/edit/text/pack_text.hpp"
#include "tw-core/edit/text/trigger_writes.hpp"
#include "tw-core/flags/flag_key.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/trigger/trigger_table.hpp"

namespace tw::editor::commands {

namespace {

namespace npc = core::npc;
namespace trig = core::trigger;
using core::ByteSpan;
using core::CommandError;
using core::CommandResult;

constexpr std::string_view kPackPrefix = "npc/";
constexpr std::uint32_t kSectorBytes = 2048;

// The bare prefix is not a pack id: at least one character has to follow it. What follows is not
// checked to be a number.
bool is_pack_id(std::string_view id) { return id.size() > kPackPrefix.size() && id.starts_with(kPackPrefix); }

// Keeps just the overlay's pack entries, so a change to some other staged file leaves the result
// equal and a cached snapshot usable.
StagedPacks staged_packs(const state::OverlaySource& overlay) {
  StagedPacks out;
  for (const auto& [id, bytes] : overlay.files) {
    if (is_pack_id(id)) out.files.emplace(id, bytes);
  }
  for (const auto& [id, error] : overlay.errors) {
    if (is_pack_id(id)) out.unreadable.insert(id);
  }
  return out;
}

// The lowest member of the row's alias group below its own global index.
std::optional<std::string> alias_of(const core::fs::FileTable& table, const core::fs::FileEntry& entry) {
  // Relies on the alias list being in ascending order, since only its first member is looked at.
  // With aliases 12 and 40, row 40 names row 12, while row 12 gets none because 12 is not below
  // itself.
  if (entry.aliases.empty() || entry.aliases.front() >= entry.global) return std::nullopt;
  auto lower = core::fs::file_entry_by_index(table, entry.aliases.front());
  if (!lower) return std::nullopt;
  return (*lower)->id;
}

// Builds one row and, for a pack that parses, feeds the shared flag index build. A failure is
// written into the row's error and the row is still returned, so one bad pack does not stop the
// pass.
PackEntry pack_entry(const core::fs::OpenDisc& disc, const StagedPacks& staged, const core::fs::FileEntry& entry,
                     core::flags::FlagIndexBuild& flags) {
  PackEntry out;
  out.index = entry.index;
  out.id = entry.id;
  out.global = entry.global;
  out.sectors = entry.sectors;
  out.alias_of = alias_of(*disc.table, entry);
  out.staged = staged.files.contains(entry.id) || staged.unreadable.contains(entry.id);
  // Checked before reading, because falling through to the disc copy would show contents the
  // project has replaced.
  if (staged.unreadable.contains(entry.id)) {
    out.error = "the project's copy of " + entry.id + " can't be read";
    return out;
  }
  auto bytes = core::fs::read_named_file(disc.image, *disc.table, &staged.files, entry.id);
  if (!bytes) {
    out.error = core::core_error_text(bytes.error());
    return out;
  }
  const std::optional<npc::NpcPackHeader> header = npc::parse_npc_pack_header(*bytes);
  if (!header) {
    out.error = "NPC_BAD_HEADER";
    return out;
  }
  out.summary = npc::summarize_event_pack(*header, *bytes);
  // An alias still gets its summary but adds nothing to the index; otherwise the flag uses of one
  // shared pack would be counted again for each row of its group.
  if (!out.alias_of) core::flags::add_pack_to_flag_index(flags, entry.index, *bytes, *header);
  return out;
}

}  // namespace

bool StagedPacks::same_as(const StagedPacks& other) const {
  return unreadable == other.unreadable && core::fs::diff_override_names(files, other.files).empty();
}

EventsSnapshot compute_events_snapshot(const core::fs::OpenDisc& disc, const StagedPacks& staged) {
  EventsSnapshot out;
  core::flags::FlagIndexBuild flags;
  for (const core::fs::FileEntry& entry : disc.table->entries) {
    if (entry.kind != core::fs::FileKind::Npc) continue;
    out.packs.push_back(pack_entry(disc, staged, entry, flags));
  }
  out.flags = core::flags::finish_flag_index(std::move(flags));
  return out;
}

// There are three ways out: a cached entry, the result of a matching computation already running,
// or a new computation registered as pending. The decision is made under a single lock, so two
// callers with the same key and packs can't both start one.
CommandResult<SharedEventsSnapshot> events_snapshot(state::AppState& app, EventsCache& cache,
                                                    const SnapshotRunner& run) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  const EventsKey key{disc->image.path(), app.current_base(), core::flags::event_flag_count()};
  // Taken once, so the stamp and the staged packs below come from the same overlay even if the
  // project changes meanwhile.
  const std::shared_ptr<const state::OverlaySource> overlay = app.overlay_file_source();

  std::promise<CommandResult<SharedEventsSnapshot>> promise;
  std::optional<std::shared_future<CommandResult<SharedEventsSnapshot>>> wait;
  std::uint64_t ticket = 0;
  StagedPacks staged;
  {
    auto slot = cache.slot.lock();
    // The cheap test comes first: an equal stamp answers without collecting or comparing any pack
    // bytes.
    if (slot->entry && slot->entry->key == key && slot->entry->stamp == overlay->stamp) return slot->entry->snapshot;
    staged = staged_packs(*overlay);
    if (slot->entry && slot->entry->key == key && slot->entry->staged.same_as(staged)) {
      // The packs are equal though the stamp moved on. If it went from 5 to 7 through an edit
      // elsewhere, storing 7 lets the next call stop at the stamp test above.
      slot->entry->stamp = overlay->stamp;
      return slot->entry->snapshot;
    }
    if (slot->pending && slot->pending->key == key && slot->pending->staged.same_as(staged)) {
      // Copies the shared future while the lock is held; the copy stays valid after the pending
      // slot is reset or replaced.
      wait = slot->pending->result;
    } else {
      // This may replace a pending computation for another key. The ticket lets each computation
      // tell later whether the slot is still its own.
      ticket = ++slot->tickets;
      slot->pending = EventsCache::Pending{ticket, key, staged, overlay->stamp, promise.get_future().share()};
    }
  }
  // The one computation under way for this key: wait for it, lock released.
  if (wait) return wait->get();

  // The answer that stands if the runner throws; a runner that returns an error overwrites it with
  // its own.
  CommandResult<SharedEventsSnapshot> result = std::unexpected(CommandError{"EVENTS_FAILED", "The event packs could not be read."});
  try {
    // The job captures locals by reference, so the runner must have finished with it before
    // returning.
    result = run([&]() -> SharedEventsSnapshot {
      return std::make_shared<const EventsSnapshot>(compute_events_snapshot(*disc, staged));
    });
  } catch (...) {
    // Waiters get the failure too, never an answer that does not come.
  }
  {
    auto slot = cache.slot.lock();
    if (result) ++slot->computed;
    // Only the latest registered computation may fill the cache. If ticket 1 finishes after ticket
    // 2 took the slot, its callers still get their result, but the entry and the pending slot stay
    // untouched.
    if (slot->pending && slot->pending->ticket == ticket) {
      // A failure is not cached: the older entry stays, the pending slot is cleared, and the next
      // call that misses computes again.
      if (result) slot->entry = EventsCache::Entry{key, std::move(staged), overlay->stamp, *result};
      slot->pending.reset();
    }
  }
  // Set after the slot is updated and the lock released, so a woken waiter that asks again finds
  // the cache already settled.
  promise.set_value(result);
  return result;
}

// --- One pack in full.

TriggerRow trigger_row(const trig::TriggerRecord& r) {
  // Reads the same 16 bits as signed, so 0xFFFF becomes -1.
  const auto s16 = [](std::uint16_t v) { return static_cast<std::int16_t>(v); };
  switch (r.kind) {
    case trig::TriggerKind::Door:
      return {TriggerDoorRow{r.at, r.x, r.z, s16(r.facing), r.to, r.tx, r.tz, r.flags, r.pack, r.music}};
    case trig::TriggerKind::Set:
      return {TriggerFlagRow<false>{r.at, r.x, r.z, r.flag}};
    case trig::TriggerKind::Clear:
      return {TriggerFlagRow<true>{r.at, r.x, r.z, r.flag}};
    case trig::TriggerKind::Talk:
      return {TriggerTalkRow{r.at, r.x, r.z, r.actor}};
    // Leaves the switch for the return below, which keeps the raw type and argument of a record
    // with no row of its own.
    case trig::TriggerKind::Other:
      break;
  }
  return {TriggerOtherRow{r.at, r.x, r.z, s16(r.typ), s16(r.arg)}};
}

namespace {

std::vector<TriggerPass> trigger_passes(const npc::NpcPackHeader& header, ByteSpan pack) {
  std::vector<TriggerPass> out;
  for (const trig::TriggerGroup& group : trig::pack_trigger_tables(header, pack)) {
    TriggerPass pass{group.table, group.at, static_cast<std::int16_t>(group.chunk), {}};
    for (const trig::TriggerList& list : group.lists) {
      TriggerRung rung{list.at, list.flag, {}};
      for (const trig::TriggerRecord& record : list.records) rung.records.push_back(trigger_row(record));
      pass.rungs.push_back(std::move(rung));
    }
    out.push_back(std::move(pass));
  }
  return out;
}

// Walk data named by the programs' walk operands, each offset once, in order.
std::vector<core::script::WalkRow> program_walks(const std::vector<core::script::ProgramRow>& programs,
                                                 ByteSpan dsec) {
  std::vector<core::script::WalkRow> out;
  for (const core::script::ProgramRow& program : programs) {
    for (const core::script::Instruction& instr : program.instrs) {
      for (const core::script::Operand& operand : instr.operands) {
        if (operand.kind != core::script::DecodedKind::Walk) continue;
        // Tested before the narrowing cast, which would otherwise wrap: 0x10000 would turn into
        // offset 0 and -1 into 0xFFFF.
        if (operand.value < 0 || operand.value > 0xFFFF) continue;
        const auto at = static_cast<std::uint16_t>(operand.value);
        if (std::ranges::any_of(out, [&](const core::script::WalkRow& w) { return w.at == at; })) continue;
        // Offsets whose data doesn't parse are left out without an error.
        if (auto walk = core::script::parse_walk_data(dsec, at)) out.push_back(core::script::walk_row(at, *walk));
      }
    }
  }
  return out;
}

// The retail pack's door records and where each stands in the pack shown,
// with the retail destination of each door the project retargeted; empty
// when the shown tables can't be matched to the retail ones.
std::vector<DoorView> door_views(ByteSpan pack, ByteSpan retail, const std::vector<core::edit::DoorRetargetRow>& retargets) {
  const std::optional<npc::NpcPackHeader> header = npc::parse_npc_pack_header(retail);
  if (!header) return {};
  // Identical bytes need no record map: each door then stands at its own offset.
  const bool same = std::ranges::equal(pack, retail);
  core::edit::door::RecordMap map;
  if (!same) {
    auto mapped = core::edit::door::map_retail_trigger_records(retail, pack, core::edit::door::pack_as_is);
    if (!mapped) return {};
    map = std::move(*mapped);
  }
  // Retargets are looked up by the door's offset in the retail pack, not by where it stands now.
  const auto retail_dest = [&](std::uint32_t at) -> std::optional<DoorTarget> {
    const auto it = std::ranges::find(retargets, at, &core::edit::DoorRetargetRow::at);
    if (it == retargets.end()) return std::nullopt;
    return it->retail;
  };
  std::vector<DoorView> out;
  for (const trig::TriggerGroup& group : trig::pack_trigger_tables(*header, retail)) {
    for (const trig::TriggerList& list : group.lists) {
      for (const trig::TriggerRecord& record : list.records) {
        if (record.kind != trig::TriggerKind::Door) continue;
        if (same) {
          out.push_back({record.at, record.at, std::nullopt});
        } else if (const auto it = map.find(record.at); it != map.end()) {
          // A retail door at 0x120 that now stands at 0x140 gives the pair 0x120, 0x140. A door
          // the map doesn't hold gets no row.
          out.push_back({record.at, it->second, retail_dest(record.at)});
        }
      }
    }
  }
  return out;
}

// Counts from the back to the last nonzero byte: 05 00 00 gives 2. A pack of nothing but zeros
// gives its full size, an empty one 0.
std::uint64_t trailing_zeros(ByteSpan bytes) {
  const auto last = std::find_if(bytes.rbegin(), bytes.rend(), [](std::uint8_t b) { return b != 0; });
  return static_cast<std::uint64_t>(last - bytes.rbegin());
}

}  // namespace

PackLayout lay_out_pack(const core::fs::FileEntry& entry, const std::vector<std::string>& aliases,
                        const npc::NpcPackHeader& header, ByteSpan pack, ByteSpan retail, std::uint32_t limit,
                        bool staged) {
  PackLayout out;
  out.index = entry.index;
  out.id = entry.id;
  out.global = entry.global;
  out.size = pack.size();
  // Counted from the bytes shown rather than taken from the table row; 6144 bytes make 3 sectors,
  // and a partial sector is not counted.
  out.sectors = static_cast<std::uint32_t>(pack.size() / kSectorBytes);
  out.trailing_zeros = trailing_zeros(pack);
  out.p = header.p;
  out.d = header.d;
  out.d_span = header.d_span;
  out.pass1 = static_cast<std::int16_t>(header.pass1);
  out.models = npc::npc_pack_model_count(header, pack).value_or(0);
  const npc::ProgramExtentRange extent = npc::program_area_extent(header, pack, limit);
  out.code_start = extent.start;
  out.code_end = extent.end;
  out.actors = npc::list_pack_actors(header, pack);
  out.programs = npc::decode_actor_programs(header, pack);
  out.pool = npc::list_pack_texts(header, pack, limit);
  out.triggers = trigger_passes(header, pack);
  out.gaps = npc::program_area_coverage(header, pack, limit);
  out.aliases = aliases;
  // Needs the programs decoded above, since the walk offsets come from their operands.
  out.walks = program_walks(out.programs, npc::npc_pack_d_section(header, pack));
  std::vector<core::edit::DoorRetargetRow> retargets;
  // For a disc pack, edited stays null and the retarget list empty. If the retarget comparison
  // fails on a staged pack, the doors are still listed, without retail destinations.
  if (staged) {
    out.edited = compare_with_retail(retail, pack);
    if (auto found = core::edit::text::diff_door_retargets(retail, pack)) retargets = std::move(*found);
  }
  out.doors = door_views(pack, retail, retargets);
  return out;
}

CommandResult<PackLayout> events_pack(state::AppState& app, std::uint16_t index, bool retail) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  const std::string id = std::string(kPackPrefix) + std::to_string(index);
  const core::fs::FileEntry* entry = core::fs::find_file_entry(*disc->table, id);
  if (entry == nullptr) return std::unexpected(CommandError{"TABLE_UNKNOWN_ENTRY", "no " + id});

  // Asking for the retail pack skips the overlay, so the null here leads to the disc read below.
  core::SharedBytes staged = retail ? nullptr : app.overlay_lookup(id);
  core::Bytes disc_bytes;
  if (!staged) {
    auto read = core::fs::read_disc_file(*disc, id);
    if (!read) return std::unexpected(std::move(read.error()));
    disc_bytes = std::move(*read);
  }
  // Only a view: staged and disc_bytes own the memory and must outlive the layout call at the end.
  const ByteSpan shown = staged ? ByteSpan(*staged) : ByteSpan(disc_bytes);
  const std::optional<npc::NpcPackHeader> header = npc::parse_npc_pack_header(shown);
  if (!header) return std::unexpected(CommandError{"NPC_BAD_HEADER", id + " has no pack header"});

  // Read for a disc pack too, because the door view needs it; a failure here fails the whole call.
  auto reference = state::read_file_via_base(app, *disc, id);
  if (!reference) return std::unexpected(std::move(reference.error()));
  std::uint32_t limit = npc::kNoProgramLimit;
  if (staged) {
    // Applies to the project's copy alone. If the reference has no readable header, the program
    // area stays unlimited.
    if (auto retail_header = npc::parse_npc_pack_header(*reference)) limit = retail_header->d_span;
  }

  std::vector<std::string> aliases;
  for (const std::uint16_t member : entry->aliases) {
    if (auto found = core::fs::file_entry_by_index(*disc->table, member)) aliases.push_back((*found)->id);
  }
  return lay_out_pack(*entry, aliases, *header, shown, *reference, limit, staged != nullptr);
}

namespace {

// Digits with an optional leading "+", fitting T.
template <class T>
std::optional<T> parse_plus_decimal(std::string_view text) {
  // Strips one plus sign, which from_chars would not accept. "+12" gives 12, while "++1", "-1" and
  // an empty text give none.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  T value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Digits that overflow T end here: 4294967296 is refused for a 32-bit pack number.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<PackSlotRef> parse_pack_slot_ref(std::string_view text) {
  if (!text.starts_with(kPackPrefix)) return std::nullopt;
  text.remove_prefix(kPackPrefix.size());
  // Splits at the first hash, so "npc/12#3" gives pack 12, model 3. A second hash stays in the
  // model text and fails the digit check. Whether the pack or model exists is not tested.
  const std::size_t hash = text.find('#');
  if (hash == std::string_view::npos) return std::nullopt;
  const auto pack = parse_plus_decimal<std::uint32_t>(text.substr(0, hash));
  const auto model = parse_plus_decimal<std::uint64_t>(text.substr(hash + 1));
  if (!pack || !model) return std::nullopt;
  return PackSlotRef{*pack, *model};
}

namespace {

CommandResult<std::vector<PackEntry>> events_packs_cmd(dispatch::CallContext& ctx, state::AppState& app,
                                                       EventsCache& cache) {
  auto snapshot = events_snapshot(app, cache, [&](const SnapshotJob& job) { return ctx.blocking(job); });
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  // Copies the list out, as the snapshot is const and shared with the cache and other readers.
  return (*snapshot)->packs;
}

CommandResult<dispatch::BinaryReply> flags_index_cmd(dispatch::CallContext& ctx, state::AppState& app,
                                                     EventsCache& cache) {
  auto snapshot = events_snapshot(app, cache, [&](const SnapshotJob& job) { return ctx.blocking(job); });
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  const std::string text = core::json::to_text((*snapshot)->flags);
  return dispatch::BinaryReply{core::Bytes(text.begin(), text.end())};
}

CommandResult<PackLayout> events_pack_cmd(dispatch::CallContext&, state::AppState& app, std::uint16_t index,
                                          std::optional<bool> retail) {
  // An omitted retail argument means the project's copy is preferred.
  return events_pack(app, index, retail.value_or(false));
}

}  // namespace

// The bindings after each handler are given in the order of its parameters following the call
// context, so a changed signature needs its registration changed too.
void register_events_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  constexpr auto app = dispatch::state<state::AppState>("state");
  constexpr auto cache = dispatch::state<EventsCache>("events");
  table.add_async("events_packs", &events_packs_cmd, app, cache);
  table.add_async("flags_index", &flags_index_cmd, app, cache);
  table.add_inline("events_pack", &events_pack_cmd, app, arg<std::uint16_t>("index"),
                   arg<std::optional<bool>>("retail"));
}

}  // namespace tw::editor::commands
