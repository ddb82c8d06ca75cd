#pragma once
// Where a chunk's kit scene lives in the project folder: in `scenes`, the
// scene document (chunk-007.json: "chunk-", the number padded to at least
// three digits) beside the chunk's base bytes (chunk-007.base), the chunk
// file as it was before the kit first touched it. Both are present while
// the scene holds anything. Every file is replaced whole through a
// temporary file, so a write that stops half-way leaves the old file and
// never a scene that doesn't read.
//
// The store takes any chunk number (callers check the range) and holds no
// lock: callers that may store one chunk at the same moment serialise
// themselves (kit edits hold the project's edit lock).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/kit/scene.hpp"

namespace tw::core::kit {

// NO_PROJECT "Open or create a project to use the construction kit.": what
// every kit operation that needs the project's files answers without one.
CommandError kit_no_project_error();
// IO with the system's own text for the failure.
CommandError kit_io_error(const std::error_code& error);
// A failed file operation of the disc layer (write_file_atomic) as the kit's IO.
CommandError kit_io_error(const CoreError& error);

struct ScenePaths {
  std::filesystem::path scene;
  std::filesystem::path base;
};
std::filesystem::path scenes_folder(const std::filesystem::path& project);
ScenePaths chunk_scene_paths(const std::filesystem::path& project, std::uint32_t chunk);

struct LoadedScene {
  Scene scene;
  Bytes base;
};

// None when the scene file is absent (a base file alone is no scene).
// IO when a file can't be read ("stream did not contain valid UTF-8" for a
// scene that is no UTF-8 text, the system's text otherwise, also for a
// missing base file); SCENE_BAD "{scene path}: {reader's message}" when it
// doesn't read as a scene.
CommandResult<std::optional<LoadedScene>> load_chunk_scene(const std::filesystem::path& project,
                                                           std::uint32_t chunk);

// Stores the scene, or removes both files when it is empty (failures to
// remove are ignored). The base bytes are written when the chunk has no
// scene file yet (a base file a failed first store left behind is replaced)
// or the base file is missing; otherwise the stored base is kept. The base
// goes first, then the scene. IO on a failure.
CommandResult<void> save_chunk_scene(const std::filesystem::path& project, std::uint32_t chunk, const Scene& scene,
                                     ByteSpan base);

bool chunk_scene_exists(const std::filesystem::path& project, std::uint32_t chunk);
// Removes the scene file, then the base file, ignoring failures.
void remove_chunk_scene(const std::filesystem::path& project, std::uint32_t chunk);

// A chunk whose scene places a prefab, with how many times.
struct SceneUse {
  std::uint32_t chunk = 0;
  std::uint32_t count = 0;
  friend bool operator==(const SceneUse&, const SceneUse&) = default;
};
// Every readable scene file (chunk-N.json, N decimal with an optional "+",
// leading zeros allowed) that places `prefab`, sorted by chunk then count.
// Files that don't read are skipped; an unreadable folder gives nothing.
std::vector<SceneUse> list_chunk_scenes(const std::filesystem::path& project, std::string_view prefab);
// The chunks with a scene file under the same names, ascending, each once.
std::vector<std::uint32_t> stored_scene_chunks(const std::filesystem::path& project);

// The fingerprint a run records in `Scene::staged` for the chunk bytes it
// staged: SipHash-1-3 under the kit's key, as 16 lower-case hex digits.
std::string staged_chunk_digest(ByteSpan chunk_bytes);
// Whether the project's chunk bytes are no longer those the scene's last run
// staged. A scene that recorded none has nothing to tell and answers false.
// A run stages the chunk before it stores its scene, so a store that fails
// after a staging leaves the previous fingerprint, and the chunk then reads
// as changed until it is reverted.
bool chunk_changed_since_run(const Scene& scene, ByteSpan project_chunk);
// SCENE_STALE: the answer of a kit edit that finds the chunk changed under
// its scene, naming the chunk.
CommandError chunk_changed_error(std::uint32_t chunk);

// One placement of a chunk's scene as the World editor lists it.
struct ScenePlacementView {
  std::string id;
  std::string prefab;
  std::uint8_t col = 0;
  std::uint8_t row = 0;
  std::uint8_t rot = 0;
  std::int16_t lift = 0;
  std::optional<std::int16_t> ground;  // left out when none
  std::string name;                    // the prefab's, or "{prefab} (missing)"
  std::uint32_t w = 1;                 // columns covered once turned; 1 for a missing prefab
  std::uint32_t h = 1;
  std::string category;
  std::int16_t height = 0;
  std::optional<std::string> design;  // null when none

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ScenePlacementView>(
        "ScenePlacementView", field("id", &ScenePlacementView::id), field("prefab", &ScenePlacementView::prefab),
        field("col", &ScenePlacementView::col), field("row", &ScenePlacementView::row),
        field("rot", &ScenePlacementView::rot), field("lift", &ScenePlacementView::lift),
        field("ground", &ScenePlacementView::ground, defaulted | omit_none),
        field("name", &ScenePlacementView::name), field("w", &ScenePlacementView::w),
        field("h", &ScenePlacementView::h), field("category", &ScenePlacementView::category),
        field("height", &ScenePlacementView::height), field("design", &ScenePlacementView::design, defaulted));
  }
  friend bool operator==(const ScenePlacementView&, const ScenePlacementView&) = default;
};

// The chunk's placements in scene order with their prefabs from the
// project's library; a prefab that can't be loaded shows as missing. No
// scene gives an empty list; load_chunk_scene's errors are passed on.
CommandResult<std::vector<ScenePlacementView>> chunk_scene_views(const std::filesystem::path& project,
                                                                 std::uint32_t chunk);

}  // namespace tw::core::kit
