/*
 * Turns OBJ text into a chunk model in one pass, with each step feeding the next. Vertices that
 * faces name are rounded and merged into a pool, faces become polygons that index that pool, and
 * the result is placed in a clone of the existing chunk. Material names are decoded into the
 * texture and shading bits that end up in each polygon's code, clut and tpage. Group centres come
 * last, because deciding whether a centre from the metadata still holds needs the finished
 * vertices and groups. The first problem found ends the import with an error, and the existing
 * model is never written to.
 */
#include "tw-core/edit/area/obj_import.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <unordered_map>

#include <fmt/format.h>

#include "tw-core/edit/area/chunk_ops.hpp"

namespace tw::core::edit {
namespace {

// Nearest whole number, halves away from zero, limited to lo..hi; not a
// number gives lo.
std::int32_t round_limited(double v, std::int32_t lo, std::int32_t hi) {
  // This has to come first: comparisons with NaN are false, so it would slip past both limits and
  // reach the integer cast, which is undefined for it.
  if (std::isnan(v)) return lo;
  const double r = std::round(v);
  if (r <= lo) return lo;
  if (r >= hi) return hi;
  return static_cast<std::int32_t>(r);
}

// Plain decimal that reads back as the same double; inf, -inf, NaN.
std::string plain_decimal(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  char buffer[400];
  // Fixed notation of a double can be long: the largest has 309 digits and 5e-324 takes 326
  // characters, so 400 leaves room for the sign too.
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
  if (ec != std::errc()) return fmt::format("{}", v);
  return std::string(buffer, end);
}

// Reads exactly four hex digits of either case, shifting each one in from the right: "7c00" goes
// 0x7, 0x7C, 0x7C0, 0x7C00. Any other length or character gives nothing.
std::optional<std::uint16_t> hex4(std::string_view s) {
  if (s.size() != 4) return std::nullopt;
  std::uint16_t value = 0;
  for (char c : s) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (d < 0) return std::nullopt;
    value = static_cast<std::uint16_t>(value << 4 | d);
  }
  return value;
}

struct PositionKeyHash {
  std::size_t operator()(const std::array<std::int16_t, 3>& p) const noexcept {
    // Going through uint16 first keeps a negative coordinate inside its own 16 bits. Widened
    // directly, -1 would set all the upper bits and drown the other two coordinates.
    const auto u = [](std::int16_t v) { return static_cast<std::uint64_t>(static_cast<std::uint16_t>(v)); };
    return std::hash<std::uint64_t>{}(u(p[0]) | u(p[1]) << 16 | u(p[2]) << 32);
  }
};

// Smallest x, y, z followed by largest x, y, z over the corners of the group's polygons, in model
// coordinates, so with y already negated. A group without corners has no box. The polygon indices
// must be valid for the model's vertices, as they are not checked here.
std::optional<std::array<std::int16_t, 6>> group_box(const ChunkModel& model, const DrawGroup& group) {
  std::optional<std::array<std::int16_t, 6>> box;
  for (const auto& polygon : group.polygons) {
    for (std::size_t c = 0; c < std::min<std::size_t>(polygon.corners, 4); ++c) {
      const Vertex& v = model.vertices[polygon.indices[c]];
      if (!box) box = std::array<std::int16_t, 6>{v.x, v.y, v.z, v.x, v.y, v.z};
      auto& b = *box;
      b[0] = std::min(b[0], v.x);
      b[1] = std::min(b[1], v.y);
      b[2] = std::min(b[2], v.z);
      b[3] = std::max(b[3], v.x);
      b[4] = std::max(b[4], v.y);
      b[5] = std::max(b[5], v.z);
    }
  }
  return box;
}

}  // namespace

