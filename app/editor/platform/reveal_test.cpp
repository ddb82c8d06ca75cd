#include "editor/platform/reveal.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>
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

TEST(SpawnAndSettle, AnOpenerThatFailsIsAFailureAndOneThatStaysIsNot) {
  using std::chrono::milliseconds;
  // Each waits for the program's end (a minute at most) unless it stays running.
  const struct {
    std::string program;
    std::vector<std::string> args;
    milliseconds settle;
    std::optional<std::string> failure;
  } cases[] = {
      {"true", {}, milliseconds(60000), std::nullopt},
      {"sh", {"-c", "exit 3"}, milliseconds(60000), "sh ended with status 3"},
      {"sh", {"-c", "kill -TERM $$"}, milliseconds(60000), "sh ended by signal 15"},
      // Still running when the wait is over: a window is up, so it started.
      {"sleep", {"5"}, milliseconds(10), std::nullopt},
      {"tw-no-such-program-here", {}, milliseconds(60000), "No such file or directory"},
  };
  for (const auto& c : cases) {
    const auto r = spawn_and_settle(c.program, c.args, c.settle);
    EXPECT_EQ(r.has_value(), !c.failure.has_value()) << c.program;
    if (c.failure && !r) {
      EXPECT_EQ(r.error(), *c.failure) << c.program;
    }
  }
}

}  // namespace
}  // namespace tw::editor::platform
