/*
 * Exercises the prefab library's naming, loading, saving and summary code, with real files in
 * temporary folders wherever disk is involved. The sample record from hut() goes through
 * save_prefab or is put on disk directly, then is read back with load_prefab or as raw bytes, so
 * both the answered entry and the stored files are checked. Tests that save also compare the
 * folder's file names with an exact set or count, which exposes a leftover temporary file. The
 * tests share no state: those that touch the disk make their own TempDir.
 */
#include "tw-core/kit/prefab_store.hpp"

#include <gtest/gtest.h>

#include <barrier>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tw-core/json/record.hpp"
#include "tw-core/testing/file_size_limit.hpp"
#include "tw-core/kit/store_files_test.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::kit {
namespace {

namespace fs = std::filesystem;
using tw::core::testing::TempDir;
using store_test::names_in;
using store_test::put;
using store_test::slurp;

// The argument serves as a marker: tests that save several otherwise equal prefabs give each its
// own source_chunk and read it back to tell whose record a file holds.
Prefab hut(std::uint32_t source_chunk = 78) {
  Prefab p;
  p.name = "Hut";
  p.source_chunk = source_chunk;
  // Both ends count, so columns 10 to 12 and rows 20 to 21 make a footprint of 3 by 2.
  p.area = {10, 20, 12, 21};
  p.ground_y = -40;
  // Up is negative y: the pool's −y values are 96, −10 and 0, which gives the summary height 96.
  p.pool = {{0, -96, 0}, {64, 10, 0}, {0, 0, 32}};
  PrefabPrim tri;
  tri.prim = {0, 0x20, 3, {0, 1, 2, 0}, {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}}}, {}, 0, 0};
  p.prims = {tri};
  // One entry for each of the 3 × 2 cells. Two blocked cells and one rel(3) count as changed and
  // the rel(0) entries don't, so the summary's cells is 3.
  p.heights = {CellHeight::rel(0), CellHeight::blocked(), CellHeight::rel(3), CellHeight::rel(0),
               CellHeight::blocked(), CellHeight::rel(0)};
  p.category = "Buildings";
  return p;
}

