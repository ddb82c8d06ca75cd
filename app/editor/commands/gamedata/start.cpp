/*
 * Reads and changes what a new game starts with: the knight's and baby's rows in the executable,
 * and the baby, rubies, items and flags kept in the start pack. Both commands gather a StartGround
 * first and build the answer from it with start_card_of. Setting works on copies of the executable
 * and pack, reads the reply back from those copies and stages just the ones that changed. The
 * disc's own executable serves as the base for level growth, while current values come from the
 * project's.
 */
#include "editor/commands/gamedata/start.hpp"

#include <utility>

#include "editor/commands/common/errors.hpp"
#include "editor/commands/scripts/pack_road.hpp"
#include "editor/commands/gamedata/walk.hpp"
#include "editor/project/project_store.hpp"
#include "editor/state/new_areas.hpp"
#include "editor/state/project_gate.hpp"
#include "editor/world/serving.hpp"
#include "tw-core/edit/boot/boot_tables.hpp"
#include "tw-core/edit/scene/project_scenes.hpp"
#include "tw-core/edit/start/start_card.hpp"
#include "tw-core/edit/start/start_levels.hpp"
#include "tw-core/edit/start/start_program.hpp"
#include "tw-core/edit/tables/tables.hpp"
#include "tw-core/engine/engine_profile.hpp"
#include "tw-core/gamedata/boot_record.hpp"

