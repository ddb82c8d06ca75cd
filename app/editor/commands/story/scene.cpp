/*
 * Serves the story scene commands: listing scenes, adding, moving and deleting them, playing one,
 * and drawing text box pictures. Edits hold the edit lock, read the base and project copies of an
 * NPC pack, have the scene library rebuild the pack's bytes, and stage the result through one
 * shared helper as their last step. Listing and playing read the project's copy of a file first
 * and gather all input before handing the heavy work to a runner. Thin wrappers at the end tie
 * these bodies to the command table.
 */
#include "editor/commands/story/scene.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "editor/commands/common/errors.hpp"
#include "editor/commands/scripts/pack_road.hpp"
#include "editor/commands/text/text.hpp"
#include "editor/dispatch/call_context.hpp"
#include "editor/dispatch/glue.hpp"
#include "editor/state/base_read.hpp"
#include "editor/state/new_areas.hpp"
#include "editor/state/project_gate.hpp"
#include "editor/world/serving.hpp"
#include "tw-core/edit/scene/project_scenes.hpp"
#include "tw-core/engine/engine_profile.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/npc/pack_header.hpp"
#include "tw-core/textbox/textbox.hpp"
#include "tw-core/world/chunk_summary.hpp"
#include "tw-core/world/walk_reach.hpp"

namespace tw::editor::commands {

namespace {

namespace es = core::edit::scene;

// The last pack number, itself included: the catalogue loop goes from npc/0 to npc/49.
constexpr std::uint32_t kLastPack = 49;

std::string pack_id(std::uint32_t pack) { return "npc/" + std::to_string(pack); }

}  // namespace

// Packs that can't be read or parsed are skipped, so one bad pack doesn't cost the whole list. The
// bytes are the copy shown to the user, but the actor count comes from the base copy, so the two
// may differ for an edited pack.
core::CommandResult<std::vector<PackScenes>> scene_catalog_body(state::AppState& app, const CatalogueRunner& run) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  std::vector<CatalogueInput> inputs;
  for (std::uint32_t pack = 0; pack <= kLastPack; ++pack) {
    const std::string id = pack_id(pack);
    auto shown = app.read_file_overlay_first(*disc, id);
    if (!shown) continue;
    auto reference = state::read_file_via_base(app, *disc, id);
    if (!reference) continue;
    const auto header = core::npc::parse_npc_pack_header(*reference);
    if (!header) continue;
    inputs.push_back({pack, std::move(*shown), header->actors.size()});
  }
  // The job holds inputs by reference, so the runner must finish it before returning.
  return run([&] { return list_catalogue(inputs); });
}

// Unlike the catalogue, this is asked about one pack, so a failed read is answered as an error
// instead of being skipped. The scene library gets the base copy and the shown copy and works out
// the project's scenes from the two.
core::CommandResult<std::vector<es::ProjectScene>> scene_project_list_body(state::AppState& app, std::uint32_t pack) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  const std::string id = pack_id(pack);
  auto reference = state::read_file_via_base(app, *disc, id);
  if (!reference) return std::unexpected(std::move(reference.error()));
  auto shown = app.read_file_overlay_first(*disc, id);
  if (!shown) return std::unexpected(std::move(shown.error()));
  auto scenes = es::list_project_scenes(*reference, *shown);
  if (!scenes) return std::unexpected(core::CommandError{scenes.error().code, scenes.error().message});
  return std::move(*scenes);
}

