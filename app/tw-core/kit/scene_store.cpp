/*
 * Keeps a chunk's kit scene on disk as a scene file with its base file, and answers questions
 * about the stored scenes. Load and save build the padded file name from the chunk number, while
 * the listing functions share one walk over the folder and open files by the names found there.
 * The presence of the scene file decides whether a chunk has a scene, which is why it is written
 * last and removed first. Nothing is held in memory between calls.
 */
#include "tw-core/kit/scene_store.hpp"

#include <algorithm>
#include <charconv>
#include <set>

#include <fmt/format.h>

#include "tw-core/digest/digest.hpp"
#include "tw-core/disc/image.hpp"
#include "tw-core/disc/utf8.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/kit/prefab_store.hpp"
#include "tw-core/platform/beneath.hpp"
#include "tw-core/platform/capped_read.hpp"
#include "tw-core/project/document_io.hpp"

namespace tw::core::kit {

namespace fs = std::filesystem;

namespace {

// Far above any scene or chunk file; a file past it is refused unread.
constexpr std::uint64_t kSceneFileCap = 256ull << 20;

// The kit's fixed key of the staged fingerprint ("tarnwick", "kitscene").
constexpr digest::SipKey kStagedKey{0x6B63697772617474ull, 0x656E656373746B69ull};

std::string chunk_file_stem(std::uint32_t chunk) { return fmt::format("chunk-{:03}", chunk); }

// The scene files are reached below the project folder without following a
// link: a shared project's scenes folder may be one to anywhere.
constexpr std::string_view kScenesRel = "scenes";

// Whether something is at `rel`: a link there is (reading it refuses, naming it).
bool present_beneath(const fs::path& project, const fs::path& rel) {
  // An entry that can't be looked up counts as present too, so loading goes on to the read and
  // reports its error instead of answering that there is no scene.
  auto entry = platform::entry_beneath(project, rel);
  return !entry || entry->kind != platform::EntryKind::none;
}

std::expected<Bytes, CommandError> read_scene_file(const fs::path& project, const fs::path& rel) {
  auto bytes = platform::read_file_beneath(project, rel, kSceneFileCap);
  if (!bytes) return std::unexpected(CommandError{"IO", project::reach_reason({project, rel}, bytes.error())});
  return Bytes(bytes->begin(), bytes->end());
}

// "chunk-N.json" → N: decimal digits with one optional leading "+", within 32 bits.
std::optional<std::uint32_t> chunk_of_scene_file(std::string_view name) {
  constexpr std::string_view head = "chunk-";
  constexpr std::string_view tail = ".json";
  if (name.size() < head.size() + tail.size() || !name.starts_with(head) || !name.ends_with(tail)) {
    return std::nullopt;
  }
  // For chunk-007.json, 14 − 6 − 5 leaves the three characters 007. For chunk-.json nothing is
  // left, and the emptiness test below turns it away.
  std::string_view digits = name.substr(head.size(), name.size() - head.size() - tail.size());
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Digits alone can still overflow: 4294967295 is read, while 4294967296 sets an error code and
  // the name is refused.
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

std::expected<std::string, CommandError> read_scene_text(const fs::path& project, const fs::path& rel) {
  auto bytes = read_scene_file(project, rel);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  std::string text(bytes->begin(), bytes->end());
  // Checked ahead of parsing, so bad encoding is reported as IO and not as SCENE_BAD.
  if (!disc::is_valid_utf8(text)) return std::unexpected(CommandError{"IO", "stream did not contain valid UTF-8"});
  return text;
}

}  // namespace

CommandError kit_no_project_error() {
  return {"NO_PROJECT", "Open or create a project to use the construction kit."};
}

CommandError kit_io_error(const std::error_code& error) { return {"IO", error.message()}; }

CommandError kit_io_error(const CoreError& error) { return {"IO", error.message()}; }

fs::path scenes_folder(const fs::path& project) { return project / "scenes"; }

ScenePaths chunk_scene_paths(const fs::path& project, std::uint32_t chunk) {
  const fs::path folder = scenes_folder(project);
  const std::string stem = chunk_file_stem(chunk);
  return {folder / (stem + ".json"), folder / (stem + ".base")};
}

CommandResult<std::optional<LoadedScene>> load_chunk_scene(const fs::path& project, std::uint32_t chunk) {
  const ScenePaths paths = chunk_scene_paths(project, chunk);
  // An empty project gives paths such as scenes/chunk-007.json for the file access; the full paths
  // above serve the SCENE_BAD message.
  const ScenePaths rel = chunk_scene_paths({}, chunk);
  if (!present_beneath(project, rel.scene)) return std::optional<LoadedScene>{};
  auto text = read_scene_text(project, rel.scene);
  if (!text) return std::unexpected(std::move(text.error()));
  auto scene = parse_scene_json(*text);
  if (!scene) {
    return std::unexpected(
        CommandError{"SCENE_BAD", fmt::format("{}: {}", paths.scene.string(), scene.error().to_string())});
  }
  auto base = read_scene_file(project, rel.base);
  if (!base) return std::unexpected(std::move(base.error()));
  return std::optional<LoadedScene>{LoadedScene{std::move(*scene), std::move(*base)}};
}

CommandResult<void> save_chunk_scene(const fs::path& project, std::uint32_t chunk, const Scene& scene,
                                     ByteSpan base) {
  const ScenePaths rel = chunk_scene_paths({}, chunk);
  // Heights and zones alone count as empty, so saving such a scene deletes the pair and the marks
  // are not stored.
  if (scene.empty()) {
    remove_chunk_scene(project, chunk);
    return {};
  }
  if (auto made = platform::make_folders_beneath(project, kScenesRel); !made) {
    return std::unexpected(kit_io_error(project::write_error(project::ProjectPath{project, kScenesRel}, made.error())));
  }
  // The base is the chunk as the scene's first run found it: kept while the
  // scene exists, written afresh when there is no scene yet, so a base a
  // failed first store left alone never stands under a later scene.
  if (!present_beneath(project, rel.scene) || !present_beneath(project, rel.base)) {
    if (auto w = project::write_bytes_atomic(project::ProjectPath{project, rel.base}, base); !w) {
      return std::unexpected(kit_io_error(w.error()));
    }
  }
  const std::string text = write_scene_json(scene);
  // If this fails on a first store, the base just written stands alone and reads as no scene. On a
  // later store with both files present the base was not touched, so it still matches the old
  // scene.
  if (auto w = project::write_text_atomic(project::ProjectPath{project, rel.scene}, text); !w) {
    return std::unexpected(kit_io_error(w.error()));
  }
  return {};
}

bool chunk_scene_exists(const fs::path& project, std::uint32_t chunk) {
  return present_beneath(project, chunk_scene_paths({}, chunk).scene);
}

void remove_chunk_scene(const fs::path& project, std::uint32_t chunk) {
  // The scene goes first: a stop between the two calls then leaves a lone base, which reads as no
  // scene, and not a scene without its base, which fails to load.
  const ScenePaths rel = chunk_scene_paths({}, chunk);
  (void)platform::remove_file_beneath(project, rel.scene);
  (void)platform::remove_file_beneath(project, rel.base);
}

namespace {

// Every file of the scenes folder named as a chunk's scene, in listing order.
template <class Visit>
void visit_scene_files(const fs::path& project, Visit visit) {
  auto names = platform::list_folder_beneath(project, kScenesRel);
  if (!names) return;
  for (const std::string& name : *names) {
    if (!disc::is_valid_utf8(name)) continue;
    // The listed name is passed on, not a path rebuilt from the number: chunk-7.json and
    // chunk-007.json both give 7 but are two files, and the visitor must open the one listed.
    if (const auto chunk = chunk_of_scene_file(name)) visit(*chunk, fs::path(kScenesRel) / name);
  }
}

}  // namespace

std::vector<SceneUse> list_chunk_scenes(const fs::path& project, std::string_view prefab) {
  std::vector<SceneUse> uses;
  visit_scene_files(project, [&](std::uint32_t chunk, const fs::path& rel) {
    auto text = read_scene_text(project, rel);
    if (!text) return;
    auto scene = parse_scene_json(*text);
    if (!scene) return;
    const auto count = std::ranges::count_if(scene->placements, [&](const auto& p) { return p.prefab == prefab; });
    if (count > 0) uses.push_back({chunk, static_cast<std::uint32_t>(count)});
  });
  // Two files can give the same chunk number, so the count breaks the tie: {7, 3} and {7, 1} come
  // out as {7, 1}, {7, 3} whatever the listing order.
  std::ranges::sort(uses, [](const SceneUse& a, const SceneUse& b) {
    return std::tie(a.chunk, a.count) < std::tie(b.chunk, b.count);
  });
  return uses;
}

std::vector<std::uint32_t> stored_scene_chunks(const fs::path& project) {
  // Goes by names without reading the files, so a scene that doesn't parse is included. The set
  // merges chunk-7.json with chunk-007.json.
  std::set<std::uint32_t> chunks;
  visit_scene_files(project, [&](std::uint32_t chunk, const fs::path&) { chunks.insert(chunk); });
  return {chunks.begin(), chunks.end()};
}

std::string staged_chunk_digest(ByteSpan chunk_bytes) {
  // Stored scenes hold this text and are compared with it as text, so another key, hash or format
  // would make their chunks read as changed.
  return fmt::format("{:016x}", digest::siphash13(kStagedKey, chunk_bytes));
}

bool chunk_changed_since_run(const Scene& scene, ByteSpan project_chunk) {
  return scene.staged && *scene.staged != staged_chunk_digest(project_chunk);
}

CommandError chunk_changed_error(std::uint32_t chunk) {
  return {"SCENE_STALE", fmt::format("Chunk {} was changed outside the construction kit after its last kit edit; "
                                     "revert the chunk to edit it with the kit again.",
                                     chunk)};
}

CommandResult<std::vector<ScenePlacementView>> chunk_scene_views(const fs::path& project, std::uint32_t chunk) {
  auto loaded = load_chunk_scene(project, chunk);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  std::vector<ScenePlacementView> views;
  if (!*loaded) return views;
  const fs::path prefabs = prefabs_folder(project);
  for (const ScenePlacement& p : (*loaded)->scene.placements) {
    ScenePlacementView v;
    v.id = p.id;
    v.prefab = p.prefab;
    v.col = p.col;
    v.row = p.row;
    v.rot = p.rot;
    v.lift = p.lift;
    v.ground = p.ground;
    // A prefab that fails to load doesn't fail the list: the view keeps its defaults, with w and h
    // at 1 and category empty, and gets a marked name.
    if (auto prefab = load_prefab(prefabs, p.prefab)) {
      v.name = prefab->name;
      // The bounds are inclusive, so columns 4 to 6 give 2 + 1 = 3. The 1 is added after the
      // narrowing, so a difference of 255 gives 256, not 0.
      v.w = static_cast<std::uint8_t>(prefab->area.c1 - prefab->area.c0) + 1u;
      v.h = static_cast<std::uint8_t>(prefab->area.r1 - prefab->area.r0) + 1u;
      // A prefab of 3 by 2 with rot 1 covers 2 columns and 3 rows.
      if (p.rot % 2 == 1) std::swap(v.w, v.h);
      v.category = prefab->category;
      v.height = prefab_height(*prefab);
      v.design = prefab->design;
    } else {
      v.name = p.prefab + " (missing)";
    }
    views.push_back(std::move(v));
  }
  return views;
}

}  // namespace tw::core::kit
