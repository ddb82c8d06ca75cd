/*
 * Exercises the construction kit's commands against a temporary project folder and a small disc
 * built in memory: listing prefabs, outlining their shapes, serving their pictures and turning
 * stock entries into prefabs. The tests write files under the project's prefabs folder by hand,
 * call a command, then compare its answer, its error code and what is left on disk. Many of them
 * pass in fake tools whose pictures are predictable text and which count their calls, so that a
 * cached or stored answer can be told from a fresh one. Later tests use the real tools and hand
 * the results to outside programs. Commands that need a project are tried before open_project() as
 * well, since that order is what brings out NO_PROJECT.
 */
#include "editor/commands/kit/kit.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "editor/commands/common/area_edits_testing.hpp"
#include "editor/commands/startup.hpp"
#include "editor/dispatch/test_link.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/house/kit_log.hpp"
#include "tw-core/house/styles.hpp"
#include "tw-core/kit/prefab.hpp"
#include "tw-core/kit/seal.hpp"
#include "tw-core/testing/chunk_meshes.hpp"
#include "tw-core/testing/run_program.hpp"
#include "tw-core/testing/file_bytes.hpp"
#include "tw-core/testing/interior_chunks.hpp"
#include "tw-core/testing/yard_props.hpp"
#include "tw-core/kit/stock.hpp"

namespace tw::editor::commands {
namespace {

namespace fs = std::filesystem;
namespace kit = core::kit;
using core::Bytes;
using core::CommandError;

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Replaces whatever the file held. The stream is a temporary, so it is flushed and closed at the
// end of its statement, and a command called next reads the complete bytes.
void put(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A one-cell box of five quads, its top left open.
kit::Prefab open_box() {
  kit::Prefab p;
  p.name = "Box";
  p.source_chunk = 78;
  // Cell rectangles include both ends, so 40..40 by 50..50 is one cell, and the height list below
  // has to hold one entry to match.
  p.area = {40, 50, 40, 50};
  p.ground_y = -100;
  // Corner i: x bit 0, z bit 1, top bit 2.
  for (std::int16_t i = 0; i < 8; ++i) {
    // Up is negative y. Corner 5, binary 101, has the x bit and the top bit set and lands at (32,
    // -32, 0); corners 0 to 3 are the bottom and 4 to 7 the top.
    p.pool.push_back({static_cast<std::int16_t>((i & 1) * 32), static_cast<std::int16_t>(-((i >> 2) & 1) * 32),
                      static_cast<std::int16_t>(((i >> 1) & 1) * 32)});
  }
  // Quads list their corners in two rows, so the outline of 0 1 2 3 runs 0, 1, 3, 2. The first
  // face is the bottom and the other four are the sides; 4 5 6 7 is absent, which is the opening
  // that the sealing tests rely on.
  const std::array<std::array<std::uint16_t, 4>, 5> faces{
      {{0, 1, 2, 3}, {0, 1, 4, 5}, {1, 3, 5, 7}, {3, 2, 7, 6}, {2, 0, 6, 4}}};
  for (const auto& f : faces) {
    kit::PrefabPrim prim;
    prim.prim.list = 2;  // flat quads
    prim.prim.code = 0x28;
    prim.prim.n = 4;
    prim.prim.idx = f;
    p.prims.push_back(prim);
  }
  p.heights = {kit::CellHeight::rel(0)};
  return p;
}

// Tools that count their calls; pictures are the prefab's name and the size asked for.
struct FakeTools {
  std::atomic<int> cuts{0};
  std::atomic<int> views{0};
  bool draws = true;
  kit::Prefab cut = open_box();

  // The text depends on nothing but its arguments, so a test can work out the expected bytes
  // itself: a prefab named Tree drawn as a view at 96 gives "view Tree 96".
  static Bytes picture(const kit::Prefab& p, std::string_view kind, std::uint32_t size) {
    return bytes_of(std::string(kind) + " " + p.name + " " + std::to_string(size));
  }
  KitTools tools() {
    // All three callbacks read the fake's fields at the time of the call, so a test may change
    // draws or cut after the tools were made. An empty optional stands for a prefab that can't be
    // drawn, which the commands turn into PREFAB_PREVIEW.
    return KitTools{
        .plan = [this](const kit::Prefab& p, std::uint32_t ppc) -> std::optional<Bytes> {
          if (!draws) return std::nullopt;
          return picture(p, "plan", ppc);
        },
        .view = [this](const kit::Prefab& p, std::uint32_t side) -> std::optional<Bytes> {
          // Counted before the check of draws, so an attempt that yields no picture counts too.
          ++views;
          if (!draws) return std::nullopt;
          return picture(p, "view", side);
        },
        .cut_stock = [this](const kit::StockItem& item, const core::edit::ChunkModel&,
                            const core::vram::Vram&) -> core::CommandResult<kit::Prefab> {
          ++cuts;
          // The chunk and the video memory are ignored: an entry gets this same shape whatever its
          // chunk holds. It takes the entry's name, which therefore shows up in the picture text.
          kit::Prefab p = cut;
          p.name = item.name;
          return p;
        },
    };
  }
};

// GoogleTest makes a new fixture object for each test, so the fake starts out with zero counts,
// drawing switched on and the plain open box as its cut.
class KitCommandsTest : public edits::test::AreaEditsTest {
 protected:
  core::testing::DiscBuilder disc_builder() override {
    core::testing::DiscBuilder b;
    // The source chunks of the stock entries the tests add: a pine-sized box
    // in the pine's cell (102, 78) and a crate-sized one in the crate's
    // (55, 95), each on level ground; chunk 324 holds no room.
    b.chunk(78, box_chunk(78, 102, 78)).chunk(327, box_chunk(327, 55, 95)).chunk(324, box_chunk(324, 0, 0));
    return b;
  }
  static core::Bytes box_chunk(std::uint32_t id, int col, int row) {
    core::testing::ChunkMeshBuilder b(id);
    b.ground(b.group());
    // Cell to world units: a cell is 32 units wide and cell 64 starts at 0. Column 102 gives 3264
    // - 2048 = 1216, so the box spans 1220 to 1244 and its centre, 1232, falls inside the cell.
    // The capture finds props by that centre, so the inset of 4 has to stay even on both sides.
    const auto x = static_cast<std::int16_t>(col * 32 - 2048);
    const auto z = static_cast<std::int16_t>(row * 32 - 2048);
    b.box(b.group(), core::edit::Vertex{static_cast<std::int16_t>(x + 4), -60, static_cast<std::int16_t>(z + 4)},
          core::edit::Vertex{static_cast<std::int16_t>(x + 28), 0, static_cast<std::int16_t>(z + 28)});
    return core::edit::encode_chunk(b.take()).value();
  }
  fs::path prefabs() const { return folder / "prefabs"; }
  // The id becomes the file name and has no place in the record's own fields. Pictures stored
  // beside an earlier record of the same id stay as they are.
  void store(std::string_view id, const kit::Prefab& p) {
    put(prefabs() / (std::string(id) + ".json"), kit::write_prefab_json(p));
  }

  FakeTools fake;
};

TEST_F(KitCommandsTest, ListsTheLoadablePrefabsNewestFirst) {
  EXPECT_TRUE(kit_prefabs(app).empty()) << "no project";
  open_project();
  EXPECT_TRUE(kit_prefabs(app).empty()) << "no prefabs folder yet";

  kit::Prefab tree = open_box();
  tree.name = "Tree";
  store("tree", tree);
  // None of these four may show up in the listing: two pictures, a text file, and a record whose
  // JSON breaks off. The broken one is passed over without failing the whole list.
  put(prefabs() / "tree.png", "plan");
  put(prefabs() / "tree.thumb.png", "thumb");
  put(prefabs() / "notes.txt", "not a prefab");
  put(prefabs() / "broken.json", "{\"name\":");
  kit::Prefab hut = open_box();
  hut.name = "Hut";
  store("hut", hut);
  const auto now = fs::file_time_type::clock::now();
  // Times are set by hand because files written moments apart could carry the same time and leave
  // the order open.
  fs::last_write_time(prefabs() / "tree.json", now - std::chrono::hours(2));
  fs::last_write_time(prefabs() / "hut.json", now - std::chrono::hours(1));

  std::vector<std::string> ids;
  for (const auto& s : kit_prefabs(app)) ids.push_back(s.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"hut", "tree"}));

