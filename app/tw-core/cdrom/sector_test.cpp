/*
 * Checks the sector codec against a second, slower implementation of its arithmetic: a
 * bit-at-a-time EDC and a Reed-Solomon syndrome test. Tests build a sector with the encoder or the
 * blank-sector function, may flip some bytes, and then pass it to the Form 1 and Mode 2 checkers
 * through two thin wrappers. Pinned constants tie the codec and the slow EDC to fixed values, so a
 * mistake made in both would still show. Tests share no state, so they can run in any order.
 */
#include "tw-core/cdrom/sector.hpp"

#include <vector>

#include <gtest/gtest.h>

namespace tw::core::cdrom {
namespace {

// --- slow reference arithmetic, written from the definitions ---

std::uint32_t slow_edc(ByteSpan data) {
  // The reflected form takes each byte in at the low end and shifts right, which is why the
  // polynomial constant is written bit-reversed. Starting at 0 with no final inversion makes the
  // EDC of an all-zero run 0.
  std::uint32_t crc = 0;
  for (std::uint8_t byte : data) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) ? 0xD8018001u : 0u);
  }
  return crc;
}

// Shift-and-add product in GF(256): x is a times a growing power of two, added by XOR for each set
// bit of b. Reducing as soon as bit 8 appears keeps x in a byte: for 0x80 times 2, x becomes
// 0x100, then 0x100 ^ 0x11D = 0x1D.
std::uint8_t gf_mul(std::uint8_t a, std::uint8_t b) {
  unsigned r = 0, x = a;
  for (; b; b >>= 1) {
    if (b & 1) r ^= x;
    x <<= 1;
    if (x & 0x100) x ^= 0x11D;
  }
  return static_cast<std::uint8_t>(r);
}

// A Reed-Solomon codeword c_0..c_{N-1} of the sector's product code has both
// syndromes zero: sum c_i = 0 and sum c_i * alpha^(N-1-i) = 0.
bool syndromes_zero(const std::vector<std::uint8_t>& c) {
  // After three bytes s1 holds c0*4 ^ c1*2 ^ c2, so the first byte carries the highest power and
  // the order of c matters. s0 alone would miss swapped bytes.
  std::uint8_t s0 = 0, s1 = 0;
  for (std::uint8_t v : c) {
    s0 ^= v;
    s1 = static_cast<std::uint8_t>(gf_mul(s1, 2) ^ v);  // Horner in alpha
  }
  return s0 == 0 && s1 == 0;
}

// Every P column and Q diagonal of a Form 1 sector, header bytes as zero.
bool parity_consistent(const RawSector& sector) {
  // Index 0 here is sector byte 12. The 2340 bytes are 2064 of header, subheader, data and EDC,
  // then 172 of P from index 2064 and 104 of Q from index 2236.
  std::vector<std::uint8_t> buf(sector.begin() + 12, sector.end());
  std::fill_n(buf.begin(), 4, 0);
  // k = 24 and 25 land on indices 2064 + m and 2150 + m, the two P bytes of the column.
  for (std::size_t m = 0; m < 86; ++m) {  // 24 data bytes + 2 parity, stride 86
    std::vector<std::uint8_t> c;
    for (std::size_t k = 0; k < 26; ++k) c.push_back(buf[m + 86 * k]);
    if (!syndromes_zero(c)) return false;
  }
  for (std::size_t m = 0; m < 52; ++m) {  // 43 bytes on a diagonal + 2 parity
    std::vector<std::uint8_t> c;
    // Rows are 86 bytes wide and hold 16-bit words: m / 2 picks the starting row and m % 2 the low
    // or high byte of its first word.
    std::size_t idx = (m / 2) * 86 + (m % 2);
    for (std::size_t k = 0; k < 43; ++k) {
      c.push_back(buf[idx]);
      // A step of 88 is one row down and one word right. The modulus wraps over data and P but not
      // Q: for m = 51 the walk starts at 2151 and goes on to 2239 % 2236 = 3.
      idx = (idx + 88) % 2236;
    }
    c.push_back(buf[2236 + m]);
    c.push_back(buf[2236 + 52 + m]);
    if (!syndromes_zero(c)) return false;
  }
  return true;
}

// The payload starts at sector byte 16, so p[2] and p[6] are the submode bytes at 18 and 22. Both
// copies must agree, or the checkers report SubheaderCopy. Bytes after the user data stay zero
// here because the encoder puts the EDC and parity there.
Bytes form1_payload(std::uint8_t submode = 0x08) {
  Bytes p(kPayloadSize, 0);
  p[0] = p[4] = 1;  // file
  p[2] = p[6] = submode;
  for (std::size_t i = 0; i < 2048; ++i) p[8 + i] = static_cast<std::uint8_t>(i * 31 + 7);
  return p;
}

