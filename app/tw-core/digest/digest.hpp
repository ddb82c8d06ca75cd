#pragma once
// Checksums and digests over byte streams: CRC-32 (IEEE), SHA-1 and SHA-256,
// fed incrementally or in one call, their lower-case hex forms, and the keyed
// 64-bit SipHash-1-3.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "tw-core/bytes/bytes.hpp"

namespace tw::core::digest {

// CRC-32 of the IEEE 802.3 polynomial (reflected, initial and final value all ones).
class Crc32 {
 public:
  void update(ByteSpan bytes);
  std::uint32_t value() const { return crc_; }

 private:
  std::uint32_t crc_ = 0;  // zlib's running value starts at 0 and folds the inversions in
};

std::uint32_t crc32(ByteSpan bytes);

using Sha1Digest = std::array<std::uint8_t, 20>;
using Sha256Digest = std::array<std::uint8_t, 32>;

// An incremental SHA-1 or SHA-256; `finish` may be called once.
template <std::size_t N>
class Hasher {
 public:
  Hasher();
  ~Hasher();
  Hasher(Hasher&&) noexcept;
  Hasher& operator=(Hasher&&) noexcept;
  Hasher(const Hasher&) = delete;
  Hasher& operator=(const Hasher&) = delete;

  void update(ByteSpan bytes);
  std::array<std::uint8_t, N> finish();

 private:
  struct Ctx;
  std::unique_ptr<Ctx> ctx_;
};

using Sha1 = Hasher<20>;
using Sha256 = Hasher<32>;

Sha1Digest sha1(ByteSpan bytes);
Sha256Digest sha256(ByteSpan bytes);

// Lower-case hex of any bytes.
std::string to_hex(ByteSpan bytes);
template <std::size_t N>
std::string to_hex(const std::array<std::uint8_t, N>& digest) {
  return to_hex(ByteSpan(digest));
}
// A CRC-32 as exactly 8 lower-case hex digits: cdc72c62.
std::string crc32_hex(std::uint32_t crc);

std::string sha1_hex(ByteSpan bytes);
std::string sha256_hex(ByteSpan bytes);

// SipHash-1-3: one compression round per 8-byte word and three finalisation
// rounds, under the 128-bit key whose bytes 0-7 and 8-15 are `k0` and `k1`
// read little-endian. The one keyed 64-bit fingerprint of the editor: the kit
// keeps it of the chunk bytes it staged, the house interiors of what an
// interior was built from.
struct SipKey {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
};
std::uint64_t siphash13(SipKey key, ByteSpan bytes);

}  // namespace tw::core::digest
