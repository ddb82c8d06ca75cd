/*
 * Builds and parses the container that wraps a machine state. The text from state_identity is
 * stored by write_state_header and compared byte for byte by read_state_header, so a change to its
 * format shuts out states saved before. The reader hands out the state as a view, so the caller's
 * buffer must outlive the result.
 */
#include "tw-emu/state_container.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "protocol/wire.hpp"
#include "tw-core/bytes/bytes.hpp"

namespace tw::emu {

namespace {

constexpr std::array<std::uint8_t, kStateMagicSize> kMagic = {'T', 'W', 'E', 'M', 'U', 0x00, 0x00, 0x02};
// The 8 magic bytes and the 4-byte identity length come first.
constexpr std::size_t kIdentityOffset = 12;
constexpr std::size_t kFrameSize = 8;

// An empty executable hashes to this start value itself.
constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;

}  // namespace

std::string state_identity(std::string_view core_version, std::span<const std::uint8_t> exe) {
  std::uint64_t hash = kFnvOffsetBasis;
  for (const std::uint8_t b : exe) {
    // The xor must come before the multiply, or the hash is FNV-1 and no stored identity matches;
    // the product wraps modulo 2^64 as intended.
    hash ^= b;
    hash *= kFnvPrime;
  }
  return fmt::format("{};exe={:016x}", core_version, hash);
}

std::vector<std::uint8_t> write_state_header(std::string_view identity, std::uint64_t frame,
                                             std::span<const std::uint8_t> state) {
  // Sized in full up front, as the writes below go through a bare pointer: identity "id" and 2
  // state bytes make 12 + 2 + 8 + 2 = 24.
  std::vector<std::uint8_t> out(kIdentityOffset + identity.size() + kFrameSize + state.size());
  std::uint8_t* p = std::copy(kMagic.begin(), kMagic.end(), out.data());
  tw::core::store_le(p, static_cast<std::uint32_t>(identity.size()));
  p += 4;
  p = std::copy(identity.begin(), identity.end(), p);
  tw::core::store_le(p, frame);
  p += sizeof(frame);
  std::copy(state.begin(), state.end(), p);
  return out;
}

std::expected<StateContents, std::string> read_state_header(std::span<const std::uint8_t> data,
                                                            std::string_view expected_identity) {
  const auto not_ours = [] {
    return std::unexpected(std::string("not a Tarnwick emulator state, or one from an older version"));
  };
  // The size test must stay first: the magic compare and the length load below read these 12
  // bytes.
  if (data.size() < kIdentityOffset || !std::equal(kMagic.begin(), kMagic.end(), data.begin())) return not_ours();
  // 64-bit arithmetic: a length near 2^32 must not wrap past the check.
  const std::uint64_t length = tw::core::load_le<std::uint32_t>(data.data() + kStateMagicSize);
  if (kIdentityOffset + length > data.size()) return not_ours();
  const auto identity = data.subspan(kIdentityOffset, static_cast<std::size_t>(length));
  // Comes before the compare, so broken text is refused even when it equals the expected identity,
  // and is never quoted in the message below.
  if (!protocol::is_valid_utf8(identity)) return not_ours();

  const std::string_view stored(reinterpret_cast<const char*>(identity.data()), identity.size());
  if (stored != expected_identity) {
    return std::unexpected(fmt::format(
        "this state was made by another emulator build or for another version of the game ({})", stored));
  }
  const std::size_t frame_at = kIdentityOffset + identity.size();
  if (frame_at + kFrameSize > data.size()) return std::unexpected(std::string("the state is cut short"));
  return StateContents{tw::core::load_le<std::uint64_t>(data.data() + frame_at), data.subspan(frame_at + kFrameSize)};
}

}  // namespace tw::emu
