#pragma once
// Reading an exchanged chunk: the text of map.obj into an ObjScene (syntax and
// references only) and the bytes of meta.json into a Meta. Nothing here opens
// a file: `mtllib`, `map_Kd` and every other statement that names a file are
// skipped unread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/edit/area/obj_meta.hpp"
#include "tw-core/error/edit_error.hpp"

namespace tw::core::edit {

struct ObjVertex {
  double x = 0, y = 0, z = 0;
  double r = 128.0 / 255.0, g = 128.0 / 255.0, b = 128.0 / 255.0;
};

struct ObjCorner {
  std::size_t vertex = 0;                // from 0
  std::optional<std::size_t> texcoord;   // from 0
  friend bool operator==(const ObjCorner&, const ObjCorner&) = default;
};

struct ObjFace {
  std::string material;
  std::vector<ObjCorner> corners;  // 3 or 4, as written
  std::size_t group = 0;           // into ObjScene::group_names
  std::size_t line = 0;            // from 1
};

struct ObjScene {
  std::vector<ObjVertex> vertices;
  std::vector<std::array<double, 2>> texcoords;
  std::vector<ObjFace> faces;
  std::vector<std::string> group_names;  // in order of first use by a face
};

// "map.obj line N: " + bare when a line is given, else the bare sentence.
EditError obj_line_error(std::string code, std::optional<std::size_t> line, std::string_view bare);

// One number of a "v" or "vt" line: an optional sign, decimal digits with an
// optional point and exponent, or inf / infinity / nan in any case. Nothing
// else (no hexadecimal, no trailing characters).
std::optional<double> parse_obj_number(std::string_view token);

// One index of a face corner against the `count` entries defined so far.
// `kind` is "vertex" or "texture coordinate". Errors carry `line`.
EditResult<std::size_t> parse_obj_index(std::string_view text, std::size_t count, std::string_view kind,
                                        std::size_t line);

EditResult<Meta> read_chunk_meta(std::string_view bytes);
EditResult<ObjScene> read_chunk_obj(std::string_view text);

}  // namespace tw::core::edit
