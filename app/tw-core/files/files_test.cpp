// Export, replace and extraction against a built game image written to disk.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>
#include <set>

#include "tw-core/files/export.hpp"
#include "tw-core/files/extract.hpp"
#include "tw-core/files/names.hpp"
#include "tw-core/files/replace.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/iso9660/volume.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/release/open_release.hpp"
#include "tw-core/testing/containers.hpp"
#include "tw-core/testing/disc_builder.hpp"
#include "tw-core/testing/file_size_limit.hpp"
#include "tw-core/testing/hostile_iso.hpp"
#include "tw-core/testing/small_filesystem.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::files {
namespace {

namespace sfs = std::filesystem;
using testing::DiscBuilder;

// A 16-bit TIM of 36 bytes: 8 header bytes, a 12-byte block header, 16 pixel bytes.
Bytes small_tim() {
  // The pixel block is 4 by 2 pixels of 16 bits, so 16 bytes, which gives 8 + 12 + 16 = 36 bytes
  // in all. The tests below compare exports against that length, so a change of rectangle also
  // needs a new pixel count and new expected sizes.
  testing::TimSpec spec;
  spec.flags = 0x02;
  spec.image_rect = {0, 0, 4, 2};
  spec.pixels = Bytes(16, 0x5A);
  return testing::tim_file(spec);
}

// The view's own length decides the size, so no terminating zero is copied: "system three" gives
// 12 bytes.
Bytes text_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

// A file that can't be opened reads as empty bytes, so comparing with non-empty expected bytes
// also proves that the file is there.
Bytes file_bytes(const sfs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Opening for output truncates, so an earlier file of the same name is replaced as a whole. Empty
// bytes leave a file of length zero, which the replacement tests then stretch with resize_file.
void write_bytes(const sfs::path& p, ByteSpan b) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Only the names directly inside the folder are collected, folders included, so a leftover
// temporary file or an unexpected subfolder shows up in a comparison. A folder that doesn't exist
// throws.
std::set<std::string> folder_names(const sfs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : sfs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Each test gets its own image, written to a temporary folder and opened from disk again, so reads
// go through the same path as for a real image and no test sees another's files.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Sizes are chosen for the sector arithmetic: 3000 bytes of npc/12 take 2 sectors, and the 12
    // bytes of sys/3 take one. npc/13 is an alias of npc/12, so the two form one group when a
    // replacement is checked.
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
    // Both results are dereferenced below, so a failure has to stop the setup here. The table is
    // read afterwards because it needs the executable and the image's sector count.
    ASSERT_TRUE(volume && exe);
    auto table = fs::read_file_table(*exe, image->sector_count());
    ASSERT_TRUE(table);
    // The moves come last: the volume, the executable and the table were all read with the image
    // still in place, and the local results must not be used after this.
    disc = std::make_unique<fs::OpenDisc>(fs::OpenDisc{std::move(*image), std::move(*volume), std::move(*exe),
                                                       std::make_shared<const fs::FileTable>(std::move(*table)),
                                                       std::nullopt});
  }
  // Returns the full path, so a test can create its input file inside the call that uses it.
  sfs::path put(const std::string& name, ByteSpan bytes) {
    write_bytes(temp / name, bytes);
    return temp / name;
  }

  // Members are destroyed in reverse order, so the open disc goes first and the temporary folder
  // holding its image goes last. Keep this one at the top.
  testing::TempDir temp;
  testing::BuiltDisc built;
  testing::WrittenDisc written;
  std::unique_ptr<fs::OpenDisc> disc;
};


// --- read_export_bytes and write_export_file

TEST_F(FilesTest, ExportTrimsToTheLayoutsContentAndCountsWholeSectors) {
  // The 36-byte texture lies in one 2048-byte sector. The export drops the padding, yet the sector
  // count still tells the room taken on the disc: 36 bytes, 1 sector.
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
  // Only 12 bytes were given to the builder, but without a rule that tells where the content ends
  // the padding can't be told from data, so all 2048 bytes come out.
  EXPECT_EQ(sys->bytes.size(), 2048u);
  EXPECT_FALSE(sys->trimmed);

  // The staged copy is taken as given, and trimmed by the same rule.
  Bytes staged = small_tim();
  // 36 bytes of texture followed by 564 zeros: trimming has to find the same end as it does for
  // the copy on the disc.
  staged.resize(600, 0);
  auto s = read_export_bytes(*disc, "fe/0", std::make_shared<const Bytes>(staged));
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->staged && s->trimmed);
  EXPECT_EQ(s->bytes, small_tim());
  EXPECT_EQ(s->sectors, 1u);
}

TEST_F(FilesTest, AMovieComesOutAsRawForm2Sectors) {
  // Three bytes can't be mistaken for sectors, so any use of this copy would show in the size
  // check below.
  const auto staged = std::make_shared<const Bytes>(Bytes{1, 2, 3});
  auto r = read_export_bytes(*disc, "movie/0", staged);  // a staged copy is never used for a movie
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->layout, "str");
  EXPECT_EQ(r->sectors, 2u);
  EXPECT_FALSE(r->staged);
  // A raw sector has 2352 bytes. Without the 12 sync bytes and the 4 header bytes, 2336 remain:
  // subheader, data and checksum field.
  ASSERT_EQ(r->bytes.size(), 2u * 2336);
  const std::uint32_t lba = built.game_files.at("movie/0").lba;
  for (std::uint32_t i = 0; i < 2; ++i) {
    auto raw = disc->image.read_raw_sector(lba + i);
    ASSERT_TRUE(raw);
    // Skipping 16 bytes of the raw sector lands on the subheader, and sector i starts at i * 2336
    // in the export, so the two run in step to the end of the raw sector.
    EXPECT_TRUE(std::equal(raw->begin() + 16, raw->end(), r->bytes.begin() + i * 2336));
  }
}

