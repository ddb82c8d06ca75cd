/*
 * Exercises FileLock, rename_no_replace and file_stamp on real files in a temporary folder. The
 * lock tests hold one lock and try for it again through a second open, a renamed folder or a link,
 * then put a pipe or a folder at the lock's name. The last two tests cover renaming onto a taken
 * name and noticing a changed file.
 */
#include "tw-core/platform/file_lock.hpp"

#include <sys/stat.h>

#include <array>

#include <gtest/gtest.h>

#include "tw-core/platform/file.hpp"
#include "tw-core/platform/file_identity.hpp"
#include "tw-core/testing/pipe_wait.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::platform {
namespace {

namespace fs = std::filesystem;

TEST(FileLock, OneHolderAtATimeEvenInOneProcess) {
  testing::TempDir dir;
  auto first = FileLock::try_lock(dir.path(), ".lock");
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_TRUE(fs::exists(dir / ".lock"));

  auto second = FileLock::try_lock(dir.path(), ".lock");
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), std::errc::resource_unavailable_try_again);

  // A moved lock is still held; destroying it lets the next holder in.
  FileLock moved = std::move(*first);
  // The refused attempt closes its own descriptor, which leaves the holder's lock alone because
  // flock belongs to the open file description.
  EXPECT_FALSE(FileLock::try_lock(dir.path(), ".lock"));
  { FileLock gone = std::move(moved); }
  EXPECT_TRUE(FileLock::try_lock(dir.path(), ".lock"));
}

TEST(FileLock, HeldAcrossARenameOfItsFolderAndNeverThroughALink) {
  testing::TempDir dir;
  fs::create_directory(dir / "a");
  auto held = FileLock::try_lock(dir / "a", ".lock");
  ASSERT_TRUE(held);
  // The lock is on the open file, not on its path, so the new folder name leads to the same locked
  // file.
  fs::rename(dir / "a", dir / "b");
  EXPECT_FALSE(FileLock::try_lock(dir / "b", ".lock"));

  fs::create_directory(dir / "c");
  // The link leads to the lock held above. Following it would report another holder, so a
  // different error shows that the link itself was refused at the open.
  fs::create_symlink(dir / "b" / ".lock", dir / "c" / ".lock");
  auto linked = FileLock::try_lock(dir / "c", ".lock");
  ASSERT_FALSE(linked);
  EXPECT_NE(linked.error(), std::errc::resource_unavailable_try_again);
}

TEST(FileLock, OnlyAFileIsALockAndAPipeIsNeverWaitedFor) {
  testing::TempDir dir;
  const fs::path pipe = dir / ".lock";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::error_code refused;
  ASSERT_TRUE(testing::ends_without_waiting_on(pipe, [&] {
    auto lock = FileLock::try_lock(dir.path(), ".lock");
    refused = lock ? std::error_code() : lock.error();
  })) << "taking the lock waited on a pipe";
  // This error comes from try_lock's look at the file type, made before it opens anything.
  EXPECT_EQ(refused, make_error_code(FileError::not_regular));

  fs::create_directory(dir / "sub");
  fs::create_directory(dir / "sub" / ".lock");
  auto folder = FileLock::try_lock(dir / "sub", ".lock");
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), make_error_code(FileError::not_regular));
}

TEST(RenameNoReplace, RefusesAnythingAtTheTarget) {
  testing::TempDir dir;
  fs::create_directory(dir / "from");
  fs::create_directory(dir / "empty");
  const std::array<std::uint8_t, 1> byte{7};
  ASSERT_TRUE(write_file_durable(dir / "file", byte));

  // The empty folder matters: a plain rename may replace an empty folder with another folder, so
  // this case would succeed without the no-replace rule.
  for (const char* taken : {"empty", "file"}) {
    auto r = rename_no_replace(dir / "from", dir / taken);
    ASSERT_FALSE(r) << taken;
    EXPECT_EQ(r.error(), std::errc::file_exists) << taken;
  }
  // A refused rename leaves the source in place, ready for the rename to a free name.
  EXPECT_TRUE(fs::is_directory(dir / "from"));
  ASSERT_TRUE(rename_no_replace(dir / "from", dir / "to"));
  EXPECT_TRUE(fs::is_directory(dir / "to"));
  EXPECT_FALSE(fs::exists(dir / "from"));
}

TEST(FileStamp, ChangesWithSizeOrTime) {
  testing::TempDir dir;
  const std::array<std::uint8_t, 3> bytes{1, 2, 3};
  ASSERT_TRUE(write_file_durable(dir / "f", bytes));
  const auto before = file_stamp(dir / "f");
  ASSERT_TRUE(before);
  EXPECT_EQ(before->size, 3u);
  EXPECT_EQ(file_stamp(dir / "f"), before);

  // Counted from the file's own time rather than the clock, so the difference is exactly 5 s, or
  // 5'000'000'000 ns, however long the test takes.
  fs::last_write_time(dir / "f", fs::last_write_time(dir / "f") + std::chrono::seconds(5));
  const auto touched = file_stamp(dir / "f");
  ASSERT_TRUE(touched);
  EXPECT_EQ(touched->size, 3u);
  EXPECT_EQ(touched->modified_ns - before->modified_ns, 5'000'000'000);
  EXPECT_FALSE(file_stamp(dir / "missing"));
  EXPECT_EQ(file_id(dir / "f"), file_id(dir / "." / "f"));
  EXPECT_FALSE(file_id(dir / "missing"));
}

}  // namespace
}  // namespace tw::core::platform
