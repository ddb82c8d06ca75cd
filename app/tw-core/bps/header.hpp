#pragma once
// Reading the header and checksums of a BPS patch without looking at its actions.
//
// A patch: "BPS1", source size, target size, metadata size (numbers), the
// metadata, the actions, then the CRC-32s of the source, the target and the
// patch itself (u32 little-endian each, the last one over every byte before it).

#include <cstdint>
#include <string>

#include "tw-core/bps/number.hpp"
#include "tw-core/bytes/bytes.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::core::bps {

inline constexpr std::uint64_t kMinPatchSize = 19;  // magic, three one-byte numbers, three CRCs
inline constexpr std::uint64_t kChecksumsSize = 12;

// The facts of a patch as its header and checksums state them.
struct BpsInfo {
  std::uint64_t size = 0;  // of the patch
  std::uint64_t source_size = 0;
  std::uint64_t target_size = 0;
  std::string metadata;  // lossy UTF-8, trimmed of white space at both ends
  std::string source_crc32;
  std::string target_crc32;
  std::string patch_crc32;
  bool patch_ok = false;  // the patch's own checksum matches its bytes

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<BpsInfo>("BpsInfo", field("size", &BpsInfo::size), field("sourceSize", &BpsInfo::source_size),
                           field("targetSize", &BpsInfo::target_size), field("metadata", &BpsInfo::metadata),
                           field("sourceCrc32", &BpsInfo::source_crc32),
                           field("targetCrc32", &BpsInfo::target_crc32),
                           field("patchCrc32", &BpsInfo::patch_crc32), field("patchOk", &BpsInfo::patch_ok));
  }
  friend bool operator==(const BpsInfo&, const BpsInfo&) = default;
};

struct BpsHeader {
  BpsInfo info;
  std::uint64_t actions_start = 0;  // offset of the first action, the end of the metadata
};

// Reads the header; a wrong patch CRC is reported in patch_ok, not refused.
BpsResult<BpsHeader> parse_bps_header(ByteSpan patch);
// parse_bps_header without the actions start.
BpsResult<BpsInfo> inspect_bps(ByteSpan patch);

// The CRC-32 of the bytes as exactly 8 lower-case hex digits.
std::string crc32_hex(ByteSpan bytes);

}  // namespace tw::core::bps
