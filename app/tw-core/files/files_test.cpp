// Export, replace and extraction against a built game image written to disk.

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "tw-core/files/export.hpp"
#include "tw-core/files/extract.hpp"
#include "tw-core/files/replace.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/iso9660/volume.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/release/open_release.hpp"
#include "tw-core/testing/containers.hpp"
#include "tw-core/testing/disc_builder.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::files {
namespace {

namespace sfs = std::filesystem;
using testing::DiscBuilder;

// A 16-bit TIM of 36 bytes: 8 header bytes, a 12-byte block header, 16 pixel bytes.
Bytes small_tim() {
  testing::TimSpec spec;
  spec.flags = 0x02;
  spec.image_rect = {0, 0, 4, 2};
  spec.pixels = Bytes(16, 0x5A);
  return testing::tim_file(spec);
}

Bytes text_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

Bytes file_bytes(const sfs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const sfs::path& p, ByteSpan b) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

std::set<std::string> folder_names(const sfs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : sfs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    built = DiscBuilder()
                .file("fe/0", small_tim())
                .file("sys/3", text_bytes("system three"))
                .file("npc/12", Bytes(3000, 0x11))
                .alias("npc/13", "npc/12")
                .file("movie/0", Bytes(2 * 2048, 0x77))
                .chunk(5, Bytes(1000, 0x33))
                .build();
    sfs::create_directories(temp / "disc");
    written = built.write(temp / "disc");
    auto image = disc::DiscImage::open(written.bin);
    ASSERT_TRUE(image);
    auto volume = iso9660::read_pvd(*image);
    auto exe = release::open_release(*image);
    ASSERT_TRUE(volume && exe);
    auto table = fs::read_file_table(*exe, image->sector_count());
    ASSERT_TRUE(table);
    disc = std::make_unique<fs::OpenDisc>(fs::OpenDisc{std::move(*image), std::move(*volume), std::move(*exe),
                                                       std::make_shared<const fs::FileTable>(std::move(*table)),
                                                       std::nullopt});
  }
  sfs::path put(const std::string& name, ByteSpan bytes) {
    write_bytes(temp / name, bytes);
    return temp / name;
  }

  testing::TempDir temp;
  testing::BuiltDisc built;
  testing::WrittenDisc written;
  std::unique_ptr<fs::OpenDisc> disc;
};


// --- read_export_bytes and write_export_file

TEST_F(FilesTest, ExportTrimsToTheLayoutsContentAndCountsWholeSectors) {
  auto r = read_export_bytes(*disc, "fe/0", nullptr);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->bytes, small_tim());
  EXPECT_TRUE(r->trimmed);
  EXPECT_EQ(r->sectors, 1u);
  EXPECT_FALSE(r->staged);
  EXPECT_EQ(r->layout, "file");

  // A file without a layout rule comes out as whole sectors.
  auto sys = read_export_bytes(*disc, "sys/3", nullptr);
  ASSERT_TRUE(sys);
  EXPECT_EQ(sys->bytes.size(), 2048u);
  EXPECT_FALSE(sys->trimmed);

  // The staged copy is taken as given, and trimmed by the same rule.
  Bytes staged = small_tim();
  staged.resize(600, 0);
  auto s = read_export_bytes(*disc, "fe/0", std::make_shared<const Bytes>(staged));
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->staged && s->trimmed);
  EXPECT_EQ(s->bytes, small_tim());
  EXPECT_EQ(s->sectors, 1u);
}

TEST_F(FilesTest, AMovieComesOutAsRawForm2Sectors) {
  const auto staged = std::make_shared<const Bytes>(Bytes{1, 2, 3});
  auto r = read_export_bytes(*disc, "movie/0", staged);  // a staged copy is never used for a movie
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->layout, "str");
  EXPECT_EQ(r->sectors, 2u);
  EXPECT_FALSE(r->staged);
  ASSERT_EQ(r->bytes.size(), 2u * 2336);
  const std::uint32_t lba = built.game_files.at("movie/0").lba;
  for (std::uint32_t i = 0; i < 2; ++i) {
    auto raw = disc->image.read_raw_sector(lba + i);
    ASSERT_TRUE(raw);
    EXPECT_TRUE(std::equal(raw->begin() + 16, raw->end(), r->bytes.begin() + i * 2336));
  }
}

