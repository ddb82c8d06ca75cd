/*
 * Builds small discs and checks what a read returns when the open disc is a mounted base's image.
 * A pack that differs from retail but can be reproduced by the pack writer reads as the retail
 * pack; other files read as they lie on the disc. Each such decision is kept in the state's
 * pack_refs map, which the first test inspects and alters. The other tests check reads that pass
 * over the project's staged files, and the file sources that answer with bytes or none.
 */
#include "editor/state/base_read.hpp"

#include <gtest/gtest.h>

#include "editor/state/mounted_base.hpp"
#include "tw-core/edit/script/program_edits.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/testing/opened_disc.hpp"
#include "tw-core/testing/pack_builder.hpp"
#include "tw-core/testing/release_images.hpp"

namespace tw::editor::state {
namespace {

using core::Bytes;

// A pack, and the same pack with actor 0's program changed by the pack writer.
struct Packs {
  Bytes retail;
  Bytes edited;
};
Packs packs() {
  Packs p;
  p.retail = core::testing::dialogue_pack().bytes;
  auto staged = core::edit::script_edit::stage_script_text(p.retail, p.retail, 0, "say \"A base's line\"\n", {},
                                                           core::engine::default_engine_profile());
  EXPECT_TRUE(staged.has_value() && staged->pack.has_value());
  p.edited = std::move(*staged->pack);
  return p;
}

// One AppState goes through the whole sequence: the table, a second image under the same base, a
// forced map entry and a failing read. The steps share pack_refs, so their order matters.
TEST(BaseRead, NpcPacksTheWriterReproducesReadAsRetail) {
  core::testing::place_tables_by_builtin_layouts();
  const Packs p = packs();
  const Bytes foreign(4096, 0x55);  // no pack the writer makes
  // The fill bytes differ so that handing back the retail copy of sys/3 would fail the table
  // below.
  const Bytes retail_sys(100, 3), base_sys(100, 4);
  const DiscHandle retail = core::testing::open_built_disc(core::testing::DiscBuilder()
                                           .file("npc/3", p.retail)
                                           .file("npc/4", p.retail)
                                           .file("npc/5", p.retail)
                                           .file("sys/3", retail_sys)
                                           .build());
  // Each file is one way an image can relate to retail: npc/3 changed by the writer, npc/4
  // replaced with other bytes, npc/5 left alone, and sys/3 changed but not a pack.
  const DiscHandle image = core::testing::open_built_disc(core::testing::DiscBuilder()
                                          .file("npc/3", p.edited)
                                          .file("npc/4", foreign)
                                          .file("npc/5", p.retail)
                                          .file("sys/3", base_sys)
                                          .build());
  auto base = std::make_shared<MountedBase>();
  base->manifest.id = "village";
  base->manifest.version = "2";
  base->retail = retail;

  AppState app;
  app.set_disc(image);
  // Reads straight from the image, past the base. Expected bytes come from here rather than from
  // the builder's input because a disc read returns whole sectors, so the 100 bytes of sys/3 come
  // back longer.
  auto file = [&](std::string_view id) { return core::fs::read_disc_file(*image, id); };
  struct Case {
    const char* id;
    bool mounted;
    Bytes expected;
  };
  // The last case runs when npc/3 already has a kept answer of true, so it also shows that the
  // answer has no effect while no base is mounted.
  const Case cases[] = {
      {"npc/3", true, p.retail},  // the base's changes read back as edits
      {"npc/4", true, *file("npc/4")},
      {"npc/5", true, *file("npc/5")},
      {"sys/3", true, *file("sys/3")},  // only packs have a retail reference
      {"npc/3", false, *file("npc/3")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + (c.mounted ? " on the base" : " without a base"));
    app.set_base(c.mounted ? base : nullptr);
    auto got = read_file_via_base(app, *image, c.id);
    ASSERT_TRUE(got.has_value()) << got.error().message;
    EXPECT_EQ(got->size(), c.expected.size());
    EXPECT_TRUE(*got == c.expected);
  }
  const std::string npc3 = pack_ref_key(*image, *retail, "npc/3");
  // Only packs that differ from retail leave an entry. npc/5, equal on both discs, and sys/3 leave
  // none.
  EXPECT_EQ(*app.pack_refs()->lock(), (std::map<std::string, bool, std::less<>>{
                                          {npc3, true}, {pack_ref_key(*image, *retail, "npc/4"), false}}));

  // The same base mounted again with other bytes under its id and version
  // is decided afresh: its npc/3 is no pack the writer makes.
  const DiscHandle again = core::testing::open_built_disc(core::testing::DiscBuilder()
                                          .file("npc/3", foreign)
                                          .file("sys/3", base_sys)
                                          .build());
  // The table's last case took the base away, so it has to be set again before these reads.
  app.set_base(base);
  app.set_disc(again);
  // The first image's npc/3 was decided as true; carrying that answer over would give retail bytes
  // here instead of the disc's own.
  EXPECT_TRUE(*read_file_via_base(app, *again, "npc/3") == *core::fs::read_disc_file(*again, "npc/3"));
  EXPECT_EQ(app.pack_refs()->lock()->at(pack_ref_key(*again, *retail, "npc/3")), false);
  app.set_disc(image);

  // Decided once: the kept answer is used from then on.
  app.pack_refs()->lock()->insert_or_assign(npc3, false);
  // Deciding again would give true and the retail bytes, so getting the edited bytes shows that
  // the forced false was used.
  EXPECT_TRUE(*read_file_via_base(app, *image, "npc/3") == *file("npc/3"));

  // A read that fails is the answer.
  auto missing = read_file_via_base(app, *image, "npc/9999");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), file("npc/9999").error());
}

