#include "tw-core/files/names.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tw::core::files {
namespace {

using namespace std::string_literals;

TEST(ExtractFileName, KeepsOnlyASafeLastComponent) {
  struct Case {
    std::string name;
    std::string id;
    std::string expected;
  };
  const Case cases[] = {
      {"C:\\maps\\Town map.tim", "fe/1", "Town_map.tim"},
      {"  TOWN.TIM \t", "npc/7", "TOWN.TIM"},
      {"../../etc/passwd", "sys/3", "passwd"},
      {"/etc/cron.d/job", "sys/3", "job"},
      {"..\\..\\Windows\\evil.dll", "sys/3", "evil.dll"},
      {"a\0b/../c"s, "sys/3", "c"},
      {"a\0b"s, "sys/3", "a_b"},
      {"caf\xC3\xA9.tim", "fe/2", "caf_.tim"},
      {"bad\xFF.bin", "fe/2", "bad_.bin"},
      {"._hidden_.", "sys/4", "._hidden_."},
      // Nothing but dots, underscores or replaced characters: the id names it.
      {"...", "sys/3", "sys_3.bin"},
      {"..", "sys/3", "sys_3.bin"},
      {"dir/", "ovr/2", "ovr_2.bin"},
      {"\xE2\x98\x85 _", "npc/12", "npc_12.bin"},
      {"", "lba:16:2048", "lba_16_2048.bin"},
      {"", "lba:+16:+2048", "lba_+16_+2048.bin"},
      // An id that is no file-table name still gives one plain file name.
      {"", "../x", ".._x.bin"},
      {"", "a\\b\0c"s, "a_b_c.bin"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(extract_file_name(c.name, c.id), c.expected) << c.name;
  }
}

TEST(OutputNames, KeepsEveryNameDistinctAndLeavesIndexJsonFree) {
  OutputNames names;
  const std::vector<std::pair<std::string, std::string>> items = {
      {"town.tim", "npc/6"},
      {"TOWN.TIM", "npc/7"},        // differs in case only: stem, id, extension
      {"TOWN_npc_7.TIM", "sys/2"},  // its own name equals the second name above
      {"town.tim", "npc/7"},        // the second name is taken too: counted
      {"index.json", "sys/1"},      // the folder's index is written last
      {"readme", "sys/3"},
      {"README", "sys/4"},
  };
  std::vector<std::string> got;
  for (const auto& [name, id] : items) got.push_back(names.next(name, id));
  EXPECT_EQ(got, (std::vector<std::string>{"town.tim", "TOWN_npc_7.TIM", "TOWN_npc_7_sys_2.TIM", "town_npc_7_2.tim",
                                           "index_sys_1.json", "readme", "README_sys_4.bin"}));
}

}  // namespace
}  // namespace tw::core::files
