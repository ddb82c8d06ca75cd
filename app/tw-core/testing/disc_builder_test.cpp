/*
 * Builds discs with DiscBuilder and reads them back by separate routes: directories and file data
 * through the ISO 9660 reader and DiscImage, the hidden table by decoding the executable's bytes,
 * and checksums through zlib. The helpers decode a table row, look up a directory entry and run
 * the sector check over a whole image. Row numbers are written as a sub-table's first row plus an
 * index, so they hold only for the release plan in use. Each test builds its own discs; the state
 * they share is the process-wide table address resolver, which one test sets and then clears.
 */
#include "tw-core/testing/disc_builder.hpp"

#include <zlib.h>

#include <set>

#include <gtest/gtest.h>

#include "tw-core/cdrom/sector.hpp"
#include "tw-core/iso9660/volume.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::testing {
namespace {

using iso9660::IsoDirEntry;

std::uint32_t zlib_crc(ByteSpan b) {
  // The inner call with a null buffer returns zlib's starting value, which the outer call carries
  // on from.
  return static_cast<std::uint32_t>(crc32_z(crc32_z(0, nullptr, 0), b.data(), b.size()));
}

Bytes pattern(std::size_t n, std::uint8_t seed) {
  Bytes b(n);
  // The step of 13 is odd, so the bytes repeat only after 256, and data read from a wrong offset
  // shows up. pattern(4, 2) gives 2, 15, 28, 41.
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 13);
  return b;
}

Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Digits are not checked: 0x21 gives 21, but 0x1A gives 20.
std::uint32_t from_bcd(std::uint8_t b) { return (b >> 4) * 10u + (b & 0xFu); }

// Row `global` of the built executable's table, decoded from the bytes.
Extent table_row(const BuiltDisc& d, std::uint16_t global) {
  // A row is 8 bytes: minute, second and frame in BCD, one byte not read here, then a
  // little-endian sector count.
  const std::uint8_t* row = &d.exe[d.table_offset + 8u * global];
  // A second has 75 frames and disc time starts 150 frames before sector 0, so 00:02:00 is LBA 0
  // and 00:02:16 is LBA 16.
  const std::uint32_t address = (from_bcd(row[0]) * 60 + from_bcd(row[1])) * 75 + from_bcd(row[2]);
  const std::uint32_t sectors = load_u32le(row + 4);
  // Rows without sectors give LBA 0 whatever their time says. The size stays 0 because a row holds
  // no byte count, so comparing two results compares place and sector count only.
  return {sectors == 0 ? 0 : address - 150, sectors, 0};
}