TEST(BaseRead, UneditedFilesComeFromTheDiscAlone) {
  AppState app;
  DiscHandle disc = core::testing::open_built_disc(core::testing::DiscBuilder().file("sys/3", Bytes(100, 3)).build());
  app.set_disc(disc);
  Overlay files;
  files["sys/3"] = std::make_shared<const Bytes>(Bytes(100, 9));
  app.replace_overlay(std::move(files));
  // Proves that the staged copy is in effect; without this, the reads below could pass with no
  // overlay at all.
  ASSERT_EQ(app.read_file_overlay_first(*disc, "sys/3"), Bytes(100, 9));
  const Bytes on_disc = core::fs::read_disc_file(*disc, "sys/3").value();  // whole sectors
  // Index 99 is the last byte written to the file; 3 marks the disc's copy and 9 the staged one.
  ASSERT_EQ(on_disc[99], 3);
  EXPECT_EQ(read_unedited_file(disc, "sys/3"), on_disc);
  // A file the disc lacks and a null disc both give none, not an error.
  EXPECT_EQ(read_unedited_file(disc, "sys/99"), std::nullopt);
  EXPECT_EQ(read_unedited_file(nullptr, "sys/3"), std::nullopt);
  // The handle alone keeps the disc readable after the state lets it go.
  app.set_disc(nullptr);
  EXPECT_EQ(read_unedited_file(std::move(disc), "sys/3"), on_disc);
}

TEST(BaseRead, FileSourcesAnswerBytesOrNone) {
  AppState app;
  const DiscHandle disc = core::testing::open_built_disc(
      core::testing::DiscBuilder().file("sys/3", Bytes(100, 3)).file("sys/4", Bytes(100, 4)).build());
  app.set_disc(disc);
  Overlay files;
  files["sys/3"] = std::make_shared<const Bytes>(Bytes(100, 9));
  OverlayErrors errors;
  errors.emplace("sys/4", core::CoreError::blob_corrupt("0123abcd"));
  app.replace_overlay(std::move(files), std::move(errors));
  const Bytes sys3 = core::fs::read_disc_file(*disc, "sys/3").value();
  const Bytes sys4 = core::fs::read_disc_file(*disc, "sys/4").value();

  // No base is mounted in this test, so this source must agree with the plain disc source in each
  // case.
  const FileSource base = base_file_source(app, *disc);
  const FileSource plain = disc_file_source(*disc);
  const FileSource project = project_file_source(app, *disc);
  struct Case {
    const char* id;
    std::optional<Bytes> base, disc, project;
  };
  // The staged copy comes back at its own 100 bytes, while the disc's copies are whole sectors.
  const Case cases[] = {
      {"sys/3", sys3, sys3, Bytes(100, 9)},  // only the project's source sees the staged copy
      {"sys/4", sys4, sys4, std::nullopt},   // a staged copy that can't be had is none, never the disc's
      {"sys/99", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(base(c.id), c.base);
    EXPECT_EQ(plain(c.id), c.disc);
    EXPECT_EQ(project(c.id), c.project);
  }
}

}  // namespace
}  // namespace tw::editor::state