  // The first order, hut before tree, is also the alphabetical one. Making tree the newest
  // reverses it and so rules out a sort by id.
  fs::last_write_time(prefabs() / "tree.json", now);
  ids.clear();
  for (const auto& s : kit_prefabs(app)) ids.push_back(s.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"tree", "hut"}));
}

TEST_F(KitCommandsTest, ShapesFollowEachPolygonsOutline) {
  EXPECT_EQ(kit_prefab_shape(app, "any").error().code, "NO_PROJECT");
  open_project();
  struct Case {
    const char* what;
    kit::CellRect area;
    std::uint8_t list;
    std::uint8_t n;
    std::array<std::uint16_t, 4> idx;
    std::uint32_t w, h;
    std::vector<std::uint16_t> poly;
  };
  // Width is last minus first plus one, so columns 10..12 make 3. Quad corners 4 5 6 7 come back
  // as 4 5 7 6, since joining them as stored would cross the shape over itself. The triangle's
  // fourth index, 9, lies past the eight corners of the pool and must be ignored, not refused.
  const Case cases[] = {
      {"quad, corners 0 1 3 2", {10, 20, 12, 20}, 2, 4, {4, 5, 6, 7}, 3, 1, {4, 5, 7, 6}},
      {"triangle", {0, 0, 0, 0}, 0, 3, {2, 0, 1, 9}, 1, 1, {2, 0, 1}},
      {"gouraud textured quad", {5, 5, 6, 9}, 7, 4, {1, 2, 3, 4}, 2, 5, {1, 2, 4, 3}},
  };
  for (const Case& c : cases) {
    kit::Prefab p = open_box();
    p.area = c.area;
    // One height per cell: a record whose count doesn't match its area is refused, and the case
    // would fail before its outline was looked at.
    p.heights.assign(std::size_t{c.w} * c.h, kit::CellHeight::rel(0));
    p.prims.resize(1);
    p.prims[0].prim.list = c.list;
    p.prims[0].prim.n = c.n;
    p.prims[0].prim.idx = c.idx;
    store("shape", p);
    auto shape = kit_prefab_shape(app, "shape");
    ASSERT_TRUE(shape) << c.what << ": " << shape.error().message;
    EXPECT_EQ(shape->w, c.w) << c.what;
    EXPECT_EQ(shape->h, c.h) << c.what;
    EXPECT_EQ(shape->pool, p.pool) << c.what;
    EXPECT_EQ(shape->polys, std::vector<std::vector<std::uint16_t>>{c.poly}) << c.what;
  }
}

// These records are well-formed JSON that contradicts itself. The writer lets them through, so it
// is the loading side that has to catch them before an index is followed.
TEST_F(KitCommandsTest, ShapesOfRecordsThatDontFitTheirListsAreRefused) {
  open_project();
  struct Case {
    const char* what;
    void (*spoil)(kit::Prefab&);
  };
  // Each case breaks one rule of a box that is otherwise valid. The pool has 8 corners, so 8 is
  // the first index past it; list 2 holds quads, so 3 corners don't fit; the box has no tiles, so
  // even tile 0 is out of range; and its one cell needs one height.
  const Case cases[] = {
      {"a corner past the pool", [](kit::Prefab& p) { p.prims[0].prim.idx[3] = 8; }},
      {"corners its list doesn't have", [](kit::Prefab& p) { p.prims[0].prim.n = 3; }},
      {"a tile past the tiles", [](kit::Prefab& p) { p.prims[0].tile = 0; }},
      {"an area running backwards", [](kit::Prefab& p) { p.area = {250, 3, 2, 3}; }},
      {"too few heights", [](kit::Prefab& p) { p.heights.clear(); }},
  };
  for (const Case& c : cases) {
    kit::Prefab p = open_box();
    c.spoil(p);
    store("spoilt", p);
    auto shape = kit_prefab_shape(app, "spoilt");
    ASSERT_FALSE(shape) << c.what;
    EXPECT_EQ(shape.error().code, "PREFAB_BAD") << c.what;
  }
  // JSON that can't be parsed gets the same code as a record that contradicts itself, while an id
  // with no file has a code of its own.
  put(prefabs() / "broken.json", "{\"name\":");
  EXPECT_EQ(kit_prefab_shape(app, "broken").error().code, "PREFAB_BAD");
  EXPECT_EQ(kit_prefab_shape(app, "nothing").error().code, "PREFAB_MISSING");
}

// The thumbnail and the plan picture take the same road with their own file,
// size and message.
struct PictureCommand {
  const char* what;
  core::CommandResult<Bytes> (*run)(state::AppState&, const std::string&, const KitTools&);
  // Appended to the prefab's id to name the picture file, which lies beside the record.
  const char* suffix;
  std::string_view kind;
  // For the view this is the side of the square picture in pixels; for the plan it is pixels per
  // cell, so the plan's size grows with the area.
  std::uint32_t size;
  const char* undrawn;
};
const PictureCommand kPictureCommands[] = {
    {"thumbnail", &kit_prefab_thumb, ".thumb.png", "view", 96, "The thumbnail couldn't be drawn."},
    {"plan picture", &kit_prefab_preview, ".png", "plan", 8, "The preview couldn't be drawn."},
};

