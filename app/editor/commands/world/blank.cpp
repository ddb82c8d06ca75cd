/*
 * Empties the disc's NPC packs of their content over a chosen scope, puts that content back, and
 * reports how much is out. Applying and restoring share one path: take the edit lock, check for a
 * disc and a project, run a per-pack step through plan_blank, then hand the result to stage_blank.
 * Planning works in memory, so a pack that fails there stops the edit before the catalogue or any
 * pack is written. The two differ in their step and in the direction the flag catalogue's base
 * changes, which happens for the whole game only. The status query reads the same packs without
 * the lock.
 */
#include "editor/commands/world/blank.hpp"

#include <string>
#include <utility>

#include "editor/commands/story/catalogue.hpp"
#include "editor/commands/common/errors.hpp"
#include "editor/commands/scripts/pack_road.hpp"
#include "editor/dispatch/glue.hpp"
#include "editor/project/project_store.hpp"
#include "editor/state/project_gate.hpp"
#include "tw-core/edit/blank/blank_slate.hpp"
#include "tw-core/edit/scene/project_scenes.hpp"
#include "tw-core/engine/engine_profile.hpp"
#include "tw-core/flags/catalogue.hpp"
#include "tw-core/fs/file_table.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/project/documents.hpp"
#include "tw-core/project/snapshots.hpp"

