// The tools' argument records, case by case from testdata/tool_args_cases.txt,
// through the text and the value paths.
#include "editor/mcp/tool_args.hpp"

#include <gtest/gtest.h>

#include <map>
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

}  // namespace
}  // namespace tw::editor::mcp
