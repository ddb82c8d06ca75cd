/*
 * Checks both capped readers against real entries in a temporary folder: a file of 8 bytes, links,
 * a pipe, a folder and a missing name. Each test first reads the file with a cap equal to its
 * size, then goes through a table of refusals with a cap of 7. The two differ on links: the reader
 * below a root refuses them, while the one for any path follows them.
 */
#include "tw-core/platform/capped_read.hpp"

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "tw-core/platform/beneath.hpp"
#include "tw-core/platform/file.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::platform {
namespace {

namespace fsys = std::filesystem;

TEST(CappedRead, ReadsSmallRegularFilesBelowTheFolderOnly) {
  testing::TempDir root;
  fsys::create_directories(root / "d");
  std::ofstream(root / "d/f", std::ios::binary) << "12345678";
  fsys::create_symlink(root / "d/f", root / "link");
  fsys::create_symlink(root / "d", root / "dlink");
  // A device reached by a link: a read of it would never end, so the refusal has to come from the
  // link itself.
  fsys::create_symlink("/dev/zero", root / "zero");
  ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);

  auto read = read_file_beneath(root.path(), "d/f", 8);
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(std::string(read->begin(), read->end()), "12345678");

  const std::pair<const char*, std::error_code> refused[] = {
      {"d/f", std::make_error_code(std::errc::file_too_large)},  // with a cap of 7 below
      {"link", make_error_code(BeneathError::symbolic_link)},
      {"zero", make_error_code(BeneathError::symbolic_link)},
      {"dlink/f", make_error_code(BeneathError::through_symbolic_link)},
      {"pipe", std::make_error_code(std::errc::invalid_argument)},  // never opened: an open would block
      {"d", std::make_error_code(std::errc::is_a_directory)},
      {"gone", std::make_error_code(std::errc::no_such_file_or_directory)},
      {"../x", make_error_code(BeneathError::outside)},
  };
  for (const auto& [rel, error] : refused) {
    // The cap is one byte short of the 8 in d/f; the other rows are refused for what or where they
    // are, before a size matters.
    auto r = read_file_beneath(root.path(), rel, 7);
    ASSERT_FALSE(r) << rel;
    EXPECT_EQ(r.error(), error) << rel << ": " << r.error().message();
  }
}
TEST(CappedRead, AnyPathToARegularFile) {
  testing::TempDir root;
  fsys::create_directories(root / "d");
  std::ofstream(root / "d/f", std::ios::binary) << "12345678";
  fsys::create_symlink(root / "d/f", root / "link");
  ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);
  // Both names lead to the same 8 bytes, so the link must give the file's content.
  for (const char* rel : {"d/f", "link"}) {
    auto read = read_file_capped(root / rel, 8);
    ASSERT_TRUE(read) << rel << ": " << read.error().message();
    EXPECT_EQ(std::string(read->begin(), read->end()), "12345678");
  }
  const std::pair<const char*, std::error_code> refused[] = {
      {"d/f", std::make_error_code(std::errc::file_too_large)},  // with a cap of 7 below
      {"pipe", make_error_code(FileError::not_regular)},         // never waits for a writer
      {"d", std::make_error_code(std::errc::is_a_directory)},
      {"gone", std::make_error_code(std::errc::no_such_file_or_directory)},
  };
  for (const auto& [rel, error] : refused) {
    auto r = read_file_capped(root / rel, 7);
    ASSERT_FALSE(r) << rel;
    // Conditions are compared, not codes: the same errno in the system and generic categories
    // makes unequal codes but equal conditions.
    EXPECT_EQ(r.error().default_error_condition(), error.default_error_condition())
        << rel << ": " << r.error().message();
  }
}

}  // namespace
}  // namespace tw::core::platform
