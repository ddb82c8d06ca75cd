#pragma once
// The little of ISO 9660 the editor needs: the primary volume descriptor and
// directory listings.

#include <cstdint>
#include <string>
#include <vector>

#include "tw-core/disc/image.hpp"
#include "tw-core/error/core_error.hpp"

namespace tw::core::iso9660 {

inline constexpr std::uint32_t kPvdLba = 16;

struct VolumeInfo {
  std::string system_id;  // "systemId"
  std::string volume_id;  // "volumeId"
  std::uint32_t volume_space_size = 0;
  std::uint32_t root_lba = 0;
  std::uint32_t root_size = 0;
  friend bool operator==(const VolumeInfo&, const VolumeInfo&) = default;
};

struct IsoDirEntry {
  std::string name;  // without its ";1" version suffix
  std::uint32_t lba = 0;
  std::uint32_t size = 0;
  bool is_dir = false;  // "isDir"
  friend bool operator==(const IsoDirEntry&, const IsoDirEntry&) = default;
};

// The primary volume descriptor at sector 16 (SECTOR_OUT_OF_RANGE, DISC_NO_PVD, IO).
Result<VolumeInfo> read_pvd(const disc::DiscImage& image);

// The entries of the directory extent at `lba` of `size` bytes, in recorded
// order, without "." and ".." (SECTOR_OUT_OF_RANGE, IO).
Result<std::vector<IsoDirEntry>> read_iso_directory(const disc::DiscImage& image, std::uint32_t lba,
                                                    std::uint32_t size);

// The walk over directory bytes already read, for callers holding them.
std::vector<IsoDirEntry> parse_iso_directory(ByteSpan data);

}  // namespace tw::core::iso9660
