// Writing and taking in house files: the refusals in their order (a case
// file), the written layout, and designs surviving the round trip.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tw-core/house/checks.hpp"
#include "tw-core/house/house_file_io.hpp"
#include "tw-core/house/plan_svg.hpp"
#include "tw-core/house/presets.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::house {
namespace {

// In the case file a "file " line sets the input and a "=> " line gives the expected outcome,
// either ok or the code, a blank and the message. Each input has to fit on one line because
// getline splits there.
TEST(HouseFileRead, CaseFile) {
  const std::string path = std::string(TW_HOUSE_TESTDATA) + "/house_file_read_cases.txt";
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path;
  std::string line;
  std::string input;
  std::size_t number = 0;
  std::size_t cases = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    if (line.starts_with("file ")) {
      // The input stays in force until the next "file " line.
      input = line.substr(5);
      continue;
    }
    ASSERT_TRUE(line.starts_with("=> ")) << "line " << number;
    ++cases;
    const std::string want = line.substr(3);
    auto got = read_house_file(input);
    if (want == "ok") {
      // The streamed text is evaluated only when the expectation fails, so error() isn't called on
      // a result that holds a value.
      EXPECT_TRUE(got) << "line " << number << ": " << got.error().code << " " << got.error().message;
    } else if (got) {
      ADD_FAILURE() << "line " << number << ": accepted";
    } else {
      EXPECT_EQ(got.error().code + " " + got.error().message, want) << "line " << number;
    }
  }
  // Without this floor an empty or cut-off case file would pass.
  EXPECT_GT(cases, 20u);
}

TEST(HouseFileWrite, PresetsSurviveTheRoundTrip) {
  const auto presets = build_house_presets();
  EXPECT_EQ(presets.size(), 10u);
  for (const auto& p : presets) {
    SCOPED_TRACE(p.id);
    auto bytes = write_house_file(p.design, "Tarnwick 1.4.0");
    ASSERT_TRUE(bytes) << bytes.error().message;
    auto file = read_house_file(*bytes);
    ASSERT_TRUE(file) << file.error().code << " " << file.error().message;
    EXPECT_EQ(file->design, p.design);
    EXPECT_EQ(file->twhouse, 1u);
    EXPECT_EQ(file->app, "Tarnwick 1.4.0");
    // Holds only while draw_plan_svg gives the same text each time for the same design.
    EXPECT_EQ(file->plan, draw_plan_svg(p.design));
  }
}

std::string slurp_io(FILE* pipe) {
  std::string out;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  return out;
}

// The layout: four keys in order, two spaces a level, the design one level
// in, no final line feed; python3's json writes the same bytes back.
TEST(HouseFileWrite, PrettyTextOfFourKeys) {
  // Tied to the order of the presets: index 5 has to stay the one named "Farm cottage", as the
  // expected text below spells out.
  const HouseDesign design = build_house_presets().at(5).design;  // the one with a yard
  auto bytes = write_house_file(design, "Tarnwick 1.4.0");
  ASSERT_TRUE(bytes);
  EXPECT_TRUE(bytes->starts_with("{\n  \"twhouse\": 1,\n  \"app\": \"Tarnwick 1.4.0\",\n  \"design\": {\n    "
                                 "\"name\": \"Farm cottage\",\n"))
      << *bytes;
  EXPECT_NE(bytes->find("\n  },\n  \"plan\": \"<svg"), std::string::npos);
  EXPECT_TRUE(bytes->ends_with("\"\n}"));

  const testing::TempDir dir;
  const auto file = dir / "farm.twhouse";
  // The unnamed stream is destroyed at the end of this statement, so the file is flushed and
  // closed before Python opens it.
  std::ofstream(file, std::ios::binary) << *bytes;
  FILE* py = popen(("python3 -c 'import json,sys; sys.stdout.write(json.dumps(json.load(open(sys.argv[1], "
                    "encoding=\"utf-8\")), indent=2, ensure_ascii=False))' '" +
                    file.string() + "'")
                       .c_str(),
                   "r");
  ASSERT_NE(py, nullptr);
  // Output is drained before pclose, since closing the pipe early could make Python fail while it
  // is still writing.
  const std::string python = slurp_io(py);
  ASSERT_EQ(pclose(py), 0) << python;
  EXPECT_EQ(python, *bytes);
}

TEST(HouseFileWrite, RefusesTextThatWouldNotReadBack) {
  HouseDesign design = build_house_presets().front().design;
  // The byte 0xFF never occurs in UTF-8. The blank after it ends the hex escape, which would
  // otherwise take in any hex digits that followed.
  design.name = "Bad \xff name";
  auto bytes = write_house_file(design, "Tarnwick 1.4.0");
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error().code, "TWHOUSE_WRITE");
  EXPECT_FALSE(bytes.error().message.empty());
}

TEST(HouseFileRead, ThePlanTextPlaysNoPart) {
  const HouseDesign design = build_house_presets().front().design;
  // Built by hand because write_house_file would put in the real drawing.
  HouseFile file{1, "", design, "<not a drawing of this house>"};
  auto back = read_house_file(write_house_file_pretty(file));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->design, design);
  EXPECT_EQ(back->plan, "<not a drawing of this house>");
}

}  // namespace
}  // namespace tw::core::house
