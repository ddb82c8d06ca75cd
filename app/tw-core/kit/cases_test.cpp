// The kit records' reading and writing rules, case by case, from the case
// files under testdata/: each input goes through the text and the value paths.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tw-core/edit/area/ground_map.hpp"
#include "tw-core/edit/area/kit_requests.hpp"
#include "tw-core/edit/area/sculpt.hpp"
#include "tw-core/kit/kit_args.hpp"
#include "tw-core/kit/prefab.hpp"
#include "tw-core/kit/scene.hpp"
#include "tw-core/testing/json_cases.hpp"

namespace tw::core::kit {
namespace {

using tw::core::testing::check_json_case;
using tw::core::testing::JsonCaseCheck;

// The table is built on the first call and shared by the later parameter runs; each key is a
// record type's name, paired with the check instantiated for it.
const std::map<std::string, JsonCaseCheck>& checks() {
  static const std::map<std::string, JsonCaseCheck> all = {
      {"Prefab", check_json_case<Prefab>},       {"LandMap", check_json_case<edit::LandMap>},
      {"GroundMap", check_json_case<edit::GroundMap>}, {"SculptMap", check_json_case<edit::SculptMap>},
      {"Scene", check_json_case<Scene>},         {"HouseSpec", check_json_case<HouseSpec>},
      {"CellRect", check_json_case<CellRect>},   {"CutList", check_json_case<CutList>},
  };
  return all;
}

class KitCaseFile : public ::testing::TestWithParam<const char*> {};

TEST_P(KitCaseFile, EveryCaseHolds) {
  const auto cases = tw::core::testing::read_json_cases(std::string(TW_KIT_TESTDATA) + "/" + GetParam());
  // Faults are added as non-fatal failures, so one bad case doesn't hide the others in the same
  // file.
  for (const auto& fault : tw::core::testing::run_json_cases(cases, checks())) ADD_FAILURE() << fault;
  // An empty case list would give no faults and pass, so each file must yield at least 11 cases.
  EXPECT_GT(cases.size(), 10u);
}

INSTANTIATE_TEST_SUITE_P(Kit, KitCaseFile,
                         ::testing::Values("prefab_cases.txt", "terrain_cases.txt", "scene_cases.txt",
                                           "args_cases.txt"),
                         [](const auto& info) {
                           // GoogleTest refuses a dot in a test name, so the name is cut at the
                           // first underscore: "prefab_cases.txt" gives "prefab". The part before
                           // it must differ between files, as duplicate names are refused too.
                           std::string name = info.param;
                           return name.substr(0, name.find('_'));
                         });

}  // namespace
}  // namespace tw::core::kit