TEST_F(FilesTest, LbaIdsNameAnyExtentOfTheImage) {
  // Sector 16 is where ISO 9660 puts the first volume descriptor, so this extent is present on any
  // valid image.
  auto pvd = read_export_bytes(*disc, "lba:16:2048", nullptr);
  ASSERT_TRUE(pvd) << pvd.error().message;
  EXPECT_EQ(pvd->bytes, *disc->image.read_sectors(16, 0, 2048));
  EXPECT_EQ(pvd->sectors, 1u);
  // A leading plus sign is accepted in both numbers. 2049 bytes are one more than a sector holds,
  // so the count rounds up to 2.
  auto plus = read_export_bytes(*disc, "lba:+16:+2049", nullptr);
  ASSERT_TRUE(plus);
  EXPECT_EQ(plus->sectors, 2u);

  // Sectors are numbered from 0, so the last one is the count minus 1. It serves both the refused
  // and the accepted case at the end of the disc.
  const std::string last = std::to_string(disc->image.sector_count() - 1);
  struct Case {
    std::string id;
    std::string code;
  };
  // Two kinds of refusal. Text that doesn't parse, or a number past its type (4294967296 is 2^32,
  // 18446744073709551616 is 2^64), is an unknown entry. A pair that parses but names no usable
  // extent is a bad extent: length 0, more than 16 MiB (16777217), or a reach past the last
  // sector. An empty length, or a lone plus, counts as a bad extent, while an empty sector number
  // is an unknown entry.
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
    // The message follows from the code, so the table needs no message column. Both forms repeat
    // the id as it was given.
    EXPECT_EQ(r.error().message, c.code == "FILES_BAD_EXTENT" ? c.id + " is outside the disc" : "no file " + c.id);
  }
  // The counterpart to the refused 2049 bytes: 2048 bytes from the last sector end exactly at the
  // end of the image and are allowed.
  EXPECT_TRUE(read_export_bytes(*disc, "lba:" + last + ":2048", nullptr));
}

TEST_F(FilesTest, ExportRefusesTheNullEntryAndUnknownIds) {
  // The null entry is a known id without content, so it gets a code of its own and isn't reported
  // as unknown.
  auto null = read_export_bytes(*disc, "null", nullptr);
  EXPECT_EQ(null.error(), (CommandError{"FILES_EMPTY", "the null entry has no sectors"}));
  auto unknown = read_export_bytes(*disc, "npc/9999", nullptr);
  EXPECT_EQ(unknown.error(), (CommandError{"TABLE_UNKNOWN_ENTRY", "no npc/9999"}));
}

TEST_F(FilesTest, ExportWriteCreatesOrReplacesButMakesNoFolder) {
  ASSERT_TRUE(write_export_file(temp / "out.bin", Bytes{1, 2}));
  // The second content is shorter than the first, so a write that didn't truncate would leave the
  // byte 2 behind.
  ASSERT_TRUE(write_export_file(temp / "out.bin", Bytes{3}));
  EXPECT_EQ(file_bytes(temp / "out.bin"), Bytes{3});
  // The parent folder is absent and must not be created. The system's own error text is part of
  // the expected message.
  const sfs::path missing = temp / "nowhere" / "x.bin";
  auto w = write_export_file(missing, Bytes{1});
  EXPECT_EQ(w.error(), (CommandError{"IO", "could not write " + missing.string() + ": No such file or directory"}));
}

TEST_F(FilesTest, ExtractionAsksTheCheckForEveryFileItWrites) {
  // The caller's check refuses one name: that item fails alone, unwritten;
  // a refused index fails the job.
  const sfs::path dir = temp / "checked";
  // The refused item bears the name of the image's cue file. Comparing its bytes before and after
  // shows that the source disc was left alone.
  const Bytes cue_before = file_bytes(written.cue);
  // The check may be called from several writer threads at once, so the shared set of names is
  // guarded.
  std::mutex asked_mutex;
  std::set<std::string> asked;
  // The returned lambda outlives this call, so it copies the name, while the mutex and the set are
  // taken by reference from the test body. The name is a parameter, and a reference to it would
  // dangle.
  auto refusing = [&](std::string refused_name) {
    return [&, refused_name](const sfs::path& target) -> std::optional<CommandError> {
      std::lock_guard lock(asked_mutex);
      asked.insert(target.filename().string());
      if (target.filename() == refused_name) return CommandError{"FILES_OVERWRITE", "choose another file: no"};
      return std::nullopt;
    };
  };
  // The same id twice under two names: a refusal belongs to the target file, not to the entry, so
  // one copy fails and the other is written.
  const std::vector<ExtractJobItem> items = {{"sys/3", "game.cue", nullptr}, {"sys/3", "three.bin", nullptr}};
  std::atomic<bool> cancel{false};
  auto r = extract_files(*disc, {items, dir.string(), Version::Retail, std::nullopt, refusing("game.cue")}, cancel,
                         nullptr);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->failed, std::vector<std::string>{"sys/3: choose another file: no"});
  // The index is asked for too, and the refused name was asked once before being turned down, so
  // the set holds three names.
  EXPECT_EQ(asked, (std::set<std::string>{"game.cue", "three.bin", std::string(kIndexFileName)}));
  EXPECT_FALSE(sfs::exists(dir / "game.cue"));
  EXPECT_TRUE(sfs::exists(dir / "three.bin"));
  EXPECT_EQ(file_bytes(written.cue), cue_before);

  // The same job again with only the index refused. The error comes back as the check gave it, not
  // wrapped in an IO error, and here it fails the whole call.
  auto no_index = extract_files(
      *disc, {items, dir.string(), Version::Retail, std::nullopt, refusing(std::string(kIndexFileName))}, cancel,
      nullptr);
  ASSERT_FALSE(no_index);
  EXPECT_EQ(no_index.error(), (CommandError{"FILES_OVERWRITE", "choose another file: no"}));
}