TEST_F(KitCommandsTest, PicturesAreServedFromTheirFilesOrDrawnAndKept) {
  for (const PictureCommand& c : kPictureCommands) {
    EXPECT_EQ(c.run(app, "tree", fake.tools()).error().code, "NO_PROJECT") << c.what;
  }
  open_project();
  for (const PictureCommand& c : kPictureCommands) {
    SCOPED_TRACE(c.what);
    kit::Prefab tree = open_box();
    tree.name = "Tree";
    store("tree", tree);
    const fs::path file = prefabs() / (std::string("tree") + c.suffix);
    fs::remove(file);

    // Missing: drawn at its size, answered and written.
    auto drawn = c.run(app, "tree", fake.tools());
    ASSERT_TRUE(drawn) << drawn.error().message;
    EXPECT_EQ(*drawn, FakeTools::picture(tree, c.kind, c.size));
    EXPECT_EQ(core::testing::file_bytes(file), *drawn);

    // Present: answered as stored, even when the record no longer loads.
    put(file, "stored picture");
    // With the record spoilt, the right answer can come from nowhere but the picture file, which
    // shows that the file is looked for before the record is loaded.
    put(prefabs() / "tree.json", "not json");
    EXPECT_EQ(c.run(app, "tree", fake.tools()).value(), bytes_of("stored picture"));

    // Missing with a record that doesn't load, or none at all.
    fs::remove(file);
    EXPECT_EQ(c.run(app, "tree", fake.tools()).error().code, "PREFAB_BAD");
    EXPECT_EQ(c.run(app, "gone", fake.tools()).error().code, "PREFAB_MISSING");

    // Not drawable: the command's own message and no file.
    store("tree", tree);
    fake.draws = false;
    EXPECT_EQ(c.run(app, "tree", fake.tools()).error(), (CommandError{"PREFAB_PREVIEW", c.undrawn}));
    EXPECT_FALSE(fs::exists(file));
    // The next round of the loop shares this fake and begins by expecting a picture.
    fake.draws = true;
  }
}

TEST_F(KitCommandsTest, PictureIdsNamingOtherFilesAreRefusedUnread) {
  open_project();
  for (const PictureCommand& c : kPictureCommands) {
    // What each id would reach if it were joined to the folder as it is.
    put(folder / (std::string("x") + c.suffix), "outside the library");
    put(folder / "x.json", kit::write_prefab_json(open_box()));
  }
  // The folder has to exist and be empty: is_empty throws on a path that isn't there, and the last
  // check needs a folder that nothing else has written to.
  fs::create_directories(prefabs());
  for (const PictureCommand& c : kPictureCommands) {
    // Both kinds of slash, a folder below, a drive-like colon and an embedded zero byte. The last
    // is built with an explicit length of 3, since a plain literal would end at the zero and leave
    // the harmless id "x".
    for (const std::string id : {std::string("../x"), std::string("..\\x"), std::string("a/b"), std::string("c:x"),
                                 std::string("x\0y", 3)}) {
      auto answer = c.run(app, id, fake.tools());
      ASSERT_FALSE(answer) << c.what << " " << id;
      // Refused with the code of an id that doesn't exist, so the caller can't tell the two apart.
      EXPECT_EQ(answer.error().code, "PREFAB_MISSING") << c.what << " " << id;
    }
  }
  EXPECT_EQ(fake.views.load(), 0);
  EXPECT_TRUE(fs::is_empty(prefabs())) << "nothing drawn into the library";
}

TEST_F(KitCommandsTest, StockListingNamesTheProjectsStockPrefabs) {
  // The listing needs neither a project nor a stored prefab; without a project no entry has a
  // prefab id to report.
  const std::vector<StockListing> bare = kit_stock(app);
  // The size of the catalogue. It has to move together with the drawn and missing counts of the
  // last test in the file, 104 + 4.
  ASSERT_EQ(bare.size(), 108u);
  EXPECT_TRUE(std::ranges::all_of(bare, [](const StockListing& s) { return !s.prefab; }));
  const auto wall = std::ranges::find(bare, std::string("log-wall-blue"), &StockListing::id);
  ASSERT_NE(wall, bare.end());
  EXPECT_EQ(wall->chunk, 78u);
  EXPECT_EQ(wall->part, "wall");
  EXPECT_EQ(wall->roof, "blue");
  const auto crate = std::ranges::find(bare, std::string("crate"), &StockListing::id);
  ASSERT_NE(crate, bare.end());
  EXPECT_EQ(crate->chunk, 327u);
  EXPECT_EQ(crate->category, "Interiors");
  EXPECT_FALSE(crate->part);

  open_project();
  ASSERT_TRUE(kit_stock_add(app, cache, "pine", fake.tools()));
  for (const StockListing& s : kit_stock(app)) {
    // A stock entry is stored under "stock-" plus its own id, and the listing finds it again by
    // that.
    EXPECT_EQ(s.prefab, s.id == "pine" ? std::optional<std::string>("stock-pine") : std::nullopt) << s.id;
  }
}

TEST_F(KitCommandsTest, StockAddStoresTheEntryWithItsPictures) {
  EXPECT_EQ(kit_stock_add(app, cache, "pine", fake.tools()).error().code, "NO_PROJECT");
  open_project();
  auto added = kit_stock_add(app, cache, "pine", fake.tools());
  ASSERT_TRUE(added) << added.error().message;
  EXPECT_EQ(added->id, "stock-pine");
  EXPECT_EQ(added->name, "Pine");
  EXPECT_EQ(added->stock, "pine");
  EXPECT_EQ(added->category, "Trees");
  auto stored = kit::load_prefab(prefabs(), "stock-pine");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->stock_rev, kStockRevision);
  EXPECT_EQ(stored->prims, fake.cut.prims) << "a tree is not sealed";
  // The expected text is made from the prefab as read back from disk, so the picture and the
  // stored record have to agree on the name.
  EXPECT_EQ(core::testing::file_bytes(prefabs() / "stock-pine.png"), FakeTools::picture(*stored, "plan", 8));
  EXPECT_EQ(core::testing::file_bytes(prefabs() / "stock-pine.thumb.png"), FakeTools::picture(*stored, "view", 96));
  EXPECT_EQ(fake.cuts.load(), 1);

  // Stored at the current revision: answered without cutting again.
  auto again = kit_stock_add(app, cache, "pine", fake.tools());
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *added);
  EXPECT_EQ(fake.cuts.load(), 1);

  // Stored at an older revision, or with none: built again over its files.
  for (const std::uint32_t old_rev : {2u, 0u}) {
    kit::Prefab old = *stored;
    old.stock_rev = old_rev;
    old.name = "Old pine";
    store("stock-pine", old);
    auto rebuilt = kit_stock_add(app, cache, "pine", fake.tools());
    ASSERT_TRUE(rebuilt) << rebuilt.error().message;
    EXPECT_EQ(rebuilt->name, "Pine");
    EXPECT_EQ(kit::load_prefab(prefabs(), "stock-pine")->stock_rev, kStockRevision);
  }
  // One cut for the first add, none for the repeat, and one for each of the two old revisions.
  EXPECT_EQ(fake.cuts.load(), 3);
}

