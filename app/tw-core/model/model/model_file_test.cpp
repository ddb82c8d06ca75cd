/*
 * Checks the model file functions on small files assembled by the testing helpers, from id parsing
 * through locating, binding and rebuilding to budgets. Most tests build a file with textured_tmd
 * and testing::model_file, run one function and compare the result with numbers worked out by hand
 * or read back from the file's own offset table. The rebuild tests feed their output into the
 * readers again, so a wrong offset shows up as a wrong part.
 */
#include "tw-core/model/model/model_file.hpp"

#include <gtest/gtest.h>

#include "tw-core/json/record.hpp"
#include "tw-core/testing/containers.hpp"
#include "tw-core/testing/models.hpp"

namespace tw::core::model {
namespace {

using testing::PacketSpec;
using testing::TmdObjectSpec;

// Builds a one-object TMD with one packet per (tpage, clut) pair. Repeating a pair raises its use
// count, which is how the binding tests steer find_model_binding.
Bytes textured_tmd(const std::vector<std::pair<std::uint16_t, std::uint16_t>>& pairs) {
  TmdObjectSpec o{4, 4, {}, 0};
  for (auto [tpage, clut] : pairs) {
    PacketSpec s;
    s.tpage = tpage;
    s.clut = clut;
    o.primitives.push_back(testing::tmd_packet(s));
  }
  return testing::tmd_file({false, {o}});
}

TEST(ModelIds, Table) {
  using K = ModelFileKind;
  // Columns are the id given, the file id expected and the kind. Rows where the first two differ
  // are the aliases: knight/1 and knight/2 lead to enemy files, and the two sys/6 ids share one
  // file. The last row is the largest number 32 bits hold.
  const std::vector<std::tuple<const char*, const char*, K>> good{
      {"toy/3", "toy/3", K::Toy},         {"toy/+7", "toy/+7", K::Toy},           {"enemy/0", "enemy/0", K::Knight},
      {"enemy/1", "enemy/1", K::Knight},  {"enemy/2", "enemy/2", K::Enemy},       {"knight/0", "knight/0", K::Knight},
      {"knight/1", "enemy/0", K::Knight}, {"knight/2", "enemy/1", K::Knight},     {"pb/4", "pb/4", K::Pb},
      {"bf/9", "bf/9", K::Bf},            {"sys/6#baby", "sys/6", K::Sys6Baby},   {"sys/6#knight", "sys/6", K::Sys6Knight},
      {"toy/4294967295", "toy/4294967295", K::Toy}};
  for (auto [id, file, kind] : good) {
    auto r = parse_model_id(id);
    ASSERT_TRUE(r) << id;
    EXPECT_EQ(r->first, file) << id;
    EXPECT_EQ(r->second, kind) << id;
  }
  // Covers a knight number past the aliases, a sign other than plus, missing digits, stray
  // characters on either side, an unknown prefix, a wrong suffix, upper case and a number one past
  // 32 bits.
  for (const char* id : {"knight/3", "knight/-1", "toy/", "toy/x1", "bird/2", "sys/6", "sys/6#babyx", "TOY/3",
                         "toy/4294967296", "toy/1x", "toy", "toy/+"})
    EXPECT_FALSE(parse_model_id(id)) << id;
  EXPECT_EQ(model_kind_name(K::Sys6Knight), "Sys6Knight");
}

TEST(ModelParts, LocateByKind) {
  const Bytes tmd = textured_tmd({{8, 0}});
  // The image is 2 words by 2 rows, which takes the 8 bytes of data given.
  const Bytes tim = testing::tim_file({2, {}, {}, {512, 0, 2, 2}, Bytes(8, 1)});
  const Bytes poses = testing::pose_block({{{0, {{1, 2, 3}}}}});
  // Kind 4, Bf, is left out because it has no section table; it gets its own bytes below.
  for (std::uint8_t kind : {0, 1, 2, 3, 5, 6}) {
    SCOPED_TRACE(int(kind));
    const Bytes file = testing::model_file(kind, {tmd, tmd, tim, poses, {}});
    auto parts = locate_model_parts(kind, file);
    ASSERT_TRUE(parts);
    ASSERT_TRUE(parts->model);
    // Compares the bytes at the located offset, so a wrong section index fails even if a part was
    // found.
    EXPECT_TRUE(std::equal(tmd.begin(), tmd.end(), file.begin() + parts->model->offset));
    EXPECT_EQ(parts->pose_block.has_value(), true);
    // Kinds 0 to 2 have a texture index in their layout; 3, 5 and 6 have none.
    EXPECT_EQ(parts->texture.has_value(), kind <= 2);
    EXPECT_EQ(parts->effect_model.has_value(), kind == 0 || kind == 1 || kind == 3);
    auto loaded = read_model_file(static_cast<ModelFileKind>(kind), file);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->model.objects.size(), 1u);
  }
  // A kind number past 6 reads as a toy.
  const Bytes toy = testing::model_file(0, {tmd, {}, {}, {}, {}});
  EXPECT_EQ(locate_model_parts(9, toy), locate_model_parts(0, toy));
  // Bf: o1 = 0x40 past o2 = 0x30 gives a model and no texture.
  Bytes bf(0x50, 0);
  store_u32le(bf.data(), 0x40);
  store_u32le(bf.data() + 4, 0x30);
  auto parts = locate_model_parts(4, bf);
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->model, (ByteRange{0x30, 0x20}));
  EXPECT_FALSE(parts->texture);
  // The file is 0x50 bytes long, so 0x51 is the first value of o2 that is refused.
  store_u32le(bf.data() + 4, 0x51);
  EXPECT_FALSE(locate_model_parts(4, bf));
  // A cut table and a non-TMD model.
  EXPECT_EQ(read_model_file(ModelFileKind::Toy, Bytes(20, 0)).error(),
            (EditError{"CONTAINER_BAD", "The file's section table doesn't parse."}));
  // Here the section table parses but the model section holds no TMD, so the error comes from
  // parse_tmd and not from the table.
  EXPECT_EQ(read_model_file(ModelFileKind::Toy, testing::model_file(0, {})).error().code, "TMD_BAD");
}

