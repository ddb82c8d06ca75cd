/*
 * Finds where a TMD model's data ends and tallies its primitives by kind. Both public functions
 * read the header, then each 28-byte object entry, then walk that object's primitives from header
 * to header, since a primitive's size is known only from its own header. They differ in
 * strictness: the content end needs at least one object and all data present, the summary accepts
 * an empty model and a last primitive whose body is cut off.
 */
#include "tw-core/container/tmd.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace tw::core::container {
namespace {

constexpr std::uint64_t kTmdHeaderSize = 12;
constexpr std::uint64_t kObjectSize = 28;
constexpr std::uint64_t kTmdVertexSize = 8;  // also a normal's
constexpr std::uint64_t kPrimitiveHeaderSize = 4;
constexpr std::uint32_t kFlagAbsolutePointers = 0x01;

// The file's fields are 32-bit; holding them in 64 bits keeps pointer + base + 8 * count from
// wrapping.
struct ObjectEntry {
  std::uint64_t vertices, vertex_count, normals, normal_count, primitives, primitive_count, scale;
};

struct TmdHeader {
  std::uint64_t base;  // what the object pointers count from
  std::uint32_t count;
};

std::optional<TmdHeader> read_header(ByteSpan bytes) {
  // The size test must come first, as it guards the three loads from the 12-byte header.
  if (bytes.size() < kTmdHeaderSize || load_u32le(bytes.data()) != kTmdId) return std::nullopt;
  const std::uint32_t flags = load_u32le(bytes.data() + 4);
  const std::uint32_t count = load_u32le(bytes.data() + 8);
  if (count > kTmdMaxObjects) return std::nullopt;
  // Absolute pointers count from the start of the file, the others from the end of the header: a
  // relative 0 means byte 12.
  return TmdHeader{(flags & kFlagAbsolutePointers) ? 0u : kTmdHeaderSize, count};
}

std::optional<ObjectEntry> read_object(ByteSpan bytes, std::uint32_t i) {
  const std::uint64_t at = kTmdHeaderSize + kObjectSize * i;
  if (!fits(bytes.size(), at, kObjectSize)) return std::nullopt;
  const std::uint8_t* p = bytes.data() + at;
  return ObjectEntry{load_u32le(p),      load_u32le(p + 4),  load_u32le(p + 8), load_u32le(p + 12),
                     load_u32le(p + 16), load_u32le(p + 20), load_u32le(p + 24)};
}

// Each step moves at least 4 bytes and needs its header inside the data, so a
// walk ends within bytes / 4 steps whatever count the entry claims.
std::uint64_t primitive_step(const std::uint8_t* header) { return kPrimitiveHeaderSize + 4u * header[1]; }

}  // namespace

std::optional<std::uint64_t> tmd_content_end(ByteSpan bytes) {
  auto header = read_header(bytes);
  if (!header || header->count == 0) return std::nullopt;
  // Starting at the table's end keeps low pointers from pulling the result into the table; two
  // objects give at least 12 + 56 = 68.
  std::uint64_t end = kTmdHeaderSize + kObjectSize * header->count;
  for (std::uint32_t i = 0; i < header->count; ++i) {
    auto object = read_object(bytes, i);
    if (!object) return std::nullopt;
    end = std::max(end, object->vertices + header->base + kTmdVertexSize * object->vertex_count);
    end = std::max(end, object->normals + header->base + kTmdVertexSize * object->normal_count);
    std::uint64_t at = object->primitives + header->base;
    for (std::uint64_t k = 0; k < object->primitive_count; ++k) {
      // Two bytes suffice because the step reads only header[1]; with 5 there it moves 4 + 4 * 5 =
      // 24 bytes.
      if (!fits(bytes.size(), at, 2)) return std::nullopt;
      at += primitive_step(bytes.data() + at);
    }
    end = std::max(end, at);
  }
  // Catches vertex and normal arrays, and a last primitive's body, that reach past the data, none
  // of which the loop checks.
  if (end > bytes.size()) return std::nullopt;
  return end;
}

std::optional<TmdSummary> tmd_summary(ByteSpan bytes) {
  auto header = read_header(bytes);
  if (!header) return std::nullopt;
  TmdSummary summary;
  std::map<std::uint16_t, std::uint64_t> model_kinds;
  for (std::uint32_t i = 0; i < header->count; ++i) {
    auto object = read_object(bytes, i);
    if (!object) return std::nullopt;
    std::map<std::uint16_t, std::uint64_t> kinds;  // mode << 8 | flag
    std::uint64_t at = object->primitives + header->base;
    for (std::uint64_t k = 0; k < object->primitive_count; ++k) {
      // The kind needs the flag and mode in bytes 2 and 3, hence the whole header.
      if (!fits(bytes.size(), at, kPrimitiveHeaderSize)) return std::nullopt;
      const std::uint8_t* p = bytes.data() + at;
      ++kinds[static_cast<std::uint16_t>((p[3] << 8) | p[2])];
      at += primitive_step(p);
    }
    TmdObjectSummary s;
    // The casts lose nothing, since these values were loaded from 32-bit words.
    s.vertex_count = static_cast<std::uint32_t>(object->vertex_count);
    s.normal_count = static_cast<std::uint32_t>(object->normal_count);
    s.primitive_count = static_cast<std::uint32_t>(object->primitive_count);
    s.scale = static_cast<std::uint32_t>(object->scale);
    for (auto [kind, n] : kinds) {
      s.tally.emplace(fmt::format("{:04X}", kind), n);
      model_kinds[kind] += n;
    }
    summary.objects.push_back(std::move(s));
  }
  for (auto [kind, n] : model_kinds) summary.tally.emplace(fmt::format("{:04X}", kind), n);
  return summary;
}

}  // namespace tw::core::container
