// glTF 2.0 (JSON text or the GLB container) flattened into one mesh: every
// mesh the scene's node tree places, in world space, with morph targets as
// shape keys.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "tw-core/edit/meshin/beside_file.hpp"
#include "tw-core/edit/meshin/mesh_file.hpp"
#include "tw-core/json/value.hpp"

namespace tw::core::edit::meshin {
namespace {

using json::Value;
using Mat4 = std::array<float, 16>;  // column-major: (row r, column c) at 4c + r

// Both constants are compared with the little-endian type word in a GLB chunk header; a chunk of
// another type is stepped over.
constexpr std::uint32_t kChunkJson = 0x4E4F534A;
constexpr std::uint32_t kChunkBin = 0x004E4942;
constexpr std::uint32_t kModeTriangles = 4;
// Node visits, and stack entries pushed, before the walk is taken to loop.
constexpr std::size_t kVisitCap = 10000;

constexpr Mat4 kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Reads four bytes as a little-endian number, whatever the host's byte order. Nothing is checked
// here, so the caller must make sure that at + 4 lies within b. The casts come before the shifts
// because a byte promoted to int and shifted by 24 could reach the sign bit.
std::uint32_t u32_at(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Index values are non-negative whole JSON numbers; anything else is absent.
std::optional<std::uint64_t> whole(const Value* v) {
  if (v == nullptr) return std::nullopt;
  return v->as_u64();
}

// Lets callers loop over an optional member: a missing one, or one that is not an array, acts as
// an empty list. The reference points into the JSON tree or to the static below, so it holds only
// while that tree stands unchanged.
const json::Array& array_or_empty(const Value* v) {
  static const json::Array empty;
  if (v == nullptr || v->as_array() == nullptr) return empty;
  return *v->as_array();
}

// RFC 6901 lookup.
const Value* pointer(const Value& root, std::string_view ptr) { return root.at_pointer(ptr); }

// The number entries of an array member, in order; others skipped.
std::vector<float> numbers_of(const Value* v) {
  std::vector<float> out;
  for (const auto& e : array_or_empty(v)) {
    if (auto f = e.as_f64()) out.push_back(static_cast<float>(*f));
  }
  return out;
}

// Returns a · b, which applies b first and then a. The walk relies on this when it puts a node's
// local matrix to the right of its parent's.
Mat4 multiply(const Mat4& a, const Mat4& b) {
  Mat4 out{};
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      float sum = a[r] * b[4 * c];
      for (int k = 1; k < 4; ++k) sum = sum + a[4 * k + r] * b[4 * c + k];
      out[4 * c + r] = sum;
    }
  }
  return out;
}

// With w = 1 the vector is a point and the translation in m[12] to m[14] is added; with w = 0 it
// is a direction or an offset and the translation drops out. The matrix's bottom row is not used.
Vec3 transform(const Mat4& m, float x, float y, float z, float w) {
  Vec3 out{};
  for (int i = 0; i < 3; ++i) out[i] = m[i] * x + m[4 + i] * y + m[8 + i] * z + m[12 + i] * w;
  return out;
}

struct Accessor {
  std::vector<float> values;  // element by element
  std::size_t components = 1;
};

// The parsed JSON with the bytes of its buffers. accessors and views point into root, or to the
// shared empty array, so root must have its final value before they are set and must not be
// replaced afterwards.
struct Document {
  Value root;
  const json::Array* accessors = nullptr;
  const json::Array* views = nullptr;
  std::vector<std::vector<std::uint8_t>> buffers;
};

bool add_overflows(std::uint64_t a, std::uint64_t b, std::uint64_t& out) { return __builtin_add_overflow(a, b, &out); }
bool mul_overflows(std::uint64_t a, std::uint64_t b, std::uint64_t& out) { return __builtin_mul_overflow(a, b, &out); }

// Decodes one accessor to floats: element shape, component type, buffer view, bounds, then values.
// Offsets and counts come from the file, so no value is read until the whole extent is known to
// fit. A missing count gives no elements, a missing type one component, and a missing
// componentType floats.
EditResult<Accessor> read_accessor(const Document& doc, std::uint64_t index) {
  if (index >= doc.accessors->size()) return edit_error("GLTF_BAD", "No accessor {}.", index);
  const Value& acc = (*doc.accessors)[index];
  std::uint64_t count = whole(acc.find("count")).value_or(0);
  Accessor out;
  if (const Value* type = acc.find("type"); type != nullptr && type->as_string() != nullptr) {
    const std::string& t = *type->as_string();
    if (t == "SCALAR") out.components = 1;
    else if (t == "VEC2") out.components = 2;
    else if (t == "VEC3") out.components = 3;
    else if (t == "VEC4") out.components = 4;
    else return edit_error("GLTF_BAD", "Accessor type {} is not supported.", t);
  }
  std::uint64_t component_type = 5126;
  if (const Value* ct = acc.find("componentType"); ct != nullptr && ct->is_number()) {
    // A number such as -1 is not a valid code, but the message still shows it as the file has it.
    auto u = ct->as_u64();
    if (!u) {
      std::string shown = ct->as_i64() ? std::to_string(*ct->as_i64()) : fmt::format("{}", ct->as_f64().value_or(0));
      return edit_error("GLTF_BAD", "Component type {} is not supported.", shown);
    }
    component_type = *u;
  }
  std::size_t size = 0;
  switch (component_type) {
    case 5120: case 5121: size = 1; break;
    case 5122: case 5123: size = 2; break;
    case 5125: case 5126: size = 4; break;
    default: return edit_error("GLTF_BAD", "Component type {} is not supported.", component_type);
  }
  const bool* norm = acc.find("normalized") ? acc.find("normalized")->as_bool() : nullptr;
  const bool normalized = norm != nullptr && *norm;
  auto view_index = whole(acc.find("bufferView"));
  if (!view_index) return edit_error("GLTF_BAD", "Sparse or empty accessors are not supported.");
  if (*view_index >= doc.views->size()) return edit_error("GLTF_BAD", "No buffer view {}.", *view_index);
  const Value& view = (*doc.views)[*view_index];
  auto buffer_index = whole(view.find("buffer")).value_or(0);
  if (buffer_index >= doc.buffers.size()) return edit_error("GLTF_BAD", "Missing buffer.");
  const auto& buffer = doc.buffers[buffer_index];

  const std::uint64_t element = size * out.components;
  // A stride of 0 is no stride (tightly packed): every element would
  // otherwise read the same bytes, and a vast count would fit any buffer.
  std::uint64_t stride = whole(view.find("byteStride")).value_or(0);
  if (stride == 0) stride = element;
  // The whole extent is checked against the buffer before any memory is
  // taken for the values, so a count beyond the buffer costs nothing.
  std::uint64_t start = 0, end = 0, span = 0;
  bool past = add_overflows(whole(view.find("byteOffset")).value_or(0), whole(acc.find("byteOffset")).value_or(0), start);
  // The last element needs only its own bytes, not a full stride, so the end is start + (count -
  // 1) * stride + element. Three packed VEC3 floats end at 2 * 12 + 12 = 36; a count of 4 would
  // need 48. The chain stops at the first overflow, before a wrapped value can be compared.
  if (!past && count > 0) {
    past = mul_overflows(count - 1, stride, span) || add_overflows(start, span, end) ||
           add_overflows(end, element, end) || end > buffer.size();
  }
  if (past) return edit_error("GLTF_BAD", "An accessor runs past its buffer.");

  // The product cannot wrap: the stride is at least 1, so a count that passed the check is no
  // larger than the buffer.
  out.values.resize(static_cast<std::size_t>(count * out.components));
  const std::uint8_t* base = buffer.data();
  std::size_t k = 0;
  for (std::uint64_t e = 0; e < count; ++e) {
    const std::uint8_t* p = base + start + e * stride;
    for (std::size_t j = 0; j < out.components; ++j, p += size) {
      float v = 0;
      switch (component_type) {
        case 5120: {
          float x = static_cast<float>(static_cast<std::int8_t>(p[0]));
          // -128 / 127 is a little below -1, so the result is held at -1.
          v = normalized ? std::max(x / 127.0f, -1.0f) : x;
          break;
        }
        case 5121: v = normalized ? static_cast<float>(p[0]) / 255.0f : static_cast<float>(p[0]); break;
        case 5122: {
          // The bytes join as an int from 0 to 65535 and the cast brings back the sign: FF FF is
          // 65535, then -1.
          float x = static_cast<float>(static_cast<std::int16_t>(p[0] | p[1] << 8));
          v = normalized ? std::max(x / 32767.0f, -1.0f) : x;
          break;
        }
        case 5123: {
          float x = static_cast<float>(static_cast<std::uint16_t>(p[0] | p[1] << 8));
          v = normalized ? x / 65535.0f : x;
          break;
        }
        case 5125: v = static_cast<float>(u32_at({p, 4}, 0)); break;
        default: {
          std::uint32_t bits = u32_at({p, 4}, 0);
          std::memcpy(&v, &bits, 4);
          // Not-a-number and infinity have no place in a model: no
          // conversion of them to the game's integers is defined.
          if (!std::isfinite(v)) {
            return edit_error("GLTF_BAD", "Accessor {} holds {} at element {}, not a finite number.", index, v, e);
          }
        }
      }
      out.values[k++] = v;
    }
  }
  return out;
}

// A float index to a whole number: negative and not-a-number become 0,
// fractions are cut off, and values past the range saturate.
std::uint64_t to_index(float f) {
  // A negated comparison, because not-a-number compares false with everything and so ends here
  // too.
  if (!(f > 0)) return 0;
  // The bound is 2^64. Converting a float at or above it to a 64-bit integer is undefined, so it
  // is caught before the cast.
  if (f >= 18446744073709551616.0f) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(f);
}

// Walks the node tree and gathers the geometry in mesh_. run() is for one call, since it moves
// mesh_ out at the end. An error in a step ends the whole read, so a partly filled mesh is not
// returned.
class Walker {
 public:
  explicit Walker(Document& doc) : doc_(doc) {}