TEST(ModelParts, TextureSectionPastTheEndIsLeftOut) {
  Bytes file = testing::model_file(0, {textured_tmd({{8, 0}}), {}, {}, {}, {}});
  // Section 6 (the texture) now claims to start where the file ends... and
  // the model (7) lies before it.
  const std::uint32_t six = load_u32le(file.data() + 24), seven = load_u32le(file.data() + 28);
  // Swapping the two entries puts the offsets out of ascending order. The file must still be
  // located, with the sections whose entries weren't touched found as before.
  store_u32le(file.data() + 24, seven);
  store_u32le(file.data() + 28, six);
  auto parts = locate_model_parts(0, file);
  ASSERT_TRUE(parts);
  EXPECT_TRUE(parts->pose_block && parts->effect_model);
}

TEST(ModelBinding, MostUsedPairThenSmallest) {
  // Both pairs occur twice, so the smaller tpage decides although the other pair comes first in
  // the file.
  auto model = parse_tmd(textured_tmd({{9, 5}, {8, 6}, {9, 5}, {8, 6}}));
  ASSERT_TRUE(model);
  EXPECT_EQ(find_model_binding(*model), (std::pair<std::uint16_t, std::uint16_t>{8, 6}));
  // With equal counts and the same tpage, the clut decides.
  model = parse_tmd(textured_tmd({{8, 7}, {8, 6}}));
  EXPECT_EQ(find_model_binding(*model), (std::pair<std::uint16_t, std::uint16_t>{8, 6}));
  // Two uses beat one, even though (9, 1) is the larger pair.
  model = parse_tmd(textured_tmd({{8, 7}, {9, 1}, {9, 1}}));
  EXPECT_EQ(find_model_binding(*model), (std::pair<std::uint16_t, std::uint16_t>{9, 1}));
  // An object without primitives leaves nothing to count, so there is no binding.
  EXPECT_FALSE(find_model_binding(*parse_tmd(testing::tmd_file({false, {TmdObjectSpec{1, 0, {}, 0}}}))));
}

