#pragma once
// The house design document: every record of a design with its JSON form.
//
// A design is a plain value. Its records read from JSON text or a parsed
// value, as an object (keys in any order, unknown keys skipped, a repeated
// key refused) or positionally as an array of their values in declaration
// order. They write as compact text and pretty text in declaration order,
// and as a JSON value whose objects hold their keys sorted. The readers take
// every value that fits its width; what a value means (a length of 1 to 8, a
// palette of 16, a scale of 100, 150 or 200, ...) is the design check's
// business, never the reader's.
//
// Grids: plan modules [x, z] (16 by 16, x east, z north, [0, 0] south-west),
// half-modules [hx, hz] (module [x, z] holds 2x..2x+1 by 2z..2z+1), inside
// cells [col, row] (scale / 50 a half-module) and plan cells [col, row]
// (a quarter module, 64 by 64 on the plan).

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tw-core/json/error.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/json/value.hpp"

namespace tw::core::house {

using Cell = std::array<std::uint8_t, 2>;

// ---- Wings, walls and sides ----

enum class Axis : std::uint8_t { X, Z };
constexpr auto json_enum_names(Axis) {
  return std::to_array<json::EnumName<Axis>>({{Axis::X, "x"}, {Axis::Z, "z"}});
}

// The four faces of a module: north +z, east +x, south -z, west -x.
enum class Side : std::uint8_t { North, East, South, West };
constexpr auto json_enum_names(Side) {
  return std::to_array<json::EnumName<Side>>(
      {{Side::North, "north"}, {Side::East, "east"}, {Side::South, "south"}, {Side::West, "west"}});
}

enum class WallKind : std::uint8_t { Logs, Window, Door };
constexpr auto json_enum_names(WallKind) {
  return std::to_array<json::EnumName<WallKind>>(
      {{WallKind::Logs, "logs"}, {WallKind::Window, "window"}, {WallKind::Door, "door"}});
}

// One block of the plan, 2 modules deep and `length` modules along `along`,
// from its south-west module `at`. `storeys` makes it lower than the house.
struct Wing {
  Cell at{};
  std::uint8_t length = 0;
  Axis along = Axis::X;
  std::optional<std::uint8_t> storeys;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Wing>("Wing", field("at", &Wing::at), field("length", &Wing::length), field("along", &Wing::along),
                        field("storeys", &Wing::storeys, defaulted | omit_none));
  }
  friend bool operator==(const Wing&, const Wing&) = default;
};

// One outside wall of one module on one storey that isn't plain. The first
// ground-floor door of the list on an outside wall is the way in.
struct WallSet {
  std::uint8_t storey = 0;
  Cell at{};
  Side side = Side::North;
  WallKind kind = WallKind::Logs;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<WallSet>("WallSet", field("storey", &WallSet::storey), field("at", &WallSet::at),
                           field("side", &WallSet::side), field("kind", &WallSet::kind));
  }
  friend bool operator==(const WallSet&, const WallSet&) = default;
};

// ---- Colours and roof ----

struct RetailPaint {
  std::string key;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<RetailPaint>("Retail", field("key", &RetailPaint::key));
  }
  friend bool operator==(const RetailPaint&, const RetailPaint&) = default;
};

// 15-bit colours: bits 0-4 red, 5-9 green, 10-14 blue, bit 15 semi-transparent;
// 0 is a transparent entry. Any length reads; the check wants 16.
struct CustomPaint {
  std::vector<std::uint16_t> palette;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<CustomPaint>("Custom", field("palette", &CustomPaint::palette));
  }
  friend bool operator==(const CustomPaint&, const CustomPaint&) = default;
};

struct Paint {
  std::variant<RetailPaint, CustomPaint> value;
  static constexpr auto json_tagged() {
    return tw::core::json::tagged<Paint>("Paint", "kind", &Paint::value, "retail", "custom");
  }
  friend bool operator==(const Paint&, const Paint&) = default;
};

Paint retail_paint(std::string key);
Paint custom_paint(std::vector<std::uint16_t> palette);

// The three colour slots, in this order. `walls` also reads from `logs`.
struct Colours {
  Paint roof;
  Paint trim;
  Paint walls;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Colours>("Colours", field("roof", &Colours::roof), field("trim", &Colours::trim),
                           field_alias("walls", "logs", &Colours::walls));
  }
  friend bool operator==(const Colours&, const Colours&) = default;
};

// Roof and trim retail "blue", walls retail "village".
Colours default_house_colours();

