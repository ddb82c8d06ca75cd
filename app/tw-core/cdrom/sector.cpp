/*
 * Builds and checks raw 2352-byte Mode 2 sectors. Encoding lays down the sync and address, then
 * the payload, then the EDC, P parity and Q parity, in that order because each later Form 1 code
 * covers the ones before it. The checks recompute the same codes and return the first problem
 * found, or none. Spans that are too short and addresses out of range throw std::invalid_argument;
 * the lookup tables are built at compile time and there is no other shared state.
 */
#include "tw-core/cdrom/sector.hpp"

#include <algorithm>
#include <stdexcept>

namespace tw::core::cdrom {

namespace {

constexpr std::array<std::uint8_t, 12> kSync = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

// (x^16 + x^15 + x^2 + 1)(x^16 + x^2 + x + 1), bit-reversed.
constexpr std::uint32_t kEdcPolynomial = 0xD8018001;

// Entry i is the remainder of byte i after eight one-bit steps, which lets edc take a whole byte
// at a time. Bits leave on the right because the polynomial is reversed.
constexpr std::array<std::uint32_t, 256> kEdcTable = [] {
  std::array<std::uint32_t, 256> t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t v = i;
    for (int k = 0; k < 8; ++k) v = (v >> 1) ^ ((v & 1) ? kEdcPolynomial : 0);
    t[i] = v;
  }
  return t;
}();

// GF(2^8) with the field polynomial x^8 + x^4 + x^3 + x^2 + 1: multiplication
// by alpha, and the inverse of (1 + alpha) used to close each parity pair.
struct GfTables {
  std::array<std::uint8_t, 256> times_alpha{};
  std::array<std::uint8_t, 256> div_one_plus_alpha{};
};

constexpr GfTables kGf = [] {
  GfTables g;
  for (unsigned i = 0; i < 256; ++i) {
    // Doubling in the field: 0x80 becomes 0x100, and the XOR with 0x11D brings it back into a byte
    // as 0x1D.
    const unsigned f = (i << 1) ^ ((i & 0x80) ? 0x11D : 0);
    g.times_alpha[i] = static_cast<std::uint8_t>(f);
    // i ^ f is i times (1 + alpha), so storing i there gives the division: for i = 2, f is 4 and
    // slot 6 holds 2. No two values of i share a slot, so the table is filled completely.
    g.div_one_plus_alpha[i ^ f] = static_cast<std::uint8_t>(i);
  }
  return g;
}();

// One family of the product code: `majors` codewords of `minors` bytes each,
// walking bytes 12.. of the sector with the header bytes read as zero. The
// two parity bytes of codeword m go to out[m] and out[m + majors].
void ecc_block(const std::uint8_t* sector, std::size_t majors, std::size_t minors, std::size_t major_mult,
               std::size_t minor_inc, std::uint8_t* out) {
  const std::uint8_t* src = sector + kHeaderOffset;
  const std::size_t size = majors * minors;
  for (std::size_t major = 0; major < majors; ++major) {
    // Even and odd codewords take the low and high bytes of 16-bit words: for Q, codeword 3 starts
    // at 86 + 1 = 87.
    std::size_t index = (major >> 1) * major_mult + (major & 1);
    std::uint8_t a = 0, b = 0;
    for (std::size_t minor = 0; minor < minors; ++minor) {
      const std::uint8_t v = index < 4 ? 0 : src[index];
      index += minor_inc;
      // Q runs diagonally and wraps round: from codeword 0, step 26 would reach 2288, which less
      // 2236 is 52. The P walk ends before it needs to wrap.
      if (index >= size) index -= size;
      a = kGf.times_alpha[a ^ v];
      b ^= v;
    }
    // Picks the two parity bytes so that both the plain XOR of the codeword and its alpha-weighted
    // sum come to zero.
    a = kGf.div_one_plus_alpha[kGf.times_alpha[a] ^ b];
    out[major] = a;
    out[major + majors] = a ^ b;
  }
}

void p_parity(const std::uint8_t* sector, std::uint8_t* out) { ecc_block(sector, 86, 24, 2, 86, out); }
// Covers 52 * 43 = 2236 bytes, which are P's 2064 plus its 172 parity bytes, so P must be in place
// before Q is computed.
void q_parity(const std::uint8_t* sector, std::uint8_t* out) { ecc_block(sector, 52, 43, 86, 88, out); }

std::uint32_t edc(const std::uint8_t* p, std::size_t n) {
  std::uint32_t crc = 0;
  for (std::size_t i = 0; i < n; ++i) crc = (crc >> 8) ^ kEdcTable[(crc ^ p[i]) & 0xFF];
  return crc;
}

std::uint8_t to_bcd(std::uint32_t v) { return static_cast<std::uint8_t>(((v / 10) << 4) | (v % 10)); }

bool is_bcd(std::uint8_t b) { return b <= 0x9F && (b & 0x0F) <= 9; }

std::uint32_t from_bcd(std::uint8_t b) { return (b >> 4) * 10u + (b & 0x0Fu); }

void write_sync_and_header(std::uint32_t lba, std::uint8_t* out) {
  const std::uint64_t address = std::uint64_t{lba} + kLeadInFrames;
  // Checked before anything is written. Address 449999 is 99:59:74, the last that fits; 450000
  // would need minute 100. As an ordinary case, 4725 gives 01:03:00.
  if (address / 4500 > 99) throw std::invalid_argument("sector address past 99:59:74");
  std::copy(kSync.begin(), kSync.end(), out);
  out[kHeaderOffset] = to_bcd(static_cast<std::uint32_t>(address / 4500));
  out[kHeaderOffset + 1] = to_bcd(static_cast<std::uint32_t>(address / 75 % 60));
  out[kHeaderOffset + 2] = to_bcd(static_cast<std::uint32_t>(address % 75));
  out[kModeOffset] = 2;
}

bool is_form2(const std::uint8_t* sector) { return (sector[kSubmodeOffset] & kSubmodeForm2) != 0; }

// Steps shared by both forms: sync, header, mode, subheader copy.
std::optional<SectorProblem> check_frame(const std::uint8_t* s, std::uint32_t expected_lba) {
  if (!std::equal(kSync.begin(), kSync.end(), s)) return SectorProblem::Sync;
  const std::uint8_t m = s[kHeaderOffset], sec = s[kHeaderOffset + 1], f = s[kHeaderOffset + 2];
  if (!is_bcd(m) || !is_bcd(sec) || !is_bcd(f)) return SectorProblem::Header;
  const std::uint64_t address = (from_bcd(m) * 60ull + from_bcd(sec)) * 75ull + from_bcd(f);
  if (address < kLeadInFrames || address != std::uint64_t{expected_lba} + kLeadInFrames) return SectorProblem::Header;
  if (s[kModeOffset] != 2) return SectorProblem::Mode;
  if (!std::equal(s + 16, s + 20, s + 20)) return SectorProblem::SubheaderCopy;
  return std::nullopt;
}

const std::uint8_t* checked_sector(ByteSpan sector) {
  if (sector.size() != kSectorSize) throw std::invalid_argument("a raw sector is 2352 bytes");
  return sector.data();
}

}  // namespace