// Whether stock-pine may be overwritten hangs on the record's stock field, neither on its file
// name nor on its revision: a record without that field, or with another entry's id in it, is
// kept.
TEST_F(KitCommandsTest, StockAddKeepsAPrefabThatIsNotThatEntrys) {
  open_project();
  struct Case {
    const char* what;
    std::optional<std::string> stock;
    std::uint32_t stock_rev;
  };
  // The 3 is meant as the current revision, so it has to follow kStockRevision for the last two
  // cases to keep their point: even a record that looks up to date isn't taken for the pine.
  const Case cases[] = {
      {"the user's own", std::nullopt, 0},
      {"the user's own, marked current", std::nullopt, 3},
      {"another entry's", std::string("oak"), 3},
  };
  for (const Case& c : cases) {
    kit::Prefab mine = open_box();
    mine.name = "My pine";
    mine.stock = c.stock;
    mine.stock_rev = c.stock_rev;
    store("stock-pine", mine);
    put(prefabs() / "stock-pine.thumb.png", "my thumbnail");
    // The whole file is compared byte for byte, so writing the same record back in another form
    // would count as a change too.
    const Bytes before = core::testing::file_bytes(prefabs() / "stock-pine.json");
    auto refused = kit_stock_add(app, cache, "pine", fake.tools());
    ASSERT_FALSE(refused) << c.what;
    EXPECT_EQ(refused.error().code, "PREFAB_TAKEN") << c.what;
    EXPECT_EQ(core::testing::file_bytes(prefabs() / "stock-pine.json"), before) << c.what;
    EXPECT_EQ(core::testing::file_bytes(prefabs() / "stock-pine.thumb.png"), bytes_of("my thumbnail")) << c.what;
  }
}

TEST_F(KitCommandsTest, StockAddFailuresWriteNothing) {
  open_project();
  EXPECT_EQ(kit_stock_add(app, cache, "no-such-thing", fake.tools()).error(),
            (CommandError{"STOCK_UNKNOWN", "No stock item no-such-thing."}));
  // The cut itself succeeds here but brings no polygons, which must be refused before the record
  // or its pictures are written.
  fake.cut.prims.clear();
  EXPECT_EQ(kit_stock_add(app, cache, "pine", fake.tools()).error(),
            (CommandError{"STOCK_EMPTY", "Pine came out empty."}));
  EXPECT_FALSE(fs::exists(prefabs() / "stock-pine.json"));

  // An entry the catalogue no longer has is still answered from its stored prefab.
  kit::Prefab kept = open_box();
  // The project's own record is therefore looked up before the catalogue is asked; the other order
  // would answer STOCK_UNKNOWN, as in the first check.
  kept.stock = "no-such-thing";
  kept.stock_rev = 3;
  store("stock-no-such-thing", kept);
  auto answered = kit_stock_add(app, cache, "no-such-thing", fake.tools());
  ASSERT_TRUE(answered) << answered.error().message;
  EXPECT_EQ(answered->id, "stock-no-such-thing");

  // The pine still has no stored prefab, because its failed add wrote nothing, so this call needs
  // the disc and can't be answered from the project.
  app.set_disc(nullptr);
  EXPECT_EQ(kit_stock_add(app, cache, "pine", fake.tools()).error(), (CommandError{"NO_DISC", "No disc is open."}));
}

TEST_F(KitCommandsTest, FurnitureIsSealedAndOnlyTheCrateStaysOpen) {
  struct Case {
    const char* id;
    std::optional<bool> open_top;  // none: not sealed
  };
  // Three outcomes in one optional: no value means left as cut, true means sealed with the top
  // open, false means sealed all round. Testing the optional asks whether there is a value, not
  // whether it is true.
  const Case cases[] = {{"pine", std::nullopt}, {"crate", true}, {"hay-bale", false}};
  for (const Case& c : cases) {
    // Builds the prefab without storing it, so no project is opened here. The expected shape comes
    // from sealing the same cut directly, which leaves the choice of how to seal as the thing
    // under test.
    auto built = stock_item_prefab(app, cache, disc, c.id, fake.tools());
    ASSERT_TRUE(built) << c.id << ": " << built.error().message;
    kit::Prefab expected = fake.cut;
    if (c.open_top) kit::seal_prefab(expected, *c.open_top);
    EXPECT_EQ(built->pool, expected.pool) << c.id;
    EXPECT_EQ(built->prims, expected.prims) << c.id;
    EXPECT_EQ(built->stock, c.id);
    EXPECT_EQ(built->stock_rev, kStockRevision);
    EXPECT_EQ(built->category, kit::find_stock_item(c.id)->category);
  }
  // Guards the cases above: if both ways of sealing gave the box the same polygons, a crate closed
  // by mistake would pass unnoticed.
  kit::Prefab open = fake.cut;
  kit::Prefab closed = fake.cut;
  kit::seal_prefab(open, true);
  kit::seal_prefab(closed, false);
  EXPECT_NE(open.prims, closed.prims) << "the box tells an open crate from a closed one";
  EXPECT_GT(closed.prims.size(), fake.cut.prims.size());
}