enum class RoofShape : std::uint8_t { Gable, Hip };
constexpr auto json_enum_names(RoofShape) {
  return std::to_array<json::EnumName<RoofShape>>({{RoofShape::Gable, "gable"}, {RoofShape::Hip, "hip"}});
}

// The style listing (`house_styles`): written only.
struct RetailSwatch {
  std::string key;
  std::vector<std::uint16_t> palette;
  std::uint64_t main = 0;  // index of the entry shown as the swatch's colour

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<RetailSwatch>("RetailSwatch", field("key", &RetailSwatch::key),
                                field("palette", &RetailSwatch::palette), field("main", &RetailSwatch::main));
  }
  friend bool operator==(const RetailSwatch&, const RetailSwatch&) = default;
};

struct StylePalettes {
  std::vector<RetailSwatch> roof;
  std::vector<RetailSwatch> trim;
  std::vector<RetailSwatch> walls;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<StylePalettes>("StylePalettes", field("roof", &StylePalettes::roof),
                                 field("trim", &StylePalettes::trim), field("walls", &StylePalettes::walls));
  }
  friend bool operator==(const StylePalettes&, const StylePalettes&) = default;
};

struct HouseStyle {
  std::string key;
  std::string name;
  std::string town;
  std::uint32_t chunk = 0;  // retail chunk whose texture page holds the style
  std::int16_t pitch = 0;   // ridge above the eaves
  std::int16_t top = 0;     // eaves above the storeys
  RoofShape shape = RoofShape::Gable;
  StylePalettes palettes;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<HouseStyle>("HouseStyle", field("key", &HouseStyle::key), field("name", &HouseStyle::name),
                              field("town", &HouseStyle::town), field("chunk", &HouseStyle::chunk),
                              field("pitch", &HouseStyle::pitch), field("top", &HouseStyle::top),
                              field("shape", &HouseStyle::shape), field("palettes", &HouseStyle::palettes));
  }
  friend bool operator==(const HouseStyle&, const HouseStyle&) = default;
};

// The `house_styles` reply: compact text of the list.
std::string write_house_styles_json(const std::vector<HouseStyle>& styles);

// ---- Extras and yard ----

enum class ExtraKind : std::uint8_t { Porch, Balcony };
constexpr auto json_enum_names(ExtraKind) {
  return std::to_array<json::EnumName<ExtraKind>>({{ExtraKind::Porch, "porch"}, {ExtraKind::Balcony, "balcony"}});
}

// A porch (storey 0, over a door) or a balcony (storey 1 and up) on the wall
// that `storey`, `at` and `side` name.
struct Extra {
  ExtraKind kind = ExtraKind::Porch;
  std::uint8_t storey = 0;
  Cell at{};
  Side side = Side::North;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Extra>("Extra", field("kind", &Extra::kind), field("storey", &Extra::storey),
                         field("at", &Extra::at), field("side", &Extra::side));
  }
  friend bool operator==(const Extra&, const Extra&) = default;
};

// A gate: one piece of the plot's fence left open.
struct PlotEdge {
  Cell at{};
  Side side = Side::North;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<PlotEdge>("PlotEdge", field("at", &PlotEdge::at), field("side", &PlotEdge::side));
  }
  friend bool operator==(const PlotEdge&, const PlotEdge&) = default;
};

// One module of ground material: 1 grass, 2 forest floor, 3 dirt, 4 sand,
// 5 water, 6 rubble, 7 mossy stones.
struct Patch {
  Cell at{};
  std::uint8_t material = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Patch>("Patch", field("at", &Patch::at), field("material", &Patch::material));
  }
  friend bool operator==(const Patch&, const Patch&) = default;
};

// A stock prop; `at` is the plan cell of its footprint's lowest col and row.
struct YardProp {
  std::string item;
  Cell at{};
  std::uint8_t rot = 0;  // quarter turns

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<YardProp>("YardProp", field("item", &YardProp::item), field("at", &YardProp::at),
                            field("rot", &YardProp::rot, defaulted));
  }
  friend bool operator==(const YardProp&, const YardProp&) = default;
};

// The plot: modules [at.x + i, at.z + j] for i < size[0], j < size[1].
struct Yard {
  Cell at{};
  Cell size{};
  bool fence = false;
  std::vector<PlotEdge> gates;
  std::vector<Patch> patches;
  std::vector<YardProp> props;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Yard>("Yard", field("at", &Yard::at), field("size", &Yard::size),
                        field("fence", &Yard::fence, defaulted), field("gates", &Yard::gates, defaulted),
                        field("patches", &Yard::patches, defaulted), field("props", &Yard::props, defaulted));
  }
  friend bool operator==(const Yard&, const Yard&) = default;
};

