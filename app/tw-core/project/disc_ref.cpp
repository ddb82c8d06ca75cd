/*
 * Moves a disc's identity between an open disc, the record kept in a project and a freshly hashed
 * image. One function builds the record; the others judge it later. Both reuse and the question of
 * hashing again start from the same check of the record alone, and only then look at the image
 * file, so they can't both say yes for the same file state. A fresh hash that proves the same
 * bytes may then renew the recorded time.
 */
#include "tw-core/project/disc_ref.hpp"

#include "tw-core/disc/image.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/release/release.hpp"
#include "tw-core/text/ascii.hpp"

namespace tw::core::project {
namespace {

// Hexadecimal digits (either case) after an optional "+", fitting 32 bits.
std::optional<std::uint32_t> parse_hex_u32(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    int digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value * 16 + static_cast<std::uint64_t>(digit);
    // Tested after each digit, so the 64-bit value can't wrap: "FFFFFFFF" passes, "100000000"
    // fails at its ninth digit, and leading zeros cost nothing.
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

DiscRef disc_ref_for(const fs::OpenDisc& disc) {
  const auto& info = release::release_info(disc.exe.release);
  DiscRef ref;
  ref.title = std::string(info.title);
  ref.serial = std::string(info.serial);
  // A checksum match isn't enough: the fingerprint must also name the release the executable was
  // identified as, since title and serial come from that one.
  const bool verified = disc.fingerprint && disc.fingerprint->matches_redump &&
                        disc.fingerprint->release == disc.exe.release;
  ref.verified = std::string(verified ? kVerifiedRedump : kUnverified);
  if (disc.fingerprint) {
    ref.fingerprint = DiscFingerprint{disc.fingerprint->crc32, disc.fingerprint->sha1, disc.fingerprint->size,
                                      disc.fingerprint->sectors, disc.fingerprint->modified_ns};
  }
  ref.hint_path = disc.image.path().string();
  return ref;
}

namespace {

// The record as the identity it vouches for, before looking at the file.
std::optional<identity::DiscIdentity> recorded_identity(const DiscRef& disc) {
  if (!disc.fingerprint || disc.verified != kVerifiedRedump) return std::nullopt;
  const auto crc = parse_hex_u32(disc.fingerprint->crc32);
  const auto id = release::release_by_serial(disc.serial).value_or(release::ReleaseId::Usa);
  // The word "redump" in the record doesn't suffice; its CRC-32 must parse and equal the built-in
  // one. Comparing numbers lets digits of either case match.
  if (!crc || *crc != release::release_info(id).crc32) return std::nullopt;
  // The division drops any remainder, so this compares whole sectors only.
  if (disc.fingerprint->bytes / disc::kRawSectorSize != disc.fingerprint->sectors) return std::nullopt;
  identity::DiscIdentity out;
  out.crc32 = disc.fingerprint->crc32;
  out.sha1 = disc.fingerprint->sha1;
  out.size = disc.fingerprint->bytes;
  out.sectors = disc.fingerprint->sectors;
  out.matches_redump = true;
  out.release = id;
  out.from_project = true;
  out.modified_ns = disc.fingerprint->modified_ns;
  return out;
}

}  // namespace

std::optional<identity::DiscIdentity> reuse_verified_fingerprint(const DiscRef& disc,
                                                                 const std::filesystem::path& image) {
  auto recorded = recorded_identity(disc);
  if (!recorded || !identity::identity_still_holds(*recorded, image)) return std::nullopt;
  return recorded;
}

bool fingerprint_matches(const DiscFingerprint& recorded, const identity::DiscIdentity& fresh) {
  const auto crc = parse_hex_u32(recorded.crc32);
  // The leading test of `crc` matters: two unreadable checksums would both be empty optionals and
  // compare equal.
  return crc && crc == parse_hex_u32(fresh.crc32) && text::equal_ignoring_ascii_case(recorded.sha1, fresh.sha1) &&
         recorded.bytes == fresh.size;
}

bool refresh_fingerprint_time(DiscRef& disc, const identity::DiscIdentity& fresh) {
  // An identity taken from the project's own record was not hashed afresh, so it can't confirm
  // that record.
  if (!disc.fingerprint || !fresh.modified_ns || fresh.from_project) return false;
  DiscFingerprint& f = *disc.fingerprint;
  if (!fingerprint_matches(f, fresh) || f.modified_ns == fresh.modified_ns) return false;
  f.modified_ns = fresh.modified_ns;
  return true;
}

bool fingerprint_needs_hashing(const DiscRef& disc, const std::filesystem::path& image) {
  auto recorded = recorded_identity(disc);
  // False also when the record fails its own check, not just when the file is unchanged.
  return recorded && !identity::identity_still_holds(*recorded, image);
}

}  // namespace tw::core::project