// Splits the name at underscores, lets the first part choose the form, then applies the remaining
// parts as modifiers. Modifiers may come in any order and may repeat; of several _aN the last
// wins, so cABcd_a1_a3 has mode 3.
std::optional<ObjMaterial> decode_obj_material(std::string_view name) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t cut = name.find('_', start);
    // Empty parts are kept, so "c7800_" yields a trailing empty part that is refused below. It
    // also means parts[0] exists even for an empty name.
    parts.push_back(name.substr(start, cut == std::string_view::npos ? std::string_view::npos : cut - start));
    if (cut == std::string_view::npos) break;
    start = cut + 1;
  }
  ObjMaterial m;
  std::size_t next = 1;
  const std::string_view first = parts[0];
  bool own_page = false;
  if (first == "flat") {
  } else if (first.size() == 5 && first[0] == 'c' && hex4(first.substr(1))) {
    m.textured = true;
    // Lets _aN through further down. The t form refuses it because its tpage is taken whole from
    // the name, and flat has no tpage to put a mode in.
    own_page = true;
    m.clut = *hex4(first.substr(1));
  } else if (first.size() == 5 && first[0] == 't' && hex4(first.substr(1))) {
    m.textured = true;
    m.explicit_page = true;
    m.tpage = *hex4(first.substr(1));
    // The t form needs its clut as the very next part, so t0012_st fails here, and the modifiers
    // then start at the third part.
    if (parts.size() < 2 || parts[1].size() != 5 || parts[1][0] != 'c' || !hex4(parts[1].substr(1))) {
      return std::nullopt;
    }
    m.clut = *hex4(parts[1].substr(1));
    next = 2;
  } else {
    return std::nullopt;
  }
  for (std::size_t i = next; i < parts.size(); ++i) {
    const std::string_view part = parts[i];
    if (part == "g") {
      m.gouraud = true;
    } else if (part == "st") {
      m.flags |= 2;
    } else if (part == "raw") {
      m.flags |= 1;
    } else if (own_page && (part == "a1" || part == "a2" || part == "a3")) {
      m.mode = static_cast<std::uint8_t>(part[1] - '0');
    } else {
      return std::nullopt;
    }
  }
  return m;
}

