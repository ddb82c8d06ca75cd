// The staged files a manifest serves: updated one staging at a time, they
// equal a rebuild from the manifest; a bad object costs only its own file.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "tw-core/project/document_io.hpp"
#include "tw-core/project/object_store.hpp"
#include "tw-core/project/project_fixture_test.hpp"
#include "tw-core/project/project_overlay.hpp"
#include "tw-core/project/staging.hpp"

namespace tw::core::project {
namespace {

using test::ProjectOnDisc;
using test::shared;
using test::text_bytes;
using ::testing::HasSubstr;
using ::testing::Not;

// An id that isn't served and a file staged empty both give empty bytes, so the tests check map
// sizes as well.
Bytes served(const ProjectOverlay& o, std::string_view id) {
  const SharedBytes* b = overlay::staged_lookup(&o.files, id);
  return b ? **b : Bytes{};
}

TEST(ProjectOverlay, ServesEveryIdOfTheGroup) {
  ProjectOnDisc p;
  const auto group = fs::file_alias_ids(*p.disc, "npc/13");
  // One entry, keyed by the group's first id, has to give three served files.
  ASSERT_TRUE(stage_into_project(p.project, group.front(), group, p.disc_file("npc/13"), shared(Bytes(9, 9)), "e"));
  const auto o = build_project_overlay(p.project.objects_dir(), p.project.manifest);
  EXPECT_EQ(o.files.size(), 3u);
  for (const char* id : {"npc/12", "npc/13", "npc/40"}) EXPECT_EQ(served(o, id), Bytes(9, 9)) << id;
  EXPECT_TRUE(o.broken.empty());
}

// Drives both ways of making an overlay side by side through random stagings and compares them
// after each.
TEST(ProjectOverlay, IncrementalUpdatesEqualAFullRebuild) {
  ProjectOnDisc p;
  // Two hand-made entries whose groups overlap the disc's groups, as a
  // manifest carried over from another disc might: the later key wins.
  auto stray = put_blob(p.project.objects_dir(), text_bytes("stray"));
  ASSERT_TRUE(stray.has_value());
  ManifestEntry hand;
  // Key order decides the overlaps: "npc/13" sorts after "npc/12" and takes id npc/13 from it,
  // while an entry keyed "sys/3" sorts later still and takes sys/3 back from this one.
  hand.alias_group = {"npc/13", "sys/3"};
  hand.current = {*stray, 5, std::nullopt};
  p.project.manifest.entries["npc/13"] = hand;
  hand.alias_group = {"a/0"};
  p.project.manifest.entries["a/0"] = hand;
  ASSERT_TRUE(save_manifest(p.project));

  ProjectOverlay kept = build_project_overlay(p.project.objects_dir(), p.project.manifest);
  const std::vector<std::string> ids = {"sys/3", "npc/12", "npc/13", "npc/40", "chunk/5", "chunk/1400"};
  // The fixed seed repeats the same steps on each run, so the step number in a failure can be
  // reached again.
  std::mt19937 rng(7);
  for (int step = 0; step < 200; ++step) {
    const std::string& id = ids[rng() % ids.size()];
    const auto group = fs::file_alias_ids(*p.disc, id);
    const Bytes disc = p.disc_file(id);
    Bytes bytes;
    // Half the draws (2 and 3) take the default. Case 1 has 40 lengths times 3 values, at most 120
    // contents, so digests recur across entries and reach the sharing of objects.
    switch (rng() % 4) {
      case 0: bytes = disc; break;                                        // drops
      case 1: bytes = Bytes(1 + rng() % 40, static_cast<std::uint8_t>(rng() % 3)); break;  // often repeats an object
      default: bytes = Bytes(disc.begin(), disc.begin() + static_cast<std::ptrdiff_t>(rng() % 30)); break;
    }
    auto change = stage_into_project(p.project, group.front(), group, disc, shared(bytes), "editor");
    ASSERT_TRUE(change.has_value());
    // Staging has already changed the manifest here, which is the state the update expects.
    apply_staged_change(kept, p.project.objects_dir(), p.project.manifest, *change);
    ASSERT_EQ(kept, build_project_overlay(p.project.objects_dir(), p.project.manifest)) << "step " << step;
  }
}

TEST(ProjectOverlay, ABadObjectIsReportedOnItsFilesOnlyNamingTheFile) {
  ProjectOnDisc p;
  // npc/40 is staged under its group's first id, so its text "new npc/40" lies in the entry
  // "npc/12".
  for (const char* id : {"sys/3", "npc/40", "chunk/5"}) {
    const auto group = fs::file_alias_ids(*p.disc, id);
    ASSERT_TRUE(stage_into_project(p.project, group.front(), group, p.disc_file(id),
                                   shared(text_bytes(std::string("new ") + id)), "editor"));
  }
  const std::string digest = p.project.manifest.entries.at("npc/12").current.sha256;
  // The object keeps its name but no longer its contents, which must read as damaged; the one
  // removed below must read as missing.
  ASSERT_TRUE(write_text_atomic(*blob_path(p.project.objects_dir(), digest), "tampered"));
  const std::string gone = p.project.manifest.entries.at("chunk/5").current.sha256;
  ASSERT_TRUE(std::filesystem::remove(*blob_path(p.project.objects_dir(), gone)));
  // A shared project's manifest naming a path instead of a digest.
  ManifestEntry hostile = p.project.manifest.entries.at("sys/3");
  // Copies a good entry under a new key, so the digest text is the one thing wrong with it.
  hostile.alias_group = {"ovr/1"};
  hostile.current.sha256 = "../../../../../../etc/passwd";
  p.project.manifest.entries["ovr/1"] = hostile;
  ASSERT_TRUE(save_manifest(p.project));

  auto reopened = open_project(p.project.folder);
  ASSERT_TRUE(reopened.has_value());
  const auto o = build_project_overlay(reopened->objects_dir(), reopened->manifest);
  EXPECT_EQ(served(o, "sys/3"), text_bytes("new sys/3"));
  EXPECT_EQ(o.files.size(), 1u);
  // Three ids of the npc/12 group, chunk/5 and ovr/1 make five; sys/3 alone is still served.
  ASSERT_EQ(o.broken.size(), 5u);
  // Every id of the group is told of the file the manifest stages.
  for (const char* id : {"npc/12", "npc/13", "npc/40"}) {
    EXPECT_EQ(o.broken.at(id), CoreError::staged_object_damaged("npc/12", digest)) << id;
  }
  EXPECT_EQ(o.broken.at("chunk/5"), CoreError::staged_object_missing("chunk/5", gone));
  EXPECT_EQ(o.broken.at("ovr/1"), CoreError::staged_object_damaged("ovr/1", hostile.current.sha256));
  // The message must not carry the manifest's text along.
  EXPECT_THAT(o.broken.at("ovr/1").message(), Not(HasSubstr("passwd")));

  // Later edits go on, and staging the file again mends it.
  ProjectOverlay kept = o;
  const auto group = fs::file_alias_ids(*p.disc, "npc/12");
  // The text is the one staged before, so its digest is that of the damaged object, and staging
  // has to replace the file on disk.
  auto again = stage_into_project(*reopened, "npc/12", group, p.disc_file("npc/12"), shared(text_bytes("new npc/40")),
                                  "editor");
  ASSERT_TRUE(again.has_value());
  apply_staged_change(kept, reopened->objects_dir(), reopened->manifest, *again);
  // The update serves the bytes from memory; the rebuild reads the object, so equality shows that
  // the disk was mended too.
  EXPECT_EQ(kept, build_project_overlay(reopened->objects_dir(), reopened->manifest));
  EXPECT_EQ(served(kept, "npc/13"), text_bytes("new npc/40"));
  // Five less the three mended ids leaves chunk/5 and ovr/1.
  EXPECT_EQ(kept.broken.size(), 2u);
}

}  // namespace
}  // namespace tw::core::project
