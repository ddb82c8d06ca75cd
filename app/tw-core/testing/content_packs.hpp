#pragma once
// Content-pack fixtures: BPS patches made at run time with the library's
// writer, files holding a camera flyover block, and a bare PS-X EXE.

#include <cstdint>
#include <string_view>

#include "tw-core/bytes/bytes.hpp"

namespace tw::core::testing {

// A patch that turns `source` into `target`.
Bytes content_pack_patch(ByteSpan source, ByteSpan target);

// `before` bytes of 0xEE, an empty flyover block tagged `magic` with the
// given room, then `after` bytes of 0xDD.
Bytes flyover_block_file(std::string_view magic, std::uint8_t slots, std::uint8_t lines, std::uint16_t text_bytes,
                         std::size_t before = 7, std::size_t after = 5);

// A PS-X EXE of `size` bytes (at least the 2048-byte header) loading at
// `load_address`, its text filled with the byte `fill`.
Bytes bare_psx_exe(std::uint32_t load_address, std::size_t size, std::uint8_t fill = 0);

// Bytes of `size` whose CRC-32 is `crc`: a file the size and checksum of a
// retail file a pack is made against (the last four bytes forced).
Bytes retail_shaped_file(std::size_t size, std::uint32_t crc, std::uint32_t seed = 1);

}  // namespace tw::core::testing