// An index that can't be written (refused by the check, past what the disk
// takes or past a size limit) fails the job and leaves none of the files it
// would have listed: no half extraction stays, in a folder made for it or
// one that was there (whose own files stay).
TEST_F(FilesTest, AnIndexThatCannotBeWrittenLeavesNoFilesBehind) {
  const std::vector<ExtractJobItem> items = {{"sys/3", "a.bin", nullptr},
                                             {"sys/3", "b.bin", nullptr},
                                             {"sys/3", "c.bin", nullptr},
                                             {"fe/0", "d.tim", nullptr}};
  // Lets the item files through and turns down the index alone, so the job fails only after the
  // files have been dealt with.
  const auto refuse_index = [](const sfs::path& target) -> std::optional<CommandError> {
    if (target.filename() == kIndexFileName) return CommandError{"FILES_OVERWRITE", "choose another file: no"};
    return std::nullopt;
  };
  enum class Stop { Refused, SizeLimit, FullDisk };
  struct Case {
    std::string folder;
    bool there_before;
    Stop stop;
  };
  // The second column decides what must remain: a folder made by the job disappears with its
  // files, while a folder that was there keeps its own file and loses only what the job wrote.
  const Case cases[] = {{"refused", false, Stop::Refused},
                        {"limit", false, Stop::SizeLimit},
                        {"kept", true, Stop::SizeLimit},
                        {"full", true, Stop::FullDisk}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const sfs::path dir = temp / c.folder;
    if (c.there_before) sfs::create_directories(dir);
    std::atomic<bool> cancel{false};
    CommandResult<ExtractResult> r;
    // The folder's own file is written inside the lambda, because in the full-disk case the lambda
    // runs with the small filesystem in place and the file has to lie on it, where it also takes
    // one of the five pages.
    const auto extract = [&] {
      if (c.there_before) write_bytes(dir / "mine.txt", text_bytes("mine"));
      // A default TargetCheck holds no function, so outside the refusal case nothing is asked and
      // the write itself has to fail.
      r = extract_files(*disc, {items, dir.string(), Version::Retail, std::nullopt,
                                c.stop == Stop::Refused ? TargetCheck(refuse_index) : TargetCheck()},
                        cancel, nullptr);
      ASSERT_FALSE(r);
      if (c.there_before) {
        EXPECT_EQ(folder_names(dir), std::set<std::string>{"mine.txt"});
      } else {
        EXPECT_FALSE(sfs::exists(dir));
      }
    };
    std::string reason;
    if (c.stop == Stop::FullDisk) {
      // Room for the five small files (a page each) and no more: the index
      // meets a full disk.
      if (!testing::with_small_filesystem(dir, 5 * 4096, extract)) continue;  // no small disk can be mounted here
      reason = "No space left on device";
    } else if (c.stop == Stop::SizeLimit) {
      // Each file fits; the index, listing all four, doesn't.
      testing::FileSizeLimit limit(100);
      extract();
      reason = "File too large";
    } else {
      extract();
    }
    // An ASSERT inside the lambda returns from the lambda only, so the result is tested again
    // before its error is read.
    ASSERT_FALSE(r);
    if (c.stop == Stop::Refused) {
      EXPECT_EQ(r.error(), (CommandError{"FILES_OVERWRITE", "choose another file: no"}));
    } else {
      // A failed write names the index's full path and the system's reason, unlike a refusal,
      // whose text is passed on untouched.
      EXPECT_EQ(r.error().code, "IO");
      EXPECT_EQ(r.error().message, "could not write " + (dir / kIndexFileName).string() + ": " + reason);
    }
  }
}

// --- read_replacement and check_replacement

