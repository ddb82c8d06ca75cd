/*
 * Exercises file reads, writes, listings and batched flushes below a root folder, and checks that
 * symbolic links, `..` and absolute paths cannot lead them out. Each parameterised case gets a
 * fresh tree with two planted links into a second folder, whose file `secret` must still read
 * "outside" at the end. The parameter sets a global switch between kernel checks and walking the
 * components, so setup sets it and teardown puts it back. Batched cases follow one order: write a
 * temporary file, add it to the batch, put it in place, add the folder, then run.
 */
#include "tw-core/platform/beneath.hpp"

#include <array>
#include <fstream>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::platform {
namespace {

namespace fsys = std::filesystem;

// A file that can't be opened reads as an empty string, so a missing file shows up as a failed
// comparison with the expected text.
std::string contents(const fsys::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream is closed at the end of the statement, so the text can be read back once
// this returns. An existing file is truncated.
void put(const fsys::path& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }

// The span borrows the text and copies nothing, so the string passed in must outlive its use.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Every case runs twice: with the kernel checking each path, and with the
// components walked one by one as where it can't.
class Beneath : public ::testing::TestWithParam<bool> {
 protected:
  // The switch outlives the fixture, so it is reset here even after a failed assertion; otherwise
  // a later test would start in walking mode.
  void TearDown() override { walk_components_for_testing(false); }
  void SetUp() override {
    walk_components_for_testing(GetParam());
    fsys::create_directories(root.path() / "a/b");
    put(root.path() / "a/b/f", "inside");
    put(outside.path() / "secret", "outside");
    // The two links cover different refusals: `a/out` is a folder link that can stand in the
    // middle of a path, `a/b/link` a file link that stands at its end.
    fsys::create_symlink(outside.path(), root.path() / "a/out");
    fsys::create_symlink(outside.path() / "secret", root.path() / "a/b/link");
  }
  testing::TempDir root;
  testing::TempDir outside;
};

TEST_P(Beneath, ReadsOnlyWhatLiesBelowWithoutLinks) {
  auto file = FileBeneath::open(root.path(), "a/b/f");
  ASSERT_TRUE(file);
  std::array<std::uint8_t, 6> got{};
  ASSERT_TRUE(file->read_at(0, got));
  EXPECT_EQ(std::string(got.begin(), got.end()), "inside");

  // The error depends on where the link stands: last gives `symbolic_link`, earlier gives
  // `through_symbolic_link`. `a/../a/b/f` would resolve to the readable `a/b/f`, yet any such `..`
  // is refused.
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

TEST_P(Beneath, EntriesAndListingsDoNotFollowLinks) {
  EXPECT_EQ(entry_beneath(root.path(), "a/b/link")->kind, EntryKind::symbolic_link);
  EXPECT_EQ(entry_beneath(root.path(), "a/b/f")->size, 6u);
  // A missing folder on the way is an answer, kind `none`, and not an error.
  EXPECT_EQ(entry_beneath(root.path(), "a/missing/f")->kind, EntryKind::none);
  EXPECT_EQ(entry_beneath(root.path(), "a/out/secret").error(), BeneathError::through_symbolic_link);
  EXPECT_EQ(list_folder_beneath(root.path(), "a/out").error(), BeneathError::symbolic_link);
  auto names = list_folder_beneath(root.path(), "a/b");
  ASSERT_TRUE(names);
  // Directory order is unspecified, so the names are sorted before the comparison.
  std::sort(names->begin(), names->end());
  EXPECT_EQ(*names, (std::vector<std::string>{"f", "link"}));
}

TEST_P(Beneath, WritesStayInside) {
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
  // The `temporary` flag tells a failure at the temporary name from one at the target, here the
  // plain file `a/b/f`.
  EXPECT_TRUE(planted.error().temporary);
  EXPECT_EQ(append_file_beneath(root.path(), "a/b/link", bytes_of("x")).error(), BeneathError::symbolic_link);
  EXPECT_EQ(make_folders_beneath(root.path(), "a/out/new").error(), BeneathError::through_symbolic_link);

  EXPECT_EQ(contents(outside.path() / "secret"), "outside");
  // Still one entry, `secret`: neither the folder `new` nor a temporary file was created through
  // `a/out`.
  EXPECT_EQ(std::distance(fsys::directory_iterator(outside.path()), fsys::directory_iterator()), 1);
}

// A batch of many files holds a bounded number of descriptors, flushing
// what it holds as it grows, so a large staging can't run out of them.
TEST_P(Beneath, ALongBatchHoldsABoundedNumberOfDescriptors) {
  auto folder = HeldFolder::open(root.path(), "a", false);
  ASSERT_TRUE(folder);
  auto many = folder->open_child("many", true);
  ASSERT_TRUE(many);
  FlushBatch batch;
  // Fills the batch three times over and leaves five more, so the limit is passed repeatedly and
  // the last `run` still has files to flush.
  const std::size_t files = 3 * kFlushBatchHeld + 5;
  for (std::size_t i = 0; i < files; ++i) {
    const std::string name = "f" + std::to_string(i);
    auto placed = PendingFile::write(*many, name, name + ".tmp", bytes_of(name));
    ASSERT_TRUE(placed);
    ASSERT_TRUE(batch.add(*placed));
    ASSERT_TRUE(placed->put_in_place());
    ASSERT_LE(batch.size(), kFlushBatchHeld);
  }
  // The folder goes in after every rename, so that flushing it covers the final names.
  ASSERT_TRUE(batch.add(*many));
  EXPECT_TRUE(batch.run());
  // An equal count also shows that no `.tmp` name was left behind.
  EXPECT_EQ(std::distance(fsys::directory_iterator(root.path() / "a/many"), fsys::directory_iterator()),
            static_cast<std::ptrdiff_t>(files));
  EXPECT_EQ(contents(root.path() / "a/many/f7"), "f7");
}

TEST_P(Beneath, BatchedWritesStayInsideAndLeaveNothingWhenDropped) {
  auto folder = HeldFolder::open(root.path(), "a", false);
  ASSERT_TRUE(folder);
  // Links are refused as a folder to write into and as a file to replace.
  auto through = folder->open_child("out", true);
  ASSERT_FALSE(through);
  EXPECT_EQ(through.error(), BeneathError::through_symbolic_link);
  EXPECT_FALSE(HeldFolder::open(root.path(), "a/out", false));
  auto child = folder->open_child("c", true);
  ASSERT_TRUE(child);
  EXPECT_TRUE(child->made());
  // `made()` is true only for the call that created the folder; opening `c` again succeeds but
  // reports false.
  EXPECT_FALSE(folder->open_child("c", true)->made());
  EXPECT_EQ(folder->open_child("..", true).error(), BeneathError::outside);

  auto b = folder->open_child("b", false);
  ASSERT_TRUE(b);
  auto onto_link = PendingFile::write(*b, "link", "link.tmp-1", bytes_of("new"));
  // Writing succeeds because only the temporary file is touched; the link at the target is met
  // when the file is put in place.
  ASSERT_TRUE(onto_link);
  EXPECT_EQ(onto_link->put_in_place().error(), BeneathError::symbolic_link);
  {
    // Not put in place: the temporary file goes with it.
    auto dropped = PendingFile::write(*b, "f", "f.tmp-2", bytes_of("dropped"));
    ASSERT_TRUE(dropped);
    EXPECT_TRUE(fsys::exists(root.path() / "a/b/f.tmp-2"));
  }
  onto_link = PendingFile::write(*b, "f", "f.tmp-1", bytes_of("x"));  // the first one goes too
  EXPECT_FALSE(fsys::exists(root.path() / "a/b/link.tmp-1"));
  EXPECT_FALSE(fsys::exists(root.path() / "a/b/f.tmp-2"));
  EXPECT_EQ(contents(outside.path() / "secret"), "outside");

  auto placed = PendingFile::write(*b, "f", "f.tmp-3", bytes_of("replaced"));
  ASSERT_TRUE(placed);
  FlushBatch batch;
  ASSERT_TRUE(batch.add(*placed));
  ASSERT_TRUE(placed->put_in_place());
  placed = PendingFile::write(*b, "g", "g.tmp-4", bytes_of("g"));  // the batch keeps its own descriptor
  ASSERT_TRUE(placed);
  ASSERT_TRUE(placed->put_in_place());
  ASSERT_TRUE(batch.add(*b));
  ASSERT_TRUE(batch.add(*folder));
  ASSERT_TRUE(batch.add_file(*b, "g"));
  EXPECT_EQ(batch.add_file(*b, "link").error(), BeneathError::symbolic_link);
  // Four entries: the first `f`, the folders `b` and `a`, and `g` by name. The refused link adds
  // none.
  EXPECT_EQ(batch.size(), 4u);
  EXPECT_TRUE(batch.run());
  EXPECT_TRUE(FlushBatch().run());
  // Each assignment drops the file held before, so `h.tmp-5` is gone once `i` is written, while
  // `i.tmp-6` is still held.
  onto_link = PendingFile::write(*b, "h", "h.tmp-5", bytes_of("h"));
  onto_link = PendingFile::write(*b, "i", "i.tmp-6", bytes_of("i"));
  EXPECT_EQ(contents(root.path() / "a/b/f"), "replaced");
  EXPECT_EQ(contents(root.path() / "a/b/g"), "g");
  EXPECT_FALSE(fsys::exists(root.path() / "a/b/h.tmp-5"));
  // A temporary name already taken is never written through.
  put(root.path() / "a/b/j.tmp-7", "someone's");
  EXPECT_EQ(PendingFile::write(*b, "j", "j.tmp-7", bytes_of("j")).error(), std::errc::file_exists);
  EXPECT_EQ(contents(root.path() / "a/b/j.tmp-7"), "someone's");
}

TEST_P(Beneath, NamesTheLinkARefusalMet) {
  // The answer is relative to the root and stops at the link itself, so `a/out/secret` gives
  // `a/out`.
  EXPECT_EQ(link_beneath(root.path(), "a/out/secret"), fsys::path("a/out"));
  EXPECT_EQ(link_beneath(root.path(), "a/b/link"), fsys::path("a/b/link"));
  EXPECT_EQ(link_beneath(root.path(), "a/b/f"), std::nullopt);
  EXPECT_EQ(link_beneath(root.path(), "a/missing/f"), std::nullopt);
  // A link to a file where a folder is looked for is a link all the same.
  fsys::create_symlink(outside.path() / "secret", root.path() / "a/filelink");
  EXPECT_EQ(FileBeneath::open(root.path(), "a/filelink/x").error(), BeneathError::through_symbolic_link);
  EXPECT_EQ(make_folders_beneath(root.path(), "a/filelink/x").error(), BeneathError::through_symbolic_link);
  EXPECT_EQ(HeldFolder::open(root.path(), "a/filelink", true).error(), BeneathError::symbolic_link);
  EXPECT_EQ(link_beneath(root.path(), "a/filelink/x"), fsys::path("a/filelink"));
  // A file where a folder is looked for is no link.
  EXPECT_EQ(FileBeneath::open(root.path(), "a/b/f/x").error(), std::errc::not_a_directory);
  EXPECT_EQ(contents(outside.path() / "secret"), "outside");
}

TEST_P(Beneath, APipeIsNeverWaitedOn) {
  // The pipe has no writer, so an ordinary blocking open for reading would hang the test here.
  ASSERT_EQ(::mkfifo((root.path() / "a/pipe").c_str(), 0600), 0);
  EXPECT_EQ(FileBeneath::open(root.path(), "a/pipe").error(), FileError::not_regular);
  EXPECT_EQ(FileBeneath::open(root.path(), "a/b").error(), std::errc::is_a_directory);
}

INSTANTIATE_TEST_SUITE_P(KernelAndWalk, Beneath, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Walked" : "Kernel"; });

// This machine's kernel has openat2: the cases above ran both ways.
TEST(BeneathKernel, ChecksPathsWhereItCan) {
  EXPECT_TRUE(kernel_checks_paths());
  walk_components_for_testing(true);
  EXPECT_FALSE(kernel_checks_paths());
  // This test doesn't use the fixture, so it has to restore the switch itself.
  walk_components_for_testing(false);
}

}  // namespace
}  // namespace tw::core::platform
