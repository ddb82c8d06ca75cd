/*
 * Turns a chunk's draw groups into the text of an OBJ file, its material library, a metadata file
 * and palette pictures. The polygons of each group are first ordered by kind, and that order
 * decides the vertex colours, the faces and the material list. Maps remove repeated vertex and
 * texture lines and hand out the numbers that faces refer to. Writing the faces also collects the
 * palettes used on the chunk's own page, so pictures and materials have to come after the last
 * face.
 */
#include "tw-core/edit/area/obj_export.hpp"

#include <algorithm>
#include <iterator>
#include <optional>
#include <set>
#include <unordered_map>

#include <fmt/format.h>

#include "tw-core/edit/area/chunk_png.hpp"
#include "tw-core/edit/area/obj_meta.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/json/writer.hpp"

namespace tw::core::edit {
namespace {

constexpr std::string_view kNotes =
    "Group centres are culling spheres. A group moved or reshaped since the export (its bbox differs) or missing "
    "here gets the middle of its bounding box on import.";

// An OBJ colour belongs to the v line, so one position used in two colours needs two lines, and
// only equal pairs share one.
struct ObjVertexKey {
  std::uint64_t position;  // x, y, z as 16 bits each
  std::uint32_t rgb;
  friend bool operator==(const ObjVertexKey&, const ObjVertexKey&) = default;
};

struct ObjVertexKeyHash {
  std::size_t operator()(const ObjVertexKey& k) const noexcept {
    return std::hash<std::uint64_t>{}(k.position * 0x9E3779B97F4A7C15ull ^ k.rgb);
  }
};

std::uint64_t pack_position(const Vertex& v) {
  // Going through uint16_t keeps a negative coordinate within its own 16 bits: -1 becomes 0xFFFF,
  // where direct widening would also set the bits of the other coordinates.
  const auto u = [](std::int16_t c) { return static_cast<std::uint64_t>(static_cast<std::uint16_t>(c)); };
  return u(v.x) | u(v.y) << 16 | u(v.z) << 32;
}

std::uint32_t pack_rgb(const Rgb& c) { return static_cast<std::uint32_t>(c[0] | c[1] << 8 | c[2] << 16); }

// Polygon indices of a group in export order: kind 0 to 7, stored order within a kind.
std::vector<std::size_t> export_order(const DrawGroup& group) {
  std::vector<std::size_t> order(group.polygons.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return group.polygons[a].kind < group.polygons[b].kind; });
  return order;
}

// Caps the stored count at the four corner slots a polygon has.
std::size_t corner_count(const ChunkPolygon& p) { return std::min<std::size_t>(p.corners, 4); }

Rgb corner_colour(const ChunkPolygon& p, std::size_t k) {
  return world::kind_gouraud(p.kind) ? p.colours[k] : p.colours[0];
}

struct PageValues {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t h = 1;  // the stored height, or 1 when it is 0
  // The low four bits of tpage count 64-unit columns, and bit 4 adds 256 rows. 0x1D means x 832, y
  // 256, which is inside a page at 832, 0 with 512 rows but outside one with 256.
  bool own(std::uint16_t tpage) const {
    const std::int32_t y_base = (tpage & 0x10) * 16;
    return (tpage & 0xF) * 64 == x && y_base >= y && y_base < y + h;
  }
};

// On the chunk's own page the name keeps just the palette and the semi-transparency mode; for
// another page it holds the whole tpage. Palette 0x7808 with mode 1 and code bit 2 set gives
// c7808_a1_st.
std::string material_name(const ChunkPolygon& p, const PageValues& page) {
  std::string name;
  if (!world::kind_textured(p.kind)) {
    name = "flat";
  } else if (page.own(p.tpage)) {
    name = fmt::format("c{:04x}", p.clut);
    const int mode = (p.tpage >> 5) & 3;
    if (mode != 0) name += fmt::format("_a{}", mode);
  } else {
    name = fmt::format("t{:04x}_c{:04x}", p.tpage, p.clut);
  }
  if (p.code & 2) name += "_st";
  if (p.code & 1) name += "_raw";
  // Differing corner colours show gouraud shading by themselves. When they are equal the face
  // looks like a flat one, so _g records the difference.
  if (world::kind_gouraud(p.kind)) {
    bool same = true;
    for (std::size_t k = 1; k < corner_count(p); ++k) same = same && p.colours[k] == p.colours[0];
    if (same) name += "_g";
  }
  return name;
}

bool is_hex4(std::string_view s) {
  return s.size() == 4 && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

// The page drawn through one 16-colour palette, or nothing when the palette
// lies outside the CLUT block or the page's pixels do not fill its rectangle.
std::optional<Bytes> palette_picture(const TexturePage& page, std::uint16_t clut) {
  if (!page.clut) return std::nullopt;
  const PageRect& block = page.clut->rect;
  // The palette number holds a row above bit 5 and a start in steps of 16 entries below it. With
  // the block at 128, 480, palette 0x7808 gives row 0, entry 0, while 0x7800 starts at -128 and
  // gets no picture. Signed arithmetic keeps that negative visible to the test.
  const std::int64_t row = static_cast<std::int64_t>(clut >> 6) - block.y;
  const std::int64_t first = static_cast<std::int64_t>(clut & 0x3F) * 16 - block.x;
  if (row < 0 || first < 0 || row >= block.h || first + 16 > block.w) return std::nullopt;
  std::array<std::array<std::uint8_t, 4>, 16> colours{};
  for (std::size_t k = 0; k < 16; ++k) {
    const std::size_t at = static_cast<std::size_t>(row) * block.w + static_cast<std::size_t>(first) + k;
    if (at >= page.clut->entries.size()) return std::nullopt;
    const std::uint16_t c = page.clut->entries[at];
    if (c == 0) continue;  // fully transparent black
    // Repeats the top bits at the bottom, so 31 becomes 255 and not 248.
    const auto widen = [](std::uint32_t v) { return static_cast<std::uint8_t>((v << 3) | (v >> 2)); };
    colours[k] = {widen(c & 31), widen((c >> 5) & 31), widen((c >> 10) & 31), 255};
  }
  // The rectangle's width counts 16-bit words of four 4-bit pixels each.
  const std::size_t width = static_cast<std::size_t>(page.image_rect.w) * 4;
  const std::size_t height = page.image_rect.h;
  // The picture is eight times the page's pixel bytes: only a page whose
  // pixels fill its rectangle is drawn.
  if (page.image.size() != static_cast<std::size_t>(page.image_rect.w) * height * 2) return std::nullopt;
  Bytes rgba(width * height * 4);
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      const std::uint8_t byte = page.image[y * (width / 2) + x / 2];
      // The low half of a byte is the left pixel of its pair.
      const std::uint8_t index = (x & 1) ? byte >> 4 : byte & 0x0F;
      std::copy(colours[index].begin(), colours[index].end(), rgba.begin() + static_cast<std::ptrdiff_t>((y * width + x) * 4));
    }
  }
  return encode_png_rgba(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), rgba);
}

}  // namespace

