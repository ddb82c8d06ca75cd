/*
 * Checks that house designs, house files and style listings become exact JSON text and read back
 * equal, and that the yard and light helpers keep their arithmetic. Two sample designs feed most
 * of the text tests: a small one whose pretty text is spelled out in full, and a full one compared
 * by equality after a round trip. Thin helpers wrap the compact and pretty writers, and their text
 * goes on to the parsers and to python3 and jq as outside judges. The tests share no state, so
 * their order is free, but the one that runs other programs fails where python3 or jq is absent.
 */
#include "tw-core/house/design.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tw-core/house/house_file.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/json/value.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::house {
namespace {

// A design that holds every record, every variant and text that needs escapes.
HouseDesign rich_design() {
  HouseDesign d;
  d.name = "Mühle \"am Bach\" \\ 1/2\t\x01\x1f";
  d.style = "stone-amos";
  // The custom palette holds 0 and 65535, the ends of the 16-bit range, so a reader with a signed
  // or narrower limit would fail the round trip.
  d.colours = Colours{retail_paint("moss"), custom_paint({0, 31, 32768, 65535}), retail_paint("")};
  d.roof = RoofShape::Hip;
  d.storeys = 2;
  // One wing leaves its storeys unset and the other gives 1, so the round trips cover the optional
  // value both absent and present.
  d.wings = {Wing{{2, 3}, 4, Axis::X, std::nullopt}, Wing{{5, 5}, 3, Axis::Z, std::uint8_t{1}}};
  d.walls = {WallSet{0, {2, 3}, Side::South, WallKind::Door}, WallSet{1, {3, 4}, Side::North, WallKind::Window}};
  d.chimneys = {{3, 4}};
  d.extras = {Extra{ExtraKind::Porch, 0, {2, 3}, Side::South}, Extra{ExtraKind::Balcony, 1, {3, 4}, Side::North}};
  Yard yard;
  yard.at = {1, 1};
  yard.size = {10, 9};
  yard.fence = true;
  yard.gates = {PlotEdge{{4, 1}, Side::South}};
  yard.patches = {Patch{{1, 2}, 3}, Patch{{1, 3}, 5}};
  yard.props = {YardProp{"well", {40, 10}, 0}, YardProp{"hay-cart", {8, 30}, 3}};
  d.yard = yard;
  Inside in;
  in.scale = 200;
  in.walls = {InnerWall{0, {6, 7}, Axis::X, false}, InnerWall{-1, {6, 7}, Axis::Z, true}};
  in.rooms = {RoomSet{0, {4, 6}, "Küche", "planks", "logs", Tint{WarmTint{}}, true, "kitchen"},
              RoomSet{-1, {4, 6}, "", "earth", "panels-dark", Tint{CustomTint{{1, 2, 3}}}, false, std::nullopt}};
  // Four pieces carry a different action each and the hearth carries none. A new action kind needs
  // a piece here too, since the round trip proves only what this design holds.
  in.furniture = {Furniture{0, "bed-quilt", {10, 12}, 1, Action{RestAction{Side::East}}, false},
                  Furniture{0, "crate", {11, 12}, 0, Action{ChestAction{5, 416}}, false},
                  Furniture{0, "pot", {12, 12}, 2, Action{ExamineAction{"It's a pot."}}, false},
                  Furniture{1, "table-long", {12, 14}, 3, Action{ShopAction{3, "Welcome!"}}, false},
                  Furniture{0, "hearth", {13, 12}, 0, std::nullopt, true}};
  // Storey -1 is the level below storey 0, so storey numbers inside the house must stay signed in
  // the text and in the value form.
  in.stairs = {Stair{0, {5, 7}, Side::North}, Stair{-1, {5, 7}, Side::East}};
  in.cellar = Cellar{{{2, 3, 4, 2}}, Hatch{{9, 2}, Side::West}};
  in.door_panel = true;
  in.residents = {Resident{0, {14, 15}, 2, 12, 3, "Ada", "Hello, {name}!", {{15, 15}, {18, 13}}}};
  in.music = 12;
  // The first lock has no key and the second has key 0. Equality tells them apart, so a writer
  // that treated 0 as absent would fail.
  in.locks = {Lock{LockedDoor{FrontDoor{{2, 3}, Side::South}}, 416, std::nullopt},
              Lock{LockedDoor{StairDoor{0, {5, 7}}}, 417, std::uint16_t{0}}};
  d.inside = in;
  return d;
}

// Style and colours stay at their defaults, so the expected texts built from this design also pin
// those defaults: change one and the line-by-line test fails.
HouseDesign small_design() {
  HouseDesign d;
  d.name = "Hut";
  d.storeys = 1;
  d.wings = {Wing{{0, 0}, 2, Axis::X, std::nullopt}};
  d.chimneys = {{1, 0}};
  return d;
}

std::string compact(const HouseDesign& d) {
  std::string out;
  write_house_design_json(d, out);
  return out;
}

// The default of two spaces has to match the indent=2 that python3 is given below, because the two
// texts are compared byte for byte.
std::string pretty(const HouseDesign& d, std::string_view indent = "  ") {
  std::string out;
  write_house_design_pretty(d, out, indent);
  return out;
}

TEST(HouseDesignText, PrettyFormLineByLine) {
  // Unset parts such as the yard, the inside and the wing's own storeys leave no key, and neither
  // do the empty extras, yet the empty walls are still written as []. A cell is an array with one
  // number to a line, and no line break follows the last brace.
  EXPECT_EQ(pretty(small_design()),
            "{\n"
            "  \"name\": \"Hut\",\n"
            "  \"style\": \"log-village\",\n"
            "  \"colours\": {\n"
            "    \"roof\": {\n"
            "      \"kind\": \"retail\",\n"
            "      \"key\": \"blue\"\n"
            "    },\n"
            "    \"trim\": {\n"
            "      \"kind\": \"retail\",\n"
            "      \"key\": \"blue\"\n"
            "    },\n"
            "    \"walls\": {\n"
            "      \"kind\": \"retail\",\n"
            "      \"key\": \"village\"\n"
            "    }\n"
            "  },\n"
            "  \"storeys\": 1,\n"
            "  \"wings\": [\n"
            "    {\n"
            "      \"at\": [\n"
            "        0,\n"
            "        0\n"
            "      ],\n"
            "      \"length\": 2,\n"
            "      \"along\": \"x\"\n"
            "    }\n"
            "  ],\n"
            "  \"walls\": [],\n"
            "  \"chimneys\": [\n"
            "    [\n"
            "      1,\n"
            "      0\n"
            "    ]\n"
            "  ]\n"
            "}");
  // Appends to what the buffer holds, by the indentation given.
  std::string out = "x";
  write_house_design_pretty(small_design(), out, "\t");
  EXPECT_TRUE(out.starts_with("x{\n\t\"name\": \"Hut\",\n\t\"style\"")) << out;
  EXPECT_NE(out.find("\n\t\t\"roof\": {\n\t\t\t\"kind\""), std::string::npos) << out;
}

TEST(HouseDesignText, EscapesOnlyWhatJsonNeeds) {
  HouseDesign d = small_design();
  d.name = "q\" b\\ s/ \b\f\n\r\t \x01\x1f\x7f é";
  const std::string text = compact(d);
  // Quote, backslash and the five controls with short forms take a backslash; 0x01 and 0x1f become
  // four lower-case hex digits. The slash, 0x7f and é pass through as they are. The raw literal
  // stops before 0x7f because it can't hold a hex escape.
  EXPECT_TRUE(text.starts_with(R"({"name":"q\" b\\ s/ \b\f\n\r\t \u0001\u001f)" "\x7f é\",")) << text;
  auto back = parse_house_design_json(text);
  ASSERT_TRUE(back) << back.error().to_string();
  EXPECT_EQ(*back, d);
}

TEST(HouseDesignText, EveryRecordSurvivesEachForm) {
  const HouseDesign d = rich_design();
  auto from_compact = parse_house_design_json(compact(d));
  ASSERT_TRUE(from_compact) << from_compact.error().to_string();
  EXPECT_EQ(*from_compact, d);
  auto from_pretty = parse_house_design_json(pretty(d));
  ASSERT_TRUE(from_pretty) << from_pretty.error().to_string();
  EXPECT_EQ(*from_pretty, d);
  auto from_value = house_design_from_value(house_design_to_value(d));
  ASSERT_TRUE(from_value) << from_value.error().message;
  EXPECT_EQ(*from_value, d);
  // The value form prints sorted keys; the texts keep declaration order.
  const std::string sorted = json::to_text(house_design_to_value(d));
  // Sorting shows in the roof colour, where "key" comes before "kind"; the declared order in the
  // pretty text above is the reverse.
  EXPECT_TRUE(sorted.starts_with(R"({"chimneys":[[3,4]],"colours":{"roof":{"key":"moss","kind":"retail"})")) << sorted;
  EXPECT_NE(sorted.find(R"("yard":{"at":[1,1],"fence":true,)"), std::string::npos);
  EXPECT_TRUE(compact(d).starts_with(R"({"name":)"));
}

TEST(HouseDesignText, TextFailuresCarryTheirPlace) {
  auto text = parse_house_design_json("{\n  \"name\": \"Hut\",\n  \"storeys\": 300,\n  \"wings\": []\n}");
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().line, 3u);
  EXPECT_NE(text.error().message.find("300"), std::string::npos) << text.error().message;
  auto value = house_design_from_value(*json::parse(R"({"name":"Hut","storeys":300,"wings":[]})"));
  ASSERT_FALSE(value);
  // A parsed value no longer knows its lines, so the place is 0, while the message must equal the
  // one from the text reader.
  EXPECT_EQ(value.error().line, 0u);
  EXPECT_EQ(value.error().message, text.error().message);
  // Line breaks of either kind are white space around the value.
  EXPECT_TRUE(parse_house_design_json("\r\n {\"name\":\"Hut\",\"storeys\":1,\"wings\":[]}\r\n"));
}

