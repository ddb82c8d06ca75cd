// read_chunk_slot on an image and file table taken from the input: a slot is
// 256000 bytes or a refusal naming what is missing, a new-area slot past the
// image's end reads as zeros, and nothing is read outside the image.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "tw-core/fs/read_file.hpp"
#include "tw-core/testing/memory_image.hpp"

using namespace tw::core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // 12 bytes of parameters: the world entry's start sector, the slot number,
  // the image's length in sectors (up to 300) and whether a world entry exists;
  // the rest, repeated, fills the image's sectors.
  constexpr std::size_t kParams = 12;
  if (size < kParams) return 0;
  const std::uint32_t world_lba = load_u32le(data);
  const std::uint32_t n = load_u32le(data + 4);
  const std::uint32_t sectors = load_u16le(data + 8) % 301;
  const bool with_world = (data[10] & 1) != 0;
  const bool small_slot = (data[11] & 1) != 0;  // keep the slot number near the slot ranges
  const std::uint32_t slot = small_slot ? n % 2600 : n;

  const std::size_t image_size = std::size_t{sectors} * disc::kRawSectorSize;
  Bytes image_bytes;
  image_bytes.reserve(image_size);
  while (size > kParams && image_bytes.size() < image_size) {
    const std::size_t take = std::min(size - kParams, image_size - image_bytes.size());
    image_bytes.insert(image_bytes.end(), data + kParams, data + kParams + take);
  }
  image_bytes.resize(image_size, 0);
  auto image = testing::image_from_bytes(std::move(image_bytes));
  if (!image) return 0;

  fs::FileTable table;
  fs::FileEntry world;
  world.id = with_world ? "world" : "sys/1";
  world.lba = small_slot ? world_lba % 512 : world_lba;
  world.sectors = 500;
  table.entries.push_back(world);

  auto got = fs::read_chunk_slot(*image, table, slot);
  if (got) {
    if (got->size() != fs::kChunkSlotBytes) __builtin_trap();
    if (!fs::is_chunk_id(slot) || !with_world) __builtin_trap();
    const std::uint64_t end = std::uint64_t{world.lba} + std::uint64_t{fs::kChunkSlotSectors} * slot + 125;
    const bool past_end = end > image->sector_count();
    if (past_end && !fs::is_new_area_chunk(slot)) __builtin_trap();
    if (past_end && std::ranges::any_of(*got, [](std::uint8_t b) { return b != 0; })) __builtin_trap();
    return 0;
  }
  const std::string_view code = got.error().code();
  if (!with_world) {
    if (got.error().message() != "world was not found on the disc") __builtin_trap();
  } else if (!fs::is_chunk_id(slot)) {
    if (got.error().message() != "chunk/" + std::to_string(slot) + " was not found on the disc") __builtin_trap();
  } else if (code != "SECTOR_OUT_OF_RANGE" && code != "IO") {
    __builtin_trap();
  }
  return 0;
}
