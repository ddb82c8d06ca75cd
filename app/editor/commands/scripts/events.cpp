/*
 * Lists the event packs of the open disc with the project's staged copies laid over them, gathers
 * a flag index from them, and lays out one pack in full on request. The list and the index come
 * from one snapshot: events_snapshot returns the cached one, joins a computation already under
 * way, or starts one through the caller's runner. The cache slot is shared between calls and
 * locked for lookup and bookkeeping, not while packs are read. A request for a single pack
 * bypasses that cache and reads the current disc and overlay directly.
 */
#include "editor/commands/scripts/events.hpp"

#include <algorithm>
#include <charconv>
#include <string>
#include <utility>

#include "editor/commands/common/errors.hpp"
#include "editor/state/base_read.hpp"
#include "tw-core/edit/character/characters.hpp"
#include "tw-core/edit/door/table2.hpp"
#include "tw-core/edit/placement/placement_edits.hpp"
#include "tw-core/edit/scene/project_scenes.hpp"
#include "tw-core/edit/script/program_edits.hpp"
#include "tw-core/edit/text/pack_edits.hpp"
#include "tw-core/edit/text/pack_text.hpp"
#include "tw-core/flags/flag_key.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/trigger/trigger_table.hpp"

namespace tw::editor::commands {

namespace {

namespace npc = core::npc;
using core::ByteSpan;
using core::CommandError;
using core::CommandResult;

constexpr std::string_view kPackPrefix = "npc/";

// The length test refuses the bare prefix: "npc/" fails and "npc/12" passes. What follows the
// prefix is not checked for digits.
bool is_pack_id(std::string_view id) { return id.size() > kPackPrefix.size() && id.starts_with(kPackPrefix); }

// Keeps just the pack part of the overlay, so an edit to some other file leaves the result equal
// to the one before and the cached snapshot usable.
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
  // Relies on the front of the list being the lowest member. With aliases {12, 40}, the entry at
  // global 40 resolves to the id of 12, while the entry at global 12 gets nothing.
  if (entry.aliases.empty() || entry.aliases.front() >= entry.global) return std::nullopt;
  auto lower = core::fs::file_entry_by_index(table, entry.aliases.front());
  if (!lower) return std::nullopt;
  return (*lower)->id;
}

// A pack that fails to read or parse still yields an entry, with its error text set, so one bad
// pack does not stop the listing. The flags build is shared by the calls for a snapshot and grows
// with each pack added.
PackEntry pack_entry(const core::fs::OpenDisc& disc, const StagedPacks& staged, const core::fs::FileEntry& entry,
                     core::flags::FlagIndexBuild& flags) {
  PackEntry out;
  out.index = entry.index;
  out.id = entry.id;
  out.global = entry.global;
  out.sectors = entry.sectors;
  out.alias_of = alias_of(*disc.table, entry);
  out.staged = staged.files.contains(entry.id) || staged.unreadable.contains(entry.id);
  // Tested before the read, which is given staged.files alone and so could not tell that the
  // project's copy had failed.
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
  // A pack with a lower alias keeps its summary but adds nothing to the flag index.
  if (!out.alias_of) core::flags::add_pack_to_flag_index(flags, entry.index, *bytes, *header);
  return out;
}

}  // namespace

// Compares the set of unreadable ids and the differences between the staged files. Error texts are
// not kept, so they play no part.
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
  // The build is moved from here, so this must come after the last pack has been added.
  out.flags = core::flags::finish_flag_index(std::move(flags));
  return out;
}

CommandResult<SharedEventsSnapshot> events_snapshot(state::AppState& app, EventsCache& cache,
                                                    const SnapshotRunner& run) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  // A change of disc, base or event flag count makes a different key, and neither a stored
  // snapshot nor a pending one is then reused.
  const EventsKey key{core::fs::disc_key(*disc), app.current_base(), core::flags::event_flag_count()};
  const std::shared_ptr<const state::OverlaySource> overlay = app.overlay_file_source();

  std::promise<CommandResult<SharedEventsSnapshot>> promise;
  std::optional<std::shared_future<CommandResult<SharedEventsSnapshot>>> wait;
  std::uint64_t ticket = 0;
  StagedPacks staged;
  {
    auto slot = cache.slot.lock();
    // The cheap test: an equal stamp means the staged packs need not be gathered or compared.
    if (slot->entry && slot->entry->key == key && slot->entry->stamp == overlay->stamp) return slot->entry->snapshot;
    staged = staged_packs(*overlay);
    if (slot->entry && slot->entry->key == key && slot->entry->staged.same_as(staged)) {
      // The overlay changed but its packs did not. Storing the new stamp lets the next call take
      // the cheap test above.
      slot->entry->stamp = overlay->stamp;
      return slot->entry->snapshot;
    }
    if (slot->pending && slot->pending->key == key && slot->pending->staged.same_as(staged)) {
      wait = slot->pending->result;
    } else {
      // This may replace a pending computation for another key or other staged packs. If ticket 5
      // replaces ticket 4, callers waiting on 4 hold their own shared future and still get its
      // result.
      ticket = ++slot->tickets;
      slot->pending = EventsCache::Pending{ticket, key, staged, overlay->stamp, promise.get_future().share()};
    }
  }
  // The one computation under way for this key: wait for it, lock released.
  if (wait) return wait->get();

  // This error stands if run throws. An error that run returns takes its place.
  CommandResult<SharedEventsSnapshot> result = std::unexpected(CommandError{"EVENTS_FAILED", "The event packs could not be read."});
  try {
    result = run([&]() -> SharedEventsSnapshot {
      return std::make_shared<const EventsSnapshot>(compute_events_snapshot(*disc, staged));
    });
  } catch (...) {
    // Waiters get the failure too, never an answer that does not come.
  }
  {
    auto slot = cache.slot.lock();
    if (result) ++slot->computed;
    // A replaced computation finds another ticket here and leaves the slot alone, so it can't
    // overwrite newer state. A failure clears the pending mark without storing an entry, so the
    // next call tries again.
    if (slot->pending && slot->pending->ticket == ticket) {
      if (result) slot->entry = EventsCache::Entry{key, std::move(staged), overlay->stamp, *result};
      slot->pending.reset();
    }
  }
  // Set after the slot is updated and the lock released, so a woken waiter that asks again does
  // not find this computation still pending.
  promise.set_value(result);
  return result;
}

