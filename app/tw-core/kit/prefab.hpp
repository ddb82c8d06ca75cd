#pragma once
// A prefab: a small mesh in the chunk model's own polygon form, the 4-bit
// texture tiles its polygons show with their palettes, and the walk heights
// of the cells it covers. Kept as one compact JSON file per prefab with
// snake_case keys.
//
// The reader checks integer widths only: an `n` of 7, an `idx` past `pool`,
// a `tile` past `tiles`, `pixels` of another length than w × h, a palette of
// any length and a `heights` list of any length all read unchanged. Code
// that uses a prefab decides what such a record does and must not index past
// the ends of its lists.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tw-core/edit/area/edit_replies.hpp"
#include "tw-core/json/error.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::core::kit {

// Walk cells c0..c1 by r0..r1, both ends included.
using edit::CellRect;

// One polygon, field for field as a chunk keeps it; only the first `n`
// entries of the four-entry arrays count.
struct PrimData {
  std::uint8_t list = 0;  // primitive list 0-7; odd lists are textured
  std::uint8_t code = 0;  // GPU primitive code
  std::uint8_t n = 0;     // corners, 3 or 4
  std::array<std::uint16_t, 4> idx{};
  std::array<std::array<std::uint8_t, 3>, 4> rgb{};
  std::array<std::array<std::uint8_t, 2>, 4> uv{};
  std::uint16_t clut = 0;
  std::uint16_t tpage = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<PrimData>("PrimData", field("list", &PrimData::list), field("code", &PrimData::code),
                            field("n", &PrimData::n), field("idx", &PrimData::idx), field("rgb", &PrimData::rgb),
                            field("uv", &PrimData::uv), field("clut", &PrimData::clut),
                            field("tpage", &PrimData::tpage));
  }
  friend bool operator==(const PrimData&, const PrimData&) = default;
};

struct PrefabPrim {
  PrimData prim;
  // Index in the prefab's `tiles`; none for an untextured polygon or one that
  // keeps its page and CLUT words (a page the chunk borrows).
  std::optional<std::uint16_t> tile;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<PrefabPrim>("PrefabPrim", field("prim", &PrefabPrim::prim),
                              field("tile", &PrefabPrim::tile, defaulted));
  }
  friend bool operator==(const PrefabPrim&, const PrefabPrim&) = default;
};

// Where a tile lay in video memory when it was cut.
struct TileOrigin {
  std::uint16_t page = 0;  // texture-page word
  std::uint16_t x = 0;     // left texel within the page
  std::uint16_t y = 0;     // top row within the page
  std::uint16_t clut = 0;  // CLUT word it was drawn with

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<TileOrigin>("TileOrigin", field("page", &TileOrigin::page), field("x", &TileOrigin::x),
                              field("y", &TileOrigin::y), field("clut", &TileOrigin::clut));
  }
  friend bool operator==(const TileOrigin&, const TileOrigin&) = default;
};

// A 4-bit texture tile: one hexadecimal palette index per texel, row by row.
struct Tile {
  std::uint16_t w = 0;
  std::uint16_t h = 0;
  std::string pixels;
  std::vector<std::uint16_t> palette;  // colour words as a CLUT holds them
  std::optional<TileOrigin> origin;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Tile>("Tile", field("w", &Tile::w), field("h", &Tile::h), field("pixels", &Tile::pixels),
                        field("palette", &Tile::palette), field("origin", &Tile::origin, defaulted | omit_none));
  }
  friend bool operator==(const Tile&, const Tile&) = default;
};

// A cell's walk height: "Blocked" (no walkable floor) or {"Rel": v} with
// v = h + 1 − ground_y in 16-bit two's complement. Rel 0 leaves the cell as
// the chunk has it.
struct CellHeight {
  struct Blocked {
    friend bool operator==(const Blocked&, const Blocked&) = default;
  };
  struct Rel {
    std::int16_t v = 0;
    static constexpr auto json_content = &Rel::v;
    friend bool operator==(const Rel&, const Rel&) = default;
  };
  std::variant<Blocked, Rel> value;

  static CellHeight blocked() { return {Blocked{}}; }
  static CellHeight rel(std::int16_t v) { return {Rel{v}}; }
  bool is_blocked() const { return std::holds_alternative<Blocked>(value); }

  static constexpr auto json_external() {
    return tw::core::json::external<CellHeight>("CellHeight", &CellHeight::value, "Blocked", "Rel");
  }
  friend bool operator==(const CellHeight&, const CellHeight&) = default;
};

// The Rel value of a walk height `h` over a ground at `ground_y`, wrapping in
// 16 bits; 0xFFFF (no floor) is Blocked.
CellHeight cell_height_of(std::uint16_t h, std::int16_t ground_y);

struct Prefab {
  std::string name;
  std::uint32_t source_chunk = 0;
  CellRect area;
  std::int16_t ground_y = 0;
  // Relative to the corner of `area` and to the ground:
  // x − (c0·32 − 2048), y − ground_y, z − (r0·32 − 2048).
  std::vector<std::array<std::int16_t, 3>> pool;
  std::vector<PrefabPrim> prims;
  std::vector<Tile> tiles;
  std::vector<CellHeight> heights;  // rows r0..r1, each columns c0..c1
  std::string category;
  std::optional<std::string> stock;  // stock-catalogue id; written as null when none
  std::uint32_t stock_rev = 0;
  std::optional<std::string> design;  // saved house design; left out when none

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Prefab>("Prefab", field("name", &Prefab::name), field("source_chunk", &Prefab::source_chunk),
                          field("area", &Prefab::area), field("ground_y", &Prefab::ground_y),
                          field("pool", &Prefab::pool), field("prims", &Prefab::prims),
                          field("tiles", &Prefab::tiles), field("heights", &Prefab::heights),
                          field("category", &Prefab::category, defaulted), field("stock", &Prefab::stock, defaulted),
                          field("stock_rev", &Prefab::stock_rev, defaulted),
                          field("design", &Prefab::design, defaulted | omit_none));
  }
  friend bool operator==(const Prefab&, const Prefab&) = default;
};

// The whole text as one prefab; only white space may follow it.
std::expected<Prefab, json::Error> parse_prefab_json(std::string_view text);
// Compact JSON, keys in field order, no final line break.
std::string write_prefab_json(const Prefab& prefab);

}  // namespace tw::core::kit
