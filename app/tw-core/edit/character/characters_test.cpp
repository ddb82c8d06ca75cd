/*
 * Builds NPC packs in memory, writes characters and freed blocks into them with
 * add_characters_to_pack, and checks that diff_pack_characters gives back the same characters, the
 * same freed blocks and the original bytes. The written format is also read without that reader,
 * through raw_character and fixed offsets, so a mistake shared by writer and reader would still
 * show. Other tests pin the refusals and their sentences, bend single bytes of a written pack, and
 * feed in packs whose own bytes resemble the editor's tags.
 */
#include "tw-core/edit/character/characters.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "tw-core/testing/containers.hpp"
#include "tw-core/testing/pack_builder.hpp"

namespace tw::core::edit::character {
namespace {

using testing::PackActor;
using testing::PackSpec;

// A TMD whose work-bytes figure is 120 + 16 × vertices + 8 × normals (two
// empty-primitive objects).
Bytes model_of_work(std::uint32_t vertices, std::uint32_t normals) {
  // The second, empty object adds only to the constant part of the figure, so a limit can be hit
  // exactly by choosing the two counts. With 4 vertices and 2 normals the figure is 120 + 64 + 16
  // = 200.
  testing::TmdSpec spec;
  spec.objects.push_back({vertices, normals, {}, 0});
  spec.objects.push_back({0, 0, {}, 0});
  return testing::tmd_file(spec);
}
Bytes small_model() { return model_of_work(4, 2); }

// All models are identical, while pose block i is filled with the byte 0x30 + i, so one pose block
// can be searched for in the finished pack. Three actors wear model 0, and a fourth wears model 1
// when there is one.
PackSpec retail_spec(std::size_t models, std::size_t pose_sets) {
  PackSpec spec;
  for (std::size_t i = 0; i < models; ++i) spec.models.push_back(small_model());
  for (std::size_t i = 0; i < pose_sets; ++i) {
    spec.pose_blocks.push_back(Bytes(24, static_cast<std::uint8_t>(0x30 + i)));
    spec.pose_sets.push_back({{static_cast<std::uint16_t>(i), 1}, {2}});
  }
  spec.texts = {Bytes{'H', 'i'}};
  spec.programs = {Bytes{0x00}};
  PackActor a;
  a.program = 0;
  a.model = 0;
  // 0xFF marks an actor without poses, needed when the spec has no pose set to point at.
  a.pose_set = pose_sets > 0 ? 0 : 0xFF;
  spec.actors = {a, a, a};
  if (models > 1) {
    PackActor b = a;
    b.model = 1;
    b.pose_set = pose_sets > 1 ? 1 : 0xFF;
    spec.actors.push_back(b);
  }
  return spec;
}

// Both helpers use a small model and non-zero flags, so a lost flags field shows up in the
// comparison. The animated one sets bit 13 and has two animations, of three steps and one step.
AddedCharacter still(std::string label) { return {std::move(label), small_model(), {}, std::nullopt, 0x0100}; }
AddedCharacter animated(std::string label) {
  return {std::move(label), small_model(), {{3, 4, 5}, {6}}, Bytes(36, 0x77), 0x2001};
}

// Reads a character out of the pack by the format alone: its table entry,
// the 20-byte header before it and the label before that.
struct RawCharacter {
  std::string tag;
  std::uint32_t model_len = 0, base_len = 0;
  std::uint16_t pose_index = 0, label_len = 0, flags = 0;
  std::string label;
  Bytes model;
};
// The entry must belong to an added character, since the offsets before the model are taken on
// trust. Table entries are 4 bytes each from offset 8, so entry 2 is read at byte 16.
RawCharacter raw_character(const Bytes& pack, std::size_t entry) {
  RawCharacter r;
  std::uint32_t w = 0;
  std::memcpy(&w, pack.data() + 8 + 4 * entry, 4);
  const std::uint8_t* h = pack.data() + w - 20;
  r.tag.assign(reinterpret_cast<const char*>(h), 4);
  std::memcpy(&r.model_len, h + 4, 4);
  std::memcpy(&r.base_len, h + 8, 4);
  std::memcpy(&r.pose_index, h + 12, 2);
  std::memcpy(&r.label_len, h + 14, 2);
  std::memcpy(&r.flags, h + 16, 2);
  // The label is padded to a multiple of four but its length is stored unpadded. "Pim" has length
  // 3 and takes 4 bytes, so it starts 24 bytes before the model.
  const std::size_t label_at = w - 20 - ((r.label_len + 3u) & ~3u);
  r.label.assign(reinterpret_cast<const char*>(pack.data() + label_at), r.label_len);
  r.model.assign(pack.begin() + w, pack.begin() + w + r.model_len);
  return r;
}

TEST(Characters, BringThenTakeOutGivesTheSamePack) {
  struct Case {
    const char* what;
    std::size_t models, poses;
    std::vector<AddedCharacter> characters;
    FreedBlocks freed;
  };
  const Case cases[] = {
      {"nothing", 2, 2, {}, {}},
      {"one still character", 2, 2, {still("Pim")}, {}},
      {"only the second animated", 2, 2, {still("Pim"), animated("Rook")}, {}},
      {"the same character twice", 2, 1, {animated("Rook"), animated("Rook")}, {}},
      {"only freeing", 2, 2, {}, {{1}, {1}}},
      {"freeing and a character", 3, 2, {animated("Ash")}, {{0, 2}, {0}}},
      {"no pose sets at all", 1, 0, {still("Pim")}, {{0}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Padded and unpadded retail packs both have to come back at their exact length, so the reader
    // can't simply assume that a base ends on a sector boundary.
    for (bool padded : {true, false}) {
      PackSpec spec = retail_spec(c.models, c.poses);
      spec.pad_to_sector = padded;
      const Bytes retail = testing::build_npc_pack(spec).bytes;
      auto out = add_characters_to_pack(retail, retail, c.characters, c.freed);
      ASSERT_TRUE(out.has_value()) << out.error().message;
      // An empty edit must return the base untouched, without rounding up to a sector. The size
      // check below would not suit an unpadded pack here, and there is no header to read.
      if (c.characters.empty() && c.freed == FreedBlocks{}) {
        EXPECT_EQ(*out, retail);
        continue;
      }
      EXPECT_EQ(out->size() % 2048, 0u);
      EXPECT_GE(out->size(), retail.size());
      auto back = diff_pack_characters(retail, *out);
      ASSERT_TRUE(back.has_value()) << back.error().message;
      EXPECT_EQ(back->base, retail);
      EXPECT_EQ(back->characters, c.characters);
      EXPECT_EQ(back->freed, c.freed);
      // The format, read directly: each character's entry follows the retail
      // models and points just past its "TWch" header and label.
      std::uint16_t k = 0;
      for (std::size_t i = 0; i < c.characters.size(); ++i) {
        const RawCharacter raw = raw_character(*out, c.models + i);
        EXPECT_EQ(raw.tag, "TWch");
        EXPECT_EQ(raw.label, c.characters[i].label);
        EXPECT_EQ(raw.model, c.characters[i].model);
        // The header records the full length of the base, with any sector padding it has, not the
        // point where its data ends.
        EXPECT_EQ(raw.base_len, retail.size());
        EXPECT_EQ(raw.flags, c.characters[i].flags);
        // The stored index counts animated characters only, from zero, and is not the pack's pose
        // set number. For a still Pim followed by an animated Rook the values are 0xFFFF and 0,
        // even with two retail pose sets. The counter moves only when the character has poses.
        EXPECT_EQ(raw.pose_index, c.characters[i].poses ? k++ : 0xFFFF);
      }
    }
  }
}

TEST(Characters, FreedEntriesLeadToTheEmptyModel) {
  const Bytes retail = testing::build_npc_pack(retail_spec(2, 2)).bytes;
  auto out = add_characters_to_pack(retail, retail, {}, {{1}, {0}});
  ASSERT_TRUE(out.has_value()) << out.error().message;
  std::uint32_t model = 0, poses = 0;
  // Pose entries follow the model entries in the same table. With two models, model 1 is entry 1
  // at byte 12 and pose block 0 is entry 2 at byte 16.
  std::memcpy(&model, out->data() + 8 + 4 * 1, 4);
  std::memcpy(&poses, out->data() + 8 + 4 * 2, 4);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out->data() + model - 24), 4), "TWfr");
  // The empty pose block directly follows the empty model, whose ten words take 40 bytes.
  EXPECT_EQ(poses, model + 40);
  // A TMD with one object that has no vertices, normals or primitives. Its three offsets count
  // from the object table, so 28 points just past the single 28-byte object entry.
  const std::uint32_t empty[] = {0x41, 0, 1, 28, 0, 28, 0, 28, 0, 0};
  EXPECT_EQ(std::memcmp(out->data() + model, empty, sizeof empty), 0);
  // The freed blocks' bytes are gone from the pack.
  const Bytes block(24, 0x30);
  // Only the pose block is searched for. The freed model has the same bytes as model 0, which
  // stays in the pack, so a search for it would still find a match.
  EXPECT_EQ(std::search(out->begin(), out->end(), block.begin(), block.end()), out->end());
}

TEST(Characters, LimitsAndTheirSentences) {
  const Bytes retail = testing::build_npc_pack(retail_spec(2, 2)).bytes;
  // One model below the limit of 48 and exactly at the limit of 16 pose sets, so one pack serves
  // both the last character that fits and the first that doesn't.
  PackSpec many = retail_spec(47, 16);
  const Bytes full = testing::build_npc_pack(many).bytes;
  auto with_model = [](Bytes model, std::uint16_t flags) {
    AddedCharacter c = still("M");
    c.model = std::move(model);
    c.flags = flags;
    return c;
  };
  auto with_anims = [](std::vector<Animation> anims) {
    AddedCharacter c = animated("A");
    c.animations = std::move(anims);
    return c;
  };
  // 120 + 16 × 1432 + 8 = 23040; 8 more fails; a big model takes two slots.
  const Bytes at_cap = model_of_work(1432, 1), past_cap = model_of_work(1432, 2);
  // Two slots are 46080 bytes: 120 + 16 × 2872 + 8 lands exactly there, and one more normal gives
  // 46088.
  const Bytes big_at_cap = model_of_work(2872, 1), big_past = model_of_work(2872, 2);
  struct Case {
    const char* what;
    const Bytes* retail;
    std::vector<AddedCharacter> characters;
    FreedBlocks freed;
    std::string code, message;  // empty: passes
  };
  // Characters and animations are numbered from zero in the messages, which is why the oversized
  // model placed second is reported as character 1. A model that can't be parsed has the build
  // size 0xFFFFFFFF, so it is refused by the budget check and needs no code of its own.
  const Case cases[] = {
      {"a model of exactly one slot", &retail, {with_model(at_cap, 0)}, {}, "", ""},
      {"one slot and 8 bytes", &retail, {still("x"), with_model(past_cap, 0)}, {}, "CHARACTER_BUDGET",
       "Character 1's model builds 23048 B; a packet slot takes 23040 B."},
      {"a big model of two slots", &retail, {with_model(big_at_cap, 0x2000)}, {}, "", ""},
      {"a big model past two slots", &retail, {with_model(big_past, 0x2000)}, {}, "CHARACTER_BUDGET",
       "Character 0's model builds 46088 B; a packet slot takes 23040 B (two for a big model)."},
      {"a model that does not parse", &retail, {with_model(Bytes{1, 2, 3}, 0)}, {}, "CHARACTER_BUDGET",
       "Character 0's model builds 4294967295 B; a packet slot takes 23040 B."},
      {"poses without animations", &retail, {with_anims({})}, {}, "CHARACTER_NO_ANIMS",
       "Character 0 has poses but no animations."},
      {"an empty animation", &retail, {with_anims({{1}, {}})}, {}, "CHARACTER_ANIMS",
       "Character 0's animation 1 needs 1–255 steps."},
      {"256 steps", &retail, {with_anims({Animation(256, 1)})}, {}, "CHARACTER_ANIMS",
       "Character 0's animation 0 needs 1–255 steps."},
      {"255 steps", &retail, {with_anims({Animation(255, 1)})}, {}, "", ""},
      {"a freed model past retail", &retail, {}, {{2}, {}}, "FREED_RANGE",
       "A freed model or pose block isn't one of the pack's."},
      {"47 models take one more", &full, {still("a")}, {}, "", ""},
      {"47 models refuse two", &full, {still("a"), still("b")}, {}, "CHARACTER_MODELS",
       "The pack has 47 models; the game's table takes 48, so 1 more fit."},
      {"16 pose sets refuse an animated one", &full, {animated("a")}, {}, "CHARACTER_POSE_BLOCKS",
       "The pack has 16 pose sets; the game's table takes 16, so 0 more animated characters fit."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto out = add_characters_to_pack(*c.retail, *c.retail, c.characters, c.freed);
    if (c.code.empty()) {
      ASSERT_TRUE(out.has_value()) << out.error().message;
      auto back = diff_pack_characters(*c.retail, *out);
      ASSERT_TRUE(back.has_value());
      EXPECT_EQ(back->characters, c.characters);
    } else {
      ASSERT_FALSE(out.has_value());
      // Code and sentence are compared together, so rewording a message means changing the table
      // above as well.
      EXPECT_EQ(out.error(), EditError(c.code, c.message));
    }
  }
}

TEST(Characters, PackCapCountsTheGapAndNeverShrinksBelowRetail) {
  // A pack whose data ends in a model block that itself ends in zeros keeps
  // those zeros: they belong to the block, not to the padding.
  PackSpec spec = retail_spec(1, 0);
  Bytes zero_tail = small_model();
  zero_tail.resize(zero_tail.size() + 32, 0);
  spec.models = {zero_tail};
  const auto built = testing::build_npc_pack(spec);
  // The bound is the length of the model before the 32 zeros were appended, counted from where the
  // builder placed the block.
  EXPECT_GE(pack_data_end(built.bytes), built.block_offsets[0] + small_model().size());

  // Too big: a character whose model nearly fills the loader's cap.
  AddedCharacter huge = still("big");
  // The cap is 98 × 2048 = 200704 bytes, so this model alone would fit with 104 to spare. The
  // pack's own data, the gap, the label and the header push it over. Its build size stays small,
  // so the budget check doesn't refuse it first.
  huge.model.resize(200600, 0x55);  // bytes after the TMD's tables weigh nothing in its build size
  auto out = add_characters_to_pack(built.bytes, built.bytes, {huge}, {});
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().code, "NPC_CAP");
  EXPECT_NE(out.error().message.find("the loader takes 98 ("), std::string::npos);
}

TEST(Characters, DamagedCharactersReadAsLost) {
  const Bytes retail = testing::build_npc_pack(retail_spec(2, 2)).bytes;
  auto out = add_characters_to_pack(retail, retail, {animated("Rook")}, {});
  ASSERT_TRUE(out.has_value());
  std::uint32_t model = 0, poses = 0;
  std::memcpy(&model, out->data() + 8 + 4 * 2, 4);
  // The added model is entry 2 and shifts the pose entries up by one. The two retail pose blocks
  // become entries 3 and 4, and the added one is entry 5.
  std::memcpy(&poses, out->data() + 8 + 4 * 5, 4);
  struct Case {
    const char* what;
    std::size_t at;
  };
  // The character header starts 20 bytes before its model and the pose header 8 bytes before its
  // block, so each offset hits the first byte of a tag.
  const Case cases[] = {{"the character tag", model - 20}, {"the pose tag", poses - 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bent = *out;
    bent[c.at] ^= 0xFF;
    auto back = diff_pack_characters(retail, bent);
    ASSERT_FALSE(back.has_value());
    EXPECT_EQ(back.error(), EditError("CHARACTER_LOST",
                                      "An added character's or freed model's header is missing; revert the pack."));
  }
  // Fewer models than retail.
  const Bytes smaller = testing::build_npc_pack(retail_spec(1, 2)).bytes;
  // Added characters can only raise the model count, so a project with one model against two in
  // retail can't be based on that pack.
  auto fewer = diff_pack_characters(retail, smaller);
  ASSERT_FALSE(fewer.has_value());
  EXPECT_EQ(fewer.error().code, "CHARACTER_BASE");
}

// A freed-models record whose pack tables give a base with fewer models than
// retail (found by fuzzing): the pack reads as damaged, never as a base that
// its own reader then refuses.
TEST(Characters, AFreedRecordThatLeavesTooFewModelsReadsAsLost) {
  static const char kPack[] =
      "\x18\x00\x00\x00\x44\x00\x00\x00\xcc\x00\x00\x00\x4c\x01\x00\x00\xcc\x01\x00\xfe\x7f\x60\x00\x00"
      "\x02\x00\x02\x00\x00\x64\x00\x00\x0c\x00\x00\x00\x14\x00\x00\x32\x1c\x11\x00\x00\x00\x00\x00\x00"
      "\x23\x26\xe9\x07\x00\x00\x00\x00\x00\x00\x00\x00\x01\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00"
      "\x00\x00\x00\xfd\xff\x00\x01\x01\x80\x00\x00\x00\x00\x00\x00\x00\x00\x03\x00\x00\x00\x7c\x00\x00"
      "\x00\x0a\x00\x00\x80\x00\x00\x00\x00\x00\x00\x00\x40\x00\x00\x00\x0b\x00\x01\x01\x80\x00\x00\x00"
      "\x00\x00\x00\x00\x00\x00\x00\x00\xfd\xff\xff\xff\xff\xff\xff\x7f\x00\xd1\x02\x00\x00\x00\x4c\x00"
      "\x00\x00\xff\xff\xff\xff\xff\xff\xff\x00\x00\x00\x22\x22\x22\x22\x22\x22\x22\x22\x22\x22\x22\x22"
      "\x22\x22\x22\x22\x22\x22\x22\x22\x22\x22\x22\x22\x54\x57\x66\x72\x22\x22\x00\x00\x00\x44\x00\x00"
      "\x00\xcc\x00\x00\x00\x4c\x01\x00\x00\xcc\x01\x00\xfe\x7f\x60\x00\x00\x02\x00\x02\x00\x00\x64\x00"
      "\x00\x0c\x00\x00\x00\x14\x00\x00\x32\x1c\x11\x00\x00\x00\x00\x00\x00\x23\x26\xe9\x07\x00\x00\x00"
      "\x00\x00\x00\x00\x00\x01\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xfd\xff\x00\x01"
      "\x01\x80\x00\x00\x00\x00\x00\x00\x00\x00\x03\x00\x00\x00\x7c\x00\x00\x00\x0a\x00\x00\x80\x00\x00"
      "\x00\x00\x00\x00\x00\x40\x00\x00\x00\x0b\x00\x01\x01\x80\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
      "\x00\xfd\xff\xff\xff\xff\xff\xff\x7f\x00\xd1\x02\x00\x00\x00\x4c\x00\x00\x00\xff\xff\xff\xff\xff"
      "\xff\xff\x00\x00\x00\x22\x22\x22\x22\x22\x22\x22\x22\x22\x22\x22\x22\x22\x22\x22\x22\x22\x22\x22"
      "\x22\x22\x22\x22\x22\x54\x57\x66\x22\x22\x22\x22\x22\x22\x31\x22\x22\x22\x22\x22\x22\x22\x22\x22"
      "\x22\x22";
  const Bytes retail = testing::sample_npc_packs().front().second;
  // The length comes from the array because the data holds zero bytes, and the subtraction drops
  // the terminator the literal adds.
  const Bytes project(kPack, kPack + sizeof kPack - 1);
  auto got = diff_pack_characters(retail, project);
  // Two outcomes are accepted: a refusal as lost, or a result that the writer takes and that reads
  // back to the same base.
  if (!got) {
    EXPECT_EQ(got.error().code, "CHARACTER_LOST");
    return;
  }
  auto again = add_characters_to_pack(retail, got->base, got->characters, got->freed);
  ASSERT_TRUE(again.has_value()) << again.error().message;
  auto back = diff_pack_characters(retail, *again);
  ASSERT_TRUE(back.has_value()) << back.error().message;
  EXPECT_EQ(back->base, got->base);
}

// A retail pack whose own bytes carry a freed-record tag where a record would
// stand (24 or 64 bytes before a block): the pack as retail has it holds
// nothing brought in, so every comparison with retail reads it as unedited.
TEST(Characters, APackEqualToRetailHoldsNothingEvenWithAStrayFreedTag) {
  const testing::BuiltPack built = testing::dialogue_pack();
  // A freed record's tag stands 24 bytes before the empty model, and so 24 + 40 = 64 bytes before
  // the empty pose block. Both distances are tried because a table entry could be mistaken for
  // either one.
  for (const std::uint32_t back : {24u, 64u}) {
    SCOPED_TRACE(back);
    Bytes retail = built.bytes;
    const std::uint32_t block = built.block_offsets.at(0);
    // Both values are unsigned, so a block too near the start would wrap the offset around.
    ASSERT_GE(block, back);
    std::memcpy(retail.data() + block - back, "TWfr", 4);
    auto got = diff_pack_characters(retail, retail);
    ASSERT_TRUE(got.has_value()) << got.error().message;
    EXPECT_TRUE(got->characters.empty());
    EXPECT_TRUE(got->freed.models.empty());
    EXPECT_TRUE(got->freed.poses.empty());
    EXPECT_EQ(got->base, retail);
  }
}

}  // namespace
}  // namespace tw::core::edit::character
