/*
 * Checks the file readers against a 600-sector in-memory image whose sectors carry their own LBA,
 * so a test can tell from the bytes which sector was read. A six-row table supplies a plain file,
 * an empty one, an alias group and a world archive that can be left out. The tests go from
 * read_disc_file through the chunk slots and alias groups to the readers that take staged files,
 * and end with the comparison of two staged maps. Each test builds its own fixture, so nothing
 * carries over.
 */
#include "tw-core/fs/read_file.hpp"

#include <gtest/gtest.h>

#include "tw-core/fs/open_disc.hpp"
#include "tw-core/testing/memory_image.hpp"

namespace tw::core::fs {
namespace {

// With the archive at 90, slot 3 covers sectors 465 to 589 and is the last that fits; slot 4 would
// run from 590 to 714, and slot 5 starts at 715.
constexpr std::uint32_t kImageSectors = 600;
constexpr std::uint32_t kWorldLba = 90;  // slot 4 straddles the image end, slot 5 lies past it

// Every sector's user data starts with its LBA and is filled with its low byte.
Bytes patterned_image() {
  // Raw bytes outside the user data stay 0xEE, so a read that used the wrong offset within a
  // sector would not find the stamp.
  Bytes b(std::size_t{kImageSectors} * disc::kRawSectorSize, 0xEE);
  for (std::uint32_t s = 0; s < kImageSectors; ++s) {
    std::uint8_t* user = b.data() + std::size_t{s} * disc::kRawSectorSize + disc::kUserDataOffset;
    std::fill_n(user, disc::kUserDataSize, static_cast<std::uint8_t>(s));
    // Must follow the fill, which would overwrite it. The stamp is needed because the fill byte
    // repeats every 256 sectors.
    store_u32le(user, s);
  }
  return b;
}

// Needs four bytes at the offset, and gives an LBA only where a sector's user data begins.
std::uint32_t lba_at(const Bytes& file, std::size_t offset) { return load_u32le(file.data() + offset); }

// The alias list holds the other rows of the group, not the entry's own index.
FileEntry entry(std::string id, std::uint16_t global, std::uint32_t lba, std::uint32_t sectors,
                std::vector<std::uint16_t> aliases = {}) {
  FileEntry e;
  e.id = std::move(id);
  e.global = global;
  e.lba = lba;
  e.sectors = sectors;
  e.aliases = std::move(aliases);
  return e;
}

// Each row's global index equals its position. Rows 2, 4 and 5 share the two sectors at LBA 20 and
// name each other as aliases. Without the world archive, row 3 is renamed and not dropped, so the
// other indices hold.
FileTable sample_table(bool with_world = true) {
  FileTable t;
  t.entries = {
      entry("movie/0", 0, 10, 3),
      entry("null", 1, 0, 0),
      entry("sys/0", 2, 20, 2, {4, 5}),
      entry(with_world ? "world" : "sys/1", 3, kWorldLba, 500),
      entry("sys/2", 4, 20, 2, {2, 5}),
      entry("sys/3", 5, 20, 2, {2, 4}),
  };
  return t;
}

struct Fixture {
  Fixture(bool with_world = true) {
    auto image = testing::image_from_bytes(patterned_image());
    // EXPECT and not ASSERT, because a fatal assertion returns from the function and cannot be
    // used in a constructor.
    EXPECT_TRUE(image.has_value());
    // These bytes are not placed in the image, so a correct "exe" read must come from the open
    // disc itself.
    Bytes exe_bytes(4096, 0x42);
    disc = std::make_unique<OpenDisc>(OpenDisc{
        .image = std::move(*image),
        .volume = {},
        .exe = release::BootExe{.bytes = exe_bytes, .layout = nullptr},
        .table = std::make_shared<const FileTable>(sample_table(with_world)),
        .fingerprint = std::nullopt,
    });
  }
  std::unique_ptr<OpenDisc> disc;
};

// Each call makes a new buffer, so two calls with equal bytes have to be compared by content and
// not by pointer.
SharedBytes shared(Bytes b) { return std::make_shared<const Bytes>(std::move(b)); }

TEST(ReadDiscFile, TableIdsAndTheExecutable) {
  Fixture f;
  auto exe = read_disc_file(*f.disc, "exe");
  ASSERT_TRUE(exe.has_value());
  EXPECT_EQ(*exe, f.disc->exe.bytes);

  auto movie = read_disc_file(*f.disc, "movie/0");
  ASSERT_TRUE(movie.has_value());
  ASSERT_EQ(movie->size(), 3u * 2048);
  EXPECT_EQ(lba_at(*movie, 0), 10u);
  EXPECT_EQ(lba_at(*movie, 2 * 2048), 12u);
  // Byte 100 lies beyond the four-byte stamp, so it shows the fill value of sector 12.
  EXPECT_EQ((*movie)[2 * 2048 + 100], 12);

  // An empty row is a success with no bytes, not an unknown entry.
  EXPECT_EQ(read_disc_file(*f.disc, "null")->size(), 0u);
}

TEST(ReadDiscFile, ChunkSlotsOfTheWorldArchive) {
  Fixture f;
  auto slot0 = read_disc_file(*f.disc, "chunk/0");
  ASSERT_TRUE(slot0.has_value());
  ASSERT_EQ(slot0->size(), 256000u);
  EXPECT_EQ(lba_at(*slot0, 0), kWorldLba);
  // The slot's last sector, which proves that all 125 were read in order.
  EXPECT_EQ(lba_at(*slot0, 124 * 2048), kWorldLba + 124);

  auto slot2 = read_disc_file(*f.disc, "chunk/2");
  ASSERT_TRUE(slot2.has_value());
  EXPECT_EQ(lba_at(*slot2, 0), kWorldLba + 250);
  // A plus sign and a leading zero are accepted and name the same slot.
  EXPECT_EQ(read_disc_file(*f.disc, "chunk/+2"), slot2);
  EXPECT_EQ(read_disc_file(*f.disc, "chunk/02"), slot2);

  // A new-area slot past the image reads as zeros; a retail one fails.
  auto fresh = read_disc_file(*f.disc, "chunk/2499");
  ASSERT_TRUE(fresh.has_value());
  EXPECT_EQ(*fresh, Bytes(256000, 0));
  // Slot 1400 would start at 90 + 125 * 1400 = 175090, far beyond the 600 sectors.
  EXPECT_EQ(read_disc_file(*f.disc, "chunk/1400").value(), Bytes(256000, 0));
  ASSERT_TRUE(read_disc_file(*f.disc, "chunk/3").has_value());
  auto straddles = read_disc_file(*f.disc, "chunk/4");
  ASSERT_FALSE(straddles.has_value());
  // The slot starts inside the image at 590, so the error names the first sector that is absent,
  // 600.
  EXPECT_EQ(straddles.error(),
            (CommandError{"SECTOR_OUT_OF_RANGE", "sector 600 is past the end of the image (600 sectors)"}));
  auto past = read_disc_file(*f.disc, "chunk/5");
  ASSERT_FALSE(past.has_value());
  // Here the start itself is outside, so the error names it: 90 + 125 * 5 = 715.
  EXPECT_EQ(past.error().message, "sector 715 is past the end of the image (600 sectors)");
}

TEST(ReadDiscFile, RefusedIds) {
  Fixture f;
  // Ids are case-sensitive. 524 and 1327 are the two ends of the gap between the retail and
  // new-area slots, and 4294967296 would become slot 0 if the number wrapped at 32 bits.
  for (std::string_view id : {"EXE", "chunk/524", "chunk/1327", "chunk/2500", "chunk/", "chunk/-1", "chunk/+",
                              "chunk/4294967296", "npc/9", "", "Movie/0"}) {
    auto r = read_disc_file(*f.disc, id);
    ASSERT_FALSE(r.has_value()) << id;
    EXPECT_EQ(r.error(), (CommandError{"TABLE_UNKNOWN_ENTRY", "no " + std::string(id)}));
  }
  Fixture no_world(false);
  EXPECT_EQ(read_disc_file(*no_world.disc, "chunk/0").error(),
            (CommandError{"TABLE_UNKNOWN_ENTRY", "no world archive"}));
  // Without the archive, an invalid number is still reported as the bad id, because the name is
  // checked first.
  EXPECT_EQ(read_disc_file(*no_world.disc, "chunk/600").error().message, "no chunk/600");
}

TEST(ReadChunkSlot, SlotsByNumber) {
  Fixture f;
  const FileTable& table = *f.disc->table;
  const disc::DiscImage& image = f.disc->image;
  EXPECT_EQ(lba_at(read_chunk_slot(image, table, 2).value(), 0), kWorldLba + 250);
  EXPECT_EQ(read_chunk_slot(image, table, 1328).value(), Bytes(256000, 0));  // past the image: nothing written yet
  struct Case {
    std::uint32_t n;
    bool world;
    std::string_view message;
  };
  // Pairs a number with the presence of the archive. 523 is the last retail slot, so it passes the
  // number check and fails only on the image: 90 + 125 * 523 = 65465. In the last row the number
  // is invalid too, but the missing archive is reported first.
  const Case cases[] = {
      {523, true, "sector 65465 is past the end of the image (600 sectors)"},  // a slot, read
      {524, true, "chunk/524 was not found on the disc"},
      {1327, true, "chunk/1327 was not found on the disc"},
      {2500, true, "chunk/2500 was not found on the disc"},
      {4294967295u, true, "chunk/4294967295 was not found on the disc"},
      {0, false, "world was not found on the disc"},
      {2500, false, "world was not found on the disc"},
  };
  Fixture no_world(false);
  for (const Case& c : cases) {
    const Fixture& d = c.world ? f : no_world;
    auto r = read_chunk_slot(d.disc->image, *d.disc->table, c.n);
    ASSERT_FALSE(r.has_value()) << c.n;
    EXPECT_EQ(r.error().message(), c.message) << c.n;
  }
}

TEST(FileAliasIds, GroupInRowOrder) {
  Fixture f;
  const std::vector<std::string> group = {"sys/0", "sys/2", "sys/3"};
  // Any member of the group gives the same list, in row order.
  EXPECT_EQ(file_alias_ids(*f.disc, "sys/3"), group);
  EXPECT_EQ(file_alias_ids(*f.disc, "sys/0"), group);
  EXPECT_EQ(file_alias_ids(*f.disc, "movie/0"), std::vector<std::string>{"movie/0"});
  // Chunk ids and "exe" have no table row, so they come back alone.
  EXPECT_EQ(file_alias_ids(*f.disc, "chunk/12"), std::vector<std::string>{"chunk/12"});
  EXPECT_EQ(file_alias_ids(*f.disc, "exe"), std::vector<std::string>{"exe"});
}

TEST(CoreReaders, TableFileAndNamedFile) {
  Fixture f;
  const FileTable& table = *f.disc->table;
  const disc::DiscImage& image = f.disc->image;
  EXPECT_EQ(read_table_file(image, table, "chunk/1").value(), read_disc_file(*f.disc, "chunk/1").value());
  EXPECT_EQ(read_table_file(image, table, "chunk/2000").value(), Bytes(256000, 0));
  // Two ids of one alias group read the same sectors.
  EXPECT_EQ(read_table_file(image, table, "sys/2").value(), read_disc_file(*f.disc, "sys/0").value());
  // "exe" is refused here, since this reader knows only table rows and chunk slots.
  for (std::string_view id : {"chunk/x", "chunk/600", "exe", "nothing"}) {
    auto r = read_table_file(image, table, id);
    ASSERT_FALSE(r.has_value()) << id;
    EXPECT_EQ(r.error().code(), "DISC_FILE_NOT_FOUND");
    EXPECT_EQ(r.error().message(), std::string(id) + " was not found on the disc");
  }
  Fixture no_world(false);
  EXPECT_EQ(read_table_file(no_world.disc->image, *no_world.disc->table, "chunk/0").error().message(),
            "world was not found on the disc");

  // Staging goes by id, not by sectors: sys/2 is replaced, while its alias sys/3 still reads 4096
  // bytes from the disc.
  overlay::StagedFiles staged{{"sys/2", shared({1, 2, 3})}, {"exe", shared({9})}};
  EXPECT_EQ(read_named_file(image, table, &staged, "sys/2").value(), (Bytes{1, 2, 3}));
  EXPECT_EQ(read_named_file(image, table, &staged, "exe").value(), (Bytes{9}));
  EXPECT_EQ(read_named_file(image, table, &staged, "sys/3").value().size(), 2u * 2048);
  // A null staged map means nothing is staged, so "exe" falls through to the table and is not
  // found.
  EXPECT_EQ(read_named_file(image, table, nullptr, "exe").error().code(), "DISC_FILE_NOT_FOUND");

  DiscView view{image, table, &staged};
  EXPECT_EQ(read_game_file(view, "sys/2").value(), (Bytes{1, 2, 3}));
  EXPECT_EQ(lba_at(read_game_file(view, "movie/0").value(), 2048), 11u);
  // The same id succeeds through read_table_file; this reader does not resolve chunk slots.
  EXPECT_EQ(read_game_file(view, "chunk/0").error().message(), "chunk/0 was not found on the disc");
}

TEST(CoreReaders, SizesAndRanges) {
  Fixture f;
  const FileTable& table = *f.disc->table;
  const disc::DiscImage& image = f.disc->image;
  Bytes fifty(50);
  for (std::size_t i = 0; i < fifty.size(); ++i) fifty[i] = static_cast<std::uint8_t>(i);
  overlay::StagedFiles staged{{"sys/0", shared(fifty)}};

  EXPECT_EQ(game_file_size(table, &staged, "sys/0").value(), 50u);
  // The alias sys/2 keeps its table size of two sectors although sys/0 is staged with 50 bytes.
  EXPECT_EQ(game_file_size(table, &staged, "sys/2").value(), 4096u);
  EXPECT_EQ(game_file_size(table, nullptr, "null").value(), 0u);
  EXPECT_EQ(game_file_size(table, &staged, "chunk/0").error().message(), "chunk/0 was not found on the disc");

  auto part = read_game_file_range(image, table, &staged, "sys/0", 10, 100);
  // Only 40 bytes remain after offset 10, so the request for 100 is cut short without an error.
  EXPECT_EQ(*part, Bytes(fifty.begin() + 10, fifty.end()));
  EXPECT_TRUE(read_game_file_range(image, table, &staged, "sys/0", 60, 100)->empty());
  // Starts exactly at the end with the largest length, where adding the two unclamped would
  // overflow.
  EXPECT_TRUE(read_game_file_range(image, table, &staged, "sys/0", 50, UINT64_MAX)->empty());

  // movie/0: sectors 10 to 12.
  auto across = read_game_file_range(image, table, nullptr, "movie/0", 2048 - 2, 8);
  // The range crosses a sector border: two fill bytes from sector 10, then the stamp of sector 11
  // at offset 2, then two of its fill bytes.
  ASSERT_EQ(across->size(), 8u);
  EXPECT_EQ((*across)[0], 10);
  EXPECT_EQ(lba_at(*across, 2), 11u);
  auto tail = read_game_file_range(image, table, nullptr, "movie/0", 3 * 2048 - 5, UINT64_MAX);
  EXPECT_EQ(tail->size(), 5u);
  EXPECT_TRUE(read_game_file_range(image, table, nullptr, "movie/0", 3 * 2048, 1)->empty());
  // An offset far past the end is an empty success, while an unknown id is an error.
  EXPECT_TRUE(read_game_file_range(image, table, nullptr, "movie/0", UINT32_MAX, UINT64_MAX)->empty());
  EXPECT_EQ(read_game_file_range(image, table, nullptr, "movie/9", 0, 1).error().code(), "DISC_FILE_NOT_FOUND");
}

TEST(DiffOverrideNames, ListsChangedAddedAndRemovedIdsSorted) {
  // One buffer used in both maps takes the pointer shortcut; "a/1" has equal bytes in separate
  // buffers and must be compared by content.
  const SharedBytes same = shared({1, 2, 3});
  overlay::StagedFiles a{{"b", same}, {"a/1", shared({1})}, {"a", shared({5})}, {"c", shared({1, 2})},
                         {"e", shared({7})}};
  // "a" differs at equal length and "c" only by a trailing zero. "d" is listed although it is
  // empty, because its id is in one map only.
  overlay::StagedFiles b{{"b", same}, {"a/1", shared({1})}, {"a", shared({6})}, {"c", shared({1, 2, 0})},
                         {"d", shared({})}};
  EXPECT_EQ(diff_override_names(a, b), (std::vector<std::string>{"a", "c", "d", "e"}));
  // Swapping the maps gives the same list, since an added id and a removed one are treated alike.
  EXPECT_EQ(diff_override_names(b, a), (std::vector<std::string>{"a", "c", "d", "e"}));
  EXPECT_TRUE(diff_override_names(a, a).empty());
  EXPECT_EQ(diff_override_names({}, a).size(), a.size());
}

}  // namespace
}  // namespace tw::core::fs