// The result points into `entries`, so the vector must outlive it. Names must match exactly, case
// included, and null means no such entry.
const IsoDirEntry* find(const std::vector<IsoDirEntry>& entries, std::string_view name) {
  for (const auto& e : entries) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

void expect_every_sector_valid(const BuiltDisc& d) {
  for (std::uint32_t lba = 0; lba < d.sectors; ++lba) {
    const ByteSpan s = ByteSpan(*d.image).subspan(std::size_t{lba} * 2352, 2352);
    const auto problem = cdrom::check_mode2_sector(s, lba);
    // A failed ASSERT leaves only this helper, so the calling test runs on with the failure
    // recorded. `*problem` is read only when the check fails, and then it holds a value.
    ASSERT_EQ(problem, std::nullopt) << "sector " << lba << ": " << cdrom::sector_problem_name(*problem);
  }
}

TEST(DiscBuilder, UsaDiscReadsBackThroughTheVolumeAndTheTable) {
  const Bytes npc = pattern(5000, 3);
  const BuiltDisc d = DiscBuilder(ReleaseId::Usa).file("npc/12", npc).file("sys/0", pattern(10, 9)).build();
  auto image = d.memory_image();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->sector_count(), d.sectors);
  expect_every_sector_valid(d);

  auto pvd = iso9660::read_pvd(*image);
  ASSERT_TRUE(pvd) << pvd.error().message();
  EXPECT_EQ(pvd->system_id, "PLAYSTATION");
  EXPECT_EQ(pvd->volume_id, "GUARDIANS_CRUSADE");
  EXPECT_EQ(pvd->volume_space_size, d.sectors);
  EXPECT_EQ(pvd->root_lba, d.root_lba);
  EXPECT_EQ(pvd->root_size, d.root_size);

  auto root = iso9660::read_iso_directory(*image, pvd->root_lba, pvd->root_size);
  ASSERT_TRUE(root);
  ASSERT_EQ(root->size(), 2u);
  const IsoDirEntry* cnf = find(*root, "SYSTEM.CNF");
  const IsoDirEntry* exe = find(*root, "SLUS_008.11");
  ASSERT_TRUE(cnf && exe);
  EXPECT_FALSE(exe->is_dir);
  EXPECT_EQ(exe->lba, d.exe_extent.lba);
  EXPECT_EQ(exe->size, d.exe.size());

  auto cnf_bytes = image->read_sectors(cnf->lba, 0, cnf->size);
  ASSERT_TRUE(cnf_bytes);
  // rfind with position 0 can match only at the start, so this is a prefix test that leaves the
  // later lines of the text open.
  EXPECT_EQ(std::string(cnf_bytes->begin(), cnf_bytes->end()).rfind("BOOT = cdrom:\\SLUS_008.11;1\r\n", 0), 0u);

  auto exe_bytes = image->read_sectors(exe->lba, 0, exe->size);
  ASSERT_TRUE(exe_bytes);
  EXPECT_EQ(*exe_bytes, d.exe);
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(d.exe.data()), 8), "PS-X EXE");
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(&d.exe[76]), release::kLicenceUsa.size()),
            release::kLicenceUsa);
  EXPECT_EQ(load_u32le(&d.exe[0x18]), d.load_address);
  EXPECT_EQ(load_u32le(&d.exe[0x10]), d.entry_pc);
  // The size field leaves out the 2048-byte header that comes before the loaded part.
  EXPECT_EQ(load_u32le(&d.exe[0x1C]), d.exe.size() - 2048);
  EXPECT_EQ(d.table_address, 0x801B4304u);
  // File offset is RAM address less load address plus the header. At the default offset 4096 the
  // load address is 0x801B4304 - 2048 = 0x801B3B04.
  EXPECT_EQ(d.table_address - d.load_address + 2048, d.table_offset);
  EXPECT_GE(d.exe.size(), d.table_offset + 8u * 493);

  // Rows: the requested file, the null row, a filler, the world archive.
  const Extent npc_row = table_row(d, 63 + 12);
  EXPECT_EQ(npc_row.lba, d.game_files.at("npc/12").lba);
  // 5000 bytes need three sectors of 2048.
  EXPECT_EQ(npc_row.sectors, 3u);
  auto npc_read = image->read_file_sectors(npc_row.lba, npc_row.sectors);
  ASSERT_TRUE(npc_read);
  // The read returns whole sectors, 6144 bytes, so only the first 5000 are compared.
  EXPECT_TRUE(std::equal(npc.begin(), npc.end(), npc_read->begin()));
  // Compared as raw bytes, because table_row would give LBA 0 for any time when the count is 0.
  EXPECT_EQ(std::vector<std::uint8_t>(&d.exe[d.table_offset + 8 * 14], &d.exe[d.table_offset + 8 * 15]),
            (Bytes{0x00, 0x02, 0x00, 0, 0, 0, 0, 0}));
  const Extent filler = table_row(d, 15 + 21);  // sys/21
  ASSERT_EQ(filler.sectors, 1u);
  auto filler_read = image->read_file_sectors(filler.lba, 1);
  // The string is built up to the first zero byte, so the filler's text must be followed by one in
  // its sector.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(filler_read->data())), "filler sys/21");
  EXPECT_EQ(table_row(d, 37).lba, d.world_lba);

  // No two rows share sectors unless asked to.
  std::set<std::uint32_t> lbas;
  for (std::uint16_t i = 0; i < 493; ++i) {
    // The null row owns no sectors, so it takes no part in the check.
    if (i == 14) continue;
    EXPECT_TRUE(lbas.insert(table_row(d, i).lba).second) << i;
  }
}

