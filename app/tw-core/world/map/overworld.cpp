/*
 * Reduces chunks to compact meshes with ground heights, then packs them into one binary reply. A
 * chunk file is decoded, its used vertices are renumbered, and the resulting triangles serve to
 * sample the ground along the four borders and at the middle. A chunk that can't be read or
 * decoded becomes an empty record, so the list keeps its full length and order. The packing step
 * counts everything first, because the header and the offsets in the records depend on the totals.
 */
#include "tw-core/world/map/overworld.hpp"

#include <algorithm>
#include <numeric>

#include "tw-core/edit/area/pieces_query.hpp"
#include "tw-core/world/chunk_read.hpp"

namespace tw::core::world {
namespace {

using edit::GroundTriangle;

// Takes indices into the compact mesh, so the vertices must already be in place. The extents cover
// x and z alone, as the overlap test works on the ground plan.
GroundTriangle ground_triangle(const OverworldChunk& c, std::uint16_t a, std::uint16_t b, std::uint16_t d) {
  const auto& p = c.vertices[a];
  const auto& q = c.vertices[b];
  const auto& r = c.vertices[d];
  const auto f = [](std::int16_t v) { return static_cast<float>(v); };
  GroundTriangle t{f(p[0]), f(p[1]), f(p[2]), f(q[0]), f(q[1]), f(q[2]), f(r[0]), f(r[1]), f(r[2]), 0, 0, 0, 0};
  t.min_x = std::min({t.x0, t.x1, t.x2});
  t.max_x = std::max({t.x0, t.x1, t.x2});
  t.min_z = std::min({t.z0, t.z1, t.z2});
  t.max_z = std::max({t.z0, t.z1, t.z2});
  return t;
}

// The triangles whose x-z extent meets the box, each side widened by 0.5.
std::vector<GroundTriangle> overlapping(const std::vector<GroundTriangle>& all, float x0, float z0, float x1,
                                        float z1) {
  std::vector<GroundTriangle> out;
  for (const GroundTriangle& t : all) {
    // The comparisons include equality and the margin, so a box shrunk to a line or a point still
    // finds the triangles touching it.
    if (t.max_x >= x0 - 0.5f && t.min_x <= x1 + 0.5f && t.max_z >= z0 - 0.5f && t.min_z <= z1 + 0.5f) out.push_back(t);
  }
  return out;
}

// Appends numbers low byte first whatever the host's byte order. take() moves the buffer out, so
// it comes last.
class Writer {
 public:
  explicit Writer(std::size_t size) { out_.reserve(size); }
  void u8(std::uint8_t v) { out_.push_back(v); }
  void u16(std::uint16_t v) {
    u8(static_cast<std::uint8_t>(v));
    u8(static_cast<std::uint8_t>(v >> 8));
  }
  void u32(std::uint32_t v) {
    u16(static_cast<std::uint16_t>(v));
    u16(static_cast<std::uint16_t>(v >> 16));
  }
  void i16(std::int16_t v) { u16(static_cast<std::uint16_t>(v)); }
  Bytes take() { return std::move(out_); }

