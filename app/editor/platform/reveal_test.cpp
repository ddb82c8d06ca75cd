#include "editor/platform/reveal.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace tw::editor::platform {
namespace {

namespace fs = std::filesystem;

// Waits for the detached program to make `p`, for a minute at most.
bool wait_for(const fs::path& p) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!fs::exists(p) && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return fs::exists(p);
}

TEST(SpawnDetached, PassesEachArgumentAsIsWithNoShell) {
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  const fs::path dir = fs::temp_directory_path() / ("tw-spawn-" + std::to_string(stamp));
  fs::create_directories(dir);
  // A shell would split this at the space and run the command after ";".
  const fs::path odd = dir / "a b; touch pwned";
  ASSERT_TRUE(spawn_detached("touch", {odd.string()}));
  EXPECT_TRUE(wait_for(odd));  // a shell would have split the name: no such file
  EXPECT_FALSE(fs::exists(dir / "pwned"));
  EXPECT_FALSE(fs::exists("pwned"));
  fs::remove_all(dir);
}

TEST(SpawnDetached, AProgramThatIsNotThereGivesTheReason) {
  auto r = spawn_detached("tw-no-such-program-here", {"x"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "No such file or directory");
}

}  // namespace
}  // namespace tw::editor::platform
