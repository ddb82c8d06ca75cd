/*
 * Builds the inputs of content-pack tests as byte vectors: a patch between two files, a padded
 * flyover block, a minimal executable and a pseudo-random file with a forced checksum. Each
 * function stands alone and gives the same bytes for the same arguments.
 */
#include "tw-core/testing/content_packs.hpp"

#include <cstring>

#include "tw-core/bps/writer.hpp"
#include "tw-core/digest/digest.hpp"
#include "tw-core/testing/disc_builder.hpp"

namespace tw::core::testing {

Bytes content_pack_patch(ByteSpan source, ByteSpan target) {
  auto w = bps::BpsWriter::create(source.size(), target.size(), {});
  w.feed_same_offset(source.first(std::min(source.size(), target.size())), target);
  auto patch = w.finish(digest::crc32(source), digest::crc32(target));
  // An empty vector means that the writer gave no patch.
  return patch ? std::move(*patch) : Bytes{};
}

Bytes flyover_block_file(std::string_view magic, std::uint8_t slots, std::uint8_t lines, std::uint16_t text_bytes,
                         std::size_t before, std::size_t after) {
  Bytes b(before, 0xEE);
  b.insert(b.end(), magic.begin(), magic.end());
  b.push_back(1);
  b.push_back(0);
  b.push_back(slots);
  b.push_back(lines);
  append_u16le(b, text_bytes);
  b.push_back(0xAB);
  b.push_back(0xCD);
  // Zeroed room of 16 bytes per slot plus the text; `lines` does not affect the size.
  b.resize(b.size() + 16u * slots + text_bytes, 0);
  b.resize(b.size() + after, 0xDD);
  return b;
}

Bytes bare_psx_exe(std::uint32_t load_address, std::size_t size, std::uint8_t fill) {
  // A smaller `size` is raised to 2048, so the header writes below stay in bounds and the text
  // size cannot go negative.
  Bytes b(std::max<std::size_t>(size, 2048), fill);
  std::memset(b.data(), 0, 2048);
  std::memcpy(b.data(), "PS-X EXE", 8);
  store_u32le(b.data() + 0x10, load_address);
  store_u32le(b.data() + 0x18, load_address);
  store_u32le(b.data() + 0x1C, static_cast<std::uint32_t>(b.size() - 2048));
  return b;
}

Bytes retail_shaped_file(std::size_t size, std::uint32_t crc, std::uint32_t seed) {
  Bytes b(size);
  for (auto& x : b) x = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
  // Too short to hold the four forced bytes, so `crc` is ignored.
  if (size < 4) return b;
  const auto tail = forge_crc32_patch(b, size - 4, crc);
  std::copy(tail.begin(), tail.end(), b.end() - 4);
  return b;
}

}  // namespace tw::core::testing
