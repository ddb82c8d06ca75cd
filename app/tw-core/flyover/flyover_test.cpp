/*
 * Builds small files around one flyover block and runs them through the reader, the check and the
 * writer. The round trip also compares the bytes outside the written parts, since a block sits
 * inside a larger file that must not change. Further tests cover blocks that must be refused,
 * where the text ends, the exact sentence for each fault and the JSON forms. The tests share a
 * two-waypoint flyover whose single page needs exactly 12 text bytes, a size that several offsets
 * and limits below depend on.
 */
#include "tw-core/flyover/flyover.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tw-core/json/record.hpp"
#include "tw-core/testing/content_packs.hpp"

namespace tw::core::flyover {
namespace {

// The tag lands at offset 7 by default, so a reader that assumed the block starts the file would
// fail.
Bytes flyover_file(std::uint8_t slots, std::uint8_t lines, std::uint16_t text, std::size_t before = 7,
                   std::size_t after = 5) {
  return testing::flyover_block_file("TWFY", slots, lines, text, before, after);
}

// Values sit at the edges of what the check accepts, such as chunk 323 and roll 4095, and negative
// positions show that signs survive the trip.
Flyover two_point_flyover() {
  Flyover f;
  f.waypoints = {{0, 1, 12, -2048, -300, 2047, 0, 1024, 4095}, {3, 0, 323, 5, 6, 7, 100, 200, 300}};
  f.pages = {{"ABC", "DEFGH"}};
  return f;
}

TEST(FlyoverTest, WrittenBlockReadsBackAndLeavesTheRestAlone) {
  Bytes file = flyover_file(4, 3, 40);
  const Bytes before = file;
  auto block = find_flyover_block(file, "TWFY");
  ASSERT_TRUE(block);
  EXPECT_EQ(block->offset, 7u);
  EXPECT_EQ(block->room, (FlyoverRoom{4, 40, 3}));
  EXPECT_TRUE(block->flyover.waypoints.empty());
  EXPECT_TRUE(block->flyover.pages.empty());

  Flyover big = two_point_flyover();
  big.waypoints.push_back({5, 2, 1, 1, 1, 1, 1, 1, 1});
  big.pages.push_back({"xyz"});
  // The larger flyover goes in first so that the smaller one written next has old waypoints and
  // text to clear.
  write_flyover_block(file, *block, big);
  auto read = find_flyover_block(file, "TWFY");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->flyover, big);

  // Fewer waypoints and fewer caption bytes: the freed room is zero again.
  const Flyover small = two_point_flyover();
  write_flyover_block(file, *read, small);
  read = find_flyover_block(file, "TWFY");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->flyover, small);
  Bytes expected_rest = before;
  // The table starts at 7 + 12 = 19. With 4 slots of 16 bytes the text starts at 83 and runs 40
  // bytes, to 123.
  const std::size_t table = 7 + kFlyoverHeaderSize;
  for (std::size_t i = 0; i < file.size(); ++i) {
    // Slots 2 and 3 held nothing at first and must match that state again, though slot 2 was used
    // in between.
    const bool in_table = i >= table + 2 * kWaypointSize && i < table + 4 * kWaypointSize;
    // The small flyover's text ends after 12 bytes, so the other 28 must be back as they were.
    const bool after_text = i >= table + 4 * kWaypointSize + 12 && i < table + 4 * kWaypointSize + 40;
    // In the header only byte 5, the waypoint count, may differ.
    const bool outside = i < 7 + 5 || (i >= 7 + 6 && i < table);
    if (in_table || after_text || outside || i >= table + 4 * kWaypointSize + 40) {
      EXPECT_EQ(file[i], before[i]) << "byte " << i;
    }
  }
  EXPECT_EQ(file[7 + 5], 2);
}

