/*
 * Builds the flat mesh of the 3D views from two sources, TMD bytes and chunk geometry. For a TMD,
 * each object's vertices and normals are appended to shared lists, its packets become polygons
 * with mesh-wide indices, and a last pass drops polygons that point outside those lists. The
 * counting function walks the same object table with the same packet decoder but stores no
 * vertices, so the limits and break conditions of the two loops must change together. Chunk
 * geometry is already decoded; it is copied over and range-checked as it goes.
 */
#include "tw-core/model/mesh/view_mesh.hpp"

#include <algorithm>

namespace tw::core::model {
namespace {

// Indices are 16-bit, so 65,536 entries (0 to 65535) are the most a polygon can name.
constexpr std::uint64_t kMaxIndexCount = 65536;

std::uint16_t half(ByteSpan data, std::uint64_t at) { return load_u16le(data.data() + at); }

// One packet into a polygon; false when it is skipped.
bool decode_packet(ByteSpan bytes, std::uint64_t at, std::uint32_t vertex_base, std::uint32_t normal_base,
                   ViewPolygon& poly) {
  // The four header bytes are read unchecked: the caller must have made sure that they fit. On
  // false, poly may be partly filled and must not be kept.
  const std::uint8_t* h = bytes.data() + at;
  const std::uint8_t ilen = h[1], flag = h[2], mode = h[3];
  // Bit 1 of the mode only marks semi-transparency, so it is cleared for the lookup: 0x26 finds
  // the row of 0x24.
  auto cls = packet_class(mode & 0xFD, flag);
  if (!cls) return false;
  const std::uint64_t size = 4ull * ilen;
  if (!fits(bytes.size(), at + 4, size)) return false;
  const PacketClass& pc = kPacketClasses[*cls];
  const bool quad = mode & 0x08;
  const bool lit = !(flag & 1);
  // Unlit packets can have mode bit 0x10 too, but they hold no normals, so smooth is limited to
  // lit ones.
  const bool smooth = lit && (mode & 0x10);
  const std::size_t n = quad ? 4 : 3;
  ByteSpan data = bytes.subspan(at + 4, size);
  poly = ViewPolygon{};
  poly.n = static_cast<std::uint8_t>(n);
  if (pc.texture_words) {
    // Each corner's u and v start a word of their own, so a triangle needs three words and a quad
    // four before the loop may read them.
    if (ilen < 3 || (quad && ilen == 3)) return false;
    for (std::size_t k = 0; k < n; ++k) {
      poly.u[k] = data[4 * k];
      poly.v[k] = data[4 * k + 1];
    }
    // The upper halves of the first two texture words hold clut and tpage.
    poly.clut = half(data, 2);
    poly.tpage = half(data, 6);
  }
  // The sections follow one another: texture words, colour words, then indices. Class 0 has 12
  // bytes of texture, no colour and 8 bytes of indices, 20 in all, so its ilen must be at least 5.
  const std::uint64_t colour_at = 4ull * pc.texture_words;
  const std::uint64_t colour_need = pc.colours == 0 ? 0 : 4ull * pc.colours;
  if (data.size() < colour_at + colour_need) return false;
  auto colour_word = [&](std::size_t k) {
    const std::uint8_t* c = data.data() + colour_at + 4 * k;
    return std::array<std::uint8_t, 4>{c[0], c[1], c[2], c[3]};
  };
  if (pc.colours == 0) {
    // Without a colour word each corner gets mid grey, with the mode byte in fourth place.
    poly.colour.fill({128, 128, 128, mode});
  } else if (pc.colours == 1) {
    poly.colour.fill(colour_word(0));
  } else {
    for (std::size_t k = 0; k < 3; ++k) poly.colour[k] = colour_word(k);
    // Rows with three colours are triangles and rows with four are quads, so a triangle repeats
    // its third colour here instead of reading a word it lacks.
    poly.colour[3] = colour_word(quad ? 3 : 2);
  }
  const std::uint64_t off = colour_at + colour_need;
  std::array<std::uint32_t, 4> vtx{}, nrm{kNoNormal, kNoNormal, kNoNormal, kNoNormal};
  if (!lit) {
    // A triangle's three indices take 6 bytes, but the packet is counted in whole words, so 8 are
    // required for both shapes.
    if (data.size() < off + 8) return false;
    for (std::size_t k = 0; k < n; ++k) vtx[k] = half(data, off + 2 * k);
  } else if (!smooth) {
    // One normal comes first and serves all corners. A quad's five halves take 10 bytes, rounded
    // up to 12.
    if (data.size() < off + (quad ? 12 : 8)) return false;
    const std::uint32_t normal = half(data, off);
    nrm = {normal, normal, normal, normal};
    for (std::size_t k = 0; k < n; ++k) vtx[k] = half(data, off + 2 + 2 * k);
  } else {
    // Normal and vertex indices alternate, 4 bytes for each corner.
    if (data.size() < off + (quad ? 16 : 12)) return false;
    for (std::size_t k = 0; k < n; ++k) {
      nrm[k] = half(data, off + 4 * k);
      vtx[k] = half(data, off + 4 * k + 2);
    }
  }
  // The fourth corner of a triangle repeats the third, so all four array slots hold usable values.
  if (!quad) {
    vtx[3] = vtx[2];
    nrm[3] = nrm[2];
    poly.u[3] = poly.u[2];
    poly.v[3] = poly.v[2];
  }
  for (std::size_t k = 0; k < 4; ++k) {
    // Packet indices count from the object's own first vertex; the base makes them mesh-wide. A
    // sum past 0xFFFF would wrap to a wrong vertex in the 16-bit field, so the packet is refused.
    // Whether the vertex exists is checked later, once the totals are known.
    const std::uint32_t vi = vtx[k] + vertex_base;
    if (vi > 0xFFFF) return false;
    poly.vertex[k] = static_cast<std::uint16_t>(vi);
    if (lit) {
      const std::uint32_t ni = nrm[k] + normal_base;
      if (ni > 0xFFFF) return false;
      poly.normal[k] = static_cast<std::uint16_t>(ni);
    }
  }
  poly.flags = static_cast<std::uint8_t>((mode & 0x04 ? kPolyTextured : 0) | (mode & 0x02 ? kPolySemi : 0) |
                                         (quad ? kPolyQuad : 0) | (lit ? kPolyLit : 0) | (smooth ? kPolySmooth : 0) |
                                         (pc.colours >= 3 ? kPolyGouraud : 0));
  poly.abr = pc.texture_words ? static_cast<std::uint8_t>((poly.tpage >> 5) & 3) : 0;
  // The unmasked mode goes in the high byte and the flag in the low one, so the semi-transparency
  // bit survives here although slot ignores it.
  poly.cls = static_cast<std::uint16_t>(mode << 8 | flag);
  poly.slot = *cls;
  poly.tile = kNoTile;
  return true;
}

}  // namespace

std::optional<std::uint8_t> packet_class(std::uint8_t mode, std::uint8_t flag) {
  // The row number is the class number, so reordering the table would renumber slot and the
  // per-class counts.
  for (std::size_t i = 0; i < kPacketClasses.size(); ++i)
    if (kPacketClasses[i].mode == mode && kPacketClasses[i].flag == flag) return static_cast<std::uint8_t>(i);
  return std::nullopt;
}

Vec3 read_vertex_record(ByteSpan bytes, std::uint64_t offset) {
  // A record past the end reads as zeros instead of being left out, which keeps the numbering of
  // later vertices intact.
  if (!fits(bytes.size(), offset, 6)) return {0, 0, 0};
  const std::uint8_t* p = bytes.data() + offset;
  return {static_cast<std::int16_t>(load_u16le(p)), static_cast<std::int16_t>(load_u16le(p + 2)),
          static_cast<std::int16_t>(load_u16le(p + 4))};
}

std::uint32_t drop_out_of_range_polygons(std::vector<ViewPolygon>& polygons, std::size_t vertex_count,
                                         std::size_t normal_count) {
  const std::size_t before = polygons.size();
  std::erase_if(polygons, [&](const ViewPolygon& p) {
    // Only the first n corners are tested; a triangle's fourth is a copy.
    for (std::size_t k = 0; k < p.n && k < 4; ++k) {
      if (p.vertex[k] >= vertex_count) return true;
      if ((p.flags & kPolyLit) && p.normal[k] >= normal_count) return true;
    }
    return false;
  });
  return static_cast<std::uint32_t>(before - polygons.size());
}

std::optional<ViewMesh> decode_tmd_mesh(ByteSpan bytes) {
  if (bytes.size() < 12 || load_u32le(bytes.data()) != 0x41) return std::nullopt;
  const std::uint32_t count = load_u32le(bytes.data() + 8);
  if (count > 256 || bytes.size() < 12 + 28ull * count) return std::nullopt;
  // With bit 0 of the flag word set, offsets count from the start of the file, otherwise from the
  // end of the 12-byte header.
  const std::uint64_t base = (bytes[4] & 1) ? 0 : 12;
  ViewMesh mesh;
  mesh.kind = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* e = bytes.data() + 12 + 28ull * i;
    const std::uint64_t v_off = load_u32le(e), v_n = load_u32le(e + 4), n_off = load_u32le(e + 8),
                        n_n = load_u32le(e + 12), p_off = load_u32le(e + 16), p_n = load_u32le(e + 20);
    // These limits come before any reserve, so a huge count in a small file cannot ask for huge
    // memory.
    if (v_n > kMaxIndexCount || n_n > kMaxIndexCount || p_n > kMaxIndexCount) break;
    if (mesh.vertices.size() + v_n > kMaxIndexCount || mesh.normals.size() + n_n > kMaxIndexCount) break;
    const auto vertex_base = static_cast<std::uint32_t>(mesh.vertices.size());
    const auto normal_base = static_cast<std::uint32_t>(mesh.normals.size());
    mesh.vertices.reserve(mesh.vertices.size() + v_n);
    for (std::uint64_t k = 0; k < v_n; ++k) mesh.vertices.push_back(read_vertex_record(bytes, base + v_off + 8 * k));
    mesh.normals.reserve(mesh.normals.size() + n_n);
    for (std::uint64_t k = 0; k < n_n; ++k) mesh.normals.push_back(read_vertex_record(bytes, base + n_off + 8 * k));
    std::vector<ViewPolygon> polys;
    // A packet takes at least 4 bytes, so the file size bounds how many there can be, whatever p_n
    // claims.
    polys.reserve(std::min<std::uint64_t>(p_n, bytes.size() / 4));
    std::uint64_t at = base + p_off;
    for (std::uint64_t k = 0; k < p_n; ++k) {
      // Running out of bytes ends this object only; the packets that are absent are not added to
      // skipped.
      if (!fits(bytes.size(), at, 4)) break;
      ViewPolygon poly;
      if (decode_packet(bytes, at, vertex_base, normal_base, poly)) {
        // The packet's position in its object is stored before sorting, and refused packets use up
        // a number too.
        poly.prim = static_cast<std::uint16_t>(k);
        poly.group = static_cast<std::uint16_t>(i);
        polys.push_back(poly);
      } else {
        ++mesh.skipped;
      }
      // The step uses the stored length even for a refused packet, so one unknown class does not
      // lose those after it.
      at += 4 + 4ull * bytes[at + 1];
    }
    // Stability keeps packets of one class in file order.
    std::stable_sort(polys.begin(), polys.end(),
                     [](const ViewPolygon& a, const ViewPolygon& b) { return a.slot < b.slot; });
    mesh.groups.push_back({static_cast<std::uint32_t>(mesh.polygons.size()), static_cast<std::uint32_t>(polys.size()),
                           {0, 0, 0}});
    mesh.polygons.insert(mesh.polygons.end(), polys.begin(), polys.end());
  }
  // This waits until all objects are read, since a polygon may name a vertex that a later object
  // supplies.
  mesh.skipped += drop_out_of_range_polygons(mesh.polygons, mesh.vertices.size(), mesh.normals.size());
  for (ViewGroup& g : mesh.groups) g.count = 0;
  for (const ViewPolygon& p : mesh.polygons)
    if (p.group < mesh.groups.size()) ++mesh.groups[p.group].count;
  // Polygons still lie in group order, so running sums give each start: counts 2, 1, 0 give firsts
  // 0, 2, 3.
  std::uint32_t first = 0;
  for (ViewGroup& g : mesh.groups) {
    g.first = first;
    first += g.count;
  }
  return mesh;
}