namespace tw::editor::commands {

namespace {

namespace ce = core::edit;
using core::CommandError;
using core::CommandResult;

// The start scene is reached through either number: a scope of pack 7 and a scope of chunk 326
// both count. Apply and restore decide by the same test, so a scene made under one scope can be
// taken out under it too.
constexpr std::uint32_t kStartPack = 7;
constexpr std::uint32_t kStartChunk = 326;
constexpr std::string_view kBlankOrigin = "blank-slate";

// A pack's failure, named by the pack.
CommandError pack_error(std::uint32_t pack, const core::EditError& e) {
  // Keeps the code and puts the pack in front of the message: "bad size" in pack 12 becomes
  // "npc/12: bad size".
  return CommandError{e.code, "npc/" + std::to_string(pack) + ": " + e.message};
}

// Both forms are kept because reading a pair goes by number, while staging and disc reads need the
// id as the table spells it.
struct ScopePack {
  std::uint32_t number = 0;
  std::string id;
};

// The disc's NPC packs in table order.
std::vector<ScopePack> disc_npc_packs(const core::fs::OpenDisc& disc) {
  std::vector<ScopePack> out;
  // A disc without a file table has no packs to offer, which is an empty list and not an error.
  if (!disc.table) return out;
  for (const core::fs::FileEntry& e : disc.table->entries) {
    if (!e.id.starts_with("npc/")) continue;
    const std::string_view digits = std::string_view(e.id).substr(4);
    // Only plain decimal names pass: "npc/" and "npc/12a" are skipped. Nine digits at most keep
    // the value at or below 999999999, so stoul can't throw and the cast to 32 bits loses nothing.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos || digits.size() > 9) {
      continue;
    }
    out.push_back({static_cast<std::uint32_t>(std::stoul(std::string(digits))), e.id});
  }
  return out;
}

// Only a pack scope narrows the list. A chunk scope still goes through every pack, and the limit
// from chunk_limit confines the change inside each.
CommandResult<std::vector<ScopePack>> blank_scope_packs(const core::fs::OpenDisc& disc, const ce::Scope& scope) {
  std::vector<ScopePack> all = disc_npc_packs(disc);
  const auto* one = std::get_if<ce::PackScope>(&scope.value);
  if (one == nullptr) return all;
  const std::string id = npc_pack_id(one->pack);
  // Several ids can stand for one file, so the pack asked for is looked up under the first of
  // them, or under its own id when there are no aliases.
  const std::vector<std::string> aliases = core::fs::file_alias_ids(disc, id);
  const std::string& first = aliases.empty() ? id : aliases.front();
  for (ScopePack& p : all) {
    if (p.id == first) return std::vector<ScopePack>{std::move(p)};
  }
  return std::unexpected(CommandError{"TABLE_UNKNOWN_ENTRY", "no npc/" + std::to_string(one->pack)});
}

// Whether the scope reaches the start scene's pack.
bool reaches_start(const ce::Scope& scope) {
  if (const auto* p = std::get_if<ce::PackScope>(&scope.value)) return p->pack == kStartPack;
  if (const auto* c = std::get_if<ce::ChunkScope>(&scope.value)) return c->chunk == kStartChunk;
  // Any other scope, the whole game among them, takes in the start scene.
  return true;
}

// No value means no limit by chunk, which holds for both the game and a pack scope.
std::optional<std::uint16_t> chunk_limit(const ce::Scope& scope) {
  if (const auto* c = std::get_if<ce::ChunkScope>(&scope.value)) return static_cast<std::uint16_t>(c->chunk);
  return std::nullopt;
}

void add_report(ce::BlankReport& sum, const ce::BlankReport& r) {
  sum.actors += r.actors;
  sum.objects += r.objects;
  sum.scenes += r.scenes;
  sum.flags += r.flags;
  sum.doors += r.doors;
  sum.actors_left += r.actors_left;
  sum.triggers_left += r.triggers_left;
}

// Leaves out actors_left and triggers_left, which count what stayed. With 3 actors and 1 door out
// and 2 actors left, the result is 4.
std::uint32_t taken_out(const ce::BlankReport& r) { return r.actors + r.objects + r.scenes + r.flags + r.doors; }

// The start scene's slot in npc/7 as `bytes` has it; none without such a pack.
CommandResult<std::optional<std::uint32_t>> start_scene_slot(const PackPair& pack7) {
  // `project` may hold planned bytes that aren't staged yet, so the slot found is the one the pack
  // will have after the write.
  auto at = ce::scene::find_blank_start_scene(pack7.retail, pack7.project);
  if (!at) return std::unexpected(pack_error(kStartPack, at.error()));
  // `found` decides, not the slot number, since 0 could be a slot like any other.
  return at->found ? std::optional<std::uint32_t>(at->slot) : std::nullopt;
}

// What one pack becomes, from its reference and current bytes.
using PackStep = std::function<CommandResult<core::Bytes>(const ScopePack&, const PackPair&)>;

// The files to write and the answer to give, built together. The reply's project summary stays
// unset until staging has succeeded.
struct BlankPlan {
  std::vector<project::FileBytes> files;
  BlankReply reply;
};

// Every pack of the scope through `step`, its report on the new bytes, the
// changed ones to stage (a pack back at the disc's bytes is dropped from the
// project in the same write), and the start scene's slot as the packs will be.
CommandResult<BlankPlan> plan_blank(state::AppState& app, const core::fs::OpenDisc& disc, const ce::Scope& scope,
                                    const PackStep& step) {
  auto packs = blank_scope_packs(disc, scope);
  if (!packs) return std::unexpected(std::move(packs.error()));
  BlankPlan plan;
  std::optional<PackPair> pack7;
  for (const ScopePack& p : *packs) {
    auto pair = read_pack_pair(app, disc, p.number);
    if (!pair) return std::unexpected(std::move(pair.error()));
    auto bytes = step(p, *pair);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    // Taken from the step's result and not from the current bytes, so the counts describe the
    // packs after the write. Packs the step leaves alone are counted too.
    auto report = ce::blank::blank_slate_pack_status(pair->retail, *bytes);
    if (!report) return std::unexpected(pack_error(p.number, report.error()));
    add_report(plan.reply.report, *report);
    // A pack whose bytes stay the same is neither staged nor listed in the reply.
    if (*bytes != pair->project) {
      auto disc_bytes = core::fs::read_disc_file(disc, p.id);
      if (!disc_bytes) return std::unexpected(std::move(disc_bytes.error()));
      plan.files.push_back(*bytes == *disc_bytes ? project::FileBytes::dropped(p.id)
                                                 : project::FileBytes{p.id, *bytes});
      plan.reply.packs.push_back(p.number);
    }
    // This moves the reference and the new bytes away, so it must stay the last use of both in the
    // loop.
    if (p.number == kStartPack) pack7 = PackPair{pair->id, std::move(pair->retail), std::move(*bytes)};
  }
  // When the scope left pack 7 out, say a scope of pack 12, its current bytes serve, as this edit
  // won't change them. A disc without that pack skips the read and the reply has no start scene.
  if (!pack7 && disc.table && core::fs::find_file_entry(*disc.table, npc_pack_id(kStartPack)) != nullptr) {
    auto pair = read_pack_pair(app, disc, kStartPack);
    if (!pair) return std::unexpected(std::move(pair.error()));
    pack7 = std::move(*pair);
  }
  if (pack7) {
    auto slot = start_scene_slot(*pack7);
    if (!slot) return std::unexpected(std::move(slot.error()));
    plan.reply.starter = *slot;
  }
  return plan;
}

// The catalogue with its new base, when it changes.
CommandResult<std::optional<core::flags::Catalogue>> catalogue_change(state::AppState& app,
                                                                      core::flags::CatalogueBase from,
                                                                      core::flags::CatalogueBase to) {
  auto slot = app.project().lock();
  if (!*slot) return std::unexpected(CommandError{"NO_PROJECT", "Open or create a project to save edits."});
  core::flags::Catalogue catalogue = core::flags::read_project_catalogue(**slot);
  // A base other than the expected one is no error: the empty result tells the caller to leave the
  // catalogue alone. Restoring a project whose base is already Retail ends here.
  if (catalogue.base != from) return std::optional<core::flags::Catalogue>();
  catalogue.base = to;
  return std::optional(std::move(catalogue));
}

// The one write: the catalogue (kept to put back), then every pack.
CommandResult<BlankReply> stage_blank(state::AppState& app, const state::EditLock& edit, BlankPlan plan,
                                      const std::optional<core::flags::Catalogue>& catalogue) {
  std::optional<CatalogueBefore> before;
  if (catalogue) {
    // The project lock ends with this block, so it isn't held while the packs are staged.
    auto slot = app.project().lock();
    if (!*slot) return std::unexpected(CommandError{"NO_PROJECT", "Open or create a project to save edits."});
    // Copied before the save begins, since both failure paths below put the catalogue back from
    // it.
    auto kept = catalogue_before(**slot);
    if (!kept) return std::unexpected(std::move(kept.error()));
    // The save runs in steps and can fail halfway. Only when the names had already been written is
    // there something to put back.
    if (auto saved = core::flags::save_catalogue_steps(**slot, *catalogue); !saved) {
      if (saved.error().names_saved) restore_catalogue(**slot, *kept);
      return std::unexpected(core::flags::catalogue_save_error(saved.error()));
    }
    before = std::move(*kept);
  }
  auto summary = project::stage_project_files(app, edit, std::move(plan.files), kBlankOrigin);
  if (!summary) {
    // The packs weren't staged, so the catalogue saved a moment ago goes back as well and the two
    // stay in step. The project is checked again because its lock was let go in between.
    if (before) {
      auto slot = app.project().lock();
      if (*slot) restore_catalogue(**slot, *before);
    }
    return std::unexpected(std::move(summary.error()));
  }
  plan.reply.project = std::move(*summary);
  return std::move(plan.reply);
}

// The disc is checked before the project, so with neither open the answer is NO_DISC.
CommandResult<state::DiscHandle> open_blank_edit(state::AppState& app) {
  state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  if (auto open = state::require_open_project(app); !open) return std::unexpected(std::move(open.error()));
  return disc;
}

}  // namespace