std::string_view sector_problem_name(SectorProblem problem) {
  static constexpr std::array<std::string_view, 7> kNames = {"Sync",  "Header", "Mode", "SubheaderCopy",
                                                             "Form2", "Edc",    "Ecc"};
  // The names must stay in the order of the enum, whose value is the index.
  return kNames[static_cast<std::size_t>(problem)];
}

std::uint32_t edc_compute(ByteSpan bytes) { return edc(bytes.data(), bytes.size()); }

void compute_p_parity(ByteSpan sector, std::span<std::uint8_t, kPParitySize> out) {
  p_parity(checked_sector(sector), out.data());
}

void compute_q_parity(ByteSpan sector, std::span<std::uint8_t, kQParitySize> out) {
  q_parity(checked_sector(sector), out.data());
}

void encode_mode2_sector(std::uint32_t lba, ByteSpan payload, std::span<std::uint8_t, kSectorSize> out) {
  if (payload.size() < kPayloadSize) throw std::invalid_argument("a Mode 2 payload is 2336 bytes");
  std::uint8_t* s = out.data();
  write_sync_and_header(lba, s);
  std::copy_n(payload.begin(), kPayloadSize, s + kSubheaderOffset);
  // The form comes from the submode byte just copied out of the payload. Form 2 gets an EDC but no
  // parity; for Form 1, whatever the payload held in the EDC and parity places is overwritten.
  if (is_form2(s)) {
    store_u32le(s + kForm2EdcOffset, edc(s + kSubheaderOffset, kForm2EdcOffset - kSubheaderOffset));
    return;
  }
  store_u32le(s + kForm1EdcOffset, edc(s + kSubheaderOffset, kForm1EdcOffset - kSubheaderOffset));
  p_parity(s, s + kPParityOffset);
  q_parity(s, s + kQParityOffset);
}

RawSector encode_mode2_sector(std::uint32_t lba, ByteSpan payload) {
  RawSector s;
  encode_mode2_sector(lba, payload, s);
  return s;
}

// The zero codes are correct as they stand: the EDC of zeros is 0, and parity over zeros is 0 with
// the header left out. Such a sector therefore passes check_form1_sector at its own LBA.
RawSector blank_mode2_sector(std::uint32_t lba) {
  RawSector s{};
  write_sync_and_header(lba, s.data());
  return s;
}

std::optional<SectorProblem> check_form1_sector(ByteSpan sector, std::uint32_t expected_lba) {
  const std::uint8_t* s = checked_sector(sector);
  if (auto p = check_frame(s, expected_lba)) return p;
  if (is_form2(s)) return SectorProblem::Form2;
  if (load_u32le(s + kForm1EdcOffset) != edc(s + kSubheaderOffset, kForm1EdcOffset - kSubheaderOffset)) {
    return SectorProblem::Edc;
  }
  std::array<std::uint8_t, kPParitySize> p;
  std::array<std::uint8_t, kQParitySize> q;
  p_parity(s, p.data());
  q_parity(s, q.data());
  if (!std::equal(p.begin(), p.end(), s + kPParityOffset) || !std::equal(q.begin(), q.end(), s + kQParityOffset)) {
    return SectorProblem::Ecc;
  }
  return std::nullopt;
}

std::optional<SectorProblem> check_mode2_sector(ByteSpan sector, std::uint32_t expected_lba) {
  const std::uint8_t* s = checked_sector(sector);
  if (!is_form2(s)) return check_form1_sector(sector, expected_lba);
  if (auto p = check_frame(s, expected_lba)) return p;
  const std::uint32_t stored = load_u32le(s + kForm2EdcOffset);
  // A stored EDC of 0 is accepted, because Form 2 allows the field to be left unused.
  if (stored != 0 && stored != edc(s + kSubheaderOffset, kForm2EdcOffset - kSubheaderOffset)) {
    return SectorProblem::Edc;
  }
  return std::nullopt;
}

}  // namespace tw::core::cdrom
