/*
 * Tests the patched disc against small image files whose bytes follow a formula, so the expected
 * content of a sector can be computed instead of stored. The helpers write such a file, open it
 * with a requested sector count and read single sectors back. The tests then cover opening,
 * generated sectors, patch replacement and removal, refused patches and the read counters. The
 * last one runs a reader thread against a stream of patch changes to check that a read never sees
 * half of one.
 */
#include "host/raw_disc.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "tw-core/testing/temp_dir.hpp"

namespace tw::host {
namespace {

using protocol::Bytes;
using protocol::SectorPatch;

// Byte i of sector s of the test image.
std::uint8_t image_byte(std::uint64_t s, std::uint64_t i) { return static_cast<std::uint8_t>(s * 7 + i); }

// `size` need not be a multiple of the sector size: the last write is cut to what remains, which
// is how the uneven images are made, and size 0 leaves an empty file.
std::filesystem::path write_image(const core::testing::TempDir& dir, std::uint64_t size, const char* name = "d.bin") {
  const auto path = dir / name;
  std::ofstream out(path, std::ios::binary);
  Bytes sector(kSectorSize);
  for (std::uint64_t at = 0; at < size; at += kSectorSize) {
    const std::uint64_t s = at / kSectorSize;
    for (std::size_t i = 0; i < kSectorSize; ++i) sector[i] = image_byte(s, i);
    out.write(reinterpret_cast<const char*>(sector.data()),
              static_cast<std::streamsize>(std::min<std::uint64_t>(kSectorSize, size - at)));
  }
  return path;
}

std::shared_ptr<RawDisc> open_disc(const std::filesystem::path& path, std::uint32_t requested) {
  auto image = open_disc_image(path);
  // `EXPECT` rather than `ASSERT`, because a fatal assertion can only be used in a function
  // returning void.
  EXPECT_TRUE(image) << image.error();
  return new_raw_disc(std::move(*image), requested);
}

Bytes read_sector(const RawDisc& disc, std::uint32_t lba, bool count = false) {
  Bytes out(kSectorSize);
  EXPECT_TRUE(disc.read_disc_bytes(std::uint64_t{lba} * kSectorSize, out, count));
  return out;
}

Bytes image_sector(std::uint32_t lba) {
  Bytes out(kSectorSize);
  for (std::size_t i = 0; i < kSectorSize; ++i) out[i] = image_byte(lba, i);
  return out;
}

TEST(RawDisc, OpeningChecksWholeSectors) {
  core::testing::TempDir dir;
  auto good = open_disc_image(write_image(dir, 2352 * 1000));
  ASSERT_TRUE(good) << good.error();
  EXPECT_EQ(good->sectors, 1000u);

  // One byte over 1000 sectors is 2352001, the size the message has to show.
  const auto odd = write_image(dir, 2352 * 1000 + 1, "odd.bin");
  EXPECT_EQ(open_disc_image(odd).error(),
            odd.string() + " isn't a raw disc image (2352-byte sectors): 2352001 bytes");
  const auto empty = write_image(dir, 0, "empty.bin");
  EXPECT_EQ(open_disc_image(empty).error(), empty.string() + " isn't a raw disc image (2352-byte sectors): 0 bytes");
  // 20480 bytes hold 8 raw sectors with 1664 bytes left over, so an image of 2048-byte sectors is
  // refused.
  const auto cooked = write_image(dir, 2048 * 10, "cooked.iso");
  EXPECT_FALSE(open_disc_image(cooked));

  const auto missing = dir / "missing.bin";
  const auto error = open_disc_image(missing).error();
  // `rfind` from position 0 tests for a prefix. The system's own text differs between platforms,
  // so it only has to be non-empty.
  EXPECT_EQ(error.rfind(missing.string() + ": ", 0), 0u) << error;
  EXPECT_GT(error.size(), missing.string().size() + 2);
}

TEST(RawDisc, SectorsPastTheImageAreSynthesized) {
  core::testing::TempDir dir;
  auto disc = open_disc(write_image(dir, 2352 * 1000), 1200);
  EXPECT_EQ(disc->reported_sectors(), 1200u);
  EXPECT_EQ(disc->size_bytes(), 1200ull * 2352);

  // Sector 1100 lies past the 1000 in the file but inside the 1200 reported, so it has to be
  // generated.
  const Bytes s = read_sector(*disc, 1100);
  EXPECT_EQ(Bytes(s.begin(), s.begin() + 12), (Bytes{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}));
  EXPECT_EQ(Bytes(s.begin() + 12, s.begin() + 16), (Bytes{0x00, 0x16, 0x50, 0x02}));
  EXPECT_TRUE(std::all_of(s.begin() + 16, s.end(), [](std::uint8_t b) { return b == 0; }));
  EXPECT_EQ(read_sector(*disc, 999), image_sector(999));

  Bytes out(kSectorSize, 0xEE);
  // Three ranges that must be refused: starting at the end, running one byte over it, and an
  // offset so large that adding the length would wrap. None may touch the counters or be served.
  EXPECT_FALSE(disc->read_disc_bytes(1200ull * 2352, out, true));
  EXPECT_FALSE(disc->read_disc_bytes(1200ull * 2352 - 1, std::span(out).first(2), true));
  EXPECT_FALSE(disc->read_disc_bytes(~std::uint64_t{0}, std::span(out).first(2), true));
  EXPECT_EQ(disc->counted_reads(), 0u);

  // A requested count below the image's changes nothing.
  auto small = open_disc(write_image(dir, 2352 * 10, "small.bin"), 0);
  EXPECT_EQ(small->reported_sectors(), 10u);
}

TEST(RawDisc, SynthesizedAddresses) {
  // 4350 + 150 is 4500, exactly one minute. 449'849 + 150 is 449'999, which is 99:59:74, the last
  // address whose minute fits two BCD digits.
  const std::pair<std::uint32_t, std::array<std::uint8_t, 3>> cases[] = {
      {0, {0x00, 0x02, 0x00}},
      {1100, {0x00, 0x16, 0x50}},
      {4350, {0x01, 0x00, 0x00}},
      {449'849, {0x99, 0x59, 0x74}},
  };
  for (const auto& [lba, msf] : cases) {
    const auto s = synthesized_sector(lba);
    EXPECT_EQ((std::array<std::uint8_t, 3>{s[12], s[13], s[14]}), msf) << lba;
    EXPECT_EQ(s[15], 2);
  }
}

TEST(RawDisc, PatchesReplaceAndWithdraw) {
  core::testing::TempDir dir;
  auto disc = open_disc(write_image(dir, 2352 * 100), 120);
  const Bytes patch_a(kSectorSize, 0xA1);
  const Bytes patch_b(kSectorSize, 0xB2);

  ASSERT_TRUE(disc->set_sector_patches({{16, patch_a}, {110, patch_b}}, {}));
  EXPECT_EQ(read_sector(*disc, 16), patch_a);
  EXPECT_EQ(read_sector(*disc, 110), patch_b);
  EXPECT_EQ(disc->patched_sector_count(), 2u);

  const std::uint32_t clear16[] = {16};
  ASSERT_TRUE(disc->set_sector_patches({}, clear16));
  // Withdrawing a patch brings the image's own bytes back, since the file itself is not written.
  EXPECT_EQ(read_sector(*disc, 16), image_sector(16));

  // Removed and put in by one call: patched. Two patches for one sector: the later wins.
  const std::uint32_t clear_again[] = {16, 17, 999};
  // Sector 999 has no patch, so clearing it must do nothing. Sectors 16 and 17 are both cleared
  // and set, and they end up patched because clearing comes first.
  ASSERT_TRUE(disc->set_sector_patches({{16, patch_a}, {17, patch_a}, {17, patch_b}}, clear_again));
  EXPECT_EQ(read_sector(*disc, 16), patch_a);
  EXPECT_EQ(read_sector(*disc, 17), patch_b);

  // A patch past the reported end is kept but never read.
  ASSERT_TRUE(disc->set_sector_patches({{5000, patch_a}}, {}));
  Bytes out(kSectorSize);
  EXPECT_FALSE(disc->read_disc_bytes(5000ull * kSectorSize, out, false));
}

TEST(RawDisc, PatchCountIsPerSector) {
  core::testing::TempDir dir;
  auto disc = open_disc(write_image(dir, 2352 * 10), 0);
  const Bytes p(kSectorSize, 1);
  ASSERT_TRUE(disc->set_sector_patches({{5, p}, {6, p}}, {}));
  // Patching sector 5 again replaces its entry, so the count stays at two.
  ASSERT_TRUE(disc->set_sector_patches({{5, p}}, {}));
  EXPECT_EQ(disc->patched_sector_count(), 2u);
}

TEST(RawDisc, WrongSizedPatchChangesNothing) {
  core::testing::TempDir dir;
  auto disc = open_disc(write_image(dir, 2352 * 10), 0);
  ASSERT_TRUE(disc->set_sector_patches({{3, Bytes(kSectorSize, 9)}}, {}));
  const std::uint32_t clear3[] = {3};
  // The call mixes a removal, a good patch and one that is a byte short. The bad one comes last,
  // so applying patches while checking them would show up as a changed sector 4.
  auto r = disc->set_sector_patches({{4, Bytes(kSectorSize, 1)}, {7, Bytes(2351, 1)}}, clear3);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "sector 7 is 2351 bytes, not 2352");
  EXPECT_EQ(read_sector(*disc, 3), Bytes(kSectorSize, 9));
  EXPECT_EQ(read_sector(*disc, 4), image_sector(4));
  EXPECT_EQ(disc->patched_sector_count(), 1u);
}

TEST(RawDisc, ReadsCountTheSectorsTheyTouch) {
  core::testing::TempDir dir;
  auto disc = open_disc(write_image(dir, 2352 * 10), 0);
  ASSERT_TRUE(disc->set_sector_patches({{3, Bytes(kSectorSize, 0xCC)}}, {}));

  // 100 bytes from 50 before the end of sector 2: the tail of 2, the head of 3.
  Bytes out(100);
  // The read starts at byte 7006 and sector 3 at 7056, so 50 bytes come from each; two sectors are
  // counted and one of them is patched.
  ASSERT_TRUE(disc->read_disc_bytes(3ull * kSectorSize - 50, out, true));
  EXPECT_EQ(disc->counted_reads(), 2u);
  EXPECT_EQ(disc->patched_reads(), 1u);
  for (std::size_t i = 0; i < 50; ++i) EXPECT_EQ(out[i], image_byte(2, kSectorSize - 50 + i));
  for (std::size_t i = 50; i < 100; ++i) EXPECT_EQ(out[i], 0xCC);

  // Neither an empty range nor a read with counting off may move the counters.
  ASSERT_TRUE(disc->read_disc_bytes(0, std::span(out).first(0), true));
  ASSERT_TRUE(disc->read_disc_bytes(0, out, false));
  EXPECT_EQ(disc->counted_reads(), 2u);

  Bytes whole(10 * kSectorSize);
  ASSERT_TRUE(disc->read_disc_bytes(0, whole, true));
  // Ten more sectors on top of the earlier two make 12, and sector 3 among them brings the patched
  // reads to 2.
  EXPECT_EQ(disc->counted_reads(), 12u);
  EXPECT_EQ(disc->patched_reads(), 2u);
}

TEST(RawDisc, ReadersSeeAPatchChangeWholeOrNotAtAll) {
  core::testing::TempDir dir;
  auto disc = open_disc(write_image(dir, 2352 * 10), 0);
  ASSERT_TRUE(disc->set_sector_patches({{4, Bytes(kSectorSize, 0)}, {5, Bytes(kSectorSize, 0)}}, {}));
  std::atomic<bool> stop = false;
  std::atomic<int> reads = 0;
  std::atomic<int> torn = 0;
  // Reads sectors 4 and 5 in one call while the main thread keeps replacing both.
  std::thread reader([&] {
    Bytes both(2 * kSectorSize);
    while (!stop) {
      if (!disc->read_disc_bytes(4ull * kSectorSize, both, true)) continue;
      // Each patch is one repeated byte and both sectors get the same value, so a differing first
      // and last byte means the read mixed two changes.
      if (both.front() != both.back()) ++torn;
      ++reads;
    }
  });
  // Runs until there have been 2000 changes and 2000 reads, so a reader thread that starts late
  // still overlaps with the changes.
  for (int k = 0; k < 2000 || reads < 2000; ++k) {
    const Bytes fill(kSectorSize, static_cast<std::uint8_t>(k));
    ASSERT_TRUE(disc->set_sector_patches({{4, fill}, {5, fill}}, {}));
  }
  stop = true;
  // Joined before `torn` is checked, so the last read is included.
  reader.join();
  EXPECT_EQ(torn, 0);
}

}  // namespace
}  // namespace tw::host
