/*
 * Checks moving to the trash with real folders under a temporary root, which is passed in place of
 * the user's own trash. The fixture gives each of its tests a fresh root; the tests make items
 * there, move them and look at the answer and at what is left on disk. The record's text is also
 * checked alone, without files.
 */
#include "editor/platform/trash.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <optional>
#include <string>

#include "tw-core/testing/temp_dir.hpp"

namespace tw::editor::platform {
namespace {

namespace fs = std::filesystem;

class Trash : public ::testing::Test {
 protected:
  void SetUp() override {
    temp_.emplace();
    root_ = temp_->path();
    fs::create_directories(root_ / "projects");
    // Left uncreated: move_to_trash has to make the trash and its parent folders itself.
    trash_ = root_ / "share" / "Trash";
  }
  void TearDown() override { temp_.reset(); }

  fs::path project(const std::string& name) {
    const fs::path folder = root_ / "projects" / name;
    fs::create_directories(folder);
    std::ofstream(folder / "project.json") << "{}";
    return folder;
  }

  static std::string read(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::optional<tw::core::testing::TempDir> temp_;
  fs::path root_;
  fs::path trash_;
  const std::chrono::system_clock::time_point when_ = std::chrono::system_clock::now();
};

TEST_F(Trash, MovesTheFolderWithARecordOfWhereItWas) {
  const fs::path folder = project("Guardian's Crusade.twproj");
  auto moved = move_to_trash(folder, trash_, when_);
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(*moved, "Guardian's Crusade.twproj");
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(fs::exists(trash_ / "files" / *moved / "project.json"));
  const std::string info = read(trash_ / "info" / (*moved + ".trashinfo"));
  EXPECT_EQ(info.rfind("[Trash Info]\nPath=", 0), 0u) << info;
  // The apostrophe is byte 0x27 and the space 0x20; neither is unreserved, so both are encoded.
  EXPECT_NE(info.find("Guardian%27s%20Crusade.twproj\n"), std::string::npos) << info;
  EXPECT_NE(info.find("\nDeletionDate="), std::string::npos) << info;
}

TEST_F(Trash, ASecondItemOfTheSameNameTakesAnotherName) {
  ASSERT_TRUE(move_to_trash(project("Mod.twproj"), trash_, when_));
  // The first move took the folder away, so project makes it anew under the same name.
  auto second = move_to_trash(project("Mod.twproj"), trash_, when_);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(*second, "Mod.twproj 2");
  EXPECT_TRUE(fs::exists(trash_ / "info" / "Mod.twproj 2.trashinfo"));
  EXPECT_TRUE(fs::exists(trash_ / "files" / "Mod.twproj"));
}

TEST_F(Trash, RefusesWithoutMovingOrLeavingARecord) {
  const fs::path target = project("Real.twproj");
  fs::create_directory_symlink(target, root_ / "projects" / "Link.twproj");
  struct Case {
    fs::path item;
    const char* says;
  };
  const Case cases[] = {
      {root_ / "projects" / "Missing.twproj", "can't be read"},
      {root_ / "projects" / "Link.twproj", "is a link"},
      {"relative/Thing.twproj", "isn't a full path"},
  };
  for (const Case& c : cases) {
    auto moved = move_to_trash(c.item, trash_, when_);
    ASSERT_FALSE(moved) << c.item;
    EXPECT_NE(moved.error().find(c.says), std::string::npos) << moved.error();
  }
  EXPECT_TRUE(fs::exists(target / "project.json"));
  // These refusals come before the trash is made, so "info" may be missing; is_empty would throw
  // then, hence the exists check first.
  EXPECT_FALSE(fs::exists(trash_ / "info") && !fs::is_empty(trash_ / "info"));
}

TEST(TrashInfo, EncodesThePathAndStampsLocalTime) {
  const std::string text = trash_info_text("/home/me/a b%c/ü", std::chrono::system_clock::time_point{});
  // "ü" is the two bytes C3 BC in UTF-8, each encoded by itself; the percent sign becomes %25.
  EXPECT_EQ(text.substr(0, text.find("DeletionDate=")), "[Trash Info]\nPath=/home/me/a%20b%25c/%C3%BC\n");
  // 13 is the length of "DeletionDate="; 19 characters of date and time plus the line end make 20.
  // The hour depends on the time zone, so just the length is compared.
  EXPECT_EQ(text.size() - text.find("DeletionDate=") - 13, 20u);  // YYYY-MM-DDThh:mm:ss and a line end
}

}  // namespace
}  // namespace tw::editor::platform
