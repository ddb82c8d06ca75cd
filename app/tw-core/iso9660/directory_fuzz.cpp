// A disc image built from the input: the first four bytes give the directory
// size, the rest fills the user data of sectors 0, 1, 2... Listing it (and
// reading a descriptor when there are enough sectors) must never crash or read
// outside the image.
#include <cstddef>
#include <cstdint>

#include "tw-core/iso9660/volume.hpp"
#include "tw-core/testing/memory_image.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tw::core;
  if (size < 4) return 0;
  const std::uint32_t dir_size = load_u32le(data);
  data += 4;
  size -= 4;
  const std::size_t sectors = size / 2048 + 1;
  Bytes raw(sectors * 2352, 0);
  for (std::size_t i = 0; i < size; ++i) raw[(i / 2048) * 2352 + 24 + i % 2048] = data[i];

  auto image = testing::image_from_bytes(std::move(raw));
  if (!image) __builtin_trap();
  auto listed = iso9660::read_iso_directory(*image, 0, dir_size);
  if (listed) {
    for (const auto& e : *listed) {
      if (e.name.size() > 4 * 222) __builtin_trap();  // an identifier is at most 222 bytes
    }
  }
  (void)iso9660::read_pvd(*image);
  return 0;
}