// Reads until fread gives 0, which means end or error, so callers judge success by the exit status
// from pclose. Appending by count keeps NUL bytes, which the python3 check relies on.
std::string slurp(FILE* pipe) {
  std::string out;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  return out;
}

// The stream is a temporary that closes at the end of its statement, so the bytes are on file
// before the path reaches another program.
std::filesystem::path write_temp(const testing::TempDir& dir, const std::string& name, const std::string& bytes) {
  const auto path = dir / name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// Our bytes against other programs' JSON: python3 re-serialising the compact
// text in the order it holds gives the compact and the pretty text, and jq
// sorting its keys gives the value form.
TEST(HouseDesignText, OtherJsonToolsWriteTheSameBytes) {
  const std::vector<HouseDesign> designs = {small_design(), rich_design()};
  const testing::TempDir dir;
  for (std::size_t i = 0; i < designs.size(); ++i) {
    const std::string ours = compact(designs[i]);
    const auto file = write_temp(dir, "house_design_" + std::to_string(i) + ".json", ours);
    // The doubled backslash leaves python3 to make the NUL itself, instead of putting a raw one in
    // the script. ensure_ascii=False keeps ü as UTF-8, as our writer does.
    const std::string script =
        "import json,sys\n"
        "v=json.loads(open(sys.argv[1],encoding='utf-8').read())\n"
        "sys.stdout.write(json.dumps(v,separators=(',',':'),ensure_ascii=False))\n"
        "sys.stdout.write('\\0')\n"
        "sys.stdout.write(json.dumps(v,indent=2,ensure_ascii=False))\n";
    const auto script_file = write_temp(dir, "house_design_check.py", script);
    FILE* py = popen(("python3 '" + script_file.string() + "' '" + file.string() + "'").c_str(), "r");
    ASSERT_NE(py, nullptr);
    const std::string python = slurp(py);
    // The pipe is read to its end before pclose, so the child can finish writing. A program that
    // can't be started also gives a non-zero status here.
    ASSERT_EQ(pclose(py), 0) << python;
    // JSON text escapes control characters, so the first NUL can only be the separator between the
    // compact and the indented text.
    const auto zero = python.find('\0');
    ASSERT_NE(zero, std::string::npos);
    EXPECT_EQ(python.substr(0, zero), ours);
    EXPECT_EQ(python.substr(zero + 1), pretty(designs[i]));

    FILE* jq = popen(("jq -S -c . '" + file.string() + "'").c_str(), "r");
    ASSERT_NE(jq, nullptr);
    std::string sorted = slurp(jq);
    ASSERT_EQ(pclose(jq), 0) << sorted;
    // jq ends its output with a line break, which the value form does not have.
    if (!sorted.empty() && sorted.back() == '\n') sorted.pop_back();
    EXPECT_EQ(sorted, json::to_text(house_design_to_value(designs[i])));
  }
}

TEST(HouseFileText, FileKeepsTheDesignOneLevelDeeper) {
  HouseFile file;
  file.app = "Tarnwick 0.9.1";
  file.design = rich_design();
  file.plan = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
  const std::string text = write_house_file_pretty(file);
  EXPECT_TRUE(text.starts_with("{\n  \"twhouse\": 1,\n  \"app\": \"Tarnwick 0.9.1\",\n  \"design\": {\n    \"name\": "))
      << text;
  EXPECT_TRUE(text.ends_with("\n  },\n  \"plan\": \"<svg xmlns=\\\"http://www.w3.org/2000/svg\\\"/>\"\n}")) << text;
  // The design's lines are the design's own pretty lines, indented once more.
  std::string nested;
  // The first brace gets no extra indent because it follows the "design" key on the same line.
  // After that "\n  \"name\"" becomes "\n    \"name\"", and the closing brace lands two spaces in.
  for (char c : pretty(file.design)) {
    nested.push_back(c);
    if (c == '\n') nested += "  ";
  }
  EXPECT_NE(text.find(nested), std::string::npos);

  auto back = parse_house_file_json(text);
  ASSERT_TRUE(back) << back.error().to_string();
  EXPECT_EQ(*back, file);
  auto head = parse_house_head_json(text);
  ASSERT_TRUE(head) << head.error().to_string();
  EXPECT_EQ(head->twhouse, std::optional<std::uint32_t>(1));
  EXPECT_EQ(head->app, "Tarnwick 0.9.1");
}

TEST(HouseFileText, HeadReadsWhereTheDesignDoesNot) {
  // "wings" is a string where a list is due, so the full reader refuses the file. The head reader
  // passes over the design and still reports version 2 and the app.
  const std::string text = R"({"twhouse":2,"app":"Tarnwick 9","design":{"name":"Hut","wings":"later"}})";
  EXPECT_FALSE(parse_house_file_json(text));
  auto head = parse_house_head_json(text);
  ASSERT_TRUE(head) << head.error().to_string();
  EXPECT_EQ(head->twhouse, std::optional<std::uint32_t>(2));
  EXPECT_EQ(head->app, "Tarnwick 9");
  // Passing over the design still checks its syntax: the comma before the closing brace makes the
  // head fail too.
  EXPECT_FALSE(parse_house_head_json(R"({"twhouse":1,"design":{"name":"Hut",}})"));
}

TEST(HouseStyleListing, EveryKeyInTableOrder) {
  HouseStyle style;
  style.key = "log-village";
  style.name = "Log village";
  style.town = "Brimvale";
  style.chunk = 324;
  style.pitch = -96;
  style.top = 40;
  style.shape = RoofShape::Hip;
  style.palettes.roof = {RetailSwatch{"blue", {0, 31744}, 1}};
  EXPECT_EQ(write_house_styles_json({style}),
            R"([{"key":"log-village","name":"Log village","town":"Brimvale","chunk":324,"pitch":-96,"top":40,)"
            R"("shape":"hip","palettes":{"roof":[{"key":"blue","palette":[0,31744],"main":1}],"trim":[],"walls":[]}}])");
  // A record printed directly keeps its declared order; sorted keys would have put "h" first.
  EXPECT_EQ(json::to_text(PropEntry{"hay-cart", "Hay cart", 3, 2, 40}),
            R"({"id":"hay-cart","name":"Hay cart","w":3,"h":2,"polygons":40})");
}

TEST(Yard, PlotArithmeticOnModuleBytes) {
  struct Case {
    Cell at, size;
    Cell end;
    bool off_plan;
  };
  // Ends wrap at 256 but the off-plan test must not: 250 + 10 = 260 gives end 4, yet the plot is
  // off plan. An end of 16 still fits (4 + 12), and 17 does not.
  for (const Case& c : std::vector<Case>{{{2, 2}, {8, 6}, {10, 8}, false},
                                         {{4, 4}, {12, 12}, {16, 16}, false},
                                         {{5, 0}, {12, 1}, {17, 1}, true},
                                         {{250, 3}, {10, 2}, {4, 5}, true},
                                         {{255, 255}, {255, 255}, {254, 254}, true}}) {
    Yard y;
    y.at = c.at;
    y.size = c.size;
    // The casts print numbers, since a byte would stream as a character.
    EXPECT_EQ(plot_end(y), c.end) << int(c.at[0]) << "," << int(c.size[0]);
    EXPECT_EQ(plot_off_plan(y), c.off_plan) << int(c.at[0]) << "," << int(c.size[0]);
  }
  Yard y;
  y.at = {2, 2};
  y.size = {8, 6};
  // From 2 with size 8 the plot holds 2 to 9, and from 2 with size 6 it holds 2 to 7; the end
  // itself is outside.
  EXPECT_TRUE(plot_holds(y, 2, 2));
  EXPECT_TRUE(plot_holds(y, 9, 7));
  EXPECT_FALSE(plot_holds(y, 10, 7));
  EXPECT_FALSE(plot_holds(y, 9, 8));
  EXPECT_FALSE(plot_holds(y, 1, 2));
  // Past 255 the plot goes on from module 0, as the byte arithmetic does.
  y.at = {250, 0};
  // Ten modules from 250 are 250 to 255 and then 0 to 3. Module 3 is (3 - 250) mod 256 = 9 steps
  // in, below 10; module 4 is 10 steps in and 249 is 255, so both are out.
  y.size = {10, 1};
  EXPECT_TRUE(plot_holds(y, 255, 0));
  EXPECT_TRUE(plot_holds(y, 3, 0));
  EXPECT_FALSE(plot_holds(y, 4, 0));
  EXPECT_FALSE(plot_holds(y, 249, 0));
  // A plot of size 0 holds nothing, not even its own corner.
  y.size = {0, 0};
  EXPECT_FALSE(plot_holds(y, 250, 0));
}

TEST(Inside, TintLight) {
  using Rgb = std::array<std::uint8_t, 3>;
  // The parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(tint_light(Tint{DaylightTint{}}), (Rgb{128, 128, 128}));
  EXPECT_EQ(tint_light(Tint{WarmTint{}}), (Rgb{140, 120, 96}));
  EXPECT_EQ(tint_light(Tint{CoolTint{}}), (Rgb{100, 112, 136}));
  EXPECT_EQ(tint_light(Tint{DimTint{}}), (Rgb{84, 84, 88}));
  EXPECT_EQ(tint_light(Tint{CustomTint{{7, 8, 9}}}), (Rgb{7, 8, 9}));
}

}  // namespace
}  // namespace tw::core::house
