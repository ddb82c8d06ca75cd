/*
 * Answers three editor commands about scenes in npc packs: a catalogue across packs, one pack's
 * project scenes, and playing a single scene. Each body takes the current disc from the app state
 * and reads packs overlay first, so staged edits are seen. The catalogue and the play gather their
 * input, then pass the remaining work as a job to a runner supplied by the caller. Thin wrappers
 * supply the call context's blocking runner, and the registration at the end binds them to command
 * names.
 */
#include "editor/commands/scene.hpp"

#include <string>
#include <utility>

#include "editor/commands/errors.hpp"
#include "editor/dispatch/call_context.hpp"
#include "editor/dispatch/glue.hpp"
#include "editor/state/base_read.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/npc/pack_header.hpp"
#include "tw-core/world/chunk_summary.hpp"

namespace tw::editor::commands {

namespace {

namespace es = core::edit::scene;

// Inclusive: the catalogue tries npc/0 to npc/49, fifty ids.
constexpr std::uint32_t kLastPack = 49;

std::string pack_id(std::uint32_t pack) { return "npc/" + std::to_string(pack); }

}  // namespace

// Keeps the order of the inputs but can return fewer entries, since bytes without a readable
// header are dropped rather than reported.
std::vector<PackScenes> list_catalogue(const std::vector<CatalogueInput>& inputs) {
  std::vector<PackScenes> out;
  for (const CatalogueInput& in : inputs) {
    const auto header = core::npc::parse_npc_pack_header(in.bytes);
    if (!header) continue;
    PackScenes pack{in.pack, es::list_pack_scenes(*header, in.bytes)};
    // Slots count from 0, so with 3 reference actors slot 2 is not added and slot 3 would be.
    for (es::PackScene& scene : pack.scenes) scene.added = scene.slot >= in.retail_actors;
    out.push_back(std::move(pack));
  }
  return out;
}

core::CommandResult<std::vector<PackScenes>> scene_catalog_body(state::AppState& app, const CatalogueRunner& run) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  std::vector<CatalogueInput> inputs;
  for (std::uint32_t pack = 0; pack <= kLastPack; ++pack) {
    const std::string id = pack_id(pack);
    auto shown = app.read_file_overlay_first(*disc, id);
    if (!shown) continue;
    // This copy only supplies the actor count to compare with; the scenes are listed from shown. A
    // pack missing from either read is skipped, so it does not fail the whole catalogue.
    auto reference = state::read_file_via_base(app, *disc, id);
    if (!reference) continue;
    const auto header = core::npc::parse_npc_pack_header(*reference);
    if (!header) continue;
    inputs.push_back({pack, std::move(*shown), header->actors.size()});
  }
  // The job borrows the local inputs, so run has to finish it before returning.
  return run([&] { return list_catalogue(inputs); });
}

// A failed read is returned as an error here, where the catalogue would skip the pack.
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

// A pack's parsed header and scenes beside its bytes.
struct ScenePack {
  core::Bytes bytes;
  core::npc::NpcPackHeader header;
  std::vector<es::PackScene> scenes;
};

std::optional<ScenePack> read_scene_pack(core::Bytes bytes) {
  auto header = core::npc::parse_npc_pack_header(bytes);
  if (!header) return std::nullopt;
  // Header and scenes are taken from bytes before it is moved into the result.
  auto scenes = es::list_pack_scenes(*header, bytes);
  return ScenePack{std::move(bytes), std::move(*header), std::move(scenes)};
}

// Gives the first match when several scenes share a slot, and null when none has it. The pointer
// leads into pack.scenes, so it must not be used once that pack is replaced.
const es::PackScene* scene_with_slot(const ScenePack& pack, std::uint32_t slot) {
  for (const es::PackScene& s : pack.scenes) {
    if (s.slot == slot) return &s;
  }
  return nullptr;
}

}  // namespace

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
  // A copy, because the pack that scene points into may be replaced below.
  es::PackScene chosen = *scene;
  bool removed = false;
  if (chosen.removed) {
    // The scene as the disc has it, when the disc's copy still holds it.
    if (auto own = core::fs::read_disc_file(*disc, id)) {
      std::optional<ScenePack> disc_pack = read_scene_pack(std::move(*own));
      const es::PackScene* there = disc_pack ? scene_with_slot(*disc_pack, req.slot) : nullptr;
      // If the disc's copy cannot be read or parsed, or lacks the scene too, the overlay's scene
      // is played and the removed flag passed on stays false.
      if (there != nullptr && !there->removed) {
        chosen = *there;
        // The whole pack is swapped, so the header and bytes passed on come from the same copy as
        // the chosen scene.
        pack = std::move(disc_pack);
        removed = true;
      }
    }
  }
  if (auto range = core::world::check_chunk_id(chosen.chunk); !range) return std::unexpected(range.error());
  auto chunk = app.read_file_overlay_first(*disc, "chunk/" + std::to_string(chosen.chunk));
  if (!chunk) return std::unexpected(std::move(chunk.error()));
  // A failure here does not end the command; the sys9 input is then left unset.
  auto sys9 = app.read_file_overlay_first(*disc, "sys/9");

  core::scene::ScenePlayInputs in;
  in.exe = disc->exe.bytes;
  in.load_address = disc->exe.load_address;
  // A raw pointer: the disc handle held above has to stay in scope until run returns.
  in.layout = disc->exe.layout.get();
  in.request = req;
  in.header = pack->header;
  in.pack = pack->bytes;
  in.chunk_file = *chunk;
  in.chunk = chosen.chunk;
  in.flag = chosen.flag;
  in.x = chosen.x;
  in.z = chosen.z;
  in.start = chosen.kind == es::SceneKind::Talk ? core::scene::SceneStart::Talk : core::scene::SceneStart::Trigger;
  in.removed = removed;
  if (sys9) in.sys9 = core::ByteSpan(*sys9);
  auto played = run([&] { return core::scene::scene_play_job(in); });
  if (!played) return std::unexpected(std::move(played.error()));
  return std::move(*played);
}

namespace {

core::CommandResult<std::vector<PackScenes>> scene_catalog(dispatch::CallContext& ctx, state::AppState& app) {
  return scene_catalog_body(app, [&](const CatalogueJob& job) { return ctx.blocking(job); });
}

core::CommandResult<std::vector<es::ProjectScene>> scene_project_list(dispatch::CallContext&, state::AppState& app,
                                                                      std::uint32_t pack) {
  return scene_project_list_body(app, pack);
}

core::CommandResult<dispatch::BinaryReply> scene_play(dispatch::CallContext& ctx, state::AppState& app,
                                                      core::scene::PlayRequest req) {
  auto doc = scene_play_body(app, req, [&](const PlayJob& job) { return ctx.blocking(job); });
  if (!doc) return std::unexpected(std::move(doc.error()));
  return dispatch::BinaryReply{std::move(*doc)};
}

}  // namespace

void register_scene_commands(dispatch::CommandTable& table) {
  constexpr auto app = dispatch::state<state::AppState>("state");
  table.add_async("scene_catalog", &scene_catalog, app);
  // This command hands no job to its call context and does its reads and comparison directly. The
  // bindings follow the order of the function's parameters after the context.
  table.add_inline("scene_project_list", &scene_project_list, app, dispatch::arg<std::uint32_t>("pack"));
  table.add_async("scene_play", &scene_play, app, dispatch::arg<core::scene::PlayRequest>("req"));
}

}  // namespace tw::editor::commands
