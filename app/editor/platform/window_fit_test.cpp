#include "editor/platform/window_fit.hpp"

#include <gtest/gtest.h>

namespace tw::editor::platform {
namespace {

TEST(WindowFit, NeverWiderOrTallerThanTheWorkArea) {
  struct Case {
    WindowSize work;
    FittedWindow want;
  };
  const WindowSize asked{1440, 900};
  const WindowSize least{1100, 700};
  const Case cases[] = {
      {{1920, 1050}, {{1440, 900}, {1100, 700}}},  // room enough: as asked
      {{1366, 728}, {{1366, 728}, {1100, 700}}},   // a laptop: the work area
      {{1024, 740}, {{1024, 740}, {1024, 700}}},   // narrower than the minimum
      {{800, 600}, {{800, 600}, {800, 600}}},
      {{0, 0}, {{1440, 900}, {1100, 700}}},        // unknown: as asked
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fit_window(asked, least, c.work), c.want) << c.work.width << "x" << c.work.height;
  }
}

}  // namespace
}  // namespace tw::editor::platform
