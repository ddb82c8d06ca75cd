// Staging whole new bytes of a file into the project.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "tw-core/digest/digest.hpp"
#include "tw-core/project/document_io.hpp"
#include "tw-core/project/history.hpp"
#include "tw-core/project/object_store.hpp"
#include "tw-core/project/project_fixture_test.hpp"
#include "tw-core/project/staging.hpp"

namespace tw::core::project {
namespace {

using test::ProjectOnDisc;
using test::shared;
using test::text_bytes;

// Staged bytes match when they agree with the disc over their own length and the disc holds only
// zeros from there on. With a disc of 1, 2, 3, 0, 0, staging 1, 2, 3 leaves 0, 0 and matches;
// staging 1, 2 leaves a 3 and doesn't; a sixth byte is too long even when it is zero.
TEST(EqualToDisc, TrailingZerosOnTheDiscOnly) {
  const Bytes disc = {1, 2, 3, 0, 0};
  struct Case {
    Bytes staged;
    bool equal;
  };
  const Case cases[] = {
      {{1, 2, 3, 0, 0}, true}, {{1, 2, 3}, true},        {{}, false}, {{1, 2, 3, 0}, true},
      {{1, 2, 3, 0, 0, 0}, false}, {{1, 2, 4}, false}, {{1, 2}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(equals_disc_bytes(disc, c.staged), c.equal) << c.staged.size();
  // Empty bytes are a prefix of everything, so the rest of the disc decides: ten zeros match,
  // while the disc above, which starts with 1, didn't.
  EXPECT_TRUE(equals_disc_bytes(Bytes(10, 0), Bytes{}));
  EXPECT_TRUE(equals_disc_bytes(Bytes{}, Bytes{}));
}

// Each test gets a fresh fixture, so `p` starts at revision 0 with no entries and the revisions
// and history lines counted below belong to that test alone.
class Staging : public ::testing::Test {
 protected:
  // Stages through `id` the way the editor does: the disc's bytes of the id,
  // keyed by the first id of its alias group.
  Result<StagedChange> stage(std::string_view id, Bytes bytes, std::string_view origin = "editor") {
    // The group is looked up from whichever alias was asked for, so staging npc/13 or npc/40 lands
    // on the key npc/12. stage_into_project takes key and group as given, which makes passing the
    // group's front the caller's part.
    const auto group = fs::file_alias_ids(*p.disc, id);
    return stage_into_project(p.project, group.front(), group, p.disc_file(id), shared(std::move(bytes)), origin);
  }

  // Reads the file afresh, so comparing it with `p.project.manifest` shows that memory and disk
  // agree. A failed read marks the test failed and gives an empty manifest, so that the caller's
  // comparisons can still run.
  Manifest manifest_on_disk() {
    auto m = read_json_document<Manifest>(p.project.manifest_json());
    EXPECT_TRUE(m.has_value());
    return m ? *m : Manifest{};
  }

  ProjectOnDisc p;
};

// The edit comes in through the group's last id, so a key taken from the id asked for would show
// up here as npc/40.
TEST_F(Staging, AnEditThroughAnyAliasIsKeptUnderTheFirstId) {
  const Bytes edited(3000, 0x99);
  auto change = stage("npc/40", edited, "import");
  ASSERT_TRUE(change.has_value()) << change.error().message();
  EXPECT_EQ(change->key, "npc/12");
  EXPECT_EQ(change->ids, (std::vector<std::string>{"npc/12", "npc/13", "npc/40"}));
  EXPECT_TRUE(change->previous_ids.empty());
  EXPECT_FALSE(change->history_error.has_value());

  const Manifest m = manifest_on_disk();
  EXPECT_EQ(m, p.project.manifest);
  EXPECT_EQ(m.rev, 1u);
  ASSERT_EQ(m.entries.size(), 1u);
  const ManifestEntry& e = m.entries.at("npc/12");
  EXPECT_EQ(e.alias_group, (std::vector<std::string>{"npc/12", "npc/13", "npc/40"}));
  const Bytes disc = p.disc_file("npc/12");
  // The base carries a size in 2048-byte sectors as well as in bytes, being a file on the disc.
  // The staged bytes have no place there yet, so their sector count stays unset.
  EXPECT_EQ(e.base, (BlobRef{digest::sha256_hex(disc), disc.size(), static_cast<std::uint32_t>(disc.size() / 2048)}));
  EXPECT_EQ(e.current, (BlobRef{digest::sha256_hex(edited), edited.size(), std::nullopt}));
  EXPECT_EQ(e.origin, "import");
  // A first staging stamps one time on the manifest's `updated` and on the entry's `created` and
  // `modified`, so all three must be equal, not merely close.
  EXPECT_EQ(e.modified, m.updated);
  EXPECT_EQ(e.created, m.updated);
  EXPECT_EQ(read_blob(p.project.objects_dir(), e.current.sha256), edited);

  // The line names the entry, and so its object, with `assets` first.
  auto history = read_file_text(p.project.history_jsonl());
  // Only the end of the line is compared because the time before it varies; the expected text
  // starts with the quote that closes the time.
  EXPECT_THAT(*history, ::testing::EndsWith(R"(","kind":"autosave","assets":["npc/12"],"entries":{"npc/12":)" +
                                            json::to_text(json::to_value(e)) + R"(},"rev":1})" "\n"));
  const auto events = read_history_file_tail(p.project.history_jsonl(), 1);
  ASSERT_EQ(events.size(), 1u);
  using Entries = std::map<std::string, std::optional<ManifestEntry>>;
  EXPECT_EQ(read_own_fields<AutosaveFields>(events[0]),
            std::optional(AutosaveFields{{"npc/12"}, Entries{{"npc/12", e}}, 1}));

  // Back to the disc's bytes: the line names no entry for it.
  ASSERT_TRUE(stage("npc/40", p.disc_file("npc/40")).has_value());
  // The dropped file's key stays in `entries` with no entry beside it, which tells a reader of the
  // history that the file went back to the disc's bytes. The revision still grows, from 1 to 2.
  EXPECT_EQ(read_own_fields<AutosaveFields>(read_history_file_tail(p.project.history_jsonl(), 1).at(0)),
            std::optional(AutosaveFields{{"npc/12"}, Entries{{"npc/12", std::nullopt}}, 2}));
  // A line of an editor that named no entries still reads.
  const auto old_line = parse_history_line(R"({"v":1,"t":"2026-01-01T00:00:00Z","kind":"autosave","assets":["sys/3"],"rev":4})");
  ASSERT_TRUE(old_line.has_value());
  // Here the whole `entries` map is unset, which is different from a map whose value for the key
  // is unset: the first says nothing about the entry, the second says it was dropped.
  EXPECT_EQ(read_own_fields<AutosaveFields>(*old_line), std::optional(AutosaveFields{{"sys/3"}, std::nullopt, 4}));
}

// Four stagings follow, an unchanged file, a change, a drop and a longer file, and they give
// revisions 1 to 4 whether or not the set of entries changes.
TEST_F(Staging, TheDiscsOwnBytesDropTheEntryButStillCount) {
  // No entry yet: nothing to drop, a revision all the same.
  ASSERT_TRUE(stage("sys/3", p.disc_file("sys/3")).has_value());
  EXPECT_TRUE(p.project.manifest.entries.empty());
  EXPECT_EQ(p.project.manifest.rev, 1u);

  ASSERT_TRUE(stage("sys/3", text_bytes("system four")).has_value());
  EXPECT_EQ(p.project.manifest.entries.size(), 1u);
  // The disc pads the file with zeros to whole sectors: the bytes as typed are equal.
  auto dropped = stage("sys/3", text_bytes("system three"));
  ASSERT_TRUE(dropped.has_value());
  EXPECT_TRUE(p.project.manifest.entries.empty());
  // Empty `ids` mark a drop, while `previous_ids` still carry the old alias group, so that whoever
  // keeps the overlay knows which ids to clear.
  EXPECT_TRUE(dropped->ids.empty());
  EXPECT_EQ(dropped->previous_ids, (std::vector<std::string>{"sys/3"}));
  EXPECT_EQ(p.project.manifest.rev, 3u);
  EXPECT_EQ(manifest_on_disk(), p.project.manifest);

  // Longer than the disc's bytes is a change whatever it holds.
  Bytes longer = p.disc_file("sys/3");
  // One zero past the disc's length is enough: the padding rule forgives bytes missing from the
  // staged side, not extra ones.
  longer.push_back(0);
  ASSERT_TRUE(stage("sys/3", longer).has_value());
  EXPECT_EQ(p.project.manifest.entries.size(), 1u);

  const auto events = read_history_file_tail(p.project.history_jsonl(), 10);
  // Four stagings give five lines because the project's history already holds one before the first
  // of them. The newest comes first, so index 0 is revision 4 and index 3 is revision 1.
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0].fields.at("rev"), json::Value(4));
  EXPECT_EQ(events[3].fields.at("rev"), json::Value(1));
}

TEST_F(Staging, AChunkPastTheDiscsEndReadsAsZeros) {
  const Bytes disc = p.disc_file("chunk/1400");
  // Were the disc's bytes empty here, the 100 zeros below would be longer than them and count as a
  // change.
  ASSERT_FALSE(disc.empty());
  ASSERT_TRUE(stage("chunk/1400", Bytes(disc.size(), 0)).has_value());
  // A hundred zeros are a prefix of the chunk with only zeros after it, so this drops just as the
  // full-length zeros do.
  ASSERT_TRUE(stage("chunk/1400", Bytes(100, 0)).has_value());
  EXPECT_TRUE(p.project.manifest.entries.empty());
  ASSERT_TRUE(stage("chunk/1400", text_bytes("new area")).has_value());
  EXPECT_EQ(p.project.manifest.entries.at("chunk/1400").alias_group, std::vector<std::string>{"chunk/1400"});
}

TEST_F(Staging, SameBytesTwiceKeepOneObjectAndTheCreationTime) {
  ASSERT_TRUE(stage("sys/3", text_bytes("v1")).has_value());
  // Copied, not referenced, because the entry in the manifest is altered and staged over before
  // the two are compared.
  const ManifestEntry first = p.project.manifest.entries.at("sys/3");
  // The change is made in memory only; it reaches the second entry because a staging works from
  // the open project's manifest and takes `created` over from the entry it replaces.
  p.project.manifest.entries.at("sys/3").created = "2000-01-01T00:00:00Z";  // as if staged long ago
  ASSERT_TRUE(stage("sys/3", text_bytes("v1"), "pack").has_value());
  const ManifestEntry& second = p.project.manifest.entries.at("sys/3");
  EXPECT_EQ(second.created, "2000-01-01T00:00:00Z");
  EXPECT_EQ(second.current, first.current);
  EXPECT_EQ(second.origin, "pack");
  EXPECT_EQ(p.project.manifest.rev, 2u);
  // Objects sit in subfolders named by the first two digits of their digest, so the walk is
  // recursive and counts regular files only.
  std::size_t objects = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(p.project.objects_dir())) {
    objects += e.is_regular_file() ? 1 : 0;
  }
  EXPECT_EQ(objects, 1u);
}

// The refusal has to come before anything changes, hence the check that the revision is still 0 as
// well as the one on the error.
TEST(StagingRelease, EuropeanAndJapaneseProjectsAreReadOnly) {
  const std::pair<release::ReleaseId, const char*> cases[] = {
      {release::ReleaseId::Eu, "Guardian's Crusade (Europe)"}, {release::ReleaseId::Jp, "Knight & Baby (Japan)"}};
  for (const auto& [id, title] : cases) {
    ProjectOnDisc p(id);
    const auto group = fs::file_alias_ids(*p.disc, "sys/3");
    auto change = stage_into_project(p.project, group.front(), group, p.disc_file("sys/3"), shared(text_bytes("x")),
                                     "editor");
    ASSERT_FALSE(change.has_value());
    EXPECT_EQ(change.error().code(), "RELEASE_READ_ONLY");
    EXPECT_EQ(change.error().message(),
              std::string(title) + " opens read-only: Tarnwick edits and builds the USA release only, for now");
    EXPECT_EQ(p.project.manifest.rev, 0u);
  }
}

TEST_F(Staging, AFailedManifestWriteLeavesTheProjectAsItWas) {
  ASSERT_TRUE(stage("sys/3", text_bytes("kept")).has_value());
  const Manifest before = p.project.manifest;
  // A folder in the manifest's place: the rename over it fails.
  const auto manifest = p.project.manifest_json();
  std::filesystem::rename(manifest, p.project.folder / "manifest.keep");
  std::filesystem::create_directories(manifest / "blocker");

  // The second text equals the disc's bytes without their padding, so it takes the path that
  // erases an entry, and the failure has to bring that entry back.
  for (const char* bytes : {"changed", "system three"}) {  // a replacement, then a drop
    auto change = stage("sys/3", text_bytes(bytes));
    ASSERT_FALSE(change.has_value());
    EXPECT_EQ(change.error().code(), "IO");
    EXPECT_EQ(p.project.manifest, before);
  }
  // A key with no entry before is the third case: undoing it means removing the new entry, not
  // restoring an old one.
  auto added = stage("npc/12", Bytes(10, 1));
  ASSERT_FALSE(added.has_value());
  EXPECT_EQ(p.project.manifest, before);

  std::filesystem::remove_all(manifest);
  std::filesystem::rename(p.project.folder / "manifest.keep", manifest);
  EXPECT_EQ(manifest_on_disk(), before);
  // No history line for a staging that didn't happen.
  EXPECT_EQ(read_history_file_tail(p.project.history_jsonl(), 10).size(), 2u);
}

TEST_F(Staging, AFailedHistoryLineAfterTheManifestIsReportedNotFailed) {
  std::filesystem::rename(p.project.history_jsonl(), p.project.folder / "history.keep");
  // A folder under the history's name makes the append fail while the manifest, written earlier,
  // goes through.
  std::filesystem::create_directories(p.project.history_jsonl());
  auto change = stage("sys/3", text_bytes("changed"));
  ASSERT_TRUE(change.has_value());
  ASSERT_TRUE(change->history_error.has_value());
  EXPECT_EQ(change->history_error->code(), "IO");
  EXPECT_EQ(p.project.manifest.rev, 1u);
  EXPECT_EQ(manifest_on_disk(), p.project.manifest);
  // The change still carries its bytes, so a caller can bring the overlay up to date in spite of
  // the history error.
  ASSERT_TRUE(change->bytes);
  EXPECT_EQ(*change->bytes, text_bytes("changed"));
}

TEST_F(Staging, AnObjectThatCannotBeWrittenChangesNothing) {
  std::filesystem::remove_all(p.project.objects_dir());
  // With a plain file under the objects folder's name, no object can be stored, and the staging
  // fails before it reaches the manifest.
  ASSERT_TRUE(write_text_atomic(p.project.objects_dir(), "in the way").has_value());
  auto change = stage("sys/3", text_bytes("changed"));
  ASSERT_FALSE(change.has_value());
  EXPECT_EQ(change.error().code(), "IO");
  EXPECT_EQ(p.project.manifest.rev, 0u);
  EXPECT_EQ(manifest_on_disk(), p.project.manifest);
}

// Several files of one edit: they land under one revision, or none does.
class StagingTogether : public Staging {
 protected:
  // FileToStage only views the disc's bytes, so the fixture owns them in `discs` until the test
  // ends. Each sits behind its own pointer and keeps its address when the vector grows on the next
  // call.
  FileToStage file(std::string_view id, Bytes bytes) {
    const auto group = fs::file_alias_ids(*p.disc, id);
    discs.push_back(std::make_unique<Bytes>(p.disc_file(id)));
    return FileToStage{group.front(), group, *discs.back(), shared(std::move(bytes))};
  }
  Result<StagedChanges> stage_all(const std::vector<FileToStage>& files) {
    return stage_files_into_project(p.project, files, "editor");
  }
  // Folders are listed along with files, so a folder made for an object that was then taken away
  // would show as a difference too.
  std::set<std::filesystem::path> objects_on_disk() {
    std::set<std::filesystem::path> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(p.project.objects_dir())) out.insert(e.path());
    return out;
  }
  std::vector<std::unique_ptr<Bytes>> discs;
};

