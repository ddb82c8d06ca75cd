// The object store: content addressing, digests that may not become paths,
// and objects whose content went bad.

#include <gtest/gtest.h>

#include <functional>

#include "tw-core/digest/digest.hpp"
#include "tw-core/project/document_io.hpp"
#include "tw-core/project/object_store.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::project {
namespace {

// Copies the characters alone, without a terminating zero, so the sizes and digests are those of
// the visible text.
Bytes store_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

TEST(ObjectStore, StoresUnderTheDigestAndReadsBack) {
  testing::TempDir dir;
  const Bytes bytes = store_bytes("staged bytes");
  auto digest = put_blob(dir.path(), bytes);
  ASSERT_TRUE(digest.has_value());
  EXPECT_EQ(*digest, digest::sha256_hex(bytes));
  // Spells the path out from the digest instead of asking blob_path, so the layout on disk is
  // checked on its own.
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / digest->substr(0, 2) / digest->substr(2)));
  auto back = read_blob(dir.path(), *digest);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, bytes);
  // Storing again writes nothing new.
  const auto before = std::filesystem::last_write_time(*blob_path(dir.path(), *digest));
  // The entry is a file of the same 12 bytes, so put_blob returns before its write and the
  // modification time stays.
  ASSERT_TRUE(put_blob(dir.path(), bytes).has_value());
  EXPECT_EQ(std::filesystem::last_write_time(*blob_path(dir.path(), *digest)), before);
}

TEST(ObjectStore, OnlyWellFormedDigestsBecomePaths) {
  testing::TempDir dir;
  const std::string good(64, 'a');
  ASSERT_TRUE(blob_path(dir.path(), good).has_value());
  EXPECT_EQ(*blob_path(dir.path(), good), dir.path() / "aa" / std::string(62, 'a'));

  // A file outside the store that a hostile manifest would like read.
  ASSERT_TRUE(write_text_atomic(dir / "secret", "secret").has_value());
  std::filesystem::create_directories(dir / "store");
  // Some of these have the right length and fail on their characters alone: 64 upper-case letters,
  // or 62 + 2 characters ending in a slash and a dot.
  const std::string bad[] = {
      "../secret",
      "../../etc/passwd",
      std::string(64, 'A'),
      std::string(63, 'a'),
      std::string(65, 'a'),
      "..////////////////////////////////////////////////////////////secret",
      std::string(62, 'a') + "/.",
      "",
      "a",
  };
  for (const auto& digest : bad) {
    SCOPED_TRACE(digest);
    EXPECT_FALSE(is_valid_digest(digest));
    EXPECT_FALSE(blob_path(dir / "store", digest).has_value());
    // BLOB_CORRUPT, where a failed file access would give IO, shows that the digest was refused
    // before any path was made from it.
    auto read = read_blob(dir / "store", digest);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().code(), "BLOB_CORRUPT");
  }
}

TEST(ObjectStore, ReadFailures) {
  testing::TempDir dir;
  const std::string missing(64, '0');
  // Nothing is stored yet and the digest is well formed, so the failure comes from reading the
  // file and is IO, not BLOB_CORRUPT.
  auto gone = read_blob(dir.path(), missing);
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error().code(), "IO");
  EXPECT_EQ(gone.error().message(),
            "could not read " + blob_path(dir.path(), missing)->string() + ": No such file or directory");

  auto digest = put_blob(dir.path(), store_bytes("original"));
  ASSERT_TRUE(digest.has_value());
  // Both texts are 8 bytes long, so the size gives nothing away and only the hash can tell them
  // apart.
  ASSERT_TRUE(write_text_atomic(*blob_path(dir.path(), *digest), "altered!").has_value());
  auto corrupt = read_blob(dir.path(), *digest);
  ASSERT_FALSE(corrupt.has_value());
  EXPECT_EQ(corrupt.error().code(), "BLOB_CORRUPT");
  EXPECT_EQ(corrupt.error().message(), "blob " + *digest + " is corrupt (its contents don't match its hash)");
}

