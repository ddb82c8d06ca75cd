/*
 * Checks is_same_file on real files, links and folders built in a temporary folder, with paths
 * that lead to one file and paths that don't. Equal contents must not count as the same file, and
 * a path that can't be resolved must not match even itself.
 */
#include "tw-core/platform/file_identity.hpp"

#include <array>

#include <gtest/gtest.h>

#include "tw-core/platform/file.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::platform {
namespace {

namespace fs = std::filesystem;

TEST(FileIdentity, OneFileUnderManySpellings) {
  testing::TempDir dir;
  const std::array<std::uint8_t, 3> bytes{1, 2, 3};
  const fs::path image = dir / "image.bin";
  ASSERT_TRUE(write_file_durable(image, bytes));
  ASSERT_TRUE(write_file_durable(dir / "other.bin", bytes));  // same contents, another file
  fs::create_directory(dir / "sub");
  fs::create_symlink(image, dir / "link.bin");
  fs::create_symlink(dir / "link.bin", dir / "link-to-link.bin");
  fs::create_hard_link(image, dir / "hard.bin");
  // Taken from the current folder, since that is where stat starts with a relative path.
  const fs::path relative = fs::relative(image, fs::current_path());
  ASSERT_TRUE(relative.is_relative());

  struct Case {
    fs::path other;
    bool same;
  };
  const Case cases[] = {
      {image, true},
      {relative, true},
      {dir / "sub" / ".." / "image.bin", true},
      {dir / "link.bin", true},
      {dir / "link-to-link.bin", true},
      {dir / "hard.bin", true},
      {dir / "other.bin", false},
      {dir / "missing.bin", false},
      {dir.path(), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_same_file(image, c.other), c.same) << c.other;
    // Asked both ways round, so a failed lookup on either side is covered.
    EXPECT_EQ(is_same_file(c.other, image), c.same) << c.other;
  }
}

TEST(FileIdentity, MissingFileIsNotItself) {
  testing::TempDir dir;
  EXPECT_FALSE(is_same_file(dir / "missing", dir / "missing"));
  // The link itself exists, but stat follows it to the missing target and fails.
  fs::create_symlink(dir / "missing", dir / "dangling");
  EXPECT_FALSE(is_same_file(dir / "dangling", dir / "dangling"));
  // A folder has a device and inode too, so two spellings of it match.
  EXPECT_TRUE(is_same_file(dir.path(), dir / "."));
}

}  // namespace
}  // namespace tw::core::platform
