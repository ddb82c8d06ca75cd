/*
 * Reads and rewrites the animation data of model files, and lists the field animation sets of the
 * party and of NPC packs. The battle commands start from `read_model_file_bytes`, which gives the
 * project's copy of the file and its size on the base disc; edits build a whole new file from it
 * and hand it to `stage_model_file`. Since a whole file is staged, a writing command holds the
 * edit lock from that read to the staging, or an edit made in between would be lost. `anim_field`
 * only reads: it sends party ids to tables in the executable and "npc/N" ids to the pack's actor
 * records.
 */
#include "editor/commands/models/anim.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "editor/commands/common/errors.hpp"
#include "editor/dispatch/glue.hpp"
#include "editor/project/project_store.hpp"
#include "editor/state/project_gate.hpp"
#include "tw-core/container/pack_tables.hpp"
#include "tw-core/fs/file_table.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/npc/pack_header.hpp"
#include "tw-core/npc/views/pack_views.hpp"
#include "tw-core/scene/tables.hpp"

namespace tw::editor::commands {
namespace {

using core::CommandError;
using core::CommandResult;
namespace cm = core::model;

// The new bytes staged under the model's file, unless they are what the
// project already has.
CommandResult<std::optional<core::project::ProjectSummary>> stage_model_file(state::AppState& app,
                                                                            const state::EditLock& edit,
                                                                            const ModelFileBytes& old,
                                                                            core::Bytes bytes,
                                                                            std::string_view origin) {
  // An empty optional is a success that staged nothing; it reaches the reply as a null `project`.
  if (bytes == old.bytes) return std::optional<core::project::ProjectSummary>{};
  return project::stage_project_file(app, edit, old.file_id, std::move(bytes), origin);
}

// The import on the project's bytes; staged only when `edit` is given.
CommandResult<AnimImportPosesReply> import_poses_holding(state::AppState& app, const std::string& id,
                                                         std::vector<std::string> paths, const state::EditLock* edit) {
  auto file = read_model_file_bytes(app, id);
  if (!file) return std::unexpected(std::move(file.error()));
  auto loaded = cm::read_model_file(file->kind, file->bytes);
  if (!loaded) return std::unexpected(core::to_command_error(std::move(loaded.error())));
  // The poses are measured against the model's rest vertices, so a model without objects is
  // refused before any picked file is read.
  if (loaded->model.objects.empty()) return std::unexpected(CommandError{"MODEL_EMPTY", "The model has no object."});
  // The old poses go into the import as well, because the picked frames replace only the first
  // ones: three frames over ten poses leave poses 3 to 9 as they were.
  auto old = cm::read_pose_block(file->kind, file->bytes);
  if (!old) return std::unexpected(core::to_command_error(std::move(old.error())));
  const auto rest = cm::rest_vertices(loaded->model);
  auto made = cm::poses_from_files(rest, std::move(paths), *old);
  if (!made) return std::unexpected(core::to_command_error(std::move(made.error())));
  auto replaced = cm::replace_pose_block(file->kind, file->bytes, made->made.poses, file->base_size);
  if (!replaced) return std::unexpected(core::to_command_error(std::move(replaced.error())));
  AnimImportPosesReply reply;
  reply.frames = made->made.report;
  reply.replaced = std::move(replaced->report);
  reply.order = std::move(made->order);
  reply.unmatched = made->made.unmatched;
  // Tells a real run from a dry one, not whether bytes changed: importing the same frames twice
  // gives `saved` true with a null `project`.
  reply.saved = edit != nullptr;
  if (edit) {
    auto summary = stage_model_file(app, *edit, *file, std::move(replaced->file), "import");
    if (!summary) return std::unexpected(std::move(summary.error()));
    reply.project = std::move(*summary);
  }
  return reply;
}

// Steps as [pose, speed]: the low byte the pose, the high byte the blend step.
std::vector<std::array<std::uint8_t, 2>> field_animation_pairs(const std::vector<std::uint16_t>& steps) {
  std::vector<std::array<std::uint8_t, 2>> pairs;
  pairs.reserve(steps.size());
  for (const std::uint16_t step : steps) {
    // The step 0x0405 becomes [5, 4].
    pairs.push_back({static_cast<std::uint8_t>(step & 0xFF), static_cast<std::uint8_t>(step >> 8)});
  }
  return pairs;
}

CommandError no_field_animations(const std::string& id) {
  return CommandError{"MODEL_UNKNOWN", fmt::format("{} has no field animations", id)};
}

// "npc/N" with an optional "+" and digits only, fitting 32 bits.
std::optional<std::uint32_t> field_pack_number(std::string_view id) {
  // Without the prefix check, `substr(4)` would throw on an id shorter than four characters.
  if (!id.starts_with("npc/")) return std::nullopt;
  return core::fs::parse_chunk_number(id.substr(4));
}

// Reads the lists from the disc's executable, not from the project. The sets have no model, set,
// slot or chunk, so those stay null, and `actors` is a fixed 0 for the knight and 1 for the baby.
CommandResult<std::vector<FieldSet>> party_field_sets(const core::fs::OpenDisc& disc, const std::string& id) {
  const bool knight = id == "sys/6#knight";
  if (!knight && id != "sys/6#baby") return std::unexpected(no_field_animations(id));
  auto tables = core::scene::load_exe_trig_tables(disc.exe.bytes, disc.exe.load_address, disc.exe.layout.get());
  if (!tables) return std::unexpected(CommandError{"EXE_TABLES", tables.error().message()});
  std::vector<FieldSet> sets;
  if (!knight) {
    FieldSet set;
    set.label = "Field set";
    set.actors = {1};
    for (const auto& animation : tables->baby_poses) set.animations.push_back(field_animation_pairs(animation));
    sets.push_back(std::move(set));
    return sets;
  }
  constexpr std::size_t kKnightSetSize = 6;
  for (std::size_t i = 0; i < tables->knight_poses.size(); ++i) {
    // Each sixth list opens a new set: list 7 is the second animation of "Set 1". Index 0 opens
    // the first one, so `sets.back()` below has a set to refer to.
    if (i % kKnightSetSize == 0) {
      FieldSet set;
      set.label = fmt::format("Set {}", i / kKnightSetSize);
      set.actors = {0};
      sets.push_back(std::move(set));
    }
    sets.back().animations.push_back(field_animation_pairs(tables->knight_poses[i]));
  }
  return sets;
}

// Groups the pack's actor records by model and pose set, in record order. The first record of a
// pair makes the set and gives it its label, slot and chunk; later ones only add their slot to
// `actors`.
CommandResult<std::vector<FieldSet>> pack_field_sets(state::AppState& app, const core::fs::OpenDisc& disc,
                                                     const std::string& id, std::uint32_t number) {
  // Built from the number, not from `id`, so "npc/+9" reads the file "npc/9". The error below
  // still quotes the id as the caller wrote it.
  const std::string file = "npc/" + std::to_string(number);
  auto pack = app.read_file_overlay_first(disc, file);
  if (!pack) return std::unexpected(std::move(pack.error()));
  const auto header = core::npc::parse_npc_pack_header(*pack);
  if (!header) return std::unexpected(CommandError{"NPC_BAD", fmt::format("{} did not parse", id)});
  std::map<std::uint32_t, std::string> names;
  for (auto& actor : core::npc::decode_pack_actors(*header, *pack)) {
    // Actors without a speaker get no entry and are labelled by slot later on.
    if (actor.speaker) names.emplace(actor.slot, std::move(*actor.speaker));
  }
  std::optional<std::uint32_t> pack_chunk;
  // The chunk is extra information: if "ovr/2" can't be read or has no pair for this pack, the
  // sets are still answered, with a null chunk unless an actor names its own.
  if (auto ovr2 = app.read_file_overlay_first(disc, "ovr/2")) {
    for (const auto& pair : core::container::read_chunk_pack_table(disc.exe.layout.get(), *ovr2)) {
      // The first pair wins: with chunks 12 and 13 both on pack 9, the answer is 12.
      if (pair.pack == number) {
        pack_chunk = pair.chunk;
        break;
      }
    }
  }
  std::vector<FieldSet> sets;
  // The first two records are passed over, so a pack with two actors or fewer gives an empty list,
  // not an error.
  for (std::size_t i = 2; i < header->actors.size(); ++i) {
    const core::npc::ActorRecord& record = header->actors[i];
    const std::uint8_t model = record.model();
    const std::uint8_t set = record.pose_set();
    // The kind is bits 8 to 11 of `d`: 0x400 gives 4 and is skipped below, 0x300 gives 3 and is
    // kept.
    const std::uint32_t kind = (record.d >> 8) & 0xF;
    if (model == core::npc::kNoIndex || set == core::npc::kNoIndex || kind == 1 || kind == 4 || kind == 5) continue;
    // A linear search keeps the sets in the order their first actors appear. An actor that joins
    // an existing set doesn't change its chunk, even when its own home is a different one.
    auto same = std::ranges::find_if(sets, [&](const FieldSet& s) { return s.model == model && s.set == set; });
    if (same != sets.end()) {
      same->actors.push_back(record.slot);
      continue;
    }
    FieldSet made;
    made.label = names.contains(record.slot) ? names.at(record.slot) : fmt::format("Actor {}", record.slot);
    made.model = model;
    made.set = set;
    made.slot = record.slot;
    made.actors = {record.slot};
    const std::uint16_t own = record.home();
    // A home of zero or one that isn't a chunk id, such as 0x7FFF, falls back to the chunk that
    // serves the pack.
    if (own != 0 && core::fs::is_chunk_id(own)) {
      made.chunk = own;
    } else {
      made.chunk = pack_chunk;
    }
    for (const auto& animation : core::npc::pose_set_animations(*header, *pack, set)) {
      made.animations.push_back(field_animation_pairs(animation));
    }
    sets.push_back(std::move(made));
  }
  return sets;
}

}  // namespace

// Checks the disc first, then the id, then reads twice: the project's copy for `bytes`, and the
// base disc's copy only for its length. Both have to succeed.
CommandResult<ModelFileBytes> read_model_file_bytes(state::AppState& app, const std::string& id) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  auto parsed = cm::parse_model_id(id);
  if (!parsed) return std::unexpected(CommandError{"MODEL_UNKNOWN", fmt::format("{} has no model reader", id)});
  ModelFileBytes out{std::move(parsed->first), parsed->second, {}, 0};
  auto bytes = app.read_file_overlay_first(*disc, out.file_id);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  out.bytes = std::move(*bytes);
  auto base = project::project_file_bytes(app, out.file_id, true);
  if (!base) return std::unexpected(std::move(base.error()));
  // Sizes past 32 bits are capped at the largest value instead of wrapping to a small one.
  out.base_size = static_cast<std::uint32_t>(std::min<std::size_t>(base->size(), 0xFFFFFFFFu));
  return out;
}

