/*
 * Gathers a model from game memory into one buffer, splits such a buffer into per-object spans,
 * and hashes it to a key. copy_guest_tmd reads the header and object table, then each object's
 * blocks, and rewrites the table so that its offsets point into the new buffer. tmd_objects reads
 * that layout back, and tmd_content_key builds on its spans. Primitive streams are measured with
 * walk_packets, since the table holds a packet count but no byte length. Input that fails a check
 * gives no result at all, not a partial one.
 */
#include "assets/tmd.hpp"

#include <array>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/edit/area/fingerprint.hpp"

namespace tw::remaster::assets {

namespace {

// Writes little-endian over four bytes that must already exist in `out`; the vector is not grown.
void put_u32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  for (std::size_t k = 0; k < 4; ++k) out[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}

// The byte length of `count` packets from `start`, or none when a packet's
// length byte or the end falls outside `bytes`.
std::optional<std::uint64_t> walk_packets(std::span<const std::uint8_t> bytes, std::uint64_t start,
                                          std::uint32_t count) {
  std::uint64_t at = start;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (at + 1 >= bytes.size()) return std::nullopt;
    // A packet is a 4-byte head plus as many words as its second byte says: a length byte of 3
    // moves on by 4 + 4 * 3 = 16 bytes.
    at += 4 + 4 * std::uint64_t{bytes[at + 1]};
  }
  // The loop checks a packet's head but not its end, so the last step is checked here. Ending
  // exactly at the buffer's end is accepted, and with no packets this still tests `start`.
  if (at > bytes.size()) return std::nullopt;
  return at - start;
}

constexpr std::array<std::uint32_t, 4> kWindows{4 * 1024, 16 * 1024, 64 * 1024, 256 * 1024};

}  // namespace

std::optional<std::vector<std::uint8_t>> copy_guest_tmd(const GuestReader& read, std::uint32_t address) {
  const std::vector<std::uint8_t> header = read(address, 12);
  if (header.size() < 12 || core::load_u32le(header.data() + 0) != 0x41) return std::nullopt;
  const std::uint32_t nobj = core::load_u32le(header.data() + 8);
  if (nobj == 0 || nobj > kTmdMaxObjects) return std::nullopt;
  const bool fixp = (core::load_u32le(header.data() + 4) & 1) != 0;
  // With bit 0 of the flags set the table holds absolute addresses; otherwise its offsets count
  // from the end of the 12-byte header.
  const std::uint32_t base = fixp ? 0 : address + 12;
  const std::vector<std::uint8_t> table = read(address + 12, nobj * 28);
  if (table.size() < std::size_t{nobj} * 28) return std::nullopt;

  std::vector<std::uint8_t> out;
  out.reserve(8 * 1024);
  out.resize(12 + std::size_t{nobj} * 28);
  put_u32(out, 0, 0x41);
  put_u32(out, 4, 0);
  put_u32(out, 8, nobj);
  // Gives the block's position in `out`, or none on a short read; bytes beyond `length` are
  // dropped.
  const auto append = [&](std::uint32_t from, std::uint32_t length) -> std::optional<std::uint32_t> {
    const std::vector<std::uint8_t> block = read(from, length);
    if (block.size() < length) return std::nullopt;
    const auto at = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), block.begin(), block.begin() + length);
    return at;
  };
  for (std::uint32_t k = 0; k < nobj; ++k) {
    const std::size_t e = std::size_t{k} * 28;
    const std::uint32_t n_vert = core::load_u32le(table.data() + e + 4);
    const std::uint32_t n_normal = core::load_u32le(table.data() + e + 12);
    const std::uint32_t n_primitive = core::load_u32le(table.data() + e + 20);
    // The limits come before the sizes are multiplied, so a vertex or normal block is at most 4096
    // * 8 = 32768 bytes.
    if (n_vert > kTmdMaxCount || n_normal > kTmdMaxCount || n_primitive > kTmdMaxCount) return std::nullopt;
    const auto vertices = append(base + core::load_u32le(table.data() + e), n_vert * 8);
    const auto normals = append(base + core::load_u32le(table.data() + e + 8), n_normal * 8);
    if (!vertices || !normals) return std::nullopt;
    const std::uint32_t primitives_at = base + core::load_u32le(table.data() + e + 16);
    std::optional<std::uint64_t> length;
    std::vector<std::uint8_t> window;
    // The stream's length is known only once it is walked, so each try reads again from its start
    // with a larger window.
    for (std::uint32_t size : kWindows) {
      window = read(primitives_at, size);
      length = walk_packets(window, 0, n_primitive);
      if (length) break;
    }
    if (!length) return std::nullopt;
    const auto primitives = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), window.begin(), window.begin() + static_cast<std::ptrdiff_t>(*length));
    const std::size_t entry = 12 + e;
    // Stored offsets leave out the header, and tmd_objects adds the 12 back: with one object,
    // vertices at 40 are stored as 28.
    put_u32(out, entry, *vertices - 12);
    put_u32(out, entry + 4, n_vert);
    put_u32(out, entry + 8, *normals - 12);
    put_u32(out, entry + 12, n_normal);
    put_u32(out, entry + 16, primitives - 12);
    put_u32(out, entry + 20, n_primitive);
    put_u32(out, entry + 24, core::load_u32le(table.data() + e + 24));
  }
  return out;
}

