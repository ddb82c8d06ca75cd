/*
 * Validates an index block in place and returns the data size it declares. The banked-file parser
 * checks its two header words, then runs the same block check at the offset held in the second.
 */
#include "tw-core/container/index_block.hpp"

namespace tw::core::container {

std::optional<std::uint32_t> index_block_data_size(ByteSpan bytes, std::uint64_t offset) {
  if (!fits(bytes.size(), offset, kIndexBlockSize)) return std::nullopt;
  const std::uint8_t* block = bytes.data() + offset;
  const std::uint32_t size = load_u32le(block + 4 * kIndexBlockSizeWord);
  if (size > kIndexBlockMaxData) return std::nullopt;
  for (std::uint64_t i = 0; i < kIndexBlockOffsetWords; ++i) {
    // An offset equal to the size passes, since it marks the end of the data.
    if (load_u32le(block + 4 * i) > size) return std::nullopt;
  }
  return size;
}

std::optional<BankedFile> parse_banked_file(ByteSpan bytes) {
  if (bytes.size() < 8) return std::nullopt;
  BankedFile file;
  file.a = load_u32le(bytes.data());
  file.block_offset = load_u32le(bytes.data() + 4);
  if (file.a < 8 || file.block_offset <= file.a || file.block_offset > bytes.size()) return std::nullopt;
  auto size = index_block_data_size(bytes, file.block_offset);
  if (!size) return std::nullopt;
  file.data_size = *size;
  return file;
}

}  // namespace tw::core::container
