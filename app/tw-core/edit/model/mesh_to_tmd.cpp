/*
 * Turns an imported mesh into one TMD object with a report on the result. Vertices are scaled,
 * rounded and, if their order need not be kept, merged; each face then gets its polygon class from
 * its material, coordinates, normals and colours and is packed into 32-bit words. The vertex table
 * must be finished before the faces, since these refer to it by 16-bit index, and normals are
 * gathered and shared as the faces are packed. When an old object is given and the order is kept,
 * its smooth-shaded faces supply colours that the mesh could not carry.
 */
#include "tw-core/edit/model/mesh_to_tmd.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <fmt/format.h>

namespace tw::core::edit::model {
namespace {

namespace tmd = ::tw::core::model;
using meshin::MeshFace;
using meshin::MeshMaterial;
using tmd::Rgb;

constexpr Rgb kNeutral = {0x80, 0x80, 0x80};

// Nearest whole number (halves away from zero) clamped to 16 signed bits; a
// value that is not a number becomes 0.
std::int16_t to_i16(float v) {
  // Only not-a-number differs from itself.
  if (!(v == v)) return 0;
  const float r = std::round(v);
  // The limits are tested before the cast because converting a float outside the integer's range
  // is undefined; infinities end here too.
  if (r <= -32768.0f) return -32768;
  if (r >= 32767.0f) return 32767;
  return static_cast<std::int16_t>(r);
}

std::uint64_t key3(std::int16_t x, std::int16_t y, std::int16_t z) {
  // Each part goes through an unsigned 16-bit type first, so a negative value such as -1 becomes
  // 0xFFFF and does not spread into its neighbours. Different triples therefore get different
  // keys.
  return static_cast<std::uint64_t>(static_cast<std::uint16_t>(x)) << 32 |
         static_cast<std::uint64_t>(static_cast<std::uint16_t>(y)) << 16 | static_cast<std::uint16_t>(z);
}

std::uint8_t colour_channel(float c) {
  // Written as a negation so that not-a-number also gives 0. Above that, 0.5 gives 127.5 and
  // rounds to 128, and anything over 1 gives 255.
  if (!(c > 0)) return 0;
  return static_cast<std::uint8_t>(std::round(std::min(c, 1.0f) * 255.0f));
}

int hex_digit(char c) {
  // Accepts lower case only; own_page() folds the name first.
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The page and colour table a name like "t01f_c7fc0…" names for itself.
std::optional<std::pair<std::uint16_t, std::uint16_t>> own_page(const MeshMaterial* m) {
  // Only the first ten characters matter, so endings such as "_st" are allowed. "t01f_c7fc0" gives
  // page 0x01F and colour table 0x7FC0; a wrong letter or a digit that is not hexadecimal means
  // the name gives no page.
  if (m == nullptr || m->name.size() < 10) return std::nullopt;
  std::string n = m->name.substr(0, 10);
  for (char& c : n) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (n[0] != 't' || n[4] != '_' || n[5] != 'c') return std::nullopt;
  int tpage = 0, clut = 0;
  for (int i = 1; i <= 3; ++i) {
    if (hex_digit(n[i]) < 0) return std::nullopt;
    tpage = tpage * 16 + hex_digit(n[i]);
  }
  for (int i = 6; i <= 9; ++i) {
    if (hex_digit(n[i]) < 0) return std::nullopt;
    clut = clut * 16 + hex_digit(n[i]);
  }
  return std::pair{static_cast<std::uint16_t>(tpage), static_cast<std::uint16_t>(clut)};
}

// The hash depends on order, which works because the keys are sorted first.
struct VectorHash {
  std::size_t operator()(const std::vector<std::uint16_t>& v) const {
    std::size_t h = v.size();
    for (auto x : v) h = h * 1000003u ^ x;
    return h;
  }
};

// Sorting makes the key independent of winding and starting corner: (2,0,1) and (0,1,2) both give
// (0,1,2).
std::vector<std::uint16_t> sorted_key(const tmd::TmdFace& f) {
  std::vector<std::uint16_t> k(f.vertex_index.begin(), f.vertex_index.begin() + f.vertex_count);
  std::sort(k.begin(), k.end());
  return k;
}

// Words of each polygon class: (textured, lit, smooth, per-vertex colour) →
// triangle and quad counts and olen.
struct ClassSize {
  std::uint32_t words_tri, words_quad, olen_tri, olen_quad;
};
// The word counts must agree with what the packing code below writes. A lit, flat, textured
// triangle has 3 texture and 2 index words, so 5; an unlit, textured quad with a colour per vertex
// has 4 texture, 4 colour and 2 index words, so 10.
ClassSize class_size(bool lit, bool smooth, bool textured, bool per_vertex) {
  if (lit) {
    if (!smooth) {
      if (textured) return {5, 7, 7, 9};
      return per_vertex ? ClassSize{5, 7, 6, 8} : ClassSize{3, 4, 4, 5};
    }
    if (textured) return {6, 8, 9, 12};
    return per_vertex ? ClassSize{6, 8, 6, 8} : ClassSize{4, 5, 6, 8};
  }
  if (textured) return per_vertex ? ClassSize{8, 10, 9, 12} : ClassSize{6, 7, 7, 9};
  return per_vertex ? ClassSize{5, 6, 6, 8} : ClassSize{3, 3, 4, 5};
}

}  // namespace

EditResult<ConvertedMesh> convert_mesh_to_tmd(const meshin::ImportedMesh& mesh,
                                              const std::optional<tmd::TextureBinding>& binding,
                                              const ImportOptions& options, const tmd::TmdObject* old_object) {
  ConvertedMesh out;
  ImportReport& report = out.report;
  tmd::TmdObject& object = out.object;

  // 1. Old faces: colours per old vertex, and the faces by their vertex sets.
  std::vector<tmd::TmdFace> old_faces;
  std::optional<std::vector<Rgb>> old_colours;
  std::unordered_map<std::vector<std::uint16_t>, std::size_t, VectorHash> old_index;
  // Old indices name the same vertices as the new ones only when the order was kept.
  if (mesh.keep_vertex_order && old_object != nullptr) {
    for (const auto& p : old_object->primitives) old_faces.push_back(tmd::decode_tmd_primitive(p));
    std::vector<bool> set;
    for (std::size_t i = 0; i < old_faces.size(); ++i) {
      const auto& f = old_faces[i];
      if (f.kind == tmd::TmdFaceKind::Undecodable || !f.gouraud) continue;
      if (!old_colours) {
        old_colours.emplace(old_object->vertices.size(), kNeutral);
        set.assign(old_object->vertices.size(), false);
      }
      for (std::size_t k = 0; k < f.vertex_count && k < 4; ++k) {
        const auto v = f.vertex_index[k];
        // The first smooth-shaded face to use a vertex sets its colour here; later faces may hold
        // another colour for it, which the restore step deals with.
        if (v < set.size() && !set[v]) {
          (*old_colours)[v] = f.colours[k];
          set[v] = true;
        }
      }
      // When several old faces share a vertex set, the first one stays in the index.
      old_index.try_emplace(sorted_key(f), i);
    }
  }

  // 2. Vertices.
  std::vector<std::uint16_t> vertex_of(mesh.positions.size());
  {
    std::unordered_map<std::uint64_t, std::size_t> merged;
    std::vector<tmd::TmdRecord> vertices;
    for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
      const auto& p = mesh.positions[i];
      // The y axis is turned over here and for the normals below, so both must change together.
      const std::int16_t x = to_i16(p[0] * options.scale), y = to_i16(-p[1] * options.scale),
                         z = to_i16(p[2] * options.scale);
      for (auto c : {x, y, z}) {
        if (c < -4096 || c > 4096) report.large = true;
      }
      std::size_t index = vertices.size();
      if (!mesh.keep_vertex_order) {
        // Merging compares the rounded values: at scale 1, positions at 0.2 and 0.4 both become 0
        // and share one vertex.
        auto [it, fresh] = merged.try_emplace(key3(x, y, z), vertices.size());
        index = it->second;
        if (!fresh) {
          vertex_of[i] = static_cast<std::uint16_t>(index);
          continue;
        }
      }
      vertices.push_back({x, y, z, 0});
      vertex_of[i] = static_cast<std::uint16_t>(index);  // checked below before any use
    }
    if (vertices.size() >= tmd::kTmdMaxRecords) {
      return edit_error("MODEL_TOO_BIG", "{} vertices; indices are 16-bit.", vertices.size());
    }
    object.vertices = std::move(vertices);
  }
  // Copied, not moved, because the face loop still reads the local table.
  out.vertex_of = vertex_of;

