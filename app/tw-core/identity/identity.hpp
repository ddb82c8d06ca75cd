#pragma once
// Proving an image is an untouched retail dump: its CRC-32 and SHA-1 over the
// whole file, compared with the built-in release records.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "tw-core/disc/image.hpp"
#include "tw-core/error/core_error.hpp"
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

// Re-opens the image file by its path and hashes it whole in 4 MiB blocks;
// with a sink, sends a "progress" record each time the whole percent changes (IO).
Result<DiscIdentity> identify_disc(const disc::DiscImage& image, const progress::ProgressSink& sink = {});

}  // namespace tw::core::identity
