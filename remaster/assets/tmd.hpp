#pragma once
// The remaster's own TMD layer: a model scattered in game memory gathered
// into one self-contained buffer, the objects of such a buffer as byte spans,
// and the key the asset set files a model under. Primitives are only walked
// by their length byte, never decoded.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace tw::remaster::assets {

// Exactly (or, for a reader that runs out, at most) `length` bytes of game
// memory at a PS1 address.
using GuestReader = std::function<std::vector<std::uint8_t>(std::uint32_t address, std::uint32_t length)>;

inline constexpr std::uint32_t kTmdMaxObjects = 64;
inline constexpr std::uint32_t kTmdMaxCount = 4096;  // vertices, normals or packets of one object
// The FNV-1a state after the kind word "tmd".
inline constexpr std::uint64_t kTmdKeySeed = 0x5700BC19446BC6EAull;

struct TmdObjectSpan {
  std::uint64_t vertex_offset = 0;
  std::uint64_t normal_offset = 0;
  std::uint64_t primitive_offset = 0;
  std::uint64_t primitive_length = 0;
  std::uint32_t n_vert = 0;
  std::uint32_t n_normal = 0;
  std::uint32_t n_primitive = 0;
  friend bool operator==(const TmdObjectSpan&, const TmdObjectSpan&) = default;
};

// The TMD at `address` gathered into a relocated buffer (flags 0, offsets
// from the object table, each object's vertex, normal and primitive blocks
// in turn); none when it is not a TMD the remaster reads.
std::optional<std::vector<std::uint8_t>> copy_guest_tmd(const GuestReader& read, std::uint32_t address);

// The objects of a relocated TMD; none when the buffer is not one.
std::optional<std::vector<TmdObjectSpan>> tmd_objects(std::span<const std::uint8_t> tmd);

// FNV-1a from "tmd" over each object's three counts and primitive bytes:
// vertex and normal values do not count, so a posed model keeps its key.
std::optional<std::uint64_t> tmd_content_key(std::span<const std::uint8_t> tmd);

}  // namespace tw::remaster::assets