#ifdef TW_ADMESH
// The prefab's surface as an ASCII STL, a quad as its triangles 0, 1, 2 and
// 1, 3, 2; a polygon's back face (the same corners) is the same surface and
// written once, so every edge of a closed shell joins exactly two facets.
void write_stl(const fs::path& path, const kit::Prefab& prefab) {
  std::ofstream out(path);
  out << "solid prefab\n";
  auto facet = [&](std::uint16_t a, std::uint16_t b, std::uint16_t c) {
    out << "facet normal 0 0 0\nouter loop\n";
    for (const std::uint16_t i : {a, b, c}) {
      const auto& v = prefab.pool[i];
      out << "vertex " << v[0] << ' ' << v[1] << ' ' << v[2] << "\n";
    }
    out << "endloop\nendfacet\n";
  };
  // Keyed by corner positions and not by pool indices, so two faces that use different pool
  // entries at the same places still count as one surface.
  std::set<std::vector<std::array<std::int16_t, 3>>> surfaces;
  for (const kit::PrefabPrim& p : prefab.prims) {
    const auto& i = p.prim.idx;
    std::vector<std::array<std::int16_t, 3>> corners;
    for (std::size_t k = 0; k < p.prim.n; ++k) corners.push_back(prefab.pool[i[k]]);
    // A back face lists the same corners in another order; sorting gives both the same key, and
    // the second insert fails.
    std::ranges::sort(corners);
    if (!surfaces.insert(corners).second) continue;
    facet(i[0], i[1], i[2]);
    // The two triangles share the edge from corner 1 to corner 2, so a lone quad has four open
    // edges and not five or six.
    if (p.prim.n == 4) facet(i[1], i[3], i[2]);
  }
  out << "endsolid prefab\n";
}

// admesh's count of facets with an edge no other facet shares, before any repair.
int disconnected_facets(const fs::path& stl) {
  // The path is the test's own temporary file; a minute is the most a check may take.
  const std::string command = "timeout 60 " + std::string(TW_ADMESH) + " -e '" + stl.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  std::string text;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) text += buffer;
  // Waits for the program to end. A run stopped by timeout also ends with a non-zero status and
  // lands here.
  if (pclose(pipe) != 0) return -1;
  const std::string key = "Total disconnected facets";
  const auto at = text.find(key);
  if (at == std::string::npos) return -1;
  const auto colon = text.find(':', at);
  // The conversion skips the spaces after the colon and stops at the first character that isn't a
  // digit, so it takes the first number on the line.
  return std::stoi(text.substr(colon + 1));
}

TEST_F(KitCommandsTest, SealedFurnitureIsClosedForAnOutsideMeshChecker) {
  // The hay bale is sealed all round. The crate wouldn't do here, as its top stays open by design.
  auto built = stock_item_prefab(app, cache, disc, "hay-bale", fake.tools());
  ASSERT_TRUE(built) << built.error().message;
  core::testing::TempDir files;
  write_stl(files.path() / "sealed.stl", *built);
  EXPECT_EQ(disconnected_facets(files.path() / "sealed.stl"), 0);
  // The cut itself is open at the top: the checker sees it.
  write_stl(files.path() / "cut.stl", fake.cut);
  EXPECT_GT(disconnected_facets(files.path() / "cut.stl"), 0);
}
#endif

TEST_F(KitCommandsTest, StockThumbnailsAreDrawnOncePerDiscImage) {
  // Runs the drawing job at once on the calling thread, so the cut counter is settled when the
  // command returns.
  auto on_caller = [](const DrawJob& job) -> core::CommandResult<std::optional<Bytes>> { return job(); };
  auto first = kit_stock_thumb(app, cache, "pine", fake.tools(), on_caller);
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(*first, FakeTools::picture(*stock_item_prefab(app, cache, disc, "pine", fake.tools()), "view", 96));
  // Read after the comparison above, because stock_item_prefab makes a cut of its own.
  const int cuts = fake.cuts.load();
  EXPECT_EQ(kit_stock_thumb(app, cache, "pine", fake.tools(), on_caller).value(), *first);
  EXPECT_EQ(fake.cuts.load(), cuts) << "answered from the cache";

  // Failures cache nothing: the worker's own error, then no picture.
  auto panicked = [](const DrawJob&) -> core::CommandResult<std::optional<Bytes>> {
    return std::unexpected(CommandError{"JOB_PANICKED", "task 7 panicked"});
  };
  EXPECT_EQ(kit_stock_thumb(app, cache, "crate", fake.tools(), panicked).error(),
            (CommandError{"JOB_PANICKED", "task 7 panicked"}));
  fake.draws = false;
  EXPECT_EQ(kit_stock_thumb(app, cache, "crate", fake.tools(), on_caller).error(),
            (CommandError{"PREFAB_PREVIEW", "The thumbnail couldn't be drawn."}));
  fake.draws = true;
  // Succeeds after two failures for the same entry, which it couldn't do if either of them had
  // been kept as the answer.
  ASSERT_TRUE(kit_stock_thumb(app, cache, "crate", fake.tools(), on_caller));

  // An image opened again from the same path without its checksum may be
  // another disc: it is drawn afresh.
  auto other = core::testing::open_built_disc(disc_builder().build());
  // The premise of this part: with equal paths, a cache that went by path alone would serve the
  // first disc's picture.
  ASSERT_EQ(other->image.path(), disc->image.path());
  app.set_disc(other);
  const int before_other = fake.cuts.load();
  ASSERT_TRUE(kit_stock_thumb(app, cache, "pine", fake.tools(), on_caller));
  EXPECT_EQ(fake.cuts.load(), before_other + 1);

  // Opens that hashed the image: the same checksum is the same image,
  // served what was drawn; another checksum at the same path is drawn. The
  // cache lives as long as the process: the checksums are this run's own.
  static std::atomic<int> runs{0};
  // Gives every run of this test in one process a pair of its own: 2 and 3 the first time, 4 and 5
  // the second. Repeating the test would otherwise find its pictures already cached and count no
  // cuts.
  const int run = 2 * ++runs;
  const struct {
    int image;
    int cuts;
  } opens[] = {{run, 1}, {run, 0}, {run + 1, 1}};
  for (const auto& open : opens) {
    // Copied out of the shared pointer so that a checksum can be added before the disc is shared
    // again as const.
    core::fs::OpenDisc hashed = *core::testing::open_built_disc(disc_builder().build());
    // The number as 40 hex digits padded with zeros, the length of a SHA-1: image 2 becomes 39
    // zeros and a 2.
    hashed.fingerprint.emplace().sha1 = fmt::format("{:040x}", open.image);
    app.set_disc(std::make_shared<const core::fs::OpenDisc>(std::move(hashed)));
    const int before = fake.cuts.load();
    ASSERT_TRUE(kit_stock_thumb(app, cache, "pine", fake.tools(), on_caller));
    EXPECT_EQ(fake.cuts.load(), before + open.cuts) << open.image;
  }

  // The pine has been drawn several times by now, yet without an open disc there is no image to
  // look it up under.
  app.set_disc(nullptr);
  EXPECT_EQ(kit_stock_thumb(app, cache, "pine", fake.tools(), on_caller).error(),
            (CommandError{"NO_DISC", "No disc is open."}));
}