TEST_F(StagingTogether, EveryFileLandsUnderOneRevisionAndOneHistoryLine) {
  ASSERT_TRUE(stage("sys/3", text_bytes("staged before")).has_value());
  auto staged = stage_all({file("npc/40", Bytes(900, 1)), file("sys/3", text_bytes("system three")),
                           file("chunk/5", text_bytes("chunk 5 edited"))});
  ASSERT_TRUE(staged.has_value()) << staged.error().message();
  EXPECT_FALSE(staged->history_error.has_value());
  ASSERT_EQ(staged->changes.size(), 3u);
  // `changes` follows the order the files were given in, not key order, which is why npc/12 comes
  // before chunk/5 here and after it in the manifest's keys below.
  EXPECT_EQ(staged->changes[0].ids, (std::vector<std::string>{"npc/12", "npc/13", "npc/40"}));
  EXPECT_TRUE(staged->changes[1].ids.empty());  // the disc's bytes again: dropped
  EXPECT_EQ(staged->changes[1].previous_ids, std::vector<std::string>{"sys/3"});
  EXPECT_EQ(*staged->changes[2].bytes, text_bytes("chunk 5 edited"));

  EXPECT_EQ(p.project.manifest.rev, 2u);
  EXPECT_EQ(manifest_on_disk(), p.project.manifest);
  std::vector<std::string> keys;
  for (const auto& [key, entry] : p.project.manifest.entries) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"chunk/5", "npc/12"}));
  const auto events = read_history_file_tail(p.project.history_jsonl(), 10);
  ASSERT_EQ(events.size(), 3u);
  // sys/3 is named although it was dropped: the line lists the files staged, not the entries that
  // remain.
  EXPECT_EQ(events[0].fields.at("assets"),
            json::Value(json::Array{json::Value("npc/12"), json::Value("sys/3"), json::Value("chunk/5")}));
}