Bytes form2_payload() {
  Bytes p(kPayloadSize, 0);
  p[2] = p[6] = kSubmodeForm2;
  // The pattern runs to the end of the payload, so it also fills the last four bytes, which lie
  // where the encoder writes the Form 2 EDC.
  for (std::size_t i = 8; i < kPayloadSize; ++i) p[i] = static_cast<std::uint8_t>(i);
  return p;
}

std::optional<SectorProblem> check1(const RawSector& s, std::uint32_t lba) { return check_form1_sector(s, lba); }
std::optional<SectorProblem> check2(const RawSector& s, std::uint32_t lba) { return check_mode2_sector(s, lba); }

TEST(SectorCodec, PinnedValuesAgreeWithTheBitwiseReference) {
  const std::string_view digits = "123456789";
  const ByteSpan ds(reinterpret_cast<const std::uint8_t*>(digits.data()), digits.size());
  EXPECT_EQ(edc_compute(ds), 0x6ec2edc4u);
  EXPECT_EQ(slow_edc(ds), 0x6ec2edc4u);

  // User data byte i = i mod 256, zero subheader.
  Bytes payload(kPayloadSize, 0);
  for (std::size_t i = 0; i < 2048; ++i) payload[8 + i] = static_cast<std::uint8_t>(i);
  const RawSector s = encode_mode2_sector(0, payload);
  EXPECT_EQ(load_u32le(&s[kForm1EdcOffset]), 0xcd5184e2u);
  // The Form 1 EDC covers 2056 bytes, the 8 of subheader and 2048 of user data, from byte 16 to
  // 2071.
  EXPECT_EQ(slow_edc(ByteSpan(s).subspan(16, 2056)), 0xcd5184e2u);
  EXPECT_EQ((std::array{s[2076], s[2077], s[2078], s[2079]}), (std::array<std::uint8_t, 4>{0x59, 0xff, 0x7f, 0xd9}));
  EXPECT_EQ((std::array{s[2248], s[2249], s[2250], s[2251]}), (std::array<std::uint8_t, 4>{0x13, 0xfd, 0x68, 0xaa}));
  EXPECT_TRUE(parity_consistent(s));
}

TEST(SectorCodec, EncodedForm1SectorsCheckCleanWhateverTheAddress) {
  const Bytes payload = form1_payload();
  for (std::uint32_t lba : {0u, 16u, 74u, 4350u, 185984u}) {
    const RawSector s = encode_mode2_sector(lba, payload);
    EXPECT_EQ(check1(s, lba), std::nullopt) << lba;
    EXPECT_EQ(check2(s, lba), std::nullopt) << lba;
    EXPECT_TRUE(parity_consistent(s)) << lba;
    EXPECT_EQ(slow_edc(ByteSpan(s).subspan(16, 2056)), load_u32le(&s[kForm1EdcOffset]));
  }
  // The parity ignores the header, so sectors differing only in address share it.
  const RawSector a = encode_mode2_sector(10, payload), b = encode_mode2_sector(9999, payload);
  EXPECT_TRUE(std::equal(a.begin() + 16, a.end(), b.begin() + 16));
}

TEST(SectorCodec, HeaderAddresses) {
  struct Case {
    std::uint32_t lba;
    std::array<std::uint8_t, 3> msf;
  };
  // The address is lba + 150 split into minutes, seconds and 75 frames, each in BCD: 185984 + 150
  // = 186134 = 41 * 4500 + 21 * 75 + 59, stored as 0x41 0x21 0x59.
  for (const Case& c : {Case{0, {0x00, 0x02, 0x00}}, Case{4350, {0x01, 0x00, 0x00}}, Case{74, {0x00, 0x02, 0x74}},
                        Case{185984, {0x41, 0x21, 0x59}}}) {
    const RawSector s = blank_mode2_sector(c.lba);
    EXPECT_EQ((std::array{s[12], s[13], s[14]}), c.msf) << c.lba;
    EXPECT_EQ(s[15], 2);
  }
  EXPECT_THROW(blank_mode2_sector(450000 - 150), std::invalid_argument);  // 100:00:00
  EXPECT_NO_THROW(blank_mode2_sector(450000 - 151));
}

TEST(SectorCodec, BlankSectorIsValidForm1OnlyAtItsOwnAddress) {
  const RawSector s = blank_mode2_sector(300);
  EXPECT_TRUE(std::all_of(s.begin() + 16, s.end(), [](auto b) { return b == 0; }));
  EXPECT_EQ(check1(s, 300), std::nullopt);
  EXPECT_EQ(check1(s, 301), SectorProblem::Header);
  // Encoding a zero payload gives the same bytes: EDC and parity of zeros are zero.
  EXPECT_EQ(encode_mode2_sector(300, Bytes(kPayloadSize, 0)), s);
}

