#include "tw-core/project/disc_ref.hpp"

#include "tw-core/fs/open_disc.hpp"
#include "tw-core/release/release.hpp"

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
  const bool verified = disc.fingerprint && disc.fingerprint->matches_redump &&
                        disc.fingerprint->release == disc.exe.release;
  ref.verified = std::string(verified ? kVerifiedRedump : kUnverified);
  if (disc.fingerprint) {
    ref.fingerprint = DiscFingerprint{disc.fingerprint->crc32, disc.fingerprint->sha1, disc.fingerprint->size,
                                      disc.fingerprint->sectors};
  }
  ref.hint_path = disc.image.path().string();
  return ref;
}

std::optional<identity::DiscIdentity> reuse_verified_fingerprint(const DiscRef& disc, std::uint64_t size,
                                                                 std::uint32_t sectors) {
  if (!disc.fingerprint || disc.verified != kVerifiedRedump) return std::nullopt;
  const auto crc = parse_hex_u32(disc.fingerprint->crc32);
  const auto id = release::release_by_serial(disc.serial).value_or(release::ReleaseId::Usa);
  if (!crc || *crc != release::release_info(id).crc32) return std::nullopt;
  if (disc.fingerprint->bytes != size || disc.fingerprint->sectors != sectors) return std::nullopt;
  identity::DiscIdentity out;
  out.crc32 = disc.fingerprint->crc32;
  out.sha1 = disc.fingerprint->sha1;
  out.size = size;
  out.sectors = sectors;
  out.matches_redump = true;
  out.release = id;
  out.from_project = true;
  return out;
}

}  // namespace tw::core::project