TEST_F(FilesTest, LbaIdsNameAnyExtentOfTheImage) {
  auto pvd = read_export_bytes(*disc, "lba:16:2048", nullptr);
  ASSERT_TRUE(pvd) << pvd.error().message;
  EXPECT_EQ(pvd->bytes, *disc->image.read_sectors(16, 0, 2048));
  EXPECT_EQ(pvd->sectors, 1u);
  auto plus = read_export_bytes(*disc, "lba:+16:+2049", nullptr);
  ASSERT_TRUE(plus);
  EXPECT_EQ(plus->sectors, 2u);

  const std::string last = std::to_string(disc->image.sector_count() - 1);
  struct Case {
    std::string id;
    std::string code;
  };
  const Case refused[] = {
      {"lba:16", "TABLE_UNKNOWN_ENTRY"},           {"lba::5", "TABLE_UNKNOWN_ENTRY"},
      {"lba:+:5", "TABLE_UNKNOWN_ENTRY"},          {"lba:-1:5", "TABLE_UNKNOWN_ENTRY"},
      {"lba:4294967296:5", "TABLE_UNKNOWN_ENTRY"}, {"lba:1:18446744073709551616", "TABLE_UNKNOWN_ENTRY"},
      {"lba:1:2x", "TABLE_UNKNOWN_ENTRY"},         {"lba:16:0", "FILES_BAD_EXTENT"},
      {"lba:16:", "FILES_BAD_EXTENT"},             {"lba:16:+", "FILES_BAD_EXTENT"},
      {"lba:0:16777217", "FILES_BAD_EXTENT"},      {"lba:" + last + ":2049", "FILES_BAD_EXTENT"},
      {"lba:4294967295:1", "FILES_BAD_EXTENT"},
  };
  for (const Case& c : refused) {
    auto r = read_export_bytes(*disc, c.id, nullptr);
    ASSERT_FALSE(r) << c.id;
    EXPECT_EQ(r.error().code, c.code) << c.id;
    EXPECT_EQ(r.error().message, c.code == "FILES_BAD_EXTENT" ? c.id + " is outside the disc" : "no file " + c.id);
  }
  EXPECT_TRUE(read_export_bytes(*disc, "lba:" + last + ":2048", nullptr));
}

TEST_F(FilesTest, ExportRefusesTheNullEntryAndUnknownIds) {
  auto null = read_export_bytes(*disc, "null", nullptr);
  EXPECT_EQ(null.error(), (CommandError{"FILES_EMPTY", "the null entry has no sectors"}));
  auto unknown = read_export_bytes(*disc, "npc/9999", nullptr);
  EXPECT_EQ(unknown.error(), (CommandError{"TABLE_UNKNOWN_ENTRY", "no npc/9999"}));
}

TEST_F(FilesTest, TheOpenImageIsNeverWrittenHoweverItIsNamed) {
  const Bytes before = file_bytes(written.bin);
  sfs::create_directories(temp / "sub");
  sfs::create_symlink(written.bin, temp / "link.bin");
  sfs::create_hard_link(written.bin, temp / "hard.bin");
  for (const sfs::path& target : {written.bin, temp / "sub" / ".." / "disc" / "game.bin", temp / "link.bin",
                                 temp / "hard.bin"}) {
    auto w = write_export_file(*disc, target, Bytes{1, 2, 3});
    ASSERT_FALSE(w) << target;
    EXPECT_EQ(w.error(), (CommandError{"FILES_OVERWRITE", "choose another file: the disc image is never written"}));
  }
  EXPECT_EQ(file_bytes(written.bin), before);

  // Any other file is created or replaced; a missing folder is not made.
  ASSERT_TRUE(write_export_file(*disc, temp / "out.bin", Bytes{1, 2}));
  ASSERT_TRUE(write_export_file(*disc, temp / "out.bin", Bytes{3}));
  EXPECT_EQ(file_bytes(temp / "out.bin"), Bytes{3});
  const sfs::path missing = temp / "nowhere" / "x.bin";
  auto w = write_export_file(*disc, missing, Bytes{1});
  EXPECT_EQ(w.error(), (CommandError{"IO", "could not write " + missing.string() + ": No such file or directory"}));
}

