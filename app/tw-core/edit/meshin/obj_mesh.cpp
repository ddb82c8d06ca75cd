// Wavefront OBJ: positions (with optional colours), texture coordinates,
// normals, polygon faces and material names; every other statement is skipped.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "tw-core/disc/utf8.hpp"
#include "tw-core/edit/meshin/beside_file.hpp"
#include "tw-core/edit/meshin/mesh_file.hpp"

namespace tw::core::edit::meshin {
namespace {

// Splitting happens at Unicode spaces as well as ASCII ones, so an ideographic space (U+3000)
// between two indices separates them just as a tab does.
bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Length of the white-space character at the start of `s`, 0 when none.
std::size_t space_at(std::string_view s) {
  // A zero length from the decoder counts as "not a space", which leaves such bytes inside a
  // token.
  auto ch = disc::decode_utf8_char(s);
  if (ch.length == 0) return 0;
  return is_unicode_space(ch.code_point) ? ch.length : 0;
}

// Splits at runs of white space into `out` (cleared first).
void split_tokens(std::string_view line, std::vector<std::string_view>& out) {
  out.clear();
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size()) {
      auto n = space_at(line.substr(i));
      if (n == 0) break;
      i += n;
    }
    // Trailing white space ends here; without this test it would add an empty token.
    if (i >= line.size()) break;
    std::size_t start = i;
    while (i < line.size() && space_at(line.substr(i)) == 0) {
      auto ch = disc::decode_utf8_char(line.substr(i));
      // When the decoder reports length 0, one byte is stepped over so that the loop still moves
      // forward.
      i += ch.length == 0 ? 1 : ch.length;
    }
    out.push_back(line.substr(start, i - start));
  }
}

// Only `a` is folded to lower case, so `b` must already be in lower case.
bool equals_no_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

// A 32-bit float in ordinary decimal notation, or the words for infinity and
// not-a-number, with an optional sign.
std::optional<float> parse_number(std::string_view t) {
  bool negative = false;
  // The sign is taken off here because std::from_chars does not accept a leading "+". A second
  // sign, as in "+-1", is left in place and fails the digit count below.
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  if (equals_no_case(t, "inf") || equals_no_case(t, "infinity")) {
    return negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
  }
  if (equals_no_case(t, "nan")) return std::numeric_limits<float>::quiet_NaN();
  std::size_t i = 0, digits = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  }
  // Digits on either side of the point are counted together, so "5." and ".5" pass while "." and
  // an empty token fail.
  if (digits == 0) return std::nullopt;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++exp_digits;
    // An exponent mark needs digits after it, so "1e" and "1e+" are refused rather than read as 1.
    if (exp_digits == 0) return std::nullopt;
  }
  if (i != t.size()) return std::nullopt;
  float v = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // Too large becomes infinity, too small zero, as a decimal reader rounds.
    bool huge = false;
    for (std::size_t k = 0; k < t.size() && t[k] != 'e' && t[k] != 'E'; ++k) {
      if (t[k] >= '1' && t[k] <= '9') huge = true;
    }
    auto epos = t.find_first_of("eE");
    bool negative_exp = epos != std::string_view::npos && epos + 1 < t.size() && t[epos + 1] == '-';
    v = (huge && !negative_exp) ? std::numeric_limits<float>::infinity() : 0.0f;
  } else if (r.ec != std::errc() || r.ptr != t.data() + t.size()) {
    return std::nullopt;
  }
  return negative ? -v : v;
}

// An optional "+" or "-" and decimal digits that fit in 64 signed bits.
std::optional<std::int64_t> parse_whole(std::string_view t) {
  bool negative = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) return std::nullopt;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t u = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), u);
  // The characters are known to be digits, so this catches overflow: 99999999999999999999 does not
  // fit in 64 unsigned bits.
  if (r.ec != std::errc()) return std::nullopt;
  constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (negative) {
    // The negative range reaches one further than the positive. A magnitude of 9223372036854775808
    // is returned as the minimum directly, since that value has no positive signed counterpart to
    // negate.
    if (u > max + 1) return std::nullopt;
    return u == max + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(u);
  }
  if (u > max) return std::nullopt;
  return static_cast<std::int64_t>(u);
}

// Reads one OBJ in a single pass: read() cuts lines into tokens, statement() appends to the lists
// or hands on to face(), and face() resolves indices against what has been read so far. Use an
// object for one read only, because read() moves the mesh out, and keep the folder alive
// meanwhile, since it is held by reference.
class ObjReader {
 public:
  explicit ObjReader(const std::optional<std::filesystem::path>& folder) : folder_(folder) {}

