/*
 * Checks ladder rules, added actors and removals at two levels: the functions that accept or
 * refuse an edit, and the bytes that carry it in a pack. The refusal tests are tables of cases run
 * through expect_result. The byte tests build a retail pack and a project pack from nearly the
 * same spec, then expect the readers to recover the edit by comparing the two. Most of them rely
 * on the slot order of retail_spec(): people first, then a chest, a spot and smoke.
 */
#include <gtest/gtest.h>

#include "tw-core/edit/placement/added_actors.hpp"
#include "tw-core/edit/placement/ladders.hpp"
#include "tw-core/edit/placement/removals.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/testing/pack_builder.hpp"

namespace tw::core::edit::placement {
namespace {

using testing::PackActor;
using testing::PackSpec;
using Words = std::vector<std::uint16_t>;

struct Expect {
  const char* code;     // "" = passes
  const char* message;  // checked when not null
};

// An ASSERT here leaves only this helper, so a table loop goes on to its next case after a
// failure. The SCOPED_TRACE index in the loops tells which case failed.
void expect_result(const EditResult<void>& r, const Expect& e) {
  if (std::string_view(e.code).empty()) {
    EXPECT_TRUE(r.has_value()) << r.error().code << ": " << r.error().message;
    return;
  }
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().code, e.code);
  if (e.message) {
    EXPECT_EQ(r.error().message, e.message);
  }
}

TEST(Ladders, RungChecks) {
  struct Case {
    LadderRung rung;
    bool last;
    Expect expect;
  };
  // x, h, z and dir, then a 0 that ends the walk at once.
  const Words place = {10, 0, 20, 1024, 0};
  // Conditions are tried at the edges of their ranges: 511 and 1000 pass, 512 and 999 don't, and
  // 4096 needs a thirteenth bit. Zero is allowed on the last branch alone, which must have it. A
  // body needs four place words, or five when it opens with 10000, while 0x7FFF stands by itself.
  // A word with top nibble A is refused where it would read as the start of another branch.
  const Case cases[] = {
      {{0, place}, true, {"", nullptr}},
      {{5, place}, true,
       {"LADDER_NO_FALLBACK", "The last branch is where the actor stands otherwise; it can't have a condition."}},
      {{0, place}, false,
       {"LADDER_EARLY_ALWAYS",
        "Only the last branch can be unconditional: the game stops at the first one that holds."}},
      {{511, place}, false, {"", nullptr}},
      {{1000, place}, false, {"", nullptr}},
      {{512, place}, false, {"LADDER_COND", "Condition 512 never holds in game (flags are 1–511, items 1000 and up)."}},
      {{999, place}, false, {"LADDER_COND", "Condition 999 never holds in game (flags are 1–511, items 1000 and up)."}},
      {{4096, place}, false, {"LADDER_COND", "Condition 4096 doesn't fit the 12-bit condition word."}},
      {{0, {10000, 1, 2, 3}}, true, {"LADDER_WORDS", "Branch 1 has no body the game reads."}},
      {{0, {10000, 1, 2, 3, 4}}, true, {"", nullptr}},
      {{0, {0x7FFF}}, true, {"", nullptr}},
      {{0, {1, 2, 3}}, true, {"LADDER_WORDS", "Branch 1 has no body the game reads."}},
      {{0, {0xA001, 2, 3, 4}}, true, {"LADDER_WORDS", "Branch 1 has no body the game reads."}},
      {{0, {}}, true, {"LADDER_WORDS", "Branch 1 has no body the game reads."}},
      {{7, {1, 2, 3, 4, 0xA005}}, false, {"LADDER_WORDS", "Branch 3 has no body the game reads."}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    // Messages count branches from 1. The last case passes index 2 to get "Branch 3"; the others
    // pass 0 and get "Branch 1".
    expect_result(check_ladder_rung(i == std::size(cases) - 1 ? 2 : 0, cases[i].rung, cases[i].last), cases[i].expect);
  }
}

TEST(Ladders, WalkWords) {
  // The stop word counts toward the length: 59 steps and a stop make 60 words, the longest walk
  // allowed, and 60 steps and a stop make 61.
  Words sixty(59, 0x2005);
  sixty.push_back(0);
  Words sixty_one(60, 0x2005);
  sixty_one.push_back(0);
  struct Case {
    Words walk;
    Expect expect;
  };
  // A walk must end in 0000, 4000 or Bnnn, and 0000 may not come earlier. The low 12 bits of a
  // 2nnn word are its step count, so 0x2100 asks for 256 steps, one more than the game can count.
  const Case cases[] = {
      {{0x2005, 0x0000}, {"", nullptr}},
      {{0x2005, 0x4000}, {"", nullptr}},
      {{0x3001, 0xB012}, {"", nullptr}},
      {sixty, {"", nullptr}},
      {sixty_one, {"WALK_WORDS", "A walk has 1 to 60 words; this one has 61."}},
      {{}, {"WALK_WORDS", "A walk has 1 to 60 words; this one has 0."}},
      {{0x2100}, {"WALK_WORDS", "Word 1 walks 256 steps; the game counts at most 255 a word, so it would never stop."}},
      {{0x0000, 0x2005}, {"WALK_WORDS", "Word 1 (0000) ends the walk, so the words after it never run."}},
      {{0x2001, 0x4001}, {"WALK_WORDS", "Word 2 (4001): a loop back to the start is written 4000."}},
      {{0xA00C, 0x0000}, {"WALK_WORDS", "Word 1 (A00C) is a branch condition, not a walk word."}},
      {{0x2005, 0x3000}, {"WALK_WORDS", "A walk ends with a stop (0000), a loop (4000) or a re-place (Bnnn)."}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    expect_result(walk_word_error(cases[i].walk), cases[i].expect);
  }
}

TEST(Ladders, EditedLadderAndBlobWords) {
  // Words are little-endian. The total counts condition words and bodies but not the four header
  // words: A00C with its five body words makes 6, A000 with 7FFF makes 2. The whole block is 24
  // bytes.
  const Bytes ladder = encode_edited_ladder(7, {{12, {1, 2, 3, 4, 0}}, {0, {0x7FFF}}});
  // 0x5054, slot, word total (6 + 2), 0, rungs, one pad word.
  const Bytes want = {0x54, 0x50, 7, 0, 8, 0, 0, 0, 0x0C, 0xA0, 1, 0, 2, 0, 3, 0, 4, 0, 0, 0, 0x00, 0xA0, 0xFF, 0x7F};
  EXPECT_EQ(ladder, want);

  // Each field gets a value of its own, so two swapped words would show. With no rungs or walk the
  // blob is a single unconditional branch, A000, x, h, z, dir, 0, followed by the tag 0x5457, the
  // source as 0x8003 and the note. An x of -5 is stored as 0xFFFB.
  AddedActor a;
  a.source = 3;
  a.x = -5;
  a.h = 2;
  a.z = 7;
  a.dir = 4095;
  a.note = 9;
  const Bytes blob = encode_added_placement(a);
  const Bytes blob_want = {0x00, 0xA0, 0xFB, 0xFF, 2, 0, 7, 0, 0xFF, 0x0F, 0, 0, 0x57, 0x54, 0x03, 0x80, 9, 0};
  EXPECT_EQ(Bytes(blob.begin(), blob.begin() + 18), blob_want);
  // Nine words take 18 bytes, and the blob is filled up to 20, a multiple of four. The filler's
  // value isn't checked.
  EXPECT_EQ(blob.size(), 20u);
}

// added_actor_rungs turns an actor into a full ladder with its fallback branch, and
// apply_added_actor_ladder takes such a ladder apart again. The three actors cover the fallbacks a
// copy can have: walking from its spot, standing there, and hidden.
TEST(Ladders, AddedActorLadderRoundTrips) {
  AddedActor walking;
  walking.source = 2;
  walking.x = 100;
  walking.z = -100;
  walking.dir = 3;
  walking.walk = {0x2004, 0x4000};
  walking.rungs = {{40, {1, 2, 3, 4, 0}}};
  AddedActor still = walking;
  still.walk.clear();
  AddedActor hidden = walking;
  hidden.walk.clear();
  hidden.hidden_otherwise = true;
  for (const AddedActor& a : {walking, still, hidden}) {
    // The base actor has only its source set, so everything else in the result must come from the
    // rungs.
    auto back = apply_added_actor_ladder(AddedActor{.source = 2}, added_actor_rungs(a), 0);
    ASSERT_TRUE(back.has_value()) << back.error().message;
    AddedActor want = a;
    // A hidden fallback holds no place words, so the spot can't be recovered from the ladder alone
    // and comes back as zeros. The blob does keep it, as ReadBackWhatTheBlobHolds shows.
    if (a.hidden_otherwise) want.x = want.h = want.z = 0, want.dir = 0;
    EXPECT_EQ(*back, want);
  }
  // The hidden fallback accepted above with 0 as the last argument is refused with 3, the look
  // kind of a chest.
  auto chest = apply_added_actor_ladder(walking, {{0, {0x7FFF}}}, 3);
  ASSERT_FALSE(chest.has_value());
  EXPECT_EQ(chest.error().code, "LADDER_CHEST");
  // Four place words with nothing after them don't count as standing at a spot; the fallback must
  // go on with a stop or a walk.
  auto short_spot = apply_added_actor_ladder(walking, {{0, {1, 2, 3, 4}}}, 0);
  ASSERT_FALSE(short_spot.has_value());
  EXPECT_EQ(short_spot.error().message,
            "A copy stands at its spot (walking from it or not) or is hidden when none of its flags is set.");
  auto none = apply_added_actor_ladder(walking, {}, 0);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().message, "A ladder has 1 to 16 branches.");
}

// Look words: model/pose 0x0102, shadow 1, look kind 2 (a person); 0x0304
// look kind 3 (a chest); spots of kind 4 and 5 (smoke).
constexpr std::uint32_t kPerson = 0x0201;
constexpr std::uint32_t kChest = 0x0301;
constexpr std::uint32_t kSpot = 0x0400;
constexpr std::uint32_t kSmoke = 0x0500;

// With the default of three people the slots are 0-2 people, 3 chest, 4 spot and 5 smoke. More
// people push the others back: with 78, the chest is 78, the spot 79 and the smoke 80. The single
// ladder is an unconditional place ending in a stop word, and every actor shares it and the one
// program.
PackSpec retail_spec(std::size_t people = 3) {
  PackSpec spec;
  spec.models = {Bytes(64, 0x11)};  // a block after D, so the D span ends before the file does
  spec.table2_place = testing::Table2Place::None;
  spec.ladders = {{0xA000, 10, 0, 20, 5, 0}};
  spec.programs = {Bytes{0x00}};
  for (std::size_t i = 0; i < people; ++i) {
    spec.actors.push_back({.home = 12, .model = 1, .pose_set = 2, .d = kPerson, .program = 0, .ladder = 0});
  }
  spec.actors.push_back({.home = 12, .model = 0xFF, .pose_set = 0xFF, .d = kChest, .program = 0, .ladder = 0});
  spec.actors.push_back({.home = 12, .model = 0xFF, .pose_set = 0xFF, .d = kSpot, .program = 0, .ladder = 0});
  spec.actors.push_back({.home = 12, .model = 0xFF, .pose_set = 0xFF, .d = kSmoke, .program = 0, .ladder = 0});
  return spec;
}

// Reads little-endian pairs, because a PackSpec takes ladders as words while the encoders return
// bytes. An odd last byte would be dropped.
Words words_of(const Bytes& b) {
  Words w;
  for (std::size_t i = 0; i + 1 < b.size(); i += 2) w.push_back(load_u16le(b.data() + i));
  return w;
}

// The retail pack with `added` appended as the rebuild writes them: a record
// each and its placement blob among the ladders.
Bytes with_added(PackSpec spec, const std::vector<AddedActor>& added, const std::vector<std::uint32_t>& looks) {
  // Sources index the retail records, so a copy is kept aside while spec.actors grows. at() throws
  // on a source past its end.
  const std::vector<PackActor> retail = spec.actors;
  for (const AddedActor& a : added) {
    PackActor r = retail.at(a.source);
    r.home = a.chunk;
    // The index is taken before the push, so it names the ladder added on the next line.
    r.ladder = spec.ladders.size();
    spec.ladders.push_back(words_of(encode_added_placement(a)));
    if (a.spot) {
      r.model = r.pose_set = 0xFF;
      r.d = a.smoke ? kSmoke : kSpot;
      if (a.program) {
        // Same order as for the ladder: size first, then push. The stand-alone 0x00 byte is a
        // program that ends at once.
        r.program = spec.programs.size();
        spec.programs.push_back(Bytes{0x00});
      }
    } else if (a.hidden) {
      r.model = r.pose_set = 0xFF;
      // Clearing the low half drops the look kind with it; the high half stays as in the source
      // record.
      r.d &= 0xFFFF0000u;
    } else if (a.character) {
      // A look word packs three things: 0x02010506 gives model 0x06, pose set 0x05 and 0x0201 for
      // the low half of d. The character must be a valid index into looks, since it isn't checked
      // here.
      const std::uint32_t look = looks[*a.character];
      r.model = static_cast<std::uint8_t>(look);
      r.pose_set = static_cast<std::uint8_t>(look >> 8);
      r.d = (r.d & 0xFFFF0000u) | (look >> 16);
    }
    spec.actors.push_back(r);
  }
  return testing::build_npc_pack(spec).bytes;
}

TEST(AddedActors, ReadBackWhatTheBlobHolds) {
  const Bytes retail = testing::build_npc_pack(retail_spec()).bytes;
  const std::vector<std::uint32_t> looks = {0x02010506};
  // Designated initializers must follow the order in which AddedActor declares its fields. The
  // place values sit at the ends of their ranges, to show that signs and the full width survive,
  // and the rungs use one flag and one item condition.
  AddedActor walking{.rungs = {{33, {1, 2, 3, 4, 0}}, {1200, {0x7FFF}}},
                     .walk = {0x2003, 0x3001, 0xB010},
                     .source = 2, .chunk = 40, .x = -2048, .h = -33, .z = 2047, .dir = 4095};
  AddedActor noted{.note = 0x1234, .source = 3, .chunk = 41, .x = 5, .dir = 1};
  AddedActor hidden_otherwise{.source = 2, .chunk = 40, .x = 1, .h = 2, .z = 3, .dir = 4, .hidden_otherwise = true};
  AddedActor hidden_copy{.source = 2, .chunk = 40, .hidden = true};
  AddedActor looks_like{.character = 0, .source = 2, .chunk = 40};
  AddedActor spot{.source = 4, .chunk = 40, .x = 9, .spot = true};
  AddedActor smoke{.source = 5, .chunk = 40, .spot = true, .smoke = true};
  // A spot with source 0 copies no actor, so it has to bring its own program.
  AddedActor own_program{.source = 0, .chunk = 40, .spot = true};
  own_program.program.emplace();
  const std::vector<AddedActor> all = {walking, noted, hidden_otherwise, hidden_copy, looks_like, spot, smoke, own_program};
  const Bytes project = with_added(retail_spec(), all, looks);
  // The reader needs the same looks list, because the pack holds only the look word and the index
  // into the list has to be found again.
  auto back = list_added_actors(retail, project, looks);
  ASSERT_TRUE(back.has_value()) << back.error().message;
  ASSERT_EQ(back->size(), all.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(i);
    AddedActor got = (*back)[i];
    EXPECT_EQ(got.program.has_value(), all[i].program.has_value());
    if (got.program) {
      EXPECT_EQ(got.program->size(), 1u);  // END
    }
    // with_added writes a one-byte program for the empty one set above, so the programs can't
    // compare equal. Presence and size are checked first, then the field is evened out for the
    // comparison of all the others.
    got.program = all[i].program;
    EXPECT_EQ(got, all[i]);
  }
  EXPECT_TRUE(list_added_actors(retail, retail)->empty());
}

// A record past the retail ones counts as added only if its ladder carries the tag that
// encode_added_placement writes. Without it the whole read fails instead of skipping the record.
TEST(AddedActors, RecordsTheEditorDidNotWriteAreRefused) {
  const Bytes retail = testing::build_npc_pack(retail_spec()).bytes;
  PackSpec spec = retail_spec();
  spec.actors.push_back(spec.actors[2]);  // a plain copy of a retail record: its ladder has no tag
  auto r = list_added_actors(retail, testing::build_npc_pack(spec).bytes);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().code, "ACTOR_CHANGED");
  EXPECT_EQ(r.error().message, "Actor 6 isn't one the editor added. Revert the pack.");
  auto bad = list_added_actors(retail, Bytes(8, 0xFF));
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message, "The project's pack has no header.");
}