// A hyphen is only remembered when a separator is met and is written when the next letter or digit
// follows. In "  Big--Tree \t" the leading spaces find an empty id, the two hyphens yield one, and
// the trailing blank is never followed by anything, leaving big-tree.
TEST(PrefabStore, IdFromName) {
  const struct {
    std::string_view name;
    std::string_view id;
  } cases[] = {
      {"Old Mill #2", "old-mill-2"},
      {"  Big--Tree \t", "big-tree"},
      {"Caf\xC3\xA9", "caf"},
      {"!!!", "prefab"},
      {" - -  ", "prefab"},
      {"", "prefab"},
      {"prefab", "prefab"},
      {"tree-1", "tree-1"},
      {"chunk-007.json", "chunk-007-json"},
      {"../x", "x"},
      {"a\\b:c/d", "a-b-c-d"},
      {"\xE3\x80\x80Snow\xE2\x98\x83Man\xE3\x80\x80", "snow-man"},  // ideographic space, snowman
      {"\xFF\xFEodd", "odd"},                                       // bytes that are no UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(prefab_id_from_name(c.name), c.id) << c.name;
}

// The suffix is appended to the id, never swapped for an extension already in it, so the id
// chunk-007.json opens chunk-007.json.json.
TEST(PrefabStore, LoadTakesTheIdAsOneFileName) {
  TempDir dir;
  const fs::path prefabs = dir / "prefabs";
  const std::string record = write_prefab_json(hut());
  for (const char* file : {"old-mill-2.json", "caf.json", "prefab.json", "tree-1.json", "chunk-007.json.json"}) {
    put(prefabs / file, record);
  }
  // Files beside and above the folder that a crafted id would reach.
  put(dir / "x.json", record);
  // With a real file at the place "../x" points to, a refusal must come from the check on the id
  // and not from the file being absent.
  put(dir / "x.png", "picture");
  const struct {
    std::string id;
    bool found;
  } cases[] = {
      {"old-mill-2", true}, {"caf", true},    {"prefab", true},         {"tree-1", true},
      {"chunk-007.json", true}, {"tree-2", false}, {"../x", false},     {"..\\x", false},
      {"prefabs/../x", false},  {"c:x", false},    {std::string("x\0y", 3), false},
      {"/etc/hostname", false},
  };
  // A refused id gives the same code and text as an absent file such as tree-2, so a caller can't
  // tell the two apart. The id with a NUL is built with an explicit length of 3, because a plain
  // literal would end at the NUL and test the id x instead.
  for (const auto& c : cases) {
    const auto loaded = load_prefab(prefabs, c.id);
    if (c.found) {
      ASSERT_TRUE(loaded.has_value()) << c.id << ": " << loaded.error().message;
      EXPECT_EQ(*loaded, hut()) << c.id;
    } else {
      ASSERT_FALSE(loaded.has_value()) << c.id;
      EXPECT_EQ(loaded.error().code, "PREFAB_MISSING") << c.id;
      EXPECT_EQ(loaded.error().message, "No prefab " + c.id + " in this project (No such file or directory).")
          << c.id;
    }
  }
  // The pictures' paths pass the same rule before any file is opened.
  EXPECT_EQ(prefab_file(prefabs, "../x", ".png").error().code, "PREFAB_MISSING");
  // Only the name is checked, not the disk: no thumbnail of tree-1 exists here and the path is
  // still answered.
  EXPECT_EQ(prefab_file(prefabs, "tree-1", ".thumb.png").value(), prefabs / "tree-1.thumb.png");
}

// The UTF-8 check runs before the parser, so bad bytes count as an unreadable file
// (PREFAB_MISSING), while readable text that is no prefab gives PREFAB_BAD with the path in front.
TEST(PrefabStore, LoadFaults) {
  TempDir dir;
  const fs::path prefabs = dir / "prefabs";
  std::string no_pool = write_prefab_json(hut());
  // Renaming the key keeps the text valid JSON, so the failure comes from the missing field and
  // not from the syntax.
  no_pool.replace(no_pool.find("\"pool\""), 6, "\"poul\"");
  const struct {
    std::string_view file;
    std::string_view code;
    std::string_view message_start;
  } cases[] = {
      {"{\"name\":", "PREFAB_BAD", "doesn't parse: "},
      {"[]", "PREFAB_BAD", "doesn't parse: "},
      {no_pool, "PREFAB_BAD", "doesn't parse: "},
      {"\xC3\x28", "PREFAB_MISSING", "No prefab p in this project (stream did not contain valid UTF-8)."},
  };
  for (const auto& c : cases) {
    put(prefabs / "p.json", c.file);
    const auto loaded = load_prefab(prefabs, "p");
    ASSERT_FALSE(loaded.has_value()) << c.file;
    EXPECT_EQ(loaded.error().code, c.code) << c.file;
    if (c.code == "PREFAB_BAD") {
      const std::string path = (prefabs / "p.json").string();
      EXPECT_TRUE(loaded.error().message.starts_with(path + " " + std::string(c.message_start)))
          << loaded.error().message;
      EXPECT_FALSE(loaded.error().message.ends_with(".")) << loaded.error().message;
    } else {
      EXPECT_EQ(loaded.error().message, c.message_start);
    }
  }
  // A folder under the record's name can't be read as text either.
  fs::create_directories(prefabs / "dir.json");
  EXPECT_EQ(load_prefab(prefabs, "dir").error().code, "PREFAB_MISSING");
}

TEST(PrefabStore, FreshSavesCountUpFromTheFirstFreeId) {
  TempDir dir;
  const fs::path project = dir / "project";  // no folder yet: the save makes it
  std::vector<std::string> ids;
  for (int i = 0; i < 3; ++i) {
    const auto saved = save_prefab(project, hut(static_cast<std::uint32_t>(i)), "Tree", false, {});
    ASSERT_TRUE(saved.has_value()) << saved.error().message;
    ids.push_back(saved->id);
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"tree", "tree-1", "tree-2"}));
  const fs::path prefabs = prefabs_folder(project);
  EXPECT_EQ(load_prefab(prefabs, "tree-2")->source_chunk, 2u);
  fs::remove(prefabs / "tree.json");
  // The search starts again at the plain base name on every save, so a freed id is taken before
  // the count goes on to tree-3.
  EXPECT_EQ(save_prefab(project, hut(), "Tree", false, {})->id, "tree");
  // No pictures were drawn: none is written, and nothing else is left.
  EXPECT_EQ(names_in(prefabs), (std::set<std::string>{"tree.json", "tree-1.json", "tree-2.json"}));
}

// A fresh save writes the record first to claim the id, then drops the record from the list of
// files and writes just the pictures under that id.
TEST(PrefabStore, SaveWritesRecordAndPicturesAndAnswersTheEntry) {
  TempDir dir;
  const PrefabPictures pictures{Bytes{1, 2, 3}, Bytes{4, 5}};
  const auto saved = save_prefab(dir.path(), hut(), "Old Mill #2", false, pictures);
  ASSERT_TRUE(saved.has_value()) << saved.error().message;
  const fs::path prefabs = prefabs_folder(dir.path());
  EXPECT_EQ(slurp(prefabs / "old-mill-2.json"), write_prefab_json(hut()));
  EXPECT_EQ(slurp(prefabs / "old-mill-2.png"), "\x01\x02\x03");
  EXPECT_EQ(slurp(prefabs / "old-mill-2.thumb.png"), "\x04\x05");
  EXPECT_EQ(json::to_text(*saved),
            R"({"id":"old-mill-2","name":"Hut","sourceChunk":78,"w":3,"h":2,"polygons":1,"tiles":0,"cells":3,)"
            R"("category":"Buildings","height":96,"stock":null,"design":null})");
}

