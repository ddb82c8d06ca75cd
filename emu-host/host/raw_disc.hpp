#pragma once
// The disc the host serves: a raw image of whole 2352-byte sectors with an
// overlay of replacement sectors on top. The disc may report more sectors than
// the image holds, so patches can add sectors past its end; such sectors read
// as empty Mode 2 sectors until patched.
//
// Shared by reference counting between the machine, its CD-ROM and the
// program's frontend. Reads take the overlay lock for reading and may run on
// any thread; patch changes take it for writing and are seen whole or not at all.

#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <shared_mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "protocol/messages.hpp"
#include "tw-core/platform/file.hpp"

namespace tw::host {

inline constexpr std::uint32_t kSectorSize = 2352;

struct DiscImageFile {
  core::platform::RandomAccessFile file;
  std::uint32_t sectors = 0;
};

// Opens a raw image; fails with "{path}: {system error}" or "{path} isn't a
// raw disc image (2352-byte sectors): {size} bytes".
std::expected<DiscImageFile, std::string> open_disc_image(const std::filesystem::path& path);

// The sector given for an unpatched sector past the image: sync pattern, the
// BCD address of LBA + 150, mode 2, zeros.
std::array<std::uint8_t, kSectorSize> synthesized_sector(std::uint32_t lba);

class RawDisc {
 public:
  // The disc reports the larger of the image's sector count and `requested_sectors`.
  RawDisc(core::platform::RandomAccessFile file, std::uint32_t image_sectors, std::uint32_t requested_sectors);
  RawDisc(const RawDisc&) = delete;
  RawDisc& operator=(const RawDisc&) = delete;

  // Removes the patches of `clear`, then puts in `set` in order (a later patch
  // for the same sector wins). A patch that is not exactly one sector fails
  // the whole call with "sector {lba} is {length} bytes, not 2352" before
  // anything changes.
  std::expected<void, std::string> set_sector_patches(std::vector<protocol::SectorPatch> set,
                                                      std::span<const std::uint32_t> clear);

  // Fills `out` from byte `offset` of the disc, patches first, then the image,
  // then synthesized sectors. False when the range passes the reported end or
  // the image cannot be read. When counting, each sector touched adds to
  // `counted_reads`, and to `patched_reads` when a patch served it.
  bool read_disc_bytes(std::uint64_t offset, std::span<std::uint8_t> out, bool count) const;

  std::uint32_t patched_sector_count() const;
  std::uint32_t image_sectors() const { return image_sectors_; }
  std::uint32_t reported_sectors() const { return reported_sectors_; }
  std::uint64_t size_bytes() const { return std::uint64_t{reported_sectors_} * kSectorSize; }
  std::uint64_t counted_reads() const { return counted_reads_.load(std::memory_order_relaxed); }
  std::uint64_t patched_reads() const { return patched_reads_.load(std::memory_order_relaxed); }

 private:
  using Overlay = std::unordered_map<std::uint32_t, protocol::Bytes>;

  // The "overlay lock": shared by readers, exclusive while patches change.
  mutable std::shared_mutex overlay_lock_;
  Overlay overlay_;
  core::platform::RandomAccessFile file_;
  std::uint32_t image_sectors_;
  std::uint32_t reported_sectors_;
  mutable std::atomic<std::uint64_t> counted_reads_{0};
  mutable std::atomic<std::uint64_t> patched_reads_{0};
};

std::shared_ptr<RawDisc> new_raw_disc(DiscImageFile image, std::uint32_t requested_sectors);

}  // namespace tw::host