TEST(AddedActors, Checks) {
  const Bytes retail = testing::build_npc_pack(retail_spec()).bytes;  // 0-2 people, 3 chest, 4 spot, 5 smoke
  const AddedActor copy{.source = 2};
  // Starts each case from a copy of person 2 that passes, so the one change made is what causes
  // the refusal.
  auto with = [&](auto change) {
    AddedActor a = copy;
    change(a);
    return std::vector<AddedActor>{a};
  };
  std::vector<std::uint16_t> too_many(16, 0);
  struct Case {
    std::vector<AddedActor> actors;
    std::uint32_t room;
    Expect expect;
  };
  // The room is the number of 16-byte records that can still be added. A copy may bring 15 rungs
  // of its own but not 16, since its fallback takes the sixteenth branch. For the same reason its
  // own rungs can't hold an unconditional one, even in last place. Source 0 is allowed for a spot
  // with a program, but source 1 is refused either way.
  const Case cases[] = {
      {with([](AddedActor&) {}), 1, {"", nullptr}},
      {with([](AddedActor& a) { a.source = 6; }), 1, {"ACTOR_UNKNOWN", "The pack has no actor 6."}},
      {with([](AddedActor& a) { a.source = 0; }), 1, {"ACTOR_PARTY", "The Knight and the Baby can't be copied."}},
      {with([](AddedActor& a) { a.source = 1; }), 1, {"ACTOR_PARTY", nullptr}},
      {with([](AddedActor& a) { a.spot = true, a.source = 1; }), 1, {"ACTOR_PARTY", nullptr}},
      {with([](AddedActor& a) { a.spot = true, a.source = 0; }), 1,
       {"SPOT_NO_PROGRAM", "This examine spot copies no actor, so it needs a program of its own."}},
      {with([](AddedActor& a) { a.spot = true, a.source = 0, a.program.emplace(); }), 1, {"", nullptr}},
      {with([](AddedActor& a) { a.spot = true, a.hidden = true; }), 1,
       {"SPOT_LOOKS", "An examine spot has no model, so it can't be hidden or look like a character."}},
      {with([](AddedActor& a) { a.spot = true, a.character = 0; }), 1, {"SPOT_LOOKS", nullptr}},
      {with([](AddedActor& a) { a.source = 4; }), 1,
       {"ACTOR_OBJECT",
        "Actor 4 is an examine spot (type 4/5), which has no placement ladder to copy; add it as an examine spot."}},
      {with([](AddedActor& a) { a.source = 4, a.spot = true; }), 1, {"", nullptr}},
      {with([](AddedActor& a) { a.x = -2048, a.z = 2047; }), 1, {"", nullptr}},
      {with([](AddedActor& a) { a.x = 2048; }), 1, {"ACTOR_OUTSIDE", "(2048, 0) is outside the chunk (−2048…2047)."}},
      {with([](AddedActor& a) { a.z = -2049; }), 1, {"ACTOR_OUTSIDE", "(0, -2049) is outside the chunk (−2048…2047)."}},
      {with([](AddedActor& a) { a.dir = 4095; }), 1, {"", nullptr}},
      {with([](AddedActor& a) { a.dir = 4096; }), 1, {"PLACE_DIR", "Facing 4096 is out of range (0–4095)."}},
      {with([](AddedActor& a) { a.source = 4, a.spot = true, a.hidden_otherwise = true; }), 1,
       {"LADDER_OBJECT", "An examine spot has one position in every story state; it has no ladder to edit."}},
      {with([](AddedActor& a) { a.source = 3, a.hidden_otherwise = true; }), 1,
       {"LADDER_CHEST", "A chest's hidden branch is its opened shape; a copy of one can't be hidden otherwise."}},
      {with([](AddedActor& a) { a.source = 3, a.rungs = {{9, {1, 2, 3, 4, 0}}}; }), 1, {"", nullptr}},
      {with([](AddedActor& a) { a.rungs.assign(16, {9, {1, 2, 3, 4, 0}}); }), 1,
       {"LADDER_RUNGS", "A ladder has 1 to 16 branches."}},
      {with([](AddedActor& a) { a.rungs.assign(15, {9, {1, 2, 3, 4, 0}}); }), 1, {"", nullptr}},
      {with([](AddedActor& a) { a.rungs = {{9, {1, 2, 3, 4, 0}}, {0, {1, 2, 3, 4, 0}}}; }), 1,
       {"LADDER_EARLY_ALWAYS", nullptr}},
      {with([](AddedActor& a) { a.walk = {0x2001, 0}, a.hidden_otherwise = true; }), 1,
       {"WALK_STANDS",
        "Only a copy that stands at its spot can walk from it; an examine spot or a copy hidden otherwise can't."}},
      {with([](AddedActor& a) { a.walk = {0x2001}; }), 1, {"WALK_WORDS", nullptr}},
      {with([](AddedActor&) {}), 0,
       {"ACTOR_ROOM", "This pack has room for 0 added actors (16 bytes each, where its trigger table 2 was)."}},
      {{copy, copy}, 1,
       {"ACTOR_ROOM", "This pack has room for 1 added actor (16 bytes each, where its trigger table 2 was)."}},
      {{copy, copy, copy}, 2,
       {"ACTOR_ROOM", "This pack has room for 2 added actors (16 bytes each, where its trigger table 2 was)."}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    expect_result(check_added_actors(retail, cases[i].actors, cases[i].room), cases[i].expect);
  }
  // Even an empty list with no room needed fails here, so the retail header is read in any case.
  auto bad = check_added_actors(Bytes(4, 0), {}, 0);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message, "The retail pack has no header.");
}