  EditResult<ImportedMesh> run() {
    const Value& root = doc_.root;
    const json::Array& nodes = array_or_empty(root.find("nodes"));
    meshes_ = &array_or_empty(root.find("meshes"));
    // One entry is added per glTF material, in file order, so a primitive's material index fits
    // this list.
    for (const auto& m : array_or_empty(root.find("materials"))) {
      const Value* name = m.find("name");
      MeshMaterial mat = parse_material_name(name && name->as_string() ? *name->as_string() : std::string{});
      if (pointer(m, "/pbrMetallicRoughness/baseColorTexture") != nullptr) mat.textured = true;
      if (const Value* mode = m.find("alphaMode"); mode && mode->as_string() && *mode->as_string() == "BLEND") {
        mat.semi_transparent = true;
      }
      mesh_.materials.push_back(std::move(mat));
    }

    struct Entry {
      std::uint64_t node;
      Mat4 parent;
    };
    std::vector<Entry> stack;
    // Counts the pushes of the whole walk and never goes down, so a node that lists itself
    // thousands of times is refused before the stack outgrows the cap.
    std::size_t pushed = 0;
    auto push = [&](std::uint64_t node, const Mat4& parent) -> bool {
      if (++pushed > kVisitCap) return false;
      stack.push_back({node, parent});
      return true;
    };
    const std::uint64_t scene = whole(root.find("scene")).value_or(0);
    // A missing scene number means scene 0. If the path leads to no array, every node becomes a
    // root, and a child is then also placed once without its parent.
    const Value* roots = pointer(root, fmt::format("/scenes/{}/nodes", scene));
    if (roots != nullptr && roots->as_array() != nullptr) {
      for (const auto& r : *roots->as_array()) {
        if (auto i = r.as_u64(); i && !push(*i, kIdentity)) return edit_error("GLTF_BAD", "The node tree loops.");
      }
    } else {
      for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (!push(i, kIdentity)) return edit_error("GLTF_BAD", "The node tree loops.");
      }
    }
    std::size_t visits = 0;
    while (!stack.empty()) {
      // Copied, not referenced: the pop ends the entry's life, and the pushes below may move the
      // stack's storage.
      Entry entry = stack.back();
      stack.pop_back();
      if (++visits > kVisitCap) return edit_error("GLTF_BAD", "The node tree loops.");
      if (entry.node >= nodes.size()) return edit_error("GLTF_BAD", "No node {}.", entry.node);
      const Value& node = nodes[entry.node];
      auto local = local_matrix(node);
      if (!local) return std::unexpected(std::move(local.error()));
      const Mat4 world = multiply(entry.parent, *local);
      // Children wait on the stack while this node's own mesh is read below, so a parent's
      // geometry comes before its children's.
      for (const auto& c : array_or_empty(node.find("children"))) {
        if (auto i = c.as_u64(); i && !push(*i, world)) return edit_error("GLTF_BAD", "The node tree loops.");
      }
      if (auto mesh = whole(node.find("mesh"))) {
        if (*mesh >= meshes_->size()) return edit_error("GLTF_BAD", "No mesh {}.", *mesh);
        const Value& m = (*meshes_)[*mesh];
        for (const auto& prim : array_or_empty(m.find("primitives"))) {
          if (auto r = primitive(m, prim, world); !r) return std::unexpected(std::move(r.error()));
        }
      }
    }
    if (mesh_.faces.empty()) return edit_error("MESH_EMPTY", "The glTF has no triangles.");
    // Primitives with fewer targets leave some keys short. The zeros give each key one offset per
    // position.
    for (auto& key : mesh_.shape_keys) key.resize(mesh_.positions.size(), Vec3{0, 0, 0});
    mesh_.keep_vertex_order = false;
    return std::move(mesh_);
  }