TEST_F(StagingTogether, AKeyGivenTwiceKeepsItsLastBytes) {
  // Two different aliases of one group count as the same key, npc/12, so the second file's bytes
  // win and a single change is reported.
  auto staged = stage_all({file("npc/13", Bytes(10, 1)), file("npc/40", Bytes(10, 2))});
  ASSERT_TRUE(staged.has_value());
  ASSERT_EQ(staged->changes.size(), 1u);
  EXPECT_EQ(p.project.manifest.entries.at("npc/12").current.sha256, digest::sha256_hex(Bytes(10, 2)));
}

TEST_F(StagingTogether, AnObjectThatCannotBeStoredPartWayLeavesManifestAndObjectsAsBefore) {
  ASSERT_TRUE(stage("sys/3", text_bytes("kept")).has_value());
  const Manifest before = p.project.manifest;
  const Bytes first(64, 0x41);
  Bytes second(64, 0x42);
  // The second object's folder is taken by a file; the first object's folder
  // must differ from it so that the first object is stored before the failure.
  while (digest::sha256_hex(second).substr(0, 2) == digest::sha256_hex(first).substr(0, 2)) ++second[0];
  ASSERT_TRUE(write_text_atomic(p.project.objects_dir() / digest::sha256_hex(second).substr(0, 2), "in the way"));
  // Taken after the blocking file is put there, so that the comparison shows only what the failed
  // staging leaves behind.
  const auto objects = objects_on_disk();

  auto staged = stage_all({file("npc/12", first), file("sys/3", second)});
  ASSERT_FALSE(staged.has_value());
  EXPECT_EQ(staged.error().code(), "IO");
  EXPECT_EQ(p.project.manifest, before);
  EXPECT_EQ(manifest_on_disk(), before);
  EXPECT_EQ(objects_on_disk(), objects);
  EXPECT_EQ(read_history_file_tail(p.project.history_jsonl(), 10).size(), 2u);
}

