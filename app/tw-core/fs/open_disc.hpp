#pragma once
// An open disc image: everything the readers of game files need, built once
// and shared read-only between threads.

#include <memory>
#include <optional>

#include "tw-core/disc/image.hpp"
#include "tw-core/fs/file_table.hpp"
#include "tw-core/identity/identity.hpp"
#include "tw-core/iso9660/volume.hpp"
#include "tw-core/release/release.hpp"

namespace tw::core::fs {

struct OpenDisc {
  disc::DiscImage image;
  iso9660::VolumeInfo volume;
  release::BootExe exe;
  std::shared_ptr<const FileTable> table;
  std::optional<identity::DiscIdentity> fingerprint;  // when the open hashed the image
};

// What a cache of data read from the disc is keyed by: the fingerprint's
// SHA-1 when the open hashed the image, else this open of it.
inline disc::DiscKey disc_key(const OpenDisc& disc) {
  if (disc.fingerprint) return {disc.fingerprint->sha1, 0};
  return {{}, disc.image.open_serial()};
}

}  // namespace tw::core::fs