CommandResult<BlankReply> blank_apply(state::AppState& app, const ce::Scope& scope, const ce::Options& options,
                                      bool starter, std::optional<bool> empty_catalogue) {
  // Taken before anything is read and held until the write is done, so the bytes planned from are
  // still the current ones when the result is staged.
  const state::EditLock edit = app.lock_edits();
  auto disc = open_blank_edit(app);
  if (!disc) return std::unexpected(std::move(disc.error()));
  const bool game = std::holds_alternative<ce::GameScope>(scope.value);
  std::optional<core::flags::Catalogue> catalogue;
  if (game) {
    {
      // Applying to the whole game first keeps a named snapshot, and a failure to make it stops
      // the edit. The inner block lets go of the project before catalogue_change locks it again.
      auto slot = app.project().lock();
      if (!*slot) return std::unexpected(CommandError{"NO_PROJECT", "Open or create a project to save edits."});
      auto snap = core::project::create_snapshot(**slot, "Before blank slate", core::project::kSnapshotNamed);
      if (!snap) return std::unexpected(core::to_command_error(std::move(snap.error())));
    }
    // Looked at for the game scope only. With a pack or chunk scope the argument has no effect.
    if (empty_catalogue.value_or(false)) {
      auto change = catalogue_change(app, core::flags::CatalogueBase::Retail, core::flags::CatalogueBase::Empty);
      if (!change) return std::unexpected(std::move(change.error()));
      catalogue = std::move(*change);
    }
  }
  ce::Options plan_options = options;
  // The scope decides the chunk, whatever the caller's options held there.
  plan_options.chunk = chunk_limit(scope);
  const bool with_start = starter && reaches_start(scope);
  const auto profile = core::engine::engine_profile();
  // Blanking comes first and the start scene is then ensured in the blanked bytes, so the blanking
  // step doesn't run over a scene it has just made. Packs other than 7 stop after the first step.
  auto plan = plan_blank(app, **disc, scope, [&](const ScopePack& p, const PackPair& pair) -> CommandResult<core::Bytes> {
    auto blank = ce::blank::blank_slate_pack(pair.retail, pair.project, plan_options);
    if (!blank) return std::unexpected(pack_error(p.number, blank.error()));
    if (!with_start || p.number != kStartPack) return std::move(blank->pack);
    auto made = core::to_command_result(ce::blank::ensure_blank_start_scene(pair.retail, blank->pack, *profile));
    if (!made) return std::unexpected(std::move(made.error()));
    return std::move(made->pack);
  });
  if (!plan) return std::unexpected(std::move(plan.error()));
  // The catalogue change was only prepared until now, so a plan that fails leaves it unsaved.
  return stage_blank(app, edit, std::move(*plan), catalogue);
}