// Stock and design must both be equal between the old and new record, and none equals none, which
// is why plain over plain is replaced.
TEST(PrefabStore, ReplaceOverwritesOnlyAPrefabOfTheSameOrigin) {
  const std::optional<std::string> none;
  const struct {
    std::string_view what;
    std::optional<std::string> old_stock, old_design, new_stock, new_design;
    bool replaced;
  } cases[] = {
      {"same stock item", "pine", none, "pine", none, true},
      {"user's prefab under a stock id", none, none, "pine", none, false},
      {"another stock item", "oak", none, "pine", none, false},
      {"same house design", none, "7", none, "7", true},
      {"user's prefab under a house id", none, none, none, "7", false},
      {"a stock prefab under a house id", "pine", none, none, "7", false},
      {"plain over plain", none, none, none, none, true},
      {"plain over a stock prefab", "pine", none, none, none, false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    Prefab old = hut(1);
    old.stock = c.old_stock;
    old.design = c.old_design;
    // Nothing is stored under the id yet, so this first save with replace meets no origin check.
    ASSERT_TRUE(save_prefab(dir.path(), old, "house-7", true, {Bytes{1}, Bytes{2}}).has_value()) << c.what;
    Prefab incoming = hut(2);
    incoming.stock = c.new_stock;
    incoming.design = c.new_design;
    const auto saved = save_prefab(dir.path(), incoming, "house-7", true, {Bytes{9}, std::nullopt});
    const fs::path prefabs = prefabs_folder(dir.path());
    if (c.replaced) {
      ASSERT_TRUE(saved.has_value()) << c.what << ": " << saved.error().message;
      EXPECT_EQ(saved->id, "house-7");
      EXPECT_EQ(load_prefab(prefabs, "house-7").value(), incoming) << c.what;
      EXPECT_EQ(slurp(prefabs / "house-7.png"), "\x09") << c.what;
      EXPECT_EQ(slurp(prefabs / "house-7.thumb.png"), "\x02") << c.what << ": a picture not drawn keeps its file";
    } else {
      ASSERT_FALSE(saved.has_value()) << c.what;
      EXPECT_EQ(saved.error().code, "PREFAB_TAKEN") << c.what;
      EXPECT_NE(saved.error().message.find("house-7"), std::string::npos) << saved.error().message;
      EXPECT_EQ(load_prefab(prefabs, "house-7").value(), old) << c.what;
      // The origin check comes before the first write, so a refused save leaves the pictures as
      // untouched as the record.
      EXPECT_EQ(slurp(prefabs / "house-7.png"), "\x01") << c.what;
    }
    EXPECT_EQ(names_in(prefabs), (std::set<std::string>{"house-7.json", "house-7.png", "house-7.thumb.png"}));
  }
  // A record under the id that doesn't read is somebody's too.
  TempDir dir;
  put(prefabs_folder(dir.path()) / "stock-pine.json", "{broken");
  Prefab stock = hut();
  stock.stock = "pine";
  // The failed load of the old record is answered as PREFAB_TAKEN, not as PREFAB_BAD.
  EXPECT_EQ(save_prefab(dir.path(), stock, "stock-pine", true, {}).error().code, "PREFAB_TAKEN");
  EXPECT_EQ(slurp(prefabs_folder(dir.path()) / "stock-pine.json"), "{broken");
}

TEST(PrefabStore, AWriteThatFailsLeavesTheOldFilesReadable) {
  TempDir dir;
  const fs::path prefabs = prefabs_folder(dir.path());
  Prefab big = hut(5);
  // 4000 points make the record far longer than the 2000 bytes allowed below.
  big.pool.assign(4000, {1, 2, 3});
  ASSERT_TRUE(save_prefab(dir.path(), hut(1), "Mill", true, {Bytes(10, 7), std::nullopt}).has_value());
  const std::set<std::string> before = names_in(prefabs);
  {
    // Any file past 2000 bytes stops being written, as on a full disk.
    const tw::core::testing::FileSizeLimit full(2000);
    const auto replaced = save_prefab(dir.path(), big, "Mill", true, {});
    ASSERT_FALSE(replaced.has_value());
    EXPECT_EQ(replaced.error().code, "IO");
    // The record fails under its temporary name, before any id is tried, so no mill-1 appears.
    const auto fresh = save_prefab(dir.path(), big, "Mill", false, {});
    ASSERT_FALSE(fresh.has_value());
    EXPECT_EQ(fresh.error().code, "IO");
    // The record is written before the picture. It equals the stored one, so the check on mill
    // below holds even though the save fails at the later file.
    const auto picture = save_prefab(dir.path(), hut(1), "Mill", true, {Bytes(5000, 1), std::nullopt});
    ASSERT_FALSE(picture.has_value());
    EXPECT_EQ(picture.error().code, "IO");
  }
  EXPECT_EQ(load_prefab(prefabs, "mill").value(), hut(1));
  EXPECT_EQ(slurp(prefabs / "mill.png"), std::string(10, 7));
  EXPECT_EQ(names_in(prefabs), before) << "no temporary file and no half-made id is left";
}

TEST(PrefabStore, SimultaneousFreshSavesNeverShareAnId) {
  TempDir dir;
  constexpr int kThreads = 8;
  constexpr int kEach = 12;
  // Each thread writes only its own slot of ids and faults, so no lock is needed.
  std::vector<std::vector<std::string>> ids(kThreads);
  std::vector<std::string> faults(kThreads);
  // Holds every thread until all have started, so that their saves compete for the same names.
  std::barrier start(kThreads);
  {
    // The jthreads join when this block ends, so the checks below read the slots after the last
    // write.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        start.arrive_and_wait();
        for (int i = 0; i < kEach; ++i) {
          // The marker is unique per save because i stays below 100: thread 3's save 5 stores 305.
          const auto saved = save_prefab(dir.path(), hut(static_cast<std::uint32_t>(t * 100 + i)), "Tree", false, {});
          if (!saved) {
            faults[t] = saved.error().message;
            return;
          }
          ids[t].push_back(saved->id);
        }
      });
    }
  }
  std::set<std::string> all;
  const fs::path prefabs = prefabs_folder(dir.path());
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(faults[t], "") << "thread " << t;
    for (int i = 0; i < static_cast<int>(ids[t].size()); ++i) {
      EXPECT_TRUE(all.insert(ids[t][i]).second) << ids[t][i] << " handed out twice";
      // Each id holds the record of the save that was told it.
      EXPECT_EQ(load_prefab(prefabs, ids[t][i])->source_chunk, static_cast<std::uint32_t>(t * 100 + i));
    }
  }
  // 8 threads with 12 saves each must give 96 different ids.
  EXPECT_EQ(all.size(), std::size_t{kThreads * kEach});
  EXPECT_EQ(names_in(prefabs).size(), all.size()) << "no temporary file is left";
}

