// Whole road from a built game image: boot executable, file table, reads by id.

#include <gtest/gtest.h>

#include "tw-core/fs/open_disc.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/iso9660/volume.hpp"
#include "tw-core/release/open_release.hpp"
#include "tw-core/testing/disc_builder.hpp"
#include "tw-core/testing/release_images.hpp"

namespace tw::core::fs {
namespace {

using release::ReleaseId;
using testing::BuiltDisc;
using testing::DiscBuilder;

// Hooks the table placement in before each TEST_F body, so it is set before any image is built or
// opened.
class GameDisc : public ::testing::Test {
 protected:
  void SetUp() override { testing::place_tables_by_builtin_layouts(); }
};

// Opens a built image step by step and hands back the first failing step's error unchanged, which
// lets the broken-table test compare the code and sentence directly. The fingerprint stays empty,
// so disc_key would use the image's open serial.
Result<OpenDisc> open(const BuiltDisc& built) {
  auto image = built.memory_image();
  if (!image) return std::unexpected(image.error());
  auto volume = iso9660::read_pvd(*image);
  if (!volume) return std::unexpected(volume.error());
  auto exe = release::open_release(*image);
  if (!exe) return std::unexpected(exe.error());
  // The table reader needs both the executable and the sector count, so it runs before the return
  // moves those objects away.
  auto table = read_file_table(*exe, image->sector_count());
  if (!table) return std::unexpected(table.error());
  return OpenDisc{std::move(*image), std::move(*volume), std::move(*exe),
                  std::make_shared<const FileTable>(std::move(*table)), std::nullopt};
}

Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// The disc gives whole sectors: the bytes put there, then zero padding.
Bytes padded(const Bytes& bytes, std::uint32_t sectors) {
  // Works on a copy. A 5000-byte file in 3 sectors becomes 6144 bytes, the last 1144 of them zero;
  // with 0 sectors the result is empty.
  Bytes out = bytes;
  out.resize(std::size_t{sectors} * disc::kUserDataSize, 0);
  return out;
}

TEST_F(GameDisc, EveryIdReadsBackWhatWasPutThere) {
  for (ReleaseId r : release::kAllReleases) {
    SCOPED_TRACE(std::string(release::release_id_text(r)));
    // 5000 is not a multiple of 2048, so this file takes three sectors and its last one is only
    // partly filled.
    Bytes big(5000);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 13);
    // 256000 is exactly 125 sectors of 2048, so this slot has no padding and can be compared as it
    // is.
    Bytes chunk7(256000, 0x77);
    const BuiltDisc built = DiscBuilder(r)
                                .file("sys/3", text("system three"))
                                .file("npc/12", big)
                                .file("enemy/111", text("last row"))
                                .file("ovr/25", text("overlay"))
                                .alias("npc/13", "npc/12")
                                .alias("npc/40", "npc/12")
                                .alias("bgm/0", "sys/3")
                                .chunk(0, text("slot zero"))
                                .chunk(7, chunk7)
                                .build();
    auto disc = open(built);
    ASSERT_TRUE(disc.has_value()) << disc.error().message();
    const FileTable& table = *disc->table;
    ASSERT_EQ(table.entries.size(), release::release_info(r).table_len);
    EXPECT_EQ(table.release, r);

    for (const auto& [id, extent] : built.game_files) {
      const FileEntry* e = find_file_entry(table, id);
      ASSERT_NE(e, nullptr) << id;
      // An empty file is expected at LBA 0 in the table, whatever place the builder noted for it.
      EXPECT_EQ(e->lba, extent.sectors == 0 ? 0 : extent.lba) << id;
      EXPECT_EQ(e->sectors, extent.sectors) << id;
      auto bytes = read_disc_file(*disc, id);
      ASSERT_TRUE(bytes.has_value()) << id << ": " << bytes.error().message;
      // Ids without given bytes are still checked for their extent and for a read that succeeds.
      if (auto given = built.game_bytes.find(id); given != built.game_bytes.end()) {
        EXPECT_EQ(*bytes, padded(given->second, extent.sectors)) << id;
      }
    }
    EXPECT_EQ(read_disc_file(*disc, "npc/40").value(), padded(big, 3));
    EXPECT_EQ(read_disc_file(*disc, "exe").value(), built.exe);

    EXPECT_EQ(file_alias_ids(*disc, "npc/40"), (std::vector<std::string>{"npc/12", "npc/13", "npc/40"}));
    // The order is by row and not by spelling: sys/3 comes before bgm/0.
    EXPECT_EQ(file_alias_ids(*disc, "sys/3"), (std::vector<std::string>{"sys/3", "bgm/0"}));
    // Counts the three alias rows, not the two groups they form.
    EXPECT_EQ(table.alias_entries, 3u);

    EXPECT_EQ(read_disc_file(*disc, "chunk/0").value(), padded(text("slot zero"), 125));
    EXPECT_EQ(read_disc_file(*disc, "chunk/+7").value(), chunk7);
    EXPECT_EQ(read_table_file(disc->image, table, "chunk/7").value(), chunk7);
    // Nothing was put in this new-area slot, so a full slot of zeros is expected and not an error.
    EXPECT_EQ(read_disc_file(*disc, "chunk/2499").value(), Bytes(256000, 0));
  }
}

TEST_F(GameDisc, BrokenTablesFailWithTheirCodeAndSentence) {
  // Each case overwrites one row. 0x1A is refused because its low nibble is ten, which no BCD
  // digit can be; the other two rows share one code and sentence, whichever end of the image they
  // miss.
  const struct {
    std::string_view name;
    std::uint16_t row;
    std::array<std::uint8_t, 8> bytes;
    std::string_view code, message;
  } cases[] = {
      {"minute not BCD", 200, {0x1A, 0x00, 0x00, 0, 1, 0, 0, 0}, "TABLE_BAD_BCD",
       "file-table entry 200 holds a byte that is not BCD (0x1a)"},
      {"before the lead-in", 7, {0x00, 0x01, 0x74, 0, 1, 0, 0, 0}, "TABLE_OUT_OF_BOUNDS",
       "file-table entry 7 points past the end of the image"},
      {"past the image", 492, {0x99, 0x00, 0x00, 0, 1, 0, 0, 0}, "TABLE_OUT_OF_BOUNDS",
       "file-table entry 492 points past the end of the image"},
  };
  for (const auto& c : cases) {
    auto disc = open(DiscBuilder(ReleaseId::Usa).raw_row(c.row, c.bytes).build());
    // Must stop the test here, since error() may only be called on a failed result.
    ASSERT_FALSE(disc.has_value()) << c.name;
    EXPECT_EQ(disc.error().code(), c.code) << c.name;
    EXPECT_EQ(disc.error().message(), c.message) << c.name;
  }
}

}  // namespace
}  // namespace tw::core::fs