std::optional<std::vector<ClassCounts>> count_tmd_polygons(ByteSpan bytes) {
  if (bytes.size() < 12 || load_u32le(bytes.data()) != 0x41) return std::nullopt;
  const std::uint32_t count = load_u32le(bytes.data() + 8);
  if (count > 256 || bytes.size() < 12 + 28ull * count) return std::nullopt;
  const std::uint64_t base = (bytes[4] & 1) ? 0 : 12;
  // What the range check at the end needs of each polygon kept.
  struct Kept {
    std::uint16_t group;
    std::uint8_t slot;
    bool lit;
    std::uint16_t vertex;  // the highest index
    std::uint16_t normal;
  };
  std::vector<ClassCounts> counts;
  std::vector<Kept> kept;
  std::uint64_t vertices = 0, normals = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* e = bytes.data() + 12 + 28ull * i;
    const std::uint64_t v_n = load_u32le(e + 4), n_n = load_u32le(e + 12), p_off = load_u32le(e + 16),
                        p_n = load_u32le(e + 20);
    if (v_n > kMaxIndexCount || n_n > kMaxIndexCount || p_n > kMaxIndexCount) break;
    if (vertices + v_n > kMaxIndexCount || normals + n_n > kMaxIndexCount) break;
    const auto vertex_base = static_cast<std::uint32_t>(vertices);
    const auto normal_base = static_cast<std::uint32_t>(normals);
    vertices += v_n;
    normals += n_n;
    // Added after the limit checks, so the result has one entry for each group the decoder would
    // make, even with no polygons.
    counts.emplace_back();
    std::uint64_t at = base + p_off;
    for (std::uint64_t k = 0; k < p_n; ++k) {
      if (!fits(bytes.size(), at, 4)) break;
      ViewPolygon poly;
      if (decode_packet(bytes, at, vertex_base, normal_base, poly)) {
        Kept c{static_cast<std::uint16_t>(i), poly.slot, (poly.flags & kPolyLit) != 0, 0, 0};
        for (std::size_t j = 0; j < poly.n && j < 4; ++j) {
          // The highest index is enough for the range check: if it is in range, the others are
          // too.
          c.vertex = std::max(c.vertex, poly.vertex[j]);
          c.normal = std::max(c.normal, poly.normal[j]);
        }
        kept.push_back(c);
      }
      at += 4 + 4ull * bytes[at + 1];
    }
  }
  for (const Kept& c : kept) {
    // An unlit polygon carries kNoNormal here, which would fail the normal test, so lit must be
    // checked first.
    if (c.vertex >= vertices || (c.lit && c.normal >= normals)) continue;
    ++counts[c.group][c.slot];
  }
  return counts;
}

