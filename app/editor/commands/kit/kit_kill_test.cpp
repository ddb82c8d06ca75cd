// An editor making kit edits and house saves dies at chosen points of its
// writes: each edit runs in a child process that stops dead (_exit, no
// clean-up, as a kill leaves it) at the n-th disk step of its staging. The
// next open finds every acknowledged edit, the chunks as their scenes and
// the stored prefab build them (so no kit edit is refused as SCENE_STALE),
// and the design, its prefab and the placed chunks of one version.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "editor/commands/common/area_edits_testing.hpp"
#include "editor/commands/houses/house_library.hpp"
#include "editor/commands/kit/kit_run.hpp"
#include "tw-core/house/house_file.hpp"
#include "tw-core/kit/plain_prefab_test.hpp"
#include "tw-core/kit/prefab_store.hpp"
#include "tw-core/kit/scene_store.hpp"
#include "tw-core/project/leftovers.hpp"
#include "tw-core/testing/chunk_meshes.hpp"
#include "tw-core/testing/file_bytes.hpp"

namespace tw::editor::commands {
namespace {

namespace fs = std::filesystem;
namespace house = core::house;
namespace kit = core::kit;
namespace cp = core::project;
using core::Bytes;

constexpr int kKitKills = 30;
constexpr int kHouseKills = 30;
// Steps tried per edit: a kit edit or a house save takes fewer, so the last
// choices let the edit finish (an acknowledged edit between kills).
constexpr std::size_t kKitStopChoices = 14;
constexpr std::size_t kHouseStopChoices = 24;
constexpr int kChildStopped = 77;

house::HouseDesign kill_cottage(std::uint16_t length) {
  house::HouseDesign d;
  d.name = "Cottage";
  d.storeys = 1;
  d.wings = {house::Wing{{2, 2}, length, house::Axis::X, {}}};
  d.walls = {house::WallSet{0, {3, 2}, house::Side::South, house::WallKind::Door}};
  return d;
}

core::edit::ScenePlacement kill_placement(std::string id, std::string prefab, std::uint8_t col, std::uint8_t row) {
  core::edit::ScenePlacement p;
  p.id = std::move(id);
  p.prefab = std::move(prefab);
  p.col = col;
  p.row = row;
  return p;
}

// Ground chunks 12 and 14 to place posts and houses in, and the village
// chunk 78 whose page the log style is cut from.
class KitKillTest : public edits::test::AreaEditsTest {
 protected:
  void SetUp() override {
    AreaEditsTest::SetUp();
    install_kit_run_hooks();
    open_project();
    const fs::path prefabs = kit::prefabs_folder(project_folder());
    fs::create_directories(prefabs);
    std::ofstream(prefabs / "post.json") << kit::write_prefab_json(kit::place_test::plain_prefab(1, 1));
  }
  void TearDown() override { project::set_staging_watch({}); }
  core::testing::DiscBuilder disc_builder() override {
    core::testing::DiscBuilder disc = AreaEditsTest::disc_builder();
    return edits::test::add_house_ground_chunks(disc);
  }
  KitTools tools{.plan = [](const kit::Prefab&, std::uint32_t) -> std::optional<Bytes> { return Bytes{'p'}; },
                 .view = [](const kit::Prefab&, std::uint32_t) -> std::optional<Bytes> { return Bytes{'v'}; },
                 .cut_stock = {}};

