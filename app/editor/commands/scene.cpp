#include "editor/commands/scene.hpp"

#include <string>
#include <utility>

#include "editor/commands/errors.hpp"
#include "editor/dispatch/call_context.hpp"
#include "editor/dispatch/glue.hpp"
#include "editor/state/base_read.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/npc/pack_header.hpp"

namespace tw::editor::commands {

namespace {

namespace es = core::edit::scene;

constexpr std::uint32_t kLastPack = 49;

std::string pack_id(std::uint32_t pack) { return "npc/" + std::to_string(pack); }

}  // namespace

std::vector<PackScenes> list_catalogue(const std::vector<CatalogueInput>& inputs) {
  std::vector<PackScenes> out;
  for (const CatalogueInput& in : inputs) {
    const auto header = core::npc::parse_npc_pack_header(in.bytes);
    if (!header) continue;
    PackScenes pack{in.pack, es::list_pack_scenes(*header, in.bytes)};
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
    auto reference = state::read_file_via_base(app, *disc, id);
    if (!reference) continue;
    const auto header = core::npc::parse_npc_pack_header(*reference);
    if (!header) continue;
    inputs.push_back({pack, std::move(*shown), header->actors.size()});
  }
  return run([&] { return list_catalogue(inputs); });
}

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

core::CommandResult<std::vector<PackScenes>> scene_catalog(dispatch::CallContext& ctx, state::AppState& app) {
  return scene_catalog_body(app, [&](const CatalogueJob& job) { return ctx.blocking(job); });
}

core::CommandResult<std::vector<es::ProjectScene>> scene_project_list(dispatch::CallContext&, state::AppState& app,
                                                                      std::uint32_t pack) {
  return scene_project_list_body(app, pack);
}

}  // namespace

void register_scene_commands(dispatch::CommandTable& table) {
  constexpr auto app = dispatch::state<state::AppState>("state");
  table.add_async("scene_catalog", &scene_catalog, app);
  table.add_inline("scene_project_list", &scene_project_list, app, dispatch::arg<std::uint32_t>("pack"));
}

}  // namespace tw::editor::commands
