/*
 * Checks the patch builder and its parts. The smaller functions run on hand-made plans, byte
 * vectors and patches, while make_build_bps runs on real files in a temporary directory. There a
 * fixture records the progress events and lets a test act from inside the callback, for example to
 * cancel or to resize a file at a known point. Patches that are built successfully go through a
 * separate reference applier and are compared with the target, so a mistake shared by the writer
 * and the replay would still show. Random data comes from fixed seeds, so runs repeat.
 */
#include "tw-core/bps/build_patch.hpp"

#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "tw-core/digest/digest.hpp"
#include "tw-core/platform/file.hpp"
#include "tw-core/testing/bps_reference.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::bps {
namespace {

namespace fs = std::filesystem;
using testing::reference_bps_actions;
using testing::reference_bps_apply;

constexpr std::size_t kSector = 2352;

Bytes random_sectors(std::mt19937_64& rng, std::size_t count) {
  Bytes out(count * kSector);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

ByteSpan sector_of(const Bytes& image, std::size_t k) { return ByteSpan(image).subspan(k * kSector, kSector); }

// `bytes` must not point into `out`: inserting a vector's own range into itself is undefined.
void append(Bytes& out, ByteSpan bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

// The arguments run new place, old place, old size, needed size. A need above alloc stands for a
// file that grew.
PatchPlanItem relocation(std::optional<std::uint32_t> new_lba, std::uint32_t lba, std::uint32_t alloc,
                         std::uint32_t need) {
  return {true, PlanVerdict::Relocate, new_lba, lba, alloc, need, std::nullopt};
}

PatchPlanItem new_area(std::uint32_t chunk, std::uint32_t lba, std::uint32_t alloc) {
  return {true, PlanVerdict::InPlace, std::nullopt, lba, alloc, alloc, chunk};
}

// The source as bytes in memory.
class MemorySourceForCrc : public BpsSource {
 public:
  explicit MemorySourceForCrc(Bytes bytes) : bytes_(std::move(bytes)) {}
  BpsResult<void> read_exact_at(std::uint64_t offset, std::span<std::uint8_t> out) override {
    if (offset > bytes_.size() || out.size() > bytes_.size() - offset) return std::unexpected("read past the end");
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
    return {};
  }

 private:
  Bytes bytes_;
};

// zlib.crc32 of the file, as Python computes it.
std::uint32_t python_crc32(const std::filesystem::path& file) {
  const std::string command =
      "/usr/bin/python3 -c 'import sys, zlib; print(zlib.crc32(open(sys.argv[1], \"rb\").read()))' '" +
      file.string() + "'";
  FILE* py = popen(command.c_str(), "r");
  if (py == nullptr) return 0;
  char line[64] = {};
  const bool read = std::fgets(line, sizeof line, py) != nullptr;
  pclose(py);
  // If Python can't be started or prints nothing, the answer is 0 and shows up as a CRC mismatch
  // in the test.
  return read ? static_cast<std::uint32_t>(std::stoul(line)) : 0;
}

TEST(CrcSourceRange, ReadsInMebibytesAgainstPythonsCrc) {
  Bytes source(5 * (1u << 19), 0);  // 2.5 MiB
  std::mt19937 random(7);
  for (auto& b : source) b = static_cast<std::uint8_t>(random());
  testing::TempDir dir;
  const auto file = dir.path() / "source.bin";
  // The temporary stream closes at the end of this statement, so the bytes are in the file before
  // Python reads it.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(source.data()), static_cast<std::streamsize>(source.size()));

  std::vector<progress::Progress> seen;
  const progress::ProgressSink sink = [&](const progress::DownloadEvent& e) {
    if (const auto* p = std::get_if<progress::Progress>(&e)) seen.push_back(*p);
  };
  std::atomic<bool> cancel{false};
  MemorySourceForCrc memory(source);
  std::vector<std::uint8_t> buffer(kApplyBuffer);

  // Nothing to read: no progress.
  ReplayProgress idle{source.size(), 0, &sink, &cancel};
  digest::Crc32 none;
  ASSERT_TRUE(crc_source_range(memory, idle, buffer, 0, 0, none).has_value());
  EXPECT_TRUE(seen.empty());

  ReplayProgress state{source.size(), 0, &sink, &cancel};
  digest::Crc32 crc;
  ASSERT_TRUE(crc_source_range(memory, state, buffer, 0, source.size(), crc).has_value());
  EXPECT_EQ(crc.value(), python_crc32(file));
  const std::uint64_t t = source.size();
  // 2.5 MiB through a 1 MiB buffer makes three pieces, reported as t + 1 MiB, t + 2 MiB and 2 * t.
  ASSERT_EQ(seen.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const std::uint64_t read = std::min<std::uint64_t>((i + 1) * kApplyBuffer, t);
    EXPECT_EQ(seen[i].step, kBpsStep);
    EXPECT_EQ(seen[i].done, t + read) << i;
    EXPECT_EQ(seen[i].total, 2 * t) << i;
  }

  // Cancelled while the second piece is read: the checksum holds the first piece only.
  int cancel_calls = 0;
  const progress::ProgressSink cancelling = [&](const progress::DownloadEvent& e) {
    // The flag is set inside the report of the second piece, which comes after its read but before
    // its hash, so that piece stays out of the CRC.
    if (std::holds_alternative<progress::Progress>(e) && ++cancel_calls == 2) cancel = true;
  };
  ReplayProgress stopped{source.size(), 0, &cancelling, &cancel};
  digest::Crc32 partial;
  auto ended = crc_source_range(memory, stopped, buffer, 0, source.size(), partial);
  ASSERT_FALSE(ended.has_value());
  EXPECT_EQ(ended.error(), "cancelled");
  EXPECT_EQ(partial.value(), digest::crc32(ByteSpan(source).first(kApplyBuffer)));
}

TEST(BpsBuildPatch, AppendedSectorsFollowThePlan) {
  const std::uint64_t S = 100 * kSector;  // last sector 99
  struct Case {
    const char* name;
    PatchPlan plan;
    std::uint64_t sector;
    std::optional<std::uint64_t> compare_with;
  };
  auto excluded = relocation(std::nullopt, 5, 2, 2);
  // This item has no new_lba either, so its case passes only if exclusion is tested before the
  // missing place.
  excluded.included = false;
  auto blocked_chunk = new_area(1400, 100, 2);
  blocked_chunk.verdict = PlanVerdict::Blocked;
  // Each plan gives source_sectors, new_volume and the items. In "relocated, old extent past the
  // source" sector 104 maps to 98 + 4 = 102 and is capped at 99. In "second relocation" 104 - 103
  // = 1 leads to 20 + 1 = 21. In "relocation without a place" the first item ends the search
  // though the second covers sector 100. Chunk 1327 lies one below the range, so its slot is
  // treated as filler.
  const Case cases[] = {
      {"filler", {100, 110, {}}, 105, 99},
      {"past the new volume", {100, 110, {}}, 110, std::nullopt},
      {"relocated, inside the old extent", {100, 110, {relocation(100, 10, 3, 5)}}, 102, 12},
      {"relocated, grown past the old extent", {100, 110, {relocation(100, 10, 3, 5)}}, 103, std::nullopt},
      {"relocated, old extent past the source", {100, 110, {relocation(100, 98, 5, 5)}}, 104, 99},
      {"second relocation", {100, 110, {relocation(100, 10, 3, 3), relocation(103, 20, 4, 4)}}, 104, 21},
      {"relocation without a place", {100, 110, {relocation(std::nullopt, 10, 3, 3), relocation(100, 20, 4, 4)}}, 100,
       std::nullopt},
      {"excluded relocation", {100, 110, {excluded, relocation(100, 20, 4, 4)}}, 101, 21},
      {"new-area slot", {100, 110, {new_area(1400, 100, 2)}}, 101, std::nullopt},
      {"chunk below the new-area ids", {100, 110, {new_area(1327, 100, 2)}}, 101, 99},
      {"blocked new-area slot", {100, 110, {blocked_chunk}}, 101, 99},
      // a base's image is longer than the retail source the patch is made against
      {"base image past the source", {105, 110, {}}, 102, std::nullopt},
      {"past the base image", {105, 110, {}}, 107, 99},
  };
  for (const auto& c : cases) EXPECT_EQ(appended_sector_source(c.plan, c.sector, S), c.compare_with) << c.name;
  // A source of less than one sector has no sector to compare with.
  EXPECT_EQ(appended_sector_source({1, 10, {}}, 5, 2351), std::nullopt);
  // Sector 1 is inside the relocation's old extent, yet 2351 bytes hold no whole sector to read,
  // so it is new.
  EXPECT_EQ(appended_sector_source({1, 10, {relocation(1, 0, 3, 3)}}, 1, 2351), std::nullopt);
}

// `dir` has to be declared before the two paths built from it, since members are initialised in
// declaration order. State carries over between calls of make() in one test: events pile up, and
// cancel stays set until it is reset.
class BuildPatchFiles : public ::testing::Test {
 protected:
  void write(const fs::path& path, const Bytes& bytes) { ASSERT_TRUE(platform::write_file_durable(path, bytes)); }

  // Rewrites both files on each call, so a file changed during an earlier run is restored. An
  // event is stored before on_progress runs, and std::get throws if something other than Progress
  // arrives.
  CommandResult<BuildPatch> make(const Bytes& source, const Bytes& target, const PatchPlan& plan) {
    write(source_path, source);
    write(target_path, target);
    return make_build_bps(source_path, target_path, metadata, plan, cancel,
                          [&](const progress::DownloadEvent& e) {
                            events.push_back(std::get<progress::Progress>(e));
                            if (on_progress) on_progress(events.back());
                          });
  }

  // The patch is proven, and an applier written apart from the library agrees.
  void expect_reproduces(const BuildPatch& patch, const Bytes& source, const Bytes& target) {
    EXPECT_EQ(reference_bps_apply(patch.patch, source), target);
    EXPECT_EQ(patch.source_crc32, digest::crc32(source));
    EXPECT_EQ(patch.target_crc32, digest::crc32(target));
    EXPECT_EQ(patch.from_source + patch.literal, target.size());
  }

  testing::TempDir dir;
  fs::path source_path = dir / "retail.bin";
  fs::path target_path = dir / "build.bin.partial";
  Bytes metadata = {'{', '}'};
  std::atomic<bool> cancel{false};
  std::vector<progress::Progress> events;
  std::function<void(const progress::Progress&)> on_progress;
  std::mt19937_64 rng{6};
};

TEST_F(BuildPatchFiles, UnchangedImageIsOneSourceRead) {
  const Bytes image = random_sectors(rng, 600);  // more than one 512-sector chunk
  auto patch = make(image, image, {600, 600, {}});
  ASSERT_TRUE(patch) << patch.error().message;
  // Kind 0 is a source read. A single action for the whole image shows that equal stretches are
  // joined across the chunk boundary at sector 512.
  EXPECT_EQ(reference_bps_actions(patch->patch), (std::vector<testing::ReferenceAction>{{0, image.size(), 0}}));
  EXPECT_EQ(patch->from_source, image.size());
  EXPECT_EQ(patch->literal, 0u);
  expect_reproduces(*patch, image, image);

  const std::uint64_t T = image.size();
  // 600 sectors are 1,411,200 bytes. The build pass reports 1,204,224 and 1,411,200; the replay
  // then reads 1 MiB and the remaining 362,624 bytes and ends at 2,822,400.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[0], (progress::Progress{6, kBuildChunk, 2 * T, std::nullopt}));
  EXPECT_EQ(events[1], (progress::Progress{6, T, 2 * T, std::nullopt}));
  EXPECT_EQ(events.back(), (progress::Progress{6, 2 * T, 2 * T, std::nullopt}));
}

TEST_F(BuildPatchFiles, EditedAndAppendedImage) {
  const Bytes source = random_sectors(rng, 520);
  Bytes target = source;
  target[7 * kSector + 100] ^= 1;  // an in-place edit
  // Sectors 520..522: a relocated file grown from sectors 3..4 (its first
  // sector changed in one byte, the third new though equal to the source);
  // 523..524 a new-area slot; 525..526 filler like the source's last sector
  // but for its header; then a short tail.
  append(target, sector_of(source, 3));
  target[520 * kSector + 2000] ^= 1;
  append(target, sector_of(source, 4));
  append(target, sector_of(source, 5));
  append(target, sector_of(source, 519));
  append(target, sector_of(source, 519));
  for (int k = 0; k < 2; ++k) {
    Bytes filler(sector_of(source, 519).begin(), sector_of(source, 519).end());
    filler[12] = static_cast<std::uint8_t>(k);
    append(target, filler);
  }
  append(target, Bytes(1000, 0xEE));
  // Sector 520 is compared with 3 and 521 with 4, while 522 lies past alloc 2 and is new. 525 and
  // 526 are below new_volume 527 and are compared with sector 519. The tail starts at sector 527,
  // past the volume, so it is new. The literal count comes to 1 + 1 + 2352 + 4704 + 2 + 1000 =
  // 8060.
  const PatchPlan plan{520, 527, {relocation(520, 3, 2, 3), new_area(1500, 523, 2)}};

  auto patch = make(source, target, plan);
  ASSERT_TRUE(patch) << patch.error().message;
  expect_reproduces(*patch, source, target);
  // New: the edited byte, the byte changed in the relocated file, its third
  // sector, the new-area slot, one header byte per filler sector and the tail.
  EXPECT_EQ(patch->literal, 1 + 1 + kSector + 2 * kSector + 2 + 1000);
  const auto actions = reference_bps_actions(patch->patch);
  ASSERT_TRUE(actions);
  // Kind 2 is a source copy, needed here because relocated bytes sit at another offset in the
  // source.
  EXPECT_TRUE(std::any_of(actions->begin(), actions->end(), [](const auto& a) { return a.kind == 2; }));
}

TEST_F(BuildPatchFiles, SourceOfLessThanASectorMakesAppendedSectorsNew) {
  const Bytes source(1000, 0x11);
  Bytes target = source;
  append(target, Bytes(2 * kSector, 0x11));
  auto patch = make(source, target, {1, 3, {}});
  ASSERT_TRUE(patch) << patch.error().message;
  // The appended bytes equal the source's 0x11, yet a source of 1000 bytes has no whole sector to
  // compare with, so the full 4704 bytes are stored.
  EXPECT_EQ(patch->literal, 2 * kSector);
  expect_reproduces(*patch, source, target);
}

TEST_F(BuildPatchFiles, LongerSourceIsHashedWhole) {
  const Bytes source = random_sectors(rng, 700);
  const Bytes target(source.begin(), source.begin() + 10 * kSector);
  auto patch = make(source, target, {700, 10, {}});
  ASSERT_TRUE(patch) << patch.error().message;
  // The build pass stops after 10 sectors, so the other 690 reach the source CRC through the loop
  // that follows it. The helper compares that CRC with one over the whole source.
  expect_reproduces(*patch, source, target);
}

TEST_F(BuildPatchFiles, CancelEndsThePassAfterTheCurrentChunk) {
  const Bytes image = random_sectors(rng, 1100);
  on_progress = [&](const progress::Progress&) { cancel = true; };
  auto patch = make(image, image, {1100, 1100, {}});
  ASSERT_FALSE(patch);
  EXPECT_EQ(patch.error(), (CommandError{"BUILD_CANCELLED", "The build was cancelled. Nothing was kept."}));
  // The image takes chunks of 512, 512 and 76 sectors; a single event shows that the pass ended
  // after the first.
  EXPECT_EQ(events.size(), 1u);
}

TEST_F(BuildPatchFiles, CancelDuringTheReplay) {
  const Bytes image = random_sectors(rng, 1100);
  const std::uint64_t T = image.size();
  on_progress = [&](const progress::Progress& p) {
    // The count passes T only in the replay, so the build pass runs to its end before the flag is
    // set.
    if (p.done > T) cancel = true;
  };
  auto patch = make(image, image, {1100, 1100, {}});
  ASSERT_FALSE(patch);
  EXPECT_EQ(patch.error().code, "BUILD_CANCELLED");
  // The replay stops after its first 1 MiB piece, and its failure comes out as a cancel instead of
  // a failed check.
  EXPECT_EQ(events.back().done, T + kApplyBuffer);
}

TEST_F(BuildPatchFiles, TargetChangingDuringThePassFails) {
  const Bytes image = random_sectors(rng, 1100);
  const std::uint64_t T = image.size();
  struct Case {
    const char* name;
    std::uint64_t new_size;
  };
  for (const Case c : {Case{"grows", T + 5}, Case{"shrinks", T - 100 * kSector}}) {
    events.clear();
    on_progress = [&](const progress::Progress& p) {
      // Fires once per run, after the first 512 sectors. Later reads take the size afresh, so the
      // pass goes on to the new end and feeds 2,587,205 or 2,352,000 bytes where the writer was
      // told 2,587,200.
      if (p.done == kBuildChunk) fs::resize_file(target_path, c.new_size);
    };
    auto patch = make(image, image, {1100, 1100, {}});
    ASSERT_FALSE(patch) << c.name;
    EXPECT_EQ(patch.error(), (CommandError{"BPS_FAILED", "fed " + std::to_string(c.new_size) + " target bytes, not " +
                                                             std::to_string(T)}))
        << c.name;
  }
}

TEST_F(BuildPatchFiles, UnreadableFilesAreIoErrors) {
  write(target_path, Bytes(kSector, 0));
  // The source is opened first, so the error names it although the target exists.
  auto patch = make_build_bps(dir / "missing.bin", target_path, {}, {}, cancel, {});
  ASSERT_FALSE(patch);
  EXPECT_EQ(patch.error(),
            (CommandError{"IO", (dir / "missing.bin").string() + ": No such file or directory"}));
}

class VectorSource final : public BpsSource {
 public:
  explicit VectorSource(Bytes bytes) : bytes_(std::move(bytes)) {}
  BpsResult<void> read_exact_at(std::uint64_t offset, std::span<std::uint8_t> out) override {
    // The text has the form FileSource gives, a path and then the reason, and the replay must pass
    // it on unchanged.
    if (!fits(bytes_.size(), offset, out.size())) return std::unexpected("source.bin: unexpected end of file");
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
    return {};
  }

 private:
  Bytes bytes_;
};

TEST(BpsReplay, CountsAndRefusesWithoutStoring) {
  using testing::RawBpsPatch;
  const Bytes src{1, 2, 3, 4, 5, 6, 7, 8};
  const Bytes target{3, 4, 9, 1, 2};
  std::atomic<bool> cancel{false};
  struct Case {
    const char* name;
    Bytes patch;
    BpsResult<ReplayResult> expected;
  };
  Bytes corrupt = RawBpsPatch(8, 5).source_copy(2, 2).finish(src, target);
  // A patch ends with its own checksum, so this breaks just that and leaves the actions intact.
  corrupt.back() ^= 1;
  // In the first case offsets 2 and 3 give 3, 4, the literal gives 9, and -4 from cursor 4 goes
  // back to 0 for 1, 2. A patch without actions succeeds with length 0 although its header says 5,
  // as that comparison is the caller's. "source ends" asks for offsets 7 to 9 of an 8-byte source,
  // and "past the target" for 6 bytes where 5 fit.
  const Case cases[] = {
      {"copies and literal", RawBpsPatch(8, 5).source_copy(2, 2).target_read({9}).source_copy(2, -4).finish(src, target),
       ReplayResult{5, digest::crc32(target)}},
      {"no actions", RawBpsPatch(8, 5).finish(src, target), ReplayResult{0, 0}},
      {"target copy", RawBpsPatch(8, 5).source_read(1).target_copy(1, 0).finish(src, target),
       std::unexpected("TargetCopy isn't supported by the streaming check")},
      {"corrupt", corrupt, std::unexpected("the patch's own checksum doesn't match")},
      {"source ends", RawBpsPatch(8, 20).source_copy(3, 7).finish(src, target),
       std::unexpected("source.bin: unexpected end of file")},
      {"before the start", RawBpsPatch(8, 5).source_copy(1, -1).finish(src, target),
       std::unexpected("SourceCopy before the start")},
      {"past the target", RawBpsPatch(8, 5).source_read(6).finish(src, target),
       std::unexpected("an action writes past the target size")},
  };
  for (const auto& c : cases) {
    VectorSource source(src);
    ReplayProgress state{5, 0, nullptr, &cancel};
    auto r = replay_bps_crc(c.patch, source, state);
    ASSERT_EQ(r.has_value(), c.expected.has_value()) << c.name;
    if (r) {
      EXPECT_EQ(r->length, c.expected->length) << c.name;
      EXPECT_EQ(r->crc32, c.expected->crc32) << c.name;
    } else {
      EXPECT_EQ(r.error(), c.expected.error()) << c.name;
    }
  }
}

TEST(BpsReplay, VerifyFailureGivesWayToCancel) {
  std::atomic<bool> cancel{false};
  EXPECT_EQ(bps_verify_failed(cancel, "x"), (CommandError{"BPS_VERIFY_FAILED", "x"}));
  cancel = true;
  EXPECT_EQ(bps_verify_failed(cancel, "x"),
            (CommandError{"BUILD_CANCELLED", "The build was cancelled. Nothing was kept."}));
}

}  // namespace
}  // namespace tw::core::bps
