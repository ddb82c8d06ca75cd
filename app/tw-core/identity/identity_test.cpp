/*
 * Checks image identification against real files written by the disc builder. Expected checksums
 * come from the built bytes in memory, while identify_disc reads the file, so the two sides are
 * computed separately. The remaining tests cover how often progress is sent, the reopening by
 * path, and when a stored identity stops holding.
 */
#include "tw-core/identity/identity.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "tw-core/digest/digest.hpp"
#include "tw-core/testing/disc_builder.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::identity {
namespace {

using release::ReleaseId;
using testing::DiscBuilder;

// Keeps the temporary directory, the built disc and the image's path together, so a test can work
// on the file while still holding the bytes it was written from.
struct Written {
  testing::TempDir dir;
  testing::BuiltDisc built;
  std::filesystem::path bin;
};

std::unique_ptr<Written> write(const DiscBuilder& builder) {
  auto w = std::make_unique<Written>();
  w->built = builder.build();
  w->bin = w->built.write(w->dir.path()).bin;
  return w;
}

// In the third case the licence is Usa but the forced checksum is Eu's, and Eu must win. The last
// checksum belongs to no built-in release, so the release stays empty.
TEST(IdentifyDisc, ForcedChecksumMatchesItsRelease) {
  const struct {
    ReleaseId licence;
    std::uint32_t crc;
    std::optional<ReleaseId> release;
  } cases[] = {
      {ReleaseId::Usa, 0xcdc72c62, ReleaseId::Usa},
      {ReleaseId::Jp, 0xde78f968, ReleaseId::Jp},
      // The checksum alone decides the identity's release, whatever the executable says.
      {ReleaseId::Usa, 0xb1a3672f, ReleaseId::Eu},
      {ReleaseId::Usa, 0x12345678, std::nullopt},
  };
  for (const auto& c : cases) {
    auto w = write(DiscBuilder(c.licence).force_crc32(c.crc));
    auto image = disc::DiscImage::open(w->bin);
    ASSERT_TRUE(image.has_value());
    auto id = identify_disc(*image);
    ASSERT_TRUE(id.has_value()) << id.error().message();
    EXPECT_EQ(id->crc32, digest::crc32_hex(c.crc));
    EXPECT_EQ(id->release, c.release);
    EXPECT_EQ(id->matches_redump, c.release.has_value());
    EXPECT_EQ(id->sha1, digest::sha1_hex(*w->built.image));
    EXPECT_EQ(id->size, w->built.image->size());
    EXPECT_EQ(id->sectors, w->built.sectors);
    EXPECT_FALSE(id->from_project);
  }
  auto plain = write(DiscBuilder(ReleaseId::Usa));
  auto id = identify_disc(*disc::DiscImage::open(plain->bin));
  EXPECT_EQ(id->crc32, digest::crc32_hex(digest::crc32(*plain->built.image)));
  EXPECT_FALSE(id->matches_redump);
}

TEST(IdentifyDisc, ProgressOncePerWholePercent) {
  // 5000 sectors: three 4 MiB blocks, the last one short.
  auto w = write(DiscBuilder(ReleaseId::Usa).total_sectors(5000));
  auto image = disc::DiscImage::open(w->bin);
  std::vector<progress::DownloadEvent> events;
  auto id = identify_disc(*image, [&](const progress::DownloadEvent& e) { events.push_back(e); });
  ASSERT_TRUE(id.has_value());
  const std::uint64_t size = image->size();
  ASSERT_EQ(size, 5000u * 2352);
  // The blocks end at 35, 71 and 100 whole percent. Each differs from the one before, so every
  // block sends one record.
  const std::vector<progress::DownloadEvent> expected = {
      progress::Progress{1, kHashBlockSize, size, std::nullopt},
      progress::Progress{1, 2 * kHashBlockSize, size, std::nullopt},
      progress::Progress{1, size, size, std::nullopt},
  };
  EXPECT_EQ(events, expected);
}

TEST(IdentifyDisc, ReopensTheFileByItsPath) {
  auto w = write(DiscBuilder(ReleaseId::Usa));
  auto image = disc::DiscImage::open(w->bin);
  ASSERT_TRUE(image.has_value());
  // The image was opened before the removal, so the failure has to come from opening the path
  // again.
  std::filesystem::remove(w->bin);
  auto id = identify_disc(*image);
  ASSERT_FALSE(id.has_value());
  EXPECT_EQ(id.error().code(), "IO");
  EXPECT_TRUE(id.error().message().starts_with("could not read " + w->bin.string() + ": ")) << id.error().message();
}

TEST(IdentifyDisc, HoldsOnlyWhileSizeAndTimeAreUnchanged) {
  namespace fs = std::filesystem;
  auto w = write(DiscBuilder(ReleaseId::Usa));
  auto id = identify_disc(*disc::DiscImage::open(w->bin));
  ASSERT_TRUE(id.has_value());
  ASSERT_TRUE(id->modified_ns.has_value());
  EXPECT_TRUE(identity_still_holds(*id, w->bin));

  // Rewritten in place with the same size: only the time tells.
  const auto written = fs::last_write_time(w->bin);
  // Three seconds is more than the tick of file systems that store coarse times, such as the two
  // seconds of FAT.
  fs::last_write_time(w->bin, written + std::chrono::seconds(3));
  EXPECT_FALSE(identity_still_holds(*id, w->bin));
  // Putting the old time back makes the identity hold again, since the content is not compared.
  fs::last_write_time(w->bin, written);
  EXPECT_TRUE(identity_still_holds(*id, w->bin));

  // Here the identity is altered instead of the file, by one raw sector, so that the time still
  // matches and the size alone decides.
  DiscIdentity other_size = *id;
  other_size.size += 2352;
  EXPECT_FALSE(identity_still_holds(other_size, w->bin));
  DiscIdentity no_time = *id;
  no_time.modified_ns.reset();
  EXPECT_FALSE(identity_still_holds(no_time, w->bin));
  EXPECT_FALSE(identity_still_holds(*id, w->dir / "missing.bin"));
}

}  // namespace
}  // namespace tw::core::identity