// Whether outside readers take `png` as a PNG of that size: pngcheck and
// python3-pil. Skips the calling test when either is missing.
void expect_png_elsewhere(const Bytes& png, std::uint32_t w, std::uint32_t h, const char* what) {
  // Callers ask have_png_readers() first. The two programs check different things: pngcheck the
  // structure of the file, Pillow whether the pixels decode to the expected size.
  core::testing::TempDir dir;
  const fs::path file = dir / "picture.png";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  EXPECT_EQ(core::testing::run_program_quietly({"/usr/bin/pngcheck", "-q", file.string()}), 0) << what;
  // Image.open reads little more than the header, so load() is needed to decode the pixels. A
  // failed load or assert ends Python with a non-zero status, which is what the check looks at.
  const std::string script =
      "import sys\n"
      "from PIL import Image\n"
      "im = Image.open(sys.argv[1])\n"
      "im.load()\n"
      "assert im.size == (int(sys.argv[2]), int(sys.argv[3])), im.size\n";
  EXPECT_EQ(core::testing::run_program_quietly(
                {"/usr/bin/python3", "-c", script, file.string(), std::to_string(w), std::to_string(h)}),
            0)
      << what;
}

bool have_png_readers() {
  // Python may be installed without Pillow, so the import is tried as well, and that only once
  // both programs are known to exist.
  return fs::exists("/usr/bin/pngcheck") && fs::exists("/usr/bin/python3") &&
         core::testing::run_program_quietly({"/usr/bin/python3", "-c", "import PIL"}) == 0;
}