// --- read_replacement and check_replacement

TEST_F(FilesTest, ReplaceRefusalsInRuleOrder) {
  const sfs::path empty = put("empty.bin", Bytes{});
  const sfs::path small = put("small.bin", Bytes(10, 1));
  const sfs::path missing = temp / "missing.bin";
  const sfs::path big = temp / "big.bin";
  write_bytes(big, Bytes{});
  sfs::resize_file(big, kMaxReplacementBytes + 1);
  const sfs::path chunkish = temp / "chunk.bin";
  write_bytes(chunkish, Bytes{});
  sfs::resize_file(chunkish, 255999);
  struct Case {
    std::string id;
    sfs::path path;
    CommandError error;
  };
  const Case cases[] = {
      {"exe", missing,
       {"FILES_REPLACE_EXE",
        "The EXE can't be replaced: its size is fixed and ~23,000 overlay references depend on it. Edit its tables "
        "in their editors."}},
      {"nope", missing, {"TABLE_UNKNOWN_ENTRY", "no file nope"}},
      {"movie/0", small,
       {"FILES_REPLACE_MOVIE",
        "Movies are replaced on Music & sound's Movies tab (PNG frames and a WAV, or an STR file), which re-makes "
        "their Form 2 sectors."}},
      {"null", small, {"FILES_EMPTY", "The null entry has no sectors to replace."}},
      {"sys/3", missing, {"IO", "could not read " + missing.string() + ": No such file or directory"}},
      {"sys/3", temp.path(), {"IO", "could not read " + temp.path().string() + ": Is a directory"}},
      {"sys/3", empty, {"FILES_REPLACE_EMPTY", "The chosen file is empty."}},
      {"sys/3", big, {"FILES_REPLACE_SIZE", "16777217 bytes is far larger than any file on the disc."}},
      {"chunk/5", chunkish,
       {"FILES_REPLACE_SIZE", "A world chunk is exactly 256,000 bytes (0x3E800); this file is 255999 bytes."}},
      {"chunk/9999", small,
       {"FILES_REPLACE_SIZE", "A world chunk is exactly 256,000 bytes (0x3E800); this file is 10 bytes."}},
  };
  for (const Case& c : cases) {
    auto r = read_replacement(*disc, c.id, c.path);
    ASSERT_FALSE(r) << c.id;
    EXPECT_EQ(r.error(), c.error) << c.id;
  }
  // Exactly 16 MiB passes the size rule.
  sfs::resize_file(big, kMaxReplacementBytes);
  EXPECT_TRUE(read_replacement(*disc, "sys/3", big));
}

TEST_F(FilesTest, CheckReportsSizesAliasesShapeAndSameness) {
  // The retail file without its sector padding is the same; one more zero is not.
  const sfs::path same = put("same.bin", text_bytes("system three"));
  auto c = check_replacement(*disc, "sys/3", same.string());
  ASSERT_TRUE(c) << c.error().message;
  EXPECT_TRUE(c->same_as_retail);
  EXPECT_EQ(c->file_name, "same.bin");
  EXPECT_EQ(c->bytes, 12u);
  EXPECT_EQ(c->sectors, 1u);
  EXPECT_EQ(c->retail_sectors, 1u);
  EXPECT_EQ(c->alias_group, std::vector<std::string>{"sys/3"});
  EXPECT_EQ(c->shape, std::nullopt);
  EXPECT_EQ(json::to_text(*c),
            R"({"id":"sys/3","path":)" + json::to_text(json::Value(same.string())) +
                R"(,"fileName":"same.bin","bytes":12,"sectors":1,"retailSectors":1,"aliasGroup":["sys/3"],)"
                R"("shape":null,"sameAsRetail":true})");

  Bytes longer(2049, 0);
  std::copy_n("system three", 12, longer.begin());
  auto l = check_replacement(*disc, "sys/3", put("longer.bin", longer).string());
  ASSERT_TRUE(l);
  EXPECT_FALSE(l->same_as_retail);
  EXPECT_EQ(l->sectors, 2u);

  // An npc pack whose first word is not a multiple of 4 is warned about, not refused.
  Bytes npc(64, 0);
  store_u32le(npc.data(), 9);
  store_u32le(npc.data() + 4, 32);
  auto n = check_replacement(*disc, "npc/13", put("npc.bin", npc).string());
  ASSERT_TRUE(n);
  EXPECT_EQ(n->shape, "The header doesn't look like an NPC pack (u32 P, u32 D, model table).");
  EXPECT_EQ(n->alias_group, (std::vector<std::string>{"npc/12", "npc/13"}));
  EXPECT_EQ(n->retail_sectors, 2u);

  auto k = check_replacement(*disc, "chunk/5", put("chunk5.bin", Bytes(256000, 0x33)).string());
  ASSERT_TRUE(k) << k.error().message;
  EXPECT_EQ(k->alias_group, std::vector<std::string>{"chunk/5"});
  EXPECT_EQ(k->shape, std::nullopt);
  EXPECT_EQ(k->retail_sectors, 125u);
}

