// The tools' argument records, case by case from testdata/tool_args_cases.txt,
// through the text and the value paths.
#include "editor/mcp/tool_args.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <utility>
#include <vector>
#include <string>

#include "tw-core/testing/json_cases.hpp"

namespace tw::editor::mcp {
namespace {

using tw::core::testing::check_json_case;
using tw::core::testing::JsonCaseCheck;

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
  EXPECT_GT(cases.size(), 50u);
}

TEST(ToolArgs, NumbersOrHexReadAsTheyAreWritten) {
  const auto parse = [](std::string_view text) {
    auto v = tw::core::json::parse(text);
    EXPECT_TRUE(v.has_value()) << text;
    return v ? json_number_or_hex(*v) : std::nullopt;
  };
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

}  // namespace
}  // namespace tw::editor::mcp
