/*
 * Computes CRC-32 through libdeflate, SHA-1 and SHA-256 through OpenSSL's EVP interface, and
 * SipHash-1-3 by hand. The one-call functions run the incremental classes over a single piece, so
 * both ways share one path, and the hex functions format the results. Hasher must be fed before
 * finish, which closes its OpenSSL context.
 */
#include "tw-core/digest/digest.hpp"

#include <openssl/evp.h>
#include <libdeflate.h>

#include <fmt/format.h>
#include <stdexcept>

namespace tw::core::digest {

// The guard matters because an empty span may have a null pointer, for which libdeflate returns
// the initial value 0 and the running checksum would be lost.
void Crc32::update(ByteSpan bytes) {
  // libdeflate uses carry-less multiplication where the processor has it:
  // whole disc images are checksummed on open and several times per build.
  if (!bytes.empty()) crc_ = libdeflate_crc32(crc_, bytes.data(), bytes.size());
}

std::uint32_t crc32(ByteSpan bytes) {
  Crc32 c;
  c.update(bytes);
  return c.value();
}

namespace {
// Chooses by digest length, so N alone decides the algorithm; finish checks that the length
// written equals N.
const EVP_MD* md_for(std::size_t n) { return n == 20 ? EVP_sha1() : EVP_sha256(); }
}  // namespace

template <std::size_t N>
struct Hasher<N>::Ctx {
  EVP_MD_CTX* md = nullptr;
  ~Ctx() { EVP_MD_CTX_free(md); }
};

// OpenSSL fails these calls only when out of memory or misconfigured: a fault, not an input error.
template <std::size_t N>
Hasher<N>::Hasher() : ctx_(std::make_unique<Ctx>()) {
  // ctx_ already owns the Ctx here, so a throw below still frees the context; EVP_MD_CTX_free
  // accepts null.
  ctx_->md = EVP_MD_CTX_new();
  if (ctx_->md == nullptr || EVP_DigestInit_ex(ctx_->md, md_for(N), nullptr) != 1) {
    throw std::runtime_error("digest initialisation failed");
  }
}

// Defaulted here and not in the header because unique_ptr needs the complete Ctx to delete it.
template <std::size_t N>
Hasher<N>::~Hasher() = default;
template <std::size_t N>
Hasher<N>::Hasher(Hasher&&) noexcept = default;
// A moved-from hasher has a null ctx_ and must not be fed or finished until it is assigned again.
template <std::size_t N>
Hasher<N>& Hasher<N>::operator=(Hasher&&) noexcept = default;

template <std::size_t N>
void Hasher<N>::update(ByteSpan bytes) {
  if (bytes.empty()) return;
  if (EVP_DigestUpdate(ctx_->md, bytes.data(), bytes.size()) != 1) throw std::runtime_error("digest update failed");
}

template <std::size_t N>
std::array<std::uint8_t, N> Hasher<N>::finish() {
  std::array<std::uint8_t, N> out{};
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(ctx_->md, out.data(), &len) != 1 || len != N) {
    throw std::runtime_error("digest finish failed");
  }
  return out;
}

// The members are defined in this source file, so other sources can link only against these two
// sizes.
template class Hasher<20>;
template class Hasher<32>;

Sha1Digest sha1(ByteSpan bytes) {
  Sha1 h;
  h.update(bytes);
  return h.finish();
}

Sha256Digest sha256(ByteSpan bytes) {
  Sha256 h;
  h.update(bytes);
  return h.finish();
}

std::string to_hex(ByteSpan bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(bytes.size() * 2, '0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 0x0F];
  }
  return out;
}

std::string crc32_hex(std::uint32_t crc) { return fmt::format("{:08x}", crc); }

std::string sha1_hex(ByteSpan bytes) { return to_hex(sha1(bytes)); }
std::string sha256_hex(ByteSpan bytes) { return to_hex(sha256(bytes)); }

namespace {

// b must be 1 to 63, since a shift by 64 is undefined.
constexpr std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
  std::uint64_t v0, v1, v2, v3;
  void round() {
    v0 += v1;
    v1 = rotl(v1, 13) ^ v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16) ^ v2;
    v0 += v3;
    v3 = rotl(v3, 21) ^ v0;
    v2 += v1;
    v1 = rotl(v1, 17) ^ v2;
    v2 = rotl(v2, 32);
  }
  // The word enters v3 before the round and v0 after it; both the order and the single round are
  // part of SipHash-1-3, and changing them changes every hash.
  void compress(std::uint64_t m) {
    v3 ^= m;
    round();
    v0 ^= m;
  }
};

std::uint64_t load_le(const std::uint8_t* p, std::size_t n) {
  std::uint64_t m = 0;
  for (std::size_t i = 0; i < n; ++i) m |= std::uint64_t{p[i]} << (8 * i);
  return m;
}

}  // namespace

std::uint64_t siphash13(SipKey key, ByteSpan bytes) {
  SipState s{key.k0 ^ 0x736F6D6570736575ull, key.k1 ^ 0x646F72616E646F6Dull, key.k0 ^ 0x6C7967656E657261ull,
             key.k1 ^ 0x7465646279746573ull};
  // The tail has at most 7 bytes, which leaves the top byte free for the length: 23 bytes give two
  // whole words and 7 left over. When nothing is left over, the last word holds just the length.
  const std::size_t whole = bytes.size() / 8 * 8;
  for (std::size_t at = 0; at < whole; at += 8) s.compress(load_le(bytes.data() + at, 8));
  // The last word: the bytes left over, and the length's low byte on top.
  s.compress(load_le(bytes.data() + whole, bytes.size() - whole) | (std::uint64_t{bytes.size() & 0xFF} << 56));
  s.v2 ^= 0xFF;
  for (int i = 0; i < 3; ++i) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace tw::core::digest
