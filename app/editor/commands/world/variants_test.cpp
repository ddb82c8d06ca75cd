// The chunk-variant commands on a base whose executable carries a table of
// 16 entries, and on one without: new variants copied from their base in
// their slot, flags changed in place, a removal that takes the copy out in
// the same write, refusals staging nothing, two new variants at once kept.

#include "editor/commands/world/variants.hpp"

#include <gtest/gtest.h>

#include "editor/commands/common/area_edits_testing.hpp"
#include "tw-core/digest/digest.hpp"
#include "tw-core/edit/variants/variants.hpp"
#include "tw-core/layout/registry.hpp"
#include "tw-core/testing/at_once.hpp"

namespace tw::editor::commands::edits {
namespace {

using core::CommandError;
using core::edit::VariantEntry;
using core::edit::VariantsInfo;

// SetUp zeroes 8 bytes for each of these entries, 128 in all. The tests expect this number back as
// the table's size in VariantsInfo.
constexpr std::uint32_t kVariantEntries = 16;

std::uint32_t variant_table_address() {
  return core::testing::DiscBuilder::default_table_address(core::release::ReleaseId::Usa) + 0x20000;
}

// Opens a built disc with two base chunks and an empty variant table, but no project. A test calls
// open_project() itself, which lets the refusals be checked both without and with one.
class ChunkVariants : public test::AreaEditsTest {
 protected:
  void SetUp() override {
    project::install_project_hooks();
    core::testing::DiscBuilder b = disc_builder();
    // The two chunks get different heights, -390 and -400, so a copied variant shows which base it
    // came from when its bytes are compared.
    b.chunk(39, core::testing::walk_layer_chunk(core::testing::height_layer(-390)))
        .chunk(40, core::testing::walk_layer_chunk(core::testing::height_layer(-400)))
        .exe_bytes_at(variant_table_address(), core::Bytes(8 * kVariantEntries, 0));
    const core::testing::BuiltDisc built = b.build();
    core::layout::Layout base;
    // The layout is keyed by the hash of the finished executable, so it can be filled in only
    // after build() has returned. Its table address and entry count must be the ones used for the
    // zeroed bytes above.
    base.exe_sha1 = core::digest::sha1_hex(built.exe);
    base.pc0 = built.entry_pc;
    base.t_size = static_cast<std::uint32_t>(built.exe.size() - 2048);
    base.chunk_variants = {true, variant_table_address(), kVariantEntries};
    core::layout::register_exe_layout(base);
    disc = core::testing::open_built_disc(built);
    app.set_disc(disc);
  }
  // value() throws on an error, so a read that is refused fails the test at once instead of
  // comparing a default.
  VariantsInfo info_of(std::uint32_t chunk) { return variants_get_body(app, chunk).value(); }
};

TEST_F(ChunkVariants, MadeFlaggedAndRemoved) {
  open_project();
  // A base chunk has no entry of its own, hence nullopt; the last list holds the variants made
  // from it, none so far.
  EXPECT_EQ(info_of(39), (VariantsInfo{true, kVariantEntries, 0, 39, std::nullopt, {}}));

  auto made = variant_new_body(app, 39, 0x100);
  ASSERT_TRUE(made.has_value()) << made.error().message;
  EXPECT_EQ(made->variant, 1331u);  // 39's slot: the same remainder modulo 4
  ASSERT_TRUE(made->project.has_value());
  EXPECT_EQ(made->info, (VariantsInfo{true, kVariantEntries, 1, 39, std::nullopt, {{1331, 0x100}}}));
  EXPECT_EQ(current("chunk/1331"), current("chunk/39"));
  // Asked about the variant itself, the answer still names base 39 and lists its variants, but now
  // carries 1331's own entry as well.
  EXPECT_EQ(info_of(1331), (VariantsInfo{true, kVariantEntries, 1, 39, VariantEntry{1331, 0x100}, {{1331, 0x100}}}));

  auto second = variant_new_body(app, 39, 0x101);
  ASSERT_TRUE(second.has_value()) << second.error().message;
  // New ids start at 1328, whose remainder modulo 4 is 0. Chunk 39 has remainder 3, so its ids run
  // 1331, 1335 and so on in steps of 4.
  EXPECT_EQ(second->variant, 1335u);

  auto flagged = variant_flag_body(app, 1331, 0x120);
  ASSERT_TRUE(flagged.has_value()) << flagged.error().message;
  EXPECT_EQ(flagged->variant, 1331u);
  // The flag is changed in place: 1331 keeps its id and its position, and 1335 keeps 0x101. This
  // reply describes the variant, so its own entry is filled in, unlike the reply to a new variant.
  EXPECT_EQ(flagged->info,
            (VariantsInfo{true, kVariantEntries, 2, 39, VariantEntry{1331, 0x120}, {{1331, 0x120}, {1335, 0x101}}}));

  auto removed = variant_remove_body(app, 1331);
  ASSERT_TRUE(removed.has_value()) << removed.error().message;
  EXPECT_EQ(removed->variant, std::nullopt);
  EXPECT_EQ(removed->info, (VariantsInfo{true, kVariantEntries, 1, 39, std::nullopt, {{1335, 0x101}}}));
  EXPECT_TRUE(staged("chunk/1331").empty());
  EXPECT_EQ(manifest_text().find("chunk/1331"), std::string::npos);
  EXPECT_FALSE(staged("chunk/1335").empty());
  // The freed id is the slot's first again.
  EXPECT_EQ(variant_new_body(app, 39, 0x102).value().variant, 1331u);
}

TEST_F(ChunkVariants, RefusalsStageNothing) {
  state::AppState bare;
  const CommandError no_disc{"NO_DISC", "No disc is open."};
  // This app has neither disc nor project, so the answers also show that the disc is checked
  // before the project.
  EXPECT_EQ(variants_get_body(bare, 39).error(), no_disc);
  EXPECT_EQ(variant_new_body(bare, 39, 0x100).error(), no_disc);
  EXPECT_EQ(variant_flag_body(bare, 1331, 0x100).error(), no_disc);
  EXPECT_EQ(variant_remove_body(bare, 1331).error(), no_disc);
  // The fixture's disc is open but its project is not yet, so these two checks have to come before
  // open_project().
  const CommandError no_project{"NO_PROJECT", "Open or create a project to save edits."};
  EXPECT_EQ(variant_new_body(app, 39, 0x100).error(), no_project);
  EXPECT_EQ(variant_remove_body(app, 1331).error(), no_project);
  open_project();
  const std::string before = manifest_text();
  struct Case {
    std::uint32_t chunk;
    std::uint16_t flag;
    CommandError error;
  };
  // 1331 lies in the new-area range although nothing was made there, 600 falls in the gap between
  // 523 and 1328, and 0x03F is the last value below the first story flag, 0x040.
  const Case cases[] = {
      {1331, 0x100,
       {"VARIANT_NEW_AREA", "chunk/1331 is a new area: change it directly, or make variants of chunks of the game."}},
      {600, 0x100, {"CHUNK_RANGE", "chunk/600 is out of range (0\u2013523, new areas 1328\u20132499)"}},
      {39, 0x03F,
       {"VARIANT_SCRATCH_FLAG",
        "Flag 0x03F is a scratch flag: places clear them, and the chunk would switch back. Pick a story flag (0x040 "
        "and up)."}},
      {39, 0x0F0, {"VARIANT_ENGINE_FLAG", "Flag 0x0F0 is one the engine sets and reads itself. Pick a story flag."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error.message);
    EXPECT_EQ(variant_new_body(app, c.chunk, c.flag).error(), c.error);
  }
  // 1340 is a valid new-area id that no variant holds, and 0x100 is a flag accepted elsewhere, so
  // the missing variant is the sole reason for the refusal.
  const CommandError unknown{"VARIANT_UNKNOWN", "chunk/1340 isn't a variant."};
  EXPECT_EQ(variant_flag_body(app, 1340, 0x100).error(), unknown);
  EXPECT_EQ(variant_remove_body(app, 1340).error(), unknown);
  EXPECT_EQ(manifest_text(), before);
  EXPECT_TRUE(staged("exe").empty());
}

TEST_F(ChunkVariants, ADiscWithoutATable) {
  state::AppState plain;
  plain.set_disc(core::testing::open_built_disc(core::testing::DiscBuilder().chunk(39, current("chunk/39")).build()));
  // Reading from a disc without a table succeeds with a false first field and zero counts; it is
  // not an error.
  EXPECT_EQ(variants_get_body(plain, 39).value(), (VariantsInfo{false, 0, 0, 39, std::nullopt, {}}));
  EXPECT_EQ(variant_remove_body(plain, 1331).error().code, "NO_PROJECT");
}

TEST_F(ChunkVariants, TwoNewVariantsAtOnceAreBothKept) {
  open_project();
  core::CommandResult<VariantReply> first, second;
  // Both calls rewrite the same table in the same executable, so one working from an old copy
  // would drop the other's entry. The bases have different remainders, 3 and 0, so the ids are
  // 1331 and 1328 whichever call runs first.
  core::testing::run_at_once([&] { first = variant_new_body(app, 39, 0x100); },
                             [&] { second = variant_new_body(app, 40, 0x100); });
  ASSERT_TRUE(first.has_value()) << first.error().message;
  ASSERT_TRUE(second.has_value()) << second.error().message;
  EXPECT_EQ(info_of(39).variants, (std::vector<VariantEntry>{{1331, 0x100}}));
  EXPECT_EQ(info_of(40).variants, (std::vector<VariantEntry>{{1328, 0x100}}));
  EXPECT_EQ(current("chunk/1331"), current("chunk/39"));
  EXPECT_EQ(current("chunk/1328"), current("chunk/40"));
}

TEST_F(ChunkVariants, AFlagChangeAndARemovalAtOnceAreBothKept) {
  open_project();
  ASSERT_TRUE(variant_new_body(app, 39, 0x100).has_value());
  ASSERT_TRUE(variant_new_body(app, 40, 0x100).has_value());
  core::CommandResult<VariantReply> flagged, removed;
  // The two calls touch different entries of one table. A lost update would show as the old flag
  // 0x100 on 1331 or as 1328 still listed.
  core::testing::run_at_once([&] { flagged = variant_flag_body(app, 1331, 0x140); },
                             [&] { removed = variant_remove_body(app, 1328); });
  ASSERT_TRUE(flagged.has_value()) << flagged.error().message;
  ASSERT_TRUE(removed.has_value()) << removed.error().message;
  EXPECT_EQ(info_of(39).variants, (std::vector<VariantEntry>{{1331, 0x140}}));
  EXPECT_TRUE(info_of(40).variants.empty());
  EXPECT_TRUE(staged("chunk/1328").empty());
  EXPECT_FALSE(staged("chunk/1331").empty());
}

}  // namespace
}  // namespace tw::editor::commands::edits
