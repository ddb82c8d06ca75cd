/*
 * Exercises one OutputFile from creation over an existing file through appends, a positioned read
 * and a sync, then checks the bytes through a separate stream.
 */
#include "tw-core/platform/output_file.hpp"

#include <array>
#include <fstream>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::platform {
namespace {

TEST(OutputFile, AppendsReadsBackAndTruncates) {
  testing::TempDir dir;
  const auto path = dir / "out.bin";
  {
    // The inner block closes this stream, which flushes the old text to the file before create
    // runs.
    std::ofstream old(path, std::ios::binary);
    old << "old contents that must go";
  }
  auto file = OutputFile::create(path);
  ASSERT_TRUE(file);
  const std::array<std::uint8_t, 4> a{1, 2, 3, 4};
  const std::array<std::uint8_t, 2> b{5, 6};
  ASSERT_TRUE(file->append(a));
  ASSERT_TRUE(file->append(b));
  EXPECT_EQ(file->size(), 6u);
  // Writing out early changes nothing the file holds, past its end or not.
  file->start_writeback(0, 4);
  file->start_writeback(2, UINT64_MAX);

  std::array<std::uint8_t, 3> back{};
  ASSERT_TRUE(file->read_at(2, back));
  EXPECT_EQ(back, (std::array<std::uint8_t, 3>{3, 4, 5}));
  // Three bytes from offset 4 would end at 7, one past the 6 held, so the read fails as end of
  // file.
  auto past = file->read_at(4, back);
  ASSERT_FALSE(past);
  EXPECT_TRUE(past.error().end_of_file);
  ASSERT_TRUE(file->sync());

  std::ifstream in(path, std::ios::binary);
  const std::vector<char> on_disk{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(on_disk, (std::vector<char>{1, 2, 3, 4, 5, 6}));

  // The folder "no" does not exist, so create must fail.
  EXPECT_FALSE(OutputFile::create(dir / "no" / "such"));
}

}  // namespace
}  // namespace tw::core::platform
