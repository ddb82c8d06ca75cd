// The records' reading and writing rules, case by case, from the case files
// under testdata/: each input goes through the text and the value paths.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tw-core/house/design.hpp"
#include "tw-core/house/house_file.hpp"
#include "tw-core/testing/json_cases.hpp"

namespace tw::core::house {
namespace {

using testing::check_json_case;
using testing::JsonCaseCheck;

// The name on the left is the key a case is matched by, so a record without an entry here has no
// check to hand to run_json_cases.
const std::map<std::string, JsonCaseCheck>& checks() {
  // A function-local static is built on the first call and then shared by every test of the suite.
  static const std::map<std::string, JsonCaseCheck> all = {
      {"Wing", check_json_case<Wing>},
      {"WallSet", check_json_case<WallSet>},
      {"Colours", check_json_case<Colours>},
      {"Paint", check_json_case<Paint>},
      {"Extra", check_json_case<Extra>},
      {"Yard", check_json_case<Yard>},
      {"PlotEdge", check_json_case<PlotEdge>},
      {"Patch", check_json_case<Patch>},
      {"YardProp", check_json_case<YardProp>},
      {"Furniture", check_json_case<Furniture>},
      {"Action", check_json_case<Action>},
      {"Lock", check_json_case<Lock>},
      {"LockedDoor", check_json_case<LockedDoor>},
      {"Stair", check_json_case<Stair>},
      {"Cellar", check_json_case<Cellar>},
      {"Hatch", check_json_case<Hatch>},
      {"Resident", check_json_case<Resident>},
      {"InnerWall", check_json_case<InnerWall>},
      {"RoomSet", check_json_case<RoomSet>},
      {"Tint", check_json_case<Tint>},
      {"Inside", check_json_case<Inside>},
      {"HouseDesign", check_json_case<HouseDesign>},
      {"HouseFile", check_json_case<HouseFile>},
      {"Head", check_json_case<Head>},
  };
  return all;
}

// The parameter is a bare file name. It points at a string literal, which lives for the whole run.
class CaseFile : public ::testing::TestWithParam<const char*> {};

TEST_P(CaseFile, EveryCaseHolds) {
  const auto cases = testing::read_json_cases(std::string(TW_HOUSE_TESTDATA) + "/" + GetParam());
  // ADD_FAILURE doesn't end the test, so one run reports every fault of the file and not just the
  // first.
  for (const auto& fault : testing::run_json_cases(cases, checks())) ADD_FAILURE() << fault;
  // At least six cases have to be read. Without this, an empty file would pass with nothing
  // checked.
  EXPECT_GT(cases.size(), 5u);
}

INSTANTIATE_TEST_SUITE_P(House, CaseFile,
                         ::testing::Values("walls_cases.txt", "colours_cases.txt", "yard_cases.txt",
                                           "furniture_cases.txt", "locks_cases.txt", "cellar_cases.txt",
                                           "inside_cases.txt", "design_cases.txt", "house_file_cases.txt"),
                         [](const auto& info) {
                           // The test's name is the part before the first underscore:
                           // "walls_cases.txt" gives "walls" and "house_file_cases.txt" gives
                           // "house". GoogleTest needs these names to be unique, so a new file has
                           // to differ from the others before its first underscore.
                           std::string name = info.param;
                           return name.substr(0, name.find('_'));
                         });

}  // namespace
}  // namespace tw::core::house
