#pragma once
// The base of the area edit command tests: a built disc open in a state, and
// a project on it made in a fresh folder when a test asks.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "editor/project/project_store.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/project/disc_ref.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/testing/opened_disc.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::editor::commands::testing {

class AreaEditTest : public ::testing::Test {
 protected:
  void use_disc(const core::testing::BuiltDisc& built) {
    project::install_project_hooks();
    disc = core::testing::open_built_disc(built);
    app.set_disc(disc);
  }
  void open_project() {
    namespace cp = core::project;
    auto made = cp::create_project({dir.path(), "Areas", cp::disc_ref_for(*disc), disc->image.path().string(), "t"});
    ASSERT_TRUE(made.has_value()) << made.error().message();
    *app.project().lock() = state::ProjectPtr(new cp::Project(std::move(*made)));
    ASSERT_TRUE(project::reload_overlay(app));
  }
  std::uint64_t manifest_rev() { return (*app.project().lock())->manifest.rev; }
  core::Bytes project_file(const std::string& id) { return app.read_file_overlay_first(*disc, id).value_or(core::Bytes{}); }

  core::testing::TempDir dir;
  state::DiscHandle disc;
  state::AppState app;
};

// The value of a call that must succeed; a failure is reported with its code.
template <class T>
T succeeded(core::CommandResult<T> r) {
  EXPECT_TRUE(r.has_value()) << r.error().code << ": " << r.error().message;
  return r.value_or(T{});
}

}  // namespace tw::editor::commands::testing