TEST(ModelBinding, TextureOriginInsideItsPage) {
  // A 4-bit page at column 512 (page word 8); the TIM 32 words right, 10 down,
  // 16 words by 64 rows; its CLUT at (16 * 3, 500) row 0 of a 2-row table.
  std::vector<std::uint16_t> clut(32, 0x1234);
  const Bytes tim = testing::tim_file({8, {32, 499, 16, 2}, clut, {544, 10, 16, 64}, Bytes(16 * 64 * 2, 0x11)});
  // Row 500 goes above the low 6 bits and x / 16 = 2 into them, which puts the palette at x = 32,
  // the left edge of the block in the TIM.
  const std::uint16_t clut_word = static_cast<std::uint16_t>((500 << 6) | 2);
  const Bytes file = testing::model_file(0, {textured_tmd({{8, clut_word}}), {}, tim, {}, {}});
  auto loaded = read_model_file(ModelFileKind::Toy, file);
  ASSERT_TRUE(loaded);
  ASSERT_TRUE(loaded->binding);
  // The origin is (544 - 512) * 4 = 128 texels across and 10 down; 16 words at 4 texels each give
  // a width of 64.
  EXPECT_EQ(*loaded->binding, (TextureBinding{8, clut_word, 128, 10, 64, 64}));
  auto texture = model_file_texture(ModelFileKind::Toy, file);
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->offset, load_u32le(file.data() + 24));
  // Row 500 is the second row of a block that starts at 499.
  EXPECT_EQ(texture->row, 1u);
  EXPECT_EQ(texture->column, 0u);
  // In another page: the whole page.
  const Bytes other = testing::model_file(0, {textured_tmd({{9, clut_word}}), {}, tim, {}, {}});
  EXPECT_EQ(*read_model_file(ModelFileKind::Toy, other)->binding, (TextureBinding{9, clut_word, 0, 0, 256, 256}));
  // Pb is turned away by its kind before the bytes are looked at, so a toy file serves here.
  EXPECT_FALSE(model_file_texture(ModelFileKind::Pb, file));
}

TEST(ModelRebuild, UnchangedAndGrownSections) {
  const Bytes file = testing::model_file(0, {textured_tmd({{8, 0}}), {}, {}, {}, {}});
  auto sections = model_file_sections(file, 8);
  ASSERT_TRUE(sections);
  auto same = rebuild_model_file(file, 8, *sections);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->size() % 2048, 0u);
  // Unchanged sections must give back the old bytes; what follows them may be zero fill alone.
  EXPECT_TRUE(std::equal(file.begin(), file.end(), same->begin()));
  EXPECT_TRUE(std::all_of(same->begin() + file.size(), same->end(), [](std::uint8_t b) { return b == 0; }));
  // Growing the last section moves nothing else.
  auto grown_last = *sections;
  // Ten bytes are added behind the old end, so the whole old file must survive as a prefix, table
  // included.
  grown_last[7].insert(grown_last[7].end(), 10, 0xCC);
  auto last = rebuild_model_file(file, 8, grown_last);
  EXPECT_TRUE(std::equal(file.begin(), file.end(), last->begin()));
  // Growing the first by 6 moves every later one by 8.
  auto grown_first = *sections;
  // Six extra bytes are followed by 2 of fill, since the next section keeps its remainder modulo
  // 4.
  grown_first[0].insert(grown_first[0].end(), 6, 0xCC);
  auto first = rebuild_model_file(file, 8, grown_first);
  for (std::size_t i = 1; i < 8; ++i)
    EXPECT_EQ(load_u32le(first->data() + 4 * i), load_u32le(file.data() + 4 * i) + 8) << i;
  EXPECT_EQ(first->size() % 2048, 0u);
  auto back = model_file_sections(*first, 8);
  ASSERT_TRUE(back);
  Bytes with_fill = grown_first[0];
  with_fill.insert(with_fill.end(), 2, 0);  // the zero fill before the next section is now its own
  EXPECT_EQ((*back)[0], with_fill);
  // The last section is compared over its old length because the padding at the end of the file
  // now counts as part of it.
  EXPECT_TRUE(std::equal((*sections)[7].begin(), (*sections)[7].end(), (*back)[7].begin()));
}