// Over the command handler, as the page calls them.
TEST_F(KitCommandsTest, PageCallsReachTheLibrary) {
  // This editor has an application state of its own, separate from the fixture's app, so at first
  // it has neither project nor disc even though the fixture built one.
  auto editor = make_app({});
  state::AppState& page_state = *editor->states.find<state::AppState>();
  auto handler = make_command_handler(editor);
  auto call = [&](std::uint32_t id, const char* command, std::string args) {
    auto link = std::make_shared<dispatch::testing::TestLink>();
    EXPECT_TRUE(handler(dispatch::testing::json_call(link, command, std::move(args)), shell::Responder(link, id)));
    // Answers may arrive from another thread, hence the wait. A call left unanswered for a minute
    // turns into a default Answer, so the test reports a failed check and doesn't hang.
    return link->wait(id, std::chrono::minutes(1)).value_or(dispatch::testing::Answer{});
  };
  using dispatch::testing::Answer;
  using dispatch::testing::error_json;

  const Answer listed = call(1, "kit_prefabs", "{}");
  EXPECT_EQ(listed.kind, Answer::Kind::Resolve);
  EXPECT_EQ(listed.text, "[]");
  const Answer shape = call(2, "kit_prefab_shape", R"({"id":"x"})");
  EXPECT_EQ(shape.kind, Answer::Kind::Reject);
  EXPECT_EQ(shape.text, error_json("NO_PROJECT", "Open or create a project to use the construction kit."));

  open_project();
  // The page's editor takes the project over.
  *page_state.project().lock() = std::move(*app.project().lock());
  put(folder / "x.thumb.png", "outside the library");
  for (const char* command : {"kit_prefab_thumb", "kit_prefab_preview"}) {
    // The id 3 is used for both commands without a clash, because call makes a new link each time.
    const Answer refused = call(3, command, R"({"id":"../x"})");
    EXPECT_EQ(refused.kind, Answer::Kind::Reject) << command;
    EXPECT_NE(refused.text.find("PREFAB_MISSING"), std::string::npos) << command << ": " << refused.text;
  }
  put(prefabs() / "tree.thumb.png", "stored thumbnail");
  const Answer thumb = call(4, "kit_prefab_thumb", R"({"id":"tree"})");
  EXPECT_EQ(thumb.kind, Answer::Kind::ResolveBytes);
  EXPECT_EQ(std::string(thumb.bytes.begin(), thumb.bytes.end()), "stored thumbnail");

  const Answer stock = call(5, "kit_stock", "{}");
  EXPECT_EQ(stock.kind, Answer::Kind::Resolve);
  EXPECT_TRUE(stock.text.starts_with(R"([{"id":")")) << stock.text.substr(0, 80);
  const Answer no_disc = call(6, "kit_stock_thumb", R"({"id":"pine"})");
  EXPECT_EQ(no_disc.kind, Answer::Kind::Reject);
  EXPECT_EQ(no_disc.text, error_json("NO_DISC", "No disc is open."));

  // Drawn on the blocking pool and answered as bytes.
  page_state.set_disc(disc);
  const Answer stock_thumb = call(7, "kit_stock_thumb", R"({"id":"pine"})");
  ASSERT_EQ(stock_thumb.kind, Answer::Kind::ResolveBytes) << stock_thumb.text;
  // The outside readers are an extra here: without them the rest of the test still runs and still
  // checks the kind of answer.
  if (have_png_readers()) {
    expect_png_elsewhere(Bytes(stock_thumb.bytes.begin(), stock_thumb.bytes.end()), 96, 96, "stock thumbnail");
  }
  // A house part takes another road than the pine: it is built from the page of chunk 78 and not
  // cut out of the chunk's props.
  const Answer house_part = call(8, "kit_stock_thumb", R"({"id":"log-wall-blue"})");
  ASSERT_EQ(house_part.kind, Answer::Kind::ResolveBytes) << house_part.text;
  if (have_png_readers()) {
    expect_png_elsewhere(Bytes(house_part.bytes.begin(), house_part.bytes.end()), 96, 96, "house part thumbnail");
  }
}

// A piece or prop of `count` polygons numbered from `first`, inside the box
// min x y z, max x y z.
core::edit::BakedProp cluster(std::uint64_t first, std::size_t count, std::array<std::int16_t, 6> bounds) {
  core::edit::BakedProp p;
  // The first half of the key is 0 throughout, so the polygon number alone tells the clusters
  // apart in the results.
  for (std::size_t i = 0; i < count; ++i) p.polygons.push_back({0, first + i});
  p.bounds = bounds;
  return p;
}

// Keeps the order of the keys, since the order in which pieces and props are taken is part of what
// the cases check.
std::vector<std::uint64_t> numbers(const std::vector<core::edit::PolygonKey>& keys) {
  std::vector<std::uint64_t> out;
  for (const auto& k : keys) out.push_back(k.polygon);
  return out;
}

TEST(RoomPolygons, ChoosesThePieceOverTheAreaAndWhatStandsOnIt) {
  using core::edit::BakedProp;
  // x and z 0..63 cover cells 64..65; 64..127 cover 66..67.
  const BakedProp room = cluster(0, 3, {0, -100, 0, 63, 0, 63});
  // Shares no cell with on_room, and room shares none with on_east, so each of those two areas
  // points clearly at one of them.
  const BakedProp east = cluster(10, 2, {64, -100, 0, 127, 0, 63});
  // The same cells as east in a narrower box, which lies within east's and not the other way.
  const BakedProp east_big = cluster(20, 4, {64, -100, 0, 100, 0, 63});
  // Cell 67 starts at x 96, so a box that ends at 100 still reaches it and ties with east on
  // shared cells; both have 2 polygons as well, which leaves their order in the list to decide.
  const BakedProp east_narrow = cluster(15, 2, {64, -100, 0, 100, 0, 63});
  const BakedProp table = cluster(30, 1, {-2, -50, 10, 65, 0, 20});    // within the room's box grown by 2
  const BakedProp wide = cluster(40, 1, {-3, -50, 10, 20, 0, 20});     // 3 past it
  // All four of the room's cells. The table shares two of them, as its z range stays within row
  // 64, so the room wins even when the table is listed first.
  const kit::CellRect on_room{64, 64, 65, 65};
  const kit::CellRect on_east{66, 64, 67, 65};
  const kit::CellRect far{10, 10, 12, 12};
  struct Case {
    const char* what;
    std::vector<BakedProp> pieces;
    std::vector<BakedProp> props;
    kit::CellRect area;
    std::optional<std::vector<std::uint64_t>> want;
  };
  // The chosen piece brings along pieces that fit in its box grown by 2. With east then
  // east_narrow, the later one wins and east, reaching 127, doesn't fit within 102. The other way
  // round east wins, the narrow one fits, and the result follows the list: 15, 16, 10, 11. Props
  // come after the pieces. Up is negative y, so with the room's top at -100 a prop may start at
  // -102 but not at -103. The height of the tall prop is 70 - (-90) = 160.
  const Case cases[] = {
      {"no pieces", {}, {}, on_room, std::nullopt},
      {"the only piece misses the area", {room}, {}, far, std::nullopt},
      {"an area touching one corner cell", {room}, {}, {65, 65, 70, 70}, std::vector<std::uint64_t>{0, 1, 2}},
      {"most shared cells", {room, east}, {}, on_east, std::vector<std::uint64_t>{10, 11}},
      {"then more polygons", {east_big, east}, {}, on_east, std::vector<std::uint64_t>{20, 21, 22, 23}},
      {"then the later one", {east, east_narrow}, {}, on_east, std::vector<std::uint64_t>{15, 16}},
      {"the earlier one brings the later along", {east_narrow, east}, {}, on_east,
       std::vector<std::uint64_t>{15, 16, 10, 11}},
      {"pieces within 2 units come along in list order", {table, room, wide}, {}, on_room,
       std::vector<std::uint64_t>{30, 0, 1, 2}},
      {"props centred over the piece and not below it",
       {room},
       {cluster(50, 1, {0, -60, 0, 10, -10, 10}),      // centre 5, 5: taken
        cluster(51, 1, {60, -60, 60, 80, -10, 80}),    // centre 70, 70: outside
        cluster(52, 1, {0, -102, 0, 10, -10, 10}),     // min y 2 above the room's: taken
        cluster(53, 1, {0, -103, 0, 10, -10, 10}),     // 3 above: left
        cluster(54, 1, {-9, -60, -9, 9, -10, 9})},     // centre 0, 0 on the edge: taken
       on_room, std::vector<std::uint64_t>{0, 1, 2, 50, 52, 54}},
      {"a tall big structure is no furniture",
       {room},
       {cluster(100, 150, {0, -90, 0, 10, 70, 10}),    // 150 polygons, 160 high: left
        cluster(300, 150, {0, -89, 0, 10, 70, 10})},   // 159 high: taken
       on_room, [] {
         // The room's own three numbers, then 300 to 449 for the prop that stays just under the
         // height limit.
         std::vector<std::uint64_t> v{0, 1, 2};
         for (std::uint64_t i = 300; i < 450; ++i) v.push_back(i);
         return v;
       }()},
  };
  for (const Case& c : cases) {
    auto got = room_polygons(c.pieces, c.props, c.area);
    // Comparing presence first, and stopping on a mismatch, is what makes reading c.want below
    // valid whenever got holds a value.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.what;
    if (got) EXPECT_EQ(numbers(*got), *c.want) << c.what;
  }
}

TEST_F(KitCommandsTest, DrawnPicturesReadElsewhere) {
  // Skipped as a whole, unlike the page test, because nearly all it checks is what the outside
  // programs say.
  if (!have_png_readers()) GTEST_SKIP() << "pngcheck or python3-pil is not installed (tools/deps.sh installs them)";
  open_project();
  kit::Prefab box = open_box();
  box.area = {40, 50, 42, 51};  // 3 × 2 cells
  // 3 × 2 cells need six heights for the record to load again.
  box.heights.assign(6, kit::CellHeight::rel(0));
  store("box", box);
  auto thumb = kit_prefab_thumb(app, "box", kit_tools());
  ASSERT_TRUE(thumb) << thumb.error().message;
  expect_png_elsewhere(*thumb, 96, 96, "thumbnail");
  auto plan = kit_prefab_preview(app, "box", kit_tools());
  ASSERT_TRUE(plan) << plan.error().message;
  // 3 cells at 8 pixels make 24 and 2 cells make 16, while the thumbnail stays 96 square whatever
  // the area.
  expect_png_elsewhere(*plan, 24, 16, "plan picture");

  // A stock entry cut from its chunk, stored with both pictures.
  auto added = kit_stock_add(app, cache, "pine", kit_tools());
  ASSERT_TRUE(added) << added.error().message;
  EXPECT_EQ(added->polygons, 5u) << "the box's four sides and top";
  EXPECT_EQ(added->stock, "pine");
  expect_png_elsewhere(core::testing::file_bytes(prefabs() / "stock-pine.thumb.png"), 96, 96, "stock thumbnail");
  // The expected size comes from the entry's own cell counts, since the capture decides how many
  // cells the prefab covers.
  expect_png_elsewhere(core::testing::file_bytes(prefabs() / "stock-pine.png"), added->w * 8, added->h * 8,
                       "stock plan picture");
}

TEST_F(KitCommandsTest, HousePartsAreBuiltByTheHouseDesigner) {
  // Each part in its roof colour, from the disc's own village page.
  auto village = core::fs::read_disc_file(*disc, "chunk/78");
  ASSERT_TRUE(village);
  // The same page that the command should find by itself, read here from chunk 78, so that the
  // designer can be called directly with equal input.
  const core::house::PageSource page = core::house::page_source_from_page(core::edit::parse_chunk(*village)->page);
  const struct {
    const char* id;
    std::uint8_t part;
    kit::Roof roof;
    const char* name;
    std::uint8_t cells;  // a square tile this many cells wide
  } parts[] = {
      {"log-wall-blue", 0, kit::Roof::Blue, "Log wall (blue)", 4},
      {"log-wall-window-orange", 1, kit::Roof::Orange, "Log wall · window (orange)", 4},
      {"log-roof-red", 5, kit::Roof::Red, "Roof slope (red)", 4},
      {"log-chimney-blue", 8, kit::Roof::Blue, "Chimney (blue)", 2},
      {"log-side-door-red", 12, kit::Roof::Red, "House side · door (red)", 4},
  };
  for (const auto& c : parts) {
    SCOPED_TRACE(c.id);
    auto built = stock_item_prefab(app, cache, disc, c.id, kit_tools());
    ASSERT_TRUE(built) << built.error().code << ": " << built.error().message;
    EXPECT_EQ(built->name, c.name);
    EXPECT_EQ(built->category, "House parts");
    EXPECT_EQ(built->stock, std::optional<std::string>(c.id));
    EXPECT_EQ(built->stock_rev, kStockRevision);
    EXPECT_EQ(built->source_chunk, 78u);
    // The command should add name, category and stock data around the designer's result without
    // touching its geometry, so pool, polygons, tiles and heights are compared with a direct
    // build.
    auto direct = core::house::build_house_part(c.part, c.roof, page);
    ASSERT_TRUE(direct);
    EXPECT_EQ(built->pool, direct->pool);
    EXPECT_EQ(built->prims, direct->prims);
    EXPECT_EQ(built->tiles, direct->tiles);
    EXPECT_EQ(built->heights, direct->heights);
    // The area includes its last cell: a part 4 cells wide covers 0..3, the chimney 0..1.
    const auto last = static_cast<std::uint8_t>(c.cells - 1);
    EXPECT_EQ(built->area, (kit::CellRect{0, 0, last, last}));
  }

  // Added to the project as any stock entry is, under its stock id.
  open_project();
  auto added = kit_stock_add(app, cache, "log-wall-door-orange", kit_tools());
  ASSERT_TRUE(added) << added.error().code << ": " << added.error().message;
  EXPECT_EQ(added->id, "stock-log-wall-door-orange");
  auto stored = kit::load_prefab(prefabs(), "stock-log-wall-door-orange");
  ASSERT_TRUE(stored) << stored.error().message;
  EXPECT_EQ(stored->name, "Log wall · door (orange)");
  EXPECT_EQ(stored->category, "House parts");
}

TEST_F(KitCommandsTest, StockEntriesAreCutByTheirKind) {
  // Props: the box centred in the entry's cell; the crate is furniture and comes out sealed.
  auto pine = stock_item_prefab(app, cache, disc, "pine", kit_tools());
  ASSERT_TRUE(pine) << pine.error().message;
  EXPECT_EQ(pine->prims.size(), 5u);
  EXPECT_EQ(pine->name, "Pine");
  EXPECT_EQ(pine->source_chunk, 78u);
  auto crate = stock_item_prefab(app, cache, disc, "crate", kit_tools());
  ASSERT_TRUE(crate) << crate.error().message;
  // The cut has the five polygons of the box, just as the pine's does, so anything above that was
  // added by the sealing.
  EXPECT_GT(crate->prims.size(), 5u) << "sealed";

  // The hay bale succeeds with the fake tools, which ignore the chunk, but the real capture looks
  // for a prop in the entry's cell and finds none. The chest is cut from a room, and its chunk
  // here has none. In both cases the error of the cutting step comes through unchanged.
  const struct {
    const char* id;
    CommandError error;
  } refused[] = {
      {"hay-bale", {"PREFAB_EMPTY", "No prop is centred in that area."}},
      {"chest", {"STOCK_EMPTY", "No piece of chunk 324's rooms stands at cells 90..91 × 64..65."}},
      {"no-such-thing", {"STOCK_UNKNOWN", "No stock item no-such-thing."}},
  };
  for (const auto& r : refused) {
    auto built = stock_item_prefab(app, cache, disc, r.id, kit_tools());
    ASSERT_FALSE(built) << r.id;
    EXPECT_EQ(built.error(), r.error) << r.id;
  }
}

// The stock thumbnails on a disc that holds what the catalogue cuts: every
// entry whose chunk is on the disc draws its picture with the program's own
// capture and drawing; an entry whose chunk the disc lacks fails with the
// chunk read's own error.
// Chunk 61 (the snowy pines and the snow hut) is left off the disc.
constexpr std::uint32_t kMissing = 61;

class StockThumbsTest : public edits::test::AreaEditsTest {
 protected:
  core::testing::DiscBuilder disc_builder() override {
    core::testing::DiscBuilder b;
    core::testing::add_outdoor_stock_chunks(b, {kMissing});
    core::testing::add_interior_chunks(b);
    return b;
  }
};

// The length is checked first so that the comparison doesn't read past a short buffer, and it has
// to exceed 8 bytes: the signature with nothing after it is no picture.
bool is_png(const core::Bytes& bytes) {
  static constexpr std::array<std::uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return bytes.size() > kSignature.size() && std::equal(kSignature.begin(), kSignature.end(), bytes.begin());
}

TEST_F(StockThumbsTest, EveryEntryWhoseChunkIsOnTheDiscDraws) {
  auto on_caller = [](const DrawJob& job) -> core::CommandResult<std::optional<core::Bytes>> { return job(); };
  std::set<std::string> failed_missing;
  std::size_t drawn = 0;
  for (const kit::StockItem& item : kit::stock_catalogue()) {
    // Needs no project, as thumbnails are drawn straight from the disc. The real tools are used,
    // so what is drawn depends on what the disc's chunks hold.
    const auto thumb = kit_stock_thumb(app, cache, item.id, kit_tools(), on_caller);
    if (kit::stock_item_chunk(item) == kMissing) {
      ASSERT_FALSE(thumb.has_value()) << item.id;
      // Just the presence of a code is checked, because it comes from the reading of the chunk and
      // not from the kit.
      EXPECT_FALSE(thumb.error().code.empty()) << item.id;
      failed_missing.insert(item.id);
      continue;
    }
    ASSERT_TRUE(thumb.has_value()) << item.id << " (chunk " << kit::stock_item_chunk(item)
                                   << "): " << thumb.error().code << " " << thumb.error().message;
    EXPECT_TRUE(is_png(*thumb)) << item.id;
    ++drawn;
  }
  // Together with the four names below this accounts for the catalogue's 108 entries. A new entry
  // changes one of the two, depending on whether its chunk is on this disc.
  EXPECT_EQ(drawn, 104u);
  EXPECT_EQ(failed_missing, (std::set<std::string>{"snow-pine", "snow-pine-large", "star-pine", "snow-hut"}));
}

}  // namespace
}  // namespace tw::editor::commands