namespace {

// Both ends are allowed and the range is 4096 units wide: -2048 and 2047 pass, 2048 is refused.
constexpr std::int32_t kSpotLeast = -2048;
constexpr std::int32_t kSpotMost = 2047;

// Adds only what is known. With a nearest floor at (10, 20) and a distance of 300 the text ends
// "The nearest floor is at (10, 20), 300 units away."; with neither it stops after the first
// sentence.
std::string unreachable_spot(const core::world::NoFloorNear& near, std::int32_t x, std::int32_t z) {
  std::string out = "The Knight can't reach the scene's spot at (" + std::to_string(x) + ", " + std::to_string(z) +
                    "): no floor he can walk on lies near it.";
  if (near.nearest) {
    out += " The nearest floor is at (" + std::to_string(near.nearest->x) + ", " + std::to_string(near.nearest->z) +
           ")";
    if (near.distance) out += ", " + std::to_string(*near.distance) + " units away";
    out += ".";
  }
  return out;
}

// Both copies of the pack with a disc and a project open.
core::CommandResult<PackPair> scene_edit_packs(state::AppState& app, std::uint32_t pack) {
  // Takes no lock itself; retrigger and delete already hold the edit lock when they call it. With
  // neither disc nor project open, the missing disc is what gets reported.
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  if (auto open = state::require_open_project(app); !open) return std::unexpected(std::move(open.error()));
  return read_pack_pair(app, *disc, pack);
}

// Takes the rebuild's result whole, failure included, so callers can pass the library call
// straight in and a failed rebuild returns before anything is staged. The edit lock is a parameter
// to make callers hold it. Pack and slot are only copied into the answer.
core::CommandResult<SceneEdited> stage_scene_edit(state::AppState& app, const state::EditLock& edit,
                                                  const PackPair& packs, core::EditResult<core::Bytes> rebuilt,
                                                  std::uint32_t pack, std::uint32_t slot) {
  if (!rebuilt) return std::unexpected(core::to_command_error(std::move(rebuilt.error())));
  auto summary = stage_pack(app, edit, packs, std::move(*rebuilt));
  if (!summary) return std::unexpected(std::move(summary.error()));
  return SceneEdited{std::move(*summary), pack, slot};
}

}  // namespace

// Checks the spot in steps, each with its own error code: chunk number, bounds, the cell itself,
// then the floor around it. Create and retrigger both go through here, so a scene can't be moved
// to a place where it couldn't have been created.
core::CommandResult<std::int16_t> scene_spot_height(state::AppState& app, world::WorldCache& cache,
                                                    const state::DiscHandle& disc, std::uint32_t chunk,
                                                    std::int32_t x, std::int32_t z) {
  if (auto range = core::world::check_chunk_id(chunk); !range) return std::unexpected(range.error());
  if (x < kSpotLeast || x > kSpotMost || z < kSpotLeast || z > kSpotMost) {
    return std::unexpected(core::CommandError{
        "SCENE_OUTSIDE", "(" + std::to_string(x) + ", " + std::to_string(z) + ") is outside the chunk (−2048…2047)."});
  }
  auto map = world::load_chunk_walk_map(cache, app, disc, chunk, {});
  if (!map) return std::unexpected(core::to_command_error(map.error()));
  const core::world::WalkProbe probe = core::world::probe_walk_cell(*map, x, z);
  // Points into probe, which has to stay alive until the height is returned at the end.
  const auto* floor = std::get_if<core::world::probe::Floor>(&probe);
  if (floor == nullptr) {
    const char* code =
        std::holds_alternative<core::world::probe::WallTop>(probe) ? "SCENE_ON_WALL" : "SCENE_NOT_WALKABLE";
    return std::unexpected(
        core::CommandError{code, core::world::explain_box_reach(probe, x, z) + " Put the scene's spot on the floor."});
  }
  // Standing on a floor cell isn't enough: a spot on floor can still be refused when no floor the
  // Knight can walk on lies near it.
  const core::world::RegionsNear near = core::world::floor_regions_near(*map, x, z);
  if (const auto* none = std::get_if<core::world::NoFloorNear>(&near)) {
    return std::unexpected(core::CommandError{"SCENE_UNREACHABLE", unreachable_spot(*none, x, z)});
  }
  // This answer carries no nearest floor, so an empty one is passed and the sentence ends without
  // a suggestion.
  if (std::holds_alternative<core::world::probe::Outside>(near)) {
    return std::unexpected(core::CommandError{"SCENE_UNREACHABLE", unreachable_spot({}, x, z)});
  }
  // The height is that of the probed cell, not of the nearby floor found afterwards.
  return floor->height;
}

