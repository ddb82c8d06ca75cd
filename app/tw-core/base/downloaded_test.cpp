/*
 * Checks the store of downloaded base packages against real folders in a temporary directory. The
 * fixture writes a small package whose record, published.json, holds each file's size and SHA-256.
 * The tests then damage, move or relink one part and compare the exact error text or file state.
 * They cover the whole path: writing and reading the record, judging single files, listing the
 * packages, and opening one without the network. Many steps build on the folder state left by the
 * step before, so their order within a test matters.
 */
#include "tw-core/base/downloaded.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>

#include "tw-core/base/base_fixture_test.hpp"
#include "tw-core/digest/digest.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::base {
namespace {

namespace fs = std::filesystem;
using test::write_text;

// Views the characters as unsigned bytes without copying them, so the result is the digest of
// exactly the bytes that write_text is given for the same text.
std::string sha_of(std::string_view text) {
  return digest::sha256_hex(ByteSpan(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Flattens a result to "ok" or "CODE message", so that one string comparison checks both the
// outcome and the wording. It takes anything that tests as a bool and whose error has a code and a
// message.
std::string error_of(const auto& result) {
  return result ? std::string("ok") : result.error().code + " " + result.error().message;
}

// GoogleTest builds a new fixture object for each test, so no packages carry over from one test to
// the next.
class Store : public ::testing::Test {
 protected:
  // A downloaded package: base.json (naming p.bps) and p.bps, recorded in published.json.
  Published make_package(std::string id, std::string version, std::string_view manifest_id = "") {
    // The record's path has to be a relative folder ending in a slash, or read_published_json
    // refuses it. Fields not set here keep their defaults and appear in the written record as null
    // or "0.0.0".
    Published e;
    e.id = std::move(id);
    e.version = std::move(version);
    e.path = e.id + "/";
    const fs::path dir = package_dir(bases, e);
    fs::create_directories(dir);
    // A manifest_id that differs from the id yields a base.json that disagrees with its record
    // while its size and digest still match. The doubled braces are how fmt writes a literal
    // brace.
    const std::string manifest = fmt::format(
        R"({{"id":"{}","version":"{}","source":{{"serial":"S","crc32":"c","sectors":1}},)"
        R"("patch":{{"bps":"p.bps","targetSha1":"t"}}}})",
        manifest_id.empty() ? e.id : manifest_id, e.version);
    // The order counts: files[0] is base.json and files[1] is p.bps, which later tests rely on
    // when they index the list or drop its last entry.
    for (const auto& [name, text] : {std::pair<std::string, std::string>{"base.json", manifest}, {"p.bps", "PATCH"}}) {
      write_text(dir / name, text);
      e.files.push_back({name, text.size(), sha_of(text)});
    }
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function returns
    // one.
    EXPECT_TRUE(write_published_json(dir, "https://example.test/bases/index.json", e));
    return e;
  }

  // Must stay above bases: members are initialised in declaration order, and bases is built from
  // temp.
  testing::TempDir temp;
  fs::path bases = temp / "bases";
};

// Joined with a dash, both pairs would give "a-b-c". The @ keeps them apart, since the entry's id
// and version may hold only letters, digits, dots and dashes.
TEST_F(Store, PackageFoldersNeverCollide) {
  Published a;
  a.id = "a-b";
  a.version = "c";
  Published b;
  b.id = "a";
  b.version = "b-c";
  EXPECT_EQ(package_dir(bases, a), bases / "packages" / "a-b@c");
  EXPECT_NE(package_dir(bases, a), package_dir(bases, b));

  // The same two pairs on disk: in a shared folder the second package would overwrite the first
  // one's record, and the list would hold one item.
  make_package("a-b", "c");
  make_package("a", "b-c");
  EXPECT_EQ(error_of(open_saved_base(bases, "a-b", "c")), "ok");
  EXPECT_EQ(error_of(open_saved_base(bases, "a", "b-c")), "ok");
  EXPECT_EQ(list_downloaded_bases(bases).size(), 2u);
}

TEST_F(Store, PublishedJsonIsWrittenInItsFormAndReadBackChecked) {
  Published e = make_package("demo", "2.0");
  const fs::path dir = package_dir(bases, e);
  // Keeps the whole file as text, since the cases further down are made by editing copies of it.
  std::string written = [&] {
    std::ifstream in(dir / "published.json");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  // An exact comparison, so it pins the key order, the indent of two spaces, the explicit nulls
  // and the absence of a newline at the end.
  EXPECT_EQ(written, fmt::format(R"({{
  "version": 1,
  "catalogue": "https://example.test/bases/index.json",
  "base": {{
    "id": "demo",
    "version": "2.0",
    "name": null,
    "summary": null,
    "minApp": "0.0.0",
    "published": null,
    "path": "demo/",
    "files": [
      {{
        "name": "base.json",
        "size": {},
        "sha256": "{}"
      }},
      {{
        "name": "p.bps",
        "size": 5,
        "sha256": "{}"
      }}
    ]
  }}
}})",
                                 e.files[0].size, e.files[0].sha256, e.files[1].sha256));
  // The record is written under the .part name and then renamed, so nothing of that name may
  // remain after a success.
  EXPECT_FALSE(fs::exists(dir / "published.json.part"));
  auto saved = read_published_json(dir);
  ASSERT_TRUE(saved) << saved.error().message;
  EXPECT_EQ(saved->base, e);
  EXPECT_EQ(saved->catalogue, "https://example.test/bases/index.json");

  // Upper-case digests are lowered on reading.
  const std::string lower = e.files[1].sha256;
  std::string upper = lower;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // A SHA-256 is 64 hex digits, so exactly the digest of p.bps is swapped. The edit is made on a
  // copy, which leaves the valid text for the cases below.
  write_text(dir / "published.json", std::string(written).replace(written.find(lower), 64, upper));
  EXPECT_EQ(read_published_json(dir)->base.files[1].sha256, lower);

  const std::string path = (dir / "published.json").string();
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {std::string(written).replace(written.find("\"version\": 1"), 12, "\"version\": 2"),
       "BASE_SAVED_BAD " + path + ": format 2 isn't one this Tarnwick reads."},
      {std::string(written).replace(written.find("\"path\": \"demo/\""), 15, "\"path\": \"/x/\""),
       "BASE_SAVED_BAD " + path + ": demo@2.0's path \"/x/\" must be a relative folder ending in /."},
      {std::string(written).replace(written.find("\"id\": \"demo\""), 12, "\"id\": \"de/mo\""),
       "BASE_SAVED_BAD " + path + ": the entry needs an id and version of letters, digits, dots and dashes."},
      {std::string(written).replace(written.find("\"id\": \"demo\""), 12, "\"id\": \"other\""),
       "BASE_SAVED_BAD " + path + ": it is for other@2.0, which belongs in other@2.0/."},
      {"{", "BASE_SAVED_BAD " + path + ": "},
  };
  for (const Case& c : cases) {
    write_text(dir / "published.json", c.text);
    // Only the start is compared, because the text after the path in the "{" case comes from the
    // JSON parser.
    EXPECT_TRUE(error_of(read_published_json(dir)).starts_with(c.error)) << error_of(read_published_json(dir));
  }
  fs::remove(dir / "published.json");
  EXPECT_EQ(error_of(read_published_json(dir)), "BASE_SAVED_BAD " + path + ": No such file or directory");
  // A link out of the folder is not read.
  write_text(temp / "elsewhere.json", written);
  // The link can be made only because the old record was removed above. Its target holds a valid
  // record, so the refusal comes from where the link leads and not from the content.
  fs::create_symlink(temp / "elsewhere.json", dir / "published.json");
  EXPECT_EQ(error_of(read_published_json(dir)),
            "BASE_SAVED_BAD " + path + ": not a file inside the package folder");
}

TEST_F(Store, AFailedWriteOfPublishedJsonIsAFailure) {
  Published e = make_package("demo", "2.0");
  // This folder is never created: the writer reports its absence and does not make it, which is
  // why make_package creates the folder first.
  const fs::path gone = temp / "gone";
  EXPECT_EQ(error_of(write_published_json(gone, "c", e)),
            "BASE_IO " + (gone / "published.json").string() + ": No such file or directory");

  // The rename fails over a folder: reported, and the part file stays.
  const fs::path dir = temp / "blocked";
  fs::create_directories(dir / "published.json" / "inside");
  const std::string err = error_of(write_published_json(dir, "c", e));
  // The system's own wording for the failed rename is left out of the comparison.
  EXPECT_TRUE(err.starts_with("BASE_IO " + (dir / "published.json").string() + ": ")) << err;
  EXPECT_TRUE(fs::exists(dir / "published.json.part"));
}

TEST_F(Store, FileStatesStayInsideThePackage) {
  const fs::path dir = temp / "pkg";
  fs::create_directories(dir / "sub");
  const std::string body = "CONTENT";
  write_text(dir / "f.bin", body);
  write_text(temp / "outside.bin", body);  // would be intact if it were read
  fs::create_symlink(temp / "outside.bin", dir / "out-link");
  fs::create_symlink(dir / "f.bin", dir / "in-link");
  const std::uint64_t size = body.size();
  const std::string sha = sha_of(body);
  using S = DownloadedFileState;
  // The state is judged by content, while present does not look at the digest. A file of the right
  // size with a wrong digest is therefore Differs and yet present.
  struct Case {
    PublishedFile file;
    S state;
    bool present;
  };
  // Names that climb out, are absolute or are empty count as Missing, even where a matching file
  // exists at that place. A link is judged by its target: one that stays inside is read, one that
  // leads out is Differs.
  const Case cases[] = {
      {{"f.bin", size, sha}, S::Intact, true},
      {{"f.bin", size, std::string(64, '0')}, S::Differs, true},
      {{"f.bin", size + 1, sha}, S::Differs, false},
      {{"none.bin", size, sha}, S::Missing, false},
      {{"sub", 0, sha}, S::Differs, false},
      {{"in-link", size, sha}, S::Intact, true},
      {{"out-link", size, sha}, S::Differs, false},
      {{"../outside.bin", size, sha}, S::Missing, false},
      {{(temp / "outside.bin").string(), size, sha}, S::Missing, false},
      {{"sub/../../outside.bin", size, sha}, S::Missing, false},
      {{"", size, sha}, S::Missing, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(downloaded_file_state(dir, c.file), c.state) << c.file.name;
    // An entry with this one file, so the answer for the package is the answer for the file.
    Published e;
    e.files = {c.file};
    EXPECT_EQ(package_files_present(dir, e), c.present) << c.file.name;
  }
  // An entry that lists no files lacks none.
  EXPECT_TRUE(package_files_present(dir, Published{}));

  // Larger than one hashing block.
  const std::string big(3 * 1024 * 1024 + 17, 'z');
  // The length is odd, so it is no multiple of an even block size and the last block read is a
  // short one.
  write_text(dir / "big.bin", big);
  EXPECT_EQ(downloaded_file_state(dir, {"big.bin", big.size(), sha_of(big)}), S::Intact);
}

TEST_F(Store, ListingRechecksAndOrders) {
  EXPECT_TRUE(list_downloaded_bases(bases).empty());  // no packages folder yet

  // Compared as text, 1.9 would rank above 1.10; the expected order below needs the parts compared
  // as numbers.
  make_package("demo", "1.9");
  make_package("demo", "1.10");
  make_package("demo", "beta");
  make_package("alpha", "1");
  // Packages with a changed or a missing file stay in the list and carry the failure in their
  // check.
  const Published changed = make_package("zeta", "1");
  write_text(package_dir(bases, changed) / "p.bps", "PATCHED");
  const Published gone = make_package("zeta", "2");
  fs::remove(package_dir(bases, gone) / "p.bps");
  fs::create_directories(bases / "packages" / "half@1");  // still being fetched: no published.json
  // After the rename the record still says moved@1, which no longer fits the folder, so the
  // package is left out.
  const Published moved = make_package("moved", "1");
  fs::rename(package_dir(bases, moved), bases / "packages" / "renamed@1");
  // The link leads to the package recorded as zeta@1, which must not appear a second time.
  fs::create_symlink(package_dir(bases, changed), bases / "packages" / "linked@1");

  const auto items = list_downloaded_bases(bases);
  std::vector<std::string> order;
  for (const auto& item : items) order.push_back(published_base_key(item.saved.base) + " " + error_of(item.check));
  const std::string again = "Download it again when the bases catalogue can be reached.";
  // Ids ascend, while versions within an id run from newest to oldest, with "beta" ahead of the
  // numbers. Nothing from half@1, renamed@1 or linked@1 shows up.
  EXPECT_EQ(order, (std::vector<std::string>{
                       "alpha@1 ok", "demo@beta ok", "demo@1.10 ok", "demo@1.9 ok",
                       "zeta@2 BASE_DOWNLOAD_CHANGED zeta@2's p.bps is missing, so it can't be used. " + again,
                       "zeta@1 BASE_DOWNLOAD_CHANGED zeta@1's p.bps no longer matches the SHA-256 it was downloaded "
                       "with, so it can't be used. " + again}));
  EXPECT_EQ(items.front().folder, bases / "packages" / "alpha@1");
}

// A package's files are hashed once per size and modification time: a file
// changed behind the store's back with both kept is not noticed (the record
// was trusted), one with a new time is. A file changed just before it was
// hashed is hashed again, so a coarse file clock can't hide an edit.
TEST_F(Store, FilesAreHashedOncePerSizeAndModificationTime) {
  // Finds the package by its whole record and gives the outcome of its check. Each call lists the
  // store anew, so it sees the files as they are now.
  const auto listed = [&](const Published& e) {
    for (const auto& item : list_downloaded_bases(bases))
      if (item.saved.base == e) return error_of(item.check);
    return std::string("not listed");
  };
  const auto changed = [](const Published& e) {
    return fmt::format("BASE_DOWNLOAD_CHANGED {}'s p.bps no longer matches the SHA-256 it was downloaded with, so "
                       "it can't be used. Download it again when the bases catalogue can be reached.",
                       published_base_key(e));
  };
  // Taken once, so that the same offset later restores exactly the same modification time.
  const auto now = fs::file_time_type::clock::now();
  const Published settled = make_package("settled", "1");
  const fs::path dir = package_dir(bases, settled);
  for (const char* name : {"base.json", "p.bps"}) fs::last_write_time(dir / name, now - std::chrono::hours(1));
  // Written "just now" as far as the check can tell, however slowly the test runs.
  const Published fresh = make_package("fresh", "1");
  const fs::path fresh_dir = package_dir(bases, fresh);
  for (const char* name : {"base.json", "p.bps"}) fs::last_write_time(fresh_dir / name, now + std::chrono::hours(1));

  EXPECT_EQ(listed(settled), "ok");
  EXPECT_EQ(listed(fresh), "ok");
  EXPECT_TRUE(fs::exists(dir / "file_checks.json"));
  EXPECT_EQ(error_of(open_saved_base(bases, "settled", "1")), "ok");

  // Same size, same time: the kept check holds (no hashing).
  write_text(dir / "p.bps", "PATCh");
  // Writing gave the file a new time, so the old one is put back. "PATCh" also has the five bytes
  // of "PATCH", which leaves nothing but the content changed.
  fs::last_write_time(dir / "p.bps", now - std::chrono::hours(1));
  EXPECT_EQ(listed(settled), "ok");
  // A new time: hashed again.
  fs::last_write_time(dir / "p.bps", now - std::chrono::minutes(59));
  EXPECT_EQ(listed(settled), changed(settled));
  // Opening applies the same check as listing, so it refuses the package too.
  EXPECT_EQ(error_of(open_saved_base(bases, "settled", "1")), changed(settled));
  // Written back: intact again, and an unreadable record only costs a hash.
  write_text(dir / "p.bps", "PATCH");
  // Two hours is a time not used for this file before, so no earlier check could apply even if the
  // record were readable.
  fs::last_write_time(dir / "p.bps", now - std::chrono::hours(2));
  write_text(dir / "file_checks.json", "{\"format\":1,\"files\":[");
  EXPECT_EQ(listed(settled), "ok");

  // The fresh package's files were not two seconds old when hashed: nothing
  // kept, so the same edit is seen.
  write_text(fresh_dir / "p.bps", "PATCh");
  // Size and time equal those of the first listing, so a kept check would have hidden this edit.
  fs::last_write_time(fresh_dir / "p.bps", now + std::chrono::hours(1));
  EXPECT_EQ(listed(fresh), changed(fresh));
}

TEST_F(Store, OpeningWithoutTheNetwork) {
  const Published e = make_package("demo", "2.0");
  auto opened = open_saved_base(bases, "demo", "2.0");
  ASSERT_TRUE(opened) << opened.error().message;
  EXPECT_EQ(opened->base.manifest.id, "demo");
  EXPECT_EQ(opened->base.folder, package_dir(bases, e));
  EXPECT_EQ(opened->saved.base, e);

  const auto not_downloaded = [](std::string_view id, std::string_view version) {
    return fmt::format("BASE_NOT_DOWNLOADED {}@{} hasn't been downloaded, and the bases catalogue can't be reached "
                       "to fetch it.",
                       id, version);
  };
  // The first pair is well formed but absent. The others hold a slash, backslash, space or leading
  // dot, or are "..", and get the same answer as a package that was never fetched.
  for (const auto& [id, version] : std::vector<std::pair<std::string, std::string>>{
           {"demo", "9"}, {"../demo", "2.0"}, {"de\\mo", "2.0"}, {"de mo", "2.0"}, {".demo", "2.0"}, {"demo", ".."}}) {
    EXPECT_EQ(error_of(open_saved_base(bases, id, version)), not_downloaded(id, version)) << id << " " << version;
  }

  // A folder renamed by hand: its record names another base.
  fs::rename(package_dir(bases, e), bases / "packages" / "demo@3.0");
  EXPECT_EQ(error_of(open_saved_base(bases, "demo", "3.0")),
            "BASE_SAVED_BAD " + (bases / "packages" / "demo@3.0" / "published.json").string() +
                ": it is for demo@2.0, which belongs in demo@2.0/.");
  fs::rename(bases / "packages" / "demo@3.0", package_dir(bases, e));

  // A changed file stops the opening before base.json is trusted.
  write_text(package_dir(bases, e) / "p.bps", "EDITED");
  EXPECT_TRUE(error_of(open_saved_base(bases, "demo", "2.0")).starts_with("BASE_DOWNLOAD_CHANGED demo@2.0's p.bps"));

  // base.json of another base.
  make_package("other", "1", "someone");
  // The files match their recorded digests here, so it is the comparison of base.json's id with
  // the record that fails.
  EXPECT_EQ(error_of(open_saved_base(bases, "other", "1")),
            "BASE_DOWNLOAD_MISMATCH The catalogue lists other@1, but the downloaded base.json is someone@1.");
}

TEST_F(Store, ManifestFilesMustBeAmongTheCheckedOnes) {
  Published e = make_package("demo", "2.0");
  const fs::path dir = package_dir(bases, e);
  // With the full entry the manifest passes, so the failure below comes only from the shortened
  // list.
  EXPECT_EQ(error_of(check_package_manifest(dir, e)), "ok");
  // p.bps exists in the folder but isn't one of the entry's files: unchecked, so unusable.
  e.files.pop_back();
  EXPECT_EQ(error_of(check_package_manifest(dir, e)),
            "BASE_MISSING_FILE base.json names p.bps, which isn't in the package.");
}

}  // namespace
}  // namespace tw::core::base
