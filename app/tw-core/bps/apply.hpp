#pragma once
// Applying a BPS patch: whole in memory, or streamed from a source to a sink
// through one 1 MiB buffer (for disc images of several hundred megabytes).
//
// Every size, offset and length in a patch is checked against the buffers it
// addresses before it is used; each action consumes patch bytes, so a patch
// of n bytes runs at most n actions.

#include <atomic>
#include <cstdint>
#include <span>
#include <string>

#include "tw-core/bps/header.hpp"
#include "tw-core/bps/number.hpp"
#include "tw-core/bytes/bytes.hpp"

namespace tw::core::bps {

// Action kinds, the low two bits of an action number.
enum class ActionKind : std::uint8_t { SourceRead = 0, TargetRead = 1, SourceCopy = 2, TargetCopy = 3 };

inline constexpr std::size_t kApplyBuffer = 1u << 20;  // 1 MiB

// The largest target the in-memory applier builds; a patch that declares a
// larger one is refused before anything is allocated. Larger than any CD image.
inline constexpr std::uint64_t kMaxInMemoryTarget = std::uint64_t{1} << 30;

// Applies the patch to the source held in memory. Refuses a patch whose own
// CRC fails, a source of another size or CRC, and any result that is not
// exactly the target the patch declares. The actions are checked in a first
// walk that copies nothing, so memory is taken only for a target the patch
// makes; for many megabytes the CRCs are made on a thread of their own while
// the target is copied.
BpsResult<Bytes> apply_bps_in_memory(ByteSpan patch, ByteSpan source);

// Whether the in-memory applier computes the source's CRC. `Known`: the
// caller has already found the source's CRC equal to the header's, so only
// its size is tested again.
enum class SourceCrc : std::uint8_t { Check, Known };
BpsResult<Bytes> apply_bps_in_memory(ByteSpan patch, ByteSpan source, SourceCrc source_crc);

// Where the streaming applier reads the source: exactly `out.size()` bytes at
// an absolute offset, or an error text (the end of the source included).
class BpsSource {
 public:
  virtual ~BpsSource() = default;
  virtual BpsResult<void> read_exact_at(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
};

// Where the streaming applier puts the target. It may be asked to read back
// bytes it has already been given.
class BpsSink {
 public:
  virtual ~BpsSink() = default;
  virtual BpsResult<void> append(ByteSpan bytes) = 0;
  virtual BpsResult<void> read_back_at(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
  // Space for up to `most` bytes the applier may fill in place (a source
  // piece read straight into the sink) and then hand over with `commit`. A
  // sink that only takes bytes through `append` gives no room.
  virtual std::span<std::uint8_t> room(std::uint64_t most) {
    (void)most;
    return {};
  }
  virtual BpsResult<void> commit(std::size_t n) {
    (void)n;
    return std::unexpected("this sink takes bytes through append only");
  }
  // A sink that computes the CRC-32 of everything appended gives it once the
  // whole target is in, and the applier checks that instead of its own.
  virtual bool computes_crc32() const { return false; }
  virtual BpsResult<std::uint32_t> appended_crc32() { return std::unexpected("this sink computes no CRC-32"); }
};

// Streams the patch's target into the sink. The caller has checked the
// source's size and CRC; source reads are bounded by the header's source
// size. `cancel` is looked at before each source piece of at most 1 MiB.
// On failure the sink keeps what it was given.
BpsResult<BpsInfo> apply_bps(ByteSpan patch, const std::atomic<bool>& cancel, BpsSource& source, BpsSink& sink);

}  // namespace tw::core::bps