CommandResult<AnimSequencesReply> anim_sequences(dispatch::CallContext&, state::AppState& app, std::string id) {
  auto file = read_model_file_bytes(app, id);
  if (!file) return std::unexpected(std::move(file.error()));
  AnimSequencesReply reply;
  // A pose block that can't be read leaves `poses` at 0 and doesn't fail the command.
  if (auto poses = cm::read_pose_block(file->kind, file->bytes)) reply.poses = static_cast<std::uint32_t>(poses->size());
  // Asked before the table is tried, so an id known to be read-only answers with its own reason
  // and not the general one below. Exactly one of `table` and `readOnly` is set.
  if (auto reason = cm::sequence_read_only_reason(id)) {
    reply.readOnly = std::string(*reason);
  } else if (auto table = cm::read_sequence_table(file->kind, file->bytes)) {
    reply.table = std::move(*table);
  } else {
    reply.readOnly = "This file has no battle sequence table.";
  }
  return reply;
}

// Replaces the pairs of one slot. `written` is filled in even when the new file equals the old
// one; only `project` is null then.
CommandResult<AnimSetSequenceReply> anim_set_sequence(dispatch::CallContext&, state::AppState& app, std::string id,
                                                      std::uint64_t slot, std::vector<cm::SequencePair> pairs) {
  // From the read of the project's copy to its staging: no other edit between.
  const state::EditLock edit = app.lock_edits();
  if (!app.current_disc()) return std::unexpected(kNoDisc);
  if (auto open = state::require_open_project(app); !open) return std::unexpected(std::move(open.error()));
  // Comes after the project check, so a read-only id without an open project answers NO_PROJECT,
  // and before the file is read, as the id alone decides it.
  if (auto reason = cm::sequence_read_only_reason(id)) {
    return std::unexpected(CommandError{"SEQ_READ_ONLY", std::string(*reason)});
  }
  auto file = read_model_file_bytes(app, id);
  if (!file) return std::unexpected(std::move(file.error()));
  auto written = cm::set_sequence(file->kind, file->bytes, slot, pairs, file->base_size);
  if (!written) return std::unexpected(core::to_command_error(std::move(written.error())));
  auto summary = stage_model_file(app, edit, *file, std::move(written->file), "edit");
  if (!summary) return std::unexpected(std::move(summary.error()));
  return AnimSetSequenceReply{std::move(*summary), written->write};
}

