#pragma once
// The 2048-byte index block of the sound files, alone (sys/1) or behind the
// 8-byte header of a banked file (npcsnd, bgm, sys/8).

#include <cstdint>
#include <optional>

#include "tw-core/bytes/bytes.hpp"

namespace tw::core::container {

inline constexpr std::uint64_t kIndexBlockSize = 2048;
// Word 255 holds the size of the data after the block.
inline constexpr std::uint64_t kIndexBlockSizeWord = 255;
// Words 0 to 127 are offsets into that data.
inline constexpr std::uint64_t kIndexBlockOffsetWords = 128;
inline constexpr std::uint32_t kIndexBlockMaxData = 0x80000;

// The data size of the index block at `offset`, or none when the block does not
// fit in the bytes or is not valid (a size above 0x80000, or one of words 0 to
// 127 above it). The data itself need not be there.
std::optional<std::uint32_t> index_block_data_size(ByteSpan bytes, std::uint64_t offset);

struct BankedFile {
  std::uint32_t a = 0;
  std::uint32_t block_offset = 0;  // b
  std::uint32_t data_size = 0;     // of the index block at b
  friend bool operator==(const BankedFile&, const BankedFile&) = default;
};

// The header words and index block of a banked file, or none when a < 8, b <= a,
// fewer than 2048 bytes follow b, or the block at b is not valid.
std::optional<BankedFile> parse_banked_file(ByteSpan bytes);

}  // namespace tw::core::container