  // Runs the edit in a child process that dies at its `stop`-th disk step;
  // answers whether the edit finished and was acknowledged. Every wait is
  // bounded by a minute.
  bool run_child(std::size_t stop, const std::function<bool()>& edit) {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    EXPECT_GE(child, 0);
    if (child == 0) {
      ::close(fds[0]);
      std::size_t seen = 0;
      project::set_staging_watch([&seen, stop](const cp::DiskStep&) {
        if (seen++ == stop) ::_exit(kChildStopped);
      });
      const bool ok = edit();
      const char said = ok ? 'A' : 'E';
      (void)!::write(fds[1], &said, 1);
      ::_exit(0);
    }
    ::close(fds[1]);
    char said = 0;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (;;) {
      pollfd p{fds[0], POLLIN, 0};
      const int ready = ::poll(&p, 1, 1000);
      if (ready > 0) {
        if (::read(fds[0], &said, 1) <= 0) said = 0;
        break;
      }
      if (std::chrono::steady_clock::now() >= limit) {
        ::kill(child, SIGKILL);
        ADD_FAILURE() << "the child editor took more than a minute";
        break;
      }
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << status;
    if (said == 'E') ADD_FAILURE() << "the child's edit failed";
    return said == 'A';
  }

  // What the next editor finds: the project opened afresh from its folder.
  void reopen() {
    *app.project().lock() = nullptr;
    auto opened = cp::open_project_for_editing(project_folder());
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    *app.project().lock() = state::ProjectPtr(new cp::Project(std::move(*opened)));
    ASSERT_TRUE(project::reload_overlay(app));
  }

  std::vector<std::string> placement_ids(std::uint32_t chunk) {
    std::vector<std::string> out;
    auto loaded = kit::load_chunk_scene(project_folder(), chunk);
    if (!loaded || !*loaded) return out;
    for (const auto& p : (*loaded)->scene.placements) {
      out.push_back(p.id + "@" + std::to_string(p.col) + "," + std::to_string(p.row));
    }
    return out;
  }

  // The chunk staged is the one its scene and the stored prefabs build, and
  // the scene's fingerprint names it.
  void expect_chunk_of_its_scene(std::uint32_t chunk) {
    auto loaded = kit::load_chunk_scene(project_folder(), chunk);
    ASSERT_TRUE(loaded) << loaded.error().message;
    if (!*loaded) return;
    const Bytes now = current("chunk/" + std::to_string(chunk));
    EXPECT_FALSE(kit::chunk_changed_since_run((*loaded)->scene, now)) << "chunk " << chunk;
    const state::EditLock edit = app.lock_edits();
    auto run = run_chunk_scene(app, edit, cache, *disc, chunk, {});
    ASSERT_TRUE(run) << run.error().code << ": " << run.error().message;
    EXPECT_EQ(run->bytes, now) << "chunk " << chunk;
  }

  std::vector<std::string> temporaries(const char* sub) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(project_folder() / sub, ec)) {
      if (cp::is_temp_file_name(entry.path().filename().string())) out.push_back(entry.path().string());
    }
    return out;
  }
};

// Kit edits of chunk 12, each moving its posts: after every kill the scene
// holds the last acknowledged placements or the ones under way, the chunk
// is what that scene builds, and the next edit is never refused.
TEST_F(KitKillTest, KitEditsKilledMidWriteLandWholeOrNotAtAll) {
  std::vector<std::string> acknowledged;
  int kills = 0;
  int acks = 0;
  for (std::size_t n = 0; kills < kKitKills && n < 4 * kKitKills; ++n) {
    SCOPED_TRACE("edit " + std::to_string(n));
    const std::vector<core::edit::ScenePlacement> wanted = {
        kill_placement("a", "post", static_cast<std::uint8_t>(20 + n % 17), 30),
        kill_placement("b", "post", 40, static_cast<std::uint8_t>(10 + n % 13))};
    std::vector<std::string> ids;
    for (const auto& p : wanted) ids.push_back(p.id + "@" + std::to_string(p.col) + "," + std::to_string(p.row));
    const bool acked = run_child(n % kKitStopChoices, [&] {
      kit::SceneOverrides changes;
      changes.placements = wanted;
      return stage_chunk_kit(app, cache, 12, changes).has_value();
    });
    kills += acked ? 0 : 1;
    acks += acked ? 1 : 0;
    reopen();
    const std::vector<std::string> found = placement_ids(12);
    if (acked) {
      EXPECT_EQ(found, ids);
    } else {
      EXPECT_TRUE(found == ids || found == acknowledged) << "neither the edit nor the one before it";
    }
    acknowledged = found;
    expect_chunk_of_its_scene(12);
    EXPECT_FALSE(fs::exists(project_folder() / cp::kSideJournalRel));
  }
  EXPECT_EQ(kills, kKitKills);
  EXPECT_GT(acks, 0);
  // The kit goes on editing the chunk.
  kit::SceneOverrides last;
  last.placements = {kill_placement("a", "post", 50, 50)};
  auto after = stage_chunk_kit(app, cache, 12, last);
  ASSERT_TRUE(after) << after.error().code << ": " << after.error().message;
}

// A revert of a kit chunk stopped at each of its steps: the chunk is back
// to the disc's bytes with its scene gone, or both are as they were.
TEST_F(KitKillTest, AKitChunkRevertKilledMidWriteTakesItsSceneAlongOrNothing) {
  int kills = 0;
  for (std::size_t stop = 0; stop < kKitStopChoices; ++stop) {
    SCOPED_TRACE("stop " + std::to_string(stop));
    kit::SceneOverrides placing;
    placing.placements = {kill_placement("a", "post", static_cast<std::uint8_t>(20 + stop), 30)};
    ASSERT_TRUE(stage_chunk_kit(app, cache, 12, placing));
    const bool acked = run_child(stop, [&] { return project::project_revert(app, app.lock_edits(), "chunk/12").has_value(); });
    kills += acked ? 0 : 1;
    reopen();
    const bool scene = kit::chunk_scene_exists(project_folder(), 12);
    if (acked) EXPECT_FALSE(scene);
    if (scene) {
      expect_chunk_of_its_scene(12);
    } else {
      EXPECT_EQ(current("chunk/12"), disc_chunk(12));
    }
  }
  EXPECT_GT(kills, 0);
}

// House saves that resize a design placed in chunk 12 and, between them,
// kit edits that place it in chunk 14 and move it there: after every kill
// the design file, the prefab and both chunks are of one version.
TEST_F(KitKillTest, HouseSavesKilledMidWriteKeepDesignPrefabAndChunksOfOneVersion) {
  const auto first = save_house_design(app, cache, "cottage", kill_cottage(3), tools);
  ASSERT_TRUE(first) << first.error().message;
  {
    kit::SceneOverrides placing;
    placing.placements = {kill_placement("h", "house-cottage", 20, 20)};
    ASSERT_TRUE(stage_chunk_kit(app, cache, 12, placing));
  }
  const fs::path design_file = project_folder() / "houses" / "cottage.json";
  const fs::path prefab_file = kit::prefabs_folder(project_folder()) / "house-cottage.json";
  // Each wing length's prefab record, as an acknowledged save stored it.
  std::map<std::uint16_t, std::string> prefab_of_length{{3, core::testing::file_text(prefab_file)}};
  std::uint16_t acknowledged = 3;
  int kills = 0;
  int acks = 0;
  for (std::size_t n = 0; kills < kHouseKills && n < 4 * kHouseKills; ++n) {
    SCOPED_TRACE("step " + std::to_string(n));
    const bool kit_edit = n % 3 == 2;
    const std::uint16_t length = static_cast<std::uint16_t>(3 + (n + 1) % 3);
    const std::vector<std::string> before14 = placement_ids(14);
    const std::vector<std::string> wanted14 = {"h@" + std::to_string(10 + n % 20) + ",30"};
    const bool acked = run_child(n % kHouseStopChoices, [&] {
      if (kit_edit) {
        // Places the house in chunk 14 the first time, moves it after.
        kit::SceneOverrides moving;
        moving.placements = {kill_placement("h", "house-cottage", static_cast<std::uint8_t>(10 + n % 20), 30)};
        return stage_chunk_kit(app, cache, 14, moving).has_value();
      }
      return save_house_design(app, cache, "cottage", kill_cottage(length), tools).has_value();
    });
    kills += acked ? 0 : 1;
    acks += acked && !kit_edit ? 1 : 0;
    reopen();

    auto design = load_saved_house_design(project_folder(), "cottage");
    ASSERT_TRUE(design) << design.error().message;
    const std::uint16_t found = design->wings.at(0).length;
    if (kit_edit) {
      EXPECT_EQ(found, acknowledged);
      const std::vector<std::string> now14 = placement_ids(14);
      if (acked) {
        EXPECT_EQ(now14, wanted14);
      } else {
        EXPECT_TRUE(now14 == wanted14 || now14 == before14);
      }
    } else if (acked) {
      EXPECT_EQ(found, length);
    } else {
      EXPECT_TRUE(found == length || found == acknowledged) << found;
    }
    const std::string prefab = core::testing::file_text(prefab_file);
    if (!kit_edit && found == length && !prefab_of_length.contains(length)) prefab_of_length[length] = prefab;
    if (prefab_of_length.contains(found)) EXPECT_EQ(prefab, prefab_of_length[found]) << "prefab of length " << found;
    acknowledged = found;
    for (const std::uint32_t chunk : {12u, 14u}) expect_chunk_of_its_scene(chunk);
    EXPECT_FALSE(fs::exists(project_folder() / cp::kSideJournalRel));
  }
  EXPECT_EQ(kills, kHouseKills);
  EXPECT_GT(acks, 0);
  EXPECT_EQ(prefab_of_length.size(), 3u) << "a save of each length was acknowledged";
  // The next save clears what a write stopped half-way left in the houses
  // folder, and only that.
  const fs::path stale = project_folder() / "houses" / "cottage.tmp-17600000000000000001a2b";
  const fs::path mine = project_folder() / "houses" / "cottage notes.txt";
  std::ofstream(stale) << "half a design";
  std::ofstream(mine) << "the user's";
  const auto last = save_house_design(app, cache, "cottage", kill_cottage(4), tools);
  ASSERT_TRUE(last) << last.error().code << ": " << last.error().message;
  EXPECT_TRUE(temporaries("houses").empty());
  EXPECT_TRUE(fs::exists(mine));
}

}  // namespace
}  // namespace tw::editor::commands
