#pragma once
// The cutscene commands: every scene of the event packs as the project has
// them (scene_catalog, read on the command's task and listed on the blocking
// pool) and the scenes the project added to one pack (scene_project_list).

#include <cstdint>
#include <optional>
#include <string>
#include <functional>
#include <vector>

#include "editor/dispatch/command_table.hpp"
#include "editor/state/app_state.hpp"
#include "editor/world/world_cache.hpp"
#include "tw-core/edit/scene/scene_catalogue.hpp"
#include "tw-core/edit/scene/project_scenes.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/scene/play.hpp"
#include "tw-core/script/tree.hpp"

namespace tw::editor::commands {

using core::edit::scene::CatalogueInput;
using core::edit::scene::list_catalogue;
using core::edit::scene::PackScenes;

using CatalogueJob = std::function<std::vector<PackScenes>()>;
using CatalogueRunner = std::function<core::CommandResult<std::vector<PackScenes>>(const CatalogueJob&)>;

// Packs 0 to 49, the project's copy first; a pack left out when either copy
// can't be read or the reference copy has no header (NO_DISC; the runner's
// error, JOB_PANICKED on the pool).
core::CommandResult<std::vector<PackScenes>> scene_catalog_body(state::AppState& app, const CatalogueRunner& run);

// The scenes the project added to npc/{pack} (NO_DISC, the readers' errors,
// the pack code's).
core::CommandResult<std::vector<core::edit::scene::ProjectScene>> scene_project_list_body(state::AppState& app,
                                                                                           std::uint32_t pack);

// What a scene edit answers: the project after staging, the pack and the
// scene director's slot.
struct SceneEdited {
  std::optional<core::project::ProjectSummary> project;
  std::uint32_t pack = 0;
  std::uint32_t slot = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<SceneEdited>("SceneEdited", field("project", &SceneEdited::project),
                               field("pack", &SceneEdited::pack), field("slot", &SceneEdited::slot));
  }
  friend bool operator==(const SceneEdited&, const SceneEdited&) = default;
};

// The floor height at a scene's spot (x, z) of a chunk: CHUNK_RANGE,
// SCENE_OUTSIDE, SCENE_ON_WALL and SCENE_NOT_WALKABLE (the walk map's
// explanation and " Put the scene's spot on the floor."), SCENE_UNREACHABLE,
// the walk map's errors.
core::CommandResult<std::int16_t> scene_spot_height(state::AppState& app, world::WorldCache& cache,
                                                    const state::DiscHandle& disc, std::uint32_t chunk,
                                                    std::int32_t x, std::int32_t z);

// A scene to add: the spot in a chunk, its program, the story state that
// chooses the pack serving the chunk, and the flag while which it plays (0:
// always).
struct NewSceneRequest {
  std::uint32_t chunk = 0;
  std::int16_t x = 0;
  std::int16_t z = 0;
  std::vector<core::script::Node> tree;
  std::vector<std::uint16_t> flags;
  std::uint16_t cue = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = NewSceneRequest;
    return record<R>("NewSceneRequest", field("chunk", &R::chunk), field("x", &R::x), field("z", &R::z),
                     field("tree", &R::tree), field("flags", &R::flags, defaulted), field("cue", &R::cue, defaulted));
  }
};

// Adds a scene at the spot, under the edit lock from the first read to the
// one staging (NO_DISC, NO_PROJECT, the spot's, the serving pack's,
// SCENE_NO_PACK, the readers', the pack code's, the store's).
core::CommandResult<SceneEdited> scene_create_body(state::AppState& app, world::WorldCache& cache,
                                                   const NewSceneRequest& req);

// Moves and re-cues a scene the project added to npc/{pack}, under the edit
// lock from the first read to the one staging (NO_DISC, NO_PROJECT, the
// readers', SCENE_NOT_ADDED, the spot's, the pack code's, the store's).
core::CommandResult<SceneEdited> scene_retrigger_body(state::AppState& app, world::WorldCache& cache,
                                                      std::uint32_t pack, std::uint32_t slot, std::int16_t x,
                                                      std::int16_t z, std::uint16_t cue);
// Deletes a scene the project added, the same way.
core::CommandResult<SceneEdited> scene_delete_body(state::AppState& app, std::uint32_t pack, std::uint32_t slot);

using PlayJob = std::function<core::CommandResult<core::Bytes>()>;
using PlayRunner = std::function<core::CommandResult<core::CommandResult<core::Bytes>>(const PlayJob&)>;

// The playback document of one scene: the pack as the project has it (the
// disc's own copy when the project removed the scene), its chunk and the
// area music table, played by `run` (NO_DISC, NPC_BAD, SCENE_UNKNOWN,
// CHUNK_RANGE, the readers' errors, the job's).
core::CommandResult<core::Bytes> scene_play_body(state::AppState& app, const core::scene::PlayRequest& req,
                                                 const PlayRunner& run);

// The scene preview's text-box pictures from the system font (sys/2, staged
// copy first): without a speaker the frame of `style` (232 x 56), with one
// the name drawn at (51, 155) on an empty 320 x 240 screen; as a picture
// reply. NO_DISC, the read error, NOT_A_TIM.
core::CommandResult<core::Bytes> scene_ui_image_body(state::AppState& app, std::uint8_t style,
                                                     const std::optional<std::string>& speaker);

void register_scene_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