// The plot's far corner, one past its last module: at + size in module
// bytes, wrapping past 255 as byte arithmetic does.
Cell plot_end(const Yard& yard);
// Whether the plot runs past the 16-module plan: at + size above 16 on
// either axis, counted without wrapping (a plot at 250 of size 10 runs off).
bool plot_off_plan(const Yard& yard);
// Whether module [x, z] is one of the plot's modules [at.x + i, at.z + j],
// each a module byte (wrapping past 255).
bool plot_holds(const Yard& yard, std::uint8_t x, std::uint8_t z);

// A stock prop or furniture piece as the workbench lists it (the yard props
// of `house_yard_props`, the furniture of `house_interiors`): its stock id
// and label, its footprint in plan cells at rot 0 (rot 1 and 3 swap them)
// and its polygon count.
struct PropEntry {
  std::string id;
  std::string name;
  std::uint32_t w = 0;
  std::uint32_t h = 0;
  std::uint32_t polygons = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<PropEntry>("PropEntry", field("id", &PropEntry::id), field("name", &PropEntry::name),
                             field("w", &PropEntry::w), field("h", &PropEntry::h),
                             field("polygons", &PropEntry::polygons));
  }
  friend bool operator==(const PropEntry&, const PropEntry&) = default;
};

// ---- Inside: furniture and actions ----

struct RestAction {
  Side wake = Side::South;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<RestAction>("Rest", field("wake", &RestAction::wake));
  }
  friend bool operator==(const RestAction&, const RestAction&) = default;
};

// Item numbers are the game's: below 500 an item, 1000 + n a toy, 3000 nothing.
struct ChestAction {
  std::uint16_t item = 0;
  std::uint16_t flag = 0;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ChestAction>("Chest", field("item", &ChestAction::item), field("flag", &ChestAction::flag));
  }
  friend bool operator==(const ChestAction&, const ChestAction&) = default;
};

struct ExamineAction {
  std::string line;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ExamineAction>("Examine", field("line", &ExamineAction::line));
  }
  friend bool operator==(const ExamineAction&, const ExamineAction&) = default;
};

struct ShopAction {
  std::uint8_t shop = 0;
  std::string line;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ShopAction>("Shop", field("shop", &ShopAction::shop), field("line", &ShopAction::line));
  }
  friend bool operator==(const ShopAction&, const ShopAction&) = default;
};

// The examine spot on a piece of furniture.
struct Action {
  std::variant<RestAction, ChestAction, ExamineAction, ShopAction> value;
  static constexpr auto json_tagged() {
    return tw::core::json::tagged<Action>("Action", "kind", &Action::value, "rest", "chest", "examine", "shop");
  }
  friend bool operator==(const Action&, const Action&) = default;
};

// One piece of furniture stock, `at` the inside cell of its footprint's corner.
struct Furniture {
  std::int8_t storey = 0;
  std::string item;
  Cell at{};
  std::uint8_t rot = 0;  // quarter turns
  std::optional<Action> action;
  bool lit = false;  // the fire of a fire piece burns

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Furniture>("Furniture", field("storey", &Furniture::storey), field("item", &Furniture::item),
                             field("at", &Furniture::at), field("rot", &Furniture::rot, defaulted),
                             field("action", &Furniture::action, defaulted | omit_none),
                             field("lit", &Furniture::lit, defaulted | omit_false));
  }
  friend bool operator==(const Furniture&, const Furniture&) = default;
};

// ---- Inside: locks and stairs ----

struct FrontDoor {
  Cell at{};
  Side side = Side::North;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<FrontDoor>("Front", field("at", &FrontDoor::at), field("side", &FrontDoor::side));
  }
  friend bool operator==(const FrontDoor&, const FrontDoor&) = default;
};

// The stair whose foot is on `storey` at half-module `at`.
struct StairDoor {
  std::int8_t storey = 0;
  Cell at{};
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<StairDoor>("Stair", field("storey", &StairDoor::storey), field("at", &StairDoor::at));
  }
  friend bool operator==(const StairDoor&, const StairDoor&) = default;
};

struct LockedDoor {
  std::variant<FrontDoor, StairDoor> value;
  static constexpr auto json_tagged() {
    return tw::core::json::tagged<LockedDoor>("LockedDoor", "kind", &LockedDoor::value, "front", "stair");
  }
  friend bool operator==(const LockedDoor&, const LockedDoor&) = default;
};

