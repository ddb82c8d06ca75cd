/*
 * Lets a disc image be read from a byte buffer through a MemoryReader that shares ownership of it.
 */
#include "tw-core/testing/memory_image.hpp"

#include <algorithm>

namespace tw::core::testing {

// Reads all of `out` or nothing: a range past the end leaves it untouched.
bool MemoryReader::read_exact_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
  if (!fits(bytes_->size(), offset, out.size())) return false;
  std::copy_n(bytes_->begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
  return true;
}

Result<disc::DiscImage> image_from_bytes(SharedBytes bytes, std::filesystem::path name) {
  // Taken before the call below, which moves `bytes` away.
  const std::uint64_t size = bytes->size();
  return disc::DiscImage::from_reader(std::move(name), std::make_shared<MemoryReader>(std::move(bytes)), size);
}

Result<disc::DiscImage> image_from_bytes(Bytes bytes, std::filesystem::path name) {
  return image_from_bytes(std::make_shared<const Bytes>(std::move(bytes)), std::move(name));
}

}  // namespace tw::core::testing