// The edit lock is held from the first check to the staging, so the pack that gets staged is built
// from the copies read under the same lock. Staging comes last, after every check that can refuse
// the request.
core::CommandResult<SceneEdited> scene_create_body(state::AppState& app, world::WorldCache& cache,
                                                   const NewSceneRequest& req) {
  const state::EditLock edit = app.lock_edits();
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  if (auto open = state::require_open_project(app); !open) return std::unexpected(std::move(open.error()));
  auto h = scene_spot_height(app, cache, disc, req.chunk, req.x, req.z);
  if (!h) return std::unexpected(std::move(h.error()));
  // Looks only at the flags listed in the request. They decide which pack serves the chunk when
  // that depends on game progress, so a different list may put the scene in a different pack.
  const auto flag_set = [&req](std::uint16_t f) { return std::ranges::find(req.flags, f) != req.flags.end(); };
  auto served = world::pack_for_chunk(app, disc, req.chunk, flag_set);
  if (!served) return std::unexpected(core::to_command_error(served.error()));
  // Two levels of result: the outer one failed if the lookup went wrong, the inner one is empty
  // when the lookup worked but no pack serves the chunk.
  if (!*served) {
    return std::unexpected(core::CommandError{
        "SCENE_NO_PACK",
        "Chunk " + std::to_string(req.chunk) + " has no NPC pack yet. Link it to the game with a door first."});
  }
  const std::uint32_t pack = **served;
  auto packs = read_pack_pair(app, *disc, pack);
  if (!packs) return std::unexpected(std::move(packs.error()));
  // The chunk number passed its check inside scene_spot_height, which therefore has to run before
  // this narrowing cast.
  const es::SceneSpot spot{static_cast<std::uint16_t>(req.chunk), req.x, *h, req.z, req.cue};
  auto made = es::create_scene(packs->retail, packs->project, spot, req.tree, state::list_new_areas(app),
                               *core::engine::engine_profile());
  if (!made) return std::unexpected(core::to_command_error(std::move(made.error())));
  return stage_scene_edit(app, edit, *packs, std::move(made->pack), pack, made->slot);
}

// Moves the trigger within the scene's own chunk and sets its cue. There is no chunk argument: it
// comes from the actor's home, so this command can't carry a scene to another chunk.
core::CommandResult<SceneEdited> scene_retrigger_body(state::AppState& app, world::WorldCache& cache,
                                                      std::uint32_t pack, std::uint32_t slot, std::int16_t x,
                                                      std::int16_t z, std::uint16_t cue) {
  const state::EditLock edit = app.lock_edits();
  auto packs = scene_edit_packs(app, pack);
  if (!packs) return std::unexpected(std::move(packs.error()));
  // The slot is looked up in the project's copy, where edits are, not in the base copy.
  const auto header = core::npc::parse_npc_pack_header(packs->project);
  if (!header) return std::unexpected(core::CommandError{"NPC_BAD_HEADER", "The project's pack has no header."});
  // Guards the index into actors below: with 6 actors, slots 0 to 5 pass and 6 is refused.
  if (slot >= header->actors.size()) {
    return std::unexpected(
        core::CommandError{"SCENE_NOT_ADDED", packs->id + " has no actor " + std::to_string(slot) + "."});
  }
  auto h = scene_spot_height(app, cache, app.current_disc(), header->actors[slot].home(), x, z);
  if (!h) return std::unexpected(std::move(h.error()));
  return stage_scene_edit(app, edit, *packs, es::retrigger_scene(packs->retail, packs->project, slot, x, *h, z, cue),
                          pack, slot);
}

// Any refusal of the slot comes from delete_scene, and stage_scene_edit turns it into the
// command's error. On success the answer names the slot as it was asked for.
core::CommandResult<SceneEdited> scene_delete_body(state::AppState& app, std::uint32_t pack, std::uint32_t slot) {
  const state::EditLock edit = app.lock_edits();
  auto packs = scene_edit_packs(app, pack);
  if (!packs) return std::unexpected(std::move(packs.error()));
  return stage_scene_edit(app, edit, *packs, es::delete_scene(packs->retail, packs->project, slot), pack, slot);
}

