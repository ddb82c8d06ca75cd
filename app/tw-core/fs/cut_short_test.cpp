#include "tw-core/fs/cut_short.hpp"

#include <gtest/gtest.h>

#include "tw-core/fs/file_table.hpp"
#include "tw-core/release/open_release.hpp"
#include "tw-core/testing/disc_builder.hpp"
#include "tw-core/testing/memory_image.hpp"
#include "tw-core/testing/release_images.hpp"

namespace tw::core::fs {
namespace {

using release::ReleaseId;
using testing::BuiltDisc;
using testing::DiscBuilder;

// The first `sectors` sectors of a built image, and why opening them as a game disc stops.
struct CutOpen {
  disc::DiscImage image;
  std::optional<CoreError> failure;
};

CutOpen open_cut(const BuiltDisc& built, std::uint32_t sectors) {
  Bytes bytes(built.image->begin(), built.image->begin() + std::size_t{sectors} * disc::kRawSectorSize);
  CutOpen cut{*testing::image_from_bytes(std::move(bytes)), std::nullopt};
  auto exe = release::open_release(cut.image);
  if (!exe) {
    cut.failure = exe.error();
  } else if (auto table = read_file_table(*exe, cut.image.sector_count()); !table) {
    cut.failure = table.error();
  }
  return cut;
}

std::uint32_t table_end(const BuiltDisc& built) {
  auto image = built.memory_image();
  auto table = read_file_table(*release::open_release(*image), image->sector_count());
  return table->last_lba;
}

TEST(CutShort, AnImageCutBeforeTheEndOfItsFilesIsShortOfItsRelease) {
  testing::place_tables_by_builtin_layouts();
  const BuiltDisc usa = DiscBuilder(ReleaseId::Usa).build();
  const BuiltDisc japan = DiscBuilder(ReleaseId::Jp).build();
  const BuiltDisc far_row = DiscBuilder(ReleaseId::Usa).raw_row(492, {0x99, 0x00, 0x00, 0, 1, 0, 0, 0}).build();
  const struct {
    std::string_view name;
    const BuiltDisc& built;
    std::uint32_t sectors;
    std::string_view failure;  // the open's own code
    std::optional<CoreError> told;
  } cases[] = {
      {"the last file cut", usa, table_end(usa) - 1, "TABLE_OUT_OF_BOUNDS",
       CoreError::disc_short("Guardian's Crusade (USA)", 185985 - (table_end(usa) - 1))},
      {"the executable cut", usa, usa.exe_extent.lba + 1, "SECTOR_OUT_OF_RANGE",
       CoreError::disc_short("Guardian's Crusade (USA)", 185985 - (usa.exe_extent.lba + 1))},
      {"a Japanese disc cut", japan, table_end(japan) - 1, "TABLE_OUT_OF_BOUNDS",
       CoreError::disc_short("Knight & Baby (Japan)", 172194 - (table_end(japan) - 1))},
      // A row past the end of any retail disc is a patched table, however short the image.
      {"a row past the release's disc", far_row, far_row.sectors, "TABLE_OUT_OF_BOUNDS", std::nullopt},
      // Without the volume nothing tells the release.
      {"the volume cut", usa, 16, "SECTOR_OUT_OF_RANGE", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CutOpen cut = open_cut(c.built, c.sectors);
    ASSERT_TRUE(cut.failure.has_value());
    EXPECT_EQ(cut.failure->code(), c.failure);
    EXPECT_EQ(cut_short_error(cut.image, &*cut.failure), c.told);
  }
}

TEST(CutShort, WithoutAFailureTheShortnessAloneDecides) {
  testing::place_tables_by_builtin_layouts();
  const BuiltDisc eu = DiscBuilder(ReleaseId::Eu).build();
  auto image = eu.memory_image();
  EXPECT_EQ(cut_short_error(*image, nullptr), CoreError::disc_short("Guardian's Crusade (Europe)", 186066 - eu.sectors));
  // A failure that has nothing to do with the end of the image is left as it is.
  const CoreError bcd = CoreError::table_bad_bcd(3, 0x1A);
  EXPECT_EQ(cut_short_error(*image, &bcd), std::nullopt);
  const BuiltDisc other = DiscBuilder(ReleaseId::Usa).exe_name("SCUS_999.99").build();
  EXPECT_EQ(cut_short_error(*other.memory_image(), nullptr), std::nullopt);
}

}  // namespace
}  // namespace tw::core::fs
