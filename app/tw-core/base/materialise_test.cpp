#include "tw-core/base/materialise.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "tw-core/base/base_fixture_test.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::base {
namespace {

namespace fs = std::filesystem;

// base.bin's modification time as ready.json keeps it.
std::int64_t modified_ns(const fs::path& file) {
  struct stat st {};
  EXPECT_EQ(::stat(file.c_str(), &st), 0);
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

void set_modified(const fs::path& file, std::int64_t seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// Temporary files left in an image folder.
std::size_t part_files(const fs::path& folder) {
  std::size_t n = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    n += it->path().extension() == ".part" ? 1 : 0;
  }
  return n;
}

class Materialise : public ::testing::Test {
 protected:
  CommandResult<Materialised> run(const fs::path& base_folder, const fs::path& retail_path) {
    auto loaded = load_base_manifest(base_folder);
    if (!loaded) return std::unexpected(loaded.error());
    calls.clear();
    return materialise_base(*loaded, bases, retail_path, cancel, [&](std::uint64_t d, std::uint64_t t) {
      calls.emplace_back(d, t);
      if (cancel_after && calls.size() >= cancel_after) cancel = true;
    });
  }

  testing::TempDir temp;
  fs::path bases = temp / "bases";
  test::RetailFixture retail = test::write_retail(temp.path());
  Bytes retail_bytes = *retail.disc.image;
  std::atomic<bool> cancel{false};
  std::size_t cancel_after = 0;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
};

TEST_F(Materialise, AppliesOnceThenReusesTheReadyImage) {
  const auto base = test::write_base(temp / "b", retail_bytes);
  auto m = run(base.folder, retail.written.bin);
  ASSERT_TRUE(m) << m.error().message;
  const fs::path folder = bases / ("brimvale@1.0-" + base.target_sha1.substr(0, 12));
  EXPECT_EQ(base_image_folder(bases, load_base_manifest(base.folder)->manifest), folder);
  EXPECT_EQ(*m, (Materialised{"brimvale@1.0", (folder / "base.bin").string(), (folder / "base.cue").string(),
                              digest::crc32_hex(digest::crc32(base.target)), base.target_sha1, base.target.size(),
                              static_cast<std::uint32_t>(base.target.size() / 2352), modified_ns(folder / "base.bin")}));
  EXPECT_EQ(test::read_bytes(folder / "base.bin"), base.target);
  EXPECT_EQ(part_files(folder), 0u);
  const Bytes cue = test::read_bytes(folder / "base.cue");
  EXPECT_EQ(std::string(cue.begin(), cue.end()),
            "FILE \"base.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
  const Bytes ready = test::read_bytes(folder / "ready.json");
  const std::string ready_text(ready.begin(), ready.end());
  EXPECT_TRUE(ready_text.starts_with("{\n  \"tag\": \"brimvale@1.0\",\n  \"image\": ")) << ready_text;
  EXPECT_EQ(read_ready_json(folder), *m);

  // Progress: the retail check counts up to its size, the apply on from there to the total.
  const std::uint64_t total = retail_bytes.size() + base.target.size();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front().first, retail_bytes.size());  // the image is under one 4 MiB chunk
  for (const auto& [done, t] : calls) EXPECT_EQ(t, total);

  // Ready: no retail image needed, an upper-case sha1 in ready.json still counts.
  fs::remove(retail.written.bin);
  std::string upper = ready_text;
  const std::size_t at = upper.find(base.target_sha1);
  for (std::size_t i = at; i < at + 40; ++i) upper[i] = static_cast<char>(std::toupper(upper[i]));
  test::write_text(folder / "ready.json", upper);
  auto again = run(base.folder, retail.written.bin);
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_TRUE(calls.empty());

  // A ready.json whose image lost its size, or that lacks a key, is no record.
  test::write_text(folder / "ready.json", ready_text);
  fs::resize_file(folder / "base.bin", 2352);
  EXPECT_EQ(read_ready_json(folder), std::nullopt);
  fs::resize_file(folder / "base.bin", base.target.size());
  const std::size_t sectors = ready_text.find(",\n  \"sectors\"");
  test::write_text(folder / "ready.json", ready_text.substr(0, sectors) + "\n}");
  EXPECT_EQ(read_ready_json(folder), std::nullopt);
}

TEST_F(Materialise, RefusesWithTheCodesAndSentences) {
  const auto base = test::write_base(temp / "b", retail_bytes);
  const std::string crc = digest::crc32_hex(test::kRetailCrc);
  const std::string size = std::to_string(retail_bytes.size());

  // A retail image a few bytes longer than the patch's source.
  Bytes longer = retail_bytes;
  longer.resize(longer.size() + 3);
  std::ofstream(temp / "longer.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(longer.data()), static_cast<std::streamsize>(longer.size()));
  auto r = run(base.folder, temp / "longer.bin");
  EXPECT_EQ(r.error(), (CommandError{"BASE_WRONG_RETAIL", "brimvale@1.0 applies to the disc with CRC32 " + crc + " (" +
                                                              size + " bytes); this one is " +
                                                              digest::crc32_hex(digest::crc32(longer)) + " (" +
                                                              std::to_string(longer.size()) + " bytes)."}));
  EXPECT_FALSE(fs::exists(bases));

  EXPECT_EQ(run(base.folder, temp / "gone.bin").error().code, "BASE_IO");

  // The manifest's source CRC-32 and the patch disagree.
  const Bytes json = test::read_bytes(base.folder / "base.json");
  std::string text(json.begin(), json.end());
  text.replace(text.find("CDC72C62"), 8, "12345678");
  test::write_text(base.folder / "base.json", text);
  EXPECT_EQ(run(base.folder, temp / "gone.bin").error(),
            (CommandError{"BASE_BAD_MANIFEST",
                          "base.json says the patch applies to CRC32 12345678, but base.bps needs " + crc + "."}));
  test::write_text(base.folder / "base.json", std::string(json.begin(), json.end()));

  // Not a patch, then a damaged one.
  const Bytes patch = test::read_bytes(base.folder / "base.bps");
  test::write_text(base.folder / "base.bps", "PATCH");
  EXPECT_EQ(run(base.folder, retail.written.bin).error(),
            (CommandError{"BASE_BAD_PATCH", "base.bps: not a BPS patch (no BPS1 header)"}));
  Bytes damaged = patch;
  damaged[damaged.size() - 20] ^= 1;
  test::write_text(base.folder / "base.bps", std::string(damaged.begin(), damaged.end()));
  EXPECT_EQ(run(base.folder, retail.written.bin).error(),
            (CommandError{"BASE_BAD_PATCH", "base.bps is damaged (its own checksum doesn't match)."}));
}

// A manifest whose texts would make the image folder's name leave the
// bases folder is refused before anything is read or made.
TEST_F(Materialise, TheImageFolderNeverLeavesTheBasesFolder) {
  const auto base = test::write_base(temp / "b", retail_bytes);
  auto loaded = load_base_manifest(base.folder);
  ASSERT_TRUE(loaded) << loaded.error().message;
  struct Case {
    std::string version, sha;
  };
  const Case cases[] = {
      {"1.0/../../escape", base.target_sha1},
      {"1.0", "/../../escape"},
      {std::string(250, 'v'), base.target_sha1},
  };
  for (const Case& c : cases) {
    LoadedBase bad = *loaded;
    bad.manifest.version = c.version;
    bad.manifest.patch.target_sha1 = c.sha;
    auto m = materialise_base(bad, bases, retail.written.bin, cancel, {});
    ASSERT_FALSE(m) << c.version;
    EXPECT_EQ(m.error().code, "BASE_BAD_MANIFEST") << c.version;
  }
  EXPECT_FALSE(fs::exists(bases));
  EXPECT_FALSE(fs::exists(temp.path().parent_path() / ("escape-" + base.target_sha1.substr(0, 12))));
  for (const auto& entry : fs::directory_iterator(temp.path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("escap")) << entry.path();
  }
}

TEST_F(Materialise, WrongResultsLeaveNoPartFile) {
  // A target SHA-1 other than the patch's result.
  auto base = test::write_base(temp / "b", retail_bytes);
  const Bytes json = test::read_bytes(base.folder / "base.json");
  std::string text(json.begin(), json.end());
  const std::string wanted(40, 'a');
  text.replace(text.find(base.target_sha1), 40, wanted);
  test::write_text(base.folder / "base.json", text);
  const fs::path folder = bases / ("brimvale@1.0-" + wanted.substr(0, 12));
  EXPECT_EQ(run(base.folder, retail.written.bin).error(),
            (CommandError{"BASE_BAD_RESULT", "base.bps produced an image with SHA-1 " + base.target_sha1 +
                                                 "; base.json expects " + wanted + "."}));
  EXPECT_TRUE(fs::exists(folder));
  EXPECT_EQ(part_files(folder), 0u);

  // The right SHA-1 but not whole sectors.
  auto ragged = test::write_base(temp / "r", retail_bytes, "", 100);
  auto r = run(ragged.folder, retail.written.bin);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, "BASE_BAD_RESULT");
  EXPECT_EQ(part_files(bases / ("brimvale@1.0-" + ragged.target_sha1.substr(0, 12))), 0u);
}

TEST_F(Materialise, CancellingTheRetailCheckLeavesNothing) {
  const auto base = test::write_base(temp / "b", retail_bytes);
  cancel_after = 1;
  EXPECT_EQ(run(base.folder, retail.written.bin).error(), (CommandError{"CANCELLED", "cancelled"}));
  EXPECT_FALSE(fs::exists(bases));
}

// ready.json keeps the image's size and time with its hashes: an image that
// measures otherwise is hashed again before it is used.
TEST_F(Materialise, AChangedImageIsHashedAgainBeforeItIsUsed) {
  const auto base = test::write_base(temp / "b", retail_bytes);
  ASSERT_TRUE(run(base.folder, retail.written.bin));
  const fs::path folder = bases / ("brimvale@1.0-" + base.target_sha1.substr(0, 12));
  const fs::path image = folder / "base.bin";

  // Only touched: the same bytes, verified again and kept (nothing applied).
  set_modified(image, 1'000'000'000);
  auto touched = run(base.folder, retail.written.bin);
  ASSERT_TRUE(touched) << touched.error().message;
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(touched->modified, modified_ns(image));
  EXPECT_EQ(read_ready_json(folder), *touched);

  // Damaged in place with its size kept: found out and built again.
  {
    std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(5000);
    f.put('\x7f');
  }
  EXPECT_EQ(read_ready_json(folder), std::nullopt);
  auto rebuilt = run(base.folder, retail.written.bin);
  ASSERT_TRUE(rebuilt) << rebuilt.error().message;
  EXPECT_FALSE(calls.empty());
  EXPECT_EQ(test::read_bytes(image), base.target);

  // A record written before times were kept is verified, not refused.
  const Bytes ready = test::read_bytes(folder / "ready.json");
  std::string old(ready.begin(), ready.end());
  old = old.substr(0, old.find(",\n  \"modified\"")) + "\n}";
  test::write_text(folder / "ready.json", old);
  EXPECT_EQ(read_ready_json(folder), std::nullopt);
  auto verified = run(base.folder, retail.written.bin);
  ASSERT_TRUE(verified) << verified.error().message;
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(read_ready_json(folder), *verified);
}

// Two runs on one image at once: the second waits for the first and finds
// its image, instead of truncating the first one's temporary file.
TEST_F(Materialise, RunsOnOneImageTakeTurns) {
  const auto base = test::write_base(temp / "b", retail_bytes);
  auto loaded = load_base_manifest(base.folder);
  ASSERT_TRUE(loaded);
  const std::uint64_t source = retail_bytes.size();
  std::atomic<bool> first_applying{false}, release_first{false}, second_applying{false};
  std::atomic<bool> no_cancel{false};
  CommandResult<Materialised> first, second;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> second_calls;

  std::thread a([&] {
    first = materialise_base(*loaded, bases, retail.written.bin, no_cancel, [&](std::uint64_t done, std::uint64_t) {
      if (done <= source) return;
      first_applying = true;
      while (!release_first) std::this_thread::yield();
    });
  });
  while (!first_applying) std::this_thread::yield();
  std::thread b([&] {
    second = materialise_base(*loaded, bases, retail.written.bin, no_cancel, [&](std::uint64_t done, std::uint64_t t) {
      second_calls.emplace_back(done, t);
      if (done > source) second_applying = true;
    });
  });
  // Give the second run every chance to reach the apply while the first is in
  // the middle of it; waiting for its turn, it never does.
  for (int i = 0; i < 200 && !second_applying; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(second_applying);
  release_first = true;
  a.join();
  b.join();
  ASSERT_TRUE(first) << first.error().message;
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_TRUE(second_calls.empty());  // it found the first run's image ready
  EXPECT_EQ(*second, *first);
  const fs::path folder = bases / ("brimvale@1.0-" + base.target_sha1.substr(0, 12));
  EXPECT_EQ(test::read_bytes(folder / "base.bin"), base.target);
  EXPECT_EQ(part_files(folder), 0u);
}

TEST_F(Materialise, AWaitingRunGivesUpOnItsOwnCancelOnly) {
  const auto base = test::write_base(temp / "b", retail_bytes);
  auto loaded = load_base_manifest(base.folder);
  ASSERT_TRUE(loaded);
  const std::uint64_t source = retail_bytes.size();
  std::atomic<bool> first_applying{false}, release_first{false}, first_cancel{false}, second_cancel{true};
  CommandResult<Materialised> first;
  std::thread a([&] {
    first = materialise_base(*loaded, bases, retail.written.bin, first_cancel, [&](std::uint64_t done, std::uint64_t) {
      if (done <= source) return;
      first_applying = true;
      while (!release_first) std::this_thread::yield();
    });
  });
  while (!first_applying) std::this_thread::yield();
  // Cancelled while it waits for its turn: the first run goes on untouched.
  EXPECT_EQ(materialise_base(*loaded, bases, retail.written.bin, second_cancel, {}).error(),
            (CommandError{"CANCELLED", "cancelled"}));
  release_first = true;
  a.join();
  ASSERT_TRUE(first) << first.error().message;
}

TEST_F(Materialise, PatchesOverTheCapAreNotRead) {
  const auto base = test::write_base(temp / "b", retail_bytes);
  fs::resize_file(base.folder / "base.bps", kPatchCap + 1);  // sparse: nothing is written
  EXPECT_EQ(run(base.folder, retail.written.bin).error(),
            (CommandError{"BASE_IO", "base.bps: " + std::make_error_code(std::errc::file_too_large).message()}));
}

// The record stands on its image alone: a missing cue sheet doesn't matter,
// an image one byte short of the record does, even with the recorded time.
TEST(ReadyJson, TheImageDecidesNotTheCueSheet) {
  testing::TempDir temp;
  const fs::path folder = temp.path();
  test::write_text(folder / "base.bin", std::string(2 * 2352, '\x07'));
  const Materialised m{"brimvale@1.0", (folder / "base.bin").string(), (folder / "base.cue").string(),
                       "0badc0de", std::string(40, 'a'), 2 * 2352, 2, modified_ns(folder / "base.bin")};
  test::write_text(folder / "ready.json", serialize_materialised(m));
  ASSERT_FALSE(fs::exists(folder / "base.cue"));
  EXPECT_EQ(read_ready_json(folder), m);

  fs::resize_file(folder / "base.bin", m.bytes - 1);
  const timespec times[2] = {{*m.modified / 1'000'000'000, *m.modified % 1'000'000'000},
                             {*m.modified / 1'000'000'000, *m.modified % 1'000'000'000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (folder / "base.bin").c_str(), times, 0), 0);
  ASSERT_EQ(modified_ns(folder / "base.bin"), *m.modified);
  EXPECT_EQ(read_ready_json(folder), std::nullopt);
}

TEST(BaseImageFolder, CutsTheShaAtTwelveBytesButNeverInsideACharacter) {
  BaseManifest m;
  m.id = "a";
  m.version = "1";
  const std::pair<std::string, std::string> cases[] = {
      {"0123456789abcdef", "a@1-0123456789ab"},
      {"short", "a@1-short"},
      {"0123456789a\xc3\xa9zz", "a@1-0123456789a\xc3\xa9zz"},
  };
  for (const auto& [sha, name] : cases) {
    m.patch.target_sha1 = sha;
    EXPECT_EQ(base_image_folder("/b", m), fs::path("/b") / name);
  }
}

}  // namespace
}  // namespace tw::core::base
