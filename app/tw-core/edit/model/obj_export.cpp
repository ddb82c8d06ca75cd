/*
 * Turns decoded TMD objects into OBJ text with a matching material file, and texture memory into
 * the PNG pages those materials name. The text writer runs one vertex, normal and uv numbering
 * through all objects, because OBJ numbers count over the whole file. Material names carry the
 * polygon attributes, and the material writer finds a picture by the page and colour table at the
 * front of the name, so both sides must build that prefix alike. The public functions differ in
 * where the pictures come from: a placement inside one page, or whole pages sampled from video
 * memory.
 */
#include "tw-core/edit/model/obj_export.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <map>

#include "tw-core/edit/area/chunk_png.hpp"
#include "tw-core/edit/teximport/tim_png.hpp"

namespace tw::core::edit::model {
namespace {

namespace cm = tw::core::model;

// Key 0x78000008 gives "t008_c7800": the page word is the low half, the colour table the high
// half. write_mtl matches names by this prefix, so a change here reaches the picture lookup too.
std::string material_base(std::uint32_t key) { return fmt::format("t{:03x}_c{:04x}", key & 0xFFFF, key >> 16); }

// What write_mtl needs to work out a material's Kd without parsing its name.
struct MaterialFacts {
  std::optional<cm::Rgb> colour;  // the "_k" colour
  bool on_texture = false;
};

// Suffixes are added in a fixed order, so equal attributes give equal strings and write_model_obj
// can detect a material change by comparing names. A lit, flat, untextured grey face gives
// "flat_lit_k808080".
std::string material_name(const cm::TmdPrimitive& p, const cm::TmdFace& f, MaterialFacts& facts) {
  std::string name = f.textured ? material_base(f.tpage | std::uint32_t{f.clut} << 16) : std::string("flat");
  facts.on_texture = f.textured;
  if (p.mode & 0x02) name += "_st";
  if (f.kind == cm::TmdFaceKind::Lit) {
    name += "_lit";
    if (p.mode & 0x10) name += "_sm";
  }
  if (f.gouraud) {
    name += "_g";
  } else if (f.colour_count == 1) {
    // A face that is neither gouraud nor has exactly one colour gets no colour suffix, and its Kd
    // stays at 1.0.
    const cm::Rgb& c = f.colours[0];
    name += fmt::format("_k{:02x}{:02x}{:02x}", c[0], c[1], c[2]);
    facts.colour = c;
  }
  return name;
}

// Per-vertex colours from the first gouraud face that uses each vertex
// (grey for the others); none when no face is gouraud.
std::optional<std::vector<cm::Rgb>> gouraud_vertex_colours(const cm::TmdObject& o, std::span<const cm::TmdFace> faces) {
  // No value, rather than a list of greys, makes write_points leave the colours off the v lines
  // altogether.
  if (!std::ranges::any_of(faces, [](const cm::TmdFace& f) { return f.kind != cm::TmdFaceKind::Undecodable && f.gouraud; })) {
    return std::nullopt;
  }
  std::vector<cm::Rgb> colours(o.vertices.size(), cm::Rgb{0x80, 0x80, 0x80});
  std::vector<bool> set(o.vertices.size(), false);
  for (const cm::TmdFace& f : faces) {
    if (f.kind == cm::TmdFaceKind::Undecodable || !f.gouraud) continue;
    for (std::size_t k = 0; k < f.vertex_count && k < 4; ++k) {
      const std::size_t v = f.vertex_index[k];
      // An index past this object's own vertices can still be valid in the shared pool, but it has
      // no slot in this list. A vertex that already has a colour keeps it.
      if (v >= set.size() || set[v]) continue;
      set[v] = true;
      colours[v] = f.colours[k];
    }
  }
  return colours;
}

// The object's `v` lines (with their colours when it has them) and `vn` lines.
void write_points(std::string& obj, const cm::TmdObject& o, const std::optional<std::vector<cm::Rgb>>& colours) {
  auto out = std::back_inserter(obj);
  for (std::size_t v = 0; v < o.vertices.size(); ++v) {
    const auto& p = o.vertices[v];
    if (colours) {
      const cm::Rgb& c = (*colours)[v];
      // Y is widened to int before the sign change, so -32768 becomes 32768 instead of overflowing
      // 16 bits.
      fmt::format_to(out, "v {} {} {} {:.4f} {:.4f} {:.4f}\n", p[0], -int{p[1]}, p[2], c[0] / 255.0, c[1] / 255.0,
                     c[2] / 255.0);
    } else {
      fmt::format_to(out, "v {} {} {}\n", p[0], -int{p[1]}, p[2]);
    }
  }
  for (const auto& n : o.normals) {
    // 4096 stands for 1.0, and Y is flipped as for the positions: a stored Y of -4096 is written
    // as 1.00000.
    fmt::format_to(out, "vn {:.5f} {:.5f} {:.5f}\n", n[0] / 4096.0f, -(n[1] / 4096.0f), n[2] / 4096.0f);
  }
}

// A textured face's `vt` lines, corners in `order`, in the placement's
// picture when the face is on its page (else the whole page); answers each
// corner's uv number, counted on from `uv_count`.
std::array<std::size_t, 4> write_face_uvs(std::string& obj, const cm::TmdFace& f, std::size_t n,
                                          const std::array<std::size_t, 4>& order,
                                          const std::optional<TexturePlacement>& placement, std::size_t& uv_count) {
  float ou = 0, ov = 0, w = 256, h = 256;
  const std::uint32_t key = f.tpage | std::uint32_t{f.clut} << 16;
  if (placement && placement->key == key) {
    ou = placement->origin_u;
    ov = placement->origin_v;
    w = placement->width;
    h = placement->height;
  }
  std::array<std::size_t, 4> uv_numbers{};
  for (std::size_t c = 0; c < n; ++c) {
    const auto& uv = f.uv[order[c]];
    // Half a texel is added to hit the texel's centre: on the whole page u = 0 gives 0.5 / 256 =
    // 0.00195, and in a picture 64 wide at origin 64, u = 64 gives 0.5 / 64 = 0.00781.
    const float u = (float(uv[0]) - ou + 0.5f) / w;
    // Texel rows run downwards while OBJ's V runs upwards, so row 0 of a whole page lands at
    // 0.99805.
    const float v = 1.0f - (float(uv[1]) - ov + 0.5f) / h;
    fmt::format_to(std::back_inserter(obj), "vt {:.5f} {:.5f}\n", u, v);
    // Counted up before use because OBJ numbers start at 1. Corners don't share vt lines, even
    // when their coordinates are equal.
    uv_numbers[c] = ++uv_count;
  }
  return uv_numbers;
}

// The material file: each used material's colour and, when one of
// `textures` is its page, its picture.
std::string write_mtl(const std::map<std::string, MaterialFacts>& used, std::span<const TextureFile> textures) {
  std::string mtl =
      "# Tarnwick: tXXX_cYYYY = texture page word and CLUT id; _st semi-transparent, _lit GTE-lit,\n"
      "# _g per-vertex colour, _kRRGGBB one colour for the face (raw bytes; 80 = 1.0 on a texture)\n";
  auto mout = std::back_inserter(mtl);
  for (const auto& [name, facts] : used) {
    fmt::format_to(mout, "newmtl {}\n", name);
    std::array<double, 3> kd{1.0, 1.0, 1.0};
    if (facts.colour) {
      // On a texture 0x80 is the neutral 1.0 and brighter values are cut to 1.0 below; without one
      // the byte is a plain colour, so 0x80 gives 0.5020.
      const double unit = facts.on_texture ? 128.0 : 255.0;
      for (int c = 0; c < 3; ++c) kd[c] = std::min(1.0, (*facts.colour)[c] / unit);
    }
    fmt::format_to(mout, "Kd {:.4f} {:.4f} {:.4f}\n", kd[0], kd[1], kd[2]);
    for (const TextureFile& t : textures) {
      // Names of untextured materials start with "flat" and so match no picture. The first
      // matching entry wins.
      if (name.starts_with(material_base(t.key))) {
        fmt::format_to(mout, "map_Kd {}\n", t.file);
        break;
      }
    }
    mtl += "\n";
  }
  return mtl;
}

}  // namespace

// The key is packed as in the faces, since write_face_uvs compares the two. Without a binding the
// uvs stay relative to the whole page.
std::optional<TexturePlacement> texture_placement(const std::optional<cm::TextureBinding>& binding) {
  if (!binding) return std::nullopt;
  return TexturePlacement{binding->tpage | std::uint32_t{binding->clut} << 16, static_cast<std::int16_t>(binding->origin_u),
                          static_cast<std::int16_t>(binding->origin_v), static_cast<std::int16_t>(binding->width),
                          static_cast<std::int16_t>(binding->height)};
}

ObjExport write_model_obj(std::span<const cm::TmdObject> objects, const std::optional<TexturePlacement>& placement,
                          std::span<const TextureFile> textures, std::string_view stem) {
  std::string obj;
  auto out = std::back_inserter(obj);
  fmt::format_to(out, "# Tarnwick model export: {}\n", stem);
  obj += "# units: model, Y up (negated from PSX); faces counter-clockwise; quads in loop order\n";
  fmt::format_to(out, "mtllib {}.mtl\n", stem);
  // The totals are needed before the first face is written, because a face may index into the
  // points of a later object.
  std::size_t total_vertices = 0, total_normals = 0;
  for (const auto& o : objects) {
    total_vertices += o.vertices.size();
    total_normals += o.normals.size();
  }
  std::map<std::string, MaterialFacts> used;
  std::size_t vertex_base = 0, normal_base = 0, uv_count = 0;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const cm::TmdObject& o = objects[i];
    fmt::format_to(out, "o object{}\n", i);
    std::vector<cm::TmdFace> faces;
    faces.reserve(o.primitives.size());
    // All faces are decoded first, since the vertex colours they yield belong on the v lines above
    // them. Undecodable ones stay in the list so that faces[j] and primitives[j] remain the same
    // polygon.
    for (const auto& p : o.primitives) faces.push_back(cm::decode_tmd_primitive(p));
    write_points(obj, o, gouraud_vertex_colours(o, faces));
    // Starts empty for each object, so every object with a written face names its material itself.
    std::string previous;
    for (std::size_t j = 0; j < faces.size(); ++j) {
      const cm::TmdFace& f = faces[j];
      if (f.kind == cm::TmdFaceKind::Undecodable) {
        fmt::format_to(out, "# left out: polygon {} of object{} doesn't decode\n", j, i);
        continue;
      }
      const std::size_t n = std::min<std::size_t>(f.vertex_count, 4);
      bool inside = true;
      // The limit is the whole pool: with objects of 4 and 6 vertices, index 7 in the first object
      // is kept and index 10 is left out.
      for (std::size_t k = 0; k < n; ++k) inside = inside && vertex_base + f.vertex_index[k] < total_vertices;
      if (!inside) {
        fmt::format_to(out, "# left out: polygon {} of object{} indexes past the vertex pool\n", j, i);
        continue;
      }
      bool normals = f.kind == cm::TmdFaceKind::Lit;
      if (normals) {
        // One bad normal index drops the normals of the whole face but keeps the face, as an OBJ
        // face must give normals for all its corners or for none.
        for (std::size_t k = 0; k < n; ++k) normals = normals && normal_base + f.normal_index[k] < total_normals;
        if (!normals) fmt::format_to(out, "# no normals: polygon {} of object{} indexes normals past the end of the TMD\n", j, i);
      }
      MaterialFacts facts;
      const std::string name = material_name(o.primitives[j], f, facts);
      if (previous.empty() || name != previous) {
        fmt::format_to(out, "usemtl {}\n", name);
        // A name seen before keeps its first facts, which are equal anyway because the name spells
        // out both the colour and whether there is a texture.
        used.try_emplace(name, facts);
        previous = name;
      }
      // Quad corners are stored in zigzag order, as the triangles 0-1-2 and 1-2-3; walking round
      // the outline gives 0, 1, 3, 2. The last 0 of the triangle order is filler that n = 3 keeps
      // from being read.
      const std::array<std::size_t, 4> order = n == 4 ? std::array<std::size_t, 4>{0, 1, 3, 2}
                                                      : std::array<std::size_t, 4>{0, 1, 2, 0};
      // The vt lines have to be complete before the face line begins, as both go into the same
      // text.
      const std::array<std::size_t, 4> uv_numbers =
          f.textured ? write_face_uvs(obj, f, n, order, placement, uv_count) : std::array<std::size_t, 4>{};
      obj += "f";
      for (std::size_t c = 0; c < n; ++c) {
        const std::size_t k = order[c];
        const std::size_t v = vertex_base + f.vertex_index[k] + 1;
        const std::size_t vn = normal_base + f.normal_index[k] + 1;
        if (f.textured && normals) {
          // uv_numbers is indexed by c and not by k, because write_face_uvs has already put the
          // corners in loop order.
          fmt::format_to(out, " {}/{}/{}", v, uv_numbers[c], vn);
        } else if (f.textured) {
          fmt::format_to(out, " {}/{}", v, uv_numbers[c]);
        } else if (normals) {
          fmt::format_to(out, " {}//{}", v, vn);
        } else {
          fmt::format_to(out, " {}", v);
        }
      }
      obj += "\n";
    }
    // Advances by the full counts even when faces were left out, since write_points wrote all of
    // the object's points.
    vertex_base += o.vertices.size();
    normal_base += o.normals.size();
  }
  return ObjExport{std::move(obj), write_mtl(used, textures)};
}

