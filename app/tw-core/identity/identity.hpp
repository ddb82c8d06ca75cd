#pragma once
// Proving an image is an untouched retail dump: its CRC-32 and SHA-1 over the
// whole file, compared with the built-in release records.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "tw-core/digest/digest.hpp"
#include "tw-core/disc/image.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/platform/file_identity.hpp"
#include "tw-core/progress/download_event.hpp"
#include "tw-core/release/release.hpp"

namespace tw::core::identity {

struct DiscIdentity {
  std::string crc32;  // 8 lower-case hex digits
  std::string sha1;   // 40 lower-case hex digits
  std::uint64_t size = 0;
  std::uint32_t sectors = 0;
  bool matches_redump = false;  // the CRC-32 is a built-in release's
  std::optional<release::ReleaseId> release;
  bool from_project = false;
  // The image file's modification time when the hashing began (nanoseconds
  // since 1970): with `size`, what must be unchanged for the checksums to be
  // trusted again without hashing.
  std::optional<std::int64_t> modified_ns = std::nullopt;
  friend bool operator==(const DiscIdentity&, const DiscIdentity&) = default;
};

// Whether `identity` still describes the image file at `path`: the file has
// the size and modification time it had when it was hashed. An identity
// without a time never does.
bool identity_still_holds(const DiscIdentity& identity, const std::filesystem::path& path);

// Bytes read per block while hashing.
inline constexpr std::size_t kHashBlockSize = 4 * 1024 * 1024;
// The step of the disc open that hashing reports progress for.
inline constexpr std::uint64_t kHashProgressStep = 1;

// The build's verify reports its image hashing as this step.
inline constexpr std::uint64_t kFingerprintProgressStep = 5;

// What one pass over a file gives.
struct FileDigests {
  std::uint32_t crc32 = 0;
  digest::Sha1Digest sha1{};
  std::uint64_t bytes = 0;  // bytes hashed
  // The file's size and modification time when the pass began.
  platform::FileStamp stamp;
};

// The one hashing pass of every whole-image check: opens the file at `path`
// afresh and feeds it, from its start to the size it has when the pass
// begins, block by block (up to kHashBlockSize bytes each, one buffer) to a
// CRC-32 and then a SHA-1. After each block `after_block` hears the bytes
// hashed so far and may stop the pass (false): then nothing is answered.
// IO "could not read {path}: ..." when the file can't be opened or read.
using AfterBlock = std::function<bool(std::uint64_t done)>;
Result<std::optional<FileDigests>> hash_file_blocks(const std::filesystem::path& path, const AfterBlock& after_block);

// Re-opens the image file by its path and hashes it whole in 4 MiB blocks;
// with a sink, sends a "progress" record each time the whole percent changes (IO).
Result<DiscIdentity> identify_disc(const disc::DiscImage& image, const progress::ProgressSink& sink = {});

// The identity of a written image: the same pass, a "progress" record of
// step 5 after every block ("CRC32 · SHA-1", `total` the image's size), and
// the cancel flag read after each record (none answered when it was set).
// `size` and `sectors` come from the image as it was opened; `fromProject`
// is false and no modification time is kept.
Result<std::optional<DiscIdentity>> fingerprint_disc_image(const disc::DiscImage& image,
                                                           const progress::ProgressSink& sink,
                                                           const std::atomic<bool>& cancel);

}  // namespace tw::core::identity