  // 3. Faces.
  std::unordered_map<std::uint64_t, std::uint16_t> normal_index;
  for (std::size_t fi = 0; fi < mesh.faces.size(); ++fi) {
    const MeshFace& face = mesh.faces[fi];
    const std::size_t n = std::min<std::size_t>(face.corners.size(), 4);
    // Faces with fewer than three corners are skipped without being counted as dropped, and
    // corners after the fourth are ignored.
    if (n < 3) continue;
    std::array<std::uint16_t, 4> vtx{};
    // Each corner position must be a valid index into `mesh.positions`; it is used here without a
    // check.
    for (std::size_t k = 0; k < n; ++k) vtx[k] = vertex_of[face.corners[k].position];
    // Merging can fold two corners of a face into one vertex, and such a face is dropped. With the
    // order kept nothing is merged, so repeated indices are left as they came.
    if (!mesh.keep_vertex_order) {
      bool repeat = false;
      for (std::size_t a = 0; a < n; ++a) {
        for (std::size_t b = a + 1; b < n; ++b) repeat = repeat || vtx[a] == vtx[b];
      }
      if (repeat) {
        ++report.dropped;
        continue;
      }
    }
    const MeshMaterial* material =
        face.material && *face.material < mesh.materials.size() ? &mesh.materials[*face.material] : nullptr;

    bool all_uv = true, all_normals = true;
    for (std::size_t k = 0; k < n; ++k) {
      all_uv = all_uv && face.corners[k].uv.has_value();
      all_normals = all_normals && face.corners[k].normal.has_value();
    }
    const auto named = own_page(material);
    // A name that gives its own page needs only coordinates on all corners. Otherwise a binding
    // must exist as well, and the material, if there is one, must be marked as textured.
    const bool textured = named ? all_uv : all_uv && binding && (material == nullptr || material->textured);
    const bool semi = material != nullptr && material->semi_transparent;
    // One corner without a normal makes the whole face unlit.
    const bool lit = options.lighting == Lighting::Auto && all_normals;

    std::array<Rgb, 4> colours{};
    const bool material_colour = material != nullptr && material->colour.has_value();
    for (std::size_t k = 0; k < n; ++k) {
      if (material_colour) {
        colours[k] = *material->colour;
      } else if (const auto& c = face.corners[k].colour) {
        colours[k] = {colour_channel((*c)[0]), colour_channel((*c)[1]), colour_channel((*c)[2])};
      } else {
        colours[k] = kNeutral;
      }
    }

    // 7. Colour restore from the matching old face.
    if (old_colours && !old_index.empty() && !material_colour) {
      std::vector<std::uint16_t> key(vtx.begin(), vtx.begin() + static_cast<std::ptrdiff_t>(n));
      std::sort(key.begin(), key.end());
      const tmd::TmdFace* match = nullptr;
      // The face with the same number is tried first, because old faces with equal vertex sets
      // cannot be told apart through the index.
      if (fi < old_faces.size()) {
        const auto& same = old_faces[fi];
        if (same.kind != tmd::TmdFaceKind::Undecodable && same.gouraud && same.vertex_count == n &&
            sorted_key(same) == key) {
          match = &same;
        }
      }
      if (match == nullptr) {
        if (auto it = old_index.find(key); it != old_index.end()) match = &old_faces[it->second];
      }
      if (match != nullptr) {
        for (std::size_t k = 0; k < n; ++k) {
          const auto v = vtx[k];
          if (v >= old_colours->size() || colours[k] != (*old_colours)[v]) continue;
          for (std::size_t j = 0; j < match->vertex_count && j < 4; ++j) {
            if (match->vertex_index[j] == v) {
              colours[k] = match->colours[j];
              break;
            }
          }
        }
      }
    }

    bool per_vertex = false;
    // The material can ask for a colour per vertex even where all corners are equal; otherwise
    // differing corners decide.
    if (material != nullptr && material->vertex_colours && !material_colour) {
      per_vertex = true;
    } else {
      for (std::size_t k = 1; k < n; ++k) per_vertex = per_vertex || colours[k] != colours[0];
    }

    // 9. Normals.
    std::array<std::uint16_t, 4> nrm{};
    bool smooth = false;
    if (lit) {
      for (std::size_t k = 0; k < n; ++k) {
        auto v = *face.corners[k].normal;
        const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // Only normals that are clearly too long are shortened, so (0,0,2) becomes (0,0,1) and is
        // stored with z 4096. Shorter ones keep their length.
        if (len > 1.002f) v = {v[0] / len, v[1] / len, v[2] / len};
        const std::int16_t x = to_i16(v[0] * 4096.0f), y = to_i16(-v[1] * 4096.0f), z = to_i16(v[2] * 4096.0f);
        // The size is read before the new normal is added, so it is that normal's index.
        auto [it, fresh] = normal_index.try_emplace(key3(x, y, z), static_cast<std::uint16_t>(object.normals.size()));
        if (fresh) {
          if (object.normals.size() >= tmd::kTmdMaxRecords) {
            return edit_error("MODEL_TOO_BIG", "{} normals; indices are 16-bit.", object.normals.size() + 1);
          }
          object.normals.push_back({x, y, z, 0});
        }
        nrm[k] = it->second;
      }
      // Corners with different normals need smooth shading even if the material does not ask for
      // it, since a flat face stores just one.
      smooth = material != nullptr && material->smooth;
      for (std::size_t k = 1; k < n; ++k) smooth = smooth || nrm[k] != nrm[0];
    }

    // 10. Class and the console's corner order.
    const bool quad = n == 4;
    // The bits add up by feature: a lit, smooth, textured quad is 0x20 + 0x08 + 0x04 + 0x10 =
    // 0x3C. For unlit faces 0x10 means a colour per vertex instead of smooth normals.
    std::uint8_t mode = 0x20;
    if (quad) mode |= 0x08;
    if (textured) mode |= 0x04;
    if (semi) mode |= 0x02;
    std::uint8_t flag = 0;
    if (lit) {
      if (smooth) mode |= 0x10;
      if (!textured && per_vertex) flag = 0x04;
    } else {
      mode |= 0x01;
      if (per_vertex) mode |= 0x10;
      flag = 0x01;
    }
    // Mesh quads run round the edge, while the console draws a quad as two triangles sharing its
    // second and third corners. Swapping the last two corners makes that shared edge a diagonal;
    // without it the quad would cross itself.
    static constexpr std::size_t kQuadOrder[] = {0, 1, 3, 2}, kTriOrder[] = {0, 1, 2};
    const std::size_t* order = quad ? kQuadOrder : kTriOrder;

    tmd::TmdPrimitive prim;
    prim.mode = mode;
    prim.flag = flag;
    auto& words = prim.words;

    // 11–12. Texture words.
    if (textured) {
      // The default is the whole 256 by 256 page. A named page uses the binding's rectangle only
      // if both page and colour table match.
      std::uint16_t tpage = 0, clut = 0, ou = 0, ov = 0, w = 256, h = 256;
      if (named) {
        tpage = named->first;
        clut = named->second;
        if (binding && binding->tpage == tpage && binding->clut == clut) {
          ou = binding->origin_u, ov = binding->origin_v, w = binding->width, h = binding->height;
        }
      } else {
        // The binding is present here, because a face without a named page counts as textured only
        // with one.
        tpage = binding->tpage, clut = binding->clut;
        ou = binding->origin_u, ov = binding->origin_v, w = binding->width, h = binding->height;
      }
      for (std::size_t j = 0; j < n; ++j) {
        const auto& uv = *face.corners[order[j]].uv;
        // The vertical coordinate is turned over, as image rows count downwards.
        const float a = uv[0], b = 1.0f - uv[1];
        auto axis = [](float t, std::uint16_t size) -> std::int64_t {
          const double f = std::floor(static_cast<double>(static_cast<float>(size) * t));
          std::int64_t u = static_cast<std::int64_t>(std::clamp(f, -1e12, 1e12));
          // A coordinate of exactly 1 would land one texel past the edge: with size 64 it gives 64
          // and is pulled back to 63. Values outside 0 to 1 are left alone, so 1.5 gives 96.
          if (t >= 0 && t <= 1 && u > size - 1) u = size - 1;
          return u;
        };
        const std::int64_t U = axis(a, w) + ou, V = axis(b, h) + ov;
        std::uint32_t tu, tv;
        if (U >= 0 && U <= 255 && V >= 0 && V <= 255) {
          tu = static_cast<std::uint32_t>(U), tv = static_cast<std::uint32_t>(V);
        } else {
          // Counted per corner, not per face. Texture coordinates are stored as single bytes, so a
          // position of 300 becomes 255 and a negative one 0.
          ++report.clamped_uvs;
          auto clamp_texel = [](float v) -> std::uint32_t {
            if (!(v > 0)) return 0;
            return v >= 255.0f ? 255u : static_cast<std::uint32_t>(v);
          };
          tu = clamp_texel(static_cast<float>(w) * a + static_cast<float>(ou));
          tv = clamp_texel(static_cast<float>(h) * b + static_cast<float>(ov));
        }
        // The upper half of the first word carries the colour table and that of the second the
        // page; later words leave it zero.
        const std::uint32_t high = j == 0 ? clut : j == 1 ? tpage : 0;
        words.push_back(tu | tv << 8 | high << 16);
      }
    }
    // Colour words.
    if (!(lit && textured)) {
      const std::size_t count = per_vertex ? n : 1;
      for (std::size_t j = 0; j < count; ++j) {
        const Rgb& c = colours[order[j]];
        std::uint32_t word = c[0] | c[1] << 8 | c[2] << 16;
        // Without texture words, the first colour word also carries the mode in its top byte.
        if (j == 0 && !textured) word |= static_cast<std::uint32_t>(mode) << 24;
        words.push_back(word);
      }
    }
    // Index words.
    auto v_at = [&](std::size_t j) -> std::uint32_t { return vtx[order[j]]; };
    if (lit && smooth) {
      // Each smooth corner pairs its normal in the low half with its vertex in the high half.
      for (std::size_t j = 0; j < n; ++j) words.push_back(nrm[order[j]] | v_at(j) << 16);
    } else if (lit) {
      // A flat face writes one normal beside the first vertex, then the remaining vertices in
      // pairs, so a quad takes three words.
      words.push_back(nrm[order[0]] | v_at(0) << 16);
      words.push_back(v_at(1) | v_at(2) << 16);
      if (quad) words.push_back(v_at(3));
    } else {
      words.push_back(v_at(0) | v_at(1) << 16);
      words.push_back(v_at(2) | (quad ? v_at(3) << 16 : 0u));
    }

    // 13. The class's sizes.
    const auto size = class_size(lit, smooth, textured, per_vertex);
    const std::uint32_t expected = quad ? size.words_quad : size.words_tri;
    prim.olen = static_cast<std::uint8_t>(quad ? size.olen_quad : size.olen_tri);
    // Guards against the packing above and the size table drifting apart when one of them is
    // edited.
    if (words.size() != expected) {
      return edit_error("MODEL_ENCODE", "Class {:02X}{:02X} wrote {} words, expected {}.", mode, flag, words.size(),
                        expected);
    }
    ++report.classes[fmt::format("{:02X}{:02X}", mode, flag)];
    ++(quad ? report.quads : report.triangles);
    object.primitives.push_back(std::move(prim));
  }

  // Reached when every face was dropped or skipped, as well as when there were none.
  if (object.primitives.empty()) return edit_error("MESH_EMPTY", "No usable faces.");
  object.scale = 0;
  tmd::TmdModel model;
  // The object is copied into a temporary model for the statistics, since the original is returned
  // in `out`.
  model.objects.push_back(object);
  const auto stats = tmd::tmd_model_stats(model);
  report.sizes = {stats.vertices, stats.normals, stats.primitives, stats.bytes, stats.work_bytes};
  return out;
}

}  // namespace tw::core::edit::model