namespace {

// A pack's parsed header and scenes beside its bytes.
struct ScenePack {
  core::Bytes bytes;
  core::npc::NpcPackHeader header;
  std::vector<es::PackScene> scenes;
};

std::optional<ScenePack> read_scene_pack(core::Bytes bytes) {
  auto header = core::npc::parse_npc_pack_header(bytes);
  if (!header) return std::nullopt;
  // The scenes are listed before the return moves the bytes and header away; the listing needs
  // both intact.
  auto scenes = es::list_pack_scenes(*header, bytes);
  return ScenePack{std::move(bytes), std::move(*header), std::move(scenes)};
}

// The pointer leads into pack.scenes, so it is good only while that pack lives and isn't
// reassigned. Null means no scene has the slot.
const es::PackScene* scene_with_slot(const ScenePack& pack, std::uint32_t slot) {
  for (const es::PackScene& s : pack.scenes) {
    if (s.slot == slot) return &s;
  }
  return nullptr;
}

}  // namespace

// Finds the scene in the copy the user sees, swaps in the disc's version if the scene was removed,
// then collects the files the play job needs. The job itself goes through the runner, and its
// result is returned as bytes.
core::CommandResult<core::Bytes> scene_play_body(state::AppState& app, const core::scene::PlayRequest& req,
                                                 const PlayRunner& run) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  const std::string id = pack_id(req.pack);
  auto bytes = app.read_file_overlay_first(*disc, id);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  std::optional<ScenePack> pack = read_scene_pack(std::move(*bytes));
  if (!pack) return std::unexpected(core::CommandError{"NPC_BAD", id + " did not parse"});
  const es::PackScene* scene = scene_with_slot(*pack, req.slot);
  if (scene == nullptr) {
    return std::unexpected(core::CommandError{
        "SCENE_UNKNOWN", "Actor " + std::to_string(req.slot) + " of " + id + " has no scene or conversation"});
  }
  // A copy, not the pointer: pack may be replaced below, and that would destroy the scene it
  // points to.
  es::PackScene chosen = *scene;
  bool removed = false;
  if (chosen.removed) {
    // The scene as the disc has it, when the disc's copy still holds it.
    if (auto own = core::fs::read_disc_file(*disc, id)) {
      std::optional<ScenePack> disc_pack = read_scene_pack(std::move(*own));
      const es::PackScene* there = disc_pack ? scene_with_slot(*disc_pack, req.slot) : nullptr;
      if (there != nullptr && !there->removed) {
        chosen = *there;
        // The pack is swapped together with the scene, because the job gets the header and bytes
        // from pack and they must belong to the copy the scene came from.
        pack = std::move(disc_pack);
        // Set only when the disc's version took over. A removed scene with no live version on the
        // disc plays with this still false.
        removed = true;
      }
    }
  }
  // The chunk number comes from pack data, so it is checked before it is used to name a file.
  if (auto range = core::world::check_chunk_id(chosen.chunk); !range) return std::unexpected(range.error());
  auto chunk = app.read_file_overlay_first(*disc, "chunk/" + std::to_string(chosen.chunk));
  if (!chunk) return std::unexpected(std::move(chunk.error()));
  // This file is optional: a failed read isn't reported, and the job's sys9 field is simply left
  // unset.
  auto sys9 = app.read_file_overlay_first(*disc, "sys/9");

  // Some fields only refer to data held elsewhere: layout is a raw pointer owned through disc, and
  // sys9 is a span over the local bytes. Those locals must outlive the job, so the runner has to
  // wait for it.
  core::scene::ScenePlayInputs in;
  in.exe = disc->exe.bytes;
  in.load_address = disc->exe.load_address;
  in.layout = disc->exe.layout.get();
  in.request = req;
  in.header = pack->header;
  in.pack = pack->bytes;
  in.chunk_file = *chunk;
  in.chunk = chosen.chunk;
  in.flag = chosen.flag;
  in.x = chosen.x;
  in.z = chosen.z;
  // Only a Talk scene starts by talking; every other kind starts from its trigger.
  in.start = chosen.kind == es::SceneKind::Talk ? core::scene::SceneStart::Talk : core::scene::SceneStart::Trigger;
  in.removed = removed;
  if (sys9) in.sys9 = core::ByteSpan(*sys9);
  auto played = run([&] { return core::scene::scene_play_job(in); });
  if (!played) return std::unexpected(std::move(played.error()));
  return std::move(*played);
}

