/*
 * Writes small synthetic discs to a temporary folder and runs them through the path-based check,
 * comparing the full wording of nearly every result. The first test covers files that don't open
 * as images, the second the releases and executables behind images that do. The expected digest
 * comes from the builder's own USA executable, so no real disc is needed.
 */
#include "app/disc_check.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "tw-core/digest/digest.hpp"
#include "tw-core/testing/disc_builder.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::remaster {
namespace {

using core::release::ReleaseId;
using core::testing::DiscBuilder;

TEST(RemasterDiscCheck, ImagesThatCannotBeRead) {
  core::testing::TempDir dir;
  const auto empty = dir / "empty.bin";
  const auto odd = dir / "odd.bin";
  // Flushing a new stream creates the file with nothing in it, and the temporary closes it at the
  // end of the statement.
  std::ofstream(empty).flush();
  // One byte more than a single 2352-byte sector.
  std::ofstream(odd) << std::string(2353, '\0');
  EXPECT_EQ(open_and_check_disc(odd, std::nullopt).error(),
            odd.string() + " isn't a disc image this can read: the image is 2353 bytes, which is not a whole number "
                           "of 2352-byte sectors");
  // Zero divides evenly by 2352, so an empty image needs its own refusal even though the wording
  // is the same.
  EXPECT_EQ(open_and_check_disc(empty, std::nullopt).error(),
            empty.string() + " isn't a disc image this can read: the image is 0 bytes, which is not a whole number "
                             "of 2352-byte sectors");
  // Only the start is compared, since the rest is whatever reason the opener gives.
  EXPECT_TRUE(open_and_check_disc(dir / "missing.bin", std::nullopt).error().starts_with(
      (dir / "missing.bin").string() + " isn't a disc image this can read: "));
}

TEST(RemasterDiscCheck, ReleasesAndExecutables) {
  core::testing::TempDir dir;
  const auto usa = DiscBuilder(ReleaseId::Usa).build();
  const std::string retail = core::digest::sha1_hex(usa.exe);
  struct Case {
    std::string name;
    core::testing::BuiltDisc disc;
    std::string want;  // {} stands for the path
  };
  // The same disc with a byte set 16 bytes past the load address. Its name and release still
  // match, so only the digest can refuse it.
  auto changed_exe = [&] {
    DiscBuilder b(ReleaseId::Usa);
    b.exe_bytes_at(usa.load_address + 0x10, {0x5A});
    return b.build();
  }();
  const std::vector<Case> cases = {
      {"usa", usa, "Guardian's Crusade (USA)"},
      {"eu", DiscBuilder(ReleaseId::Eu).build(),
       "{} is Guardian's Crusade (Europe). The remaster plays the USA release (SLUS-00811) for now."},
      {"jp", DiscBuilder(ReleaseId::Jp).build(),
       "{} is Knight & Baby (Japan). The remaster plays the USA release (SLUS-00811) for now."},
      {"other", DiscBuilder(ReleaseId::Usa).exe_name("SCUS_944.55").build(),
       "{} is another game (it boots SCUS_944.55). The remaster needs Guardian's Crusade (USA)."},
      {"changed", changed_exe,
       "{} can't be drawn: Remastered needs the untouched USA executable; this one differs from the verified "
       "disc's."},
  };
  for (const Case& c : cases) {
    const auto written = c.disc.write(dir.path(), c.name);
    auto got = open_and_check_disc(written.bin, retail);
    std::string want = c.want;
    // The path is known only once the disc is written, so the placeholder is filled in here. The
    // accepted case has none and stays as it is.
    if (const auto at = want.find("{}"); at != std::string::npos) want.replace(at, 2, written.bin.string());
    // Name and refusal are folded into one string, so a disc accepted by mistake fails with both
    // texts shown.
    EXPECT_EQ(got.has_value() ? *got : got.error(), want) << c.name;
  }
  // An image verified as the USA release (its image CRC-32 the release's):
  // the digest the editor records for its executable lets the player take it.
  const auto verified = DiscBuilder(ReleaseId::Usa)
                            .force_crc32(core::release::release_info(ReleaseId::Usa).crc32)
                            .build();
  const auto verified_bin = verified.write(dir.path(), "verified").bin;
  EXPECT_EQ(open_and_check_disc(verified_bin, core::digest::sha1_hex(verified.exe)),
            std::string("Guardian's Crusade (USA)"));
  // With no verified disc's digest even the synthetic USA disc is refused.
  const auto written = usa.write(dir.path(), "unset");
  // These are the same disc contents that the "usa" case accepted; only the expected digest is
  // missing.
  EXPECT_EQ(open_and_check_disc(written.bin, std::nullopt).error(),
            written.bin.string() + " can't be drawn: Remastered needs a verified USA disc.");
}

}  // namespace
}  // namespace tw::remaster
