/*
 * Checks how structs wrapping a std::variant are read from and written to JSON under three tagging
 * schemes, covering accepted forms, exact output, refusal messages and error paths. Small sample
 * types declare their JSON shape through static constexpr members, and the tests pass them to the
 * from_text, from_value, to_text and to_value templates. Reading takes two routes: straight from
 * text into the type, or from text into a Value tree and then into the type. The two helper
 * templates cover the tree route, and several tests run both routes on the same input because
 * their messages can differ.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "tw-core/json/record.hpp"

namespace tw::core::json {
namespace {

// Internally tagged: a unit variant and two with fields.
struct Whole {
  // A record with no fields: only the tag is written for it, and the array form allows nothing
  // after the tag.
  static constexpr auto json_record() { return record<Whole>("Whole"); }
  // With no members this is always true, so two choices holding this type are equal as soon as
  // both hold this alternative. std::variant needs the operator on each alternative before it can
  // be compared itself.
  friend bool operator==(const Whole&, const Whole&) = default;
};
struct OnePack {
  std::uint32_t pack = 0;
  static constexpr auto json_record() { return record<OnePack>("OnePack", field("pack", &OnePack::pack)); }
  friend bool operator==(const OnePack&, const OnePack&) = default;
};
struct Chest {
  std::uint16_t item = 0;
  std::uint16_t flag = 0;
  // The order of the fields matters twice: it is the order they are written in, and the order in
  // which the array form is matched. In ["chest",12,300] the 12 goes to item and the 300 to flag.
  static constexpr auto json_record() {
    return record<Chest>("Chest", field("item", &Chest::item), field("flag", &Chest::flag));
  }
  friend bool operator==(const Chest&, const Chest&) = default;
};
struct Choice {
  std::variant<Whole, OnePack, Chest> value;
  static constexpr auto json_tagged() {
    // The names after the member pointer pair with the variant's alternatives by position, so
    // "game" selects Whole, "pack" OnePack and "chest" Chest. Reordering one list without the
    // other would change which type a tag reads into.
    return tagged<Choice>("Choice", "kind", &Choice::value, "game", "pack", "chest");
  }
  friend bool operator==(const Choice&, const Choice&) = default;
};

// Adjacently tagged: payloads of several shapes and a unit.
struct Words {
  std::string text;
  // Makes the payload the bare member rather than an object around it, so the content is "Hi" and
  // not {"text":"Hi"}.
  static constexpr auto json_content = &Words::text;
  friend bool operator==(const Words&, const Words&) = default;
};
struct Style {
  std::uint8_t style = 0;
  static constexpr auto json_content = &Style::style;
  friend bool operator==(const Style&, const Style&) = default;
};
// Without json_content this is a unit: its content key is left out on writing, and may be absent
// or null on reading.
struct Pause {
  friend bool operator==(const Pause&, const Pause&) = default;
};
struct Letter {
  // Travels as a string of exactly one character; "AB" is refused.
  char letter = 'A';
  static constexpr auto json_content = &Letter::letter;
  friend bool operator==(const Letter&, const Letter&) = default;
};
struct Bytes2 {
  std::vector<std::uint8_t> bytes;
  static constexpr auto json_content = &Bytes2::bytes;
  friend bool operator==(const Bytes2&, const Bytes2&) = default;
};
struct Piece {
  std::variant<Words, Style, Pause, Letter, Bytes2> value;
  static constexpr auto json_adjacent() {
    // "t" is the key of the tag and "v" the key of the content. The five names after the member
    // pointer follow the order of the variant's alternatives.
    return adjacent<Piece>("Piece", "t", "v", &Piece::value, "text", "box", "wait", "name", "raw");
  }
  friend bool operator==(const Piece&, const Piece&) = default;
};

// Externally tagged: a bare name without data, a one-key object with it.
struct Blocked {
  friend bool operator==(const Blocked&, const Blocked&) = default;
};
struct Rel {
  std::int16_t height = 0;
  static constexpr auto json_content = &Rel::height;
  friend bool operator==(const Rel&, const Rel&) = default;
};
struct CellHeight {
  std::variant<Blocked, Rel> value;
  // Takes no key names, since the variant's name is itself the key. Rel{7} becomes {"Rel":7},
  // while Blocked has no data and becomes the plain string "Blocked".
  static constexpr auto json_external() { return external<CellHeight>("CellHeight", &CellHeight::value, "Blocked", "Rel"); }
  friend bool operator==(const CellHeight&, const CellHeight&) = default;
};

// Returns the message of a refusal by from_value. The text must be well-formed JSON, as the tree
// is dereferenced after a check that does not stop the test. If the read succeeds after all, the
// result is an empty string, which matches none of the expected messages.
template <class T>
std::string tagged_tree_error(std::string_view text) {
  auto value = from_text<Value>(text);
  EXPECT_TRUE(value.has_value()) << text;
  auto read = from_value<T>(*value);
  EXPECT_FALSE(read.has_value()) << text;
  return read ? std::string() : read.error().message;
}

// Reads through the tree and gives the value back, so it can sit inside an EXPECT_EQ. T must be
// default constructible, because a failed read yields T{}. For Choice that equals Choice{Whole{}},
// so the EXPECT_TRUE, not the caller's comparison, is what reports a failure there.
template <class T>
T tree_read(std::string_view text) {
  auto value = from_text<Value>(text);
  EXPECT_TRUE(value.has_value()) << text;
  auto read = from_value<T>(*value);
  EXPECT_TRUE(read.has_value()) << text << ": " << (read ? "" : read.error().message);
  return read ? *read : T{};
}

TEST(InternallyTagged, ReadsEitherFormWithTheTagAnywhere) {
  // Each of the four texts must give this same value: tag first, tag last, tag in the middle with
  // an unknown key that is skipped, and the array form.
  const Choice chest{Chest{12, 300}};
  for (std::string_view text : {R"({"kind":"chest","item":12,"flag":300})", R"({"item":12,"flag":300,"kind":"chest"})",
                                R"({"flag":300,"kind":"chest","item":12,"other":[1,{"x":2}]})", R"(["chest",12,300])"}) {
    EXPECT_EQ(tree_read<Choice>(text), chest) << text;
    auto direct = from_text<Choice>(text);
    ASSERT_TRUE(direct.has_value()) << text << ": " << direct.error().to_string();
    EXPECT_EQ(*direct, chest);
  }
  // The object form ignores keys the chosen variant does not have, here "pack" for a unit. The
  // array form is stricter: ["game",7] is refused in the next test.
  EXPECT_EQ(tree_read<Choice>(R"({"kind":"game","pack":7})"), Choice{Whole{}});
  EXPECT_EQ(tree_read<Choice>(R"(["game"])"), Choice{Whole{}});
  EXPECT_EQ(tree_read<Choice>(R"(["pack",7])"), Choice{OnePack{7}});
}

TEST(InternallyTagged, Refusals) {
  struct Case {
    std::string_view text;
    std::string_view message;
  };
  // In the array form the reported length leaves out the tag: ["pack",7,8] has length 2 and
  // ["pack"] length 0. Tag names are case sensitive, so "Game" is unknown. An empty array counts
  // as a missing tag, not as a wrong length.
  const Case cases[] = {
      {R"({"item":12,"flag":300})", "missing field `kind`"},
      {R"([])", "missing field `kind`"},
      {R"({"kind":"chest","item":12})", "missing field `flag`"},
      {R"({"kind":"absent"})", "unknown variant `absent`, expected one of `game`, `pack`, `chest`"},
      {R"({"kind":"Game"})", "unknown variant `Game`, expected one of `game`, `pack`, `chest`"},
      {R"(["game",7])", "invalid length 1, expected fewer elements in array"},
      {R"(["pack",7,8])", "invalid length 2, expected fewer elements in array"},
      {R"(["pack"])", "invalid length 0, expected struct OnePack with 1 element"},
      {R"({"kind":"pack","pack":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"kind":3})", "invalid type: integer `3`, expected a string"},
      {R"(7)", "invalid type: integer `7`, expected struct Choice"},
  };
  for (const auto& c : cases) EXPECT_EQ(tagged_tree_error<Choice>(c.text), c.message) << c.text;
  // In a text a repeated tag is refused, with a place.
  auto twice = from_text<Choice>(R"({"kind":"game","kind":"pack"})");
  ASSERT_FALSE(twice.has_value());
  EXPECT_EQ(twice.error().message, "duplicate field `kind`");
  EXPECT_EQ(twice.error().line, 1u);
}

TEST(InternallyTagged, WritesTheTagFirst) {
  // The tag comes before the fields, which follow in the order of json_record.
  EXPECT_EQ(to_text(Choice{Chest{12, 300}}), R"({"kind":"chest","item":12,"flag":300})");
  EXPECT_EQ(to_text(Choice{Whole{}}), R"({"kind":"game"})");
  EXPECT_EQ(to_text(to_value(Choice{OnePack{7}})), R"({"kind":"pack","pack":7})");
}

TEST(AdjacentlyTagged, ReadsAndWritesEveryPayloadShape) {
  // One piece for each alternative, so that the array covers a string, a number, a unit, a
  // character and a list.
  const std::vector<Piece> pieces = {Piece{Words{"Hi"}}, Piece{Style{3}}, Piece{Pause{}}, Piece{Letter{'A'}},
                                     Piece{Bytes2{{0x81, 0x40}}}};
  const std::string text = to_text(pieces);
  // The unit has no "v" at all, and the bytes 0x81 and 0x40 appear as the decimal numbers 129 and
  // 64.
  EXPECT_EQ(text,
            R"([{"t":"text","v":"Hi"},{"t":"box","v":3},{"t":"wait"},{"t":"name","v":"A"},{"t":"raw","v":[129,64]}])");
  EXPECT_EQ(tree_read<std::vector<Piece>>(text), pieces);
  EXPECT_EQ(from_text<std::vector<Piece>>(text).value(), pieces);
  // The content may come before its tag, at a point where the type to read it into is not yet
  // known.
  EXPECT_EQ(tree_read<Piece>(R"({"v":3,"t":"box"})"), Piece{Style{3}});
  EXPECT_EQ(tree_read<Piece>(R"(["box",3])"), Piece{Style{3}});
  // A unit accepts null content or none, as an object and as an array, although it is only ever
  // written without.
  EXPECT_EQ(tree_read<Piece>(R"({"t":"wait","v":null})"), Piece{Pause{}});
  EXPECT_EQ(tree_read<Piece>(R"(["wait",null])"), Piece{Pause{}});
  EXPECT_EQ(tree_read<Piece>(R"(["wait"])"), Piece{Pause{}});
  EXPECT_EQ(to_text(to_value(Piece{Letter{'C'}})), R"({"t":"name","v":"C"})");
}

TEST(AdjacentlyTagged, Refusals) {
  struct Case {
    std::string_view text;
    std::string_view message;
  };
  // Here the reported array length includes the tag, unlike the internally tagged form: ["box"]
  // has length 1 and ["box",1,2] length 3. Missing content is an error for "box" but not for
  // "wait", whose content, if present, must be null. 256 is one above the largest u8.
  const Case cases[] = {
      {R"({"v":3})", "missing field `t`"},
      {R"({"t":"box"})", "missing field `v`"},
      {R"({"t":"nope"})", "unknown variant `nope`, expected one of `text`, `box`, `wait`, `name`, `raw`"},
      {R"({"t":"box","v":256})", "invalid value: integer `256`, expected u8"},
      {R"({"t":"name","v":"AB"})", "invalid value: string \"AB\", expected a character"},
      {R"({"t":"wait","v":1})", "invalid type: integer `1`, expected unit"},
      {R"(["box"])", "invalid length 1, expected adjacently tagged enum Piece"},
      {R"(7)", "invalid type: integer `7`, expected adjacently tagged enum Piece"},
      {R"(null)", "invalid type: null, expected adjacently tagged enum Piece"},
      {R"(["wait",1])", "invalid type: integer `1`, expected unit"},
      {R"(["box",1,2])", "invalid length 3, expected fewer elements in array"},
  };
  for (const auto& c : cases) EXPECT_EQ(tagged_tree_error<Piece>(c.text), c.message) << c.text;
}

TEST(ExternallyTagged, ReadsBareNamesAndOneKeyObjects) {
  // -32768 is the lowest std::int16_t, so the smallest height is shown to survive the round trip.
  const std::vector<CellHeight> cells = {CellHeight{Blocked{}}, CellHeight{Rel{0}}, CellHeight{Rel{-32768}},
                                         CellHeight{Rel{7}}};
  const std::string text = to_text(cells);
  EXPECT_EQ(text, R"(["Blocked",{"Rel":0},{"Rel":-32768},{"Rel":7}])");
  EXPECT_EQ(from_text<std::vector<CellHeight>>(text).value(), cells);
  EXPECT_EQ(tree_read<std::vector<CellHeight>>(text), cells);
  EXPECT_EQ(to_text(to_value(cells)), text);
  // A unit may also be read from a one-key object with null, though it is written as the bare
  // name. The spaced text checks that whitespace around the key and value changes nothing.
  for (std::string_view blocked : {R"({"Blocked":null})", R"( { "Blocked" : null } )", R"("Blocked")"}) {
    EXPECT_EQ(from_text<CellHeight>(blocked).value(), CellHeight{Blocked{}}) << blocked;
    EXPECT_EQ(tree_read<CellHeight>(blocked), CellHeight{Blocked{}}) << blocked;
  }
}

TEST(ExternallyTagged, Refusals) {
  struct Case {
    std::string_view text;
    std::string_view tree;  // the message without a place
    // What to_string() gives when reading directly from text: the message followed by the line and
    // column.
    std::string_view placed;
  };
  // Columns count from 1 and point at the last character read: for "Rel" in quotes that is the
  // closing quote, column 5, and for 40000 its last digit, column 12. The last two cases differ in
  // wording too: the tree route refuses a map that lacks exactly one key, while the text route
  // stops at column 8, after the first value, or at the closing brace of {}.
  const Case cases[] = {
      {R"("Rel")", "invalid type: unit variant, expected newtype variant",
       "invalid type: unit variant, expected newtype variant at line 1 column 5"},
      {R"("Open")", "unknown variant `Open`, expected `Blocked` or `Rel`",
       "unknown variant `Open`, expected `Blocked` or `Rel` at line 1 column 6"},
      {R"({"Up":3})", "unknown variant `Up`, expected `Blocked` or `Rel`",
       "unknown variant `Up`, expected `Blocked` or `Rel` at line 1 column 5"},
      {R"({"Rel":40000})", "invalid value: integer `40000`, expected i16",
       "invalid value: integer `40000`, expected i16 at line 1 column 12"},
      {R"({"Blocked":1})", "invalid type: integer `1`, expected unit",
       "invalid type: integer `1`, expected unit at line 1 column 12"},
      {R"({"Rel":1,"Blocked":null})", "invalid value: map, expected map with a single key",
       "expected value at line 1 column 8"},
      {R"({})", "invalid value: map, expected map with a single key",
       "expected value at line 1 column 2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tagged_tree_error<CellHeight>(c.text), c.tree) << c.text;
    auto direct = from_text<CellHeight>(c.text);
    ASSERT_FALSE(direct.has_value()) << c.text;
    EXPECT_EQ(direct.error().to_string(), c.placed) << c.text;
  }
  // Neither a string nor an object, so no variant name can be found. Only the tree route is
  // checked for this one.
  EXPECT_EQ(tagged_tree_error<CellHeight>("3"), "invalid type: integer `3`, expected string or map");
}

// A tagged choice's failure names the tag, the content key or the field, as
// a text and as a value tree.
TEST(TaggedChoices, FailuresNameTheirPath) {
  struct Case {
    std::string_view text;
    std::string path;
    Fault fault;
  };
  // The type_identity argument carries T, which cannot be deduced from a Case, so callers need not
  // spell out the lambda's template argument. A failed ASSERT returns from the lambda alone, and
  // the loop goes on with its next case. Path and fault must agree on both routes.
  const auto check = []<class T>(std::type_identity<T>, const Case& c) {
    SCOPED_TRACE(c.text);
    auto text = from_text<T>(c.text);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().path, c.path) << text.error().message;
    EXPECT_EQ(text.error().fault, c.fault) << text.error().message;
    auto tree = from_value<T>(*from_text<Value>(c.text));
    ASSERT_FALSE(tree);
    EXPECT_EQ(tree.error().path, c.path) << tree.error().message;
    EXPECT_EQ(tree.error().fault, c.fault);
  };
  // The path is the field's name even when the input is an array: in ["chest",1,70000] the second
  // element after the tag is "flag", and 70000 exceeds the u16 limit of 65535. A missing tag is
  // reported under the key it should have had.
  for (const Case& c : {Case{R"({"kind":"chest","item":"x","flag":1})", "item", Fault::Type},
                        Case{R"({"kind":"box"})", "kind", Fault::Choice},
                        Case{R"({"item":1})", "kind", Fault::Missing},
                        Case{R"({"kind":7})", "kind", Fault::Type},
                        Case{R"(["chest",1,70000])", "flag", Fault::Value}}) {
    check(std::type_identity<Choice>{}, c);
  }
  // Content is named by its key, with an index for a list element: in ["raw",[1,256]] the element
  // at index 1 exceeds 255, giving "v[1]", though the array form never spells out "v".
  for (const Case& c : {Case{R"({"t":"box","v":300})", "v", Fault::Value}, Case{R"({"t":"box"})", "v", Fault::Missing},
                        Case{R"(["raw",[1,256]])", "v[1]", Fault::Value}}) {
    check(std::type_identity<Piece>{}, c);
  }
  // Inside a one-key object the variant's name is the path. A bare string has no key around it, so
  // its path is empty.
  for (const Case& c : {Case{R"({"Rel":40000})", "Rel", Fault::Value}, Case{R"("Wall")", "", Fault::Choice}}) {
    check(std::type_identity<CellHeight>{}, c);
  }
}

}  // namespace
}  // namespace tw::core::json
