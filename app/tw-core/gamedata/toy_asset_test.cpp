/*
 * Checks read_toy_asset on files put together by the testing builders. One test fills the sections
 * and follows their numbers through to the JSON text, one moves the table's offsets to their
 * limits and past them, and one varies the slots and length of section 1 to see where sequences
 * end. The last two spell out the offset table by hand; the first leaves it to toy_file.
 */
#include "tw-core/gamedata/toy_asset.hpp"

#include <gtest/gtest.h>

#include "tw-core/json/record.hpp"
#include "tw-core/testing/containers.hpp"
#include "tw-core/testing/gamedata_builders.hpp"

namespace tw::core::gamedata {
namespace {

using testing::ToyFileSpec;

TEST(ToyAsset, SummarisesEverySection) {
  ToyFileSpec spec;
  // One pose of two blocks, two vertices at 7 and none at 9: expect first vertex 7, count 2, 2
  // records and 300, the largest coordinate by magnitude.
  spec.poses = testing::model_object_extents({{{7, {{1, -300, 2}, {0, 0, 0}}}, {9, {}}}});
  spec.model = testing::tmd_file({.objects = {{.vertices = 4, .normals = 2, .primitives = {}}, {.vertices = 1, .primitives = {}}}});
  spec.texture = testing::tim_file({.flags = 0x08, .clut_rect = {0, 480, 16, 1}, .clut = std::vector<std::uint16_t>(16, 1),
                                    .image_rect = {320, 0, 4, 2}, .pixels = Bytes(16, 0x11)});
  // Slots are byte offsets into sequence_data. The pair 9, 9 at byte 6 lies between slot 2's end
  // and slot 3's start, so it must show up nowhere.
  spec.slots = {0, 0xFFFF, 4, 8, 0xFFFF, 0xFFFF};
  spec.sequence_data = {1, 2, 0xFF, 5, 3, 0, 9, 9, 4, 4};
  const Bytes file = testing::toy_file(spec);

  auto asset = read_toy_asset(file);
  ASSERT_TRUE(asset);
  EXPECT_EQ(asset->size, file.size());
  ASSERT_EQ(asset->sections.size(), 8u);
  EXPECT_EQ(asset->sections[0], (ToySection{0, 32, static_cast<std::uint32_t>(spec.poses.size())}));
  EXPECT_EQ(asset->sections[7].offset + asset->sections[7].len, file.size());
  // Summed over both objects: 4 + 1 vertices, and 2 normals from the first alone.
  EXPECT_EQ(asset->model, (ModelSummary{2, 5, 2, 0}));
  EXPECT_EQ(asset->effect_model, std::nullopt);  // an empty section
  ASSERT_TRUE(asset->texture);
  EXPECT_EQ(asset->texture->bpp, 4);
  // Four 16-bit words a row at 4 bits a pixel: 4 * 16 / 4 = 16.
  EXPECT_EQ(asset->texture->width, 16u);
  EXPECT_EQ(asset->texture->clut, (VramArea{0, 480, 16, 1}));
  EXPECT_EQ(asset->texture->len, spec.texture.size());
  ASSERT_TRUE(asset->poses);
  EXPECT_EQ(asset->poses->len, spec.poses.size());
  ASSERT_EQ(asset->poses->poses.size(), 1u);
  EXPECT_EQ(asset->poses->poses[0], (PoseOutline{1, 7, 2, 2, 300}));
  // Slot 0: (1, 2), (0xFF, 5) ends it; slot 2 from 4: (3, 0) ends it; slot 3
  // from 8: (4, 4) runs into the section's end.
  ASSERT_EQ(asset->sequences.size(), 3u);
  using Pairs = std::vector<std::array<std::uint8_t, 2>>;
  EXPECT_EQ(asset->sequences[0], (ToySequence{0, Pairs{{1, 2}, {0xFF, 5}}}));
  EXPECT_EQ(asset->sequences[1], (ToySequence{2, Pairs{{3, 0}}}));
  EXPECT_EQ(asset->sequences[2], (ToySequence{3, Pairs{{4, 4}}}));
  const std::string text = json::to_text(*asset);
  EXPECT_EQ(text.substr(0, text.find("\"sections\"")), "{\"size\":" + std::to_string(file.size()) + ",");
  EXPECT_NE(text.find(R"("effectModel":null,"texture":{"flags":8,"bpp":4,"image":{"x":320,"y":0,"w":4,"h":2},)"
                      R"("clut":{"x":0,"y":480,"w":16,"h":1},"width":16,"height":2,)"),
            std::string::npos)
      << text;
}

TEST(ToyAsset, SectionTableLimits) {
  struct Case {
    const char* what;
    Bytes file;
    bool usable;
  };
  // The table takes 32 bytes of a 40-byte file, so offsets 32 to 40 are usable, both ends
  // included; one at 40 is an empty section.
  const Case cases[] = {
      {"all at 32", testing::offset_table_raw({32, 32, 32, 32, 32, 32, 32, 32}, 40), true},
      {"one at the end", testing::offset_table_raw({32, 32, 32, 32, 32, 32, 32, 40}, 40), true},
      {"one past the end", testing::offset_table_raw({32, 32, 32, 32, 32, 32, 32, 41}, 40), false},
      {"one inside the table", testing::offset_table_raw({31, 32, 32, 32, 32, 32, 32, 32}, 40), false},
      {"short table", Bytes(31, 0), false},
  };
  for (const auto& c : cases) {
    auto a = read_toy_asset(c.file);
    ASSERT_EQ(a.has_value(), c.usable) << c.what;
    if (!a) continue;
    EXPECT_EQ(a->sections[0].len, 0u) << c.what;
    EXPECT_TRUE(a->sequences.empty());
  }
  // A section ends where the next one starts, so equal offsets leave all but the last empty; that
  // one gets 40 - 32 = 8 bytes.
  auto all32 = read_toy_asset(testing::offset_table_raw({32, 32, 32, 32, 32, 32, 32, 32}, 40)).value();
  for (unsigned i = 0; i < 7; ++i) EXPECT_EQ(all32.sections[i].len, 0u);
  EXPECT_EQ(all32.sections[7].len, 8u);
}

TEST(ToyAsset, SequencesStopAtTheirMarkOr32Pairs) {
  // Section 1 (the ability section cut to its first `keep` bytes) is the only
  // non-empty one.
  auto sequences = [](std::array<std::uint16_t, 6> slots, Bytes data, std::size_t keep = SIZE_MAX) {
    ToyFileSpec spec;
    spec.slots = slots;
    // Differs from the 0xFFFF in the first test's slots, to show that the mark is read from the
    // file.
    spec.empty_mark = 0xEEEE;
    spec.sequence_data = std::move(data);
    Bytes section = testing::toy_ability_section(spec);
    section.resize(std::min(section.size(), keep));
    const std::uint32_t end = 32 + static_cast<std::uint32_t>(section.size());
    // Built as the bare 32-byte table, its offsets up to end come into range only once the section
    // is appended below.
    Bytes file = testing::offset_table_raw({32, 32, end, end, end, end, end, end}, 32);
    file.insert(file.end(), section.begin(), section.end());
    return read_toy_asset(file).value().sequences;
  };
  const std::array<std::uint16_t, 6> first{0, 0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE};
  struct Case {
    const char* what;
    std::array<std::uint16_t, 6> slots;
    Bytes data;
    std::size_t keep;
    std::size_t pairs;  // of slot 0; 0: no sequence
  };
  Bytes forty;
  for (int i = 0; i < 40; ++i) forty.insert(forty.end(), {1, 1});
  // 170 bytes are 168 plus one pair, which the section's end cuts off without a mark; 167 is that
  // same section cut below the minimum. A start of 4000 means byte 4168, far past the end.
  const Case cases[] = {
      {"exactly 168 bytes", first, {}, SIZE_MAX, 0},
      {"167 bytes", first, {5, 5}, 167, 0},
      {"170 bytes, one pair", first, {5, 5}, SIZE_MAX, 1},
      {"first pair ends it", first, {0xFF, 5, 1, 1}, SIZE_MAX, 1},
      {"40 pairs without a mark", first, forty, SIZE_MAX, 32},
      {"the empty mark hides pairs", {0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE}, {1, 0}, SIZE_MAX, 0},
      {"a start past the end", {4000, 0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE}, {1, 0}, SIZE_MAX, 0},
  };
  for (const auto& c : cases) {
    auto seqs = sequences(c.slots, c.data, c.keep);
    // No pairs means the slot is left out, not listed with empty entries.
    if (c.pairs == 0) {
      EXPECT_TRUE(seqs.empty()) << c.what;
    } else {
      ASSERT_EQ(seqs.size(), 1u) << c.what;
      EXPECT_EQ(seqs[0].entries.size(), c.pairs) << c.what;
    }
  }
}

}  // namespace
}  // namespace tw::core::gamedata