ChunkObjExport export_chunk_obj(const ChunkModel& model, std::uint32_t chunk_id) {
  const PageValues page{model.page.image_rect.x, model.page.image_rect.y,
                        model.page.image_rect.h == 0 ? 1 : model.page.image_rect.h};
  const std::size_t pool = model.vertices.size();
  std::vector<std::vector<std::size_t>> orders;
  orders.reserve(model.groups.size());
  for (const auto& g : model.groups) orders.push_back(export_order(g));

  // 1. First-use colours.
  std::vector<std::optional<Rgb>> first_use(pool);
  // Each pool vertex takes the colour of the first corner that uses it in export order, so that
  // face can reuse the vertex's own line instead of adding another. Indices outside the pool are
  // passed over.
  for (std::size_t g = 0; g < model.groups.size(); ++g) {
    for (std::size_t i : orders[g]) {
      const ChunkPolygon& p = model.groups[g].polygons[i];
      for (std::size_t k = 0; k < corner_count(p); ++k) {
        const std::size_t v = p.indices[k];
        if (v < pool && !first_use[v]) first_use[v] = corner_colour(p, k);
      }
    }
  }

  // 2, 3. Pool vertex lines.
  std::string vertex_lines;
  std::uint32_t vertex_count = 0;
  std::unordered_map<ObjVertexKey, std::uint32_t, ObjVertexKeyHash> vertex_numbers;
  vertex_numbers.reserve(pool);
  const auto vertex_number = [&](const Vertex& v, const Rgb& c) {
    // OBJ numbers start at 1. A repeated position and colour returns the earlier number, so a
    // line's number can differ from its pool index plus 1.
    const auto [it, inserted] = vertex_numbers.try_emplace(ObjVertexKey{pack_position(v), pack_rgb(c)}, vertex_count + 1);
    if (inserted) {
      ++vertex_count;
      // y is widened before the sign change, because -32768 has no 16-bit opposite.
      fmt::format_to(std::back_inserter(vertex_lines), "v {} {} {} {:.4f} {:.4f} {:.4f}\n", v.x,
                     -static_cast<std::int32_t>(v.y), v.z, c[0] / 255.0, c[1] / 255.0, c[2] / 255.0);
    }
    return it->second;
  };
  // Runs before the faces so that pool vertices come first in map.obj; those no polygon uses
  // become mid grey.
  for (std::size_t v = 0; v < pool; ++v) vertex_number(model.vertices[v], first_use[v].value_or(Rgb{128, 128, 128}));

  // 4. Group bodies.
  std::string texture_lines;
  std::uint32_t texture_count = 0;
  std::unordered_map<std::uint64_t, std::uint32_t> texture_numbers;
  // Faces collect in their own string because writing them can still add v and vt lines, which go
  // ahead of them in the finished file.
  std::string body;
  std::vector<std::string> materials;
  std::set<std::string> material_set;
  std::set<std::uint16_t> used_cluts;
  for (std::size_t g = 0; g < model.groups.size(); ++g) {
    fmt::format_to(std::back_inserter(body), "g group{:02}\n", g);
    std::string previous;
    bool first = true;
    for (std::size_t i : orders[g]) {
      const ChunkPolygon& p = model.groups[g].polygons[i];
      std::string name = material_name(p, page);
      if (first || name != previous) {
        fmt::format_to(std::back_inserter(body), "usemtl {}\n", name);
        if (material_set.insert(name).second) materials.push_back(name);
      }
      first = false;
      const bool textured = world::kind_textured(p.kind);
      std::int32_t row_offset = 0;
      std::int32_t page_height = 256;
      if (textured && page.own(p.tpage)) {
        used_cluts.insert(p.clut);
        // Rows count from the top of the chunk's page: with 512 rows from y 0 and bit 4 set, v 10
        // becomes row 266 of 512. A shared page keeps v unchanged, out of 256.
        row_offset = (p.tpage & 0x10) * 16 - page.y;
        page_height = page.h;
      }
      body += "f";
      // Stored quads run in zigzag order, while an OBJ face walks round its edge. Without the swap
      // of the last two corners the outline would cross itself.
      static constexpr std::size_t quad_order[4] = {0, 1, 3, 2};
      const std::size_t n = corner_count(p);
      for (std::size_t c = 0; c < n; ++c) {
        const std::size_t k = n == 4 ? quad_order[c] : c;
        const std::size_t index = p.indices[k];
        // A corner outside the pool is placed at the origin, so the face keeps its corner count.
        const Vertex v = index < pool ? model.vertices[index] : Vertex{};
        const std::uint32_t number = vertex_number(v, corner_colour(p, k));
        if (!textured) {
          fmt::format_to(std::back_inserter(body), " {}", number);
          continue;
        }
        const std::uint32_t u = p.uv[k] & 0xFF;
        const std::int32_t row = (p.uv[k] >> 8) + row_offset;
        // The page height is part of the key because one row gives different v values in pages of
        // different heights.
        const std::uint64_t key = static_cast<std::uint64_t>(u) | static_cast<std::uint64_t>(static_cast<std::uint32_t>(row)) << 8 |
                                  static_cast<std::uint64_t>(page_height) << 40;
        const auto [it, inserted] = texture_numbers.try_emplace(key, texture_count + 1);
        if (inserted) {
          ++texture_count;
          // The 0.5 aims at the pixel's centre, and the subtraction from 1 turns downward rows
          // into OBJ's upward axis: pixel 0, 0 of 256 rows gives 0.001953 0.998047.
          fmt::format_to(std::back_inserter(texture_lines), "vt {:.6f} {:.6f}\n", (u + 0.5) / 256.0,
                         1.0 - (row + 0.5) / page_height);
        }
        fmt::format_to(std::back_inserter(body), " {}/{}", number, it->second);
      }
      body += "\n";
    }
  }

  ChunkObjExport out;
  // 6. Pictures.
  std::set<std::uint16_t> pictured;
  for (std::uint16_t clut : used_cluts) {
    if (auto png = palette_picture(model.page, clut)) {
      out.pictures.emplace_back(fmt::format("c{:04x}.png", clut), std::move(*png));
      pictured.insert(clut);
    }
  }
  // 7. Material library.
  for (const std::string& name : materials) {
    fmt::format_to(std::back_inserter(out.mtl), "newmtl {}\nKd 1 1 1\n", name);
    // Several materials can share one picture, as c7808 and c7808_a1_st do. A palette without a
    // picture gets no map_Kd line.
    if (name.size() >= 5 && name[0] == 'c' && is_hex4(std::string_view(name).substr(1, 4))) {
      const auto clut = static_cast<std::uint16_t>(std::stoul(name.substr(1, 4), nullptr, 16));
      if (pictured.contains(clut)) fmt::format_to(std::back_inserter(out.mtl), "map_Kd c{:04x}.png\n", clut);
    } else if (name[0] == 't') {
      fmt::format_to(std::back_inserter(out.mtl), "# texture page 0x{} is shared, not in this chunk\n",
                     std::string_view(name).substr(1, 4));
    }
  }
  // 8. map.obj.
  out.obj = fmt::format(
      "# Guardian's Crusade chunk {} -- edit, then import it in Tarnwick's world editor\n"
      "# units: chunk-local, Y up (negated from PSX), 32 units = one walk cell\n"
      "mtllib map.mtl\n",
      chunk_id);
  out.obj.reserve(out.obj.size() + vertex_lines.size() + texture_lines.size() + body.size());
  out.obj += vertex_lines;
  out.obj += texture_lines;
  out.obj += body;
  // 9. meta.json.
  Meta meta{chunk_id, {}, std::string(kNotes)};
  meta.groups.reserve(model.groups.size());
  for (std::size_t g = 0; g < model.groups.size(); ++g) {
    MetaGroup entry{fmt::format("group{:02}", g), model.groups[g].centre, std::nullopt};
    bool outside = false;
    for (const ChunkPolygon& p : model.groups[g].polygons) {
      for (std::size_t k = 0; k < corner_count(p); ++k) {
        if (p.indices[k] >= pool) {
          outside = true;
          continue;
        }
        const Vertex& v = model.vertices[p.indices[k]];
        // The first corner starts the box, since one started at zero would always include the
        // origin. y keeps its stored sign here, unlike in map.obj.
        if (!entry.bbox) entry.bbox = std::array<std::int16_t, 6>{v.x, v.y, v.z, v.x, v.y, v.z};
        auto& b = *entry.bbox;
        b = {std::min(b[0], v.x), std::min(b[1], v.y), std::min(b[2], v.z),
             std::max(b[3], v.x), std::max(b[4], v.y), std::max(b[5], v.z)};
      }
    }
    // A corner outside the pool has no true position, so its group goes without a box, as an empty
    // group does.
    if (outside) entry.bbox.reset();
    meta.groups.push_back(std::move(entry));
  }
  out.meta = json::indent_text(json::to_text(meta));
  return out;
}

}  // namespace tw::core::edit