ObjExport obj_with_texture(std::span<const cm::TmdObject> objects, const std::optional<TexturePlacement>& placement,
                           std::string_view stem) {
  std::vector<TextureFile> files;
  // This only names the picture; its bytes come separately from model_texture_png.
  if (placement) files.push_back({placement->key, fmt::format("{}.png", stem)});
  return write_model_obj(objects, placement, files, stem);
}

EditResult<PackModelObj> obj_for_pack_model(const cm::TmdModel& model, const vram::MarkedVram& image,
                                            std::string_view stem) {
  std::vector<std::uint32_t> keys;
  for (const cm::TmdObject& o : model.objects) {
    for (const auto& p : o.primitives) {
      const cm::TmdFace f = cm::decode_tmd_primitive(p);
      if (f.kind != cm::TmdFaceKind::Undecodable && f.textured) keys.push_back(f.tpage | std::uint32_t{f.clut} << 16);
    }
  }
  // By page word, then colour table.
  const auto order = [](std::uint32_t k) { return std::pair{k & 0xFFFF, k >> 16}; };
  // Sorting the raw keys would put the colour table first, as it is the high half. With the
  // projection 0x78400005 (page 5) comes before 0x78000008 (page 8). Equal keys end up side by
  // side, which unique relies on.
  std::ranges::sort(keys, {}, order);
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  if (const auto binding = cm::find_model_binding(model)) {
    const std::uint32_t first = binding->first | std::uint32_t{binding->second} << 16;
    // Removed before it is put in front, so the bound page isn't drawn twice. It is added even
    // when no decoded face uses it.
    std::erase(keys, first);
    keys.insert(keys.begin(), first);
  }
  PackModelObj out;
  std::vector<TextureFile> files;
  // One buffer serves all pages: the loops below overwrite every byte of it before it is encoded.
  Bytes rgba(256 * 256 * 4);
  for (const std::uint32_t key : keys) {
    const auto page = static_cast<std::uint16_t>(key & 0xFFFF);
    const auto clut = static_cast<std::uint16_t>(key >> 16);
    for (std::uint32_t v = 0; v < 256; ++v) {
      for (std::uint32_t u = 0; u < 256; ++u) {
        std::uint32_t c = vram::vram_sample_texel(image, page, clut, static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(v));
        // Transparent black and memory nothing was loaded into are left clear.
        c = c == 0 || (c >> 24) == vram::kPlaceholderAlpha ? 0 : c | 0xFF000000u;
        std::uint8_t* px = rgba.data() + 4 * (256 * v + u);
        // Red is the low byte and alpha the high one, so the shifts write R, G, B, A in this order
        // on any host.
        for (int b = 0; b < 4; ++b) px[b] = static_cast<std::uint8_t>(c >> (8 * b));
      }
    }
    auto png = edit::encode_png_rgba(256, 256, rgba);
    if (!png) return std::unexpected(EditError{"PNG_WRITE", "The page PNG could not be written."});
    std::string name = files.empty() ? fmt::format("{}.png", stem) : fmt::format("{}_t{:03x}_c{:04x}.png", stem, page, clut);
    // The name is copied here before the next line moves it away, so the two lines can't trade
    // places.
    files.push_back({key, name});
    out.pages.emplace_back(std::move(name), std::move(*png));
  }
  // No placement is passed, because each PNG shows a full page and the uvs must be divided by 256.
  out.text = write_model_obj(model.objects, std::nullopt, files, stem);
  return out;
}

