#pragma once
// Points HOME, XDG_DATA_HOME and XDG_CONFIG_HOME at a fresh folder while it
// lives, and puts them back after: for tests of what the editor keeps in the
// user's folders (settings, the emulator folder).

#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::testing {

class ScopedHome {
 public:
  ScopedHome() {
    for (const char* name : kNames) {
      const char* v = std::getenv(name);
      saved_.emplace_back(v ? std::optional<std::string>(v) : std::nullopt);
    }
    setenv("HOME", home_.path().c_str(), 1);
    setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
  }
  ~ScopedHome() {
    for (std::size_t i = 0; i < std::size(kNames); ++i) {
      if (saved_[i]) {
        setenv(kNames[i], saved_[i]->c_str(), 1);
      } else {
        unsetenv(kNames[i]);
      }
    }
  }
  ScopedHome(const ScopedHome&) = delete;
  ScopedHome& operator=(const ScopedHome&) = delete;

  const std::filesystem::path& path() const { return home_.path(); }
  std::filesystem::path operator/(std::string_view name) const { return home_ / name; }

 private:
  static constexpr const char* kNames[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"};
  TempDir home_;
  std::vector<std::optional<std::string>> saved_;
};

}  // namespace tw::core::testing