namespace tw::editor::commands {
namespace {

using core::CommandError;
using core::CommandResult;
namespace st = core::edit::start;

// Row numbers in the executable's template table, used alike for reading, growth and writing.
constexpr std::uint8_t kKnightRow = 0;
constexpr std::uint8_t kBabyRow = 1;

// Everything the card is read from, read once.
struct StartGround {
  core::release::BootExe project_exe;  // the project's, staged copy first
  core::release::BootExe base_exe;     // the disc's, without the project's edits
  core::gamedata::LevelUpRule rule;
  std::uint16_t exp_step = 0;
  bool base_mounted = false;
  bool boot_map = false;
  // Empty without a mounted base or an area pack table, or when the boot info names no pack.
  std::optional<std::uint32_t> pack;
  // The slot of the start scene in that pack. It may be empty though the pack is known; start_set
  // then finds or makes the scene.
  std::optional<std::uint32_t> starter;
  std::optional<PackPair> packs;  // both copies of the start pack
  std::uint32_t flag_count = 0;
};

CommandResult<StartGround> read_start_ground(state::AppState& app, GameDataCache& cache,
                                             const state::DiscHandle& disc) {
  StartGround g;
  {
    // Only the executable is copied out; the source itself ends with this block, before the calls
    // below go to the app again.
    const world::StateSource held = world::state_source(app, disc);
    g.project_exe = held.source().exe;
  }
  g.base_exe = disc->exe;
  auto tables = project_game_data(app, cache);
  if (!tables) return std::unexpected(std::move(tables.error()));
  g.rule = (*tables)->level_up_rule;
  g.exp_step = (*tables)->growth.exp_step;
  g.base_mounted = app.current_base() != nullptr;
  g.boot_map = core::edit::boot::exe_has_area_pack_table(g.project_exe);
  // Without both of these the boot info isn't read and no error is raised: the pack stays empty,
  // and the card can still be shown with the reason it can't be set.
  if (g.base_mounted && g.boot_map) {
    auto info = read_boot_info(app, disc);
    if (!info) return std::unexpected(std::move(info.error()));
    g.pack = info->pack;
    g.starter = info->starter;
  }
  // Failing to read the pair ends the call, so in a finished StartGround packs is filled whenever
  // pack is. start_set relies on this.
  if (g.pack) {
    auto packs = read_pack_pair(app, *disc, *g.pack);
    if (!packs) return std::unexpected(std::move(packs.error()));
    g.packs = std::move(*packs);
  }
  g.flag_count = core::engine::engine_profile()->flag_count;
  return g;
}

CommandResult<core::gamedata::TemplateFields> start_template_row(const core::release::BootExe& exe, std::uint8_t row) {
  auto got = core::edit::read_template_row(exe, row);
  if (!got) return std::unexpected(core::to_command_error(std::move(got.error())));
  return std::move(*got);
}

// The executable is passed apart from the ground so that start_set can show its changed copy.
// Growth is reckoned from the disc's row, so levels set earlier in the project don't shift the
// curve.
CommandResult<StartMember> start_member(const StartGround& g, const core::release::BootExe& project_exe,
                                        std::uint8_t row) {
  auto project = start_template_row(project_exe, row);
  if (!project) return std::unexpected(std::move(project.error()));
  auto base = start_template_row(g.base_exe, row);
  if (!base) return std::unexpected(std::move(base.error()));
  return StartMember{project->name, project->level, project->max_hp, project->max_pp,
                     st::stat_growth_by_level(*base, g.rule, g.exp_step)};
}

// The card as it reads from the project's executable and start pack bytes.
CommandResult<StartCard> start_card_of(const StartGround& g, const core::release::BootExe& project_exe,
                                       const core::Bytes* project_pack, std::optional<std::uint32_t> starter) {
  StartCard card;
  auto knight = start_member(g, project_exe, kKnightRow);
  if (!knight) return std::unexpected(std::move(knight.error()));
  auto baby = start_member(g, project_exe, kBabyRow);
  if (!baby) return std::unexpected(std::move(baby.error()));
  card.knight = std::move(*knight);
  card.baby_member = std::move(*baby);
  // A reason doesn't end the call: the members are still filled in, and supported is simply the
  // absence of a reason.
  if (auto reason = st::start_card_reason(g.base_mounted, g.boot_map, g.pack.has_value())) card.reason = *reason;
  card.supported = !card.reason;
  card.pack = g.pack;
  card.starter = starter;
  // All three are needed to read the pack's part. Otherwise those fields keep their defaults, and
  // rubies_now below falls back to 100.
  if (g.packs && project_pack != nullptr && starter) {
    auto read = st::read_start_card(g.packs->retail, *project_pack, *starter);
    if (!read) return std::unexpected(core::to_command_error(std::move(read.error())));
    card.baby = read->card.baby;
    card.rubies = read->card.rubies;
    card.items = std::move(read->card.items);
    card.flags = std::move(read->card.flags);
    card.extra_ops = read->extra_ops;
  }
  // A card that sets 250 rubies shows 250; one that sets none shows 100, while its rubies field
  // stays empty to keep the two apart.
  card.rubies_now = card.rubies.value_or(100);
  card.flag_count = g.flag_count;
  return card;
}

CommandResult<StartCard> gather_start_card(const StartGround& g) {
  return start_card_of(g, g.project_exe, g.packs ? &g.packs->project : nullptr, g.starter);
}

CommandError start_needs_brimvale(std::string message) { return CommandError{"START_NEEDS_BRIMVALE", std::move(message)}; }

// The working executable with a member's row at `level`.
CommandResult<void> set_level_in(const StartGround& g, core::release::BootExe& working, std::uint8_t row,
                                 std::uint16_t level) {
  // The new row is worked out from the disc's row and the working one together, so it needs both.
  auto base = start_template_row(g.base_exe, row);
  if (!base) return std::unexpected(std::move(base.error()));
  auto current = start_template_row(working, row);
  if (!current) return std::unexpected(std::move(current.error()));
  auto next = st::set_member_level(*base, *current, level, g.rule, g.exp_step);
  if (!next) return std::unexpected(core::to_command_error(std::move(next.error())));
  // No row means nothing to change. The bytes stay as they were, which lets start_set leave the
  // executable out of the staged files.
  if (!*next) return {};
  auto written = core::edit::write_template_row(working, row, **next);
  if (!written) return std::unexpected(core::to_command_error(std::move(written.error())));
  // The changed bytes replace the working copy, so the call for the baby builds on the knight's
  // change instead of dropping it.
  working.bytes = std::move(*written);
  return {};
}

CommandResult<StartCard> start_get_command(dispatch::CallContext&, state::AppState& app, GameDataCache& cache) {
  return start_get(app, cache);
}
CommandResult<StartSetReply> start_set_command(dispatch::CallContext&, state::AppState& app, GameDataCache& cache,
                                               StartEdit edit) {
  return start_set(app, cache, edit);
}

}  // namespace

// Takes no edit lock and doesn't itself ask for an open project, unlike start_set; a disc is
// required.
CommandResult<StartCard> start_get(state::AppState& app, GameDataCache& cache) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  auto ground = read_start_ground(app, cache, disc);
  if (!ground) return std::unexpected(std::move(ground.error()));
  return gather_start_card(*ground);
}