EditResult<ModelFileObj> obj_for_model_file(cm::ModelFileKind kind, ByteSpan file, std::string_view stem) {
  auto loaded = cm::read_model_file(kind, file);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  ModelFileObj out;
  out.placement = texture_placement(loaded->binding);
  out.text = obj_with_texture(loaded->model.objects, out.placement, stem);
  // Moved last, after the text has been written from the model's objects.
  out.model = std::move(loaded->model);
  return out;
}

EditResult<std::optional<Bytes>> model_texture_png(cm::ModelFileKind kind, ByteSpan file) {
  auto tim = cm::model_file_texture(kind, file);
  // A missing texture is a success with an empty value; the error side is left for a failed
  // export.
  if (!tim) return std::optional<Bytes>{};
  auto png = teximport::export_tim_png(file, tim->offset, tim->row, tim->column);
  if (!png) return std::unexpected(std::move(png.error()));
  return std::optional<Bytes>(std::move(*png));
}

cm::TmdObject posed_object(const cm::TmdObject& object, const cm::Pose& pose) {
  cm::TmdObject out = object;
  for (std::size_t k = 0; k < pose.deltas.size(); ++k) {
    // Summed in 64 bits so that a large first vertex plus k can't wrap round to a low index.
    const std::uint64_t v = std::uint64_t{pose.first} + k;
    if (v >= out.vertices.size()) break;
    for (int c = 0; c < 3; ++c) {
      // Adding as unsigned values and narrowing afterwards gives the wrap without signed 16-bit
      // overflow: 32767 + 1 becomes -32768. The record's fourth value and the normals stay as they
      // were.
      out.vertices[v][c] = static_cast<std::int16_t>(static_cast<std::uint16_t>(out.vertices[v][c]) +
                                                     static_cast<std::uint16_t>(pose.deltas[k][c]));
    }
  }
  return out;
}

}  // namespace tw::core::edit::model