// Each row spoils one header byte of the first block and appends an intact block, which must not
// be found in its place.
TEST(FlyoverTest, OnlyTheFirstTagCounts) {
  struct Case {
    const char* name;
    std::size_t at;
    std::uint8_t value;
  };
  for (const Case& c : {Case{"version 2", 4, 2}, Case{"no lines", 7, 0}, Case{"count over slots", 5, 5}}) {
    Bytes file = flyover_file(4, 3, 40);
    file[7 + c.at] = c.value;
    const Bytes good = flyover_file(4, 3, 40);
    file.insert(file.end(), good.begin(), good.end());
    EXPECT_FALSE(find_flyover_block(file, "TWFY")) << c.name;
  }
  // The block needs 12 + 64 + 40 = 116 bytes, so losing one puts the text area past the end.
  Bytes cut = flyover_file(4, 3, 40, 0, 0);
  cut.pop_back();
  EXPECT_FALSE(find_flyover_block(cut, "TWFY"));
  // The tag is found, but five bytes cannot hold the 12-byte header.
  EXPECT_FALSE(find_flyover_block(Bytes{'T', 'W', 'F', 'Y', 1}, "TWFY"));
  EXPECT_FALSE(find_flyover_block(Bytes{}, "TWFY"));
}

// After "b" come its own zero, the page's zero and a third where the next page would start, so "c"
// is never read. The byte 0xFF is not valid UTF-8 and comes back as the replacement character.
TEST(FlyoverTest, TextStopsAtAnEmptyPageAndReplacesBadBytes) {
  Bytes file = flyover_file(2, 3, 16, 0, 0);
  const std::size_t t = kFlyoverHeaderSize + 2 * kWaypointSize;
  const std::string text = std::string("a\xFF") + '\0' + "b" + '\0' + '\0' + '\0' + "c" + '\0' + '\0';
  std::copy(text.begin(), text.end(), file.begin() + static_cast<std::ptrdiff_t>(t));
  auto block = find_flyover_block(file, "TWFY");
  ASSERT_TRUE(block);
  EXPECT_EQ(block->flyover.pages, (std::vector<std::vector<std::string>>{{"a\xEF\xBF\xBD", "b"}}));
}