namespace {

// Supplies ctx.blocking as the runner. The body itself knows nothing of the call context, so it
// can be called with another runner.
core::CommandResult<std::vector<PackScenes>> scene_catalog(dispatch::CallContext& ctx, state::AppState& app) {
  return scene_catalog_body(app, [&](const CatalogueJob& job) { return ctx.blocking(job); });
}

core::CommandResult<std::vector<es::ProjectScene>> scene_project_list(dispatch::CallContext&, state::AppState& app,
                                                                      std::uint32_t pack) {
  return scene_project_list_body(app, pack);
}

core::CommandResult<SceneEdited> scene_create(dispatch::CallContext&, state::AppState& app, world::WorldCache& cache,
                                              NewSceneRequest req) {
  return scene_create_body(app, cache, req);
}

core::CommandResult<SceneEdited> scene_retrigger(dispatch::CallContext&, state::AppState& app,
                                                 world::WorldCache& cache, std::uint32_t pack, std::uint32_t slot,
                                                 std::int16_t x, std::int16_t z, std::uint16_t cue) {
  return scene_retrigger_body(app, cache, pack, slot, x, z, cue);
}

core::CommandResult<SceneEdited> scene_delete(dispatch::CallContext&, state::AppState& app, std::uint32_t pack,
                                              std::uint32_t slot) {
  return scene_delete_body(app, pack, slot);
}

core::CommandResult<dispatch::BinaryReply> scene_play(dispatch::CallContext& ctx, state::AppState& app,
                                                      core::scene::PlayRequest req) {
  auto doc = scene_play_body(app, req, [&](const PlayJob& job) { return ctx.blocking(job); });
  if (!doc) return std::unexpected(std::move(doc.error()));
  return dispatch::BinaryReply{std::move(*doc)};
}

core::CommandResult<dispatch::BinaryReply> scene_ui_image(dispatch::CallContext&, state::AppState& app,
                                                          std::uint8_t style, const std::optional<std::string>& speaker) {
  auto bytes = scene_ui_image_body(app, style, speaker);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return dispatch::BinaryReply{std::move(*bytes)};
}

}  // namespace

// Without a speaker the picture is the bare 232 by 56 box frame in the given style. With one it is
// a full screen showing the speaker's text, and the style isn't used.
core::CommandResult<core::Bytes> scene_ui_image_body(state::AppState& app, std::uint8_t style,
                                                     const std::optional<std::string>& speaker) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  auto font = load_font_tim(app, *disc);
  if (!font) return std::unexpected(std::move(font.error()));
  namespace tb = core::textbox;
  if (!speaker) return tb::picture_reply(232, 56, tb::render_box_frame_rgba(*font, style));
  return tb::picture_reply(tb::kScreenWidth, tb::kScreenHeight, tb::render_text_image(*font, *speaker, 51, 155));
}

// The two commands that run a job through ctx.blocking are added as async, the rest inline.
// Arguments are listed in the order of the function's parameters after the context. Only create
// and retrigger take the world cache, because they alone check a spot against the walk map.
void register_scene_commands(dispatch::CommandTable& table) {
  constexpr auto app = dispatch::state<state::AppState>("state");
  table.add_async("scene_catalog", &scene_catalog, app);
  table.add_inline("scene_project_list", &scene_project_list, app, dispatch::arg<std::uint32_t>("pack"));
  table.add_async("scene_play", &scene_play, app, dispatch::arg<core::scene::PlayRequest>("req"));
  constexpr auto cache = dispatch::state<world::WorldCache>("world");
  table.add_inline("scene_create", &scene_create, app, cache, dispatch::arg<NewSceneRequest>("req"));
  table.add_inline("scene_retrigger", &scene_retrigger, app, cache, dispatch::arg<std::uint32_t>("pack"),
                   dispatch::arg<std::uint32_t>("slot"), dispatch::arg<std::int16_t>("x"),
                   dispatch::arg<std::int16_t>("z"), dispatch::arg<std::uint16_t>("cue"));
  table.add_inline("scene_delete", &scene_delete, app, dispatch::arg<std::uint32_t>("pack"),
                   dispatch::arg<std::uint32_t>("slot"));
  table.add_inline("scene_ui_image", &scene_ui_image, app, dispatch::arg<std::uint8_t>("style"),
                   dispatch::arg<std::optional<std::string>>("speaker"));
}

}  // namespace tw::editor::commands
