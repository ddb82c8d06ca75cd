// A sky cell's group and pool are read from game memory as the game left
// it: no bytes may crash the reads or the build, and what is read keeps to
// the limits the reads promise.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "assets/sky_cell.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tw::remaster::assets;
  const std::span<const std::uint8_t> input(data, size);
  constexpr std::uint32_t kBase = 0x80100000;
  // The input as memory from kBase, repeated; zeros when it is empty.
  const GuestReader read = [&](std::uint32_t address, std::uint32_t length) {
    std::vector<std::uint8_t> out(length);
    if (size != 0) {
      for (std::uint32_t i = 0; i < length; ++i) out[i] = data[(address + i - kBase) % size];
    }
    return out;
  };
  std::array<std::uint32_t, 8> counts{};
  (void)sky_group_polygons(input, counts);
  (void)pool_positions(input);

  const auto group = read_guest_group(read, kBase);
  if (!group) return 0;
  if (group->size() > 32 + 8192ull * 192) std::abort();
  const auto polygons = sky_group_polygons(*group, counts);
  if (!polygons) std::abort();  // a group read whole always decodes
  const auto pool = read_guest_pool(read, kBase + 64, *polygons);
  if (pool && pool->size() > 65536) std::abort();
  if (pool && polygons->size() <= 256) {
    static const VramImage vram = vram_image_view(std::vector<std::uint16_t>(1024 * 512, 0x1234));
    (void)build_sky_cell(*group, *pool, vram);
  }
  return 0;
}
