#include "tw-core/platform/beneath.hpp"

#include <array>
#include <fstream>

#include <gtest/gtest.h>

#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::platform {
namespace {

namespace fsys = std::filesystem;

std::string contents(const fsys::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void put(const fsys::path& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

class Beneath : public ::testing::Test {
 protected:
  void SetUp() override {
    fsys::create_directories(root.path() / "a/b");
    put(root.path() / "a/b/f", "inside");
    put(outside.path() / "secret", "outside");
    fsys::create_symlink(outside.path(), root.path() / "a/out");
    fsys::create_symlink(outside.path() / "secret", root.path() / "a/b/link");
  }
  testing::TempDir root;
  testing::TempDir outside;
};

TEST_F(Beneath, ReadsOnlyWhatLiesBelowWithoutLinks) {
  auto file = FileBeneath::open(root.path(), "a/b/f");
  ASSERT_TRUE(file);
  std::array<std::uint8_t, 6> got{};
  ASSERT_TRUE(file->read_at(0, got));
  EXPECT_EQ(std::string(got.begin(), got.end()), "inside");

  const std::pair<const char*, std::error_code> refused[] = {
      {"a/b/link", BeneathError::symbolic_link},
      {"a/out/secret", BeneathError::through_symbolic_link},
      {"a/../a/b/f", BeneathError::outside},
      {"/etc/hostname", BeneathError::outside},
  };
  for (const auto& [rel, why] : refused) {
    auto opened = FileBeneath::open(root.path(), rel);
    ASSERT_FALSE(opened) << rel;
    EXPECT_EQ(opened.error(), why) << rel;
  }
  EXPECT_EQ(make_error_code(BeneathError::symbolic_link).message(), "is a symbolic link");

  // The root itself may be reached through a link.
  fsys::create_symlink(root.path() / "a", outside.path() / "root-link");
  EXPECT_TRUE(FileBeneath::open(outside.path() / "root-link", "b/f"));
}

TEST_F(Beneath, EntriesAndListingsDoNotFollowLinks) {
  EXPECT_EQ(entry_beneath(root.path(), "a/b/link")->kind, EntryKind::symbolic_link);
  EXPECT_EQ(entry_beneath(root.path(), "a/b/f")->size, 6u);
  EXPECT_EQ(entry_beneath(root.path(), "a/missing/f")->kind, EntryKind::none);
  EXPECT_EQ(entry_beneath(root.path(), "a/out/secret").error(), BeneathError::through_symbolic_link);
  EXPECT_EQ(list_folder_beneath(root.path(), "a/out").error(), BeneathError::symbolic_link);
  auto names = list_folder_beneath(root.path(), "a/b");
  ASSERT_TRUE(names);
  std::sort(names->begin(), names->end());
  EXPECT_EQ(*names, (std::vector<std::string>{"f", "link"}));
}

TEST_F(Beneath, WritesStayInside) {
  // Replacing a file, and a new one in new folders.
  ASSERT_TRUE(replace_file_beneath(root.path(), "a/b/f", "f.tmp-1", bytes_of("new")));
  EXPECT_EQ(contents(root.path() / "a/b/f"), "new");
  ASSERT_TRUE(make_folders_beneath(root.path(), "a/c/d"));
  ASSERT_TRUE(append_file_beneath(root.path(), "a/c/d/log", bytes_of("1")));
  ASSERT_TRUE(append_file_beneath(root.path(), "a/c/d/log", bytes_of("2")));
  EXPECT_EQ(contents(root.path() / "a/c/d/log"), "12");

  // Links at the target, on the way, or planted under the temporary name.
  auto at_target = replace_file_beneath(root.path(), "a/b/link", "link.tmp-1", bytes_of("x"));
  ASSERT_FALSE(at_target);
  EXPECT_EQ(at_target.error().error, BeneathError::symbolic_link);
  auto on_the_way = replace_file_beneath(root.path(), "a/out/secret", "secret.tmp-1", bytes_of("x"));
  ASSERT_FALSE(on_the_way);
  EXPECT_EQ(on_the_way.error().error, BeneathError::through_symbolic_link);
  fsys::create_symlink(outside.path() / "secret", root.path() / "a/b/f.tmp-2");
  auto planted = replace_file_beneath(root.path(), "a/b/f", "f.tmp-2", bytes_of("x"));
  ASSERT_FALSE(planted);
  EXPECT_TRUE(planted.error().temporary);
  EXPECT_EQ(append_file_beneath(root.path(), "a/b/link", bytes_of("x")).error(), BeneathError::symbolic_link);
  EXPECT_EQ(make_folders_beneath(root.path(), "a/out/new").error(), BeneathError::through_symbolic_link);

  EXPECT_EQ(contents(outside.path() / "secret"), "outside");
  EXPECT_EQ(std::distance(fsys::directory_iterator(outside.path()), fsys::directory_iterator()), 1);
}

}  // namespace
}  // namespace tw::core::platform