TEST_F(FilesTest, ReplaceRefusalsInRuleOrder) {
  const sfs::path empty = put("empty.bin", Bytes{});
  const sfs::path small = put("small.bin", Bytes(10, 1));
  const sfs::path missing = temp / "missing.bin";
  const sfs::path big = temp / "big.bin";
  write_bytes(big, Bytes{});
  // One byte over the limit. Resizing sets the length without the test having to build 16 MiB in
  // memory.
  sfs::resize_file(big, kMaxReplacementBytes + 1);
  const sfs::path chunkish = temp / "chunk.bin";
  write_bytes(chunkish, Bytes{});
  // One byte short of the 256,000 that a world chunk must have.
  sfs::resize_file(chunkish, 255999);
  struct Case {
    std::string id;
    sfs::path path;
    CommandError error;
  };
  // The order of the rules shows in the paths. The executable and the unknown id are given a
  // missing file and still get their own codes, so the id is judged before the file is opened.
  // Only then come reading errors, the empty file and the size. A ten-byte file for chunk/9999 is
  // answered with the size rule, not as an unknown id.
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
  // The disc holds these 12 bytes followed by zeros up to 2048, and the comparison disregards that
  // padding.
  auto c = check_replacement(*disc, "sys/3", same.string());
  ASSERT_TRUE(c) << c.error().message;
  EXPECT_TRUE(c->same_as_retail);
  EXPECT_EQ(c->file_name, "same.bin");
  EXPECT_EQ(c->bytes, 12u);
  EXPECT_EQ(c->sectors, 1u);
  EXPECT_EQ(c->retail_sectors, 1u);
  // A file without aliases forms a group of itself, so the list isn't empty.
  EXPECT_EQ(c->alias_group, std::vector<std::string>{"sys/3"});
  EXPECT_EQ(c->shape, std::nullopt);
  // The exact text fixes the key names and their order for whoever reads this JSON. The path goes
  // through the JSON writer so that its escaping matches on any temporary folder.
  EXPECT_EQ(json::to_text(*c),
            R"({"id":"sys/3","path":)" + json::to_text(json::Value(same.string())) +
                R"(,"fileName":"same.bin","bytes":12,"sectors":1,"retailSectors":1,"aliasGroup":["sys/3"],)"
                R"("shape":null,"sameAsRetail":true})");

  // The first 12 bytes match and the rest are zeros, but at 2049 bytes the file is one byte longer
  // than the sector on the disc, so it needs 2 sectors and isn't the same.
  Bytes longer(2049, 0);
  std::copy_n("system three", 12, longer.begin());
  auto l = check_replacement(*disc, "sys/3", put("longer.bin", longer).string());
  ASSERT_TRUE(l);
  EXPECT_FALSE(l->same_as_retail);
  EXPECT_EQ(l->sectors, 2u);

  // An npc pack whose first word is not a multiple of 4 is warned about, not refused.
  Bytes npc(64, 0);
  // The first word is 9, which isn't a multiple of 4, so the header test fails and fills in the
  // warning, while the call itself still succeeds.
  store_u32le(npc.data(), 9);
  store_u32le(npc.data() + 4, 32);
  // The check goes through the alias, and the group must still name both ids, because replacing
  // one changes the sectors that the other reads.
  auto n = check_replacement(*disc, "npc/13", put("npc.bin", npc).string());
  ASSERT_TRUE(n);
  EXPECT_EQ(n->shape, "The header doesn't look like an NPC pack (u32 P, u32 D, model table).");
  EXPECT_EQ(n->alias_group, (std::vector<std::string>{"npc/12", "npc/13"}));
  EXPECT_EQ(n->retail_sectors, 2u);

  auto k = check_replacement(*disc, "chunk/5", put("chunk5.bin", Bytes(256000, 0x33)).string());
  ASSERT_TRUE(k) << k.error().message;
  EXPECT_EQ(k->alias_group, std::vector<std::string>{"chunk/5"});
  EXPECT_EQ(k->shape, std::nullopt);
  // 256,000 / 2048 = 125 sectors, although the builder was given only 1000 bytes for this chunk.
  EXPECT_EQ(k->retail_sectors, 125u);
}

// --- extraction

struct Recorded {
  std::vector<progress::DownloadEvent> events;
  // The sink holds a pointer to this object, so the recorder has to outlive the extraction and
  // must not be moved while the sink is in use.
  progress::ProgressSink sink() {
    return [this](const progress::DownloadEvent& e) { events.push_back(e); };
  }
};

