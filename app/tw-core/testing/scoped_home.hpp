#pragma once
// Points HOME, XDG_DATA_HOME and XDG_CONFIG_HOME at a fresh folder while it
// lives, and puts them back after: for tests of what the editor keeps in the
// user's folders (settings, the emulator folder).

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "tw-core/testing/saved_env.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::testing {

class ScopedHome {
 public:
  ScopedHome() {
    setenv("HOME", home_.path().c_str(), 1);
    setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
  }
  ScopedHome(const ScopedHome&) = delete;
  ScopedHome& operator=(const ScopedHome&) = delete;

  const std::filesystem::path& path() const { return home_.path(); }
  std::filesystem::path operator/(std::string_view name) const { return home_ / name; }

 private:
  TempDir home_;
  // Put back before the folder goes.
  SavedEnv saved_{"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"};
};

}  // namespace tw::core::testing