TEST(DiscBuilder, SubDirectoriesHaveSelfAndParentRecords) {
  const BuiltDisc d = DiscBuilder()
                          .iso_file("DATA/SUB/X.BIN", pattern(3000, 1))
                          .iso_file("DATA/A.TXT", pattern(4, 2))
                          .iso_file("README.TXT", {})
                          .build();
  auto image = d.memory_image().value();
  expect_every_sector_valid(d);
  auto root = iso9660::read_iso_directory(image, d.root_lba, d.root_size).value();
  const IsoDirEntry* data = find(root, "DATA");
  ASSERT_TRUE(data && data->is_dir);
  ASSERT_TRUE(find(root, "README.TXT"));
  auto data_list = iso9660::read_iso_directory(image, data->lba, data->size).value();
  ASSERT_EQ(data_list.size(), 2u);
  // SUB's file was added first, so this order comes from the builder's sorting and not from the
  // calls.
  EXPECT_EQ(data_list[0].name, "A.TXT");  // recorded in name order
  EXPECT_EQ(data_list[1].name, "SUB");
  auto sub = iso9660::read_iso_directory(image, data_list[1].lba, data_list[1].size).value();
  ASSERT_EQ(sub.size(), 1u);
  EXPECT_EQ(sub[0].size, 3000u);
  EXPECT_EQ(image.read_sectors(sub[0].lba, 0, 3000).value(), pattern(3000, 1));
  EXPECT_EQ(d.iso_files.at("DATA/SUB/X.BIN").lba, sub[0].lba);

  // The raw "." and ".." records of SUB point at SUB and DATA, with the ";1" in file names.
  const Bytes raw = image.read_sectors(data_list[1].lba, 0, 2048).value();
  // Byte 32 of a directory record is the name's length and the name starts at 33. The one-byte
  // names 0 and 1 stand for the directory itself and its parent. The listing above left both out,
  // hence the raw read.
  EXPECT_EQ(raw[32], 1);
  EXPECT_EQ(raw[33], 0);
  EXPECT_EQ(load_u32le(&raw[2]), data_list[1].lba);
  // A record's first byte is its own length, so adding it leads to the next record.
  const std::size_t up = raw[0];
  EXPECT_EQ(raw[up + 33], 1);
  EXPECT_EQ(load_u32le(&raw[up + 2]), data->lba);
  const std::size_t third = up + raw[up];
  // The length comes from the record because the name has no terminator. The parsed entries drop
  // the ";1" that is seen here.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&raw[third + 33]), raw[third + 32]), "X.BIN;1");
}

TEST(DiscBuilder, ReleasesNamesAndPlans) {
  EXPECT_EQ(canonical_row_id(release::kSubTablesA, 0), "movie/0");
  EXPECT_EQ(canonical_row_id(release::kSubTablesA, 14), "null");
  EXPECT_EQ(canonical_row_id(release::kSubTablesA, 37), "world");
  EXPECT_EQ(canonical_row_id(release::kSubTablesA, 38), "ovr/1");
  EXPECT_EQ(canonical_row_id(release::kSubTablesA, 121), "npcsnd/8");
  EXPECT_EQ(canonical_row_id(release::kSubTablesA, 492), "enemy/111");
  EXPECT_EQ(canonical_row_id(release::kSubTablesB, 11), "null");
  // In this plan sys starts at row 12, so 12 + 22 = 34. In the other it starts at 15, and row 37
  // is called "world" instead.
  EXPECT_EQ(canonical_row_id(release::kSubTablesB, 34), "sys/22");
  EXPECT_EQ(canonical_row_id(release::kSubTablesB, 490), "enemy/111");
  EXPECT_THROW(canonical_row_id(release::kSubTablesB, 491), std::invalid_argument);

  const BuiltDisc jp = DiscBuilder(ReleaseId::Jp).file("sys/22", pattern(100, 5)).table_address(0x801B5000).build();
  // Moving the table's address keeps its file offset and shifts the load address, here to
  // 0x801B5000 - 2048 = 0x801B4800.
  EXPECT_EQ(jp.table_address - jp.load_address + 2048, jp.table_offset);
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(&jp.exe[76]), release::kLicenceJp.size()),
            release::kLicenceJp);
  EXPECT_EQ(table_row(jp, 34).lba, jp.game_files.at("sys/22").lba);
  // One entry for each table row, the null row and the fillers included.
  EXPECT_EQ(jp.game_files.size(), 491u);
  auto root = iso9660::read_iso_directory(jp.memory_image().value(), jp.root_lba, jp.root_size).value();
  EXPECT_TRUE(find(root, "SLPS_015.31"));

  EXPECT_THROW(DiscBuilder(ReleaseId::Jp).file("sys/23", {}).build(), std::invalid_argument);

  // The resolver moves the table for releases whose layout says so.
  DiscBuilder::set_table_address_resolver([](ReleaseId r) { return r == ReleaseId::Eu ? 0x801B4404u : 0x801B4304u; });
  const BuiltDisc eu = DiscBuilder(ReleaseId::Eu).build();
  // Cleared before any check, since the resolver would otherwise still apply to discs built later
  // in the process.
  DiscBuilder::set_table_address_resolver(nullptr);
  EXPECT_EQ(eu.table_address, 0x801B4404u);
  EXPECT_EQ(DiscBuilder(ReleaseId::Eu).build().table_address, 0x801B4304u);
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(&eu.exe[76]), release::kLicenceEu.size()),
            release::kLicenceEu);
}

