/*
 * Turns OBJ text into an ObjScene in a single pass over its lines, and the bytes of meta.json into
 * a Meta. Each line is cut into tokens that are views into the input; numbers go through
 * parse_obj_number and face references through parse_obj_index, which counts against the entries
 * read so far. The order of lines therefore matters: a face can only name entries above it, and it
 * takes the group and material in force at its line. The first error ends the reading, and no
 * partial scene is returned.
 */
#include "tw-core/edit/area/obj_reader.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "tw-core/disc/utf8.hpp"
#include "tw-core/json/record.hpp"

namespace tw::core::edit {
namespace {

// Zero-width characters such as U+200B are not in the set, so they stay part of a token.
bool is_unicode_space(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// Length of the white-space character at the start of `s`, 0 when none.
std::size_t space_length(std::string_view s) {
  // `s` must not be empty, which split_tokens ensures by calling only while i < line.size(). ASCII
  // is settled here without decoding.
  const auto c = static_cast<unsigned char>(s.front());
  if (c < 0x80) return is_unicode_space(c) ? 1 : 0;
  const auto d = disc::decode_utf8_char(s);
  return d.length != 0 && is_unicode_space(d.code_point) ? d.length : 0;
}

// Splits one line into tokens at runs of white space, into `out` (cleared).
void split_tokens(std::string_view line, std::vector<std::string_view>& out) {
  // The tokens point into `line`, so they are valid only as long as the text behind it. The caller
  // reuses one vector for all its lines, hence the clear.
  out.clear();
  std::size_t i = 0;
  std::size_t start = std::string_view::npos;
  while (i < line.size()) {
    const std::size_t n = space_length(line.substr(i));
    if (n != 0) {
      if (start != std::string_view::npos) out.push_back(line.substr(start, i - start));
      start = std::string_view::npos;
      i += n;
    } else {
      if (start == std::string_view::npos) start = i;
      // A multi-byte character that is not a space is one token character.
      const auto d = disc::decode_utf8_char(line.substr(i));
      // A byte that doesn't decode is stepped over singly and stays in the token, so the loop
      // always advances and the bad text can be quoted in an error.
      i += d.length != 0 ? d.length : 1;
    }
  }
  if (start != std::string_view::npos) out.push_back(line.substr(start));
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// `lower` must already be in lower case, since only `a` is folded. Just A to Z are folded,
// whatever the locale.
bool equals_ascii_nocase(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

std::string quoted(std::string_view s) { return fmt::format("\u201c{}\u201d", s); }

}  // namespace

EditError obj_line_error(std::string code, std::optional<std::size_t> line, std::string_view bare) {
  if (line) return EditError{std::move(code), fmt::format("map.obj line {}: {}", *line, bare)};
  return EditError{std::move(code), std::string(bare)};
}

// The sign is taken off first, then the text is checked against the grammar by hand, and only then
// does from_chars compute the value. inf and nan are accepted, so users of the scene can't assume
// finite coordinates.
std::optional<double> parse_obj_number(std::string_view token) {
  std::string_view body = token;
  bool negative = false;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  if (equals_ascii_nocase(body, "inf") || equals_ascii_nocase(body, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  if (equals_ascii_nocase(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
  // digits [. digits] | . digits, then [e [sign] digits]
  std::size_t i = 0;
  std::size_t mantissa_digits = 0;
  // Leading zeros don't count: "007.5" has one integer digit here. The count serves only to tell
  // overflow from underflow further down.
  std::size_t integer_digits = 0;  // significant digits before the point
  bool leading = true;
  while (i < body.size() && is_digit(body[i])) {
    if (body[i] != '0') leading = false;
    if (!leading) ++integer_digits;
    ++i;
    ++mantissa_digits;
  }
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && is_digit(body[i])) ++i, ++mantissa_digits;
  }
  // At least one digit is needed on either side of the point: "-2." and ".25" pass, while "." and
  // "e5" end here.
  if (mantissa_digits == 0) return std::nullopt;
  const std::size_t mantissa_end = i;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    const std::size_t digits_start = i;
    while (i < body.size() && is_digit(body[i])) ++i;
    if (i == digits_start) return std::nullopt;
  }
  // This full-length check has to come before from_chars, which would itself accept forms such as
  // "nan(1)" that are refused here.
  if (i != body.size()) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // Past the range of a double: a large exponent overflows to infinity,
    // a small one underflows to zero.
    long long exponent = 0;
    if (mantissa_end < body.size()) {
      std::string_view e = body.substr(mantissa_end + 1);
      const bool minus = !e.empty() && e.front() == '-';
      if (!e.empty() && (e.front() == '+' || e.front() == '-')) e.remove_prefix(1);
      for (char c : e) {
        exponent = exponent * 10 + (c - '0');
        // Stopping here keeps a very long exponent from overflowing `exponent`; its size no longer
        // changes the outcome.
        if (exponent > 1'000'000'000) break;
      }
      if (minus) exponent = -exponent;
    }
    // Estimates the decimal magnitude: "1e400" gives 400 + 1 = 401 and becomes infinity, "1e-400"
    // gives -400 + 1 = -399 and becomes zero.
    const bool huge = exponent + static_cast<long long>(integer_digits) > 0;
    value = huge ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc() || end != body.data() + body.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

// Text that isn't a whole number in the int64 range is CHUNK_OBJ_SYNTAX; a number that names no
// entry is CHUNK_OBJ_INDEX. The result counts from 0.
EditResult<std::size_t> parse_obj_index(std::string_view text, std::size_t count, std::string_view kind,
                                        std::size_t line) {
  const auto bad = [&] {
    return std::unexpected(
        obj_line_error("CHUNK_OBJ_SYNTAX", line, fmt::format("bad {} index {}", kind, quoted(text))));
  };
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return bad();
  // One sign has been removed already, so a second one, as in "+-3", is caught here.
  for (char c : digits) {
    if (!is_digit(c)) return bad();
  }
  // The magnitude of the most negative value is one more than the largest.
  std::uint64_t magnitude = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  if (ec != std::errc() || end != digits.data() + digits.size()) return bad();
  constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // -9223372036854775808 still passes and is reported later as a missing entry; one further down
  // is a syntax error.
  if (magnitude > max + (negative ? 1 : 0)) return bad();
  // The negation is done on the unsigned value, because the magnitude of the lowest int64 has no
  // positive int64 counterpart.
  const std::int64_t n = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
  // n >= 1 names entry n - 1; n <= 0 names entry count + n.
  const auto c = static_cast<std::int64_t>(std::min<std::uint64_t>(count, max));
  // -1 marks a reference before the first entry. With count 10, n = 3 gives 2, n = -1 gives 9 and
  // n = -11 leaves -1. n = 0 gives 10, which the upper bound below refuses.
  std::int64_t index = -1;
  if (n >= 1) {
    index = n - 1;
  } else if (n >= -c) {
    index = c + n;
  }
  if (index < 0 || index >= c) {
    return std::unexpected(obj_line_error("CHUNK_OBJ_INDEX", line, fmt::format("{} {} doesn't exist", kind, n)));
  }
  return static_cast<std::size_t>(index);
}

// Every JSON failure is folded into the one code CHUNK_OBJ_META, with the parser's own text kept
// in the message.
EditResult<Meta> read_chunk_meta(std::string_view bytes) {
  auto meta = json::from_text<Meta>(bytes);
  if (!meta) {
    return std::unexpected(
        EditError{"CHUNK_OBJ_META", fmt::format("meta.json doesn't parse: {}", meta.error().to_string())});
  }
  return std::move(*meta);
}

EditResult<ObjScene> read_chunk_obj(std::string_view text) {
  ObjScene scene;
  std::string material = "flat";
  // Stays empty until the first named "g" or "o" line; faces before that go to "group00".
  std::optional<std::string> group;
  std::unordered_map<std::string, std::size_t> group_index;
  std::vector<std::string_view> tokens;
  std::vector<double> numbers;
  std::size_t line_number = 0;
  std::size_t pos = 0;

  while (pos < text.size()) {
    const std::size_t nl = text.find('\n', pos);
    std::string_view line = nl == std::string_view::npos ? text.substr(pos) : text.substr(pos, nl - pos);
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
    // Blank and skipped lines are counted too, so the numbers in errors match the file.
    ++line_number;
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    split_tokens(line, tokens);
    if (tokens.empty()) continue;
    const std::string_view head = tokens.front();

    if (head == "v" || head == "vt") {
      numbers.clear();
      // Every number on the line is checked, even those not used afterwards, so a bad seventh
      // value on a "v" line still refuses the file.
      for (std::size_t i = 1; i < tokens.size(); ++i) {
        const auto n = parse_obj_number(tokens[i]);
        if (!n) {
          return std::unexpected(obj_line_error("CHUNK_OBJ_SYNTAX", line_number,
                                                fmt::format("{} is not a number", quoted(tokens[i]))));
        }
        numbers.push_back(*n);
      }
      if (head == "v") {
        if (numbers.size() < 3) {
          return std::unexpected(obj_line_error("CHUNK_OBJ_SYNTAX", line_number, "a vertex needs x y z"));
        }
        ObjVertex v;
        v.x = numbers[0];
        v.y = numbers[1];
        v.z = numbers[2];
        // Colour needs all three values: with four or five numbers the extra ones are dropped and
        // the default grey stays.
        if (numbers.size() >= 6) {
          v.r = numbers[3];
          v.g = numbers[4];
          v.b = numbers[5];
        }
        scene.vertices.push_back(v);
      } else {
        if (numbers.size() < 2) {
          return std::unexpected(
              obj_line_error("CHUNK_OBJ_SYNTAX", line_number, "a texture coordinate needs u v"));
        }
        scene.texcoords.push_back({numbers[0], numbers[1]});
      }
    } else if (head == "g" || head == "o") {
      // A bare "g" or "o" keeps the current group, unlike a bare "usemtl", which goes back to
      // "flat".
      if (tokens.size() >= 2) group = std::string(tokens[1]);
    } else if (head == "usemtl") {
      material = tokens.size() >= 2 ? std::string(tokens[1]) : std::string("flat");
    } else if (head == "f") {
      ObjFace face;
      face.material = material;
      face.line = line_number;
      for (std::size_t i = 1; i < tokens.size(); ++i) {
        const std::string_view token = tokens[i];
        // "3/1/2" gives vertex 3 and texture 1, and "3//2" leaves the texture part empty. What
        // follows the second slash is never looked at.
        const std::size_t slash = token.find('/');
        const std::string_view vertex_part = token.substr(0, slash);
        std::string_view texture_part;
        if (slash != std::string_view::npos) {
          const std::size_t second = token.find('/', slash + 1);
          texture_part = token.substr(slash + 1, second == std::string_view::npos ? std::string_view::npos
                                                                                  : second - slash - 1);
        }
        if (vertex_part.empty()) {
          return std::unexpected(obj_line_error("CHUNK_OBJ_SYNTAX", line_number, "a face corner needs a vertex"));
        }
        ObjCorner corner;
        // The size at this moment is the limit, and also the base for negative indices, so -1 is
        // the latest vertex above this line.
        auto v = parse_obj_index(vertex_part, scene.vertices.size(), "vertex", line_number);
        if (!v) return std::unexpected(std::move(v.error()));
        corner.vertex = *v;
        if (!texture_part.empty()) {
          auto t = parse_obj_index(texture_part, scene.texcoords.size(), "texture coordinate", line_number);
          if (!t) return std::unexpected(std::move(t.error()));
          corner.texcoord = *t;
        }
        // A face of more than four corners is refused below; keep the count
        // without holding more corners than a quad.
        if (face.corners.size() < 5) face.corners.push_back(corner);
      }
      // Counted from the tokens because `corners` stops growing at five. Corners are parsed first,
      // so a bad index is reported ahead of a wrong corner count.
      const std::size_t count = tokens.size() - 1;
      if (count != 3 && count != 4) {
        return std::unexpected(obj_line_error("CHUNK_OBJ_NGON", line_number,
                                              fmt::format("a face has {} corners; triangulate or use quads", count)));
      }
      const std::string name = group ? *group : std::string("group00");
      // The size is the index the new name is about to get, so the push_back must follow directly.
      // Groups are entered here and not at the "g" line, so one without faces never appears, and a
      // returning name gets its old index.
      auto [it, inserted] = group_index.try_emplace(name, scene.group_names.size());
      if (inserted) scene.group_names.push_back(name);
      face.group = it->second;
      scene.faces.push_back(std::move(face));
    }
    // Every other statement (comments, mtllib, vn, s, l, ...) is skipped.
  }
  if (scene.faces.empty()) return std::unexpected(obj_line_error("CHUNK_OBJ_EMPTY", std::nullopt, "map.obj has no faces"));
  return scene;
}

}  // namespace tw::core::edit