// Metadata is read before the OBJ text, so if both are bad the metadata error is the one returned.
EditResult<ObjImport> import_chunk_obj(const ChunkModel& existing, std::string_view obj,
                                       std::optional<std::string_view> meta_text) {
  // 1. Both texts.
  std::optional<Meta> meta;
  if (meta_text) {
    auto m = read_chunk_meta(*meta_text);
    if (!m) return std::unexpected(std::move(m.error()));
    meta = std::move(*m);
  }
  auto scene_read = read_chunk_obj(obj);
  if (!scene_read) return std::unexpected(std::move(scene_read.error()));
  const ObjScene& scene = *scene_read;

  // 2. Positions of the used vertices, deduplicated.
  std::vector<bool> used(scene.vertices.size(), false);
  // Vertices that no face names are skipped below, so a stray one can neither fail the range check
  // nor take a place in the pool.
  for (const ObjFace& face : scene.faces) {
    for (const ObjCorner& c : face.corners) used[c.vertex] = true;
  }
  constexpr std::uint32_t kNone = 0xFFFFFFFF;
  std::vector<std::uint32_t> pool_index(scene.vertices.size(), kNone);
  std::vector<Vertex> pool;
  std::unordered_map<std::array<std::int16_t, 3>, std::uint32_t, PositionKeyHash> placed;
  for (std::size_t i = 0; i < scene.vertices.size(); ++i) {
    if (!used[i]) continue;
    const ObjVertex& v = scene.vertices[i];
    std::array<std::int16_t, 3> p{};
    // The sign of y is flipped before rounding, and halves go away from zero: 10.5 in the text
    // becomes -10.5 and then -11.
    const double coordinates[3] = {v.x, -v.y, v.z};
    for (std::size_t a = 0; a < 3; ++a) {
      const double r = std::round(coordinates[a]);
      // Written as a negated range test so that NaN fails too. The rounded value is what counts:
      // -32768.4 passes as -32768, while 32767.6 becomes 32768 and is refused.
      if (!(r >= -32768.0 && r <= 32767.0)) {
        return std::unexpected(EditError{
            "CHUNK_OBJ_RANGE",
            fmt::format("coordinate {} is outside \u221232768\u202632767", plain_decimal(coordinates[a]))});
      }
      p[a] = static_cast<std::int16_t>(r);
    }
    // A new position gets the current pool size as its index, and a repeated one keeps the index
    // it got first. Vertices differing only in colour therefore merge, which loses nothing because
    // colours are stored per polygon corner.
    const auto [it, inserted] = placed.try_emplace(p, static_cast<std::uint32_t>(pool.size()));
    if (inserted) {
      pool.push_back(Vertex{p[0], p[1], p[2]});
      // Polygons store indices in 16 bits, so this limit must hold before the cast in the face
      // loop.
      if (pool.size() > kMaxVertices) {
        return std::unexpected(
            EditError{"CHUNK_VERTICES", fmt::format("more than {} distinct vertex positions", kMaxVertices)});
      }
    }
    pool_index[i] = it->second;
  }

  // 3. One draw group per group name.
  std::vector<DrawGroup> groups(scene.group_names.size());

  // 4. Faces.
  const std::int32_t page_x = existing.page.image_rect.x;
  const std::int32_t page_y = existing.page.image_rect.y;
  // A height of 0 would make the upper row limit -1, below the lower limit of 0. With 1, each row
  // becomes 0.
  const std::int32_t page_h = existing.page.image_rect.h == 0 ? 1 : existing.page.image_rect.h;
  std::unordered_map<std::string, ObjMaterial> materials;
  for (const ObjFace& face : scene.faces) {
    auto known = materials.find(face.material);
    // Each name is decoded once and cached. A bad name ends the import at the first face that uses
    // it, so that face's line is reported.
    if (known == materials.end()) {
      const auto decoded = decode_obj_material(face.material);
      if (!decoded) {
        return std::unexpected(obj_line_error(
            "CHUNK_OBJ_MATERIAL", face.line,
            fmt::format("unknown material \u201c{}\u201d (use cXXXX, tYYYY_cXXXX or flat, with _aN, _st, _raw, _g)",
                        face.material)));
      }
      known = materials.emplace(face.material, *decoded).first;
    }
    const ObjMaterial& material = known->second;
    const std::size_t n = face.corners.size();
    std::array<ObjCorner, 4> corners{};
    if (n == 4) {
      // OBJ lists a quad around its outline, a b c d, while the polygon stores a b d c. Everything
      // after this works on the reordered corners, so indices, colours and texture coordinates
      // stay in step.
      corners = {face.corners[0], face.corners[1], face.corners[3], face.corners[2]};
    } else {
      corners = {face.corners[0], face.corners[1], face.corners[2], ObjCorner{}};
    }
    std::array<Rgb, 4> colour{};
    for (std::size_t c = 0; c < n; ++c) {
      const ObjVertex& v = scene.vertices[corners[c].vertex];
      colour[c] = {static_cast<std::uint8_t>(round_limited(v.r * 255.0, 0, 255)),
                   static_cast<std::uint8_t>(round_limited(v.g * 255.0, 0, 255)),
                   static_cast<std::uint8_t>(round_limited(v.b * 255.0, 0, 255))};
    }
    bool gouraud = material.gouraud;
    // Compared after rounding to bytes, so differences too small to change a byte leave the face
    // flat. The _g modifier forces gouraud even for equal colours.
    for (std::size_t c = 1; c < n; ++c) gouraud = gouraud || colour[c] != colour[0];
    ChunkPolygon polygon{};
    // Bit 0 is textured, bit 1 quad, bit 2 gouraud. A flat textured quad is 1 + 2 = 3, and with
    // _st and _raw its code is 0x20 + 12 + 3 = 0x2F.
    polygon.kind = static_cast<std::uint8_t>((material.textured ? 1 : 0) + (n == 4 ? 2 : 0) + (gouraud ? 4 : 0));
    polygon.code = static_cast<std::uint8_t>(0x20 + polygon.kind * 4 + material.flags);
    polygon.corners = static_cast<std::uint8_t>(n);
    for (std::size_t c = 0; c < n; ++c) {
      polygon.indices[c] = static_cast<std::uint16_t>(pool_index[corners[c].vertex]);
      polygon.colours[c] = gouraud ? colour[c] : colour[0];
    }
    if (material.textured) {
      polygon.clut = material.clut;
      const std::int32_t height = material.explicit_page ? 256 : page_h;
      std::optional<std::int32_t> page_number;
      // All corners are checked before the next loop dereferences any of them.
      for (std::size_t c = 0; c < n; ++c) {
        if (!corners[c].texcoord) {
          return std::unexpected(
              obj_line_error("CHUNK_OBJ_NO_UV", face.line,
                             fmt::format("a face with material {} has no texture coordinates", face.material)));
        }
      }
      for (std::size_t c = 0; c < n; ++c) {
        const auto& [s, t] = scene.texcoords[*corners[c].texcoord];
        // Half a texel is taken off and the result limited: s = 0 gives -0.5, rounded to -1 and
        // raised to 0, and s = 1 gives 255.5, rounded to 256 and lowered to 255.
        const std::int32_t u = round_limited(s * 256.0 - 0.5, 0, 255);
        // t runs upwards and rows run downwards, hence 1 - t.
        std::int32_t row = round_limited((1.0 - t) * height - 0.5, 0, height - 1);
        if (!material.explicit_page) row += page_y;
        polygon.uv[c] = static_cast<std::uint16_t>(u | (row & 0xFF) << 8);
        // A polygon has a single tpage, so its corners must share one block of 256 rows. Rows 250
        // and 260 give 0 and 1 and are refused. An explicit page has rows 0 to 255 and cannot fail
        // here.
        if (page_number && *page_number != (row >> 8)) {
          return std::unexpected(obj_line_error(
              "CHUNK_OBJ_PAGE_ROW", face.line, "a face spans rows 255 and 256 of the texture page; split it there"));
        }
        page_number = row >> 8;
      }
      // For the chunk's own page, x 832, block 1 and mode 2 give 13 | 0x10 | 0x40 = 0x5D.
      polygon.tpage = material.explicit_page
                          ? material.tpage
                          : static_cast<std::uint16_t>(*page_number << 4 | page_x >> 6 | material.mode << 5);
    }
    groups[face.group].polygons.push_back(polygon);
  }

  // 6. The new model over a copy of the existing one.
  ObjImport out{clone_chunk_model(existing), {}};
  out.model.vertices = std::move(pool);
  out.model.groups = std::move(groups);

  // 7. Culling centres.
  std::unordered_map<std::string, const MetaGroup*> by_name;
  if (meta) {
    // When a name occurs more than once, the last entry counts. The map points into meta, which
    // must stay unchanged while it is in use.
    for (const MetaGroup& g : meta->groups) by_name.insert_or_assign(g.name, &g);
  }
  std::uint32_t recentred = 0;
  for (std::size_t g = 0; g < out.model.groups.size(); ++g) {
    const auto it = by_name.find(scene.group_names[g]);
    if (it != by_name.end()) {
      const MetaGroup& entry = *it->second;
      // An entry without a box is taken as it is. One with a box counts only if the new geometry
      // still fills exactly that box; otherwise the old centre is dropped and recomputed. An empty
      // group has no box and so never matches an entry that has one.
      if (!entry.bbox || group_box(out.model, out.model.groups[g]) == entry.bbox) {
        out.model.groups[g].centre = entry.center;
        continue;
      }
    }
    refresh_group_bounds(out.model, g);
    ++recentred;
  }

  // 8. Measure.
  auto sizes = measure_chunk(out.model);
  if (!sizes) return std::unexpected(std::move(sizes.error()));
  std::uint32_t polygons = 0;
  for (const auto& g : out.model.groups) polygons += static_cast<std::uint32_t>(g.polygons.size());
  out.report = ObjImportReport{static_cast<std::uint32_t>(out.model.groups.size()), polygons,
                               static_cast<std::uint32_t>(out.model.vertices.size()), recentred, *sizes};
  return out;
}

}  // namespace tw::core::edit
