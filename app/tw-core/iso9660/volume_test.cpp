/*
 * Checks the volume descriptor reader and the directory walk on images made by hand, where each
 * byte that matters is placed by the test. RawImage lays user data into raw sectors, and record
 * builds single directory records that concat joins into a listing. Malformed records go straight
 * to parse_iso_directory without an image. The last test runs both readers on a disc from the
 * builder.
 */
#include "tw-core/iso9660/volume.hpp"

#include <gtest/gtest.h>

#include "tw-core/testing/disc_builder.hpp"
#include "tw-core/testing/memory_image.hpp"

namespace tw::core::iso9660 {
namespace {

constexpr std::size_t kRaw = 2352;

// A bare image whose sectors hold only what a test puts in their user data.
struct RawImage {
  explicit RawImage(std::uint32_t sectors) : bytes(sectors * kRaw, 0) {}
  // User data starts 24 bytes into a raw sector, so offset 0 of sector 16 is byte 16 * 2352 + 24 =
  // 37,656. The data must end within the sector's 2048 user bytes, because nothing here carries it
  // over into the next sector.
  void put(std::uint32_t lba, std::size_t at, ByteSpan data) {
    std::copy(data.begin(), data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(lba * kRaw + 24 + at));
  }
  // Builds a new image from the present bytes, so a test that edits them has to call this again to
  // see the change.
  disc::DiscImage image() const { return testing::image_from_bytes(bytes).value(); }
  Bytes bytes;
};

Bytes record(std::string_view id, std::uint32_t lba, std::uint32_t size, bool dir = false) {
  // An even identifier length gets one padding byte, which keeps the record length even: "DATA"
  // gives 33 + 4 + 1 = 38 and "X" gives 34. The length is stored in one byte, so identifiers must
  // stay at 221 bytes or fewer.
  Bytes r(33 + id.size() + (id.size() % 2 == 0), 0);
  r[0] = static_cast<std::uint8_t>(r.size());
  store_u32le(&r[2], lba);
  store_u32le(&r[10], size);
  r[25] = dir ? 0x02 : 0x00;
  r[32] = static_cast<std::uint8_t>(id.size());
  std::copy(id.begin(), id.end(), r.begin() + 33);
  return r;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(Pvd, ReadsTheVolumeFactsTrimmed) {
  RawImage raw(20);
  Bytes pvd(2048, 0);
  pvd[0] = 1;
  std::string_view magic = "CD001";
  std::copy(magic.begin(), magic.end(), &pvd[1]);
  // The 64 blanks cover both 32-byte text fields, the one at 8 and the one at 40.
  std::fill_n(&pvd[8], 64, ' ');
  // The lone 0xFF is not valid UTF-8 and must come back as U+FFFD, whose bytes are EF BF BD.
  std::string_view sys = "PLAYSTATION", vol = "  GC\xFF";
  std::copy(sys.begin(), sys.end(), &pvd[8]);
  std::copy(vol.begin(), vol.end(), &pvd[40]);
  store_u32le(&pvd[80], 185985);
  // The root directory's record begins at byte 156, so its sector is at 156 + 2 and its size at
  // 156 + 10.
  store_u32le(&pvd[158], 22);
  store_u32le(&pvd[166], 4096);
  raw.put(16, 0, pvd);
  auto info = read_pvd(raw.image());
  ASSERT_TRUE(info) << info.error().message();
  EXPECT_EQ(*info, (VolumeInfo{"PLAYSTATION", "GC\xEF\xBF\xBD", 185985, 22, 4096}));

  // Blanks only read as empty text; Unicode white space goes at both ends.
  Bytes other = pvd;
  std::fill_n(&other[8], 64, ' ');
  // An ideographic space leads and a no-break space ends the text. Its 8 bytes cover the 5 of the
  // earlier name.
  std::string_view spaced = "\xE3\x80\x80 GC\xC2\xA0";
  std::copy(spaced.begin(), spaced.end(), &other[40]);
  RawImage blanks(20);
  blanks.put(16, 0, other);
  auto trimmed = read_pvd(blanks.image());
  ASSERT_TRUE(trimmed) << trimmed.error().message();
  EXPECT_EQ(trimmed->system_id, "");
  EXPECT_EQ(trimmed->volume_id, "GC");

  raw.bytes[16 * kRaw + 24] = 2;  // a supplementary descriptor
  EXPECT_EQ(read_pvd(raw.image()).error(), CoreError::disc_no_pvd());
  raw.bytes[16 * kRaw + 24] = 1;
  // Turns the identifier into "CD002" with the type byte valid again, so the text check alone must
  // refuse it.
  raw.bytes[16 * kRaw + 24 + 5] = '2';
  EXPECT_EQ(read_pvd(raw.image()).error(), CoreError::disc_no_pvd());

  // Sixteen sectors end at sector 15, so the descriptor is out of range. With seventeen, sector 16
  // exists but holds zeros.
  EXPECT_EQ(read_pvd(RawImage(16).image()).error(), CoreError::sector_out_of_range(16, 16));
  EXPECT_EQ(read_pvd(RawImage(17).image()).error(), CoreError::disc_no_pvd());
}

TEST(Directory, WalksBlocksAndDropsVersionSuffixes) {
  RawImage raw(30);
  const std::uint8_t self = 0, up = 1;
  raw.put(20, 0,
          concat({record(std::string_view(reinterpret_cast<const char*>(&self), 1), 20, 4096, true),
                  record(std::string_view(reinterpret_cast<const char*>(&up), 1), 20, 4096, true),
                  record("SYSTEM.CNF;1", 24, 68), record("DATA", 25, 2048, true), record("NOVERSION", 26, 5),
                  record("A;B;1", 27, 1)}));
  // The rest of block 0 is zero padding; block 1 carries on.
  raw.put(21, 0, record("SECOND.BIN;1", 28, 9000));
  const auto image = raw.image();

  // 2049 bytes round up to two whole sectors, so block 1 is read in full.
  const auto both = read_iso_directory(image, 20, 2049).value();
  ASSERT_EQ(both.size(), 5u);
  EXPECT_EQ(both[0], (IsoDirEntry{"SYSTEM.CNF", 24, 68, false}));
  EXPECT_EQ(both[1], (IsoDirEntry{"DATA", 25, 2048, true}));
  EXPECT_EQ(both[2].name, "NOVERSION");
  // The name is cut at the first semicolon, so "A;B;1" leaves "A".
  EXPECT_EQ(both[3].name, "A");
  EXPECT_EQ(both[4], (IsoDirEntry{"SECOND.BIN", 28, 9000, false}));

  EXPECT_EQ(read_iso_directory(image, 20, 1).value().size(), 4u);  // one whole sector
  EXPECT_TRUE(read_iso_directory(image, 20, 0).value().empty());
  EXPECT_TRUE(read_iso_directory(image, 999, 0).value().empty());  // nothing is read
  // Two sectors are needed from 29, and 30 is the first one missing.
  EXPECT_EQ(read_iso_directory(image, 29, 2049).error(), CoreError::sector_out_of_range(30, 30));
  EXPECT_EQ(read_iso_directory(image, 30, 1).error(), CoreError::sector_out_of_range(30, 30));
}

TEST(Directory, MalformedRecordsPassOverTheRestOfTheirBlock) {
  // Block 0: GOOD, then padding records of 250 bytes, then the bad record; block 1: NEXT.
  auto layout = [](std::size_t pads, const Bytes& bad) {
    Bytes data(4096, 0);
    Bytes block = record("GOOD;1", 1, 2);
    for (std::size_t i = 0; i < pads; ++i) {
      Bytes pad = record("P;1", 5, 5);
      pad.resize(250, 0);
      pad[0] = 250;
      block.insert(block.end(), pad.begin(), pad.end());
    }
    block.insert(block.end(), bad.begin(), bad.end());
    // Cuts a crossing record at the block end. With 8 pads it starts at 40 + 8 * 250 = 2040, and
    // its length of 40 would take it to 2080.
    block.resize(std::min<std::size_t>(block.size(), 2048));
    std::copy(block.begin(), block.end(), data.begin());
    const Bytes next = record("NEXT;1", 3, 4);
    std::copy(next.begin(), next.end(), data.begin() + 2048);
    return data;
  };
  Bytes too_short(20, 0);
  too_short[0] = 20;
  Bytes long_id = record("X", 1, 1);
  long_id[32] = 200;  // the identifier would run past the record
  const Bytes crossing = record("CROSS;1", 1, 1);  // starts 8 bytes before the block end

  struct Case {
    const char* what;
    Bytes data;
    std::size_t pads;
  };
  const Case cases[] = {
      {"shorter than 33 bytes", layout(0, too_short), 0},
      {"identifier past its record", layout(2, long_id), 2},
      {"record past its block", layout(8, crossing), 8},
  };
  for (const Case& c : cases) {
    const auto entries = parse_iso_directory(c.data);
    // GOOD, the pads and NEXT are counted; the bad record adds nothing.
    ASSERT_EQ(entries.size(), c.pads + 2) << c.what;
    EXPECT_EQ(entries.front().name, "GOOD") << c.what;
    EXPECT_EQ(entries.back().name, "NEXT") << c.what;
  }

  // Bytes that are not whole blocks (a caller's own) are walked without reading past them.
  Bytes cut = record("CUT;1", 1, 1);
  // The length byte still says 38 while 36 bytes remain, so the record is passed over.
  cut.resize(cut.size() - 2);
  EXPECT_TRUE(parse_iso_directory(cut).empty());
  EXPECT_TRUE(parse_iso_directory(Bytes{40}).empty());
}

TEST(Directory, ReadsABuiltDiscRoot) {
  const auto disc = testing::DiscBuilder().iso_file("Z.TXT", {1}).build();
  const auto image = disc.memory_image().value();
  const auto pvd = read_pvd(image).value();
  const auto root = read_iso_directory(image, pvd.root_lba, pvd.root_size).value();
  // The builder puts the executable and SYSTEM.CNF in the root itself, so one added file makes
  // three entries.
  ASSERT_EQ(root.size(), 3u);
  EXPECT_EQ(root[0].name, "SLUS_008.11");
  EXPECT_EQ(root[1].name, "SYSTEM.CNF");
  EXPECT_EQ(root[2], (IsoDirEntry{"Z.TXT", disc.iso_files.at("Z.TXT").lba, 1, false}));
}

}  // namespace
}  // namespace tw::core::iso9660
