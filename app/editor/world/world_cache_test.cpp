/*
 * Checks which derived world data survives when the staged files change, and that the entry and
 * its index are shared rather than rebuilt. A small built disc is opened and set in an application
 * state, and a cache hands out entries for it. Tests replace the overlay to get a new stamp, then
 * compare the pointers inside the old and new entries: equal pointers mean the data was carried
 * over. The old entry stays held by the test, so both can be looked at side by side.
 */
#include "editor/world/world_cache.hpp"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>

#include "tw-core/fs/open_disc.hpp"
#include "tw-core/testing/chunks.hpp"
#include "tw-core/testing/opened_disc.hpp"

namespace tw::editor::world {
namespace {

using core::Bytes;

// Each file gets its own shared buffer. An empty map gives an overlay that stages nothing, which
// is how the unstaging case removes its file.
state::Overlay overlay_of(const std::map<std::string, Bytes>& files) {
  state::Overlay o;
  for (const auto& [id, bytes] : files) o[id] = std::make_shared<const Bytes>(bytes);
  return o;
}

struct World {
  // The one chunk sits in slot 2, so the world file spans slots 0 to 2; the index test counts on
  // those three rows.
  core::testing::BuiltDisc built = core::testing::DiscBuilder().chunk(2, Bytes(core::world::kChunkBytes, 0)).build();
  state::AppState app;
  WorldCache cache;
  state::DiscHandle disc;
  // A constructor cannot use ASSERT, so each test that makes a World checks the disc itself before
  // going on.
  World() {
    disc = core::testing::open_built_disc(built);
    app.set_disc(disc);
  }
  std::shared_ptr<const WorldEntry> entry() { return cache.entry(app, disc); }
};

TEST(WorldCache, SameStampKeepsTheEntryOfTheSameDisc) {
  World w;
  ASSERT_TRUE(w.disc);
  const auto first = w.entry();
  // Pointer equality: the very same entry must come back, not an equal one.
  EXPECT_EQ(w.entry(), first);
  EXPECT_EQ(first->disc_key, core::fs::disc_key(*w.disc));
  // An image opened again at the same path, unhashed, may be another disc.
  const state::DiscHandle again = core::testing::open_built_disc(w.built);
  ASSERT_EQ(again->image.path(), w.disc->image.path());
  const auto fresh = w.cache.entry(w.app, again);
  EXPECT_NE(fresh, first);
  EXPECT_EQ(fresh->disc, again);
}

TEST(WorldCache, ChangeKinds) {
  struct Case {
    std::vector<std::string> ids;
    WorldChange want;
  };
  // The second row holds near misses: "sys/70" starts with "sys/7" and "npc" lacks the slash, so
  // neither may count. The last row shows that one list can set both flags.
  for (const Case& c : std::initializer_list<Case>{
           {{"bgm/3"}, {false, false}},
           {{"sys/70", "ovr/20", "exe2", "npc"}, {false, false}},
           {{"chunk/5"}, {true, false}},
           {{"fe/0"}, {true, false}},
           {{"exe"}, {true, false}},
           {{"sys/7"}, {true, false}},
           {{"npc/3"}, {false, true}},
           {{"ovr/2"}, {false, true}},
           {{"chunk/1", "npc/0"}, {true, true}}}) {
    EXPECT_EQ(classify_world_change(c.ids), c.want) << c.ids.front();
  }
}

// What a refresh keeps, for each kind of staged change, starting from an
// entry whose caches all hold something.
TEST(WorldCache, RefreshKeepsWhatTheChangeLeaves) {
  struct Case {
    const char* name;
    std::map<std::string, Bytes> before, after;
    // The two picture caches share one flag because they are kept or dropped together.
    bool textures, pictures, views, index, previous;  // kept from the old entry
  };
  const Bytes pack{1, 2, 3};
  const std::vector<Case> cases = {
      {"bgm/", {}, {{"bgm/3", {1}}}, true, true, true, true, false},
      {"npc/", {}, {{"npc/3", pack}}, true, true, false, false, true},
      {"chunk/", {}, {{"chunk/5", {1}}}, false, false, true, false, false},
      {"sys/70", {}, {{"sys/70", {1}}}, true, true, true, true, false},
      {"chunk/ and npc/", {}, {{"chunk/5", {1}}, {"npc/3", pack}}, false, false, false, false, false},
      {"unstaged npc/", {{"npc/3", pack}}, {}, true, true, false, false, true},
  };
  for (const Case& c : cases) {
    World w;
    ASSERT_TRUE(w.disc);
    w.app.replace_overlay(overlay_of(c.before));
    const auto old = w.entry();
    const auto source = old->source();
    // Fill every cache first, or a dropped one could not be told from one that was empty all
    // along.
    old->textures->get(source);
    (*old->overview->lock())[32] = std::make_shared<const Bytes>(Bytes{1});
    (*old->interiors->lock())[96] = std::make_shared<const Bytes>(Bytes{2});
    (*old->pack_views->lock())[3] = nullptr;
    const auto old_index = cached_world_index(*old);

    w.app.replace_overlay(overlay_of(c.after));
    const auto next = w.entry();
    ASSERT_NE(next, old) << c.name;
    // Unstaging a file must raise the stamp too, although the overlay gets smaller.
    EXPECT_GT(next->stamp(), old->stamp()) << c.name;
    EXPECT_EQ(next->textures == old->textures, c.textures) << c.name;
    // A replaced cell starts unbuilt, since nothing has asked the new entry for its textures yet.
    EXPECT_EQ(next->textures->built(), c.textures) << c.name;
    EXPECT_EQ(next->overview == old->overview && next->interiors == old->interiors, c.pictures) << c.name;
    EXPECT_EQ(next->overview->lock()->size(), c.pictures ? 1u : 0u) << c.name;
    EXPECT_EQ(next->pack_views == old->pack_views, c.views) << c.name;
    EXPECT_EQ(next->pack_views->lock()->size(), c.views ? 1u : 0u) << c.name;
    EXPECT_EQ(*next->index->lock() == old_index, c.index) << c.name;
    // Only a pack change on its own hands the old index over here; with a chunk change beside it
    // the chunk rows are stale as well.
    EXPECT_EQ(next->previous_index == old_index, c.previous) << c.name;
    if (c.previous) {
      // The chunk rows come over; the pack rows are read again.
      const auto rebuilt = cached_world_index(*next);
      EXPECT_EQ(rebuilt->chunks, old_index->chunks) << c.name;
      EXPECT_NE(rebuilt->packs[3].entry.bytes, old_index->packs[3].entry.bytes) << c.name;
    }
  }
}

TEST(WorldCache, AnOlderSnapshotGetsTheNewerEntry) {
  World w;
  ASSERT_TRUE(w.disc);
  // Taken before the overlay is replaced, so its stamp is lower than that of the entry made next.
  const auto older = w.app.overlay_file_source();
  w.app.replace_overlay(overlay_of({{"chunk/5", {1}}}));
  const auto newer = w.entry();
  EXPECT_EQ(w.cache.entry(w.app, w.disc, older), newer);
  // The late call with the old snapshot must not have displaced the entry in the slot either.
  EXPECT_EQ(w.entry(), newer);
}

// Whichever thread gets there first, both must return the same pointer, and so must a later call
// through the cache.
TEST(WorldCache, TwoIndexCallsBuildOnce) {
  World w;
  ASSERT_TRUE(w.disc);
  const auto entry = w.entry();
  auto a = std::async(std::launch::async, [&] { return cached_world_index(*entry); });
  auto b = std::async(std::launch::async, [&] { return cached_world_index(*entry); });
  const auto first = a.get();
  EXPECT_EQ(b.get(), first);
  EXPECT_EQ(cached_world_index(*w.entry()), first);
  const auto reply = world_index_body(*entry);
  EXPECT_EQ(reply.packs.size(), 50u);
  ASSERT_EQ(reply.chunks.size(), 3u);  // slots 0 to 2 of the world file
  EXPECT_EQ(reply.chunks[2].id, 2u);
}

}  // namespace
}  // namespace tw::editor::world
