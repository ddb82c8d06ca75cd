/*
 * Runs the search for the boot file and the parsing of its header on discs built in memory. Most
 * tests vary one part of a disc, such as the licence text, SYSTEM.CNF or the executable's name,
 * then check the release or the error that open_release gives. The last one damages a finished
 * image instead.
 */
#include "tw-core/release/open_release.hpp"

#include <gtest/gtest.h>

#include "tw-core/layout/registry.hpp"
#include "tw-core/testing/disc_builder.hpp"
#include "tw-core/testing/memory_image.hpp"
#include "tw-core/testing/release_images.hpp"

namespace tw::core::release {
namespace {

using testing::BuiltDisc;
using testing::DiscBuilder;

class OpenRelease : public ::testing::Test {
 protected:
  void SetUp() override { testing::place_tables_by_builtin_layouts(); }
};

// A failure to make the image comes back in the same Result as one from open_release, so a caller
// sees either as a failed open.
Result<BootExe> open(const BuiltDisc& built) {
  auto image = built.memory_image();
  if (!image) return std::unexpected(image.error());
  return open_release(*image);
}

TEST_F(OpenRelease, EachReleaseIsToldByItsLicenceText) {
  const struct {
    ReleaseId release;
    std::shared_ptr<const layout::Layout> layout;
  } cases[] = {
      {ReleaseId::Usa, nullptr},
      {ReleaseId::Eu, layout::builtin_release_map(layout::BuiltinMap::Europe)},
      {ReleaseId::Jp, layout::builtin_release_map(layout::BuiltinMap::Japan)},
  };
  for (const auto& c : cases) {
    const BuiltDisc built = DiscBuilder(c.release).build();
    auto exe = open(built);
    ASSERT_TRUE(exe.has_value()) << exe.error().message();
    EXPECT_EQ(exe->release, c.release);
    // Shared pointers compare by address: the layout has to be the very object that
    // builtin_release_map returns, not an equal copy. For the USA disc it has to be null.
    EXPECT_EQ(exe->layout, c.layout);
    EXPECT_EQ(exe->lba, built.exe_extent.lba);
    EXPECT_EQ(exe->bytes, built.exe);
    EXPECT_EQ(exe->load_address, built.load_address);
    EXPECT_EQ(exe->entry_pc, built.entry_pc);
  }
}

TEST_F(OpenRelease, TheLicenceTextDecidesNotTheBootName) {
  // A Japanese executable name with the North America text is a USA disc; an unknown text is USA too.
  auto usa = open(DiscBuilder(ReleaseId::Jp).licence(std::string(kLicenceUsa)).build());
  ASSERT_TRUE(usa.has_value());
  EXPECT_EQ(usa->release, ReleaseId::Usa);
  // The boot name is still a known one, so identify_release succeeds. The text matches no licence,
  // and parse_boot_exe then falls back on USA.
  auto unknown = open(DiscBuilder(ReleaseId::Eu).licence("Sony Computer Entertainment Inc. for Mars area").build());
  ASSERT_TRUE(unknown.has_value());
  EXPECT_EQ(unknown->release, ReleaseId::Usa);
  EXPECT_EQ(unknown->layout, nullptr);
}

TEST_F(OpenRelease, FindingTheBootFile) {
  struct Case {
    std::string_view name;
    DiscBuilder builder;
    std::optional<ReleaseId> release;  // none: fails
    // Compared only when `release` is empty, so the rows that succeed leave both blank.
    std::string_view code, message;
  };
  const Case cases[] = {
      {"lower-case boot line", DiscBuilder(ReleaseId::Usa).system_cnf("boot=cdrom:\\slus_008.11;1\r\n"), ReleaseId::Usa,
       "", ""},
      {"SYSTEM.CNF without a BOOT line falls back on the names",
       DiscBuilder(ReleaseId::Eu).system_cnf("TCB = 4\r\n"), ReleaseId::Eu, "", ""},
      {"no SYSTEM.CNF, lower-case Japanese name", DiscBuilder(ReleaseId::Jp).no_system_cnf().exe_name("slps_015.31"),
       ReleaseId::Jp, "", ""},
      {"no SYSTEM.CNF, Japanese name with the USA text",
       DiscBuilder(ReleaseId::Jp).no_system_cnf().exe_name("slps_015.31").licence(std::string(kLicenceUsa)),
       ReleaseId::Usa, "", ""},
      {"another game's executable, present", DiscBuilder(ReleaseId::Usa).exe_name("SLUS_999.99"), std::nullopt,
       "DISC_OTHER_GAME", "the disc boots SLUS_999.99, which isn't Guardian's Crusade"},
      {"another game's executable, absent",
       DiscBuilder(ReleaseId::Usa).system_cnf("BOOT = cdrom:\\SCUS_944.55;1\r\n"), std::nullopt, "DISC_OTHER_GAME",
       "the disc boots SCUS_944.55, which isn't Guardian's Crusade"},
      {"named executable missing", DiscBuilder(ReleaseId::Usa).system_cnf("BOOT = cdrom:\\SLES_017.93;1\r\n"),
       std::nullopt, "DISC_FILE_NOT_FOUND", "SLES_017.93 was not found on the disc"},
      {"nothing to boot", DiscBuilder(ReleaseId::Usa).no_system_cnf().exe_name("MAIN.EXE"), std::nullopt,
       "DISC_FILE_NOT_FOUND", "SLUS_008.11, SLES_017.93, SLPS_015.31 was not found on the disc"},
  };
  // The two rows for another game expect the same code with and without the file on the disc,
  // which pins the name check ahead of the directory lookup. The last row pins the order in which
  // the tried names are listed.
  for (const Case& c : cases) {
    auto exe = open(c.builder.build());
    if (c.release) {
      ASSERT_TRUE(exe.has_value()) << c.name << ": " << exe.error().message();
      EXPECT_EQ(exe->release, *c.release) << c.name;
    } else {
      ASSERT_FALSE(exe.has_value()) << c.name;
      EXPECT_EQ(exe.error().code(), c.code) << c.name;
      EXPECT_EQ(exe.error().message(), c.message) << c.name;
    }
  }
}

TEST_F(OpenRelease, IdentifyReleaseGivesTheBootEntry) {
  const BuiltDisc built = DiscBuilder(ReleaseId::Usa).build();
  // The image is a temporary that ends with this statement; the entry is returned by value and
  // outlives it.
  auto entry = identify_release(*built.memory_image());
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->name, "SLUS_008.11");
  EXPECT_EQ(entry->lba, built.exe_extent.lba);
  // The size is the file's exact length in bytes, not rounded up to whole sectors.
  EXPECT_EQ(entry->size, built.exe.size());
}

TEST_F(OpenRelease, BrokenImages) {
  const BuiltDisc built = DiscBuilder(ReleaseId::Usa).build();
  // Changes one user-data byte in a fresh copy of the image, so patches don't add up between
  // calls. `at` counts from the start of the sector's user data, past the raw sector's leading
  // bytes.
  auto patched = [&](std::uint32_t lba, std::size_t at, std::uint8_t value) {
    Bytes bytes = *built.image;
    bytes[std::size_t{lba} * disc::kRawSectorSize + disc::kUserDataOffset + at] = value;
    return open_release(*testing::image_from_bytes(std::move(bytes)));
  };
  // Byte 0 of sector 16 is the volume descriptor's type, where 1 means primary; 2 makes it a
  // different kind.
  EXPECT_EQ(patched(16, 0, 2).error().code(), "DISC_NO_PVD");
  // Overwrites the P of the "PS-X EXE" magic; the disc still identifies, and only parsing fails.
  auto bad_exe = patched(built.exe_extent.lba, 0, 'Q');
  EXPECT_EQ(bad_exe.error().code(), "EXE_BAD_HEADER");

  // Keeps sectors 0 to 15, so the first read, of the descriptor in sector 16, is already past the
  // end.
  Bytes short_image(built.image->begin(), built.image->begin() + 16 * disc::kRawSectorSize);
  auto tiny = open_release(*testing::image_from_bytes(std::move(short_image)));
  EXPECT_EQ(tiny.error().message(), "sector 16 is past the end of the image (16 sectors)");
}

}  // namespace
}  // namespace tw::core::release