 private:
  // Builds the node's own transform. A matrix member wins even beside translation, rotation or
  // scale, and one without exactly 16 numbers acts as the identity. Otherwise the result is T · R
  // · S, with defaults for absent parts.
  static EditResult<Mat4> local_matrix(const Value& node) {
    if (const Value* m = node.find("matrix")) {
      auto n = numbers_of(m);
      if (n.size() != 16) return kIdentity;
      Mat4 out{};
      std::copy(n.begin(), n.end(), out.begin());
      return out;
    }
    float t[3] = {0, 0, 0}, q[4] = {0, 0, 0, 1}, s[3] = {1, 1, 1};
    // A transform array too short to fill its values has no sound reading.
    struct Part {
      const char* key;
      float* out;
      std::size_t size;
    };
    for (auto [key, out, size] : {Part{"translation", t, 3}, Part{"rotation", q, 4}, Part{"scale", s, 3}}) {
      const Value* v = node.find(key);
      if (v == nullptr || v->as_array() == nullptr) continue;
      auto n = numbers_of(v);
      if (n.size() < size) return edit_error("GLTF_BAD", "A node's {} needs {} numbers.", key, size);
      std::copy_n(n.begin(), size, out);
    }
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    Mat4 m{};
    // Each of the first three columns is a column of the quaternion's rotation matrix times one
    // scale factor. For a quarter turn about Z (z = w = 0.7071) and a scale of 2, m[0] is 2 * (1 -
    // 2 * 0.5) = 0 and m[1] is 2 * (2 * 0.5) = 2, so the x axis becomes (0, 2, 0).
    m[0] = s[0] * (1 - 2 * (y * y + z * z));
    m[1] = s[0] * (2 * (x * y + z * w));
    m[2] = s[0] * (2 * (x * z - y * w));
    m[4] = s[1] * (2 * (x * y - z * w));
    m[5] = s[1] * (1 - 2 * (x * x + z * z));
    m[6] = s[1] * (2 * (y * z + x * w));
    m[8] = s[2] * (2 * (x * z + y * w));
    m[9] = s[2] * (2 * (y * z - x * w));
    m[10] = s[2] * (1 - 2 * (x * x + y * y));
    m[12] = t[0];
    m[13] = t[1];
    m[14] = t[2];
    m[15] = 1;
    return m;
  }