TEST_F(FilesTest, ExtractionWritesOnlyInsideItsFolderUnderDistinctNames) {
  // Each item has a name that needs care: parent steps, an absolute path, the same name in other
  // case, the index's own name, a zero byte, an unknown id, the null entry and no name at all. The
  // zero byte needs the explicit length 3, or the string would end after "a".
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
  // Two levels that don't exist yet, so the job has to create the parents as well.
  const sfs::path dir = temp / "out" / "deeper";
  const auto outside_before = folder_names(temp.path());
  std::atomic<bool> cancel{false};
  Recorded rec;
  auto r = extract_files(*disc, {items, dir.string(), Version::Current, std::nullopt}, cancel, rec.sink());
  ASSERT_TRUE(r) << r.error().message;

  // Names are compared without regard to case. TOWN.TIM comes first and keeps its name, so
  // town.tim gets its id put before the extension: town_npc_12.tim. INDEX.JSON clashes with the
  // reserved index name in the same way. The zero byte becomes an underscore, and the empty name
  // is built from the id as fe_0.bin.
  EXPECT_EQ(folder_names(dir), (std::set<std::string>{"escape.bin", "TOWN.TIM", "town_npc_12.tim", "INDEX_sys_3.JSON",
                                                      "a_b", "fe_0.bin", "index.json"}));
  auto outside_after = folder_names(temp.path());
  // The output folder is the one expected newcomer. With it removed, the two listings must agree.
  outside_after.erase("out");
  EXPECT_EQ(outside_after, outside_before);
  // The two unreadable items cost no output file, and each line is the id followed by the message
  // that read_export_bytes gives.
  EXPECT_EQ(r->failed, (std::vector<std::string>{"npc/9999: no npc/9999", "null: the null entry has no sectors"}));
  ASSERT_EQ(r->files.size(), 6u);
  EXPECT_EQ(r->files[1], (ExportedFile{"fe/0", "TOWN.TIM", 36, 1, true, false, "file"}));
  // The staged three bytes are written as they are: staged, not trimmed, and rounded up to 1
  // sector.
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
  // The count is of the items before this one, so the third item shows 2 of 8, together with the
  // name it is written under rather than the one asked for.
  EXPECT_EQ(rec.events[3], progress::DownloadEvent(progress::Progress{0, 2, 8, "town_npc_12.tim"}));
  // The tally has no file name and counts the files written: 8 items less 2 failures.
  EXPECT_EQ(rec.events[9], progress::DownloadEvent(progress::Progress{0, 6, 8, std::nullopt}));
  EXPECT_EQ(rec.events[10], progress::DownloadEvent(progress::StepDone{0, "6 files"}));
  EXPECT_EQ(rec.events[11], progress::DownloadEvent(progress::StepDone{1, std::nullopt}));
  EXPECT_EQ(rec.events[12], progress::DownloadEvent(progress::Finished{}));
}

TEST_F(FilesTest, CancellingBeforeTheFirstItemStillWritesTheIndex) {
  const std::vector<ExtractJobItem> items = {{"sys/3", "a.bin", nullptr}};
  // The flag is set before the call, and it is tested ahead of each item, so nothing is read. The
  // folder and the index are still made.
  std::atomic<bool> cancel{true};
  Recorded rec;
  auto r = extract_files(*disc, {items, (temp / "x").string(), Version::Retail, "Mine"}, cancel, rec.sink());
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->cancelled);
  EXPECT_TRUE(r->files.empty());
  EXPECT_EQ(folder_names(temp / "x"), std::set<std::string>{"index.json"});
  // Compared byte for byte: an empty list stays on one line, and no line feed follows the last
  // brace.
  EXPECT_EQ(file_bytes(temp / "x" / "index.json"),
            text_bytes("{\n  \"tool\": \"Tarnwick\",\n  \"disc\": \"game.bin\",\n  \"version\": \"retail\",\n"
                       "  \"cancelled\": true,\n  \"files\": []\n}"));
  // The call returns a result, yet the last record is a failure with the code CANCELLED. Whoever
  // follows only the records learns of the stop from there. The given title replaces the default
  // one.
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
    // The first item's progress record arrives before that item is done, so the flag goes up with
    // the item in hand. It is still finished, and the test ahead of the second item ends the loop:
    // 1 of 2 files.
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
  // A regular file can't have a folder beneath it, and an empty path names no folder, so both fail
  // at the first step.
  const sfs::path file = put("plain", Bytes{1});
  const std::vector<ExtractJobItem> items = {{"sys/3", "a.bin", nullptr}};
  std::atomic<bool> cancel{false};
  for (const std::string& dir : {(file / "sub").string(), std::string()}) {
    Recorded rec;
    auto r = extract_files(*disc, {items, dir, Version::Current, std::nullopt}, cancel, rec.sink());
    ASSERT_FALSE(r) << dir;
    EXPECT_EQ(r.error().code, "IO");
    EXPECT_TRUE(r.error().message.starts_with("could not create " + dir + ": ")) << r.error().message;
    // Not even the start record was sent, so a progress display is never opened for a job that
    // couldn't begin.
    EXPECT_TRUE(rec.events.empty());
  }
}

// Files are written beside the reading; a file that can't be written is still
// listed among the failures in item order, and the files after it are written.
TEST_F(FilesTest, FilesThatCannotBeWrittenAreListedInItemOrder) {
  const sfs::path dir = temp / "some";
  sfs::create_directories(dir / "blocked.tim" / "inside");  // a folder where a file would go
  // Two failures of different origin next to each other: the first appears on writing, the second
  // already on reading. The list must keep the items' order whichever becomes known first.
  std::vector<ExtractJobItem> items = {
      {"sys/3", "a.bin", nullptr},
      {"fe/0", "blocked.tim", nullptr},
      {"npc/9999", "gone.bin", nullptr},
  };
  // Large and small files alternate, 256,000 bytes for chunk/5 and 2 sectors for npc/12, so writer
  // threads may finish out of order while the results must not.
  for (int i = 0; i < 40; ++i) items.push_back({i % 2 ? "npc/12" : "chunk/5", fmt::format("c{}.bin", i), nullptr});
  std::atomic<bool> cancel{false};
  auto r = extract_files(*disc, {items, dir.string(), Version::Current, std::nullopt}, cancel, nullptr);
  ASSERT_TRUE(r) << r.error().message;
  ASSERT_EQ(r->failed.size(), 2u);
  EXPECT_TRUE(r->failed[0].starts_with("fe/0: could not write " + (dir / "blocked.tim").string() + ": "))
      << r->failed[0];
  EXPECT_EQ(r->failed[1], "npc/9999: no npc/9999");
  // 43 items less the two failures.
  ASSERT_EQ(r->files.size(), 41u);
  EXPECT_EQ(r->files[0].path, "a.bin");
  for (int i = 0; i < 40; ++i) {
    // Position 0 is a.bin, so file c0.bin is at 1. The failed items leave no gap in the list.
    const ExportedFile& f = r->files[static_cast<std::size_t>(i) + 1];
    EXPECT_EQ(f.path, fmt::format("c{}.bin", i));
    auto again = read_export_bytes(*disc, f.id, nullptr);
    ASSERT_TRUE(again);
    EXPECT_EQ(file_bytes(dir / f.path), again->bytes) << f.path;
  }
  // The folder in the way is left as it was, with its content.
  EXPECT_TRUE(sfs::is_directory(dir / "blocked.tim" / "inside"));
}