// --- One pack in full.

CommandResult<PackLayout> events_pack(state::AppState& app, std::uint16_t index, bool retail) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  const std::string id = std::string(kPackPrefix) + std::to_string(index);
  const core::fs::FileEntry* entry = core::fs::find_file_entry(*disc->table, id);
  if (entry == nullptr) return std::unexpected(CommandError{"TABLE_UNKNOWN_ENTRY", "no " + id});

  // With retail set, the staged copy is ignored and the pack is read from the disc.
  core::SharedBytes staged = retail ? nullptr : app.overlay_lookup(id);
  core::Bytes disc_bytes;
  if (!staged) {
    auto read = core::fs::read_disc_file(*disc, id);
    if (!read) return std::unexpected(std::move(read.error()));
    disc_bytes = std::move(*read);
  }
  // A view into either staged or disc_bytes, so both must outlive its use below.
  const ByteSpan shown = staged ? ByteSpan(*staged) : ByteSpan(disc_bytes);
  const std::optional<npc::NpcPackHeader> header = npc::parse_npc_pack_header(shown);
  if (!header) return std::unexpected(CommandError{"NPC_BAD_HEADER", id + " has no pack header"});

  auto reference = state::read_file_via_base(app, *disc, id);
  if (!reference) return std::unexpected(std::move(reference.error()));
  // The limit applies to a staged pack alone, and is taken from the reference copy's header. If
  // that header doesn't parse, the pack is laid out without a limit.
  std::uint32_t limit = npc::kNoProgramLimit;
  if (staged) {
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
  // Drops one sign only: "+7" gives 7, while "++7" fails the digit test.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  T value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Catches values too large for T: 4294967296 is all digits but does not fit 32 bits, so it gives
  // nothing.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

// Splits at the first '#': "npc/12#3" gives pack 12 and model 3. A second '#' or an empty side
// fails the digit test. The pack number may exceed the 16-bit index events_pack takes, and no
// lookup is made here.
std::optional<PackSlotRef> parse_pack_slot_ref(std::string_view text) {
  if (!text.starts_with(kPackPrefix)) return std::nullopt;
  text.remove_prefix(kPackPrefix.size());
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
  // Copies the list, since the snapshot is shared with the cache and other callers.
  return (*snapshot)->packs;
}

CommandResult<dispatch::BinaryReply> flags_index_cmd(dispatch::CallContext& ctx, state::AppState& app,
                                                     EventsCache& cache) {
  auto snapshot = events_snapshot(app, cache, [&](const SnapshotJob& job) { return ctx.blocking(job); });
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  // The index is sent as the bytes of its JSON text.
  const std::string text = core::json::to_text((*snapshot)->flags);
  return dispatch::BinaryReply{core::Bytes(text.begin(), text.end())};
}

CommandResult<PackLayout> events_pack_cmd(dispatch::CallContext&, state::AppState& app, std::uint16_t index,
                                          std::optional<bool> retail) {
  // A missing retail argument counts as false, so the staged copy is preferred.
  return events_pack(app, index, retail.value_or(false));
}

}  // namespace

void register_events_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  constexpr auto app = dispatch::state<state::AppState>("state");
  constexpr auto cache = dispatch::state<EventsCache>("events");
  table.add_async("events_packs", &events_packs_cmd, app, cache);
  table.add_async("flags_index", &flags_index_cmd, app, cache);
  // Registered inline, unlike the two above, whose handlers hand their work to ctx.blocking.
  table.add_inline("events_pack", &events_pack_cmd, app, arg<std::uint16_t>("index"),
                   arg<std::optional<bool>>("retail"));
}

}  // namespace tw::editor::commands
