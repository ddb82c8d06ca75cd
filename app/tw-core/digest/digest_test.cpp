#include "tw-core/digest/digest.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace tw::core::digest {
namespace {

ByteSpan text(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

TEST(Digest, KnownVectors) {
  EXPECT_EQ(crc32_hex(crc32(text("123456789"))), "cbf43926");
  EXPECT_EQ(crc32(text("")), 0u);
  EXPECT_EQ(sha1_hex(text("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(sha1_hex(text("")), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(sha256_hex(text("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Digest, FeedingInPiecesEqualsOneCall) {
  Bytes data(100000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + (i >> 9));
  Crc32 crc;
  Sha1 s1;
  Sha256 s256;
  for (std::size_t at = 0; at < data.size();) {
    const std::size_t n = std::min<std::size_t>(1 + at % 4099, data.size() - at);
    const ByteSpan piece(data.data() + at, n);
    crc.update(piece);
    s1.update(piece);
    s256.update(piece);
    at += n;
  }
  EXPECT_EQ(crc.value(), crc32(data));
  EXPECT_EQ(to_hex(s1.finish()), sha1_hex(data));
  EXPECT_EQ(to_hex(s256.finish()), sha256_hex(data));
}

TEST(Digest, Crc32HexIsZeroPaddedLowerCase) {
  EXPECT_EQ(crc32_hex(0xABCD), "0000abcd");
  EXPECT_EQ(crc32_hex(0xCDC72C62), "cdc72c62");
}

}  // namespace
}  // namespace tw::core::digest