TEST(SectorCodec, EachDamageGivesItsProblem) {
  const std::uint32_t lba = 1234;
  const RawSector good = encode_mode2_sector(lba, form1_payload());
  struct Case {
    std::size_t offset;
    std::uint8_t value;  // XORed into the byte
    std::optional<SectorProblem> form1;
    const char* what;
  };
  // The rows also pin the order of the checks. Byte 24 is covered by both EDC and parity, yet Edc
  // is expected, so the EDC has to be compared first. At LBA 1234 the frame byte is 0x34, and XOR
  // with 0x0A makes it 0x3E, whose low digit is not decimal.
  const Case cases[] = {
      {0, 0x01, SectorProblem::Sync, "sync"},
      {11, 0x80, SectorProblem::Sync, "last sync byte"},
      {12, 0x01, SectorProblem::Header, "minute"},
      {14, 0x0A, SectorProblem::Header, "frame nibble not BCD"},
      {15, 0x03, SectorProblem::Mode, "mode 1"},
      {17, 0x01, SectorProblem::SubheaderCopy, "subheader"},
      {23, 0x01, SectorProblem::SubheaderCopy, "subheader copy"},
      {24, 0x01, SectorProblem::Edc, "first data byte"},
      {2071, 0x40, SectorProblem::Edc, "last data byte"},
      {2072, 0x01, SectorProblem::Edc, "EDC"},
      {2076, 0x01, SectorProblem::Ecc, "first P byte"},
      {2247, 0x01, SectorProblem::Ecc, "last P byte"},
      {2248, 0x01, SectorProblem::Ecc, "first Q byte"},
      {2351, 0x01, SectorProblem::Ecc, "last Q byte"},
  };
  for (const Case& c : cases) {
    RawSector s = good;
    s[c.offset] ^= c.value;
    EXPECT_EQ(check1(s, lba), c.form1) << c.what;
    EXPECT_EQ(check2(s, lba), c.form1) << c.what;
  }
  // Setting the Form 2 bit in both subheader copies.
  RawSector s = good;
  // Both copies change together, since a single one would count as SubheaderCopy. The stored EDC
  // is now stale too, so Form2 must be reported before the EDC is looked at.
  s[18] |= kSubmodeForm2;
  s[22] |= kSubmodeForm2;
  EXPECT_EQ(check1(s, lba), SectorProblem::Form2);
}

TEST(SectorCodec, HeaderBelowTheLeadInIsAlwaysBad) {
  RawSector s = blank_mode2_sector(0);
  // 1 * 75 + 74 = 149, and 149 - 150 wraps to 0xFFFFFFFF in 32 bits. Expecting exactly that LBA
  // shows that a wrapped subtraction is not taken for a match.
  s[12] = 0x00, s[13] = 0x01, s[14] = 0x74;  // address 149
  for (std::uint32_t lba : {0u, 0xFFFFFFFFu}) EXPECT_EQ(check1(s, lba), SectorProblem::Header);
  s[12] = 0xA0, s[13] = 0x02, s[14] = 0x00;
  EXPECT_EQ(check1(s, 0), SectorProblem::Header);
}

TEST(SectorCodec, Form2Sectors) {
  const std::uint32_t lba = 500;
  const RawSector s = encode_mode2_sector(lba, form2_payload());
  // 2332 bytes from byte 16 reach up to the EDC field at 2348.
  EXPECT_EQ(load_u32le(&s[kForm2EdcOffset]), slow_edc(ByteSpan(s).subspan(16, 2332)));
  EXPECT_EQ(check2(s, lba), std::nullopt);
  EXPECT_EQ(check1(s, lba), SectorProblem::Form2);

  RawSector bad = s;
  bad[1000] ^= 1;
  EXPECT_EQ(check2(bad, lba), SectorProblem::Edc);
  bad[kForm2EdcOffset] ^= 1;
  EXPECT_EQ(check2(bad, lba), SectorProblem::Edc);

  // A stored EDC of zero means "no EDC": any data passes, the frame is still checked.
  RawSector no_edc = s;
  std::fill_n(no_edc.begin() + kForm2EdcOffset, 4, 0);
  no_edc[1000] ^= 0xFF;
  EXPECT_EQ(check2(no_edc, lba), std::nullopt);
  // Byte 20 opens the second subheader copy, so the copies now differ.
  no_edc[20] ^= 1;
  EXPECT_EQ(check2(no_edc, lba), SectorProblem::SubheaderCopy);
}

TEST(SectorCodec, NamesAndCallerErrors) {
  const char* names[] = {"Sync", "Header", "Mode", "SubheaderCopy", "Form2", "Edc", "Ecc"};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(sector_problem_name(static_cast<SectorProblem>(i)), names[i]);
  EXPECT_THROW(encode_mode2_sector(0, Bytes(kPayloadSize - 1)), std::invalid_argument);
  EXPECT_NO_THROW(encode_mode2_sector(0, Bytes(kPayloadSize + 16)));
  EXPECT_THROW(check_mode2_sector(Bytes(2351), 0), std::invalid_argument);
}

}  // namespace
}  // namespace tw::core::cdrom