// --- extraction

struct Recorded {
  std::vector<progress::DownloadEvent> events;
  progress::ProgressSink sink() {
    return [this](const progress::DownloadEvent& e) { events.push_back(e); };
  }
};

TEST_F(FilesTest, ExtractionWritesOnlyInsideItsFolderUnderDistinctNames) {
  const std::vector<ExtractJobItem> items = {
      {"sys/3", "../../escape.bin", nullptr},
      {"fe/0", "/abs/TOWN.TIM", nullptr},
      {"npc/12", "town.tim", nullptr},
      {"sys/3", "INDEX.JSON", nullptr},
      {"npc/13", std::string("a\0b", 3), nullptr},
      {"npc/9999", "gone.bin", nullptr},
      {"null", "..", nullptr},
      {"fe/0", "", std::make_shared<const Bytes>(Bytes{9, 9, 9})},
  };
  const sfs::path dir = temp / "out" / "deeper";
  const auto outside_before = folder_names(temp.path());
  std::atomic<bool> cancel{false};
  Recorded rec;
  auto r = extract_files(*disc, {items, dir.string(), Version::Current, std::nullopt}, cancel, rec.sink());
  ASSERT_TRUE(r) << r.error().message;

  EXPECT_EQ(folder_names(dir), (std::set<std::string>{"escape.bin", "TOWN.TIM", "town_npc_12.tim", "INDEX_sys_3.JSON",
                                                      "a_b", "fe_0.bin", "index.json"}));
  auto outside_after = folder_names(temp.path());
  outside_after.erase("out");
  EXPECT_EQ(outside_after, outside_before);
  EXPECT_EQ(r->failed, (std::vector<std::string>{"npc/9999: no npc/9999", "null: the null entry has no sectors"}));
  ASSERT_EQ(r->files.size(), 6u);
  EXPECT_EQ(r->files[1], (ExportedFile{"fe/0", "TOWN.TIM", 36, 1, true, false, "file"}));
  EXPECT_EQ(r->files[5], (ExportedFile{"fe/0", "fe_0.bin", 3, 1, false, true, "file"}));
  EXPECT_EQ(file_bytes(dir / "fe_0.bin"), (Bytes{9, 9, 9}));
  EXPECT_EQ(r->index, (dir / "index.json").string());
  EXPECT_FALSE(r->cancelled);
  std::uint64_t total = 0;
  for (const auto& f : r->files) total += f.bytes;
  EXPECT_EQ(r->bytes, total);

  // Records: started, one progress per item, the tally, both steps, finished.
  ASSERT_EQ(rec.events.size(), 1 + items.size() + 4);
  EXPECT_EQ(rec.events[0], progress::DownloadEvent(progress::Started{"Extracting 8 files",
                                                                     {"Extract files", "Write index.json"}}));
  EXPECT_EQ(rec.events[3], progress::DownloadEvent(progress::Progress{0, 2, 8, "town_npc_12.tim"}));
  EXPECT_EQ(rec.events[9], progress::DownloadEvent(progress::Progress{0, 6, 8, std::nullopt}));
  EXPECT_EQ(rec.events[10], progress::DownloadEvent(progress::StepDone{0, "6 files"}));
  EXPECT_EQ(rec.events[11], progress::DownloadEvent(progress::StepDone{1, std::nullopt}));
  EXPECT_EQ(rec.events[12], progress::DownloadEvent(progress::Finished{}));
}

