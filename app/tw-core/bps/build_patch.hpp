#pragma once
// The BPS patch of a build: written from the source image and the built
// image with the plan's knowledge of where each target sector came from, then
// proven by replaying it against the source without storing the output.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "tw-core/bps/apply.hpp"
#include "tw-core/bps/number.hpp"
#include "tw-core/bytes/bytes.hpp"
#include "tw-core/digest/digest.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/progress/download_event.hpp"

namespace tw::core::bps {

inline constexpr std::uint64_t kBuildChunk = 512 * 2352;  // 1,204,224 bytes, a multiple of 4096
inline constexpr std::uint64_t kBpsStep = 6;              // "Make BPS" in the build's progress
inline constexpr std::uint32_t kFirstNewAreaChunk = 1328;
inline constexpr std::uint32_t kLastNewAreaChunk = 2499;

enum class PlanVerdict : std::uint8_t { InPlace, Relocate, Blocked };

// What the patch writer reads of one plan item.
struct PatchPlanItem {
  bool included = false;
  PlanVerdict verdict = PlanVerdict::InPlace;
  std::optional<std::uint32_t> new_lba;
  std::uint32_t lba = 0;
  std::uint32_t alloc = 0;
  std::uint32_t need = 0;
  std::optional<std::uint32_t> chunk;
};

// What the patch writer reads of the build plan.
struct PatchPlan {
  std::uint32_t source_sectors = 0;  // of the image the build copied (a base's image may be longer than the source)
  std::uint32_t new_volume = 0;
  std::vector<PatchPlanItem> items;  // in plan order
};

struct BuildPatch {
  Bytes patch;
  std::uint64_t from_source = 0;  // "carried over"
  std::uint64_t literal = 0;      // "new"
  std::uint32_t source_crc32 = 0;
  std::uint32_t target_crc32 = 0;
};

// Makes and proves the patch from `source` to `target`. Fails with code IO,
// BPS_FAILED, BPS_VERIFY_FAILED or BUILD_CANCELLED (the caller adds no asset).
CommandResult<BuildPatch> make_build_bps(const std::filesystem::path& source, const std::filesystem::path& target,
                                         ByteSpan metadata, const PatchPlan& plan, const std::atomic<bool>& cancel,
                                         const progress::ProgressSink& progress);

// The replay's share of the progress: source bytes read so far, reported on
// the second half of a 2 x T scale.
struct ReplayProgress {
  std::uint64_t target_size = 0;
  std::uint64_t source_read = 0;
  const progress::ProgressSink* sink = nullptr;
  const std::atomic<bool>* cancel = nullptr;
};

struct ReplayResult {
  std::uint64_t length = 0;
  std::uint32_t crc32 = 0;
};

// Reads `length` bytes of the source from `offset` through the 1 MiB
// `buffer` a piece at a time, counting each piece into the progress (the
// second half of the 2 x T scale) and then, unless the cancel flag is set
// ("cancelled"), into `crc`. A failed read ends it with the read's text.
BpsResult<void> crc_source_range(BpsSource& source, ReplayProgress& progress, std::span<std::uint8_t> buffer,
                                 std::uint64_t offset, std::uint64_t length, digest::Crc32& crc);

// The length and CRC-32 of what the patch makes from the source, storing
// nothing. Takes SourceRead, TargetRead and SourceCopy only; compares nothing
// with the header (the caller compares with the built image).
BpsResult<ReplayResult> replay_bps_crc(ByteSpan patch, BpsSource& source, ReplayProgress& progress);

// The failure of a replay: BUILD_CANCELLED when the flag is set (the text is
// dropped), else BPS_VERIFY_FAILED with the text.
CommandError bps_verify_failed(const std::atomic<bool>& cancel, std::string message);

// --- A piece of the above, public so it can be tested alone. ---

// For a target sector past the end of the source (`sector` counted in 2352-byte
// sectors of the target), the source sector it is compared with, or none when
// it is stored as new bytes. `source_size` is the source file's size in bytes.
std::optional<std::uint64_t> appended_sector_source(const PatchPlan& plan, std::uint64_t sector,
                                                    std::uint64_t source_size);

}  // namespace tw::core::bps