// A door kept shut until `flag` is set (by the story, or by holding `key`).
struct Lock {
  LockedDoor door;
  std::uint16_t flag = 0;
  std::optional<std::uint16_t> key;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Lock>("Lock", field("door", &Lock::door), field("flag", &Lock::flag),
                        field("key", &Lock::key, defaulted | omit_none));
  }
  friend bool operator==(const Lock&, const Lock&) = default;
};

// A stair from `storey` up to storey + 1; its head is the half-module next to
// the foot `at` towards `rises`.
struct Stair {
  std::int8_t storey = 0;
  Cell at{};
  Side rises = Side::North;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Stair>("Stair", field("storey", &Stair::storey), field("at", &Stair::at),
                         field("rises", &Stair::rises));
  }
  friend bool operator==(const Stair&, const Stair&) = default;
};

// ---- Inside: cellar and residents ----

// The yard hatch down into the cellar; `side` is where the Knight steps on.
struct Hatch {
  Cell at{};
  Side side = Side::North;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Hatch>("Hatch", field("at", &Hatch::at), field("side", &Hatch::side));
  }
  friend bool operator==(const Hatch&, const Hatch&) = default;
};

// The cellar's floor is the union of the outline's [x, z, w, d] rectangles.
struct Cellar {
  std::vector<std::array<std::uint8_t, 4>> outline;
  std::optional<Hatch> hatch;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Cellar>("Cellar", field("outline", &Cellar::outline),
                          field("hatch", &Cellar::hatch, defaulted | omit_none));
  }
  friend bool operator==(const Cellar&, const Cellar&) = default;
};

// A copy of actor `slot` of npc pack `pack` standing on inside cell `at`,
// facing in eighths of a turn (0 north, 2 east), walking `route` and back.
struct Resident {
  std::int8_t storey = 0;
  Cell at{};
  std::uint8_t facing = 0;
  std::uint16_t pack = 0;
  std::uint16_t slot = 0;
  std::string name;
  std::string line;
  std::vector<Cell> route;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Resident>("Resident", field("storey", &Resident::storey), field("at", &Resident::at),
                            field("facing", &Resident::facing, defaulted), field("pack", &Resident::pack),
                            field("slot", &Resident::slot), field("name", &Resident::name, defaulted),
                            field("line", &Resident::line), field("route", &Resident::route, defaulted | omit_empty));
  }
  friend bool operator==(const Resident&, const Resident&) = default;
};

// ---- Inside: rooms, inner walls and light ----

// A half-module wall: along "x" at [hx, hz] it parts [hx, hz - 1] from
// [hx, hz]; along "z" it parts [hx - 1, hz] from [hx, hz].
struct InnerWall {
  std::int8_t storey = 0;
  Cell at{};
  Axis along = Axis::X;
  bool door = false;  // a doorway

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<InnerWall>("InnerWall", field("storey", &InnerWall::storey), field("at", &InnerWall::at),
                             field("along", &InnerWall::along), field("door", &InnerWall::door, defaulted));
  }
  friend bool operator==(const InnerWall&, const InnerWall&) = default;
};

struct DaylightTint {
  static constexpr auto json_record() { return tw::core::json::record<DaylightTint>("Daylight"); }
  friend bool operator==(const DaylightTint&, const DaylightTint&) = default;
};
struct WarmTint {
  static constexpr auto json_record() { return tw::core::json::record<WarmTint>("Warm"); }
  friend bool operator==(const WarmTint&, const WarmTint&) = default;
};
struct CoolTint {
  static constexpr auto json_record() { return tw::core::json::record<CoolTint>("Cool"); }
  friend bool operator==(const CoolTint&, const CoolTint&) = default;
};
struct DimTint {
  static constexpr auto json_record() { return tw::core::json::record<DimTint>("Dim"); }
  friend bool operator==(const DimTint&, const DimTint&) = default;
};
struct CustomTint {
  std::array<std::uint8_t, 3> rgb{};
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<CustomTint>("Custom", field("rgb", &CustomTint::rgb));
  }
  friend bool operator==(const CustomTint&, const CustomTint&) = default;
};

// The colour of a room's light.
struct Tint {
  std::variant<DaylightTint, WarmTint, CoolTint, DimTint, CustomTint> value;
  static constexpr auto json_tagged() {
    return tw::core::json::tagged<Tint>("Tint", "kind", &Tint::value, "daylight", "warm", "cool", "dim", "custom");
  }
  friend bool operator==(const Tint&, const Tint&) = default;
};

