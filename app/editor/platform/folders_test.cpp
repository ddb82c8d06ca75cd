/*
 * Checks the application-data and documents lookups against a made-up home. The fixture points
 * HOME and XDG_CONFIG_HOME into a temporary folder and unsets XDG_DATA_HOME before each test,
 * going through Environment so that the process gets its own values back when the fixture is
 * destroyed. The tests then change a variable or write user-dirs.dirs and compare the returned
 * paths.
 */
#include "editor/platform/folders.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "tw-core/testing/temp_dir.hpp"

namespace tw::editor::platform {
namespace {

namespace fs = std::filesystem;

// Sets environment variables for one test and puts the old values back.
class Environment {
 public:
  void set(const char* name, const std::optional<std::string>& value) {
    // Only the first change of a name saves the old value. One test sets XDG_DATA_HOME again after
    // SetUp, and saving then would restore the test's value instead of the real one.
    if (!saved_.contains(name)) {
      const char* old = std::getenv(name);
      saved_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~Environment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  // An empty optional records that the variable was not set, so restoring unsets it.
  std::map<std::string, std::optional<std::string>> saved_;
};

class FoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    temp_.emplace();
    root_ = temp_->path();
    // Only config is created. The home folder stays absent, which lets a test see that the lookup
    // creates nothing.
    fs::create_directories(root_ / "config");
    env_.set("HOME", (root_ / "home").string());
    env_.set("XDG_CONFIG_HOME", (root_ / "config").string());
    env_.set("XDG_DATA_HOME", std::nullopt);
  }
  void TearDown() override { temp_.reset(); }

  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // lookup reads it, and reopening truncates the previous case.
  void write_user_dirs(const std::string& text) { std::ofstream(root_ / "config" / "user-dirs.dirs") << text; }

  std::optional<tw::core::testing::TempDir> temp_;
  fs::path root_;
  Environment env_;
};

TEST_F(FoldersTest, AppDataFollowsXdgDataHome) {
  EXPECT_EQ(app_data_folder("com.tarnwick.editor").value(), root_ / "home" / ".local/share/com.tarnwick.editor");
  env_.set("XDG_DATA_HOME", "/srv/data");
  EXPECT_EQ(app_data_folder("com.tarnwick.editor").value(), fs::path("/srv/data/com.tarnwick.editor"));
  // A relative value is not a valid XDG folder and is ignored.
  env_.set("XDG_DATA_HOME", "relative/data");
  EXPECT_EQ(app_data_folder("com.tarnwick.editor").value(), root_ / "home" / ".local/share/com.tarnwick.editor");
  EXPECT_FALSE(fs::exists(root_ / "home"));  // nothing is created
}

TEST_F(FoldersTest, DocumentsFromUserDirs) {
  const fs::path home = root_ / "home";
  struct Case {
    std::string file;
    fs::path expected;
  };
  // "$HOMEWORK/x" begins with $HOME, but the rest, "WORK/x", does not start with a slash, so the
  // entry is skipped and the default applies.
  const Case cases[] = {
      {"", home / "Documents"},
      {"# XDG_DOCUMENTS_DIR=\"$HOME/Commented\"\n", home / "Documents"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", home / "Dokumente"},
      {"  XDG_DOCUMENTS_DIR=\"/srv/shared docs\"\n", "/srv/shared docs"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/\"\n", home},
      {"XDG_DOCUMENTS_DIR=\"$HOMEWORK/x\"\n", home / "Documents"},
      {"XDG_DOCUMENTS_DIR=$HOME/Unquoted\n", home / "Documents"},
      {"XDG_DOCUMENTS_DIR=\"relative\"\n", home / "Documents"},
  };
  for (const Case& c : cases) {
    write_user_dirs(c.file);
    EXPECT_EQ(documents_folder().value(), c.expected) << c.file;
  }
}

}  // namespace
}  // namespace tw::editor::platform
