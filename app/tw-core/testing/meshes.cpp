/*
 * Writes small mesh files for tests, as glTF, GLB, OBJ and MTL. GltfBuilder grows a JSON document
 * and a binary buffer side by side: adding numbers appends bytes and records a buffer view and an
 * accessor, and each add returns an index that the next layer refers to, from accessor to
 * primitive, mesh, node and scene. The buffer's own entry is left out until the asset is written,
 * since it differs between the output forms. The free functions at the end use the builder for
 * ready-made assets or print plain text.
 */
#include "tw-core/testing/meshes.hpp"

#include <cstring>

#include <fmt/format.h>

namespace tw::core::testing {
namespace {

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Finds the member or creates it; a member that is not an array is replaced by an empty one. The
// reference points into the document, so use it before changing the document again.
json::Array& array_member(json::Object& doc, const char* key) {
  json::Value* v = doc.find(key);
  if (v == nullptr || v->as_array() == nullptr) v = &doc.insert_or_assign(key, json::Array{});
  return *v->as_array();
}

// Any other name, "SCALAR" included, counts as one component.
std::size_t components(std::string_view type) {
  if (type == "VEC2") return 2;
  if (type == "VEC3") return 3;
  if (type == "VEC4") return 4;
  return 1;
}

}  // namespace

// The returned position is how other glTF objects refer to the new entry.
std::size_t GltfBuilder::push(const char* array, json::Value value) {
  auto& a = array_member(doc, array);
  a.push_back(std::move(value));
  return a.size() - 1;
}

std::size_t GltfBuilder::floats(std::span<const float> values, std::string_view type) {
  while (bin_.size() % 4 != 0) bin_.push_back(0);
  // Taken after the padding, so the view starts on a multiple of 4 and the filler bytes belong to
  // no view.
  const std::size_t offset = bin_.size();
  for (float f : values) {
    std::uint32_t bits;
    // Copies the float's bit pattern, which put_u32 then writes low byte first whatever the host's
    // byte order.
    std::memcpy(&bits, &f, 4);
    put_u32(bin_, bits);
  }
  json::Object view;
  view.insert_or_assign("buffer", 0);
  view.insert_or_assign("byteOffset", offset);
  view.insert_or_assign("byteLength", values.size() * 4);
  const std::size_t v = push("bufferViews", std::move(view));
  json::Object acc;
  acc.insert_or_assign("bufferView", v);
  acc.insert_or_assign("componentType", 5126);
  // The count is in elements, not numbers: nine floats as "VEC3" give 3, with a byteLength of 36.
  acc.insert_or_assign("count", values.size() / components(type));
  acc.insert_or_assign("type", std::string(type));
  return push("accessors", std::move(acc));
}

std::size_t GltfBuilder::integers(std::span<const std::int64_t> values, std::uint32_t component_type,
                                  std::string_view type, bool normalized) {
  while (bin_.size() % 4 != 0) bin_.push_back(0);
  const std::size_t offset = bin_.size();
  // Relies on the numeric order of the type codes: 5120 and 5121 take one byte, 5122 and 5123 two,
  // and higher ones four.
  const std::size_t size = component_type <= 5121 ? 1 : component_type <= 5123 ? 2 : 4;
  for (std::int64_t x : values) {
    // The unsigned form keeps the two's complement bits, of which the low `size` bytes are stored:
    // -2 as 5122 becomes FE FF. Higher bytes are dropped without a range check.
    const auto u = static_cast<std::uint64_t>(x);
    for (std::size_t i = 0; i < size; ++i) bin_.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
  }
  json::Object view;
  view.insert_or_assign("buffer", 0);
  view.insert_or_assign("byteOffset", offset);
  view.insert_or_assign("byteLength", values.size() * size);
  const std::size_t v = push("bufferViews", std::move(view));
  json::Object acc;
  acc.insert_or_assign("bufferView", v);
  acc.insert_or_assign("componentType", component_type);
  acc.insert_or_assign("count", values.size() / components(type));
  acc.insert_or_assign("type", std::string(type));
  if (normalized) acc.insert_or_assign("normalized", true);
  return push("accessors", std::move(acc));
}

// Target names go under extras.targetNames, a common convention, as core glTF has no field for
// them. Without names, no extras member is written.
std::size_t GltfBuilder::mesh(json::Array primitives, std::vector<std::string> target_names) {
  json::Object m;
  m.insert_or_assign("primitives", std::move(primitives));
  if (!target_names.empty()) {
    json::Array names;
    for (auto& n : target_names) names.emplace_back(std::move(n));
    json::Object extras;
    extras.insert_or_assign("targetNames", std::move(names));
    m.insert_or_assign("extras", std::move(extras));
  }
  return push("meshes", std::move(m));
}

std::size_t GltfBuilder::node(json::Object node) { return push("nodes", std::move(node)); }

std::size_t GltfBuilder::material(json::Object material) { return push("materials", std::move(material)); }

// Replaces the whole scene list, so a second call discards the roots of the first.
void GltfBuilder::scene(std::vector<std::size_t> roots) {
  json::Array nodes;
  for (auto r : roots) nodes.emplace_back(r);
  json::Object s;
  s.insert_or_assign("nodes", std::move(nodes));
  json::Array scenes;
  scenes.emplace_back(std::move(s));
  doc.insert_or_assign("scenes", std::move(scenes));
  doc.insert_or_assign("scene", 0);
}

// Works on a copy, so one builder can be written in several forms and added to afterwards. Any
// "asset" or "buffers" a test has put in `doc` is overwritten in the output.
std::string GltfBuilder::text_with_buffer(json::Value buffer) const {
  json::Object d = doc;
  json::Object asset;
  asset.insert_or_assign("version", "2.0");
  d.insert_or_assign("asset", std::move(asset));
  json::Array buffers;
  buffers.push_back(std::move(buffer));
  d.insert_or_assign("buffers", std::move(buffers));
  return json::to_text(json::Value(std::move(d)));
}

std::string GltfBuilder::gltf_data_uri() const {
  json::Object b;
  // The length of the decoded bytes, not of the longer base64 text.
  b.insert_or_assign("byteLength", bin_.size());
  b.insert_or_assign("uri", "data:application/octet-stream;base64," + base64(bin_));
  return text_with_buffer(std::move(b));
}

std::string GltfBuilder::gltf_without_uri() const {
  json::Object b;
  b.insert_or_assign("byteLength", bin_.size());
  return text_with_buffer(std::move(b));
}

std::string GltfBuilder::gltf_external(std::string_view uri) const {
  json::Object b;
  b.insert_or_assign("byteLength", bin_.size());
  b.insert_or_assign("uri", std::string(uri));
  return text_with_buffer(std::move(b));
}

// The JSON chunk has to come first in a GLB. Its byteLength is the unpadded buffer size, while the
// BIN chunk may be up to 3 bytes longer through padding.
std::vector<std::uint8_t> GltfBuilder::glb() const {
  const std::string text = gltf_without_uri();
  std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> chunks;
  chunks.emplace_back(kGlbJson, std::vector<std::uint8_t>(text.begin(), text.end()));
  chunks.emplace_back(kGlbBin, bin_);
  return glb_container(chunks);
}

// No mode is written, and glTF then takes the primitive as triangles. Extra attributes are set
// after POSITION, so a pair of that name would replace the `position` argument.
json::Object primitive(std::size_t position, std::optional<std::size_t> indices, std::optional<std::size_t> material,
                       std::vector<std::pair<std::string, std::size_t>> attributes) {
  json::Object attrs;
  attrs.insert_or_assign("POSITION", position);
  for (auto& [name, acc] : attributes) attrs.insert_or_assign(name, acc);
  json::Object p;
  p.insert_or_assign("attributes", std::move(attrs));
  if (indices) p.insert_or_assign("indices", *indices);
  if (material) p.insert_or_assign("material", *material);
  return p;
}

std::string base64(std::span<const std::uint8_t> bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes make 24 bits, cut into four groups of six from the top: 4D 61 6E gives 19, 22,
    // 5, 46, or "TWFu".
    const std::uint32_t v = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
    for (int s = 18; s >= 0; s -= 6) out.push_back(kAlphabet[(v >> s) & 63]);
  }
  // One or two bytes left over are filled up with zero bits and still give four characters: 4D
  // alone gives "TQ==", and 4D 61 gives "TWE=".
  if (const std::size_t left = bytes.size() - i; left > 0) {
    const std::uint32_t v = bytes[i] << 16 | (left == 2 ? bytes[i + 1] << 8 : 0);
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(left == 2 ? kAlphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::vector<std::uint8_t> glb_container(std::span<const std::pair<std::uint32_t, std::vector<std::uint8_t>>> chunks) {
  std::vector<std::uint8_t> out = {'g', 'l', 'T', 'F'};
  put_u32(out, 2);
  put_u32(out, 0);  // total length, patched below
  for (const auto& [type, data] : chunks) {
    // Rounds up to a multiple of 4, so 5 bytes become 8. The chunk's length field holds this
    // padded size.
    const std::size_t padded = (data.size() + 3) / 4 * 4;
    put_u32(out, static_cast<std::uint32_t>(padded));
    put_u32(out, type);
    out.insert(out.end(), data.begin(), data.end());
    // JSON is padded with spaces so that the chunk still parses as JSON; other chunks get zeros.
    out.resize(out.size() + padded - data.size(), type == kGlbJson ? ' ' : 0);
  }
  const auto total = static_cast<std::uint32_t>(out.size());
  // The total sits at bytes 8 to 11 and counts the 12-byte header too: a single 5-byte chunk gives
  // 12 + 8 + 8 = 28.
  for (int i = 0; i < 4; ++i) out[8 + i] = static_cast<std::uint8_t>(total >> (8 * i));
  return out;
}

// Both counts must be at least 1, as the texture coordinates divide by them. Each v line is
// followed by its vt line, so one number serves for both in the faces, and all corners share the
// single normal.
std::string obj_grid(std::size_t columns, std::size_t rows, std::string_view material) {
  std::string out = "# grid\nmtllib grid.mtl\n";
  for (std::size_t r = 0; r <= rows; ++r) {
    for (std::size_t c = 0; c <= columns; ++c) {
      out += fmt::format("v {} 0 {}\nvt {} {}\n", c * 16, r * 16, static_cast<double>(c) / columns,
                         static_cast<double>(r) / rows);
    }
  }
  out += "vn 0 1 0\n";
  out += fmt::format("usemtl {}\n", material);
  const std::size_t w = columns + 1;
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < columns; ++c) {
      // OBJ counts from 1. With 2 columns, row 1, column 0 has corners 4 and 5 and, one row on, 7
      // and 8, giving faces 4 5 7 and 5 8 7.
      const std::size_t a = r * w + c + 1, b = a + 1, d = a + w, e = d + 1;
      out += fmt::format("f {0}/{0}/1 {1}/{1}/1 {2}/{2}/1\nf {1}/{1}/1 {3}/{3}/1 {2}/{2}/1\n", a, b, d, e);
    }
  }
  return out;
}

GltfBuilder gltf_grid(std::size_t columns, std::size_t rows) {
  GltfBuilder g;
  std::vector<float> pos, nrm, uv;
  for (std::size_t r = 0; r <= rows; ++r) {
    for (std::size_t c = 0; c <= columns; ++c) {
      pos.insert(pos.end(), {static_cast<float>(c * 16), 0.0f, static_cast<float>(r * 16)});
      nrm.insert(nrm.end(), {0.0f, 1.0f, 0.0f});
      uv.insert(uv.end(), {static_cast<float>(c) / columns, static_cast<float>(r) / rows});
    }
  }
  std::vector<std::int64_t> idx;
  const std::size_t w = columns + 1;
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < columns; ++c) {
      // The same split as in obj_grid but counted from 0: with 2 columns, row 1, column 0 gives 3
      // 4 6 and 4 7 6.
      const auto a = static_cast<std::int64_t>(r * w + c), b = a + 1, d = a + static_cast<std::int64_t>(w), e = d + 1;
      idx.insert(idx.end(), {a, b, d, b, e, d});
    }
  }
  // The accessors must exist before the primitive, which names them by index.
  const auto p = g.floats(pos, "VEC3");
  const auto n = g.floats(nrm, "VEC3");
  const auto t = g.floats(uv, "VEC2");
  const auto i = g.integers(idx, 5125);
  json::Object mat;
  mat.insert_or_assign("name", "t010_c7fc0");
  const auto m = g.material(std::move(mat));
  json::Array prims;
  prims.emplace_back(primitive(p, i, m, {{"NORMAL", n}, {"TEXCOORD_0", t}}));
  json::Object node;
  node.insert_or_assign("mesh", g.mesh(std::move(prims)));
  g.scene({g.node(std::move(node))});
  return g;
}

