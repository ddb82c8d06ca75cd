/*
 * Lets a test send commands through the real handler to an app that holds a freshly built disc
 * and, if wanted, a project in a temporary folder. A test calls open_disc first, then
 * open_project, which dereferences the disc; after that, call sends one command and side_by_side
 * sends two sequences from separate threads. All of them act on the one AppState inside app, which
 * file_now reads to see a command's effect.
 */
#pragma once
// The fixture of the model and animation command tests: the command handler,
// a builder disc opened into the state, and a project on it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "editor/commands/common/command_calls_testing.hpp"
#include "editor/commands/startup.hpp"
#include "editor/project/project_store.hpp"
#include "tw-core/project/disc_ref.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/testing/opened_disc.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::editor::commands::testing {

class ModelFileCommandsTest : public ::testing::Test {
 protected:
  void open_disc() {
    disc = core::testing::open_built_disc(built);
    ASSERT_TRUE(disc);
    app_state().set_disc(disc);
  }
  // The new project must be in the state before the overlay is reloaded from it. A failed ASSERT
  // leaves only this function, not the test that called it.
  void open_project() {
    project::install_project_hooks();
    namespace cp = core::project;
    auto made = cp::create_project({dir.path() / "p", "Models", cp::disc_ref_for(*disc), disc->image.path().string(), "test"});
    ASSERT_TRUE(made.has_value()) << made.error().message();
    *app_state().project().lock() = state::ProjectPtr(new cp::Project(std::move(*made)));
    ASSERT_TRUE(project::reload_overlay(app_state()));
  }
  state::AppState& app_state() { return *app->states.find<state::AppState>(); }
  dispatch::testing::Answer call(const std::string& command, std::string args) {
    return call_command(handler, command, std::move(args));
  }
  // A failed read gives empty bytes, so a test should compare with expected content rather than
  // only look for a difference.
  core::Bytes file_now(const std::string& id) {
    return app_state().read_file_overlay_first(*disc, id).value_or(core::Bytes{});
  }

  // Two pages sending their calls (command, arguments) at once; every call
  // must be answered with a value.
  using Calls = std::vector<std::pair<std::string, std::string>>;
  void side_by_side(const Calls& first, const Calls& second) {
    const Calls* pages[2] = {&first, &second};
    std::vector<std::shared_ptr<dispatch::testing::TestLink>> links{std::make_shared<dispatch::testing::TestLink>(),
                                                                    std::make_shared<dispatch::testing::TestLink>()};
    std::vector<std::thread> threads;
    for (std::size_t page = 0; page < 2; ++page) {
      // page is captured by value because the loop changes it; the rest can be references since
      // the threads are joined in this function.
      threads.emplace_back([&, page] {
        for (std::uint32_t n = 0; n < pages[page]->size(); ++n) {
          const auto& [command, args] = (*pages[page])[n];
          // The call's index doubles as its request number. Both pages count from 0, and their
          // separate links keep the answers apart.
          handler(dispatch::testing::json_call(links[page], command, args), shell::Responder(links[page], n));
        }
      });
    }
    // Joined before the first ASSERT, whose early return would otherwise destroy running threads
    // and end the process.
    for (std::thread& t : threads) t.join();
    for (std::size_t page = 0; page < 2; ++page) {
      for (std::uint32_t n = 0; n < pages[page]->size(); ++n) {
        const auto answer = links[page]->wait(n);
        ASSERT_TRUE(answer) << page << " " << n;
        EXPECT_EQ(answer->kind, dispatch::testing::Answer::Kind::Resolve) << answer->text;
      }
    }
  }

  // Must stay declared before handler, which is initialized from it.
  std::shared_ptr<dispatch::App> app = make_app({});
  shell::CommandHandler handler = make_command_handler(app);
  core::testing::BuiltDisc built;
  state::DiscHandle disc;
  core::testing::TempDir dir;
};

}  // namespace tw::editor::commands::testing
