#pragma once
// A small BPS applier written straight from the public format, sharing no code
// with the library's writer or appliers, so tests can check a written patch
// against an independent reading of it. Slow and simple on purpose.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/bytes/bytes.hpp"

namespace tw::core::testing {

// The target the patch makes from the source, or none (with the reason in
// `why` when given) when the patch is malformed or any of its three CRC-32s
// does not match.
std::optional<Bytes> reference_bps_apply(ByteSpan patch, ByteSpan source, std::string* why = nullptr);

// The IEEE CRC-32, bit by bit.
std::uint32_t reference_crc32(ByteSpan bytes);

// The actions of a well-formed patch, in order (none when it is malformed).
struct ReferenceAction {
  int kind = 0;  // 0 SourceRead, 1 TargetRead, 2 SourceCopy, 3 TargetCopy
  std::uint64_t length = 0;
  std::int64_t offset = 0;  // the relative offset of the copies
  friend bool operator==(const ReferenceAction&, const ReferenceAction&) = default;
};
std::optional<std::vector<ReferenceAction>> reference_bps_actions(ByteSpan patch);

// Hand-made patches, well-formed or not, for tests of readers:
//
//   auto patch = RawBpsPatch(4, 8).source_read(4).target_read({1, 2, 3, 4}).finish(source, target);
class RawBpsPatch {
 public:
  RawBpsPatch(std::uint64_t source_size, std::uint64_t target_size, std::string_view metadata = {});
  // A header that declares `metadata_size` bytes of metadata and holds none yet.
  static RawBpsPatch declaring_metadata(std::uint64_t source_size, std::uint64_t target_size,
                                        std::uint64_t metadata_size);

  RawBpsPatch& number(std::uint64_t value);  // any number, as the format encodes it
  RawBpsPatch& bytes(const Bytes& raw);      // any bytes
  RawBpsPatch& source_read(std::uint64_t length);
  RawBpsPatch& target_read(const Bytes& data);
  RawBpsPatch& source_copy(std::uint64_t length, std::int64_t offset);
  RawBpsPatch& target_copy(std::uint64_t length, std::int64_t offset);

  // The patch with the CRC-32s of `source` and `target` and its own.
  Bytes finish(ByteSpan source, ByteSpan target) const;
  // The patch with these three stored CRC-32s, right or wrong.
  Bytes finish_with(std::uint32_t source_crc, std::uint32_t target_crc, std::uint32_t patch_crc) const;
  // The body so far, without checksums.
  const Bytes& body() const { return body_; }

 private:
  RawBpsPatch() = default;
  Bytes body_;
};

}  // namespace tw::core::testing