TEST(AddedActors, EightyCharactersFitAndSpotsTakeNoneOfThem) {
  // 78 people, a chest, a spot and smoke: 79 characters in the retail pack.
  const Bytes retail = testing::build_npc_pack(retail_spec(78)).bytes;
  const AddedActor copy{.source = 2};
  const AddedActor spot{.source = 79, .spot = true};
  // One copy brings the 79 characters to exactly 80, and the two spots add nothing. A second copy
  // in the next call makes 81, although there is room for ten records.
  expect_result(check_added_actors(retail, {copy, spot, spot}, 10), {"", nullptr});
  expect_result(check_added_actors(retail, {copy, copy, spot}, 10),
                {"ACTOR_SLOTS",
                 "A pack can have 80 characters (actors that aren't examine spots), taken-out retail ones included; "
                 "this would make 81. Use a pack with fewer retail actors, or add an examine spot (no character slot)."});
}

TEST(AddedActors, CharacterBudget) {
  // 0-2 people, a chest, a spot and smoke: four characters.
  const Bytes retail = testing::build_npc_pack(retail_spec()).bytes;
  const AddedActor copy{.source = 2};
  const AddedActor spot{.source = 4, .spot = true};
  struct Case {
    std::vector<AddedActor> added;
    std::set<std::uint32_t> removed;
    std::uint32_t room;
    CharacterBudget want;
  };
  // In the second case the 4 retail characters and 1 copy make 5; taking out slot 2 doesn't lower
  // that, and slots 4 (a spot) and 9 (no record) don't count as taken out. Three additions leave 2
  // of 5 records, which also caps the characters left, though 75 are free under the limit. In the
  // third case one copy with room for none gives 0 left, not a wrapped number.
  const Case cases[] = {
      {{}, {}, 0, {4, 80, 0, 0, 0, 0, 0}},
      {{copy, spot, spot}, {2, 4, 9}, 5, {5, 80, 1, 1, 2, 2, 2}},
      {{copy}, {}, 0, {5, 80, 0, 1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pack_character_budget(retail, c.added, c.removed, c.room), c.want);
  }
  EXPECT_EQ(json::to_text(cases[1].want),
            R"({"characters":5,"limit":80,"takenOut":1,"added":1,"spots":2,"recordsLeft":2,"charactersLeft":2})");
  // 78 people and three others: one character left though records remain.
  const Bytes full = testing::build_npc_pack(retail_spec(78)).bytes;
  // Here the limit of 80 decides, not the room: 79 characters and a copy leave none, and without
  // the copy one is left.
  EXPECT_EQ(pack_character_budget(full, {copy}, {}, 9)->characters_left, 0u);
  EXPECT_EQ(pack_character_budget(full, {}, {}, 9)->characters_left, 1u);
}

// Stored little-endian, the first four bytes read as the words A000 and 7FFF, an unconditional
// absent branch, so a placement can point straight at the record. The zeros from byte 4 serve as a
// program that ends at once, and the last four bytes are the tag.
TEST(Removals, RecordBytes) {
  Bytes want(16, 0);
  store_u32le(want.data(), 0x7FFFA000);
  store_u32le(want.data() + 12, 0xFFFF5254);
  EXPECT_TRUE(std::ranges::equal(kRemovalRecord, want));
}

TEST(Removals, WrittenThenReadBack) {
  const PackSpec spec = retail_spec();  // 0-2 people, 3 chest, 4 spot, 5 smoke
  const Bytes retail = testing::build_npc_pack(spec).bytes;
  PackSpec grown = spec;
  // The tail makes room for the record before any actor refers to it; write_removals then only
  // redirects the actor records.
  grown.d_tail.assign(kRemovalRecord.begin(), kRemovalRecord.end());
  auto built = testing::build_npc_pack(grown);
  Bytes project = built.bytes;
  const auto rh = npc::parse_npc_pack_header(retail);
  const auto ph = npc::parse_npc_pack_header(project);
  ASSERT_TRUE(rh && ph);
  const std::uint32_t at = rh->d_span;  // the record stands right past the retail D span
  ASSERT_TRUE(std::ranges::equal(ByteSpan(project).subspan(ph->d + at, 16), kRemovalRecord));

  // The arguments are the slots to take out, the smoke among them to hide, and the record's offset
  // in D. Characters get their placement redirected to the record, while spots and smoke get their
  // script redirected 4 bytes into it, to the zero bytes.
  ASSERT_TRUE(write_removals(project, *ph, {2, 3, 4, 5}, {5}, at).has_value());
  const auto back = npc::parse_npc_pack_header(project);
  EXPECT_EQ(back->actors[2].placement, at);
  EXPECT_EQ(back->actors[2].script, ph->actors[2].script);  // a character keeps its program
  EXPECT_EQ(back->actors[3].look_kind(), 1);                // a chest shows closed
  EXPECT_EQ(back->actors[4].script, at + 4);
  EXPECT_EQ(back->actors[4].placement, ph->actors[4].placement);  // a spot keeps its placement
  EXPECT_EQ(back->actors[5].look_kind(), 4);                      // hidden smoke
  EXPECT_EQ(diff_removed_actors(retail, project), (std::set<std::uint32_t>{2, 3, 4, 5}));
  EXPECT_EQ(diff_hidden_smoke(retail, project), (std::set<std::uint32_t>{5}));
  // Only the spot and the smoke lost their programs, so the person and the chest aren't listed.
  EXPECT_EQ(removed_program_slots(retail, project), (std::set<std::uint32_t>{4, 5}));

  Bytes not_hidden = built.bytes;
  // Smoke that is taken out but not hidden keeps look kind 5. It still counts as removed, which
  // shows that the two diffs read different fields.
  ASSERT_TRUE(write_removals(not_hidden, *ph, {5}, {}, at).has_value());
  EXPECT_EQ(npc::parse_npc_pack_header(not_hidden)->actors[5].look_kind(), 5);
  EXPECT_EQ(diff_hidden_smoke(retail, not_hidden), (std::set<std::uint32_t>{}));
  EXPECT_EQ(diff_removed_actors(retail, not_hidden), (std::set<std::uint32_t>{5}));

  // The same bytes inside the retail D span, and the party, never count.
  Bytes party = built.bytes;
  // write_removals doesn't refuse party slots, which is check_removals' job, so the reader has to
  // ignore them by itself.
  ASSERT_TRUE(write_removals(party, *ph, {0, 1}, {}, at).has_value());
  EXPECT_EQ(diff_removed_actors(retail, party), (std::set<std::uint32_t>{}));
  // With the grown pack as retail, the record lies inside its D span, so pointing at it no longer
  // marks a removal.
  EXPECT_EQ(diff_removed_actors(built.bytes, project), (std::set<std::uint32_t>{}));

  auto headless = diff_removed_actors(retail, Bytes(3, 0));
  ASSERT_FALSE(headless.has_value());
  EXPECT_EQ(headless.error().message, "The project's pack has no header.");
  EXPECT_FALSE(removed_program_slots(Bytes(3, 0), project).has_value());
}

TEST(Removals, Checks) {
  const Bytes retail = testing::build_npc_pack(retail_spec()).bytes;
  struct Case {
    std::set<std::uint32_t> removed, hidden;
    Expect expect;
  };
  // Slot 6 is the first past the retail records. In the set {0, 9} the party error is the one
  // reported, though 9 has no record either. A slot to hide must be smoke, so the spot in 4 and
  // the missing 6 get the same refusal.
  const Case cases[] = {
      {{2, 3, 4, 5}, {5}, {"", nullptr}},
      {{1}, {}, {"REMOVE_PARTY", "The Knight and the Baby can't be removed."}},
      {{0, 9}, {}, {"REMOVE_PARTY", nullptr}},
      {{6}, {}, {"REMOVE_NOT_RETAIL", "Actor 6 isn't one of the pack's retail records; remove an added actor instead."}},
      {{2}, {4}, {"REMOVE_HIDE_NOT_SMOKE", "Record 4 isn't chimney smoke; only smoke is hidden when removed."}},
      {{2}, {6}, {"REMOVE_HIDE_NOT_SMOKE", "Record 6 isn't chimney smoke; only smoke is hidden when removed."}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    expect_result(check_removals(retail, cases[i].removed, cases[i].hidden), cases[i].expect);
  }
}

}  // namespace
}  // namespace tw::core::edit::placement
