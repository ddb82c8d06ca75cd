/*
 * Checks that an EditError's code and sentence reach the command record unchanged, and that a
 * CoreError turned into one keeps both.
 */
#include "tw-core/error/edit_error.hpp"

#include <gtest/gtest.h>

namespace tw::core {
namespace {

// Fails for odd input only, giving the test both branches of an EditResult.
EditResult<int> half(int v) {
  if (v % 2 != 0) return edit_error("ODD", "{} is odd", v);
  return v / 2;
}

TEST(EditError, CarriesCodeAndSentenceToTheCommandEdge) {
  EXPECT_EQ(half(4).value(), 2);
  auto bad = half(3);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), (EditError{"ODD", "3 is odd"}));
  // Passing the lvalue copies the error, so the next check still finds it whole.
  EXPECT_EQ(to_command_error(bad.error()), (CommandError{"ODD", "3 is odd"}));
  EXPECT_EQ(bad.error().prefixed("npc/12"), (EditError{"ODD", "npc/12: 3 is odd"}));
}

TEST(EditError, KeepsADiscErrorAsItIs) {
  auto e = EditError::from(CoreError::blob_corrupt("abc"));
  EXPECT_EQ(e.code, "BLOB_CORRUPT");
  EXPECT_EQ(e.message, CoreError::blob_corrupt("abc").message());
}

}  // namespace
}  // namespace tw::core