  EditResult<ImportedMesh> read(std::string_view text) {
    std::vector<std::string_view> tokens;
    std::size_t line_no = 0;
    for (;;) {
      auto nl = text.find('\n');
      std::string_view line = text.substr(0, nl);
      text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
      // Blank and comment lines are counted too, so the number in an error matches the line in the
      // text.
      ++line_no;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      // A "#" cuts the line wherever it stands, even in the middle of a token.
      if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
      split_tokens(line, tokens);
      if (!tokens.empty()) {
        if (auto r = statement(line_no, tokens); !r) return std::unexpected(std::move(r.error()));
      }
      // The end is tested after the statement has run, so a last line without a newline is still
      // read.
      if (nl == std::string_view::npos) break;
    }
    // This comes before the empty check because faces are skipped once the limit is passed. A file
    // with too many vertices followed by its faces would otherwise be reported as having none.
    if (vertex_count_ > kObjMostVertices) {
      return edit_error("MODEL_TOO_BIG", "{} vertices; indices are 16-bit.", vertex_count_);
    }
    if (mesh_.faces.empty()) return edit_error("MESH_EMPTY", "The OBJ has no faces.");
    mesh_.keep_vertex_order = true;
    return std::move(mesh_);
  }

 private:
  // Replaces the contents of `nums_` with the parsed arguments. Every argument must be a finite
  // number, including extras that the calling statement goes on to ignore.
  EditResult<void> numbers(std::size_t line, std::span<const std::string_view> ts) {
    nums_.clear();
    for (auto t : ts) {
      // A run of digits past any float's writing is refused unquoted.
      if (t.size() > kObjNumberChars) {
        return edit_error("OBJ_BAD", "Line {}: a number of {} characters is too long.", line, t.size());
      }
      auto v = parse_number(t);
      if (!v) return edit_error("OBJ_BAD", "Line {}: \u201c{}\u201d is not a number.", line, t);
      // Not-a-number, infinity and values past a 32-bit float's range have
      // no defined conversion to the game's integers.
      if (!std::isfinite(*v)) {
        return edit_error("OBJ_BAD", "Line {}: \u201c{}\u201d is not a finite number.", line, t);
      }
      nums_.push_back(*v);
    }
    return {};
  }

  EditResult<void> statement(std::size_t line, const std::vector<std::string_view>& ts) {
    std::string_view key = ts[0];
    std::span<const std::string_view> args(ts.begin() + 1, ts.end());
    if (key == "v") {
      if (auto r = numbers(line, args); !r) return r;
      if (nums_.size() < 3) return edit_error("OBJ_BAD", "Line {}: a vertex needs x y z.", line);
      // Every OBJ position is a vertex of its own: past the 16-bit indices
      // they are only counted, for the refusal at the end.
      if (++vertex_count_ > kObjMostVertices) return {};
      // `positions` and `colours_` grow together, one entry each per stored vertex, so face() can
      // use one index for both. A colour needs all three parts: with four or five numbers the
      // vertex has none, and numbers after the sixth are ignored.
      mesh_.positions.push_back({nums_[0], nums_[1], nums_[2]});
      if (nums_.size() >= 6) {
        colours_.push_back(Vec3{nums_[3], nums_[4], nums_[5]});
      } else {
        colours_.push_back(std::nullopt);
      }
    } else if (key == "vt") {
      if (auto r = numbers(line, args); !r) return r;
      // Missing coordinates become 0, so "vt 0.5" gives (0.5, 0) and a bare "vt" gives (0, 0).
      uvs_.push_back({nums_.size() > 0 ? nums_[0] : 0.0f, nums_.size() > 1 ? nums_[1] : 0.0f});
    } else if (key == "vn") {
      if (auto r = numbers(line, args); !r) return r;
      if (nums_.size() < 3) return edit_error("OBJ_BAD", "Line {}: a normal needs x y z.", line);
      normals_.push_back({nums_[0], nums_[1], nums_[2]});
    } else if (key == "f") {
      // Vertices past the limit are not stored, so a face naming one would fail as out of range
      // and hide the real cause.
      if (vertex_count_ > kObjMostVertices) return {};
      return face(line, args);
    } else if (key == "usemtl") {
      use_material(args.empty() ? std::string_view{} : args[0]);
    } else if (key == "mtllib") {
      if (folder_ && !args.empty()) read_library(args[0]);
    }
    return {};
  }

  // Resolves one index part against a list of `size` elements.
  EditResult<std::size_t> index(std::size_t line, std::string_view part, std::size_t size) {
    // Positive indices count from 1 and negative ones back from the newest element. With five
    // positions, 1 gives 0, -1 gives 4 and -3 gives 2; 0 and anything beyond either end are
    // refused.
    auto n = parse_whole(part);
    if (!n) return edit_error("OBJ_BAD", "Line {}: bad index \u201c{}\u201d.", line, part);
    std::int64_t v = *n;
    if (v > 0 && static_cast<std::uint64_t>(v) <= size) return static_cast<std::size_t>(v - 1);
    // The minimum value is ruled out first because negating it would overflow.
    if (v < 0 && v != std::numeric_limits<std::int64_t>::min() && static_cast<std::uint64_t>(-v) <= size) {
      return size - static_cast<std::size_t>(-v);
    }
    return edit_error("OBJ_BAD", "Line {}: index {} is out of range.", line, v);
  }

