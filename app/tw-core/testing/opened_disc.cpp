/*
 * Turns a disc image, built in memory or read from a file, into a shared, read-only OpenDisc. Both
 * entry points go through open_image, which reads the volume, the executable and then the file
 * table, and throws std::runtime_error at the first step that fails.
 */
#include "tw-core/testing/opened_disc.hpp"

#include <stdexcept>

#include "tw-core/identity/identity.hpp"
#include "tw-core/iso9660/volume.hpp"
#include "tw-core/release/open_release.hpp"

namespace tw::core::testing {

namespace {

std::shared_ptr<const fs::OpenDisc> open_image(Result<disc::DiscImage> image, bool hashed = false) {
  if (!image) throw std::runtime_error("the image does not open");
  auto volume = iso9660::read_pvd(*image);
  auto exe = release::open_release(*image);
  if (!volume || !exe) throw std::runtime_error("the image has no volume or boot executable");
  // The table is read out of the executable, so that has to be opened first.
  auto table = fs::read_file_table(*exe, image->sector_count());
  if (!table) throw std::runtime_error("the image has no file table");
  std::optional<identity::DiscIdentity> fingerprint;
  if (hashed) {
    auto identity = identity::identify_disc(*image);
    if (!identity) throw std::runtime_error("the image can't be hashed");
    fingerprint = std::move(*identity);
  }
  // The image is moved only here, after the last read from it. Without `hashed` the fingerprint
  // stays empty.
  return std::make_shared<const fs::OpenDisc>(fs::OpenDisc{std::move(*image), std::move(*volume), std::move(*exe),
                                                           std::make_shared<const fs::FileTable>(std::move(*table)),
                                                           std::move(fingerprint)});
}

}  // namespace

std::shared_ptr<const fs::OpenDisc> open_built_disc(const BuiltDisc& built, const char* name) {
  return open_image(built.memory_image(name));
}

std::shared_ptr<const fs::OpenDisc> open_disc_file(const std::filesystem::path& bin, bool hashed) {
  return open_image(disc::DiscImage::open(bin), hashed);
}

}  // namespace tw::core::testing
