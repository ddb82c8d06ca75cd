// The fingerprint of a written image: one progress record per block read,
// the cancel flag seen after a block's record, the checksums as sha1sum and
// crc32 compute them, the releases known by their CRC-32.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <vector>

#include <fmt/format.h>

#include "tw-core/identity/identity.hpp"
#include "tw-core/platform/child_process.hpp"
#include "tw-core/testing/disc_builder.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::identity {
namespace {

// Serves nothing: the fingerprint reads the file by its path.
struct UnreadImage : disc::SharedReader {
  bool read_exact_at(std::uint64_t, std::span<std::uint8_t>) const override { return false; }
};

// An image opened with `size` bytes whose file at `path` holds what the test wrote.
disc::DiscImage image_at(const std::filesystem::path& path, std::uint64_t size) {
  return disc::DiscImage::from_reader(path, std::make_shared<UnreadImage>(), size).value();
}

void write_image_file(const std::filesystem::path& path, ByteSpan bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

struct Fingerprinted {
  Result<std::optional<DiscIdentity>> identity;
  std::vector<progress::Progress> events;
};

Fingerprinted fingerprint(const disc::DiscImage& image, bool cancelled = false) {
  Fingerprinted out;
  const std::atomic<bool> cancel{cancelled};
  out.identity = fingerprint_disc_image(
      image, [&](const progress::DownloadEvent& e) { out.events.push_back(std::get<progress::Progress>(e)); },
      cancel);
  return out;
}

// The tool's first answer on its standard output.
std::string tool_output(const std::string& program, const std::filesystem::path& file) {
  auto child = platform::ChildProcess::spawn(program, {.args = {file.string()}});
  if (!child) return "could not start " + program;
  child->close_stdin();
  std::string text = platform::read_all_fd(child->stdout_fd());
  child->wait();
  // Up to the first tab or line break (crc32 adds a check of any eight hex
  // digits it sees in the file's path).
  return text.substr(0, text.find_first_of("\t\r\n"));
}

TEST(FingerprintDiscImage, OneRecordPerBlock) {
  testing::TempDir dir;
  const std::filesystem::path file = dir.path() / "image.bin";
  const std::string detail = "CRC32 \xC2\xB7 SHA-1";
  struct Case {
    std::uint64_t file_size;
    std::vector<std::uint64_t> done;
  };
  const Case cases[] = {
      {0, {}},
      {4194304, {4194304}},
      {4194305, {4194304, 4194305}},
  };
  const std::uint64_t image_size = 2352 * 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file_size);
    write_image_file(file, Bytes(c.file_size, 0x5A));
    const Fingerprinted got = fingerprint(image_at(file, image_size));
    ASSERT_TRUE(got.identity.has_value()) << got.identity.error().message();
    ASSERT_TRUE(got.identity->has_value());
    std::vector<progress::Progress> expected;
    for (std::uint64_t done : c.done) expected.push_back({5, done, image_size, detail});
    EXPECT_EQ(got.events, expected);
    // Size and sectors are the opened image's, whatever was hashed.
    EXPECT_EQ((*got.identity)->size, image_size);
    EXPECT_EQ((*got.identity)->sectors, 10u);
    EXPECT_FALSE((*got.identity)->from_project);
  }
  EXPECT_EQ((*fingerprint(image_at(file, image_size)).identity)->crc32.size(), 8u);

  // A retail-sized image of 185,985 sectors is read in 105 blocks.
  const std::uint64_t retail = 437436720;
  {
    std::ofstream(file, std::ios::binary | std::ios::trunc);
  }
  std::filesystem::resize_file(file, retail);
  const Fingerprinted big = fingerprint(image_at(file, retail));
  ASSERT_TRUE(big.identity.has_value());
  ASSERT_EQ(big.events.size(), 105u);
  EXPECT_EQ(big.events.back(), (progress::Progress{5, retail, retail, detail}));
  EXPECT_EQ((*big.identity)->sectors, 185985u);
}

