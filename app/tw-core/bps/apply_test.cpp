/*
 * Runs hand-built, random and very large BPS patches through the in-memory applier and, in most
 * tests, the streaming one too. A test describes its actions to RawBpsPatch, whose finish takes
 * the source and target that the patch's checksums are to claim, so a test can state a false
 * result on purpose. The streaming side reads from MemorySource and writes to MemorySink, usually
 * through the helper stream, which turns the run into one result comparable with the in-memory
 * one. Failures are compared by their exact text, so the wording and the order of the appliers'
 * checks are both pinned here. For generated and buffer-crossing patches, reference_bps_apply
 * first confirms that the patch makes the expected target.
 */
#include "tw-core/bps/apply.hpp"

#include <random>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tw-core/testing/bps_reference.hpp"

namespace tw::core::bps {
namespace {

using testing::RawBpsPatch;
using testing::reference_bps_apply;

// Holds a view, not a copy, so the bytes passed in must outlive it.
class MemorySource final : public BpsSource {
 public:
  explicit MemorySource(ByteSpan bytes) : bytes_(bytes) {}
  BpsResult<void> read_exact_at(std::uint64_t offset, std::span<std::uint8_t> out) override {
    // Counted before the bounds test, so a refused read counts too; zero therefore means the
    // applier never asked for source bytes.
    ++reads;
    if (!fits(bytes_.size(), offset, out.size())) return std::unexpected("source: end of file");
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
    return {};
  }
  int reads = 0;