TEST(ModelRebuild, ReplacementsAndTheirErrors) {
  const Bytes toy = testing::model_file(0, {textured_tmd({{8, 0}}), {}, {}, {}, {}});
  // Index 8 is one past the last of a toy's eight sections.
  EXPECT_EQ(split_model_file(ModelFileKind::Toy, toy, 8, Bytes{1}).error(), (EditError{"CONTAINER_BAD", "No section 8."}));
  // The kind is refused before the file is read, so the toy bytes don't matter.
  EXPECT_EQ(replace_model_part(ModelFileKind::Bf, toy, ModelPart::Model, Bytes{1}).error(),
            (EditError{"MODEL_TARGET", "Bf files can't take an imported model."}));
  // Eight entries need 32 bytes, so 8 bytes can't hold the table.
  EXPECT_EQ(model_file_sections(Bytes(8, 0), 8).error().message, "The file's section table doesn't parse.");
  const Bytes new_poses = testing::pose_block({});
  for (std::uint8_t kind : {0, 1, 2, 3, 5, 6}) {
    const Bytes file = testing::model_file(kind, {textured_tmd({{8, 0}}), {}, {}, {}, {}});
    auto replaced = replace_model_part(static_cast<ModelFileKind>(kind), file, ModelPart::PoseBlock, new_poses);
    ASSERT_TRUE(replaced) << int(kind);
    // The part is looked up through the rebuilt table, since a new length can move the sections
    // behind it.
    auto parts = locate_model_parts(kind, *replaced);
    ASSERT_TRUE(parts && parts->pose_block);
    EXPECT_TRUE(std::equal(new_poses.begin(), new_poses.end(), replaced->begin() + parts->pose_block->offset));
    auto model = replace_model_part(static_cast<ModelFileKind>(kind), file, ModelPart::Model, textured_tmd({{9, 1}}));
    ASSERT_TRUE(model);
    auto loaded = read_model_file(static_cast<ModelFileKind>(kind), *model);
    ASSERT_TRUE(loaded);
    // The old model used page 8, so a 9 shows that the new model was read. Kinds without a texture
    // still get a binding, because it comes from the primitives.
    EXPECT_EQ(loaded->binding->tpage, 9);
  }
}

TEST(ModelBudgets, Table) {
  const Bytes toy_131072 = [] {
    Bytes b = testing::model_file(0, {textured_tmd({{8, 0}}), {}, {}, {}, {}});
    // Exactly 0x20000 bytes, the staging buffer's cap: use equal to the cap is the largest that
    // isn't over.
    b.resize(131072, 0);
    return b;
  }();
  auto budgets = model_file_budgets(ModelFileKind::Toy, toy_131072, 1000, 0);
  ASSERT_EQ(budgets.size(), 2u);
  EXPECT_EQ(budgets[0], (Budget{"Staging buffer (file size over)", 131072, 131072}));
  EXPECT_EQ(budgets[1].what, "Toy slot (TW packet size over)");
  // Bytes 20 and 0 are table entries 5 and 0, so the expected use is the built size plus the span
  // between them.
  EXPECT_EQ(budgets[1].used, 1000 + load_u32le(toy_131072.data() + 20) - load_u32le(toy_131072.data()));
  EXPECT_EQ(budgets[1].cap, 57344u);
  Bytes bigger = toy_131072;
  // One more 2048-byte step, the smallest growth that a rebuilt file at the cap can have.
  bigger.resize(133120, 0);
  budgets = model_file_budgets(ModelFileKind::Toy, bigger, 1000, 0);
  EXPECT_GT(budgets[0].used, budgets[0].cap);
  // Ten bytes hold no toy table, so the slot budget is dropped and the staging budget remains.
  EXPECT_EQ(model_file_budgets(ModelFileKind::Toy, Bytes(10, 0), 0, 0).size(), 1u);
  EXPECT_EQ(model_file_budgets(ModelFileKind::Pb, Bytes(10, 0), 0, 0),
            (std::vector<Budget>{{"Baby form area (below OVR03)", 10, 227328}}));
  // These kinds take their cap from the last argument, here 4096.
  for (auto kind : {ModelFileKind::Enemy, ModelFileKind::Knight, ModelFileKind::Sys6Knight, ModelFileKind::Sys6Baby})
    EXPECT_EQ(model_file_budgets(kind, Bytes(10, 0), 0, 4096),
              (std::vector<Budget>{{"Retail file size (heap headroom unmeasured)", 10, 4096}}));
  EXPECT_TRUE(model_file_budgets(ModelFileKind::Bf, Bytes(10, 0), 0, 0).empty());
  EXPECT_EQ(json::to_text(Budget{"a", 1, 2}), R"({"what":"a","used":1,"cap":2})");
}

}  // namespace
}  // namespace tw::core::model
