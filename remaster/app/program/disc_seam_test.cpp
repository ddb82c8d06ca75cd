// The test build's table: the synthetic discs written at build time are
// taken as the retail game, and only those.

#include <gtest/gtest.h>

#include "app/disc_check.hpp"
#include "tw-core/testing/disc_builder.hpp"

namespace tw::remaster {
namespace {

using core::testing::DiscBuilder;

TEST(TestBuildDiscs, TheSyntheticDiscIsTakenAsTheRetailGame) {
  ASSERT_TRUE(test_build_exe_sha1s != nullptr) << "this test links the table";
#ifdef TW_FIELD_PROGRAM
  ASSERT_EQ(test_build_exe_sha1s().size(), 2u);
  EXPECT_EQ(open_and_check_disc(TW_FIELD_DISC, std::nullopt), std::string("Guardian's Crusade (USA)"));
#else
  ASSERT_EQ(test_build_exe_sha1s().size(), 1u);
#endif
  // With no configured digest, or another one, the table still takes it.
  for (const std::optional<std::string_view> configured :
       {std::optional<std::string_view>{}, std::optional<std::string_view>{std::string(40, 'a')}}) {
    EXPECT_EQ(open_and_check_disc(TW_GUEST_DISC, configured), std::string("Guardian's Crusade (USA)"));
  }
}

TEST(TestBuildDiscs, OtherDiscsAreStillRefused) {
  struct Case {
    const char* what;
    DiscBuilder builder;
    std::string starts;
  };
  std::vector<Case> cases;
  cases.push_back({"a changed executable", DiscBuilder().licence("changed"), "The disc can't be drawn: Remastered needs a verified USA disc."});
  cases.push_back({"another release", DiscBuilder(core::release::ReleaseId::Eu), "The disc is "});
  cases.push_back({"another game", DiscBuilder().exe_name("SLUS_999.99"), "The disc is another game"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto built = c.builder.build();
    auto image = built.memory_image();
    ASSERT_TRUE(image.has_value());
    const auto checked = check_game_disc(*image, "The disc", std::nullopt);
    ASSERT_FALSE(checked.has_value());
    EXPECT_TRUE(checked.error().starts_with(c.starts)) << checked.error();
  }
}

}  // namespace
}  // namespace tw::remaster
