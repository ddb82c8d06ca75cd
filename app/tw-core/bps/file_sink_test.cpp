/*
 * Runs whole patches through `apply_bps` into a `FileSink` and compares the file and both hashes
 * with a target built separately in memory. The two tests of good patches first give the patch to
 * a reference applier, so a mistake in the test's own patch shows up before the sink is involved.
 * They read the caller's hashers only after `finish`. The last test has the applier refuse a
 * result and lets the sink be destroyed without `finish`.
 */
#include "tw-core/bps/file_sink.hpp"

#include <fstream>
#include <functional>
#include <iterator>
#include <random>

#include <gtest/gtest.h>

#include "tw-core/testing/bps_reference.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::bps {
namespace {

using testing::RawBpsPatch;

// Serves the source from memory it doesn't own, so the viewed bytes must outlive it. The range is
// checked before anything is copied, and a read past the end fails as a whole.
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
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937_64 rng(5);
  Bytes source(6u << 20);
  for (auto& b : source) b = static_cast<std::uint8_t>(rng());
  // A copy of what was just appended (still in the write buffer), then one
  // past the 4 MiB buffer, so read-back must see buffered bytes on the disk.
  Bytes target(source.begin(), source.begin() + 100);
  // The copy starts 10 bytes before the end and is 5000 long, so it soon reads bytes it has itself
  // written and repeats those 10. An applier that copied the whole range at once would get this
  // wrong.
  for (int i = 0; i < 5000; ++i) target.push_back(target[90 + static_cast<std::size_t>(i)]);
  target.insert(target.end(), source.begin(), source.end());
  // The target has 6,296,556 bytes here, so `far` is 1,296,556. That lies in the first 4 MiB
  // block, which is already published, while the open block starts at 4,194,304.
  const std::size_t far = target.size() - 5'000'000;
  for (std::size_t i = 0; i < 300; ++i) target.push_back(target[far + i]);
  // Copy offsets are relative to where the last copy of the same kind ended. The first target copy
  // runs from 90 to 5090, so the second one's offset is `far` - 5090.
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
  // The hashers are declared before the sink because it holds references to them and its threads
  // use them until they are joined.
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
  // The whole target is 6,296,856 bytes, so less than 4 MiB is left after the first report and no
  // second one falls due.
  EXPECT_GE(reports[0], kSinkBuffer);

  std::array<std::uint8_t, 4> past{};
  // Two of the four bytes asked for exist, yet the read is refused whole: `total_` bounds it
  // before the file or the ring is touched.
  EXPECT_EQ(sink.read_back_at(target.size() - 2, past).error(),
            "could not read " + path.string() + ": unexpected end of file");
}