// The result is the largest −y, but not below 0: a pool with y values 0 and 40 gives 0 and −40,
// hence 0.
TEST(PrefabStore, Height) {
  using Pool = std::vector<std::array<std::int16_t, 3>>;
  const struct {
    Pool pool;
    std::int16_t height;
  } cases[] = {
      {{}, 0},
      {{{0, 0, 0}, {5, 40, 5}}, 0},
      {{{0, -96, 0}, {0, 10, 0}}, 96},
      {{{0, -1, 0}}, 1},
      {{{0, -32768, 0}}, 0},  // −(−32768) stays −32768 in 16 bits
      {{{0, -32768, 0}, {0, -5, 0}}, 5},
      {{{0, -32767, 0}}, 32767},
  };
  for (const auto& c : cases) {
    Prefab p;
    p.pool = c.pool;
    EXPECT_EQ(prefab_height(p), c.height) << c.pool.size();
  }
}

// The span wraps in 8 bits before 1 is added. Columns 10 to 5 give −5, which is 251, so w is 252;
// columns 0 to 255 give 256 and not 0. Cells are counted from the heights list alone, whatever its
// length against the footprint.
TEST(PrefabStore, SummaryCountsAndFootprint) {
  const struct {
    CellRect area;
    std::vector<CellHeight> heights;
    std::uint32_t w, h, cells;
  } cases[] = {
      {{10, 20, 10, 20}, {CellHeight::rel(0)}, 1, 1, 0},
      {{0, 0, 255, 255}, {}, 256, 256, 0},
      {{10, 20, 5, 20}, {CellHeight::blocked(), CellHeight::blocked(), CellHeight::rel(3)}, 252, 1, 3},
      {{1, 1, 2, 3}, {CellHeight::rel(-1), CellHeight::rel(0), CellHeight::rel(1)}, 2, 3, 2},
  };
  for (const auto& c : cases) {
    Prefab p = hut();
    p.area = c.area;
    p.heights = c.heights;
    p.stock = "pine";
    const PrefabSummary s = prefab_summary("x", p);
    EXPECT_EQ(s.w, c.w);
    EXPECT_EQ(s.h, c.h);
    EXPECT_EQ(s.cells, c.cells);
    EXPECT_EQ(s.stock, std::optional<std::string>("pine"));
  }
}

}  // namespace
}  // namespace tw::core::kit