// Each row changes one thing in a flyover that passes, then expects one exact sentence, or none.
TEST(FlyoverTest, ChecksGiveTheFirstFault) {
  const FlyoverRoom room{3, 64, 2};
  struct Case {
    const char* name;
    std::function<void(Flyover&)> change;
    std::optional<std::string> message;
  };
  // Small letters are 12 wide: 41 make 492, within the limit of 496, and 42 make 504.
  const std::string forty_one(41, 'm');
  // Some rows break several rules and so pin the order: 256 pages also overflow the 64 text bytes,
  // but the page count is reported first.
  const Case cases[] = {
      {"fits exactly", [](Flyover&) {}, std::nullopt},
      {"room's waypoints", [](Flyover& f) { f.waypoints.push_back({}); }, std::nullopt},
      {"one waypoint", [](Flyover& f) { f.waypoints.pop_back(); }, "A flyover needs 2 to 3 waypoints."},
      {"too many waypoints", [](Flyover& f) { f.waypoints.resize(4); }, "A flyover needs 2 to 3 waypoints."},
      {"256 pages", [](Flyover& f) { f.pages.resize(256, {"a"}); }, "Too many caption pages."},
      {"empty page", [](Flyover& f) { f.pages.push_back({}); }, "Page 2 needs 1 to 2 lines."},
      {"three lines", [](Flyover& f) { f.pages[0].push_back("x"); }, "Page 1 needs 1 to 2 lines."},
      {"empty line", [](Flyover& f) { f.pages[0][1] = ""; },
       "Page 1, line 2 is empty; an empty line ends the page."},
      {"line feed", [](Flyover& f) { f.pages[0][0] = "A\nB"; }, "Page 1, line 1: the caption font has no '\\n'."},
      {"brace", [](Flyover& f) { f.pages[0][0] = "A{"; }, "Page 1, line 1: the caption font has no '{'."},
      {"accent", [](Flyover& f) { f.pages[0][0] = "caf\xC3\xA9"; },
       "Page 1, line 1: the caption font has no '\xC3\xA9'."},
      {"delete", [](Flyover& f) { f.pages[0][0] = "\x7F"; }, "Page 1, line 1: the caption font has no '\\u{7f}'."},
      {"41 letters", [&](Flyover& f) { f.pages = {{forty_one}}; }, std::nullopt},
      {"42 letters", [&](Flyover& f) { f.pages = {{forty_one + "m"}}; }, "Page 1, line 1 is wider than the screen."},
      {"mode 1", [](Flyover& f) { f.waypoints[1].mode = 1; }, "Waypoint 1: no leg mode 1."},
      {"mode 4", [](Flyover& f) { f.waypoints[0].mode = 4; }, "Waypoint 0: no leg mode 4."},
      {"last page", [](Flyover& f) { f.waypoints[1].page = 1; }, std::nullopt},
      {"page past", [](Flyover& f) { f.waypoints[1].page = 2; }, "Waypoint 1 shows page 2; there are 1 pages."},
      {"chunk 324", [](Flyover& f) { f.waypoints[1].chunk = 324; },
       "Waypoint 1: chunk 324 isn't part of the overworld."},
      {"yaw 4096", [](Flyover& f) { f.waypoints[0].yaw = 4096; }, "Waypoint 0: angles run 0 to 4095."},
  };
  for (const Case& c : cases) {
    // A fresh copy for every row keeps one change from reaching the next.
    Flyover f = two_point_flyover();
    c.change(f);
    auto got = check_flyover(f, room, overworld_chunk);
    EXPECT_EQ(got, c.message) << c.name;
  }
  // "ABC" and "DEFGH" take 12 bytes exactly.
  EXPECT_FALSE(check_flyover(two_point_flyover(), {3, 12, 2}, overworld_chunk));
  EXPECT_EQ(check_flyover(two_point_flyover(), {3, 11, 2}, overworld_chunk),
            "The pages take 12 bytes; the flyover has room for 11.");
  // The widths are for "A", ".", "I", the space and "m", 50 in all.
  EXPECT_EQ(caption_width("A.I m"), 17 + 6 + 7 + 8 + 12);
}

TEST(FlyoverTest, JsonFormsReadStrictly) {
  // A waypoint reads either from an array in field order or from an object, where the unknown
  // "note" is ignored.
  auto f = json::from_text<Flyover>(
      R"({"waypoints":[[0,0,1,-2,3,4,5,6,7],{"mode":2,"page":1,"chunk":9,"x":1,"h":2,"z":3,"pitch":4,"yaw":5,"roll":6,"note":1}],"pages":[["Hi"]]})");
  ASSERT_TRUE(f) << f.error().to_string();
  EXPECT_EQ(f->waypoints[0], (Waypoint{0, 0, 1, -2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(f->waypoints[1].mode, 2);
  // Refused in turn: a repeated key, a missing one, a chunk past 16 bits, an x past the signed
  // 16-bit maximum of 32767, and a waypoint without its roll.
  for (const char* bad : {R"({"waypoints":[],"pages":[],"pages":[]})", R"({"waypoints":[]})",
                          R"({"waypoints":[[0,0,65536,0,0,0,0,0,0]],"pages":[]})",
                          R"({"waypoints":[[0,0,1,40000,0,0,0,0,0]],"pages":[]})",
                          R"({"waypoints":[{"mode":0,"page":0,"chunk":1,"x":0,"h":0,"z":0,"pitch":0,"yaw":0}],"pages":[]})"}) {
    EXPECT_FALSE(json::from_text<Flyover>(bad)) << bad;
  }
  EXPECT_EQ(json::to_text(FlyoverRoom{3, 20, 2}), R"({"waypoints":3,"textBytes":20,"lines":2})");
}

}  // namespace
}  // namespace tw::core::flyover