// Random patches over targets of several blocks: every kind of action, with
// copies from the target reaching into the block being filled, into blocks
// still queued for the writer and into the file; the caller's CRC-32 fresh or
// already fed. The file, SHA-1 and CRC-32 must be what the reference applier
// and one-call hashes give.
TEST(BpsFileSink, RandomPatchesMatchTheReferenceApplier) {
  testing::TempDir dir;
  std::mt19937_64 rng(11);
  Bytes source(9u << 20);
  for (auto& b : source) b = static_cast<std::uint8_t>(rng());
  for (int round = 0; round < 6; ++round) {
    // Odd rounds hand over a CRC-32 that has already taken bytes, which makes the sink keep one of
    // its own for the target.
    const bool fed_crc = round % 2 == 1;
    Bytes target;
    // The patch's header needs the target's size, which is known only when the loop ends, so the
    // actions are stored and replayed afterwards.
    std::vector<std::function<void(RawBpsPatch&)>> actions;
    std::uint64_t source_cursor = 0;
    std::uint64_t target_cursor = 0;
    // The first two rounds stop soon after 3 MiB; the others pass 14 MiB and so fill several
    // blocks.
    while (target.size() < (round < 2 ? 3u << 20 : 14u << 20)) {
      const std::uint64_t len = 1 + rng() % ((rng() % 4 == 0) ? (3u << 20) : 9000);
      switch (rng() % 4) {
        case 0: {
          // A source read takes the source bytes at the target's current offset. Once that range
          // would pass the 9 MiB source, the action is dropped and the loop draws again.
          if (target.size() + len > source.size()) break;
          target.insert(target.end(), source.begin() + static_cast<std::ptrdiff_t>(target.size()),
                        source.begin() + static_cast<std::ptrdiff_t>(target.size() + len));
          actions.emplace_back([len](RawBpsPatch& p) { p.source_read(len); });
          break;
        }
        case 1: {
          Bytes data(std::min<std::uint64_t>(len, 5000));
          for (auto& b : data) b = static_cast<std::uint8_t>(rng());
          target.insert(target.end(), data.begin(), data.end());
          actions.emplace_back([data](RawBpsPatch& p) { p.target_read(data); });
          break;
        }
        case 2: {
          // `len` is at most 3 MiB and the source 9 MiB, so the modulus can't be zero.
          const std::uint64_t at = rng() % (source.size() - len);
          target.insert(target.end(), source.begin() + static_cast<std::ptrdiff_t>(at),
                        source.begin() + static_cast<std::ptrdiff_t>(at + len));
          const auto offset = static_cast<std::int64_t>(at) - static_cast<std::int64_t>(source_cursor);
          // The next source copy is measured from the end of this one; source reads leave this
          // cursor alone.
          source_cursor = at + len;
          actions.emplace_back([len, offset](RawBpsPatch& p) { p.source_copy(len, offset); });
          break;
        }
        default: {
          // There is nothing to copy from yet, and the modulus below would be zero.
          if (target.empty()) break;
          // Mostly near the end (the filling block, queued blocks), sometimes far back.
          const std::uint64_t back = 1 + rng() % std::min<std::uint64_t>(target.size(), rng() % 2 ? 20000 : 12u << 20);
          const std::uint64_t at = target.size() - back;
          // Going byte by byte lets a copy run into its own output: with `back` 2 and `len` 5, a
          // target ending in "ab" gains "ababa".
          for (std::uint64_t i = 0; i < len; ++i) target.push_back(target[at + i]);
          const auto offset = static_cast<std::int64_t>(at) - static_cast<std::int64_t>(target_cursor);
          target_cursor = at + len;
          actions.emplace_back([len, offset](RawBpsPatch& p) { p.target_copy(len, offset); });
          break;
        }
      }
    }
    RawBpsPatch raw(source.size(), target.size());
    for (const auto& add : actions) add(raw);
    const Bytes patch = raw.finish(source, target);
    ASSERT_EQ(testing::reference_bps_apply(patch, source), target) << "round " << round;

    const auto path = dir / ("image" + std::to_string(round) + ".bin");
    auto file = platform::OutputFile::create(path);
    ASSERT_TRUE(file);
    digest::Sha1 sha1;
    digest::Crc32 crc;
    const Bytes before{1, 2, 3};
    if (fed_crc) crc.update(before);
    std::atomic<bool> cancel{false};
    BytesSource src(source);
    {
      // The inner scope destroys the sink, which joins its threads, before the hashers and the
      // file are read.
      FileSink sink(std::move(*file), path, sha1, crc, {});
      auto info = apply_bps(patch, cancel, src, sink);
      ASSERT_TRUE(info) << "round " << round << ": " << info.error();
      ASSERT_TRUE(sink.finish());
      EXPECT_EQ(sink.total(), target.size());
    }
    EXPECT_EQ(sha1.finish(), digest::sha1(target)) << "round " << round;
    // The caller's CRC-32 carries on from what it held, so the expected value covers `before` and
    // then the target.
    digest::Crc32 expected_crc;
    if (fed_crc) expected_crc.update(before);
    expected_crc.update(target);
    EXPECT_EQ(crc.value(), expected_crc.value()) << "round " << round;
    std::ifstream in(path, std::ios::binary);
    const Bytes on_disk{std::istreambuf_iterator<char>(in), {}};
    EXPECT_TRUE(on_disk == target) << "round " << round;
  }
}

// A target whose CRC-32 is not the header's is refused by the sink's own CRC.
TEST(BpsFileSink, RefusesAResultOfTheWrongCrc) {
  testing::TempDir dir;
  Bytes source(5u << 20, 7);
  Bytes claimed = source;
  claimed[3] = 8;
  // The actions rebuild `source`, but the checksums are made from `claimed`, which differs in one
  // byte. The 5 MiB result fills one block and part of a second, so the mismatch is found only if
  // the open block is hashed too.
  const Bytes patch = RawBpsPatch(source.size(), source.size()).source_read(source.size()).finish(source, claimed);
  const auto path = dir / "image.bin";
  auto file = platform::OutputFile::create(path);
  ASSERT_TRUE(file);
  digest::Sha1 sha1;
  digest::Crc32 crc;
  FileSink sink(std::move(*file), path, sha1, crc, {});
  std::atomic<bool> cancel{false};
  BytesSource src(source);
  auto info = apply_bps(patch, cancel, src, sink);
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error(), "the result doesn't match the patch's target CRC32");
}

}  // namespace
}  // namespace tw::core::bps