// The object a manifest stages as a file: every way it can fail names the
// file and never repeats a manifest's text that isn't a digest.
TEST(ObjectStore, AStagedObjectsFailuresNameItsFile) {
  const Bytes bytes = store_bytes("original");
  const std::string digest = digest::sha256_hex(bytes);
  // Messages show the first 12 of the 64 digits and then an ellipsis, written here as its UTF-8
  // bytes.
  const std::string shortened = digest.substr(0, 12) + "\xE2\x80\xA6";
  struct Case {
    const char* what;
    // Run on the store after the object is in it and before the read.
    std::function<void(const std::filesystem::path& objects)> spoil;
    std::string asked;  // the digest the manifest names
    const char* code;   // none: the bytes read back
    // Left empty for a failure whose ending is the system's own words; then only the start of the
    // message is checked.
    std::string message;
  };
  // Works out the path from the folder it is given, since each case runs in a store of its own.
  // The cases hold this lambda by reference, so it has to outlive the loop.
  const auto object = [&](const std::filesystem::path& objects) { return *blob_path(objects, digest); };
  // Losing the object and losing the whole store must read the same, as both are simply no such
  // file. The cut leaves 3 of 8 bytes, which are read without an error and then fail the hash.
  const Case cases[] = {
      {"whole", [](const std::filesystem::path&) {}, digest, nullptr, ""},
      {"removed", [&](const std::filesystem::path& o) { std::filesystem::remove(object(o)); }, digest, "IO",
       "the staged copy of sys/3 is missing from edits/objects (object " + shortened + ")"},
      {"its whole store gone", [](const std::filesystem::path& o) { std::filesystem::remove_all(o); }, digest, "IO",
       "the staged copy of sys/3 is missing from edits/objects (object " + shortened + ")"},
      {"altered", [&](const std::filesystem::path& o) { (void)write_text_atomic(object(o), "altered!"); }, digest,
       "BLOB_CORRUPT",
       "the staged copy of sys/3 is damaged: its bytes in edits/objects no longer match their digest (object " +
           shortened + ")"},
      {"cut short", [&](const std::filesystem::path& o) { std::filesystem::resize_file(object(o), 3); }, digest,
       "BLOB_CORRUPT",
       "the staged copy of sys/3 is damaged: its bytes in edits/objects no longer match their digest (object " +
           shortened + ")"},
      {"named by a path", [](const std::filesystem::path&) {}, "../../../../etc/passwd", "BLOB_CORRUPT",
       "the staged copy of sys/3 can't be found: the list of staged edits names no valid object for it"},
      {"a folder in its place",
       [&](const std::filesystem::path& o) {
         // The file has to go first, because a folder can't be made where a file stands. What is
         // left exists but can't be read as a file, so it must not be reported as missing.
         std::filesystem::remove(object(o));
         std::filesystem::create_directories(object(o));
       },
       digest, "IO", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case keeps one case's damage from reaching the next.
    testing::TempDir dir;
    const std::filesystem::path objects = dir / "objects";
    // The objects folder doesn't exist yet; storing has to make it as well as the sub-folder.
    ASSERT_TRUE(put_blob(objects, bytes).has_value());
    c.spoil(objects);
    auto read = read_staged_object(file_in_folder(objects), "sys/3", c.asked);
    if (!c.code) {
      ASSERT_TRUE(read.has_value()) << read.error().message();
      EXPECT_EQ(*read, bytes);
      // The checks below expect an error, which the whole object doesn't give.
      continue;
    }
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().code(), c.code);
    if (!c.message.empty()) {
      EXPECT_EQ(read.error().message(), c.message);
    } else {
      EXPECT_TRUE(read.error().message().starts_with("the staged copy of sys/3 could not be read: "))
          << read.error().message();
    }
  }
}

TEST(ObjectStore, StoringTheSameBytesAgainRepairsADamagedObject) {
  testing::TempDir dir;
  const Bytes bytes = store_bytes("original");
  auto digest = put_blob(dir.path(), bytes);
  ASSERT_TRUE(digest.has_value());
  // The two damages take different ways through object_holds: "altered!" has the 8 bytes of
  // "original" and is found out by comparing them, while "short" has 5 and is turned away by its
  // size.
  for (const char* damage : {"altered!", "short"}) {
    ASSERT_TRUE(write_text_atomic(*blob_path(dir.path(), *digest), damage).has_value());
    // Success alone would not show a repair, since put_blob also succeeds when it leaves an object
    // alone; the read back below does.
    ASSERT_TRUE(put_blob(dir.path(), bytes).has_value());
    auto back = read_blob(dir.path(), *digest);
    ASSERT_TRUE(back.has_value()) << damage;
    EXPECT_EQ(*back, bytes);
  }
}

TEST(ObjectStore, AFolderThatCannotBeMadeIsAnIoErrorNamingTheObject) {
  testing::TempDir dir;
  // With a plain file at the store's name, no sub-folder can be made or looked up below it.
  ASSERT_TRUE(write_text_atomic(dir / "objects", "a file where the store should be").has_value());
  const Bytes bytes = store_bytes("x");
  auto put = put_blob(dir / "objects", bytes);
  ASSERT_FALSE(put.has_value());
  EXPECT_EQ(put.error().code(), "IO");
  // Searching backwards from position 0 can only match at the start, so this tests a prefix and
  // leaves the system's reason after it open. The path named is the object's, not that of the
  // folder that failed.
  EXPECT_EQ(put.error().message().rfind("could not write " + blob_path(dir / "objects", digest::sha256_hex(bytes))->string(), 0), 0u);
}

}  // namespace
}  // namespace tw::core::project
