/*
 * Serialises a view mesh with its atlas, and a pose list, into little-endian byte blocks. The mesh
 * writer computes the full length first and fills the buffer through a moving pointer; the pose
 * writer grows its buffer through Out, because padding depends on each record.
 */
#include "tw-core/model/mesh/blob.hpp"

#include <algorithm>
#include <cstring>

namespace tw::core::model {
namespace {

struct Out {
  Bytes b;
  void u8(std::uint8_t v) { b.push_back(v); }
  void u16(std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  void i16(std::int16_t v) { u16(static_cast<std::uint16_t>(v)); }
  void u32(std::uint32_t v) {
    u16(static_cast<std::uint16_t>(v));
    u16(static_cast<std::uint16_t>(v >> 16));
  }
  void bytes(const std::uint8_t* p, std::size_t n) { b.insert(b.end(), p, p + n); }
};

}  // namespace

Bytes write_mesh_blob(const ViewMesh& mesh, const MeshAtlas& atlas) {
  const std::size_t V = mesh.vertices.size(), N = mesh.normals.size(), P = mesh.polygons.size(),
                    T = atlas.tiles.size(), G = mesh.groups.size();
  // Stays all zero when no polygon names a valid vertex. Vertices that no polygon uses do not
  // count.
  std::array<std::int16_t, 6> box{};
  bool any = false;
  for (const ViewPolygon& p : mesh.polygons) {
    for (std::size_t k = 0; k < p.n && k < 4; ++k) {
      if (p.vertex[k] >= V) continue;
      const Vec3& v = mesh.vertices[p.vertex[k]];
      if (!any) {
        // The first vertex seeds both corners; starting from zero would stretch the box to the
        // origin.
        box = {v[0], v[1], v[2], v[0], v[1], v[2]};
        any = true;
      }
      for (int c = 0; c < 3; ++c) {
        box[c] = std::min(box[c], v[c]);
        box[3 + c] = std::max(box[3 + c], v[c]);
      }
    }
  }
  const std::size_t pixels = std::size_t{4} * atlas.width * atlas.height;
  // The writes below do not check bounds, so these sizes must match them exactly. A polygon takes
  // 4 bytes, 6 words, 4 vertex and 4 normal indices, 4 colours and 4 coordinate pairs: 4 + 12 + 8
  // + 8 + 16 + 16 = 64. Change a record and its size together, and the reader too.
  Bytes out(kMeshBlobHeader + 8 * V + 8 * N + 16 * G + 16 * T + kPolygonRecord * P + pixels);
  std::uint8_t* o = out.data();
  auto u16 = [&](std::uint16_t v) { store_u16le(o, v), o += 2; };
  auto i16 = [&](std::int16_t v) { u16(static_cast<std::uint16_t>(v)); };
  auto u32 = [&](std::uint32_t v) { store_u32le(o, v), o += 4; };
  std::memcpy(o, "TW3D", 4);
  o += 4;
  u16(1);
  u16(mesh.kind);
  for (std::size_t n : {V, N, P, T, G}) u32(static_cast<std::uint32_t>(n));
  u32(atlas.width);
  u32(atlas.height);
  for (std::int16_t c : box) i16(c);
  u32(mesh.skipped);
  // The kind appears twice: as 16 bits at offset 6 and as 32 bits here at offset 52. The two zero
  // words then fill the header to 64 bytes.
  u32(mesh.kind);
  u32(0);
  u32(0);
  // The sections run vertices, normals, groups, tiles, polygons, which is not the order of the
  // counts in the header. The fourth word pads each vertex to 8 bytes.
  for (const Vec3& v : mesh.vertices) i16(v[0]), i16(v[1]), i16(v[2]), i16(0);
  for (const Vec3& v : mesh.normals) i16(v[0]), i16(v[1]), i16(v[2]), i16(0);
  for (const ViewGroup& g : mesh.groups) i16(g.centre[0]), i16(g.centre[1]), i16(g.centre[2]), i16(0), u32(g.first), u32(g.count);
  for (const AtlasTile& t : atlas.tiles)
    for (std::uint16_t v : {t.tpage, t.clut, t.x, t.y, t.w, t.h, t.u0, t.v0}) u16(v);
  for (const ViewPolygon& p : mesh.polygons) {
    o[0] = p.n, o[1] = p.flags, o[2] = p.abr, o[3] = p.slot;
    o += 4;
    for (std::uint16_t v : {p.cls, p.prim, p.tpage, p.clut, p.group, p.tile}) u16(v);
    for (std::uint16_t v : p.vertex) u16(v);
    for (std::uint16_t v : p.normal) u16(v);
    for (const auto& c : p.colour) std::memcpy(o, c.data(), 4), o += 4;
    for (std::size_t k = 0; k < 4; ++k) u16(p.u[k]), u16(p.v[k]);
  }
  // The limit keeps an oversized pixel buffer from running past the end; a short one leaves zeros
  // behind it.
  std::memcpy(o, atlas.rgba.data(), std::min(atlas.rgba.size(), pixels));
  return out;
}

Bytes write_pose_blob(const std::vector<Pose>& poses, std::uint32_t vertex_count) {
  Out o;
  o.bytes(reinterpret_cast<const std::uint8_t*>("TWPS"), 4);
  o.u32(static_cast<std::uint32_t>(poses.size()));
  o.u32(vertex_count);
  o.u32(0);
  for (const Pose& p : poses) {
    o.u32(p.first);
    o.u32(static_cast<std::uint32_t>(p.deltas.size()));
    // A delta takes 6 bytes, so an odd count ends 2 bytes short of a multiple of 4 and the loop
    // below pads it. Three deltas give 18 + 2.
    for (const Delta& d : p.deltas) o.i16(d[0]), o.i16(d[1]), o.i16(d[2]);
    while (o.b.size() % 4 != 0) o.u8(0);
  }
  // A member of a local is not moved on return by itself, so without the move the whole buffer
  // would be copied.
  return std::move(o.b);
}

}  // namespace tw::core::model
