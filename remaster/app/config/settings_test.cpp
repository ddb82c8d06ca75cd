/*
 * Pins the settings text format from the bottom up: strict number parsing, then lines read over a
 * base record, then formatting, then the file on disk. The line cases compare whole records, so a
 * line that wrongly changes a second field fails as surely as one that is ignored. Refused values
 * are expected to leave the base alone, and a file that can't be used gives the defaults.
 */
#include "app/config/settings.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "tw-core/testing/temp_dir.hpp"

namespace tw::remaster {
namespace {

TEST(RemasterNumbers, StrictReaders) {
  struct Case {
    std::string_view text;
    std::optional<std::uint32_t> value;
  };
  // 4294967295 is the largest 32-bit value, so the next number must give nothing instead of
  // wrapping to 0. Spaces are refused here although "  stats =  on  " is a good line, so trimming
  // belongs to the line reader and not to the number parser.
  for (const Case& c : std::initializer_list<Case>{{"60", 60},
                                                   {"+60", 60},
                                                   {"060", 60},
                                                   {"4294967295", 4294967295u},
                                                   {"4294967296", std::nullopt},
                                                   {"-1", std::nullopt},
                                                   {"", std::nullopt},
                                                   {"+", std::nullopt},
                                                   {"++1", std::nullopt},
                                                   {" 1", std::nullopt},
                                                   {"1 ", std::nullopt}}) {
    EXPECT_EQ(parse_unsigned(c.text), c.value) << c.text;
  }
  EXPECT_EQ(parse_decimal("2.5"), 2.5);
  EXPECT_EQ(parse_decimal("1e0"), 1.0);
  EXPECT_EQ(parse_decimal("+1.5"), 1.5);
  EXPECT_EQ(parse_decimal(".5"), 0.5);
  EXPECT_EQ(parse_decimal("-2"), -2.0);
  EXPECT_EQ(parse_decimal("inf"), INFINITY);
  EXPECT_EQ(parse_decimal("-Infinity"), -INFINITY);
  // Too large for a double, yet expected as infinity and not as a failure. A caller that needs a
  // finite range has to check it after parsing.
  EXPECT_EQ(parse_decimal("1e999"), INFINITY);
  // NaN is unequal to itself, so EXPECT_EQ can't test for it.
  EXPECT_TRUE(std::isnan(*parse_decimal("NaN")));
  // strtod would take "0x10" and "nan(1)" whole and the front of "1e" or "1,5"; this parser must
  // refuse them all.
  for (std::string_view bad : {"", "abc", "0x10", "1e", "e5", ".", " 1", "1 ", "--1", "nan(1)", "1,5", "infx"}) {
    EXPECT_FALSE(parse_decimal(bad).has_value()) << bad;
  }
}

TEST(RemasterSettingsFile, LinesOverTheBase) {
  const ViewSettings base = default_view_settings(false);
  struct Case {
    std::string_view text;
    ViewSettings want;
  };
  auto with = [&](auto change) {
    ViewSettings s = base;
    change(s);
    return s;
  };
  // When a key repeats, the last acceptable value wins: of 60, 120 and 90, the 90 is refused and
  // 120 stays. Switches want the exact word, so "ON" and "yes" both turn shadows off, while
  // "WINDOW" and "Window" both select the window aspect. Keys are case-sensitive too: "Look" is
  // ignored.
  const std::vector<Case> cases = {
      {"", base},
      {"look=Lit", base},
      {"look=", base},
      {"look=foo", base},
      {"look=original", with([](ViewSettings& s) { s.look_lit = false; })},
      {"shadows=ON", with([](ViewSettings& s) { s.shadows = false; })},
      {"shadows=yes", with([](ViewSettings& s) { s.shadows = false; })},
      {"aspect=WINDOW", with([](ViewSettings& s) { s.aspect = kWindowAspect; })},
      {"aspect=Window", with([](ViewSettings& s) { s.aspect = kWindowAspect; })},
      {"aspect=2:1", base},
      {"distance=4.5", base},
      {"distance=abc", base},
      {"distance=nan", base},
      {"distance=2.5", with([](ViewSettings& s) { s.distance = 2.5; })},
      {"fps=+60\nfps=120\nfps=90", with([](ViewSettings& s) { s.fps = 120; })},
      {"fps=30\nfps=-60\nfps=", with([](ViewSettings& s) { s.fps = 30; })},
      {"fps=060", base},
      {"  stats =  on  ", base},
      {"stats=on\r\nstats=off", with([](ViewSettings& s) { s.stats = false; })},
      {"view=both=1", with([](ViewSettings& s) { s.view_native = true; })},
      {"Look=original\nno equals here\n", base},
      {"\xC2\xA0toolbar\t= off\xE2\x80\x83", with([](ViewSettings& s) { s.toolbar = false; })},
  };
  for (const Case& c : cases) EXPECT_EQ(read_view_settings(c.text, base), c.want) << c.text;
  // The base already has stats on, so the padded line above would pass even if it were ignored.
  // Starting from off shows that it is read.
  ViewSettings off = base;
  off.stats = false;
  EXPECT_TRUE(read_view_settings("  stats =  on  ", off).stats);
}

TEST(RemasterSettingsFile, WritesTenLinesThatReadBack) {
  ViewSettings s = default_view_settings(true);
  s.distance = 2.5;
  s.lamps = false;
  const std::string text = format_view_settings(s);
  EXPECT_EQ(text,
            "look=lit\nshadows=on\nlamps=off\nwater=on\naspect=Window\nfps=60\ndistance=2.5\nview=native\n"
            "stats=off\ntoolbar=on\n");
  // Read over the other mode's defaults, so a field missing from the text would show wherever the
  // two defaults differ.
  EXPECT_EQ(read_view_settings(text, default_view_settings(false)), s);
  // 1.0000000000000002 is the next double above 1, so too few written digits would read back as 1.
  for (double d : {1.0, 4.0, 1.1, 3.3333333333333335, 1.0000000000000002}) {
    const std::string written = format_distance(d);
    EXPECT_EQ(written.find('e'), std::string::npos) << written;
    EXPECT_EQ(parse_decimal(written), d) << written;
  }
  EXPECT_EQ(format_distance(1.0), "1");
}

TEST(RemasterSettingsFile, SaveReplacesWholeAndLoadFallsBack) {
  core::testing::TempDir dir;
  const auto path = dir / "remaster.txt";
  EXPECT_EQ(load_view_settings(path, true), default_view_settings(true));  // missing
  {
    // The byte 0xFF can't occur in UTF-8. The good fps line before it must not be kept: the whole
    // file is dropped.
    std::ofstream(path) << "fps=120\n\xFF\n";
  }
  EXPECT_EQ(load_view_settings(path, false), default_view_settings(false));  // not UTF-8
  ViewSettings s = default_view_settings(false);
  s.fps = 30;
  ASSERT_TRUE(save_view_settings(path, s).has_value());
  EXPECT_EQ(load_view_settings(path, false), s);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);  // no temporary left
  const auto refused = save_view_settings(dir / "no-such-folder" / "remaster.txt", s);
  ASSERT_FALSE(refused.has_value());
  // The message must leave out the file's name.
  EXPECT_EQ(refused.error().find("remaster.txt"), std::string::npos) << refused.error();
}

}  // namespace
}  // namespace tw::remaster