ViewMesh chunk_view_mesh(const world::ChunkGeometry& g) {
  ViewMesh mesh;
  mesh.kind = 1;
  mesh.vertices.reserve(g.vertices.size());
  for (const world::Vertex& v : g.vertices) mesh.vertices.push_back({v.x, v.y, v.z});
  for (std::size_t gi = 0; gi < g.groups.size(); ++gi) {
    const world::DrawGroup& group = g.groups[gi];
    const auto first = static_cast<std::uint32_t>(mesh.polygons.size());
    std::uint16_t counter = 0;
    // A group that claims more polygons than the list holds is cut off at its end.
    for (std::uint32_t k = 0; k < group.count && group.first + k < g.polygons.size(); ++k) {
      const world::ChunkPolygon& src = g.polygons[group.first + k];
      const std::size_t n = src.corners == 4 ? 4 : 3;
      ViewPolygon p;
      p.n = static_cast<std::uint8_t>(n);
      // Counts the skipped polygons as well, so prim stays the position within the source group.
      p.prim = counter++;
      p.vertex = src.indices;
      if (n == 3) p.vertex[3] = p.vertex[2];
      const bool textured = world::kind_textured(src.kind);
      for (std::size_t c = 0; c < 4; ++c) {
        const std::size_t s = std::min(c, n - 1);
        p.colour[c] = {src.colours[s][0], src.colours[s][1], src.colours[s][2], src.code};
        // The low byte is u and the high byte v: 0x0605 gives u 5 and v 6.
        p.u[c] = src.uv[s] & 0xFF;
        p.v[c] = src.uv[s] >> 8;
      }
      if (textured) {
        p.tpage = src.tpage;
        p.clut = src.clut;
        p.abr = static_cast<std::uint8_t>((src.tpage >> 5) & 3);
      }
      p.flags = static_cast<std::uint8_t>((textured ? kPolyTextured : 0) | (textured && (src.code & 1) ? kPolyRaw : 0) |
                                          (src.code & 2 ? kPolySemi : 0) | (src.kind >= 4 ? kPolyGouraud : 0) |
                                          (n == 4 ? kPolyQuad : 0));
      p.cls = src.flags();
      p.slot = src.kind;
      p.group = static_cast<std::uint16_t>(gi);
      bool in_range = true;
      // The vertex list is complete before the first polygon, so the check can run at once, unlike
      // in the TMD decoder.
      for (std::size_t c = 0; c < n; ++c) in_range = in_range && p.vertex[c] < mesh.vertices.size();
      if (!in_range) {
        ++mesh.skipped;
        continue;
      }
      mesh.polygons.push_back(p);
    }
    // Added even when nothing was kept, so a polygon's group number stays a valid index into
    // groups.
    mesh.groups.push_back({first, static_cast<std::uint32_t>(mesh.polygons.size()) - first, group.centre});
  }
  return mesh;
}

}  // namespace tw::core::model
