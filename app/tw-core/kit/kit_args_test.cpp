/*
 * Runs the builder's limit check over a table of house specs and compares each refusal's code and
 * message exactly.
 */
#include "tw-core/kit/kit_args.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tw-core/json/record.hpp"

namespace tw::core::kit {
namespace {

TEST(KitArgs, BuilderLimits) {
  struct Case {
    HouseSpec spec;
    const char* code;  // empty: accepted
    const char* message;
  };
  // The accepted rows sit on the limits: length 8 with a door in module 7, and length 1 with door
  // and chimney both in module 0.
  const Case cases[] = {
      {{Roof::Red, 3, {}, true, {}}, "", ""},
      {{Roof::Red, 8, 7, true, 0}, "", ""},
      {{Roof::Red, 1, 0, true, 0}, "", ""},
      {{Roof::Red, 0, {}, true, {}}, "HOUSE_SIZE", "A house is 1 to 8 modules long."},
      {{Roof::Blue, 9, {}, true, {}}, "HOUSE_SIZE", "A house is 1 to 8 modules long."},
      {{Roof::Blue, 3, 3, true, {}}, "HOUSE_MODULE", "Doors and chimneys go in modules 0 to 2."},
      {{Roof::Blue, 3, 0, true, 200}, "HOUSE_MODULE", "Doors and chimneys go in modules 0 to 2."},
  };
  for (const auto& c : cases) {
    const auto r = check_house_spec(c.spec);
    if (*c.code == 0) {
      EXPECT_TRUE(r.has_value()) << json::to_text(c.spec);
    } else {
      // Fatal, because the next line reads the error, which an accepted result doesn't hold.
      ASSERT_FALSE(r.has_value()) << json::to_text(c.spec);
      EXPECT_EQ(r.error(), (EditError{c.code, c.message}));
    }
  }
}

}  // namespace
}  // namespace tw::core::kit