// --- whole discs

// Opens a built image written under `folder` the way the editor does.
std::unique_ptr<fs::OpenDisc> open_built(const testing::BuiltDisc& built, const sfs::path& folder,
                                         testing::WrittenDisc& written) {
  // Any step that fails gives a null pointer, which the caller must test. The paths of the written
  // image are handed back through the last parameter.
  sfs::create_directories(folder);
  written = built.write(folder);
  auto image = disc::DiscImage::open(written.bin);
  if (!image) return nullptr;
  auto volume = iso9660::read_pvd(*image);
  auto exe = release::open_release(*image);
  if (!volume || !exe) return nullptr;
  auto table = fs::read_file_table(*exe, image->sector_count());
  if (!table) return nullptr;
  return std::make_unique<fs::OpenDisc>(fs::OpenDisc{std::move(*image), std::move(*volume), std::move(*exe),
                                                     std::make_shared<const fs::FileTable>(std::move(*table)),
                                                     std::nullopt});
}

Bytes padded(Bytes bytes, std::size_t sectors) {
  // Fills with zeros up to whole sectors, as on the disc. The sector count must cover the bytes,
  // since resizing to less would cut them.
  bytes.resize(sectors * 2048, 0);
  return bytes;
}

// Every row of the table holds a file (the builder's filler where a test gave
// none), so extracting every entry covers every kind's path.
class WholeDiscTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A header with a first word that is a multiple of 4, followed by a running pattern, so bytes
    // that were moved or swapped would show. 5000 bytes take 3 sectors.
    Bytes npc(5000, 0);
    store_u32le(npc.data(), 16);
    store_u32le(npc.data() + 4, 4000);
    for (std::size_t i = 8; i < npc.size(); ++i) npc[i] = static_cast<std::uint8_t>(i * 7);
    built = DiscBuilder()
                .file("fe/0", small_tim())
                .file("npc/12", npc)
                .alias("npc/13", "npc/12")
                .file("movie/0", Bytes(3 * 2048, 0x77))
                .file("sys/3", Bytes(70000, 0xA5))
                .chunk(2, Bytes(256000, 0x3C))
                .iso_file("README.TXT", text_bytes("read me"))
                .build();
    disc = open_built(built, temp / "disc", written);
    ASSERT_TRUE(disc);
    // The null row has no sectors and would only add a failure. Slashes in the ids become
    // underscores, so the names asked for are already plain file names.
    for (const fs::FileEntry& e : disc->table->entries) {
      if (e.kind == fs::FileKind::Null) continue;
      std::string name = e.id;
      std::replace(name.begin(), name.end(), '/', '_');
      items.push_back({e.id, name + ".bin", nullptr});
    }
    // The executable, the world chunk and a plain ISO file have forms of id of their own, so they
    // are added by hand to take those paths too.
    items.push_back({"exe", "boot.exe", nullptr});
    items.push_back({"chunk/2", "chunk_002.bin", nullptr});
    const testing::Extent readme = built.iso_files.at("README.TXT");
    items.push_back({fmt::format("lba:{}:{}", readme.lba, readme.size), "README.TXT", nullptr});
  }

  // What the builder put on the disc for an item, as an export writes it
  // before any trimming: whole sectors of user data, or a movie's Form 2 sectors.
  Bytes expected(const std::string& id) const {
    // The executable is padded to its sectors like a game file. The extent of README.TXT is given
    // by its byte length, so its 7 bytes come back without padding.
    if (id == "exe") return padded(built.exe, built.exe_extent.sectors);
    if (id == "chunk/2") return Bytes(256000, 0x3C);
    if (id.starts_with("lba:")) return text_bytes("read me");
    const testing::Extent extent = built.game_files.at(id);
    return padded(built.game_bytes.at(id), extent.sectors);
  }

  testing::TempDir temp;
  testing::BuiltDisc built;
  testing::WrittenDisc written;
  std::unique_ptr<fs::OpenDisc> disc;
  std::vector<ExtractJobItem> items;
};