CommandResult<StartSetReply> start_set(state::AppState& app, GameDataCache& cache, const StartEdit& edit) {
  // Taken before anything is read and handed to the staging at the end, so the files compared and
  // stored belong to one state of the project.
  const state::EditLock lock = app.lock_edits();
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  if (auto open = state::require_open_project(app); !open) return std::unexpected(std::move(open.error()));
  auto ground = read_start_ground(app, cache, disc);
  if (!ground) return std::unexpected(std::move(ground.error()));
  const StartGround& g = *ground;
  auto before = gather_start_card(g);
  if (!before) return std::unexpected(std::move(before.error()));
  if (!before->supported) return std::unexpected(start_needs_brimvale(before->reason.value_or("")));
  const st::StartCardContent content{edit.baby, edit.rubies, edit.items, edit.flags};
  // The content is checked before any copy is changed. Levels aren't part of it: set_level_in
  // answers for those.
  if (auto fault = st::check_start_card(content, g.flag_count)) {
    return std::unexpected(core::to_command_error(std::move(*fault)));
  }

  // A copy, because g.project_exe is needed unchanged for the comparison that decides whether to
  // stage the executable.
  core::release::BootExe working = g.project_exe;
  if (auto set = set_level_in(g, working, kKnightRow, edit.level); !set) return std::unexpected(std::move(set.error()));
  if (auto set = set_level_in(g, working, kBabyRow, edit.baby_level); !set) {
    return std::unexpected(std::move(set.error()));
  }

  // Relies on the supported check above: a card without a reason has its pack, and with it the
  // pair.
  const PackPair& packs = *g.packs;
  const std::vector<std::uint32_t> new_areas = state::list_new_areas(app);
  const core::engine::EngineProfile& profile = *core::engine::engine_profile();
  core::Bytes pack = packs.project;
  std::uint32_t slot = 0;
  if (g.starter) {
    slot = *g.starter;
  } else {
    // With no start scene yet, the boot record tells where the game begins: its chunk, position
    // and angle place the scene. Without a record there is nothing to go by, and the edit is
    // refused.
    const auto record = core::gamedata::read_boot_record(g.project_exe);
    if (!record) {
      return std::unexpected(start_needs_brimvale(
          "This base keeps its new game in code. A Brimvale v1 base (brimvale-blank 0.4.0 or later) keeps it as data, "
          "which this card sets."));
    }
    auto placed = core::edit::scene::ensure_scene_at(packs.retail, packs.project, record->chunk, record->x, record->y,
                                                     record->z, core::edit::boot::facing_of_angle(record->angle),
                                                     new_areas, profile);
    if (!placed) return std::unexpected(core::to_command_error(std::move(placed.error())));
    // Both results are needed: the pack now containing the scene, and the slot to write the card
    // into.
    pack = std::move(placed->pack);
    slot = placed->slot;
  }
  auto written = st::write_start_card(packs.retail, pack, slot, content, g.flag_count, new_areas, profile);
  if (!written) return std::unexpected(core::to_command_error(std::move(written.error())));

  // Reads the card back from the edited copies, so the reply shows what was really written. It has
  // to come before the moves below, which empty those copies.
  auto info = start_card_of(g, working, &*written, slot);
  if (!info) return std::unexpected(std::move(info.error()));
  StartSetReply reply{std::nullopt, std::move(*info)};
  std::vector<project::FileBytes> files;
  // Each file is compared with the project's bytes. Setting the values already there stages
  // nothing, and the reply then carries the card without a project.
  if (working.bytes != g.project_exe.bytes) files.push_back({"exe", std::move(working.bytes)});
  if (*written != packs.project) files.push_back({packs.id, std::move(*written)});
  if (files.empty()) return reply;
  // Both files go in one call under the lock held since the start, rather than as two separate
  // edits.
  auto staged = project::stage_project_files(app, lock, std::move(files), "editor");
  if (!staged) return std::unexpected(std::move(staged.error()));
  reply.project = std::move(*staged);
  return reply;
}

void register_start_commands(dispatch::CommandTable& table) {
  // The app and the game data cache are supplied by the table under these names; the caller of
  // start_set sends only "edit".
  constexpr auto app = dispatch::state<state::AppState>("state");
  constexpr auto cache = dispatch::state<GameDataCache>("gameData");
  table.add_inline("start_get", &start_get_command, app, cache);
  table.add_inline("start_set", &start_set_command, app, cache, dispatch::arg<StartEdit>("edit"));
}

}  // namespace tw::editor::commands