TEST_F(StagingTogether, AFailedManifestWriteRestoresEveryEntry) {
  ASSERT_TRUE(stage("sys/3", text_bytes("kept")).has_value());
  const Manifest before = p.project.manifest;
  const auto manifest = p.project.manifest_json();
  std::filesystem::rename(manifest, p.project.folder / "manifest.keep");
  std::filesystem::create_directories(manifest / "blocker");

  // A replacement, a drop and a new entry in one staging.
  auto staged = stage_all({file("npc/12", Bytes(10, 1)), file("sys/3", text_bytes("system three")),
                           file("chunk/5", text_bytes("new chunk"))});
  ASSERT_FALSE(staged.has_value());
  EXPECT_EQ(staged.error().code(), "IO");
  // The whole manifest is compared, so the revision and time have to be back as well as the three
  // entries.
  EXPECT_EQ(p.project.manifest, before);
  std::filesystem::remove_all(manifest);
  std::filesystem::rename(p.project.folder / "manifest.keep", manifest);
  EXPECT_EQ(manifest_on_disk(), before);
}

TEST_F(Staging, ManifestRowsFollowTheEntries) {
  ASSERT_TRUE(stage("sys/3", text_bytes("a")).has_value());
  ASSERT_TRUE(stage("npc/13", Bytes(5000, 7)).has_value());
  // Rows come in key order, so npc/12 is first although sys/3 was staged before it, and the file
  // staged as npc/13 appears under its group's first id.
  const auto rows = manifest_rows(p.project.manifest);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].id, "npc/12");
  EXPECT_EQ(rows[0].base_bytes, p.disc_file("npc/12").size());
  EXPECT_EQ(rows[0].base_sectors, std::optional<std::uint32_t>(static_cast<std::uint32_t>(rows[0].base_bytes / 2048)));
  EXPECT_EQ(rows[0].current_bytes, 5000u);
  EXPECT_EQ(rows[1].id, "sys/3");
  // Searching backwards from position 0 can match only at the start, so this checks a prefix and
  // stops short of the creation time, which varies.
  EXPECT_EQ(json::to_text(rows[1]).rfind(R"({"id":"sys/3","aliasGroup":["sys/3"],"baseBytes":2048,"baseSectors":1,"currentBytes":1,"origin":"editor","created":")", 0), 0u);
}

