/*
 * Checks the writer by decoding its patches with a separate reference reader: first the exact
 * actions for small hand-built inputs, then whether patches from random pieces rebuild their
 * target. The helpers feed a writer and finish it with the real CRC-32 of both sides. The writer's
 * counters are read after finish, which leaves them in place.
 */
#include "tw-core/bps/writer.hpp"

#include <random>

#include <gtest/gtest.h>

#include "tw-core/bps/apply.hpp"
#include "tw-core/digest/digest.hpp"
#include "tw-core/testing/bps_reference.hpp"

namespace tw::core::bps {
namespace {

using testing::reference_bps_actions;
using testing::reference_bps_apply;
using testing::ReferenceAction;
using Actions = std::vector<ReferenceAction>;

// These are the low two bits of an action's number. The third field of an expected action is the
// relative offset of a copy, and 0 for the other two kinds.
constexpr int kSourceRead = 0, kTargetRead = 1, kSourceCopy = 2;

Bytes finish(BpsWriter& w, ByteSpan source, ByteSpan target) {
  auto patch = w.finish(digest::crc32(source), digest::crc32(target));
  EXPECT_TRUE(patch) << patch.error();
  // EXPECT does not stop on a failure, so the caller then gets an empty patch instead of reading
  // an absent value.
  return patch.value_or(Bytes{});
}

// A patch of same-offset pieces of `piece` bytes.
Bytes same_offset_patch(const Bytes& source, const Bytes& target, std::size_t piece, BpsWriter* out = nullptr) {
  auto w = BpsWriter::create(source.size(), target.size(), {});
  for (std::size_t at = 0; at < target.size(); at += piece) {
    const std::size_t n = std::min(piece, target.size() - at);
    // Past the end of the source the span is empty, and a piece that straddles the end gets what
    // is left: for a source of 100 and a target of 150 in one piece, s is 100.
    const std::size_t s = at < source.size() ? std::min(n, source.size() - at) : 0;
    w.feed_same_offset(ByteSpan(source).subspan(std::min(at, source.size()), s), ByteSpan(target).subspan(at, n));
  }
  Bytes patch = finish(w, source, target);
  if (out) *out = w;
  return patch;
}

Bytes noise_bytes(std::mt19937_64& rng, std::size_t n) {
  Bytes out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

TEST(BpsWriter, UnchangedImageIsOneSourceRead) {
  std::mt19937_64 rng(1);
  const Bytes image = noise_bytes(rng, 10u << 20);
  // The constructor is private, so a writer is created here just to receive the copy that the
  // helper hands out.
  BpsWriter w = BpsWriter::create(0, 0, {});
  // The image spans nine pieces, and their nine SourceReads must merge into one action.
  const Bytes patch = same_offset_patch(image, image, 512 * 2352, &w);
  EXPECT_EQ(reference_bps_actions(patch), (Actions{{kSourceRead, image.size(), 0}}));
  EXPECT_EQ(w.from_source(), image.size());
  EXPECT_EQ(w.literal_bytes(), 0u);
  EXPECT_EQ(reference_bps_apply(patch, image), image);
}

TEST(BpsWriter, RunsShorterThanEightStayLiteral) {
  std::mt19937_64 rng(2);
  const Bytes source = noise_bytes(rng, 70'000);
  Bytes target = source;
  // Flipping all bits makes these bytes surely differ, which leaves agreeing runs of at most six.
  for (std::size_t i = 0; i < target.size(); i += 7) target[i] ^= 0xFF;
  BpsWriter w = BpsWriter::create(0, 0, {});
  const Bytes patch = same_offset_patch(source, target, 4096, &w);
  EXPECT_EQ(reference_bps_actions(patch), (Actions{{kTargetRead, target.size(), 0}}));
  EXPECT_EQ(w.literal_bytes(), target.size());
  EXPECT_EQ(w.from_source(), 0u);
  EXPECT_EQ(reference_bps_apply(patch, source), target);
}

TEST(BpsWriter, EightAgreeingBytesBecomeASourceRead) {
  struct Case {
    std::size_t run;
    Actions actions;
  };
  const Case cases[] = {
      {8, {{kTargetRead, 5, 0}, {kSourceRead, 8, 0}, {kTargetRead, 5, 0}}},
      {7, {{kTargetRead, 17, 0}}},
  };
  for (const auto& c : cases) {
    // With a run of 8 the target is 5 + 8 + 5 = 18 bytes and gives three actions; with 7 the run
    // joins the literals on both sides, one TargetRead of 17.
    const Bytes source(10 + c.run, 0x00);
    Bytes target = source;
    for (std::size_t i = 0; i < 5; ++i) {
      target[i] = 1;
      target[5 + c.run + i] = 1;
    }
    const Bytes patch = same_offset_patch(source, target, target.size());
    EXPECT_EQ(reference_bps_actions(patch), c.actions) << c.run;
    EXPECT_EQ(reference_bps_apply(patch, source), target) << c.run;
  }
}

TEST(BpsWriter, AlignedBlocksAreTakenWholeBeforeRuns) {
  // Bytes 0..4098 agree and everything after differs: the first block is one
  // step, and the three agreeing bytes after it are too short a run.
  const Bytes source(8192, 0x00);
  Bytes target(8192, 0x11);
  std::fill_n(target.begin(), 4099, 0x00);
  const Bytes patch = same_offset_patch(source, target, target.size());
  EXPECT_EQ(reference_bps_actions(patch), (Actions{{kSourceRead, 4096, 0}, {kTargetRead, 4096, 0}}));
}

TEST(BpsWriter, SourceShorterThanTheTargetPiece) {
  const Bytes source(100, 0x07);
  // The last 50 bytes repeat the source's value, but no source byte lies at their offset, so they
  // are literal.
  Bytes target(150, 0x07);
  const Bytes patch = same_offset_patch(source, target, target.size());
  EXPECT_EQ(reference_bps_actions(patch), (Actions{{kSourceRead, 100, 0}, {kTargetRead, 50, 0}}));
}

TEST(BpsWriter, PiecesComparedElsewhereBecomeSourceCopies) {
  std::mt19937_64 rng(3);
  const Bytes source = noise_bytes(rng, 100);
  auto w = BpsWriter::create(source.size(), 50, {});
  Bytes target;
  // 20 bytes from source offset 50, then 30 bytes compared with source offset
  // 10 whose 15th byte differs: two copies around one literal byte, each with
  // its offset relative to where the last copy ended.
  const ByteSpan at50 = ByteSpan(source).subspan(50, 20);
  target.insert(target.end(), at50.begin(), at50.end());
  w.feed_at_source_offset(at50, 50, at50);
  Bytes piece(source.begin() + 10, source.begin() + 40);
  piece[14] ^= 0x55;
  target.insert(target.end(), piece.begin(), piece.end());
  w.feed_at_source_offset(ByteSpan(source).subspan(10, 30), 10, piece);
  const Bytes patch = finish(w, source, target);
  // The cursor starts at 0, so the first copy's offset is 50, and it ends at 70. Source offset 10
  // is then -60; that copy ends at 24, and the one after the literal byte begins at 25, hence 1.
  // The copies add up to 20 + 14 + 15 = 49 bytes.
  EXPECT_EQ(reference_bps_actions(patch),
            (Actions{{kSourceCopy, 20, 50}, {kSourceCopy, 14, -60}, {kTargetRead, 1, 0}, {kSourceCopy, 15, 1}}));
  EXPECT_EQ(w.from_source(), 49u);
  EXPECT_EQ(w.literal_bytes(), 1u);
  EXPECT_EQ(reference_bps_apply(patch, source), target);
}

TEST(BpsWriter, FinishNeedsExactlyTheTargetSize) {
  const Bytes source{1, 2, 3, 4};
  auto w = BpsWriter::create(4, 4, {});
  w.feed_same_offset(ByteSpan(source).first(3), ByteSpan(source).first(3));
  // The size is checked before anything else, so the zero checksums do not matter. Feeding too
  // much is likewise reported here and not by the feed.
  EXPECT_EQ(w.finish(0, 0).error(), "fed 3 target bytes, not 4");
  auto more = BpsWriter::create(4, 4, {});
  more.feed_same_offset(source, Bytes{1, 2, 3, 4, 5});
  EXPECT_EQ(more.finish(0, 0).error(), "fed 5 target bytes, not 4");
}

// Whatever the caller puts side by side, the patch reproduces the target with
// every applier, and its statistics account for every target byte.
TEST(BpsWriter, EveryPatchAppliesEverywhere) {
  std::mt19937_64 rng(4);
  for (int round = 0; round < 60; ++round) {
    const Bytes source = noise_bytes(rng, rng() % 20'000);
    Bytes target;
    const std::string metadata = "{\"round\":" + std::to_string(round) + "}";
    // Pieces are decided first, so the target size is known for the header.
    struct Piece {
      bool same;
      std::uint64_t offset;
      Bytes source, target;
    };
    std::vector<Piece> pieces;
    for (int k = 0, n = 1 + static_cast<int>(rng() % 12); k < n; ++k) {
      const std::size_t len = 1 + rng() % 9000;
      Piece p;
      p.same = rng() % 2 == 0;
      // SourceRead takes bytes at the current target offset, so a same-offset piece must be
      // compared with the source at that very place, which may already lie past its end.
      p.offset = p.same ? target.size() : (source.empty() ? 0 : rng() % source.size());
      const std::size_t avail = p.offset < source.size() ? std::min(len, source.size() - p.offset) : 0;
      p.source.assign(source.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(p.offset, source.size())),
                      source.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(p.offset, source.size()) + avail));
      p.target = p.source;
      p.target.resize(len);
      // About one byte in fifty is redrawn, so agreeing runs fall on both sides of the eight-byte
      // limit.
      for (auto& b : p.target) {
        if (rng() % 50 == 0) b = static_cast<std::uint8_t>(rng());
      }
      target.insert(target.end(), p.target.begin(), p.target.end());
      pieces.push_back(std::move(p));
    }
    auto w = BpsWriter::create(source.size(), target.size(),
                          ByteSpan(reinterpret_cast<const std::uint8_t*>(metadata.data()), metadata.size()));
    for (const auto& p : pieces) {
      if (p.same) {
        w.feed_same_offset(p.source, p.target);
      } else {
        w.feed_at_source_offset(p.source, p.offset, p.target);
      }
    }
    const Bytes patch = finish(w, source, target);
    EXPECT_EQ(w.from_source() + w.literal_bytes(), target.size()) << round;
    ASSERT_EQ(reference_bps_apply(patch, source), target) << round;
    auto a = apply_bps_in_memory(patch, source);
    ASSERT_TRUE(a) << round << ": " << a.error();
    EXPECT_EQ(*a, target);
    auto info = inspect_bps(patch);
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->patch_ok);
    EXPECT_EQ(info->metadata, metadata);
    const auto actions = reference_bps_actions(patch);
    ASSERT_TRUE(actions);
    for (const auto& action : *actions) EXPECT_NE(action.kind, 3) << round;
  }
}

}  // namespace
}  // namespace tw::core::bps