  // Appends one primitive to mesh_: positions, then shape keys, then faces. File indices count
  // from 0 in each primitive; base shifts them to where its vertices start in the shared list.
  // mesh serves only for the target names.
  EditResult<void> primitive(const Value& mesh, const Value& prim, const Mat4& world) {
    if (auto mode = whole(prim.find("mode")); mode && *mode != kModeTriangles) {
      return edit_error("GLTF_BAD", "Only triangle primitives can become a model (export triangles, not lines or strips).");
    }
    auto pos_index = whole(pointer(prim, "/attributes/POSITION"));
    if (!pos_index) return edit_error("GLTF_BAD", "A primitive has no POSITION.");
    auto pos = read_accessor(doc_, *pos_index);
    if (!pos) return std::unexpected(std::move(pos.error()));
    const std::size_t n = pos->values.size() / 3;
    std::optional<Accessor> normal, uv, colour;
    for (auto [ptr, out] : {std::pair{"/attributes/NORMAL", &normal}, std::pair{"/attributes/TEXCOORD_0", &uv},
                            std::pair{"/attributes/COLOR_0", &colour}}) {
      if (auto i = whole(pointer(prim, ptr))) {
        auto a = read_accessor(doc_, *i);
        if (!a) return std::unexpected(std::move(a.error()));
        *out = std::move(*a);
      }
    }
    // Attribute lists shorter than the positions have no sound reading.
    if (normal && normal->values.size() / 3 < n) {
      return edit_error("GLTF_BAD", "A primitive's NORMAL has fewer elements than its POSITION.");
    }
    if (uv && uv->values.size() / 2 < n) {
      return edit_error("GLTF_BAD", "A primitive's TEXCOORD_0 has fewer elements than its POSITION.");
    }
    // Counting elements is not enough: three VEC2 colours cover three vertices but have no blue.
    if (colour && (colour->components < 3 || colour->values.size() / colour->components < n)) {
      return edit_error("GLTF_BAD", "A primitive's COLOR_0 needs red, green and blue for every vertex.");
    }

    const std::size_t base = mesh_.positions.size();
    const auto& p = pos->values;
    for (std::size_t k = 0; k < n; ++k) {
      const Vec3 placed = transform(world, p[3 * k], p[3 * k + 1], p[3 * k + 2], 1);
      // Finite values and a finite transform can still overflow together.
      if (!std::isfinite(placed[0]) || !std::isfinite(placed[1]) || !std::isfinite(placed[2])) {
        return edit_error("GLTF_BAD", "Accessor {} element {} lies beyond any finite position once its node is placed.",
                          *pos_index, k);
      }
      mesh_.positions.push_back(placed);
    }

    const json::Array& targets = array_or_empty(prim.find("targets"));
    // Target t of each primitive feeds shape key t, so the keys are shared by the whole model.
    for (std::size_t t = 0; t < targets.size(); ++t) {
      while (mesh_.shape_keys.size() <= t) mesh_.shape_keys.emplace_back(base, Vec3{0, 0, 0});
      auto& key = mesh_.shape_keys[t];
      // A key that an earlier primitive had no target for is shorter than base. With base 6 and 3
      // entries, three zeros are added so that the next offset lands on this primitive's first
      // vertex.
      key.resize(std::max(key.size(), base), Vec3{0, 0, 0});
      std::optional<Accessor> offsets;
      if (auto i = whole(targets[t].find("POSITION"))) {
        auto a = read_accessor(doc_, *i);
        if (!a) return std::unexpected(std::move(a.error()));
        offsets = std::move(*a);
      }
      for (std::size_t k = 0; k < n; ++k) {
        if (offsets && 3 * k + 2 < offsets->values.size()) {
          const auto& o = offsets->values;
          // w = 0 because an offset must turn and scale with the node but not take its
          // translation.
          key.push_back(transform(world, o[3 * k], o[3 * k + 1], o[3 * k + 2], 0));
        } else {
          key.push_back({0, 0, 0});
        }
      }
    }
    // The first non-empty list of names serves the whole model. An entry that is not text becomes
    // an empty name, not a gap, to keep names and keys at the same index.
    if (mesh_.shape_key_names.empty()) {
      if (const Value* names = pointer(mesh, "/extras/targetNames"); names && names->as_array()) {
        for (const auto& e : *names->as_array()) {
          mesh_.shape_key_names.push_back(e.as_string() ? *e.as_string() : std::string{});
        }
      }
    }

    std::vector<std::uint64_t> indices;
    if (auto i = whole(prim.find("indices"))) {
      auto a = read_accessor(doc_, *i);
      if (!a) return std::unexpected(std::move(a.error()));
      indices.reserve(a->values.size());
      for (float f : a->values) indices.push_back(to_index(f));
    } else {
      indices.resize(n);
      for (std::size_t k = 0; k < n; ++k) indices[k] = k;
    }
    const auto material = whole(prim.find("material"));
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
      // Tested before base is added: an index of n or more could otherwise reach another
      // primitive's vertex or read past the attribute lists. Only this triangle is dropped.
      if (indices[i] >= n || indices[i + 1] >= n || indices[i + 2] >= n) continue;
      MeshFace face;
      // Kept as written, with no check against the material list, so a user of the mesh must allow
      // for an index beyond it.
      if (material) face.material = static_cast<std::size_t>(*material);
      for (std::size_t c = 0; c < 3; ++c) {
        face.corners.push_back(corner(base, static_cast<std::size_t>(indices[i + c]), world, normal, uv, colour));
      }
      mesh_.faces.push_back(std::move(face));
    }
    return {};
  }

  // Needs i below the primitive's vertex count; primitive() has checked the index and the length
  // of each list read here.
  static MeshCorner corner(std::size_t base, std::size_t i, const Mat4& world, const std::optional<Accessor>& normal,
                           const std::optional<Accessor>& uv, const std::optional<Accessor>& colour) {
    MeshCorner c;
    c.position = base + i;
    if (normal) {
      const auto& v = normal->values;
      Vec3 d = transform(world, v[3 * i], v[3 * i + 1], v[3 * i + 2], 0);
      float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      // Keeps a zero normal from dividing by zero; it stays (0, 0, 0).
      if (len < 1e-9f) len = 1e-9f;
      c.normal = Vec3{d[0] / len, d[1] / len, d[2] / len};
    }
    // Texture v runs down in glTF and up in the mesh, so 0.25 becomes 0.75.
    if (uv) c.uv = Vec2{uv->values[2 * i], 1 - uv->values[2 * i + 1]};
    if (colour) {
      const auto k = colour->components;
      c.colour = Vec3{colour->values[i * k], colour->values[i * k + 1], colour->values[i * k + 2]};
    }
    return c;
  }

  Document& doc_;
  const json::Array* meshes_ = nullptr;
  ImportedMesh mesh_;
};