TEST_F(WholeDiscTest, ExtractingEveryFileMatchesTheBuildersBytes) {
  const sfs::path dir = temp / "all";
  std::atomic<bool> cancel{false};
  auto r = extract_files(*disc, {items, dir.string(), Version::Retail, std::nullopt}, cancel, nullptr);
  ASSERT_TRUE(r) << r.error().message;
  // The streamed part is evaluated only when the expectation fails, so front() isn't called on an
  // empty list.
  EXPECT_TRUE(r->failed.empty()) << r->failed.front();
  ASSERT_EQ(r->files.size(), items.size());

  std::set<std::string> names{"index.json"};
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const ExportedFile& f = r->files[i];
    const std::string& id = items[i].id;
    // Results are matched to items by position, which holds only because nothing failed and the
    // order is kept.
    ASSERT_EQ(f.id, id);
    names.insert(f.path);
    total += f.bytes;
    const Bytes out = file_bytes(dir / f.path);
    ASSERT_EQ(out.size(), f.bytes) << id;
    const Bytes want = expected(id);
    if (f.layout == "str") {
      // Subheader, then the sector's 2048 bytes of data, for each sector.
      ASSERT_EQ(out.size(), want.size() / 2048 * 2336) << id;
      for (std::size_t s = 0; s < want.size() / 2048; ++s) {
        // Each exported sector begins with an 8-byte subheader, so the data of sector s starts at
        // s * 2336 + 8. For three sectors, 6144 bytes of data become 7008 bytes of export.
        ASSERT_TRUE(std::equal(want.begin() + s * 2048, want.begin() + (s + 1) * 2048, out.begin() + s * 2336 + 8))
            << id << " sector " << s;
      }
      continue;
    }
    // Trimming may only drop the zero padding after the builder's bytes.
    ASSERT_LE(out.size(), want.size()) << id;
    EXPECT_TRUE(std::equal(out.begin(), out.end(), want.begin())) << id;
    EXPECT_TRUE(std::all_of(want.begin() + static_cast<std::ptrdiff_t>(out.size()), want.end(),
                            [](std::uint8_t b) { return b == 0; }))
        << id;
    // The flag has to tell the truth in both directions: set when bytes were dropped, clear when
    // the file came out whole.
    EXPECT_EQ(f.trimmed, out.size() < want.size()) << id;
    if (id == "fe/0") {
      EXPECT_EQ(out, small_tim());
    }
    if (id == "sys/3") {
      // 70,000 bytes reach into the 35th sector (34 * 2048 = 69,632), and without a layout rule
      // the file keeps all 35.
      EXPECT_EQ(out.size(), 35u * 2048);
    }
  }
  EXPECT_EQ(r->bytes, total);
  EXPECT_EQ(folder_names(dir), names);

  // index.json lists exactly what the result lists.
  const Bytes index = file_bytes(dir / "index.json");
  // Reading the file back with the same record type shows that the re-indented text is still valid
  // JSON with the same content.
  auto parsed = json::from_text<ExtractIndex>(std::string_view(reinterpret_cast<const char*>(index.data()), index.size()));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->files, r->files);
  EXPECT_EQ(parsed->version, Version::Retail);
  EXPECT_FALSE(parsed->cancelled);
}

TEST_F(WholeDiscTest, CancellingPartWayLeavesOnlyWholeFiles) {
  const sfs::path dir = temp / "part";
  std::atomic<bool> cancel{false};
  constexpr std::uint64_t kStopAt = 7;
  progress::ProgressSink sink = [&](const progress::DownloadEvent& e) {
    // Item records carry a file name and the tally doesn't, so the name is tested first. A count
    // of 7 belongs to the eighth item, which is still finished, hence 8 files.
    if (auto* p = std::get_if<progress::Progress>(&e); p && p->detail && p->done == kStopAt) cancel.store(true);
  };
  auto r = extract_files(*disc, {items, dir.string(), Version::Current, std::nullopt}, cancel, sink);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_TRUE(r->cancelled);
  // The item in hand when the flag was set is finished; none after it is begun.
  ASSERT_EQ(r->files.size(), kStopAt + 1);

  // The folder holds the listed files, each whole, and the index: no partial
  // or temporary file is left behind.
  std::set<std::string> names{"index.json"};
  for (const ExportedFile& f : r->files) {
    names.insert(f.path);
    // Reading each entry again gives the full content to compare with, so a file cut short by the
    // cancel would be noticed.
    auto again = read_export_bytes(*disc, f.id, nullptr);
    ASSERT_TRUE(again);
    EXPECT_EQ(file_bytes(dir / f.path), again->bytes) << f.id;
  }
  EXPECT_EQ(folder_names(dir), names);
  const Bytes index = file_bytes(dir / "index.json");
  auto parsed = json::from_text<ExtractIndex>(std::string_view(reinterpret_cast<const char*>(index.data()), index.size()));
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(parsed->cancelled);
  EXPECT_EQ(parsed->files, r->files);
}