// Puts back what apply took out, within the same kinds of scope. No snapshot is made here.
CommandResult<BlankReply> blank_restore(state::AppState& app, const ce::Scope& scope) {
  const state::EditLock edit = app.lock_edits();
  auto disc = open_blank_edit(app);
  if (!disc) return std::unexpected(std::move(disc.error()));
  std::optional<core::flags::Catalogue> catalogue;
  if (std::holds_alternative<ce::GameScope>(scope.value)) {
    // The reverse of apply's change: only an Empty base goes back to Retail.
    auto change = catalogue_change(app, core::flags::CatalogueBase::Empty, core::flags::CatalogueBase::Retail);
    if (!change) return std::unexpected(std::move(change.error()));
    catalogue = std::move(*change);
  }
  const std::optional<std::uint16_t> limit = chunk_limit(scope);
  const bool start = reaches_start(scope);
  auto plan = plan_blank(app, **disc, scope, [&](const ScopePack& p, const PackPair& pair) -> CommandResult<core::Bytes> {
    auto back = ce::blank::restore_blank_slate_pack(pair.retail, pair.project, limit);
    if (!back) return std::unexpected(pack_error(p.number, back.error()));
    if (!start || p.number != kStartPack) return std::move(back->pack);
    // Searched for in the restored bytes, because the slot is used on those same bytes by the
    // delete below. If there is no start scene, the restored pack is the result as it is.
    auto at = core::to_command_result(ce::scene::find_blank_start_scene(pair.retail, back->pack));
    if (!at) return std::unexpected(std::move(at.error()));
    if (!at->found) return std::move(back->pack);
    return core::to_command_result(ce::scene::delete_scene(pair.retail, back->pack, at->slot));
  });
  if (!plan) return std::unexpected(std::move(plan.error()));
  return stage_blank(app, edit, std::move(*plan), catalogue);
}

// Needs a disc but makes no check for an open project, and stages nothing.
CommandResult<BlankStatus> blank_status(state::AppState& app) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  BlankStatus status;
  std::optional<PackPair> pack7;
  for (const ScopePack& p : disc_npc_packs(*disc)) {
    auto pair = read_pack_pair(app, *disc, p.number);
    if (!pair) return std::unexpected(std::move(pair.error()));
    // Packs equal to their reference are passed over, so they add nothing to the totals, the left
    // counts included. The plan's report differs in this, as it takes in every pack of its scope.
    if (pair->retail != pair->project) {
      auto report = ce::blank::blank_slate_pack_status(pair->retail, pair->project);
      if (!report) return std::unexpected(pack_error(p.number, report.error()));
      add_report(status.report, *report);
      // A pack changed by other edits alone has nothing taken out, so it isn't listed even though
      // its report was added.
      if (taken_out(*report) > 0) status.packs.push_back(p.number);
    }
    // Moves the pair away, so it has to follow every other use of it in the loop.
    if (p.number == kStartPack) pack7 = std::move(*pair);
  }
  if (pack7) {
    auto slot = start_scene_slot(*pack7);
    if (!slot) return std::unexpected(std::move(slot.error()));
    status.starter = *slot;
  }
  return status;
}

namespace {

// The wrappers drop the call context and take their arguments by value, which lets the functions
// above be called without a dispatcher.
CommandResult<BlankReply> blank_apply_cmd(dispatch::CallContext&, state::AppState& app, ce::Scope scope,
                                          ce::Options options, bool starter, std::optional<bool> empty_catalogue) {
  return blank_apply(app, scope, options, starter, empty_catalogue);
}
CommandResult<BlankReply> blank_restore_cmd(dispatch::CallContext&, state::AppState& app, ce::Scope scope) {
  return blank_restore(app, scope);
}
CommandResult<BlankStatus> blank_status_cmd(dispatch::CallContext&, state::AppState& app) { return blank_status(app); }

}  // namespace

void register_blank_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  constexpr auto app = dispatch::state<state::AppState>("state");
  table.add_inline("blank_restore", &blank_restore_cmd, app, arg<ce::Scope>("scope"));
  // The keys are matched to the wrapper's parameters by position, so their order must follow its
  // signature. `starter` has to be given, while `emptyCatalogue` may be null or left out and then
  // counts as false.
  table.add_inline("blank_apply", &blank_apply_cmd, app, arg<ce::Scope>("scope"), arg<ce::Options>("options"),
                   arg<bool>("starter"), arg<std::optional<bool>>("emptyCatalogue"));
  table.add_inline("blank_status", &blank_status_cmd, app);
}

}  // namespace tw::editor::commands