// Finds a buffer's bytes: a data: URI, a file beside the mesh, or the BIN chunk for buffer 0
// without a uri. The declared byteLength is not read; accessors are checked against the bytes that
// arrived.
EditResult<std::vector<std::uint8_t>> load_buffer(const Value& buffer, std::size_t index,
                                                  const std::optional<std::vector<std::uint8_t>>& bin,
                                                  const std::optional<std::filesystem::path>& folder) {
  const Value* uri = buffer.find("uri");
  if (uri != nullptr && uri->as_string() != nullptr) {
    const std::string& u = *uri->as_string();
    if (u.starts_with("data:")) {
      auto comma = u.find(',');
      // What stands before the comma is not examined, so the rest must be base64 whatever it says.
      return decode_base64(comma == std::string::npos ? std::string_view{} : std::string_view(u).substr(comma + 1));
    }
    if (!folder) return edit_error("GLTF_BAD", "Buffer {} is a separate file; open the .gltf from disk.", u);
    auto bytes = read_beside(*folder, u, kMeshFileCap);
    if (!bytes) return edit_error("GLTF_BAD", "{}: {}.", u, bytes.error().message());
    return std::move(*bytes);
  }
  if (index == 0) {
    if (!bin) return edit_error("GLTF_BAD", "Buffer 0 has no data.");
    return *bin;
  }
  return edit_error("GLTF_BAD", "Buffer {} has no data.", index);
}

}  // namespace