std::optional<std::vector<TmdObjectSpan>> tmd_objects(std::span<const std::uint8_t> tmd) {
  if (tmd.size() < 12 || core::load_u32le(tmd.data() + 0) != 0x41 || (core::load_u32le(tmd.data() + 4) & 1) != 0) return std::nullopt;
  const std::uint32_t nobj = core::load_u32le(tmd.data() + 8);
  if (nobj == 0 || nobj > kTmdMaxObjects || 12 + 28 * std::uint64_t{nobj} > tmd.size()) return std::nullopt;
  std::vector<TmdObjectSpan> spans;
  spans.reserve(nobj);
  for (std::uint32_t k = 0; k < nobj; ++k) {
    const std::size_t e = 12 + std::size_t{k} * 28;
    TmdObjectSpan s;
    s.vertex_offset = std::uint64_t{core::load_u32le(tmd.data() + e)} + 12;
    s.n_vert = core::load_u32le(tmd.data() + e + 4);
    s.normal_offset = std::uint64_t{core::load_u32le(tmd.data() + e + 8)} + 12;
    s.n_normal = core::load_u32le(tmd.data() + e + 12);
    s.primitive_offset = std::uint64_t{core::load_u32le(tmd.data() + e + 16)} + 12;
    s.n_primitive = core::load_u32le(tmd.data() + e + 20);
    const auto length = walk_packets(tmd, s.primitive_offset, s.n_primitive);
    if (!length) return std::nullopt;
    s.primitive_length = *length;
    spans.push_back(s);
  }
  return spans;
}

std::optional<std::uint64_t> tmd_content_key(std::span<const std::uint8_t> tmd) {
  const auto spans = tmd_objects(tmd);
  if (!spans) return std::nullopt;
  std::uint64_t key = kTmdKeySeed;
  for (const TmdObjectSpan& s : *spans) {
    const std::uint64_t end = s.primitive_offset + s.primitive_length;
    if (end < s.primitive_offset || end > tmd.size()) return std::nullopt;
    std::array<std::uint8_t, 12> counts{};
    const std::uint32_t values[3] = {s.n_vert, s.n_normal, s.n_primitive};
    for (std::size_t v = 0; v < 3; ++v) {
      // Spelled out low byte first, so the key does not depend on the host's byte order.
      for (std::size_t b = 0; b < 4; ++b) counts[4 * v + b] = static_cast<std::uint8_t>(values[v] >> (8 * b));
    }
    key = core::edit::fnv1a(key, counts.data(), counts.size());
    key = core::edit::fnv1a(key, tmd.data() + s.primitive_offset, static_cast<std::size_t>(s.primitive_length));
  }
  return key;
}

}  // namespace tw::remaster::assets