 private:
  ByteSpan bytes_;
};

// Leaves room, commit and computes_crc32 at their defaults, so the applier has to hand bytes over
// through append and check the target CRC with its own sum.
class MemorySink final : public BpsSink {
 public:
  BpsResult<void> append(ByteSpan b) override {
    // The limit is on the total held, and an append that would pass it is refused whole. With a
    // limit of 4, a first append of 4 bytes is taken and one more byte fails, leaving the 4 in
    // place.
    if (fail_after && bytes.size() + b.size() > *fail_after) return std::unexpected("sink: disk full");
    bytes.insert(bytes.end(), b.begin(), b.end());
    return {};
  }
  BpsResult<void> read_back_at(std::uint64_t offset, std::span<std::uint8_t> out) override {
    if (!fits(bytes.size(), offset, out.size())) return std::unexpected("sink: read past the end");
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
    return {};
  }
  Bytes bytes;
  // Unset means the sink takes any amount.
  std::optional<std::size_t> fail_after;
};

// Gives the streaming applier the same shape as the in-memory one: the target, or the error text.
// What the sink held at a failure is dropped, so tests that look at partial output or count reads
// call apply_bps themselves. The cancel flag is set before the run starts, not during it.
BpsResult<Bytes> stream(ByteSpan patch, ByteSpan source, bool cancelled = false) {
  std::atomic<bool> cancel{cancelled};
  MemorySource src(source);
  MemorySink sink;
  auto r = apply_bps(patch, cancel, src, sink);
  if (!r) return std::unexpected(r.error());
  return sink.bytes;
}

// Spends one 64-bit draw per byte and keeps its low 8 bits. The callers seed the generator with
// constants, so a failing case comes back on the next run.
Bytes random_bytes(std::mt19937_64& rng, std::size_t n) {
  Bytes out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

TEST(BpsApply, EmptyPatchMakesEmptyTarget) {
  const Bytes patch = RawBpsPatch(0, 0).finish({}, {});
  // The smallest patch: 4 bytes of header mark, one byte each for source size, target size and
  // metadata size, and three 4-byte checksums, 4 + 3 + 12 = 19.
  ASSERT_EQ(patch.size(), 19u);
  auto a = apply_bps_in_memory(patch, {});
  ASSERT_TRUE(a) << a.error();
  EXPECT_TRUE(a->empty());
  auto b = stream(patch, {});
  ASSERT_TRUE(b) << b.error();
  EXPECT_TRUE(b->empty());
}

// Every count, offset and size a patch holds, pushed past the buffer it addresses.
TEST(BpsApply, EveryBoundIsChecked) {
  const Bytes src{10, 11, 12, 13};
  // The source followed by 1, 2, 3, 4, so SourceRead(4) and then TargetRead of those four bytes
  // would be a correct patch; the cases below bend that one way at a time.
  const Bytes t8{10, 11, 12, 13, 1, 2, 3, 4};
  constexpr std::int64_t kFar = INT64_MAX;
  struct Case {
    const char* name;
    Bytes patch;
    const char* in_memory;
    const char* streamed;
  };
  // Raw action numbers hold (length - 1) * 4 + kind: 3 * 4 + 1 is a TargetRead of 4 bytes, and
  // UINT64_MAX - 3 is a SourceRead of 2^62. Copy offsets are relative to a cursor left at the end
  // of the previous copy, so source_copy(2, 2) puts it at 4 and a further kFar exceeds a signed
  // 64-bit sum. The two error columns differ where a source read goes too far, since the streaming
  // applier has one text for SourceRead and SourceCopy.
  const Case cases[] = {
      {"not BPS", Bytes(18, 'B'), "not a BPS patch (no BPS1 header)", "not a BPS patch (no BPS1 header)"},
      {"metadata past the end", RawBpsPatch::declaring_metadata(4, 8, 200).finish(src, t8), "the metadata runs past the end",
       "the metadata runs past the end"},
      {"action longer than the target", RawBpsPatch(4, 8).source_read(4).target_read({1, 2, 3, 4, 5}).finish(src, t8),
       "an action writes past the target size", "an action writes past the target size"},
      {"action of 2^62 bytes", RawBpsPatch(4, 8).number(UINT64_MAX - 3).finish(src, t8),
       "an action writes past the target size", "an action writes past the target size"},
      {"SourceRead past the source", RawBpsPatch(4, 8).source_read(5).finish(src, t8),
       "SourceRead past the end of the source", "a copy reads past the end of the source"},
      {"TargetRead past the patch", RawBpsPatch(4, 8).source_read(4).number(3 * 4 + 1).bytes({1, 2}).finish(src, t8),
       "TargetRead past the end of the patch", "TargetRead past the end of the patch"},
      {"TargetRead into the checksums", RawBpsPatch(4, 8).source_read(4).number(3 * 4 + 1).finish(src, t8),
       "TargetRead past the end of the patch", "TargetRead past the end of the patch"},
      {"SourceCopy before the start", RawBpsPatch(4, 8).source_copy(2, -1).finish(src, t8),
       "SourceCopy before the start", "SourceCopy before the start"},
      {"SourceCopy far before the start", RawBpsPatch(4, 8).source_copy(2, 2).source_copy(1, -kFar).finish(src, t8),
       "SourceCopy before the start", "SourceCopy before the start"},
      {"SourceCopy past the source", RawBpsPatch(4, 8).source_copy(2, 3).finish(src, t8),
       "SourceCopy past the end of the source", "a copy reads past the end of the source"},
      {"SourceCopy at 2^63 - 1", RawBpsPatch(4, 8).source_copy(2, 2).source_copy(1, kFar).finish(src, t8),
       "SourceCopy past the end of the source", "a copy reads past the end of the source"},
      {"TargetCopy before the start", RawBpsPatch(4, 8).source_read(2).target_copy(1, -1).finish(src, t8),
       "TargetCopy before the start", "TargetCopy before the start"},
      {"TargetCopy of nothing written", RawBpsPatch(4, 8).target_copy(1, 0).finish(src, t8),
       "TargetCopy reads past what's written", "TargetCopy reads past what's written"},
      {"TargetCopy at the output position", RawBpsPatch(4, 8).source_read(2).target_copy(1, 2).finish(src, t8),
       "TargetCopy reads past what's written", "TargetCopy reads past what's written"},
      {"TargetCopy at 2^63 - 1", RawBpsPatch(4, 8).source_read(2).target_copy(1, kFar).finish(src, t8),
       "TargetCopy reads past what's written", "TargetCopy reads past what's written"},
      {"offset of more than 64 bits", RawBpsPatch(4, 8).source_read(4).number(2).bytes(Bytes(16, 0)).finish(src, t8),
       "a number in the patch overflows", "a number in the patch overflows"},
      {"short of the target", RawBpsPatch(4, 8).source_read(4).finish(src, t8), "the patch produced 4 bytes, not 8",
       "the patch produced 4 bytes, not 8"},
      // the size is checked before the CRC, which is wrong here too
      {"short of the target, wrong CRC", RawBpsPatch(4, 8).source_read(3).finish(src, src),
       "the patch produced 3 bytes, not 8", "the patch produced 3 bytes, not 8"},
      {"wrong result", RawBpsPatch(4, 8).source_read(4).target_read({1, 2, 3, 5}).finish(src, t8),
       "the result doesn't match the patch's target CRC32",
       "the result doesn't match the patch's target CRC32"},
  };
  for (const auto& c : cases) {
    auto a = apply_bps_in_memory(c.patch, src);
    // Must stop the test here, as error() may not be called on a result that holds a value.
    ASSERT_FALSE(a) << c.name;
    EXPECT_EQ(a.error(), c.in_memory) << c.name;
    auto b = stream(c.patch, src);
    ASSERT_FALSE(b) << c.name;
    EXPECT_EQ(b.error(), c.streamed) << c.name;
  }
}

// A wrong size and a wrong CRC give the same text, which names the size and CRC the patch wants
// rather than what it was given.
TEST(BpsApply, ChecksTheSourceBeforeAnyAction) {
  const Bytes src{10, 11, 12, 13};
  const Bytes patch = RawBpsPatch(4, 4).source_read(4).finish(src, src);
  const std::string needs = fmt::format("the patch needs 4 bytes with CRC32 {}", crc32_hex(src));
  EXPECT_EQ(apply_bps_in_memory(patch, ByteSpan(src).first(3)).error(), needs);
  EXPECT_EQ(apply_bps_in_memory(patch, Bytes{10, 11, 12, 14}).error(), needs);
  ASSERT_TRUE(apply_bps_in_memory(patch, src));
  // A caller that vouches for the source's CRC still has its size tested;
  // the result's CRC is tested either way, so a wrong source still fails.
  EXPECT_EQ(apply_bps_in_memory(patch, ByteSpan(src).first(3), SourceCrc::Known).error(), needs);
  EXPECT_EQ(apply_bps_in_memory(patch, src, SourceCrc::Known), apply_bps_in_memory(patch, src));
  EXPECT_EQ(apply_bps_in_memory(patch, Bytes{10, 11, 12, 14}, SourceCrc::Known).error(),
            "the result doesn't match the patch's target CRC32");

  // The in-memory applier builds no target larger than any disc image.
  const Bytes big = RawBpsPatch(4, kMaxInMemoryTarget + 1).source_read(4).finish(src, src);
  // The patch really makes just 4 bytes, so getting this text and not the one for a short target
  // shows that the declared size is refused before the actions are judged.
  EXPECT_EQ(apply_bps_in_memory(big, src).error(),
            fmt::format("the patch's target of {} bytes is too large to build in memory", kMaxInMemoryTarget + 1));
}

// A large apply hashes on a thread of its own, after a first walk over the
// actions; what it answers is what a small one answers, the wrong source
// first of all.
TEST(BpsApply, LargeAndSmallInMemoryAppliesAnswerAlike) {
  std::mt19937_64 rng(31);
  // 64 bytes and 9 MiB, one on each side of the size at which hashing moves to its own thread.
  for (const std::size_t size : {std::size_t{64}, std::size_t{9} << 20}) {
    const Bytes src = random_bytes(rng, size);
    Bytes other = src;
    // One flipped bit keeps the size and is certain to change a CRC-32, so only the checksum can
    // tell this source from the right one.
    other[size / 2] ^= 1;
    Bytes target(src.begin(), src.end());
    target.insert(target.end(), {7, 8, 9});
    // Continues 7, 8, 9 for 1000 more bytes by repeating the byte three back. The target is then
    // size + 1003 bytes long, 1067 for the small round.
    for (int i = 0; i < 1000; ++i) target.push_back(target[target.size() - 3]);
    // Builds a new patch on each call, so an action added for one case doesn't reach another. The
    // target cursor starts at 0, which makes the TargetCopy offset of size an absolute position,
    // that of the 7; the copy then overlaps its own output at a distance of 3.
    const auto good = [&] {
      return RawBpsPatch(size, target.size())
          .source_read(size)
          .target_read({7, 8, 9})
          .target_copy(1000, static_cast<std::int64_t>(size));
    };
    const Bytes ok = good().finish(src, target);
    // The target is already full when this last action comes, so a single byte more is too many.
    // Its offset is out of range as well, and the expected text shows that the length is tested
    // first.
    const Bytes past = good().target_copy(1, static_cast<std::int64_t>(target.size())).finish(src, target);
    const Bytes shorter = RawBpsPatch(size, target.size()).source_read(size).finish(src, target);
    // The actions are right and the stored target CRC is the source's, so nothing but the final
    // check can fail.
    const Bytes wrong_result = good().finish(src, src);
    const Bytes nothing = RawBpsPatch(size, 0).finish(src, {});
    const Bytes empty;
    const std::string needs =
        fmt::format("the patch needs {} bytes with CRC32 {}", size, crc32_hex(src));
    const std::string bad_result = "the result doesn't match the patch's target CRC32";
    struct Case {
      const char* name;
      const Bytes& patch;
      const Bytes& source;
      SourceCrc crc;
      const Bytes* made;  // or none, and the error
      std::string error;
    };
    // When the source and the actions are both wrong, the source error must win, even though the
    // large apply walks the actions before its hash is ready. With Known the source CRC isn't
    // tested, and the same wrong source shows up as a wrong result instead.
    const Case cases[] = {
        {"made", ok, src, SourceCrc::Check, &target, ""},
        {"made from a source known to be right", ok, src, SourceCrc::Known, &target, ""},
        {"an empty target", nothing, src, SourceCrc::Check, &empty, ""},
        {"wrong source", ok, other, SourceCrc::Check, nullptr, needs},
        {"wrong source and an action past the end", past, other, SourceCrc::Check, nullptr, needs},
        {"wrong source and a short target", shorter, other, SourceCrc::Check, nullptr, needs},
        {"an action past the end", past, src, SourceCrc::Check, nullptr, "an action writes past the target size"},
        {"a short target", shorter, src, SourceCrc::Check, nullptr,
         fmt::format("the patch produced {} bytes, not {}", size, target.size())},
        {"wrong result", wrong_result, src, SourceCrc::Check, nullptr, bad_result},
        {"wrong source said to be right", ok, other, SourceCrc::Known, nullptr, bad_result},
    };
    for (const auto& c : cases) {
      auto a = apply_bps_in_memory(c.patch, c.source, c.crc);
      if (c.made != nullptr) {
        ASSERT_TRUE(a) << size << " " << c.name << ": " << a.error();
        EXPECT_EQ(*a, *c.made) << size << " " << c.name;
      } else {
        ASSERT_FALSE(a) << size << " " << c.name;
        EXPECT_EQ(a.error(), c.error) << size << " " << c.name;
      }
    }
  }
}

TEST(BpsApply, DamagedPatchIsRefusedWithoutReadingTheSource) {
  const Bytes src{10, 11, 12, 13};
  Bytes patch = RawBpsPatch(4, 4).source_read(4).finish(src, src);
  // The last four bytes are the patch's own CRC, so the actions and the other two checksums are
  // still intact.
  patch.back() ^= 0x80;
  const char* corrupt = "the patch's own checksum doesn't match";
  EXPECT_EQ(apply_bps_in_memory(patch, src).error(), corrupt);
  EXPECT_EQ(apply_bps_in_memory(patch, Bytes{1}).error(), corrupt);  // before the source check
  std::atomic<bool> cancel{false};
  MemorySource source(src);
  MemorySink sink;
  EXPECT_EQ(apply_bps(patch, cancel, source, sink).error(), corrupt);
  EXPECT_EQ(source.reads, 0);
}

// The copy starts one byte behind the output, so each byte it reads is the one just written. A
// block copy of 1000 bytes from offset 0 would read 999 that don't exist yet.
TEST(BpsApply, TargetCopyRepeatsWhatItIsProducing) {
  Bytes target(1001, 0x41);
  const Bytes patch = RawBpsPatch(0, 1001).target_read({0x41}).target_copy(1000, 0).finish({}, target);
  EXPECT_EQ(apply_bps_in_memory(patch, {}).value(), target);
  EXPECT_EQ(stream(patch, {}).value(), target);
}

TEST(BpsApply, CancelIsSeenBeforeSourcePiecesOnly) {
  const Bytes src{1, 2, 3, 4};
  const Bytes from_source = RawBpsPatch(4, 4).source_read(4).finish(src, src);
  EXPECT_EQ(stream(from_source, src, true).error(), "cancelled");
  EXPECT_TRUE(stream(from_source, src, false));
  // Two literal bytes, then four copied from offset 0 at a distance of 2. No source piece is read,
  // so a cancel flag set from the start is never looked at and the apply completes.
  const Bytes literal_only =
      RawBpsPatch(4, 6).target_read({7, 8}).target_copy(4, 0).finish(src, Bytes{7, 8, 7, 8, 7, 8});
  EXPECT_EQ(stream(literal_only, src, true).value(), (Bytes{7, 8, 7, 8, 7, 8}));
}

TEST(BpsApply, SourceAndSinkErrorsEndTheApply) {
  const Bytes src{1, 2, 3, 4};
  const Bytes target{1, 2, 3, 4, 9};
  const Bytes patch = RawBpsPatch(4, 5).source_read(4).target_read({9}).finish(src, target);
  std::atomic<bool> cancel{false};
  {
    const Bytes shorter{1, 2};  // the header promises 4 bytes; the source ends early
    MemorySource source(shorter);
    MemorySink sink;
    // The streaming applier leaves the source's size to its caller, so a short source is noticed
    // by the read itself, and the source's text comes back unchanged.
    EXPECT_EQ(apply_bps(patch, cancel, source, sink).error(), "source: end of file");
  }
  {
    MemorySource source(src);
    MemorySink sink;
    sink.fail_after = 4;
    EXPECT_EQ(apply_bps(patch, cancel, source, sink).error(), "sink: disk full");
    // Holds only if the four source bytes and the literal 9 arrive in separate appends; a single
    // append of five would have been refused whole and left the sink empty.
    EXPECT_EQ(sink.bytes, src);  // what was given stays with the caller
  }
}

// A random well-formed patch and the target it makes, built by walking the
// format's actions with every kind of copy, overlapping ones included.
struct Generated {
  Bytes patch;
  Bytes target;
};

// Extends the target directly while noting the steps, and writes the patch afterwards, because its
// header needs the final target size. An action that can't apply at that point is skipped, so a
// patch may have fewer than the number asked for, or none.
Generated generate(std::mt19937_64& rng, const Bytes& source, int actions, std::size_t max_len) {
  struct Step {
    int kind;
    std::uint64_t length;
    std::int64_t offset;
    Bytes data;
  };
  std::vector<Step> steps;
  Bytes target;
  std::uint64_t src_cursor = 0, tgt_cursor = 0;
  // Gives 1 to min(cap, max_len). The cap must not be 0, which would divide by zero, so the
  // callers test for remaining bytes first.
  auto len_up_to = [&](std::uint64_t cap) { return 1 + rng() % std::min<std::uint64_t>(cap, max_len); };
  for (int i = 0; i < actions; ++i) {
    switch (rng() % 4) {
      case 0:
        // SourceRead takes the source bytes at the current output position, so it is possible only
        // while the target is shorter than the source. With 10 source bytes and 4 written, at most
        // 6 can follow. It leaves the SourceCopy cursor alone.
        if (target.size() < source.size()) {
          const auto n = len_up_to(source.size() - target.size());
          target.insert(target.end(), source.begin() + static_cast<std::ptrdiff_t>(target.size()),
                        source.begin() + static_cast<std::ptrdiff_t>(target.size() + n));
          steps.push_back({0, n, 0, {}});
        }
        break;
      case 1: {
        Bytes data = random_bytes(rng, len_up_to(max_len));
        target.insert(target.end(), data.begin(), data.end());
        // The braces are evaluated left to right, so the size is read before the data is moved
        // away.
        steps.push_back({1, data.size(), 0, std::move(data)});
        break;
      }
      case 2:
        if (!source.empty()) {
          const std::uint64_t at = rng() % source.size();
          const auto n = len_up_to(source.size() - at);
          target.insert(target.end(), source.begin() + static_cast<std::ptrdiff_t>(at),
                        source.begin() + static_cast<std::ptrdiff_t>(at + n));
          // Offsets are stored as signed distances from the end of the previous SourceCopy: with
          // the cursor at 100, a copy from 40 is written as -60. The cursor must then move to the
          // end of this copy, as it does in a reader, or later offsets would point elsewhere.
          steps.push_back({2, n, static_cast<std::int64_t>(at) - static_cast<std::int64_t>(src_cursor), {}});
          src_cursor = at + n;
        }
        break;
      case 3:
        if (!target.empty()) {
          // Starts 1 to 3 * max_len bytes back, or at most the whole target. Copies reach up to
          // max_len, so some run into their own output and others stay clear of it.
          const std::uint64_t at = target.size() - 1 - rng() % std::min<std::uint64_t>(target.size(), 3 * max_len);
          const auto n = len_up_to(max_len);
          // Must go byte by byte, since at + k may be a byte pushed earlier in this same loop. The
          // index stays in range because the target grows by one for each byte read.
          for (std::uint64_t k = 0; k < n; ++k) target.push_back(target[at + k]);
          steps.push_back({3, n, static_cast<std::int64_t>(at) - static_cast<std::int64_t>(tgt_cursor), {}});
          tgt_cursor = at + n;
        }
        break;
    }
  }
  RawBpsPatch p(source.size(), target.size(), "generated");
  for (const auto& s : steps) {
    if (s.kind == 0) p.source_read(s.length);
    if (s.kind == 1) p.target_read(s.data);
    if (s.kind == 2) p.source_copy(s.length, s.offset);
    if (s.kind == 3) p.target_copy(s.length, s.offset);
  }
  // finish reads the target before the second member moves it out; a braced list fixes that order.
  return {p.finish(source, target), std::move(target)};
}

TEST(BpsApply, BothAppliersAgreeWithAnIndependentReading) {
  std::mt19937_64 rng(2024);
  for (int round = 0; round < 300; ++round) {
    // The size can be 0, in which case the generator makes no SourceRead or SourceCopy.
    const Bytes source = random_bytes(rng, rng() % 2000);
    const auto g = generate(rng, source, 1 + static_cast<int>(rng() % 40), 300);
    // Tests the generator first: if this fails, the patch or its expected target is wrong, and
    // comparing the appliers would mean nothing.
    ASSERT_EQ(reference_bps_apply(g.patch, source), g.target) << round;
    auto a = apply_bps_in_memory(g.patch, source);
    ASSERT_TRUE(a) << round << ": " << a.error();
    EXPECT_EQ(*a, g.target) << round;
    auto b = stream(g.patch, source);
    ASSERT_TRUE(b) << round << ": " << b.error();
    EXPECT_EQ(*b, g.target) << round;
  }
}

// Copies longer than the streaming buffer, and overlapping copies whose
// pattern is shorter or longer than it.
TEST(BpsApply, StreamedCopiesCrossTheBufferEdges) {
  std::mt19937_64 rng(99);
  const std::uint64_t mib = kApplyBuffer;
  const Bytes source = random_bytes(rng, 3 * mib + 17);
  // The first 2 MiB + 5 bytes come from one SourceRead, which needs two full buffers and a short
  // third piece.
  Bytes target(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(2 * mib + 5));
  target.insert(target.end(), source.begin() + static_cast<std::ptrdiff_t>(mib / 2),
                source.begin() + static_cast<std::ptrdiff_t>(mib / 2 + mib + 3));
  struct Copy {
    std::uint64_t at, length;
  };
  std::vector<Copy> copies;
  // Takes the distance back from the end of the target, which decides whether a copy overlaps
  // itself, and records the absolute start. The lengths are chosen against the 1 MiB buffer.
  auto target_copy = [&](std::uint64_t back, std::uint64_t n) {
    const std::uint64_t at = target.size() - back;
    for (std::uint64_t k = 0; k < n; ++k) target.push_back(target[at + k]);
    copies.push_back({at, n});
  };
  target_copy(3, 2 * mib + 1);               // pattern of 3, repeated
  target_copy(mib + mib / 2, 3 * mib);       // overlapping, distance past the buffer
  target_copy(mib, 2 * mib);                 // pattern of exactly the buffer
  target_copy(mib - 1, mib + 7);             // pattern just under the buffer
  target_copy(target.size() - 10, mib + 100);  // far back, no overlap

  RawBpsPatch p(source.size(), target.size());
  // SourceRead doesn't move the SourceCopy cursor, so that is still 0 here and the offset of half
  // a MiB is absolute.
  p.source_read(2 * mib + 5).source_copy(mib + 3, static_cast<std::int64_t>(mib / 2));
  std::uint64_t cursor = 0;
  for (const auto& c : copies) {
    // Turns absolute starts into offsets from the end of the previous TargetCopy. The last copy
    // starts at 10 after one that ended at 10 MiB + 17, so its offset is negative, -(10 MiB + 7).
    p.target_copy(c.length, static_cast<std::int64_t>(c.at) - static_cast<std::int64_t>(cursor));
    cursor = c.at + c.length;
  }
  const Bytes patch = p.finish(source, target);

  ASSERT_EQ(reference_bps_apply(patch, source), target);
  EXPECT_EQ(stream(patch, source).value(), target);
  EXPECT_EQ(apply_bps_in_memory(patch, source).value(), target);
}

}  // namespace
}  // namespace tw::core::bps
