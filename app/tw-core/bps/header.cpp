/*
 * Reads the fixed layout of a BPS patch from both ends: sizes and metadata from the front, the
 * three checksums from the last 12 bytes. `parse_bps_header` does the work, and `inspect_bps`
 * passes on its facts or its error. Malformed sizes stop the parse, while a mismatch of the
 * patch's own checksum only clears a flag.
 */
#include "tw-core/bps/header.hpp"

#include <cstring>

#include "tw-core/digest/digest.hpp"
#include "tw-core/disc/utf8.hpp"

namespace tw::core::bps {

std::string crc32_hex(ByteSpan bytes) { return digest::crc32_hex(digest::crc32(bytes)); }

BpsResult<BpsHeader> parse_bps_header(ByteSpan patch) {
  // The length is tested first, so neither the magic nor the checksums are read out of bounds.
  if (patch.size() < kMinPatchSize || std::memcmp(patch.data(), "BPS1", 4) != 0) {
    return std::unexpected("not a BPS patch (no BPS1 header)");
  }
  std::uint64_t cursor = 4;
  auto source_size = read_bps_number(patch, cursor);
  if (!source_size) return std::unexpected(source_size.error());
  auto target_size = read_bps_number(patch, cursor);
  if (!target_size) return std::unexpected(target_size.error());
  auto metadata_size = read_bps_number(patch, cursor);
  if (!metadata_size) return std::unexpected(metadata_size.error());
  // Bounded by the patch's length, not by the start of the checksums.
  if (!fits(patch.size(), cursor, *metadata_size)) return std::unexpected("the metadata runs past the end");

  BpsHeader h;
  h.actions_start = cursor + *metadata_size;
  h.info.size = patch.size();
  h.info.source_size = *source_size;
  h.info.target_size = *target_size;
  h.info.metadata = std::string(disc::trim_unicode_space(disc::utf8_lossy(patch.subspan(cursor, *metadata_size))));
  // In a 19-byte patch the tail starts at 7, with the CRCs at 7, 11 and 15.
  const std::uint8_t* tail = patch.data() + patch.size() - kChecksumsSize;
  const std::uint32_t stored_patch_crc = load_u32le(tail + 8);
  h.info.source_crc32 = digest::crc32_hex(load_u32le(tail));
  h.info.target_crc32 = digest::crc32_hex(load_u32le(tail + 4));
  h.info.patch_crc32 = digest::crc32_hex(stored_patch_crc);
  // The last 4 bytes hold this checksum and are left out of it.
  h.info.patch_ok = digest::crc32(patch.first(patch.size() - 4)) == stored_patch_crc;
  return h;
}

BpsResult<BpsInfo> inspect_bps(ByteSpan patch) {
  auto h = parse_bps_header(patch);
  if (!h) return std::unexpected(h.error());
  return std::move(h->info);
}

}  // namespace tw::core::bps