// Both primitives have the same triangle in separate accessors. Target 0 moves the first along y
// but the second along z, so a target's position in the list does not mean the same shape in both.
GltfBuilder gltf_morphs() {
  GltfBuilder g;
  const float tri[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const float up[] = {0, 1, 0, 0, 1, 0, 0, 1, 0};
  const float out[] = {0, 0, 2, 0, 0, 2, 0, 0, 2};
  const auto p0 = g.floats(tri, "VEC3");
  const auto p1 = g.floats(tri, "VEC3");
  const auto t_up = g.floats(up, "VEC3");
  const auto t_out = g.floats(out, "VEC3");
  auto target = [](std::size_t acc) {
    json::Object t;
    t.insert_or_assign("POSITION", acc);
    return json::Value(std::move(t));
  };
  json::Object a = primitive(p0);
  a.insert_or_assign("targets", json::Array{target(t_up), target(t_out)});
  json::Object b = primitive(p1);
  b.insert_or_assign("targets", json::Array{target(t_out)});
  json::Array prims;
  prims.emplace_back(std::move(a));
  prims.emplace_back(std::move(b));
  json::Object node;
  node.insert_or_assign("mesh", g.mesh(std::move(prims), {"open", "smile"}));
  g.scene({g.node(std::move(node))});
  return g;
}

GltfBuilder gltf_cyclic_nodes() {
  GltfBuilder g;
  const float tri[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  json::Array prims;
  prims.emplace_back(primitive(g.floats(tri, "VEC3")));
  const auto m = g.mesh(std::move(prims));
  json::Object node;
  node.insert_or_assign("mesh", m);
  // The node is the first one pushed and so gets index 0, which makes this child the node itself.
  // Adding another node before it would break the cycle.
  node.insert_or_assign("children", json::Array{json::Value(0)});
  g.scene({g.node(std::move(node))});
  return g;
}

// Materials keep the order given, and a repeated name is written again. The image is named after
// the material, so "a" refers to a.png.
std::string mtl_text(std::span<const std::pair<std::string, bool>> materials) {
  std::string out = "# materials\n";
  for (const auto& [name, textured] : materials) {
    out += fmt::format("newmtl {}\nKd 1 1 1\n", name);
    if (textured) out += fmt::format("map_Kd {}.png\n", name);
  }
  return out;
}

}  // namespace tw::core::testing