TEST(DiscBuilder, AliasesChunksAndRawRows) {
  // 256000 bytes are exactly 125 sectors of 2048, the largest chunk a slot takes.
  const Bytes chunk3 = pattern(256000, 7);
  const BuiltDisc d = DiscBuilder()
                          .file("bgm/4", pattern(2049, 1))
                          .alias("bgm/5", "bgm/4")
                          .alias("bgm/9", "bgm/4")
                          .chunk(3, chunk3)
                          .chunk(1, pattern(10, 8))
                          .raw_row(200, {0x1A, 0x00, 0x00, 0, 1, 0, 0, 0})
                          .exe_bytes_at(0x801B4304 + 8 * 493, {0xDE, 0xAD})
                          .build();
  // bgm starts at row 179, so the alias bgm/5 is row 184. Equal rows mean the same start and the
  // same sector count.
  EXPECT_EQ(table_row(d, 179 + 5), table_row(d, 179 + 4));
  EXPECT_EQ(table_row(d, 179 + 9), table_row(d, 179 + 4));
  EXPECT_EQ(table_row(d, 179 + 4).sectors, 2u);
  EXPECT_EQ(d.game_bytes.at("bgm/9"), pattern(2049, 1));
  // The highest slot given is 3, so the world row covers slots 0 to 3, 500 sectors, though slots 0
  // and 2 got no bytes.
  EXPECT_EQ(table_row(d, 37).sectors, 4u * 125);
  auto image = d.memory_image().value();
  EXPECT_EQ(image.read_file_sectors(d.world_lba + 3 * 125, 125).value(), chunk3);
  EXPECT_EQ(image.read_sectors(d.world_lba + 125, 0, 10).value(), pattern(10, 8));
  // 0x1A is not a BCD number, so the byte itself is checked to show that the row was written
  // unchanged.
  EXPECT_EQ(d.exe[d.table_offset + 8 * 200], 0x1A);
  // The first byte after the 493 rows, at RAM address 0x801B4304 + 3944 = 0x801B526C.
  EXPECT_EQ(d.exe[d.table_offset + 8 * 493], 0xDE);
  expect_every_sector_valid(d);

  // Code past the table, started there.
  const BuiltDisc started = DiscBuilder().exe_bytes_at(0x801C0000, {0x08, 0x00}).entry_pc(0x801C0000).build();
  EXPECT_EQ(started.entry_pc, 0x801C0000u);
  EXPECT_EQ(load_u32le(&started.exe[0x10]), 0x801C0000u);
  // The load address stays at 0x801B3B04, so the file has to grow to reach offset 52476.
  EXPECT_EQ(started.exe[0x801C0000 - started.load_address + 2048], 0x08);

  const BuiltDisc shared = DiscBuilder().filler(Filler::Shared).build();
  EXPECT_EQ(table_row(shared, 0), table_row(shared, 492));
  const BuiltDisc empty = DiscBuilder().filler(Filler::Empty).file("sys/1", pattern(1, 1)).build();
  EXPECT_EQ(table_row(empty, 0).sectors, 0u);
  // sys starts at row 15, so row 16 is sys/1, the one file given. Its single byte still takes a
  // whole sector.
  EXPECT_EQ(table_row(empty, 16).sectors, 1u);
}