// Accepts the standard and the URL alphabet, and skips spaces, line breaks and = wherever they
// stand, so padding is neither needed nor checked. Another character refuses the whole text.
EditResult<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3 + 3);
  std::uint32_t bits = 0;
  int waiting = 0;
  for (char ch : text) {
    int v;
    if (ch >= 'A' && ch <= 'Z') v = ch - 'A';
    else if (ch >= 'a' && ch <= 'z') v = ch - 'a' + 26;
    else if (ch >= '0' && ch <= '9') v = ch - '0' + 52;
    else if (ch == '+' || ch == '-') v = 62;
    else if (ch == '/' || ch == '_') v = 63;
    else if (ch == '\n' || ch == '\r' || ch == ' ' || ch == '=') continue;
    else return edit_error("GLTF_BAD", "A data: URI is not base64.");
    // At most 6 bits are waiting before this step, so at most 12 after it. In QQ each Q is 16:
    // 010000 010000 gives the byte 01000001, which is A, and the 4 bits left over are dropped at
    // the end.
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    waiting += 6;
    if (waiting >= 8) {
      waiting -= 8;
      out.push_back(static_cast<std::uint8_t>(bits >> waiting));
      // Clears the bits just written, so bits stays small however long the text is.
      bits &= (1u << waiting) - 1;
    }
  }
  return out;
}

