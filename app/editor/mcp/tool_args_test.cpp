// The tools' argument records, case by case from testdata/tool_args_cases.txt,
// through the text and the value paths.
#include "editor/mcp/tool_args.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <utility>
#include <vector>
#include <string>

#include "editor/mcp/replies.hpp"
#include "tw-core/testing/json_cases.hpp"

namespace tw::editor::mcp {
namespace {

using tw::core::testing::check_json_case;
using tw::core::testing::JsonCaseCheck;

// Pairs a record name with the check_json_case instantiation for its type, which is how cases read
// from a text file reach the right C++ type. The faults come back as a list and become non-fatal
// failures, so a single run reports them together instead of stopping at the first.
TEST(ToolArgs, EveryCaseHolds) {
  const std::map<std::string, JsonCaseCheck> checks = {
      {"GetDesign", check_json_case<GetDesignArgs>},
      {"CheckDesign", check_json_case<CheckDesignArgs>},
      {"SaveDesign", check_json_case<SaveDesignArgs>},
      {"WalkDesign", check_json_case<WalkDesignArgs>},
      {"PlaceDesign", check_json_case<PlaceDesignArgs>},
      {"PlayPress", check_json_case<PlayPressArgs>},
      {"PlayStart", check_json_case<PlayStartArgs>},
      {"PlaySync", check_json_case<PlaySyncArgs>},
      {"Warp", check_json_case<WarpArgs>},
      {"BuildImage", check_json_case<BuildImageArgs>},
      {"EmulatorConnect", check_json_case<EmulatorConnectArgs>},
      {"EmulatorLaunch", check_json_case<EmulatorLaunchArgs>},
      {"EmulatorLoadBaseState", check_json_case<EmulatorLoadBaseStateArgs>},
      {"EmulatorPush", check_json_case<EmulatorPushArgs>},
      {"StreamMusic", check_json_case<StreamMusicArgs>},
      {"RemoveMusic", check_json_case<RemoveMusicArgs>},
      {"AddSound", check_json_case<AddSoundArgs>},
      {"RemoveSound", check_json_case<RemoveSoundArgs>},
      {"GetPack", check_json_case<GetPackArgs>},
      {"GetEnemy", check_json_case<GetEnemyArgs>},
      {"Show", check_json_case<ShowArgs>},
  };
  const auto cases = tw::core::testing::read_json_cases(std::string(TW_MCP_TESTDATA) + "/tool_args_cases.txt");
  for (const auto& fault : tw::core::testing::run_json_cases(cases, checks)) ADD_FAILURE() << fault;
  // An empty or cut-off case file would give the loop above nothing to complain about, so the test
  // also demands at least 51 cases.
  EXPECT_GT(cases.size(), 50u);
}

// The tools' own reading of the arguments value: the reader's words,
// unprefixed, under BAD_ARGUMENTS; a record as an object or an array.
TEST(ToolArgs, ArgumentsReadOrAnswerTheReadersWords) {
  struct Case {
    std::string_view arguments;
    std::string_view want;  // the record as compact text, or "! " and the whole message
  };
  // A row pins either the record or the refusal. The third shows that keys are matched by case and
  // strangers dropped: `note` and `Bgm` vanish, and bgm stays 3. 256 has the right type but
  // exceeds the u8 maximum of 255, so it is an invalid value, while 1.5 is an invalid type. Arrays
  // fill the fields in order, so [3,1] gives bgm 3 and cue 1, and too few and too many elements
  // have different messages.
  const Case cases[] = {
      {"{}", "! missing field `bgm`"},
      {"null", "! invalid type: null, expected struct A"},
      {R"({"bgm":3,"cue":1,"note":"x","Bgm":9})", R"({"bgm":3,"cue":1})"},
      {R"({"bgm":"3","cue":1})", R"(! invalid type: string "3", expected u8)"},
      {R"({"bgm":256,"cue":1})", "! invalid value: integer `256`, expected u8"},
      {R"({"bgm":-1,"cue":1})", "! invalid value: integer `-1`, expected u8"},
      {R"({"bgm":1.5,"cue":1})", "! invalid type: floating point `1.5`, expected u8"},
      {R"({"bgm":true,"cue":1})", "! invalid type: boolean `true`, expected u8"},
      {R"({"bgm":null,"cue":1})", "! invalid type: null, expected u8"},
      {R"({"bgm":[3],"cue":1})", "! invalid type: sequence, expected u8"},
      {R"({"bgm":{"n":3},"cue":1})", "! invalid type: map, expected u8"},
      {"[3,1]", R"({"bgm":3,"cue":1})"},
      {"[3]", "! invalid length 1, expected struct A with 2 elements"},
      {"[]", "! invalid length 0, expected struct A with 2 elements"},
      {"[3,1,0]", "! invalid length 3, expected fewer elements in array"},
      {R"("remove")", R"(! invalid type: string "remove", expected struct A)"},
      {"7", "! invalid type: integer `7`, expected struct A"},
  };
  for (const Case& c : cases) {
    // Refused rows must parse as well: what is under test is the shape of the record, not JSON
    // syntax.
    auto value = tw::core::json::parse(c.arguments);
    ASSERT_TRUE(value) << c.arguments;
    auto read = read_arguments<RemoveMusicArgs>(*value);
    if (c.want.starts_with("! ")) {
      ASSERT_FALSE(read) << c.arguments;
      // Comparing the whole CommandError pins code and message together, so a prefix added to the
      // reader's words fails here. substr(2) drops the "! " marker.
      EXPECT_EQ(read.error(), (core::CommandError{"BAD_ARGUMENTS", std::string(c.want.substr(2))})) << c.arguments;
    } else {
      ASSERT_TRUE(read) << c.arguments << ": " << read.error().message;
      // Writing the record back as text checks the fields at once, so `want` has to use the
      // writer's spacing and field order.
      EXPECT_EQ(tw::core::json::to_text(*read), c.want) << c.arguments;
    }
  }
  // An optional field given null is left empty, so the tool's default applies.
  auto music = read_arguments<StreamMusicArgs>(*tw::core::json::parse(
      R"({"bgm":3,"cue":1,"path":"/a.wav","dryRun":null,"rate":null,"stereo":null,"volume":null})"));
  ASSERT_TRUE(music);
  EXPECT_FALSE(music->dry_run || music->rate || music->stereo || music->volume);
  // show_in_app's record keeps its own name.
  EXPECT_EQ(read_arguments<ShowArgs>(*tw::core::json::parse(R"(["play"])")).error().message,
            "invalid length 1, expected struct ShowArgs with 11 elements");
}

TEST(ToolArgs, NumbersOrHexReadAsTheyAreWritten) {
  // EXPECT is used because ASSERT cannot return from a lambda that yields a value. Text that fails
  // to parse gives nullopt, which could match a row expecting nullopt, but the recorded failure
  // still shows it.
  const auto parse = [](std::string_view text) {
    auto v = tw::core::json::parse(text);
    EXPECT_TRUE(v.has_value()) << text;
    return v ? json_number_or_hex(*v) : std::nullopt;
  };
  // Numbers must be whole, unsigned and within 32 bits: 4294967296 is refused instead of wrapping
  // to 0, and so is 1960.0. In strings, 0x, a hex letter or a leading zero selects hex, so "0400"
  // is 0x400 while "400" is decimal 400. Text up to the last @ is dropped, as "a@b@0x10" gives 16,
  // and outer spaces are ignored but inner ones refused.
  const std::vector<std::pair<std::string_view, std::optional<std::uint32_t>>> cases = {
      {"1960", 1960},
      {"4294967295", 4294967295u},
      {"4294967296", std::nullopt},
      {"1960.0", std::nullopt},
      {"-1", std::nullopt},
      {"true", std::nullopt},
      {"null", std::nullopt},
      {"[1]", std::nullopt},
      {R"("0x07A8")", 0x7A8},
      {R"("07a8")", 0x7A8},
      {R"(" 0x7A8 ")", 0x7A8},
      {R"("npc/7@07A8")", 0x7A8},
      {R"("a@b@0x10")", 16},
      {R"("0400")", 0x400},
      {R"("0081")", 0x81},
      {R"("81")", 81},
      {R"("400")", 400},
      {R"("+12")", 12},
      {R"("0x")", std::nullopt},
      {R"("0x+")", std::nullopt},
      {R"("1g")", std::nullopt},
      {R"("")", std::nullopt},
      {R"("+")", std::nullopt},
      {R"("0x100000000")", std::nullopt},
      {R"("12 3")", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse(text), expected) << text;
}

TEST(ToolArgs, GivenFieldsReplaceWholeValuesAndUnknownKeysAreNamed) {
  // Returns the object by value, because the parsed `v` it comes from ends with the lambda.
  const auto object = [](std::string_view text) {
    auto v = tw::core::json::parse(text);
    EXPECT_TRUE(v && v->as_object()) << text;
    return v && v->as_object() ? *v->as_object() : tw::core::json::Object{};
  };
  // Covers a plain value, an array and a nested object. The expected texts list the keys as dims,
  // name, phases, not in the order written here.
  const auto current = object(R"({"name": "Kid", "phases": [{"a": 1}, {"a": 2}], "dims": {"x": 1, "y": 2}})");
  struct Case {
    std::string_view given;
    std::string_view want;  // empty: refused
  };
  // Giving dims only x loses the old y, and null is stored as a value instead of removing the key.
  // In the last row the valid `name` does not rescue the call: one unknown key refuses the whole
  // of it.
  const Case cases[] = {
      {"{}", R"({"dims":{"x":1,"y":2},"name":"Kid","phases":[{"a":1},{"a":2}]})"},
      // A nested value is replaced, not merged; its contents are the reader's to check.
      {R"({"dims": {"x": 5}, "phases": []})", R"({"dims":{"x":5},"name":"Kid","phases":[]})"},
      {R"({"name": null})", R"({"dims":{"x":1,"y":2},"name":null,"phases":[{"a":1},{"a":2}]})"},
      {R"({"name": "A", "Name": "B"})", ""},
  };
  for (const Case& c : cases) {
    auto merged = apply_given_fields(current, object(c.given));
    if (c.want.empty()) {
      ASSERT_FALSE(merged) << c.given;
      // The message is fixed to the key `Name`, so a further refused row would need its own
      // expected text.
      EXPECT_EQ(merged.error(), (core::CommandError{"BAD_ARGUMENTS",
                                                    "Unknown field \u201CName\u201D. Fields: dims, name, phases."}));
    } else {
      ASSERT_TRUE(merged) << c.given;
      EXPECT_EQ(tw::core::json::to_text(tw::core::json::Value(*merged)), c.want) << c.given;
    }
  }
  // Only the code is pinned for a number given where an object is due; the wording is left open.
  EXPECT_EQ(object_argument(tw::core::json::Value(3u), "fields").error().code, "BAD_ARGUMENTS");
}

}  // namespace
}  // namespace tw::editor::mcp