  EditResult<void> face(std::size_t line, std::span<const std::string_view> corners) {
    corners_.clear();
    for (auto token : corners) {
      std::string_view parts[3];
      bool given[3] = {false, false, false};
      std::string_view rest = token;
      // Cuts a corner into position, texture and normal parts at the slashes. "3//1" leaves the
      // middle part empty and so not given, and text after a third slash is ignored.
      for (int p = 0; p < 3; ++p) {
        auto cut = rest.find('/');
        parts[p] = rest.substr(0, cut);
        given[p] = !parts[p].empty();
        if (cut == std::string_view::npos) break;
        rest.remove_prefix(cut + 1);
      }
      MeshCorner c;
      std::optional<std::size_t> pos;
      if (given[0]) {
        auto r = index(line, parts[0], mesh_.positions.size());
        if (!r) return std::unexpected(std::move(r.error()));
        pos = *r;
      }
      if (given[1]) {
        auto r = index(line, parts[1], uvs_.size());
        if (!r) return std::unexpected(std::move(r.error()));
        c.uv = uvs_[*r];
      }
      if (given[2]) {
        auto r = index(line, parts[2], normals_.size());
        if (!r) return std::unexpected(std::move(r.error()));
        c.normal = normals_[*r];
      }
      // This is checked after the other two parts, so "/2/3" with no texture coordinates reports
      // index 2 as out of range, not the missing vertex.
      if (!pos) return edit_error("OBJ_BAD", "Line {}: a face corner needs a vertex.", line);
      c.position = *pos;
      c.colour = colours_[*pos];
      corners_.push_back(c);
    }
    if (corners_.size() < 3) return edit_error("OBJ_BAD", "Line {}: a face needs 3 or more corners.", line);
    if (corners_.size() <= 4) {
      mesh_.faces.push_back(MeshFace{current_, corners_});
    } else {
      // Larger polygons become a fan around the first corner: five corners give (0,1,2), (0,2,3)
      // and (0,3,4). Triangles and quads are kept whole above.
      for (std::size_t i = 1; i + 1 < corners_.size(); ++i) {
        mesh_.faces.push_back(MeshFace{current_, {corners_[0], corners_[i], corners_[i + 1]}});
      }
    }
    return {};
  }

  void use_material(std::string_view name) {
    std::string key(name);
    auto it = by_name_.find(key);
    if (it == by_name_.end()) {
      MeshMaterial m = parse_material_name(name);
      // The library flag is looked up just when a name is first used, so a `mtllib` read after
      // that does not change a material already made.
      if (textured_names_.contains(key)) m.textured = true;
      mesh_.materials.push_back(std::move(m));
      it = by_name_.emplace(key, mesh_.materials.size() - 1).first;
    }
    current_ = it->second;
  }

  // An MTL library beside the OBJ: only `newmtl` and `map_Kd` matter. A
  // library that cannot be read, or is not UTF-8, is skipped.
  void read_library(std::string_view name) {
    // Reached only when a folder was given, which statement() checks, so the dereference holds.
    auto bytes = read_beside(*folder_, name, kMaterialLibraryCap);
    if (!bytes) return;
    std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (!disc::is_valid_utf8(text)) return;
    std::string current;
    std::vector<std::string_view> ts;
    for (;;) {
      auto nl = text.find('\n');
      std::string_view line = text.substr(0, nl);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      split_tokens(line, ts);
      if (!ts.empty() && ts[0] == "newmtl") current = ts.size() > 1 ? std::string(ts[1]) : std::string{};
      // The mere presence of `map_Kd` marks the latest `newmtl` name as textured; the image it
      // names is not looked at.
      if (!ts.empty() && ts[0] == "map_Kd") textured_names_.insert(current);
      if (nl == std::string_view::npos) break;
      text.remove_prefix(nl + 1);
    }
  }

  const std::optional<std::filesystem::path>& folder_;
  ImportedMesh mesh_;
  // Parallel to `mesh_.positions`; empty where the vertex gave no colour.
  std::vector<std::optional<Vec3>> colours_;
  std::vector<Vec2> uvs_;
  std::vector<Vec3> normals_;
  // Material name to its index in `mesh_.materials`, so a name used again shares the one entry.
  std::unordered_map<std::string, std::size_t> by_name_;
  std::unordered_set<std::string> textured_names_;
  // Empty until the first `usemtl`; faces before it carry no material.
  std::optional<std::size_t> current_;
  // Scratch for numbers(); each call overwrites it, so use the values before the next one.
  std::vector<float> nums_;
  std::size_t vertex_count_ = 0;  // `v` statements read, stored or not
  std::vector<MeshCorner> corners_;
};

}  // namespace

EditResult<ImportedMesh> read_obj_mesh(std::string_view text, const std::optional<std::filesystem::path>& folder) {
  return ObjReader(folder).read(text);
}

}  // namespace tw::core::edit::meshin
