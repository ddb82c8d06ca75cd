#include "tw-core/bps/file_sink.hpp"

#include <fstream>
#include <iterator>
#include <random>

#include <gtest/gtest.h>

#include "tw-core/testing/bps_reference.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::bps {
namespace {

using testing::RawBpsPatch;

class BytesSource final : public BpsSource {
 public:
  explicit BytesSource(ByteSpan bytes) : bytes_(bytes) {}
  BpsResult<void> read_exact_at(std::uint64_t offset, std::span<std::uint8_t> out) override {
    if (!fits(bytes_.size(), offset, out.size())) return std::unexpected("source: end of file");
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
    return {};
  }

 private:
  ByteSpan bytes_;
};

TEST(BpsFileSink, WritesHashesAndReportsAnAppliedImage) {
  testing::TempDir dir;
  std::mt19937_64 rng(5);
  Bytes source(6u << 20);
  for (auto& b : source) b = static_cast<std::uint8_t>(rng());
  // A copy of what was just appended (still in the write buffer), then one
  // past the 4 MiB buffer, so read-back must see buffered bytes on the disk.
  Bytes target(source.begin(), source.begin() + 100);
  for (int i = 0; i < 5000; ++i) target.push_back(target[90 + static_cast<std::size_t>(i)]);
  target.insert(target.end(), source.begin(), source.end());
  const std::size_t far = target.size() - 5'000'000;
  for (std::size_t i = 0; i < 300; ++i) target.push_back(target[far + i]);
  const Bytes patch = RawBpsPatch(source.size(), target.size())
                          .source_read(100)
                          .target_copy(5000, 90)
                          .source_copy(source.size(), 0)
                          .target_copy(300, static_cast<std::int64_t>(far) - 90 - 5000)
                          .finish(source, target);
  ASSERT_EQ(testing::reference_bps_apply(patch, source), target);

  const auto path = dir / "image.bin.partial";
  auto file = platform::OutputFile::create(path);
  ASSERT_TRUE(file);
  digest::Sha1 sha1;
  digest::Crc32 crc;
  std::vector<std::uint64_t> reports;
  FileSink sink(std::move(*file), path, sha1, crc, [&](std::uint64_t total) { reports.push_back(total); });
  std::atomic<bool> cancel{false};
  BytesSource src(source);
  auto info = apply_bps(patch, cancel, src, sink);
  ASSERT_TRUE(info) << info.error();
  ASSERT_TRUE(sink.finish());

  EXPECT_EQ(sink.total(), target.size());
  EXPECT_EQ(sha1.finish(), digest::sha1(target));
  EXPECT_EQ(crc.value(), digest::crc32(target));
  std::ifstream in(path, std::ios::binary);
  const Bytes on_disk{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(on_disk, target);
  // One report for each 4 MiB passed, each at least 4 MiB after the last.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_GE(reports[0], kSinkBuffer);

  std::array<std::uint8_t, 4> past{};
  EXPECT_EQ(sink.read_back_at(target.size() - 2, past).error(),
            "could not read " + path.string() + ": unexpected end of file");
}

}  // namespace
}  // namespace tw::core::bps
