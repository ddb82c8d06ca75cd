/*
 * Tests the scene store on real files in temporary folders, from naming and the round trip to
 * faults, listings, views and linked folders. The helpers placing and bytes_of build the input,
 * while put, slurp and names_in work on the files directly, so a test can plant states that a
 * normal save wouldn't leave and check what is on disk afterwards. A test that needs files makes
 * its own TempDir, so the order of the tests doesn't matter.
 */
#include "tw-core/kit/scene_store.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tw-core/json/record.hpp"
#include "tw-core/kit/prefab_store.hpp"
#include "tw-core/testing/file_size_limit.hpp"
#include "tw-core/kit/store_files_test.hpp"
#include "tw-core/project/document_io.hpp"
#include "tw-core/testing/temp_dir.hpp"
#include "tw-core/testing/tree_watch.hpp"

namespace tw::core::kit {
namespace {

namespace fs = std::filesystem;
using tw::core::testing::TempDir;
using store_test::names_in;
using store_test::put;
using store_test::slurp;

// Gives one placement per name, with ids p0, p1 and so on, at the same column and row. The JSON
// expected in the views test spells these values out, so a change here breaks it.
Scene placing(std::vector<std::string> prefabs) {
  Scene s;
  int n = 0;
  for (auto& p : prefabs) {
    ScenePlacement place;
    place.id = "p" + std::to_string(n++);
    place.prefab = std::move(p);
    place.col = 10;
    place.row = 20;
    s.placements.push_back(std::move(place));
  }
  return s;
}

Bytes bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

TEST(SceneStore, FileNames) {
  // Three digits is the least width, not a limit: 7 is padded to 007 and 1328 keeps its four
  // digits. The last case is the largest 32-bit number.
  const struct {
    std::uint32_t chunk;
    std::string_view stem;
  } cases[] = {{0, "chunk-000"}, {7, "chunk-007"}, {99, "chunk-099"}, {323, "chunk-323"},
               {1328, "chunk-1328"}, {2499, "chunk-2499"}, {4294967295u, "chunk-4294967295"}};
  for (const auto& c : cases) {
    const ScenePaths paths = chunk_scene_paths("/proj", c.chunk);
    EXPECT_EQ(paths.scene, fs::path("/proj/scenes") / (std::string(c.stem) + ".json"));
    EXPECT_EQ(paths.base, fs::path("/proj/scenes") / (std::string(c.stem) + ".base"));
  }
}

TEST(SceneStore, StoresAndReadsBackWithTheFirstBase) {
  TempDir dir;
  Scene first = placing({"hut"});
  // A negative height and a fingerprint make the comparison below cover a signed map value and an
  // optional field as well.
  first.heights[5] = -3;
  first.staged = staged_chunk_digest(bytes_of("chunk one"));
  ASSERT_TRUE(save_chunk_scene(dir.path(), 7, first, bytes_of("base one")).has_value());
  EXPECT_TRUE(chunk_scene_exists(dir.path(), 7));
  EXPECT_FALSE(chunk_scene_exists(dir.path(), 8));
  auto loaded = load_chunk_scene(dir.path(), 7);
  ASSERT_TRUE(loaded.has_value() && loaded->has_value());
  EXPECT_EQ((*loaded)->scene, first);
  EXPECT_EQ((*loaded)->base, bytes_of("base one"));
  EXPECT_EQ(slurp(chunk_scene_paths(dir.path(), 7).scene), write_scene_json(first));

  // Later stores keep the base the scene was first built on.
  const Scene second = placing({"hut", "mill"});
  // Both files exist by now, so the base passed here is ignored and the next load must still give
  // base one.
  ASSERT_TRUE(save_chunk_scene(dir.path(), 7, second, bytes_of("base two")).has_value());
  loaded = load_chunk_scene(dir.path(), 7);
  EXPECT_EQ((*loaded)->scene, second);
  EXPECT_EQ((*loaded)->base, bytes_of("base one"));
  // The exact listing also shows that no temporary file stays behind.
  EXPECT_EQ(names_in(scenes_folder(dir.path())), (std::set<std::string>{"chunk-007.json", "chunk-007.base"}));
}

TEST(SceneStore, AnEmptySceneRemovesBothFiles) {
  TempDir dir;
  ASSERT_TRUE(save_chunk_scene(dir.path(), 3, placing({"hut"}), bytes_of("base")).has_value());
  // With heights and zones alone, empty() is true and the save takes the removal path; neither
  // these marks nor the base passed with them reaches the disk.
  Scene marks_only;
  marks_only.heights[1] = 2;
  marks_only.zones[4] = 1;
  ASSERT_TRUE(save_chunk_scene(dir.path(), 3, marks_only, bytes_of("other")).has_value());
  EXPECT_EQ(names_in(scenes_folder(dir.path())), std::set<std::string>{});
  EXPECT_EQ(load_chunk_scene(dir.path(), 3).value(), std::nullopt);
  // The next scene starts from the chunk of that moment.
  ASSERT_TRUE(save_chunk_scene(dir.path(), 3, placing({"hut"}), bytes_of("later")).has_value());
  EXPECT_EQ(load_chunk_scene(dir.path(), 3).value()->base, bytes_of("later"));
  remove_chunk_scene(dir.path(), 3);
  EXPECT_EQ(names_in(scenes_folder(dir.path())), std::set<std::string>{});
  remove_chunk_scene(dir.path(), 3);  // nothing there: no fault
}

TEST(SceneStore, ABaseWithoutItsSceneIsNoSceneAndIsReplaced) {
  TempDir dir;
  const ScenePaths paths = chunk_scene_paths(dir.path(), 12);
  // Plants the state left when a first store stops between its two writes. Loading, the existence
  // test and the next save must treat the chunk as having no scene.
  put(paths.base, "left by a store that stopped");
  EXPECT_EQ(load_chunk_scene(dir.path(), 12).value(), std::nullopt);
  EXPECT_FALSE(chunk_scene_exists(dir.path(), 12));
  ASSERT_TRUE(save_chunk_scene(dir.path(), 12, placing({"hut"}), bytes_of("current chunk")).has_value());
  EXPECT_EQ(load_chunk_scene(dir.path(), 12).value()->base, bytes_of("current chunk"));
  // A scene whose base went missing gets the caller's base on its next store.
  fs::remove(paths.base);
  // The scene file is present here, so it is the test for a missing base in save_chunk_scene that
  // gets the base written.
  ASSERT_TRUE(save_chunk_scene(dir.path(), 12, placing({"hut"}), bytes_of("again")).has_value());
  EXPECT_EQ(slurp(paths.base), "again");
}

TEST(SceneStore, LoadFaults) {
  const std::string good = write_scene_json(placing({"hut"}));
  // A text of none leaves that file out. In the first case the scene itself reads well, so the
  // error comes from the base read that follows it.
  const struct {
    std::string_view what;
    std::optional<std::string> scene, base;
    std::string_view code;
    std::string_view message;  // the start of the message; the scene file's path stands for {path}
  } cases[] = {
      {"scene without base", good, std::nullopt, "IO", "No such file or directory"},
      {"scene not JSON", std::string("chunk"), std::string("b"), "SCENE_BAD", "{path}: "},
      {"scene of the wrong shape", std::string("{\"placements\":{}}"), std::string("b"), "SCENE_BAD", "{path}: "},
      {"scene not UTF-8", std::string("{\"placements\":[],\"x\":\"\xFF\"}"), std::string("b"), "IO",
       "stream did not contain valid UTF-8"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const ScenePaths paths = chunk_scene_paths(dir.path(), 5);
    if (c.scene) put(paths.scene, *c.scene);
    if (c.base) put(paths.base, *c.base);
    const auto loaded = load_chunk_scene(dir.path(), 5);
    ASSERT_FALSE(loaded.has_value()) << c.what;
    EXPECT_EQ(loaded.error().code, c.code) << c.what;
    std::string expected(c.message);
    // The temporary folder's path isn't known until the test runs, so the six characters of {path}
    // are replaced by it here.
    if (expected.starts_with("{path}")) expected.replace(0, 6, paths.scene.string());
    EXPECT_TRUE(loaded.error().message.starts_with(expected)) << c.what << ": " << loaded.error().message;
    if (c.code == "SCENE_BAD") {
      EXPECT_NE(loaded.error().message.find("line 1 column"), std::string::npos) << loaded.error().message;
    }
  }
}

TEST(SceneStore, AWriteThatFailsLeavesTheOldSceneReadable) {
  TempDir dir;
  const Scene old = placing({"hut"});
  ASSERT_TRUE(save_chunk_scene(dir.path(), 9, old, bytes_of("base")).has_value());
  // 400 names of 18 characters come to 7200 characters before the JSON around them, well over the
  // limit of 1000 set below.
  std::vector<std::string> many(400, "a-long-prefab-name");
  {
    const tw::core::testing::FileSizeLimit full(1000);
    // Chunk 9 has both files already, so its base isn't written again and the failure comes from
    // the scene write.
    const auto stored = save_chunk_scene(dir.path(), 9, placing(many), bytes_of("base"));
    ASSERT_FALSE(stored.has_value());
    EXPECT_EQ(stored.error().code, "IO");
    // A first store whose base can't be written stores no scene.
    const auto first = save_chunk_scene(dir.path(), 10, placing({"hut"}), Bytes(5000, 1));
    ASSERT_FALSE(first.has_value());
    EXPECT_EQ(first.error().code, "IO");
  }
  const auto loaded = load_chunk_scene(dir.path(), 9);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
  EXPECT_EQ((*loaded)->scene, old);
  EXPECT_EQ(load_chunk_scene(dir.path(), 10).value(), std::nullopt);
  // Neither a temporary file nor a file of chunk 10 may remain.
  EXPECT_EQ(names_in(scenes_folder(dir.path())), (std::set<std::string>{"chunk-009.json", "chunk-009.base"}));
}

TEST(SceneStore, ListsTheChunksThatPlaceAPrefab) {
  TempDir dir;
  const fs::path scenes = scenes_folder(dir.path());
  EXPECT_EQ(list_chunk_scenes(dir.path(), "hut"), std::vector<SceneUse>{}) << "no folder";
  // The names try the edges of chunk_of_scene_file: no digits, a lone plus, a minus, a letter, a
  // wrong ending and a number one past the 32-bit range. chunk-14.json passes the name test and is
  // dropped because its text doesn't parse.
  const struct {
    std::string_view file;
    std::string text;
  } files[] = {
      {"chunk-300.json", write_scene_json(placing({"hut", "mill", "hut"}))},
      {"chunk-007.json", write_scene_json(placing({"hut"}))},
      {"chunk-7.json", write_scene_json(placing({"hut", "hut", "hut"}))},
      {"chunk-+12.json", write_scene_json(placing({"hut"}))},
      {"chunk-13.json", write_scene_json(placing({"mill", "Hut"}))},
      {"chunk-7.json.bak", write_scene_json(placing({"hut"}))},
      {"chunk-.json", write_scene_json(placing({"hut"}))},
      {"chunk-+.json", write_scene_json(placing({"hut"}))},
      {"chunk-x.json", write_scene_json(placing({"hut"}))},
      {"chunk--1.json", write_scene_json(placing({"hut"}))},
      {"chunk-4294967296.json", write_scene_json(placing({"hut"}))},
      {"chunk-4294967295.json", write_scene_json(placing({"hut"}))},
      {"chunk-14.json", "{not a scene"},
      {"chunk-15.base", write_scene_json(placing({"hut"}))},
  };
  for (const auto& f : files) put(scenes / f.file, f.text);
  // chunk-007.json and chunk-7.json stay separate entries for chunk 7, ordered by count.
  // chunk-+12.json counts as 12, and chunk-13.json is left out because Hut differs from hut in
  // case.
  EXPECT_EQ(list_chunk_scenes(dir.path(), "hut"),
            (std::vector<SceneUse>{{7, 1}, {7, 3}, {12, 1}, {300, 2}, {4294967295u, 1}}));
  EXPECT_EQ(list_chunk_scenes(dir.path(), "mill"), (std::vector<SceneUse>{{13, 1}, {300, 1}}));
  EXPECT_EQ(list_chunk_scenes(dir.path(), "oak"), std::vector<SceneUse>{});
}

TEST(SceneStore, TellsWhenTheChunkChangedSinceTheLastRun) {
  const Bytes staged = bytes_of("chunk bytes the run staged");
  Bytes other = staged;
  other.back() ^= 1;
  Scene recorded = placing({"hut"});
  recorded.staged = staged_chunk_digest(staged);
  // The members are references. The scene made in place for the third case lives as long as the
  // array, since brace initialisation of an aggregate extends a temporary's life.
  const struct {
    std::string_view what;
    const Scene& scene;
    const Bytes& project;
    bool changed;
  } cases[] = {
      {"same bytes", recorded, staged, false},
      {"one bit changed", recorded, other, true},
      {"nothing recorded", placing({"hut"}), other, false},
  };
  for (const auto& c : cases) EXPECT_EQ(chunk_changed_since_run(c.scene, c.project), c.changed) << c.what;
  EXPECT_EQ(recorded.staged->size(), 16u);
  const CommandError e = chunk_changed_error(42);
  EXPECT_EQ(e.code, "SCENE_STALE");
  // The space after the number keeps a longer one such as 421 from matching.
  EXPECT_NE(e.message.find("Chunk 42 "), std::string::npos) << e.message;
}

TEST(SceneStore, ViewsListPlacementsWithTheirPrefabs) {
  TempDir dir;
  EXPECT_EQ(chunk_scene_views(dir.path(), 40).value(), std::vector<ScenePlacementView>{}) << "no scene";
  Prefab mill;
  mill.name = "Mill";
  mill.area = {4, 6, 6, 7};  // 3 columns by 2 rows
  mill.pool = {{0, -64, 0}};
  mill.category = "Farm";
  mill.design = "d1";
  ASSERT_TRUE(save_prefab(dir.path(), mill, "mill", false, {}).has_value());
  Scene s = placing({"mill", "mill", "gone"});
  // The odd rot must turn the prefab's 3 by 2 into 2 by 3 in the second view.
  s.placements[1].rot = 1;
  s.placements[1].lift = -8;
  s.placements[1].ground = std::int16_t{-30};
  ASSERT_TRUE(save_chunk_scene(dir.path(), 40, s, bytes_of("base")).has_value());
  const auto views = chunk_scene_views(dir.path(), 40);
  ASSERT_TRUE(views.has_value()) << views.error().message;
  ASSERT_EQ(views->size(), 3u);
  // Without a ground the key is absent, as the field is marked omit_none. The design field isn't,
  // so the third view below writes it as null.
  EXPECT_EQ(json::to_text((*views)[0]),
            R"({"id":"p0","prefab":"mill","col":10,"row":20,"rot":0,"lift":0,"name":"Mill","w":3,"h":2,)"
            R"("category":"Farm","height":64,"design":"d1"})");
  EXPECT_EQ(json::to_text((*views)[1]),
            R"({"id":"p1","prefab":"mill","col":10,"row":20,"rot":1,"lift":-8,"ground":-30,"name":"Mill","w":2,)"
            R"("h":3,"category":"Farm","height":64,"design":"d1"})");
  // The x in the raw string's delimiter is needed: the text has a closing bracket followed by a
  // quote after the word missing, which would end a plain raw string.
  EXPECT_EQ(json::to_text((*views)[2]),
            R"x({"id":"p2","prefab":"gone","col":10,"row":20,"rot":0,"lift":0,"name":"gone (missing)","w":1,)x"
            R"("h":1,"category":"","height":0,"design":null})");
  // A scene that doesn't read is answered as the store's error.
  put(chunk_scene_paths(dir.path(), 41).scene, "[");
  // Chunk 41 has no base file either, and the answer is still SCENE_BAD because the scene is
  // parsed before the base is read.
  EXPECT_EQ(chunk_scene_views(dir.path(), 41).error().code, "SCENE_BAD");
}

// A shared project's scenes or prefabs folder may be a link to anywhere: the
// kit reads, writes, lists and removes nothing through it (the kernel reports
// every access outside to the TreeWatch), and a refusal names the link.
TEST(SceneStore, ALinkedScenesOrPrefabsFolderIsNeverFollowed) {
  TempDir project;
  TempDir away;
  const std::string scene = write_scene_json(placing({"hut"}));
  put(away / "scenes" / "chunk-005.json", scene);
  put(away / "scenes" / "chunk-005.base", "outside base");
  put(away / "prefabs" / "hut.json", "{}");
  fs::create_symlink(away / "scenes", project / "scenes");
  fs::create_symlink(away / "prefabs", project / "prefabs");
  const auto names_link = [&](std::string_view message, std::string_view link) {
    return message.find((project / std::string(link)).string()) != std::string_view::npos &&
           message.find(project::kLinkRefused) != std::string_view::npos;
  };
  // Started after the outside files are planted, so that the setup isn't recorded as access.
  tw::core::testing::TreeWatch watch(away.path());

  EXPECT_TRUE(chunk_scene_exists(project.path(), 5));  // something is there: reading it is refused
  const auto loaded = load_chunk_scene(project.path(), 5);
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error().code, "IO");
  EXPECT_TRUE(names_link(loaded.error().message, "scenes")) << loaded.error().message;
  const auto saved = save_chunk_scene(project.path(), 6, placing({"hut"}), bytes_of("base"));
  ASSERT_FALSE(saved.has_value());
  EXPECT_TRUE(names_link(saved.error().message, "scenes")) << saved.error().message;
  // This call reports nothing, so the listing of the outside folder at the end has to show that
  // the files survived.
  remove_chunk_scene(project.path(), 5);
  // A refused listing gives an empty result and no error, unlike the load and save above.
  EXPECT_TRUE(list_chunk_scenes(project.path(), "hut").empty());
  EXPECT_TRUE(stored_scene_chunks(project.path()).empty());

  const auto prefab = load_prefab(prefabs_folder(project.path()), "hut");
  ASSERT_FALSE(prefab.has_value());
  EXPECT_TRUE(names_link(prefab.error().message, "prefabs")) << prefab.error().message;
  Prefab made;
  made.name = "Hut";
  const auto published = save_prefab(project.path(), made, "Hut", false, {});
  ASSERT_FALSE(published.has_value());
  EXPECT_TRUE(names_link(published.error().message, "prefabs")) << published.error().message;

  // Checked before the lines below, because names_in and slurp read the outside folder themselves.
  EXPECT_EQ(watch.events(), std::vector<std::string>{});
  EXPECT_EQ(names_in(away / "scenes"), (std::set<std::string>{"chunk-005.json", "chunk-005.base"}));
  EXPECT_EQ(slurp(away / "scenes" / "chunk-005.json"), scene);
  EXPECT_EQ(names_in(away / "prefabs"), (std::set<std::string>{"hut.json"}));
}

}  // namespace
}  // namespace tw::core::kit
