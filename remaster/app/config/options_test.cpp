/*
 * Runs argument lists through the option walk and checks either the exact refusal message or the
 * fields of the resulting record. Most tests go through a small helper that starts from the mode's
 * defaults. The settings test builds its base record from a settings text instead, to show which
 * source wins. No file is read: the paths here are only compared.
 */
#include "app/config/options.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tw::remaster {
namespace {

// `args` leaves out the program path, as the walk would otherwise take it for a disc image.
std::expected<RemasterOptions, std::string> walk(std::vector<std::string> args, bool host = false) {
  return parse_options(args, default_options(host, default_view_settings(host)));
}

// Pins the length of the usage text, so an edit to `kUsage` has to change this number too.
TEST(RemasterOptions, UsageTextIsTheAnnouncedLength) { EXPECT_EQ(kUsage.size(), 395u); }

TEST(RemasterOptions, RefusalsNameTheOption) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The number rows cover the edges of each range and forms the strict readers refuse: a sign of
  // -, a leading space, hexadecimal. A nan does parse as a number and is stopped by the range
  // check instead. The last row has two faults and expects the message of the first.
  const std::vector<Case> cases = {
      {{"--fps", "45"}, "--fps takes 30, 60 or 120"},
      {{"--fps"}, "--fps takes 30, 60 or 120"},
      {{"--fps", "-60"}, "--fps takes 30, 60 or 120"},
      {{"--scale", "0"}, "--scale takes 1 to 7"},
      {{"--scale", "8"}, "--scale takes 1 to 7"},
      {{"--scale", "-1"}, "--scale takes 1 to 7"},
      {{"--scale", " 2"}, "--scale takes 1 to 7"},
      {{"--distance", "4.01"}, "--distance takes 1 to 4"},
      {{"--distance", "nan"}, "--distance takes 1 to 4"},
      {{"--distance", "inf"}, "--distance takes 1 to 4"},
      {{"--size", "199x480"}, "--size takes WxH"},
      {{"--size", "640X480"}, "--size takes WxH"},
      {{"--size", "640x480x2"}, "--size takes WxH"},
      {{"--size", "nanx480"}, "--size takes WxH"},
      {{"--look", "LIT"}, "--look takes lit or original"},
      {{"--view", "Both"}, "--view takes both or native"},
      {{"--aspect", "2:1"}, "--aspect takes 4:3, 16:10, 16:9, 21:9 or window"},
      {{"--quit-after", "soon"}, "--quit-after takes seconds"},
      {{"--quit-after", "0x10"}, "--quit-after takes seconds"},
      {{"--title"}, "--title takes a name"},
      {{"--keys"}, "--keys takes button=Code pairs"},
      {{"--retail-exe"}, "--retail-exe takes a SHA-1 in 40 lower-case hex digits"},
      {{"--retail-exe", std::string(39, 'a')}, "--retail-exe takes a SHA-1 in 40 lower-case hex digits"},
      {{"--retail-exe", std::string(40, 'A')}, "--retail-exe takes a SHA-1 in 40 lower-case hex digits"},
      {{"--report"}, "--report takes a file"},
      {{"--screenshot"}, "--screenshot takes a file"},
      {{"--bogus"}, "unknown option --bogus"},
      {{"--"}, "unknown option --"},
      {{"--scale", "9", "--bogus"}, "--scale takes 1 to 7"},
  };
  for (const Case& c : cases) {
    auto got = walk(c.args);
    // Stops the test here on an accepted case, because `error()` may only be read when there is no
    // value.
    ASSERT_FALSE(got.has_value()) << c.args[0];
    EXPECT_EQ(got.error(), c.message) << c.args.size();
  }
}

TEST(RemasterOptions, AcceptedValues) {
  // Picks values at or near the limits of what is taken: a leading +, the top scale of 7, an
  // aspect name in another case and a negative time.
  auto o = walk({"--fps", "+60", "--scale", "7", "--distance", "2.5", "--size", "640x480", "--aspect", "WINDOW",
                 "--look", "original", "--view", "native", "--quit-after", "-1", "--retail-exe", std::string(40, 'f'),
                 "a.bin", "b.bin"});
  ASSERT_TRUE(o.has_value()) << o.error();
  EXPECT_EQ(o->retail_exe, std::string(40, 'f'));
  EXPECT_EQ(o->view.fps, 60u);
  EXPECT_EQ(o->scale, 7u);
  EXPECT_EQ(o->view.distance, 2.5);
  EXPECT_EQ(o->window_width, 640);
  EXPECT_EQ(o->window_height, 480);
  EXPECT_EQ(o->view.aspect, kWindowAspect);
  EXPECT_FALSE(o->view.look_lit);
  EXPECT_TRUE(o->view.view_native);
  EXPECT_EQ(o->quit_after, -1.0);
  EXPECT_EQ(o->disc_image, "b.bin");  // the last positional wins
}

TEST(RemasterOptions, AValueIsAlwaysTheNextArgument) {
  // --mute is consumed as the title, so the mute flag must stay off.
  auto o = walk({"--title", "--mute", "-x"});
  ASSERT_TRUE(o.has_value());
  EXPECT_EQ(o->title, "--mute");
  EXPECT_FALSE(o->mute);
  EXPECT_EQ(o->disc_image, "-x");  // one dash is a path
}

TEST(RemasterOptions, SettingsAndHostAreSkippedByTheWalk) {
  // The first --settings swallows --bogus, which would be refused if the walk looked at it. The
  // second swallows other, leaving d.bin as the only positional argument.
  auto o = walk({"--settings", "--bogus", "--host", "--settings", "other", "d.bin"});
  ASSERT_TRUE(o.has_value()) << o.error();
  EXPECT_EQ(o->disc_image, "d.bin");
  const std::vector<std::string> args = {"--mute", "--settings", "first.txt", "--settings", "second.txt"};
  // With two --settings the first one gives the path.
  EXPECT_EQ(find_settings_path(args).value(), std::filesystem::path("first.txt"));
  const std::vector<std::string> last = {"--settings"};
  EXPECT_EQ(find_settings_path(last).error(), "--settings takes a file");
}

TEST(RemasterOptions, CommandLineOverSettingsFile) {
  // The file text sets both fields and the command line only one, so view changes back while fps
  // keeps 120.
  const ViewSettings from_file = read_view_settings("view=native\nfps=120\n", default_view_settings(false));
  // The temporary vector lives until the end of this statement; the record holds its own copies of
  // the strings, so it can be used afterwards.
  auto o = parse_options(std::vector<std::string>{"--view", "both"}, default_options(false, from_file));
  ASSERT_TRUE(o.has_value());
  EXPECT_FALSE(o->view.view_native);
  EXPECT_EQ(o->view.fps, 120u);
}

TEST(RemasterOptions, DefaultsByMode) {
  const RemasterOptions disc = default_options(false, default_view_settings(false));
  const RemasterOptions host = default_options(true, default_view_settings(true));
  EXPECT_EQ(disc.window_height, 520);
  EXPECT_EQ(host.window_height, 760);
  EXPECT_EQ(disc.window_width, 1280);
  EXPECT_EQ(disc.scale, 2u);
  EXPECT_EQ(host.view.aspect, kWindowAspect);
  EXPECT_TRUE(host.view.view_native);
  EXPECT_FALSE(host.view.stats);
  // Row 0 of `kAspectPresets` is 4:3.
  EXPECT_EQ(disc.view.aspect, 0);
  EXPECT_TRUE(disc.view.stats);
}

}  // namespace
}  // namespace tw::remaster