TEST(DiscBuilder, BootOptions) {
  const BuiltDisc no_cnf = DiscBuilder().no_system_cnf().exe_name("slps_015.31").licence("other").build();
  auto root = iso9660::read_iso_directory(no_cnf.memory_image().value(), no_cnf.root_lba, no_cnf.root_size).value();
  ASSERT_EQ(root.size(), 1u);
  EXPECT_EQ(root[0].name, "slps_015.31");
  // The length is given so that the zero after the text is compared too, which shows that nothing
  // of the longer default text follows it.
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(&no_cnf.exe[76]), 6), std::string_view("other\0", 6));

  const BuiltDisc custom = DiscBuilder().system_cnf("BOOT=cdrom:\\SLUS_999.99;1\n").total_sectors(900).build();
  EXPECT_EQ(custom.sectors, 900u);
  EXPECT_EQ(custom.image->size(), 900u * 2352);
  const auto image = custom.memory_image().value();
  EXPECT_EQ(iso9660::read_pvd(image)->volume_space_size, 900u);
  const auto listing = iso9660::read_iso_directory(image, custom.root_lba, custom.root_size).value();
  const IsoDirEntry* cnf = find(listing, "SYSTEM.CNF");
  ASSERT_TRUE(cnf);
  EXPECT_EQ(image.read_sectors(cnf->lba, 0, cnf->size).value(), bytes_of("BOOT=cdrom:\\SLUS_999.99;1\n"));
}

TEST(DiscBuilder, TrailingSectorsLieBeyondTheRecordedVolume) {
  const BuiltDisc d = DiscBuilder().total_sectors(600).trailing_sectors(438).force_crc32(0xcdc72c62u).build();
  // 600 + 438: the sector that forces the CRC is counted within these and adds none.
  EXPECT_EQ(d.sectors, 1038u);
  EXPECT_EQ(d.volume_sectors, 600u);
  EXPECT_EQ(d.image->size(), 1038u * 2352);
  EXPECT_EQ(zlib_crc(*d.image), 0xcdc72c62u);
  const auto image = d.memory_image().value();
  EXPECT_EQ(image.sector_count(), 1038u);
  EXPECT_EQ(iso9660::read_pvd(image)->volume_space_size, 600u);
  expect_every_sector_valid(d);
}

TEST(DiscBuilder, ForcedCrcAndFilesOnDisk) {
  for (std::uint32_t target : {0xcdc72c62u, 0x00000000u, 0xFFFFFFFFu}) {
    const BuiltDisc d = DiscBuilder().file("sys/2", pattern(100, 1)).force_crc32(target).build();
    EXPECT_EQ(zlib_crc(*d.image), target);
    ASSERT_TRUE(d.crc_sector);
    EXPECT_EQ(*d.crc_sector, d.sectors - 1);
    // Byte 18 is the submode, after 12 sync bytes, 4 header bytes and 2 subheader bytes. Bit 0x20
    // marks Form 2.
    EXPECT_EQ((*d.image)[std::size_t{*d.crc_sector} * 2352 + 18] & 0x20, 0x20);  // Form 2
    expect_every_sector_valid(d);
  }
  const BuiltDisc padded = DiscBuilder().total_sectors(1200).force_crc32(0xb1a3672f).build();
  // The patched sector fits inside the requested total, so padding and a forced CRC can be
  // combined.
  EXPECT_EQ(padded.sectors, 1200u);
  EXPECT_EQ(zlib_crc(*padded.image), 0xb1a3672fu);

  TempDir dir;
  // The spaces, quote and brackets in the stem must survive being written to the cue and read back
  // from it.
  const WrittenDisc w = padded.write(dir.path(), "Guardian's Crusade (USA)");
  auto bin = disc::resolve_cue_binary(w.cue);
  ASSERT_TRUE(bin);
  EXPECT_EQ(*bin, w.bin);
  auto opened = disc::DiscImage::open(*bin);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->sector_count(), 1200u);
  EXPECT_EQ(iso9660::read_pvd(*opened)->root_lba, padded.root_lba);
}

TEST(DiscBuilder, CrcForgingAgreesWithZlib) {
  Bytes data = pattern(10000, 42);
  EXPECT_EQ(crc32_ieee(data), zlib_crc(data));
  // The start, the middle and 9996, the last place where four bytes still fit in 10000.
  for (std::size_t at : {std::size_t{0}, std::size_t{5000}, std::size_t{9996}}) {
    const auto patch = forge_crc32_patch(data, at, 0x12345678);
    std::copy(patch.begin(), patch.end(), data.begin() + static_cast<std::ptrdiff_t>(at));
    EXPECT_EQ(zlib_crc(data), 0x12345678u) << at;
  }
}

}  // namespace
}  // namespace tw::core::testing