TEST(FingerprintDiscImage, CancelIsSeenAfterABlock) {
  testing::TempDir dir;
  const std::filesystem::path file = dir.path() / "image.bin";
  write_image_file(file, Bytes(3 * 4194304, 1));
  const Fingerprinted cancelled = fingerprint(image_at(file, 2352), true);
  ASSERT_TRUE(cancelled.identity.has_value());
  EXPECT_FALSE(cancelled.identity->has_value());
  EXPECT_EQ(cancelled.events.size(), 1u);
  // Past the last block the identity comes without another look at the flag.
  write_image_file(file, Bytes(100, 1));
  const Fingerprinted last = fingerprint(image_at(file, 2352), true);
  EXPECT_FALSE(last.identity->has_value());
  write_image_file(file, Bytes{});
  EXPECT_TRUE(fingerprint(image_at(file, 2352), true).identity->has_value());
}

TEST(FingerprintDiscImage, AMissingFileIsAnIoError) {
  testing::TempDir dir;
  const std::filesystem::path file = dir.path() / "gone.bin";
  const Fingerprinted got = fingerprint(image_at(file, 2352));
  ASSERT_FALSE(got.identity.has_value());
  EXPECT_EQ(got.identity.error().code(), "IO");
  EXPECT_TRUE(got.identity.error().message().starts_with("could not read " + file.string() + ": "))
      << got.identity.error().message();
  EXPECT_TRUE(got.events.empty());
}

TEST(FingerprintDiscImage, ReleasesByTheirChecksum) {
  testing::TempDir dir;
  const std::filesystem::path file = dir.path() / "forged.bin";
  const struct {
    std::uint32_t crc;
    std::optional<release::ReleaseId> release;
  } cases[] = {
      {0xCDC72C62, release::ReleaseId::Usa},
      {0xB1A3672F, release::ReleaseId::Eu},
      {0xDE78F968, release::ReleaseId::Jp},
      {0x0000ABCD, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.crc);
    // Four bytes whose CRC-32 is the one asked for.
    const Bytes zero(4, 0);
    const auto forged = testing::forge_crc32_patch(zero, 0, c.crc);
    write_image_file(file, Bytes(forged.begin(), forged.end()));
    const Fingerprinted got = fingerprint(image_at(file, 2352));
    ASSERT_TRUE(got.identity.has_value() && got.identity->has_value());
    const DiscIdentity& id = **got.identity;
    EXPECT_EQ(id.release, c.release);
    EXPECT_EQ(id.matches_redump, c.release.has_value());
    EXPECT_EQ(id.crc32, fmt::format("{:08x}", c.crc));
#ifdef TW_CRC32
    EXPECT_EQ(tool_output(TW_CRC32, file), id.crc32);
#endif
  }
}

#if defined(TW_SHA1SUM) && defined(TW_CRC32)
TEST(FingerprintDiscImage, AgreesWithSha1sumAndCrc32) {
  testing::TempDir dir;
  const testing::BuiltDisc built = testing::DiscBuilder().total_sectors(4000).build();
  const std::filesystem::path bin = built.write(dir.path()).bin;
  const Fingerprinted got = fingerprint(disc::DiscImage::open(bin).value());
  ASSERT_TRUE(got.identity.has_value() && got.identity->has_value());
  const DiscIdentity& id = **got.identity;
  EXPECT_EQ(tool_output(TW_SHA1SUM, bin), id.sha1 + "  " + bin.string());
  EXPECT_EQ(tool_output(TW_CRC32, bin), id.crc32);
  EXPECT_EQ(id.size, std::filesystem::file_size(bin));
  // The disc opener's pass gives the same checksums.
  const DiscIdentity opened = identify_disc(disc::DiscImage::open(bin).value()).value();
  EXPECT_EQ(opened.crc32, id.crc32);
  EXPECT_EQ(opened.sha1, id.sha1);
}
#endif

}  // namespace
}  // namespace tw::core::identity
