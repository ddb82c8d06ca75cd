/*
 * Checks the digests against known answers and against themselves: feeding in pieces must equal
 * one call, and changed input must change the hash. The SipHash answers come from a text file in
 * the directory TW_DIGEST_TESTDATA, one key, message and result in hex per line.
 */
#include "tw-core/digest/digest.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace tw::core::digest {
namespace {

// Reads 8 bytes little-endian without a bounds check; the caller asserts a 16-byte key first.
std::uint64_t load_word(const Bytes& b, std::size_t at) {
  std::uint64_t w = 0;
  for (std::size_t i = 0; i < 8; ++i) w |= std::uint64_t{b[at + i]} << (8 * i);
  return w;
}

// Only views the characters, so the result must not outlive the string behind it.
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
  // i * 7 alone repeats every 256 bytes; the i >> 9 term varies the pattern from one 512-byte
  // stretch to the next.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + (i >> 9));
  Crc32 crc;
  Sha1 s1;
  Sha256 s256;
  for (std::size_t at = 0; at < data.size();) {
    // Piece lengths run 1, 2, 4, 8 and on up to 4099, so pieces start and end at many offsets
    // within a hash block; the minimum trims the last one to what is left.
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

Bytes from_hex(std::string_view hex) {
  Bytes out;
  // "-" stands for the empty message, because reading with >> cannot yield an empty field.
  if (hex == "-") return out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

// The answers come from testdata/make_siphash_vectors.py, whose own SipHash
// is checked against the published SipHash-2-4 examples and against Python's
// bytes hash (SipHash-1-3 under the zero key) before it writes them.
TEST(Digest, SipHash13KnownAnswers) {
  std::ifstream file(std::string(TW_DIGEST_TESTDATA) + "/siphash13_vectors.txt");
  ASSERT_TRUE(file) << "siphash13_vectors.txt";
  std::string line;
  int checked = 0;
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    std::string key_hex, msg_hex, answer_hex;
    ASSERT_TRUE(fields >> key_hex >> msg_hex >> answer_hex) << line;
    const Bytes key = from_hex(key_hex);
    ASSERT_EQ(key.size(), 16u) << line;
    const SipKey sip{load_word(key, 0), load_word(key, 8)};
    // The width of 16 keeps leading zeros, which a plain hex format would drop.
    EXPECT_EQ(fmt::format("{:016x}", siphash13(sip, from_hex(msg_hex))), answer_hex) << line;
    ++checked;
  }
  // Without this a file that is empty or cut short would pass.
  EXPECT_GT(checked, 70);
}

TEST(Digest, SipHash13DependsOnEveryKeyAndMessageByte) {
  // 23 bytes are two whole words and a 7-byte tail, so the flips reach both the main loop and the
  // last word.
  Bytes msg(23);
  for (std::size_t i = 0; i < msg.size(); ++i) msg[i] = static_cast<std::uint8_t>(i * 37);
  const SipKey key{0x0706050403020100ull, 0x0F0E0D0C0B0A0908ull};
  const std::uint64_t base = siphash13(key, msg);
  for (std::size_t i = 0; i < msg.size(); ++i) {
    Bytes changed = msg;
    changed[i] ^= 0x01;
    EXPECT_NE(siphash13(key, changed), base) << "byte " << i;
  }
  // Steps of 9 reach a different bit position in each byte they visit: 0 to 63 change k0, 72 to
  // 126 change k1.
  for (int bit = 0; bit < 128; bit += 9) {
    SipKey other = key;
    (bit < 64 ? other.k0 : other.k1) ^= std::uint64_t{1} << (bit % 64);
    EXPECT_NE(siphash13(other, msg), base) << "key bit " << bit;
  }
  // A trailing zero byte is part of the message: the length is hashed too.
  Bytes longer = msg;
  // The tail is padded with zero bits, so without the length in the last word the two messages
  // could be confused.
  longer.push_back(0);
  EXPECT_NE(siphash13(key, longer), base);
}

}  // namespace
}  // namespace tw::core::digest
