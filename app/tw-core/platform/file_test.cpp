#include "tw-core/platform/file.hpp"

#include <array>
#include <fstream>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tw-core/platform/file_lock.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::platform {
namespace {

TEST(PlatformFile, PositionalReadsAndEndOfFile) {
  testing::TempDir dir;
  const std::array<std::uint8_t, 5> bytes{1, 2, 3, 4, 5};
  ASSERT_TRUE(write_file_durable(dir / "f", bytes));
  auto file = RandomAccessFile::open(dir / "f");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->size().value(), 5u);

  std::array<std::uint8_t, 3> out{};
  // Bytes 2 to 4 are the last three of five, so a read that ends exactly at the end of the file
  // succeeds.
  ASSERT_TRUE(file->read_at(2, out));
  EXPECT_EQ(out, (std::array<std::uint8_t, 3>{3, 4, 5}));
  // From 3 only two bytes remain for a buffer of three: a partial fill is a failure marked
  // end_of_file, not a shorter success.
  auto short_read = file->read_at(3, out);
  ASSERT_FALSE(short_read);
  EXPECT_TRUE(short_read.error().end_of_file);
  // An offset far past the end does no harm when nothing is asked for.
  EXPECT_TRUE(file->read_at(100, std::span<std::uint8_t>()));

  auto missing = RandomAccessFile::open(dir / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
}

// A pipe would block the open until a writer came and its read until the
// writer left; a device may never end. Only regular files open.
TEST(PlatformFile, OnlyRegularFilesOpen) {
  testing::TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  auto pipe = RandomAccessFile::open(dir / "pipe");
  ASSERT_FALSE(pipe);
  EXPECT_EQ(pipe.error(), FileError::not_regular);
  EXPECT_EQ(pipe.error().message(), "not a regular file");
  auto device = RandomAccessFile::open("/dev/zero");
  ASSERT_FALSE(device);
  EXPECT_EQ(device.error(), FileError::not_regular);
  auto folder = RandomAccessFile::open(dir.path());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), std::errc::is_a_directory);
}

TEST(PlatformFile, DurableWriteTruncatesAndRenameReplaces) {
  testing::TempDir dir;
  const std::array<std::uint8_t, 4> long_bytes{9, 9, 9, 9};
  const std::array<std::uint8_t, 1> short_bytes{7};
  ASSERT_TRUE(write_file_durable(dir / "a", long_bytes));
  // The second write is shorter on purpose: without truncation three of the old bytes would stay
  // and the size checked below would be 4, not 1.
  ASSERT_TRUE(write_file_durable(dir / "a", short_bytes));
  ASSERT_TRUE(write_file_durable(dir / "b", long_bytes));
  ASSERT_TRUE(rename_over(dir / "a", dir / "b"));
  EXPECT_FALSE(std::filesystem::exists(dir / "a"));
  EXPECT_EQ(std::filesystem::file_size(dir / "b"), 1u);
  // `a` was renamed away, so there is no source left.
  EXPECT_FALSE(rename_over(dir / "a", dir / "b"));
  // The folder `no` doesn't exist, and writing a file creates no folders.
  EXPECT_FALSE(write_file_durable(dir / "no" / "such", short_bytes));
  EXPECT_NE(process_id(), 0u);
}

TEST(PlatformFile, OnlyAFileNoWriterHoldsIsAbandoned) {
  testing::TempDir dir;
  namespace fs = std::filesystem;
  const std::array<std::uint8_t, 2> bytes{1, 2};
  for (const char* name : {"left.tmp-1", "held.tmp-2", "keep"}) ASSERT_TRUE(write_file_durable(dir / name, bytes));
  // A writer still at work holds its file as write_file_durable does.
  auto writing = FileLock::try_lock(dir.path(), "held.tmp-2");
  ASSERT_TRUE(writing);
  ASSERT_EQ(::mkfifo((dir / "pipe.tmp-3").c_str(), 0600), 0);
  fs::create_directory(dir / "folder.tmp-4");
  // Points at a regular file that could be removed, so following the link would be noticed by the
  // check on `keep`.
  fs::create_symlink(dir / "keep", dir / "link.tmp-5");

  EXPECT_TRUE(remove_abandoned_file(dir / "left.tmp-1"));
  EXPECT_FALSE(fs::exists(dir / "left.tmp-1"));
  for (const char* name : {"held.tmp-2", "pipe.tmp-3", "folder.tmp-4", "link.tmp-5", "missing.tmp-6"}) {
    // The reasons differ: the held file fails at the lock, the pipe and the folder at the type
    // check, the link and the missing name at the open.
    EXPECT_FALSE(remove_abandoned_file(dir / name)) << name;
  }
  for (const char* name : {"held.tmp-2", "pipe.tmp-3", "folder.tmp-4", "link.tmp-5", "keep"}) {
    // symlink_status looks at the link itself, so the link is checked rather than its target.
    EXPECT_TRUE(fs::exists(fs::symlink_status(dir / name))) << name;
  }
  // Once its writer lets go, the file is the leftover of a stopped write.
  { FileLock done = std::move(*writing); }
  EXPECT_TRUE(remove_abandoned_file(dir / "held.tmp-2"));
}

}  // namespace
}  // namespace tw::core::platform