TEST_F(FilesTest, CancellingBeforeTheFirstItemStillWritesTheIndex) {
  const std::vector<ExtractJobItem> items = {{"sys/3", "a.bin", nullptr}};
  std::atomic<bool> cancel{true};
  Recorded rec;
  auto r = extract_files(*disc, {items, (temp / "x").string(), Version::Retail, "Mine"}, cancel, rec.sink());
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->cancelled);
  EXPECT_TRUE(r->files.empty());
  EXPECT_EQ(folder_names(temp / "x"), std::set<std::string>{"index.json"});
  EXPECT_EQ(file_bytes(temp / "x" / "index.json"),
            text_bytes("{\n  \"tool\": \"Tarnwick\",\n  \"disc\": \"game.bin\",\n  \"version\": \"retail\",\n"
                       "  \"cancelled\": true,\n  \"files\": []\n}"));
  EXPECT_EQ(rec.events, (std::vector<progress::DownloadEvent>{
                            progress::Started{"Mine", {"Extract files", "Write index.json"}},
                            progress::Progress{0, 0, 1, std::nullopt},
                            progress::StepDone{0, "0 files"},
                            progress::StepDone{1, std::nullopt},
                            progress::Failed{"CANCELLED", "Stopped after 0 of 1 files"},
                        }));
}

TEST_F(FilesTest, CancellingMidwayFinishesTheItemInHand) {
  const std::vector<ExtractJobItem> items = {{"sys/3", "a.bin", nullptr}, {"fe/0", "b.tim", nullptr}};
  std::atomic<bool> cancel{false};
  Recorded rec;
  progress::ProgressSink sink = [&](const progress::DownloadEvent& e) {
    rec.events.push_back(e);
    if (std::holds_alternative<progress::Progress>(e)) cancel.store(true);
  };
  auto r = extract_files(*disc, {items, (temp / "y").string(), Version::Current, std::nullopt}, cancel, sink);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->cancelled);
  ASSERT_EQ(r->files.size(), 1u);
  const std::string index = [&] {
    const Bytes b = file_bytes(temp / "y" / "index.json");
    return std::string(b.begin(), b.end());
  }();
  EXPECT_EQ(index,
            "{\n  \"tool\": \"Tarnwick\",\n  \"disc\": \"game.bin\",\n  \"version\": \"current\",\n"
            "  \"cancelled\": true,\n  \"files\": [\n    {\n      \"id\": \"sys/3\",\n      \"path\": \"a.bin\",\n"
            "      \"bytes\": 2048,\n      \"sectors\": 1,\n      \"trimmed\": false,\n      \"staged\": false,\n"
            "      \"layout\": \"file\"\n    }\n  ]\n}");
  EXPECT_EQ(rec.events.back(), progress::DownloadEvent(progress::Failed{"CANCELLED", "Stopped after 1 of 2 files"}));
}

TEST_F(FilesTest, AFolderThatCannotBeMadeFailsBeforeAnyRecord) {
  const sfs::path file = put("plain", Bytes{1});
  const std::vector<ExtractJobItem> items = {{"sys/3", "a.bin", nullptr}};
  std::atomic<bool> cancel{false};
  for (const std::string& dir : {(file / "sub").string(), std::string()}) {
    Recorded rec;
    auto r = extract_files(*disc, {items, dir, Version::Current, std::nullopt}, cancel, rec.sink());
    ASSERT_FALSE(r) << dir;
    EXPECT_EQ(r.error().code, "IO");
    EXPECT_TRUE(r.error().message.starts_with("could not create " + dir + ": ")) << r.error().message;
    EXPECT_TRUE(rec.events.empty());
  }
}

TEST(IndentJson, KeepsStringsAndEmptyContainers) {
  EXPECT_EQ(indent_json(R"({"a":[],"b":{},"c":"x,{:}\"]","d":[1,{"e":null}]})"),
            "{\n  \"a\": [],\n  \"b\": {},\n  \"c\": \"x,{:}\\\"]\",\n  \"d\": [\n    1,\n    {\n      \"e\": null\n"
            "    }\n  ]\n}");
}

}  // namespace
}  // namespace tw::core::files
