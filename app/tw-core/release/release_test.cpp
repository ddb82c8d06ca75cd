/*
 * Checks the release tables and the boot-file readers against literal values, so a changed row or
 * parsing rule shows up here. The record tests walk the release table and ask its lookups for
 * known and unknown keys. The boot tests build their input in memory, a string viewed as bytes or
 * a zeroed buffer with a few header fields set, and pass a parsed executable on to the functions
 * that map load addresses to file offsets.
 */
#include "tw-core/release/release.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace tw::core::release {
namespace {

ByteSpan text(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

// A header-sized executable with the given licence text.
Bytes exe_bytes(std::string_view licence, std::size_t size = 4096) {
  Bytes b(size, 0);
  std::copy(kExeMagic.begin(), kExeMagic.end(), b.begin());
  std::copy(licence.begin(), licence.end(), b.begin() + kLicenceOffset);
  // The three values differ, so a parser that mixed up two fields would fail. The text size is
  // more than a 4,096-byte file holds after its header, and such a file must still parse.
  store_u32le(b.data() + kExeEntryPcOffset, 0x80012345);
  store_u32le(b.data() + kExeLoadAddressOffset, 0x80010000);
  store_u32le(b.data() + kExeTextSizeOffset, 0x0000F800);
  return b;
}

// Here next is the row where the following sub-table has to begin: a gap or an overlap makes first
// differ from it, and a missing tail leaves it short of table_len.
TEST(ReleaseRecords, SubTablesCoverTheTableWithoutGaps) {
  for (const ReleaseInfo& r : kReleases) {
    std::uint32_t next = 0;
    for (std::size_t k = 0; k < kSubTableCount; ++k) {
      const SubTable& s = (*r.sub_tables)[k];
      EXPECT_EQ(s.kind, k);
      EXPECT_EQ(s.first, next) << r.title << " row " << k;
      next += s.count;
    }
    EXPECT_EQ(next, r.table_len) << r.title;
  }
}

TEST(ReleaseRecords, Lookups) {
  EXPECT_EQ(release_by_image_crc32(0xcdc72c62), ReleaseId::Usa);
  EXPECT_EQ(release_by_image_crc32(0xb1a3672f), ReleaseId::Eu);
  EXPECT_EQ(release_by_image_crc32(0xde78f968), ReleaseId::Jp);
  EXPECT_EQ(release_by_image_crc32(0), std::nullopt);

  // Case and hyphens do not count in a serial, wherever the hyphens stand, but a single wrong
  // digit finds nothing.
  EXPECT_EQ(release_by_serial("slus00811"), ReleaseId::Usa);
  EXPECT_EQ(release_by_serial("SLES-01793"), ReleaseId::Eu);
  EXPECT_EQ(release_by_serial("s-lps-015-31"), ReleaseId::Jp);
  EXPECT_EQ(release_by_serial("SLUS-00812"), std::nullopt);

  EXPECT_EQ(release_serial_compact(ReleaseId::Usa), "SLUS00811");
  EXPECT_EQ(release_serial_compact(ReleaseId::Jp), "SLPS01531");

  EXPECT_EQ(release_by_exe_name("slps_015.31"), ReleaseId::Jp);
  EXPECT_EQ(release_by_exe_name("SLPS_015.3"), std::nullopt);
}

TEST(ReleaseRecords, ViewIsEditableOnlyForUsa) {
  const ReleaseView usa = release_view(ReleaseId::Usa);
  EXPECT_EQ(usa, (ReleaseView{"usa", "Guardian's Crusade (USA)", "USA", "SLUS-00811", "SLUS_008.11", "Redump",
                              "cdc72c62", 185985, 493, true, false}));
  const ReleaseView eu = release_view(ReleaseId::Eu);
  EXPECT_EQ(eu.id, "eu");
  EXPECT_EQ(eu.dump, "Trurip");
  EXPECT_FALSE(eu.editable);
  EXPECT_TRUE(eu.pal);
  const ReleaseView jp = release_view(ReleaseId::Jp);
  EXPECT_EQ(jp.title, "Knight & Baby (Japan)");
  EXPECT_EQ(jp.table_len, 491u);
  EXPECT_FALSE(jp.editable);
}

TEST(BootLine, Cases) {
  struct Case {
    std::string_view cnf;
    std::optional<std::string> name;
  };
  // The key matches in any case and after leading blanks. Device, directories and the version
  // after the semicolon are cut off, so "cdrom:/dir/SLPS_015.31 ; 1" gives SLPS_015.31.
  const Case cases[] = {
      {"BOOT = cdrom:\\SLUS_008.11;1\r\nTCB = 4\r\n", "SLUS_008.11"},
      {"boot=cdrom:\\slus_008.11;1", "slus_008.11"},
      {"  \tBOOT=cdrom:SLES_017.93", "SLES_017.93"},
      {"BOOT = cdrom:/dir/SLPS_015.31 ; 1", "SLPS_015.31"},
      {"TCB=4\nBOOT = X.EXE\nBOOT = Y.EXE", "X.EXE"},
      // The first BOOT line decides, even when it names nothing.
      {"BOOT cdrom:\\SLUS_008.11\nBOOT = Y.EXE", std::nullopt},
      {"BOOT = cdrom:\\;1", std::nullopt},
      {"TCB = 4\nSTACK = 801FFFF0", std::nullopt},
      {"", std::nullopt},
      // Invalid UTF-8 is replaced, not dropped.
      {"BOOT = cdrom:\\A\xFF" "B;1", "A\xEF\xBF\xBD" "B"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_boot_line(text(c.cnf)), c.name) << c.cnf;
}

TEST(BootExe, HeaderIsTested) {
  EXPECT_EQ(parse_boot_exe(0, Bytes(2047, 0)).error().code(), "EXE_BAD_HEADER");
  Bytes wrong = exe_bytes(kLicenceUsa);
  wrong[3] = 'Y';
  EXPECT_EQ(parse_boot_exe(0, wrong).error().message(), "the executable is not a PS-X EXE");
  // A header with no text behind it is the least that parses.
  Bytes smallest = exe_bytes(kLicenceUsa, 2048);
  EXPECT_TRUE(parse_boot_exe(0, smallest).has_value());
}

TEST(BootExe, ReleaseComesFromTheLicenceText) {
  const struct {
    std::string_view licence;
    ReleaseId release;
  } cases[] = {
      {kLicenceUsa, ReleaseId::Usa},
      {kLicenceEu, ReleaseId::Eu},
      {kLicenceJp, ReleaseId::Jp},
      {"Sony Computer Entertainment Inc. for Mars area", ReleaseId::Usa},
  };
  for (const auto& c : cases) {
    auto exe = parse_boot_exe(23, exe_bytes(c.licence));
    ASSERT_TRUE(exe.has_value());
    EXPECT_EQ(exe->release, c.release) << c.licence;
    // The USA executable is the reference and has no layout; so has an unknown one.
    EXPECT_EQ(exe->layout != nullptr, c.release != ReleaseId::Usa) << c.licence;
  }
  auto exe = parse_boot_exe(23, exe_bytes(kLicenceUsa));
  EXPECT_EQ(exe->lba, 23u);
  EXPECT_EQ(exe->entry_pc, 0x80012345u);
  EXPECT_EQ(exe->load_address, 0x80010000u);
  EXPECT_EQ(exe->text_size, 0xF800u);
  EXPECT_EQ(exe->bytes.size(), 4096u);
}

TEST(BootExe, AddressesMapIntoTheFileOrFail) {
  BootExe exe = *parse_boot_exe(0, exe_bytes(kLicenceUsa, 4096));  // text 0x80010000..0x80010800
  // The offset is the address minus the load address plus the 2,048-byte header: 0x7FF + 2048 =
  // 4095, the last byte. The next address fails because the file ends there, although the header's
  // text size reaches to 0x8001F800.
  EXPECT_EQ(*exe_offset_of(exe, 0x80010000), 2048u);
  EXPECT_EQ(*exe_offset_of(exe, 0x800107FF), 4095u);
  EXPECT_EQ(exe_offset_of(exe, 0x80010800).error().message(), "address 0x80010800 is outside the executable");
  EXPECT_EQ(exe_offset_of(exe, 0x8000FFFF).error().code(), "EXE_ADDRESS");
  // Far above the load address the offset must not wrap round into the file.
  exe.load_address = 0x00000100;
  // 0xFFFFF900 - 0x100 + 0x800 is 0x100000000, which 32 bits would cut to offset 0.
  EXPECT_EQ(exe_offset_of(exe, 0xFFFFF900).error().code(), "EXE_ADDRESS");

  exe.load_address = 0x80010000;
  // This address is offset 4080, so 16 bytes end exactly at 4096 and 17 do not fit.
  EXPECT_EQ(exe_slice_at(exe, 0x800107F0, 16)->size(), 16u);
  EXPECT_EQ(exe_slice_at(exe, 0x800107F0, 17).error().code(), "EXE_ADDRESS");
  // In 64 bits 4080 plus this length would wrap to 4079 and pass for a valid end.
  EXPECT_EQ(exe_slice_at(exe, 0x800107F0, UINT64_MAX).error().code(), "EXE_ADDRESS");
  EXPECT_EQ(exe_slice_at(exe, 0x80010000, 0)->size(), 0u);
}

}  // namespace
}  // namespace tw::core::release
