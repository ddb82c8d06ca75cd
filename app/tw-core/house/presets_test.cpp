// The built-in presets: their list, and their compact and pretty texts
// against golden files that python3's json and jq reproduce on their own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tw-core/house/presets.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::house {
namespace {

std::string compact_preset(const HouseDesign& d) {
  std::string out;
  write_house_design_json(d, out);
  return out;
}

std::string preset_pretty(const HouseDesign& d) {
  std::string out;
  // Two spaces of indent match the indent=2 that the python3 script uses, so both can be compared
  // with the same golden file.
  write_house_design_pretty(d, out, "  ");
  return out;
}

std::string golden_path(const std::string& id, const char* suffix) {
  return std::string(TW_HOUSE_TESTDATA) + "/presets/" + id + suffix;
}

std::string read_preset_file(const std::string& path) {
  // Binary mode keeps the bytes as stored, with no newline translation. A file that can't be
  // opened reads as an empty string, which then shows up as a mismatch in the comparison.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string slurp_preset(FILE* pipe) {
  std::string out;
  // Appending by count keeps NUL bytes, which the python3 output relies on. Reading runs to the
  // end of the output, so the child has finished writing before pclose waits for it.
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  return out;
}

TEST(HousePresets, ListTheTenInOrder) {
  const auto presets = build_house_presets();
  std::vector<std::string> ids;
  for (const auto& p : presets) ids.push_back(p.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"cottage", "long-house", "l-house", "t-house", "two-storey",
                                           "farm-cottage", "trisken-house", "trisken-hall", "claria-house",
                                           "stone-cottage"}));
  // Each check compares a property with the preset's id, so it fails both when the named preset
  // loses the feature and when another one gains it.
  for (const auto& p : presets) {
    SCOPED_TRACE(p.id);
    const auto& d = p.design;
    EXPECT_EQ(d.yard.has_value(), p.id == "farm-cottage");
    EXPECT_EQ(!d.extras.empty(), p.id == "trisken-house" || p.id == "claria-house");
    EXPECT_EQ(d.chimneys.empty(), p.id == "claria-house");
    bool own_storeys = false;
    for (const auto& w : d.wings) own_storeys |= w.storeys.has_value();
    EXPECT_EQ(own_storeys, p.id == "trisken-hall");
    EXPECT_FALSE(d.roof);
    EXPECT_FALSE(d.inside);
  }
  // Fresh values on every call.
  EXPECT_EQ(build_house_presets(), presets);
}

// Our texts against the golden files; TW_HOUSE_WRITE_GOLDEN=1 rewrites them.
TEST(HousePresets, TextsMatchTheGoldenFiles) {
  // Only the variable's presence counts: setting it to 0 rewrites the files too.
  const bool rewrite = std::getenv("TW_HOUSE_WRITE_GOLDEN") != nullptr;
  for (const auto& p : build_house_presets()) {
    SCOPED_TRACE(p.id);
    if (rewrite) {
      std::filesystem::create_directories(std::string(TW_HOUSE_TESTDATA) + "/presets");
      // The temporary stream closes at the end of the statement, so the text is on disk before the
      // comparisons below read it back.
      std::ofstream(golden_path(p.id, ".min.json"), std::ios::binary) << compact_preset(p.design);
      std::ofstream(golden_path(p.id, ".json"), std::ios::binary) << preset_pretty(p.design);
    }
    EXPECT_EQ(compact_preset(p.design), read_preset_file(golden_path(p.id, ".min.json")));
    EXPECT_EQ(preset_pretty(p.design), read_preset_file(golden_path(p.id, ".json")));
    // The golden texts read back to the preset.
    auto back = parse_house_design_json(read_preset_file(golden_path(p.id, ".json")));
    // A fatal check, because the next line dereferences the result.
    ASSERT_TRUE(back) << back.error().to_string();
    EXPECT_EQ(*back, p.design);
  }
}

// python3 re-serialising the compact golden text in the order it holds gives
// both golden texts; jq sorting its keys gives our value form.
TEST(HousePresets, OtherJsonToolsAgreeWithTheGoldenFiles) {
  const testing::TempDir dir;
  const std::string script = dir / "house_presets_check.py";
  // The script prints the compact text, a NUL and the indented text in one run. JSON escapes
  // control characters inside strings, so the NUL can't occur in either text and marks the split.
  std::ofstream(script, std::ios::binary) << "import json,sys\n"
                                             "v=json.loads(open(sys.argv[1],encoding='utf-8').read())\n"
                                             "sys.stdout.write(json.dumps(v,separators=(',',':'),ensure_ascii=False))\n"
                                             "sys.stdout.write('\\0')\n"
                                             "sys.stdout.write(json.dumps(v,indent=2,ensure_ascii=False))\n";
  for (const auto& p : build_house_presets()) {
    SCOPED_TRACE(p.id);
    const std::string min_file = golden_path(p.id, ".min.json");
    // The single quotes keep a path with spaces as one argument.
    FILE* py = popen(("python3 '" + script + "' '" + min_file + "'").c_str(), "r");
    ASSERT_NE(py, nullptr);
    const std::string python = slurp_preset(py);
    // The exit status is checked before the output is used; a missing python3 also ends up here,
    // as the shell then returns a non-zero status.
    ASSERT_EQ(pclose(py), 0) << python;
    const auto zero = python.find('\0');
    ASSERT_NE(zero, std::string::npos);
    EXPECT_EQ(python.substr(0, zero), read_preset_file(min_file));
    EXPECT_EQ(python.substr(zero + 1), read_preset_file(golden_path(p.id, ".json")));

    FILE* jq = popen(("jq -S -c . '" + min_file + "'").c_str(), "r");
    ASSERT_NE(jq, nullptr);
    std::string sorted = slurp_preset(jq);
    ASSERT_EQ(pclose(jq), 0) << sorted;
    // jq ends its output with a newline that our text doesn't have.
    if (!sorted.empty() && sorted.back() == '\n') sorted.pop_back();
    // This compares with the value form rather than the compact text, whose keys stay in
    // declaration order and so would not match sorted ones.
    EXPECT_EQ(sorted, json::to_text(house_design_to_value(p.design)));
  }
}

}  // namespace
}  // namespace tw::core::house