// Directory records may carry any bytes as names. Extracting the root's files
// under the names the disc gives them must keep every file inside the folder.
TEST(HostileIsoNames, ExtractionStaysInsideItsFolder) {
  // The last string is written in two pieces because B is a hexadecimal digit and would otherwise
  // be taken into the \x1f escape.
  const std::vector<std::string> hostile = {
      "../../ESCAPE.BIN", "/tmp/ABSOLUTE.BIN", "..\\..\\BACK.BIN", "C:\\WIN\\X.DLL", "..", ".", "./../DOTS",
      "SUB/../../UP.BIN", "NUL", "A\x01\x1f" "B.BIN"};
  DiscBuilder builder;
  std::vector<std::string> placeholders;
  for (std::size_t i = 0; i < hostile.size(); ++i) {
    // Same length as the hostile name, then renamed in the root's records.
    std::string placeholder = fmt::format("H{}", i);
    // The length must stay equal so that the directory record keeps its size when renamed. For "."
    // the placeholder "H5" is cut to "H", for ".." it stays "H4", and longer ones are filled with
    // X, so they remain distinct.
    placeholder.resize(hostile[i].size(), 'X');
    placeholders.push_back(placeholder);
    // The number makes each content different, so a file written under another's name is detected.
    builder.iso_file(placeholder, text_bytes("payload " + std::to_string(i)));
  }
  testing::BuiltDisc built = builder.build();
  for (std::size_t i = 0; i < hostile.size(); ++i) {
    // The ;1 is the version suffix of ISO 9660 file names, which the records hold after the name.
    built = testing::rename_root_record(built, placeholders[i] + ";1", hostile[i] + ";1");
  }

  testing::TempDir temp;
  // The folder lies three levels down, so a name with two parent steps would land in "a", still
  // under the temporary folder where the listing below finds it.
  const sfs::path jail = temp / "a" / "b" / "jail";
  sfs::create_directories(jail);
  testing::WrittenDisc written;
  auto disc = open_built(built, temp / "disc", written);
  ASSERT_TRUE(disc);
  auto root = iso9660::read_iso_directory(disc->image, disc->volume.root_lba, disc->volume.root_size);
  ASSERT_TRUE(root);

  std::vector<ExtractJobItem> items;
  std::map<std::string, Bytes> want;  // id -> bytes
  for (const iso9660::IsoDirEntry& e : *root) {
    if (e.is_dir) continue;
    // Addressing a file by sector and size avoids its name altogether, so the name matters only
    // for the output file.
    const std::string id = fmt::format("lba:{}:{}", e.lba, e.size);
    items.push_back({id, e.name, nullptr});
    want[id] = *disc->image.read_sectors(e.lba, 0, e.size);
  }
  // The disc really lists the hostile names.
  std::set<std::string> listed;
  // Without this the test could pass for the wrong reason, if renaming or reading the directory
  // had already altered the names.
  for (const auto& item : items) listed.insert(item.name);
  for (const std::string& h : hostile) EXPECT_TRUE(listed.count(h)) << h;

  auto tree = [&] {
    std::set<std::string> all;
    for (const auto& e : sfs::recursive_directory_iterator(temp.path())) all.insert(e.path().string());
    return all;
  };
  const auto before = tree();
  // This path lies outside the listed tree, so it is looked at separately. It may exist
  // beforehand, so only a change counts.
  const bool absolute_before = sfs::exists("/tmp/ABSOLUTE.BIN");
  std::atomic<bool> cancel{false};
  auto r = extract_files(*disc, {items, jail.string(), Version::Retail, std::nullopt}, cancel, nullptr);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_TRUE(r->failed.empty());
  ASSERT_EQ(r->files.size(), items.size());

  // Only plain files directly inside the folder are new.
  auto after = tree();
  // What remains is what the extraction added, folders included, and it must equal the index plus
  // the listed files.
  for (const std::string& p : before) after.erase(p);
  std::set<std::string> expected_new{(jail / "index.json").string()};
  for (const ExportedFile& f : r->files) {
    // Both kinds of separator are ruled out, since the names use backslashes as well as slashes.
    EXPECT_EQ(f.path.find_first_of("/\\"), std::string::npos) << f.path;
    EXPECT_NE(f.path, ".");
    EXPECT_NE(f.path, "..");
    expected_new.insert((jail / f.path).string());
    EXPECT_TRUE(sfs::is_regular_file(jail / f.path)) << f.path;
    EXPECT_EQ(file_bytes(jail / f.path), want.at(f.id)) << f.path;
  }
  EXPECT_EQ(after, expected_new);
  EXPECT_EQ(sfs::exists("/tmp/ABSOLUTE.BIN"), absolute_before);

  // Each hostile name is cut to its last component and made a plain file name.
  const std::map<std::string, std::string> made = {
      {"../../ESCAPE.BIN", "ESCAPE.BIN"}, {"C:\\WIN\\X.DLL", "X.DLL"}, {"SUB/../../UP.BIN", "UP.BIN"},
      {"A\x01\x1f" "B.BIN", "A__B.BIN"}};
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (auto m = made.find(items[i].name); m != made.end()) {
      EXPECT_EQ(r->files[i].path, m->second);
    }
    // Nothing usable is left of these two names, so the id takes their place with its colons
    // replaced: an id lba:30:9 would give lba_30_9.bin.
    if (items[i].name == ".." || items[i].name == ".") {
      std::string fallback = items[i].id;
      std::replace(fallback.begin(), fallback.end(), ':', '_');
      EXPECT_EQ(r->files[i].path, fallback + ".bin");
    }
  }
}

TEST(IndentJson, KeepsStringsAndEmptyContainers) {
  // The string value holds a comma, braces, a colon, a bracket and an escaped quote. None of them
  // may start a new line, and the escaped quote must not end the string. Outside strings, a colon
  // gets a space after it and each level adds two spaces.
  EXPECT_EQ(indent_json(R"({"a":[],"b":{},"c":"x,{:}\"]","d":[1,{"e":null}]})"),
            "{\n  \"a\": [],\n  \"b\": {},\n  \"c\": \"x,{:}\\\"]\",\n  \"d\": [\n    1,\n    {\n      \"e\": null\n"
            "    }\n  ]\n}");
}

}  // namespace
}  // namespace tw::core::files
