/*
 * Checks last_path_part on a table of paths: with mixed separators the later one wins, and an
 * empty path or one ending in a separator gives an empty string.
 */
#include "tw-core/text/path_text.hpp"

#include <gtest/gtest.h>

namespace tw::core::text {
namespace {

TEST(LastPathPart, TheLastSeparatorOfEitherKindCounts) {
  struct Case {
    const char* path;
    const char* part;
  };
  for (const Case& c : {Case{"C:\\games\\disc.cue", "disc.cue"}, Case{"a\\b/c", "c"}, Case{"a/b\\c", "c"},
                        Case{"dir/", ""}, Case{"dir\\", ""}, Case{"disc.cue", "disc.cue"}, Case{"", ""}}) {
    EXPECT_EQ(last_path_part(c.path), c.part) << c.path;
  }
}

}  // namespace
}  // namespace tw::core::text