// The first four bytes choose between GLB and plain JSON text. Both paths fill doc.root; then the
// buffers are loaded in file order, the array pointers are set and the walker runs.
EditResult<ImportedMesh> read_gltf_mesh(std::span<const std::uint8_t> bytes,
                                        const std::optional<std::filesystem::path>& folder) {
  Document doc;
  std::optional<std::vector<std::uint8_t>> bin;
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), "glTF", 4) == 0) {
    bool have_json = false;
    std::size_t at = 12;
    // The first test guards the second: for an input shorter than 12 bytes the unsigned
    // subtraction would wrap to a huge number.
    while (at <= bytes.size() && bytes.size() - at >= 8) {
      const std::uint64_t length = u32_at(bytes, at);
      const std::uint32_t type = u32_at(bytes, at + 4);
      at += 8;
      // Compared with what is left, not added to at, so no sum can wrap.
      if (length > bytes.size() - at) return edit_error("GLTF_BAD", "A GLB chunk runs past the end.");
      auto data = bytes.subspan(at, static_cast<std::size_t>(length));
      if (type == kChunkJson) {
        auto parsed = json::parse(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
        if (!parsed) return edit_error("GLTF_BAD", "GLB JSON: {}.", parsed.error().to_string());
        doc.root = std::move(*parsed);
        have_json = true;
      } else if (type == kChunkBin) {
        bin.emplace(data.begin(), data.end());
      }
      at += static_cast<std::size_t>(length);
    }
    if (!have_json) return edit_error("GLTF_BAD", "The GLB has no JSON chunk.");
  } else {
    auto parsed = json::parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!parsed) return edit_error("GLTF_BAD", "glTF JSON: {}.", parsed.error().to_string());
    doc.root = std::move(*parsed);
  }
  const json::Array& buffers = array_or_empty(doc.root.find("buffers"));
  for (std::size_t i = 0; i < buffers.size(); ++i) {
    auto b = load_buffer(buffers[i], i, bin, folder);
    if (!b) return std::unexpected(std::move(b.error()));
    doc.buffers.push_back(std::move(*b));
  }
  // Set only now that root has its final value; replacing root later would leave both pointers
  // dangling.
  doc.accessors = &array_or_empty(doc.root.find("accessors"));
  doc.views = &array_or_empty(doc.root.find("bufferViews"));
  return Walker(doc).run();
}

}  // namespace tw::core::edit::meshin