// Which files an object was staged as: the manifest's first, then the
// history's, each once, whether or not the file holds it still.
TEST(StagedObjects, FilesStagedWithAnObjectByTheManifestThenTheHistory) {
  ProjectOnDisc p;
  for (const auto& [id, text] : {std::pair{"sys/3", "shared"}, {"chunk/5", "shared"}, {"npc/12", "shared"},
                                 {"sys/3", "later"}, {"npc/12", "shared"}}) {  // npc/12 the same bytes again
    p.stage_text(id, text);
  }
  const std::string shared_digest = digest::sha256_hex(text_bytes("shared"));
  // chunk/5 and npc/12 come from the manifest, in key order. sys/3 holds "later" by now, so only
  // the history still ties it to this digest, and it comes last. npc/12 is in the manifest and in
  // two history lines but is listed once.
  EXPECT_EQ(files_staged_with(p.project, shared_digest), (std::vector<std::string>{"chunk/5", "npc/12", "sys/3"}));
  EXPECT_EQ(files_staged_with(p.project, digest::sha256_hex(text_bytes("later"))), std::vector<std::string>{"sys/3"});
  // A digest that was never staged gives an empty list, not an error.
  EXPECT_EQ(files_staged_with(p.project, std::string(64, 'a')), std::vector<std::string>{});
}

}  // namespace
}  // namespace tw::core::project