CommandResult<AnimImportPosesReply> anim_import_poses(dispatch::CallContext&, state::AppState& app, std::string id,
                                                      std::vector<std::string> paths, bool dry_run) {
  if (dry_run) {
    if (!app.current_disc()) return std::unexpected(kNoDisc);
    return import_poses_holding(app, id, std::move(paths), nullptr);
  }
  // Held until the import returns, so a sequence edit of the same file waits and then reads the
  // bytes staged here.
  const state::EditLock edit = app.lock_edits();
  if (!app.current_disc()) return std::unexpected(kNoDisc);
  if (auto open = state::require_open_project(app); !open) return std::unexpected(std::move(open.error()));
  return import_poses_holding(app, id, std::move(paths), &edit);
}

CommandResult<std::vector<FieldSet>> anim_field(dispatch::CallContext&, state::AppState& app, std::string id) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  // Ids with this prefix end here: one that is neither the knight nor the baby, such as
  // "sys/6#toy", is refused inside and never tried as a pack.
  if (id.starts_with("sys/6#")) return party_field_sets(*disc, id);
  if (const auto number = field_pack_number(id)) return pack_field_sets(app, *disc, id, *number);
  return std::unexpected(no_field_animations(id));
}

// The quoted names are what callers send, so renaming one breaks them. After `app`, the arguments
// are listed in the order of the function's parameters.
void register_anim_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  using dispatch::read_path;
  constexpr auto app = dispatch::state<state::AppState>("state");
  table.add_inline("anim_sequences", &anim_sequences, app, arg<std::string>("id"));
  table.add_inline("anim_set_sequence", &anim_set_sequence, app, arg<std::string>("id"), arg<std::uint64_t>("slot"),
                   arg<std::vector<cm::SequencePair>>("pairs"));
  table.add_inline("anim_import_poses", &anim_import_poses, app, arg<std::string>("id"),
                   read_path<std::vector<std::string>>("paths"), arg<bool>("dryRun"));
  table.add_inline("anim_field", &anim_field, app, arg<std::string>("id"));
}

}  // namespace tw::editor::commands