 private:
  Bytes out_;
};

}  // namespace

OverworldChunk empty_overworld_chunk(std::uint32_t id) {
  OverworldChunk c;
  c.id = id;
  // The scene builder starts from this record and writes samples by index, so the edges must have
  // their full length here.
  for (auto& edge : c.edges) edge.assign(kEdgeSamples, kNoGround);
  return c;
}

std::optional<OverworldChunk> build_overworld_scene(std::uint32_t id, ByteSpan bytes) {
  const auto geometry = decode_chunk_geometry(bytes);
  if (!geometry) return std::nullopt;
  OverworldChunk c = empty_overworld_chunk(id);
  std::vector<std::int32_t> remap(geometry->vertices.size(), -1);
  // Gives a source vertex its compact number on first use and the same number afterwards: corners
  // 7, 3, 7 become 0, 1, 0. There are never more compact vertices than 16-bit source indices, so
  // the cast fits.
  const auto map = [&](std::uint16_t index) {
    if (remap[index] < 0) {
      remap[index] = static_cast<std::int32_t>(c.vertices.size());
      const Vertex& v = geometry->vertices[index];
      c.vertices.push_back({v.x, v.y, v.z});
    }
    return static_cast<std::uint16_t>(remap[index]);
  };
  for (const ChunkPolygon& p : geometry->polygons) {
    const std::uint8_t n = p.corners == 4 ? 4 : 3;
    bool inside = true;
    // All corners are checked before any is mapped. A bad polygon is dropped whole, leaves no
    // stray vertex behind and never indexes remap out of range.
    for (std::uint8_t i = 0; i < n; ++i) inside = inside && p.indices[i] < geometry->vertices.size();
    if (!inside) continue;
    if (n == 4) {
      const std::uint16_t a = map(p.indices[0]), b = map(p.indices[1]), d = map(p.indices[2]), e = map(p.indices[3]);
      c.quads.push_back({a, b, d, e});
    } else {
      const std::uint16_t a = map(p.indices[0]), b = map(p.indices[1]), d = map(p.indices[2]);
      c.tris.push_back({a, b, d});
    }
  }
  if (!c.vertices.empty()) {
    // The inverted start lets the first vertex set both ends. Without vertices the box stays all
    // zero.
    c.bbox = {INT16_MAX, INT16_MAX, INT16_MAX, INT16_MIN, INT16_MIN, INT16_MIN};
    for (const auto& v : c.vertices) {
      for (int k = 0; k < 3; ++k) {
        c.bbox[k] = std::min(c.bbox[k], v[k]);
        c.bbox[3 + k] = std::max(c.bbox[3 + k], v[k]);
      }
    }
  }
  std::vector<GroundTriangle> ground;
  for (const auto& t : c.tris) ground.push_back(ground_triangle(c, t[0], t[1], t[2]));
  for (const auto& q : c.quads) {
    // Quad corners run in a zigzag, so the halves 0, 1, 2 and 1, 3, 2 share the edge from 1 to 2.
    ground.push_back(ground_triangle(c, q[0], q[1], q[2]));
    ground.push_back(ground_triangle(c, q[1], q[3], q[2]));
  }
  for (std::uint32_t e = 0; e < 4; ++e) {
    // Edge 0: z = 2048; 1: x = 2048; 2: z = -2048; 3: x = -2048.
    const bool along_x = e % 2 == 0;
    const float fixed = e < 2 ? 2048.0f : -2048.0f;
    // Filtered once per border, so the 129 samples test just the triangles near it.
    const auto near = along_x ? overlapping(ground, -2048, fixed, 2048, fixed)
                              : overlapping(ground, fixed, -2048, fixed, 2048);
    for (std::uint32_t j = 0; j < kEdgeSamples; ++j) {
      // Both chunk corners are sampled: j = 0 gives -2048 and j = 128 gives 2048.
      const std::int32_t run = -2048 + static_cast<std::int32_t>(kEdgeStep * j);
      const auto fixed_i = static_cast<std::int32_t>(fixed);
      const auto h = along_x ? edit::ground_height_at(near, run, fixed_i) : edit::ground_height_at(near, fixed_i, run);
      c.edges[e][j] = h.value_or(kNoGround);
    }
  }
  // groundFound tells a measured height of 0 from a fallback or an empty mesh.
  if (const auto centre = edit::ground_height_at(overlapping(ground, 0, 0, 0, 0), 0, 0)) {
    c.ground = *centre;
    c.groundFound = 1;
  } else if (!c.vertices.empty()) {
    std::vector<std::int16_t> ys;
    for (const auto& v : c.vertices) ys.push_back(v[1]);
    std::ranges::sort(ys);
    // With an even count this is the upper of the two middle values: -5 and -1 give -1.
    c.ground = ys[ys.size() / 2];
  }
  return c;
}

std::vector<OverworldChunk> build_overworld_chunks(const WorldSource& source, std::uint32_t threads) {
  std::vector<std::uint32_t> ids(kOverworldChunks);
  std::iota(ids.begin(), ids.end(), 0u);
  auto built = parallel_chunk_job<OverworldChunk>(
      ids,
      [&](std::uint32_t id) {
        auto bytes = read_chunk_file(source.files, id);
        if (!bytes) return empty_overworld_chunk(id);
        auto chunk = build_overworld_scene(id, *bytes);
        return chunk ? std::move(*chunk) : empty_overworld_chunk(id);
      },
      threads);
  // Sorting makes the result independent of the order in which the threads finish, and puts chunk
  // n at position n.
  std::ranges::sort(built, [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<OverworldChunk> out;
  out.reserve(built.size());
  for (auto& [id, chunk] : built) out.push_back(std::move(chunk));
  return out;
}

Bytes write_overworld_blob(std::span<const OverworldChunk> chunks) {
  std::uint64_t vertices = 0, indices = 0;
  for (const auto& c : chunks) {
    vertices += c.vertices.size();
    indices += 4 * c.quads.size() + 3 * c.tris.size();
  }
  // A chunk costs 48 record bytes and 4 × 129 × 2 = 1032 edge bytes, 1080 in all. An odd index
  // count is rounded up: 3 indices take 8 bytes.
  const std::uint64_t length = kOverworldHeaderBytes + 1080 * std::uint64_t{chunks.size()} + 8 * vertices +
                               4 * ((indices + 1) / 2);
  Writer w(length);
  for (char ch : {'T', 'W', 'O', 'W'}) w.u8(static_cast<std::uint8_t>(ch));
  w.u16(1);
  w.u16(static_cast<std::uint16_t>(chunks.size()));
  w.u32(static_cast<std::uint32_t>(vertices));
  w.u32(static_cast<std::uint32_t>(indices));
  w.u16(kEdgeSamples);
  w.u16(kEdgeStep);
  // Twelve zero bytes fill the header from 20 to 32.
  for (int i = 0; i < 3; ++i) w.u32(0);
  std::uint32_t first_vertex = 0, first_index = 0;
  for (const auto& c : chunks) {
    const bool placed = c.id < kOverworldChunks;
    const std::uint32_t gx = placed ? c.id % 36 : 0;
    // A row of 36 ids covers two half-steps, with odd ids one lower: 323 gives gx 35 and gy 2 × 8
    // + 1 = 17. An id outside the map sits at 0, 0.
    const std::uint32_t gy = placed ? 2 * (c.id / 36) + c.id % 2 : 0;
    w.u16(static_cast<std::uint16_t>(c.id));
    w.u8(static_cast<std::uint8_t>(gx));
    w.u8(static_cast<std::uint8_t>(gy));
    w.u32(static_cast<std::uint32_t>(static_cast<std::int32_t>(gx * 2048)));
    w.u32(static_cast<std::uint32_t>(-static_cast<std::int32_t>(gy * 4096)));
    w.u32(first_vertex);
    w.u32(static_cast<std::uint32_t>(c.vertices.size()));
    w.u32(first_index);
    w.u32(static_cast<std::uint32_t>(c.quads.size()));
    w.u32(static_cast<std::uint32_t>(c.tris.size()));
    for (std::int16_t b : c.bbox) w.i16(b);
    w.i16(c.ground);
    w.u16(c.groundFound);
    // Advanced after the record is written, so a record holds its own start, counted in vertices
    // and indices rather than bytes.
    first_vertex += static_cast<std::uint32_t>(c.vertices.size());
    first_index += static_cast<std::uint32_t>(4 * c.quads.size() + 3 * c.tris.size());
  }
  for (const auto& c : chunks) {
    for (const auto& v : c.vertices) {
      w.i16(v[0]);
      w.i16(v[1]);
      w.i16(v[2]);
      // The id fills the fourth slot, making a vertex 8 bytes.
      w.i16(static_cast<std::int16_t>(c.id));
    }
  }
  for (const auto& c : chunks) {
    for (const auto& q : c.quads) {
      // Indices stay relative to the chunk's first vertex. Triangles follow the quads, so they
      // begin 4 × quads after the chunk's first index.
      for (std::uint16_t i : q) w.u16(i);
    }
    for (const auto& t : c.tris) {
      for (std::uint16_t i : t) w.u16(i);
    }
  }
  if (indices % 2 == 1) w.u16(0);
  for (const auto& c : chunks) {
    for (const auto& edge : c.edges) {
      // A short or empty edge is filled up, keeping the edge block at its fixed size.
      for (std::uint32_t j = 0; j < kEdgeSamples; ++j) w.i16(j < edge.size() ? edge[j] : kNoGround);
    }
  }
  return w.take();
}

}  // namespace tw::core::world