// Daylight 128,128,128; warm 140,120,96; cool 100,112,136; dim 84,84,88;
// custom its own rgb.
std::array<std::uint8_t, 3> tint_light(const Tint& tint);

// The settings of the room of `storey` that holds half-module `at`.
struct RoomSet {
  std::int8_t storey = 0;
  Cell at{};
  std::string name;
  std::string floor;  // finish id
  std::string walls;  // finish id
  Tint tint;
  bool window_light = false;
  std::optional<std::string> template_id;  // the room template that furnished it

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<RoomSet>("RoomSet", field("storey", &RoomSet::storey), field("at", &RoomSet::at),
                           field("name", &RoomSet::name, defaulted), field("floor", &RoomSet::floor),
                           field("walls", &RoomSet::walls), field("tint", &RoomSet::tint, defaulted),
                           field("windowLight", &RoomSet::window_light, defaulted),
                           field("template", &RoomSet::template_id, defaulted | omit_none));
  }
  friend bool operator==(const RoomSet&, const RoomSet&) = default;
};

// The inside of a house: -1 the cellar (with `cellar`), 0 the ground floor.
struct Inside {
  std::uint8_t scale = 150;  // percent: 100, 150 or 200 build
  std::vector<InnerWall> walls;
  std::vector<RoomSet> rooms;
  std::vector<Furniture> furniture;
  std::vector<Stair> stairs;
  std::optional<Cellar> cellar;
  bool door_panel = false;
  std::vector<Resident> residents;
  std::optional<std::uint8_t> music;  // bgm/n; none plays the house tune, bgm/1
  std::vector<Lock> locks;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Inside>("Inside", field("scale", &Inside::scale, defaulted),
                          field("walls", &Inside::walls, defaulted), field("rooms", &Inside::rooms, defaulted),
                          field("furniture", &Inside::furniture, defaulted),
                          field("stairs", &Inside::stairs, defaulted),
                          field("cellar", &Inside::cellar, defaulted | omit_none),
                          field("doorPanel", &Inside::door_panel, defaulted),
                          field("residents", &Inside::residents, defaulted | omit_empty),
                          field("music", &Inside::music, defaulted | omit_none),
                          field("locks", &Inside::locks, defaulted | omit_empty));
  }
  friend bool operator==(const Inside&, const Inside&) = default;
};

// ---- The design ----

// "log-village": the style of a design that names none.
std::string default_house_style();

struct HouseDesign {
  std::string name;
  std::string style = default_house_style();
  Colours colours = default_house_colours();
  std::optional<RoofShape> roof;  // none: the style's own shape
  std::uint8_t storeys = 0;
  std::vector<Wing> wings;
  std::vector<WallSet> walls;
  std::vector<Cell> chimneys;
  std::vector<Extra> extras;
  std::optional<Yard> yard;
  std::optional<Inside> inside;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<HouseDesign>(
        "HouseDesign", field("name", &HouseDesign::name), field("style", &HouseDesign::style, defaulted),
        field("colours", &HouseDesign::colours, defaulted), field("roof", &HouseDesign::roof, omit_none),
        field("storeys", &HouseDesign::storeys), field("wings", &HouseDesign::wings),
        field("walls", &HouseDesign::walls, defaulted), field("chimneys", &HouseDesign::chimneys, defaulted),
        field("extras", &HouseDesign::extras, defaulted | omit_empty),
        field("yard", &HouseDesign::yard, defaulted | omit_none),
        field("inside", &HouseDesign::inside, defaulted | omit_none));
  }
  friend bool operator==(const HouseDesign&, const HouseDesign&) = default;
};

// Reading: the whole record or the reader's error (naming the key, variant
// or element at fault; with a line and column for text).
std::expected<HouseDesign, json::Error> parse_house_design_json(std::string_view text);
std::expected<HouseDesign, json::Error> house_design_from_value(const json::Value& value);

// Writing never fails. The value form holds every object's keys sorted; the
// compact and pretty texts keep declaration order. The pretty form indents by
// `indent` a level and ends without a line feed.
json::Value house_design_to_value(const HouseDesign& design);
void write_house_design_json(const HouseDesign& design, std::string& out);
void write_house_design_pretty(const HouseDesign& design, std::string& out, std::string_view indent);

}  // namespace tw::core::house
