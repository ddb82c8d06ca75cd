#include "tw-core/fs/file_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace tw::core::fs {
namespace {

using release::BootExe;
using release::ReleaseId;

constexpr std::uint32_t kLoad = 0x801B0000;  // keeps the table near the start of a small file
constexpr std::uint32_t kSectors = 5000;

std::uint8_t bcd(std::uint32_t n) { return static_cast<std::uint8_t>((n / 10) << 4 | (n % 10)); }

void put_row(Bytes& b, std::size_t at, std::uint8_t m, std::uint8_t s, std::uint8_t f, std::uint32_t sectors) {
  b[at] = m;
  b[at + 1] = s;
  b[at + 2] = f;
  b[at + 3] = 0x5A;
  store_u32le(b.data() + at + 4, sectors);
}

void put_lba_row(Bytes& b, std::size_t at, std::uint32_t lba, std::uint32_t sectors) {
  const std::uint32_t a = lba + 150;
  put_row(b, at, bcd(a / 75 / 60), bcd(a / 75 % 60), bcd(a % 75), sectors);
}

// An executable whose table at `address` has every row pointing at its own sector.
BootExe make_exe(ReleaseId release, std::uint32_t address = release::kFileTableAddress, std::size_t extra = 64) {
  const std::uint64_t rows = release::release_info(release).table_len;
  const std::size_t table_at = address - kLoad + release::kExeHeaderSize;
  BootExe exe;
  exe.bytes.assign(table_at + rows * 8 + extra, 0);
  exe.load_address = kLoad;
  exe.release = release;
  for (std::uint32_t i = 0; i < rows; ++i) put_lba_row(exe.bytes, table_at + i * 8, 1000 + i, 1);
  return exe;
}

std::size_t row_at(std::uint32_t i) { return release::kFileTableAddress - kLoad + release::kExeHeaderSize + i * 8; }

TEST(FileTable, NamesEveryRowOfTheUsaTable) {
  const BootExe exe = make_exe(ReleaseId::Usa);
  auto table = read_file_table(exe, kSectors);
  ASSERT_TRUE(table.has_value()) << table.error().message();
  ASSERT_EQ(table->entries.size(), 493u);
  const struct {
    std::uint16_t row;
    std::string_view id;
    FileKind kind;
    std::uint16_t index;
  } cases[] = {
      {0, "movie/0", FileKind::Movie, 0},    {13, "movie/13", FileKind::Movie, 13},
      {14, "null", FileKind::Null, 0},       {15, "sys/0", FileKind::Sys, 0},
      {36, "sys/21", FileKind::Sys, 21},     {37, "world", FileKind::World, 0},
      {38, "ovr/1", FileKind::Ovr, 0},       {62, "ovr/25", FileKind::Ovr, 24},
      {63, "npc/0", FileKind::Npc, 0},       {113, "npcsnd/0", FileKind::NpcSnd, 0},
      {122, "fe/0", FileKind::Fe, 0},        {239, "bgm/60", FileKind::Bgm, 60},
      {240, "bf/0", FileKind::Bf, 0},        {360, "toy/72", FileKind::Toy, 72},
      {379, "pb/18", FileKind::Pb, 18},      {380, "knight/0", FileKind::Knight, 0},
      {381, "enemy/0", FileKind::Enemy, 0},  {492, "enemy/111", FileKind::Enemy, 111},
  };
  for (const auto& c : cases) {
    const FileEntry& e = table->entries[c.row];
    EXPECT_EQ(e.id, c.id);
    EXPECT_EQ(e.kind, c.kind) << c.id;
    EXPECT_EQ(e.index, c.index) << c.id;
    EXPECT_EQ(e.global, c.row);
    EXPECT_EQ(e.lba, 1000u + c.row);
    EXPECT_EQ(e.sectors, 1u);
    EXPECT_EQ(e.exe_offset, row_at(c.row));
    EXPECT_EQ(e.vaddr, release::kFileTableAddress + 8u * c.row);
  }
  const FileEntry& world = table->entries[37];
  EXPECT_EQ(world.minute, 0u);
  EXPECT_EQ(world.second, (1037u + 150) / 75);
  EXPECT_EQ(world.frame, (1037u + 150) % 75);
  EXPECT_EQ(world.raw[3], 0x5A);
  EXPECT_EQ(table->unique_files, 493u);
  EXPECT_EQ(table->alias_entries, 0u);
  EXPECT_EQ(table->last_lba, 1000u + 493);
  EXPECT_EQ(table->release, ReleaseId::Usa);
  EXPECT_EQ(file_kind_name(FileKind::NpcSnd), "npcSnd");
  EXPECT_EQ(file_kind_name(FileKind::Spare), "spare");
}

TEST(FileTable, JapaneseRowsSitTwoLowerAndTheLayoutMovesTheTable) {
  auto layout = std::make_shared<layout::Layout>();
  layout->main = {{0x80100000, 0x801B0000, 0x7777}, {0x801B0000, 0x801C0000, 0x100}};
  BootExe exe = make_exe(ReleaseId::Jp, release::kFileTableAddress + 0x100);
  exe.layout = layout;
  auto table = read_file_table(exe, kSectors);
  ASSERT_TRUE(table.has_value()) << table.error().message();
  ASSERT_EQ(table->entries.size(), 491u);
  EXPECT_EQ(table->entries[11].id, "null");
  EXPECT_EQ(table->entries[34].id, "sys/22");
  EXPECT_EQ(table->entries[35].id, "world");
  EXPECT_EQ(table->entries[490].id, "enemy/111");
  EXPECT_EQ(table->entries[0].vaddr, release::kFileTableAddress + 0x100);
  EXPECT_EQ(table->release, ReleaseId::Jp);

  // Without its layout the same executable is read at the USA address, which holds zeros.
  exe.layout = nullptr;
  auto unmoved = read_file_table(exe, kSectors);
  ASSERT_TRUE(unmoved.has_value());
  EXPECT_EQ(unmoved->entries[0].lba, 0u);
}

TEST(FileTable, RowsAreCheckedInOrder) {
  struct Case {
    std::string_view name;
    std::uint8_t m, s, f;
    std::uint32_t sectors;
    std::string_view code, message;
  };
  const Case cases[] = {
      {"minute not BCD, before the bad second", 0x1A, 0xFF, 0x00, 1, "TABLE_BAD_BCD",
       "file-table entry 5 holds a byte that is not BCD (0x1a)"},
      {"second of 0xA0", 0x00, 0xA0, 0x00, 0, "TABLE_BAD_BCD", "file-table entry 5 holds a byte that is not BCD (0xa0)"},
      {"frame low nibble", 0x00, 0x02, 0x0A, 0, "TABLE_BAD_BCD", "file-table entry 5 holds a byte that is not BCD (0x0a)"},
      {"before 00:02:00 with sectors", 0x00, 0x01, 0x74, 1, "TABLE_OUT_OF_BOUNDS",
       "file-table entry 5 points past the end of the image"},
      {"past the image", bcd((kSectors + 150) / 75 / 60), bcd((kSectors + 150) / 75 % 60), bcd((kSectors + 150) % 75),
       1, "TABLE_OUT_OF_BOUNDS", "file-table entry 5 points past the end of the image"},
      {"sectors overflow 32 bits", 0x00, 0x02, 0x01, 0xFFFFFFFF, "TABLE_OUT_OF_BOUNDS",
       "file-table entry 5 points past the end of the image"},
  };
  for (const Case& c : cases) {
    BootExe exe = make_exe(ReleaseId::Usa);
    put_row(exe.bytes, row_at(5), c.m, c.s, c.f, c.sectors);
    auto table = read_file_table(exe, kSectors);
    ASSERT_FALSE(table.has_value()) << c.name;
    EXPECT_EQ(table.error().code(), c.code) << c.name;
    EXPECT_EQ(table.error().message(), c.message) << c.name;
  }
}

TEST(FileTable, EmptyRowsAreNeverCheckedOrCounted) {
  BootExe exe = make_exe(ReleaseId::Usa);
  put_row(exe.bytes, row_at(14), 0x00, 0x02, 0x00, 0);   // the null row
  put_row(exe.bytes, row_at(15), 0x00, 0x01, 0x74, 0);   // before the lead-in, empty
  put_row(exe.bytes, row_at(16), 0x99, 0x59, 0x74, 0);   // far past the image, empty
  put_lba_row(exe.bytes, row_at(17), kSectors - 1, 1);  // ends on the last sector
  auto table = read_file_table(exe, kSectors);
  ASSERT_TRUE(table.has_value()) << table.error().message();
  EXPECT_EQ(table->entries[14].lba, 0u);
  EXPECT_EQ(table->entries[15].lba, 0u);
  EXPECT_EQ(table->entries[16].lba, 99u * 60 * 75 + 59 * 75 + 74 - 150);
  EXPECT_EQ(table->unique_files, 493u - 3);
  EXPECT_EQ(table->last_lba, kSectors);

  put_lba_row(exe.bytes, row_at(17), kSectors - 1, 2);
  EXPECT_EQ(read_file_table(exe, kSectors).error().code(), "TABLE_OUT_OF_BOUNDS");
}

TEST(FileTable, RowsSharingAnExtentAreAliases) {
  BootExe exe = make_exe(ReleaseId::Usa);
  for (std::uint32_t row : {40u, 20u, 300u}) put_lba_row(exe.bytes, row_at(row), 4000, 3);
  put_lba_row(exe.bytes, row_at(41), 4000, 2);  // same start, other length: not an alias
  put_row(exe.bytes, row_at(50), 0x00, 0x02, 0x00, 0);
  put_row(exe.bytes, row_at(51), 0x00, 0x02, 0x00, 0);  // empty rows never alias
  auto table = read_file_table(exe, kSectors);
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(table->alias_entries, 2u);
  EXPECT_EQ(table->entries[20].aliases, (std::vector<std::uint16_t>{40, 300}));
  EXPECT_EQ(table->entries[40].aliases, (std::vector<std::uint16_t>{20, 300}));
  EXPECT_EQ(table->entries[300].aliases, (std::vector<std::uint16_t>{20, 40}));
  EXPECT_TRUE(table->entries[41].aliases.empty());
  EXPECT_TRUE(table->entries[50].aliases.empty());
  // 493 rows, 2 empty, 3 sharing one extent.
  EXPECT_EQ(table->unique_files, 493u - 2 - 2);
  EXPECT_EQ(table->last_lba, 4003u);
}

TEST(FileTable, TableOutsideTheExecutable) {
  BootExe exe = make_exe(ReleaseId::Usa, release::kFileTableAddress, 0);
  ASSERT_TRUE(read_file_table(exe, kSectors).has_value());  // ends exactly at the file's end
  exe.bytes.pop_back();
  auto table = read_file_table(exe, kSectors);
  EXPECT_EQ(table.error().code(), "EXE_ADDRESS");
  EXPECT_EQ(table.error().message(), "address 0x801b4304 is outside the executable");

  exe = make_exe(ReleaseId::Usa);
  exe.load_address = 0x801B4308;
  EXPECT_EQ(read_file_table(exe, kSectors).error().message(), "address 0x801b4304 is outside the executable");

  auto layout = std::make_shared<layout::Layout>();
  layout->main = {{0x80000000, 0x80200000, 0x10000000}};
  exe = make_exe(ReleaseId::Usa);
  exe.layout = layout;
  EXPECT_EQ(read_file_table(exe, kSectors).error().message(), "address 0x901b4304 is outside the executable");
}

struct SpareFixture {
  BootExe exe;
  std::size_t spare_at = 0;
  std::uint32_t spare_address = 0;
};

SpareFixture with_spare_table(std::uint32_t count, std::uint32_t declared) {
  SpareFixture f;
  f.exe = make_exe(ReleaseId::Usa, release::kFileTableAddress, 16 + count * 8);
  f.spare_at = row_at(493) + 16;
  f.spare_address = static_cast<std::uint32_t>(kLoad + f.spare_at - release::kExeHeaderSize);
  auto layout = std::make_shared<layout::Layout>();
  layout->spare_files = {true, f.spare_address, declared};
  f.exe.layout = layout;
  return f;
}

TEST(FileTable, SpareRowsFollowTheTable) {
  SpareFixture f = with_spare_table(8, 8);
  for (std::uint32_t n = 0; n < 8; ++n) put_row(f.exe.bytes, f.spare_at + n * 8, 0, 0, 0, 0);
  put_lba_row(f.exe.bytes, f.spare_at + 8, 1000 + 7, 1);  // new/1: same extent as movie/7
  put_lba_row(f.exe.bytes, f.spare_at + 16, 4800, 10);    // new/2: furthest file
  auto table = read_file_table(f.exe, kSectors);
  ASSERT_TRUE(table.has_value()) << table.error().message();
  ASSERT_EQ(table->entries.size(), 501u);
  const FileEntry& first = table->entries[493];
  EXPECT_EQ(first.id, "new/0");
  EXPECT_EQ(first.kind, FileKind::Spare);
  EXPECT_EQ(first.lba, 0u);
  EXPECT_EQ(first.sectors, 0u);
  EXPECT_EQ(first.exe_offset, f.spare_at);
  EXPECT_EQ(first.vaddr, f.spare_address);
  EXPECT_EQ(table->entries[500].id, "new/7");
  EXPECT_EQ(table->entries[500].global, 500u);
  EXPECT_EQ(table->entries[500].index, 7u);
  EXPECT_TRUE(table->entries[494].aliases.empty());
  EXPECT_TRUE(table->entries[7].aliases.empty());
  EXPECT_EQ(table->alias_entries, 0u);
  EXPECT_EQ(table->unique_files, 493u + 1);  // new/1 repeats movie/7's extent
  EXPECT_EQ(table->last_lba, 4810u);
}

TEST(FileTable, SpareTableFailures) {
  SpareFixture f = with_spare_table(2, 3);  // declares one row more than the file holds
  auto table = read_file_table(f.exe, kSectors);
  EXPECT_EQ(table.error().message(), "address " + hex_u32(f.spare_address) + " is outside the executable");

  f = with_spare_table(2, 2);
  put_row(f.exe.bytes, f.spare_at + 8, 0x00, 0x0B, 0x00, 0);
  EXPECT_EQ(read_file_table(f.exe, kSectors).error().message(),
            "file-table entry 494 holds a byte that is not BCD (0x0b)");

  // More spare rows than 16-bit indexes can number.
  f = with_spare_table(65536 - 493 + 1, 65536 - 493 + 1);
  EXPECT_EQ(read_file_table(f.exe, kSectors).error().code(), "EXE_ADDRESS");
  f = with_spare_table(0, 0x7FFFFFFF);
  EXPECT_EQ(read_file_table(f.exe, kSectors).error().code(), "EXE_ADDRESS");
}

TEST(FileTable, Lookups) {
  auto table = *read_file_table(make_exe(ReleaseId::Usa), kSectors);
  EXPECT_EQ((*file_entry_by_index(table, 492))->id, "enemy/111");
  auto missing = file_entry_by_index(table, 493);
  EXPECT_EQ(missing.error().code(), "TABLE_UNKNOWN_ENTRY");
  EXPECT_EQ(missing.error().message(), "unknown file-table index 493");
  ASSERT_NE(find_file_entry(table, "npc/3"), nullptr);
  EXPECT_EQ(find_file_entry(table, "npc/3")->global, 66u);
  EXPECT_EQ(find_file_entry(table, "NPC/3"), nullptr);
  EXPECT_EQ(find_file_entry(table, "npc/03"), nullptr);
  EXPECT_EQ(find_file_entry(table, "npc/3 "), nullptr);
  EXPECT_EQ(find_file_entry(table, std::string_view("npc/3\0", 6)), nullptr);
}

TEST(ChunkIds, Parse) {
  const struct {
    std::string_view id;
    bool valid;
  } cases[] = {
      {"chunk/0", true},      {"chunk/523", true},   {"chunk/1328", true},     {"chunk/+2499", true},
      {"chunk/05", true},     {"chunk/524", false},  {"chunk/1327", false},    {"chunk/2500", false},
      {"chunk/", false},      {"chunk/+", false},    {"chunk/-", false},       {"chunk/-1", false},
      {"chunk/x1", false},    {"chunk/1x", false},   {"chunk/++1", false},     {"chunk/4294967296", false},
      {"Chunk/1", false},     {"chunk/ 1", false},   {"world", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_chunk_name(c.id).valid, c.valid) << c.id;
  EXPECT_EQ(parse_chunk_name("chunk/+0042").number, 42u);
  EXPECT_EQ(parse_chunk_name("chunk/4294967295").number, 4294967295u);
  EXPECT_FALSE(parse_chunk_name("chunk/4294967295").valid);
}

// Every id a release's table names is one of its files without the disc;
// nothing else is, however it is spelt.
TEST(ReleaseFileIds, EveryRowOfTheTableAndNothingElse) {
  for (const ReleaseId release : {ReleaseId::Usa, ReleaseId::Jp}) {
    auto table = read_file_table(make_exe(release), kSectors);
    ASSERT_TRUE(table.has_value());
    for (const FileEntry& e : table->entries) EXPECT_TRUE(is_release_file_id(release, e.id, false)) << e.id;
  }
  const struct {
    std::string_view id;
    bool usa;
    bool with_spare_rows;
  } cases[] = {
      {"exe", true, true},          {"chunk/5", true, true},         {"chunk/2499", true, true},
      {"new/0", false, true},       {"new/65042", false, true},      {"new/65043", false, false},
      {"sys/21", true, true},       {"sys/22", false, false},        {"sys/99999", false, false},
      {"ovr/0", false, false},      {"ovr/25", true, true},          {"ovr/26", false, false},
      {"enemy/111", true, true},    {"enemy/112", false, false},     {"world/0", false, false},
      {"null/0", false, false},     {"sys/03", false, false},        {"sys/+3", false, false},
      {"sys/3 ", false, false},     {"SYS/3", false, false},         {"chunk/05", false, false},
      {"chunk/524", false, false},  {"chunk/+5", false, false},      {"../../../../outside/x", false, false},
      {"sys/3/../../x", false, false}, {"", false, false},           {"sys/", false, false},
      {"exe/0", false, false},      {"spare/0", false, false},       {std::string_view("sys/3\0", 6), false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_release_file_id(ReleaseId::Usa, c.id, false), c.usa) << c.id;
    EXPECT_EQ(is_release_file_id(ReleaseId::Usa, c.id, true), c.with_spare_rows) << c.id;
  }
  // Japan's list is two rows shorter before the overlays.
  EXPECT_TRUE(is_release_file_id(ReleaseId::Usa, "movie/13", false));
  EXPECT_FALSE(is_release_file_id(ReleaseId::Jp, "movie/13", false));
  EXPECT_TRUE(is_release_file_id(ReleaseId::Jp, "sys/22", false));
}

TEST(FileIdOrder, ExeThenTableOrderWithChunksAtTheWorldThenUnknownByText) {
  SpareFixture f = with_spare_table(1, 1);
  put_row(f.exe.bytes, f.spare_at, 0, 0, 0, 0);
  auto table = *read_file_table(f.exe, kSectors);
  const std::vector<std::string> expected = {"exe",     "movie/0", "world",  "chunk/0", "chunk/+1", "chunk/1",
                                             "chunk/1328", "ovr/1", "enemy/111", "new/0", "abc",      "abd"};
  std::vector<std::string> ids = {"abd", "new/0", "chunk/1328", "enemy/111", "chunk/+1", "ovr/1",
                                  "chunk/1", "abc", "world", "chunk/0", "movie/0", "exe"};
  sort_file_ids(table, ids);
  EXPECT_EQ(ids, expected);  // ties (world and chunk/0, chunk/+1 and chunk/1) keep their order
  // chunk/0 sits at the world archive's own place: neither comes first.
  EXPECT_FALSE(file_id_less(table, "world", "chunk/0"));
  EXPECT_FALSE(file_id_less(table, "chunk/0", "world"));
  EXPECT_TRUE(file_id_less(table, "world", "chunk/1"));
  EXPECT_FALSE(file_id_less(table, "chunk/1", "chunk/+1"));
  EXPECT_EQ(file_id_sort_key(table, "chunk/524").text, "chunk/524");

  FileTable no_world;
  EXPECT_EQ(file_id_sort_key(no_world, "chunk/3"), (FileIdSortKey{37, 3, {}}));
}

TEST(FileIdOrder, NamesOutsideTheTable) {
  FileTable table;
  FileEntry world;
  world.id = "world";
  world.global = 3;
  FileEntry odd;
  odd.id = "chunk/600";  // no chunk number, but a row of this table
  odd.global = 9;
  table.entries = {world, odd};
  // A row's own name places an id that is no valid chunk.
  EXPECT_EQ(file_id_sort_key(table, "chunk/600"), (FileIdSortKey{9, 0, {}}));
  EXPECT_EQ(file_id_sort_key(FileTable{}, "chunk/600").text, "chunk/600");
  EXPECT_TRUE(file_id_less(table, "chunk/2499", "chunk/600"));
  // Unknown ids: after every named one, then by bytes with a prefix first.
  EXPECT_TRUE(file_id_less(table, "chunk/600", "a"));
  EXPECT_TRUE(file_id_less(table, "ab", "abc"));
  EXPECT_TRUE(file_id_less(table, "z", "\xC3\xA9"));
  EXPECT_FALSE(file_id_less(table, "abc", "abc"));
  EXPECT_TRUE(file_id_less(table, "exe", "chunk/0"));
  EXPECT_TRUE(file_id_less(table, "chunk/2", "chunk/10"));
}

}  // namespace
}  // namespace tw::core::fs
