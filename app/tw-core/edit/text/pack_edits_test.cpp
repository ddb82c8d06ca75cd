/*
 * Builds small packs in memory, puts edit layers into them with the rebuild, and checks that the
 * diff against retail reads the same layers back. Most tests follow one path: a retail pack and a
 * `PackEdits` go through `rebuild_pack_text_section`, the bytes it returns serve as the project
 * pack, and `diff_pack_edits` derives the layers from them. Clearing the layers and rebuilding
 * must then give the retail bytes padded to a sector. Later steps often take an earlier step's
 * output as their project pack, so their order within a test matters. Refusals are checked by
 * error code, and by full message where the wording carries numbers.
 */
#include "tw-core/edit/text/pack_edits.hpp"

#include <gtest/gtest.h>

#include "tw-core/edit/door/table2.hpp"
#include "tw-core/edit/text/ladder_rungs.hpp"
#include "tw-core/edit/text/pack_text.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/testing/containers.hpp"
#include "tw-core/testing/pack_builder.hpp"
#include "tw-core/testing/script_programs.hpp"

namespace tw::core::edit::text {
namespace {

using testing::DialoguePackOptions;

// Rounds the size up to a multiple of 2048 and fills with zeros: 2049 bytes become 4096, while
// 2048 bytes and an empty buffer keep their size. Rebuilt packs are compared with this form of
// retail, because a rebuild ends on a sector boundary even when its retail input doesn't.
Bytes padded(Bytes b) {
  b.resize((b.size() + 2047) / 2048 * 2048, 0);
  return b;
}

// The door most door tests add. Fields left unset keep their defaults, so tests compare it after a
// round trip with `door::same_door_edit` instead of `==`.
door::DoorEdit added_door() {
  door::DoorEdit e;
  e.record.kind = trigger::TriggerKind::Door;
  e.record.x = 100;
  e.record.z = 100;
  e.record.facing = 2;
  e.record.to = 900;
  e.record.tx = 1;
  e.record.tz = 1;
  e.chunk = 5;
  return e;
}

// The last value, 0x0100, is what a dressed copy must show in the low 16 bits of its `d` word; the
// test of worn characters checks for that same number, so change both together.
character::AddedCharacter a_character() {
  testing::TmdSpec tmd;
  tmd.objects.push_back({4, 2, {}, 0});
  return {"Pim", testing::tmd_file(tmd), {{1, 2}}, Bytes(24, 0x44), 0x0100};
}

// Uses EXPECT because gtest's ASSERT macros need a function that returns void. The error is
// streamed only when the expectation fails, so `error()` isn't called on a result that holds a
// value. After a failure the caller gets an empty `PackRebuild`, and its own checks fail on that.
PackRebuild rebuilt(ByteSpan retail, ByteSpan project, const PackEdits& e) {
  auto r = rebuild_pack_text_section(retail, project, e);
  EXPECT_TRUE(r.has_value()) << r.error().code << ": " << r.error().message;
  return r.value_or(PackRebuild{});
}

// With no edits the diff must be empty and the rebuild must append nothing. One of the packs is
// built without sector padding, so the result is compared with the padded form and not with the
// input itself.
TEST(PackEdits, UneditedPacksRebuildToRetailPaddedToASector) {
  std::vector<std::pair<std::string, Bytes>> packs;
  packs.emplace_back("empty", testing::sample_npc_packs().back().second);
  packs.emplace_back("scripts", testing::build_script_pack(7, 3, 12).pack.bytes);
  packs.emplace_back("dialogue", testing::dialogue_pack().bytes);
  packs.emplace_back("dialogue-long-d", testing::dialogue_pack({.d_tail = 3000}).bytes);
  packs.emplace_back("dialogue-unpadded", testing::dialogue_pack({.pad_to_sector = false}).bytes);
  for (const auto& [name, retail] : packs) {
    SCOPED_TRACE(name);
    auto edits = diff_pack_edits(retail, retail);
    ASSERT_TRUE(edits.has_value()) << edits.error().message;
    EXPECT_TRUE(edits->empty());
    const PackRebuild r = rebuilt(retail, retail, *edits);
    EXPECT_EQ(r.bytes, padded(retail));
    // Ties the reported figure to the bytes written: a budget of 2 sectors has to go with a
    // 4096-byte pack.
    EXPECT_EQ(r.budget.sectors * 2048, r.bytes.size());
    EXPECT_EQ(r.budget.appended, 0u);
    EXPECT_TRUE(pack_edits_reproduce(retail, retail));
    // The padded result has to count as reproducible too, though it is longer than a retail pack
    // that came without padding.
    EXPECT_TRUE(pack_edits_reproduce(retail, r.bytes));
  }
  // The builder's sample packs with records cut short have trigger tables
  // that do not parse: the rebuild refuses them rather than guess.
  const Bytes bent = testing::sample_npc_packs()[1].second;
  // Even an empty set of edits is refused here, since the trigger tables are read on every
  // rebuild. `pack_edits_reproduce` turns the same error into false, which the last check relies
  // on.
  auto refused = rebuild_pack_text_section(bent, bent, PackEdits{});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, "TRIGGER_NO_TABLE");
  EXPECT_FALSE(pack_edits_reproduce(bent, padded(bent)));
}

// A retail pack whose only line lies past its programs (in the D section's
// tail) can't have its pool put back in front of them: the rebuild refuses it.
// A pack whose programs come before its text pool (as this editor writes a
// pack whose program grew) is a reference like any other: unedited it
// rebuilds to itself, and its lines are edited in place, moved and put back.
TEST(PackEdits, ARetailPoolAfterTheProgramsIsEditedAndPutBack) {
  // Four letters, their 00 and three spare zeros make an 8-byte slot. "Soon" needs 5 bytes with
  // its 00 and stays in place; "Much later on" needs 14 and has to move.
  const Bytes late{'L', 'a', 't', 'e', 0, 0, 0, 0};
  testing::PackSpec spec;
  spec.programs = {Bytes(4, 0)};
  spec.actors = {{.home = 78, .program = 0}};
  spec.table2_place = testing::Table2Place::None;
  spec.d_tail = late;
  std::uint32_t at = 0;
  const auto pack = testing::build_with_programs(spec, [&](const testing::BuiltPack& first) {
    const ByteSpan dsec = ByteSpan(first.bytes).subspan(first.d);
    // The offset counts from the start of the D section, not from the start of the file, because
    // that is how program operands address a line.
    at = static_cast<std::uint32_t>(std::ranges::search(dsec, ByteSpan(late).first(4)).begin() - dsec.begin());
    // Instruction 0x01 takes its operand low byte first, and 0x00 ends the program: an offset of
    // 0x0123 would be written as 01 23 01 00.
    return std::vector<Bytes>{{0x01, static_cast<std::uint8_t>(at), static_cast<std::uint8_t>(at >> 8), 0x00}};
  });
  // Guards the point of the test: the program has to stand before the line it quotes, or the
  // unusual order wouldn't be exercised at all.
  ASSERT_LT(pack.program_at[0], at);
  const Bytes& retail = pack.bytes;
  const PackRebuild same = rebuilt(retail, retail, PackEdits{});
  // This local hides the `padded` helper for the rest of the test.
  Bytes padded = retail;
  padded.resize(same.bytes.size(), 0);
  EXPECT_EQ(same.bytes, padded);

  const PackRebuild soon = rebuilt(retail, retail, PackEdits{.text = {{at, "Soon"}}});
  EXPECT_EQ(soon.budget.in_place.size(), 1u);
  // The project pack already holds "Soon", yet the key is still `at`: text edits are keyed by the
  // line's retail offset, wherever the line stands in the project.
  const PackRebuild later = rebuilt(retail, soon.bytes, PackEdits{.text = {{at, "Much later on"}}});
  EXPECT_EQ(later.budget.relocated.size(), 1u);
  auto back = diff_pack_edits(retail, later.bytes);
  ASSERT_TRUE(back.has_value()) << back.error().message;
  // The extra parentheses are for the preprocessor, which would otherwise split the macro's
  // arguments at the commas inside the braces.
  EXPECT_EQ(*back, (PackEdits{.text = {{at, "Much later on"}}}));
  // Back to its retail text: the pack is the retail one again.
  EXPECT_EQ(rebuilt(retail, later.bytes, PackEdits{}).bytes, padded);
}

TEST(PackEdits, TextLinesShrinkGrowInPlaceOrMove) {
  const auto f = testing::dialogue_pack();
  const Bytes& retail = f.bytes;
  const auto& at = f.text_at;
  // A moved line is appended where the retail D section ends, so this length is the `at` expected
  // of the first line that moves.
  const std::uint32_t span = npc::parse_npc_pack_header(retail)->d_span;
  struct Case {
    const char* what;
    std::uint32_t line;
    std::string markup;
    std::vector<LineRecord> in_place, moved;
    std::string code;  // an expected refusal
  };
  // Program 1 starts with the instruction that quotes the third line, so its offset is the one
  // site a move must repoint. Lines kept in place list no sites.
  const std::vector<std::uint32_t> quotes_of_bye{f.program_at[1]};
  // Lengths include the closing 00. The third line is "Bye!" in an 8-byte slot: "Bye!!!!" takes 7
  // + 1 = 8 bytes and fits, "Bye!!!!!" takes 9 and goes to the end of the D section. The fourth
  // line is an orphan, quoted by no operand, so with nothing to repoint it can't leave its 4-byte
  // slot: "New" fits exactly and "Newer" is refused.
  const Case cases[] = {
      {"back to its retail text", at[1], "Yes", {}, {}, ""},
      {"shrinks", at[0], "Hi", {{at[0], at[0], 3, {}}}, {}, ""},
      {"grows by its spare bytes", at[2], "Bye!!!!", {{at[2], at[2], 8, {}}}, {}, ""},
      {"one byte more moves it", at[2], "Bye!!!!!", {}, {{at[2], span, 9, quotes_of_bye}}, ""},
      {"an orphan within its slot", at[3], "New", {{at[3], at[3], 4, {}}}, {}, ""},
      {"an orphan past its slot", at[3], "Newer", {}, {}, "TEXT_ORPHAN_GROWS"},
      {"no line starts there", at[3] + 1, "x", {}, {}, "TEXT_UNKNOWN_LINE"},
      {"a bad code", at[1], "{nope}", {}, {}, "TEXT_BAD_CODE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PackEdits e;
    e.text[c.line] = c.markup;
    auto r = rebuild_pack_text_section(retail, retail, e);
    // A refused rebuild has no bytes to read back, so these cases stop after the code check.
    if (!c.code.empty()) {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().code, c.code);
      continue;
    }
    ASSERT_TRUE(r.has_value()) << r.error().message;
    EXPECT_EQ(r->budget.in_place, c.in_place);
    EXPECT_EQ(r->budget.relocated, c.moved);
    auto back = diff_pack_edits(retail, r->bytes);
    ASSERT_TRUE(back.has_value()) << back.error().message;
    PackEdits want;
    // "Yes" is that line's retail text. An edit equal to retail leaves no difference in the bytes,
    // so the diff reports no edit for it.
    if (c.markup != "Yes") want.text[c.line] = c.markup;
    EXPECT_EQ(*back, want);
  }
  // The message counts what the new text needs: five letters and the 00 make the 6 B it names
  // against the 4-byte slot.
  auto orphan = rebuild_pack_text_section(retail, retail, PackEdits{.text = {{at[3], "Newer"}}});
  ASSERT_FALSE(orphan.has_value());
  EXPECT_EQ(orphan.error().message, fmt::format("D+0x{:04X} has no operand pointing at it, so it can only change "
                                                "within its 4-byte slot (6 B now).",
                                                at[3]));
}

TEST(PackEdits, LinesQuotedOnlyThroughAGotoAreEditable) {
  const auto f = testing::goto_text_pack();
  const Bytes& retail = f.bytes;
  const std::uint32_t span = npc::parse_npc_pack_header(retail)->d_span;
  // The quoting instruction is reached through a goto. A rebuild that missed it would take the
  // line for an orphan and refuse "Hello again", which needs 12 bytes.
  const std::uint32_t quote = f.program_at[1];
  struct Case {
    const char* what;
    std::string markup;
    std::vector<LineRecord> in_place, moved;
  };
  const Case cases[] = {
      {"in place", "Ho", {{f.text_at[0], f.text_at[0], 3, {}}}, {}},
      {"moved", "Hello again", {}, {{f.text_at[0], span, 12, {quote}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PackEdits e;
    e.text[f.text_at[0]] = c.markup;
    const PackRebuild r = rebuilt(retail, retail, e);
    // The site list in the moved case shows that the operand behind the goto was repointed; an
    // in-place change leaves operands alone and lists none.
    EXPECT_EQ(r.budget.in_place, c.in_place);
    EXPECT_EQ(r.budget.relocated, c.moved);
    auto back = diff_pack_edits(retail, r.bytes);
    ASSERT_TRUE(back.has_value()) << back.error().message;
    EXPECT_EQ(*back, e);
    EXPECT_TRUE(pack_edits_reproduce(retail, r.bytes));
  }
}

// Each layer goes through a rebuild and a diff by itself, then text, doors and characters go
// together, to show that writing one doesn't disturb how another reads back.
TEST(PackEdits, LayersReadBackAloneAndTogether) {
  const auto f = testing::dialogue_pack();
  const Bytes& retail = f.bytes;
  const auto& at = f.text_at;
  PackEdits text;
  text.text[at[0]] = "A much longer greeting than before";
  PackEdits doors;
  doors.doors = {added_door()};
  PackEdits chars;
  chars.characters = {a_character()};
  PackEdits freed;
  freed.freed = {{0}, {}};  // no actor was taken out: nothing is freeable, the layer reads back empty
  PackEdits all = text;
  all.doors = doors.doors;
  all.characters = chars.characters;
  struct Case {
    const char* what;
    PackEdits edits, want;
  };
  // The third column is what must read back. It equals the edits except for the freed blocks,
  // which leave no trace when no actor was taken out.
  const Case cases[] = {{"text", text, text},
                        {"doors", doors, doors},
                        {"characters", chars, chars},
                        {"unfreeable blocks", freed, {}},
                        {"all together", all, all}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PackRebuild r = rebuilt(retail, retail, c.edits);
    auto back = diff_pack_edits(retail, r.bytes);
    ASSERT_TRUE(back.has_value()) << back.error().message;
    // An assertion, because the loop below indexes both lists by the expected size.
    ASSERT_EQ(back->doors.size(), c.want.doors.size());
    for (std::size_t i = 0; i < c.want.doors.size(); ++i) EXPECT_TRUE(door::same_door_edit(back->doors[i], c.want.doors[i]));
    // Doors were just compared by their own rule. Putting the expected ones in lets the `==` on
    // the next line cover the other layers without tripping over door fields that rule ignores.
    back->doors = c.want.doors;
    EXPECT_EQ(*back, c.want);
    EXPECT_TRUE(pack_edits_reproduce(retail, r.bytes));
    // Rebuilding the project pack with its own layers changes nothing.
    EXPECT_EQ(rebuilt(retail, r.bytes, *back).bytes, r.bytes);
  }
  // A further edit keeps the others.
  const PackRebuild first = rebuilt(retail, retail, all);
  auto layers = diff_pack_edits(retail, first.bytes);
  ASSERT_TRUE(layers.has_value());
  // Starts from the layers as read back, the way a real edit does, and adds one line. A rebuild
  // writes exactly the layers it is handed, so starting from an empty `PackEdits` would drop the
  // greeting, the door and the character.
  layers->text[at[1]] = "Sure";
  const PackRebuild second = rebuilt(retail, first.bytes, *layers);
  auto back = diff_pack_edits(retail, second.bytes);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->text, layers->text);
  EXPECT_EQ(back->characters, all.characters);
  EXPECT_EQ(back->doors.size(), 1u);
}

TEST(PackEdits, RemovalsAreWrittenReadBackAndPutBack) {
  // People in slots 0-2, a chest, an examine spot and chimney smoke, with a
  // model block after D.
  testing::PackSpec spec;
  spec.models = {Bytes(64, 0x11)};
  spec.table2_place = testing::Table2Place::None;
  spec.ladders = {{0xA005, 100, 0, 200, 7, 0xA000, 0x7FFF}};
  spec.programs = {Bytes{0x00}, Bytes{0x00}};
  // The order of the pushes sets the slot numbers used below: people in 0 to 2, then the chest in
  // 3, the examine spot in 4 and the smoke in 5.
  for (int i = 0; i < 3; ++i) spec.actors.push_back({.home = 12, .model = 0, .d = 0x0201, .program = 0, .ladder = 0});
  for (std::uint32_t look : {0x0301u, 0x0400u, 0x0500u}) spec.actors.push_back({.d = look, .program = 1, .ladder = 0});
  const Bytes retail = testing::build_npc_pack(spec).bytes;
  const auto rh = npc::parse_npc_pack_header(retail);
  ASSERT_TRUE(rh);

  PackEdits e;
  // One of each removable kind, because each is taken out differently. Slot 5 is in both sets,
  // since hiding has an effect only on smoke that is also removed.
  e.removed_actors = {2, 3, 4, 5};
  e.hidden_smoke = {5};
  const PackRebuild removed = rebuilt(retail, retail, e);
  EXPECT_EQ(removed.budget.removed_bytes, 16u);
  auto back = diff_pack_edits(retail, removed.bytes);
  ASSERT_TRUE(back.has_value()) << back.error().message;
  EXPECT_EQ(back->removed_actors, e.removed_actors);
  EXPECT_EQ(back->hidden_smoke, e.hidden_smoke);
  EXPECT_TRUE(pack_edits_reproduce(retail, removed.bytes));
  const auto h = npc::parse_npc_pack_header(removed.bytes);
  // The header of the rebuilt pack is compared with the retail one, so these checks see the
  // written bytes and not just what the diff makes of them.
  EXPECT_EQ(h->actors[2].script, rh->actors[2].script);        // a character keeps its program
  EXPECT_NE(h->actors[2].placement, rh->actors[2].placement);  // and stands nowhere
  EXPECT_EQ(h->actors[3].look_kind(), 1);                      // a chest shows closed
  EXPECT_EQ(h->actors[4].placement, rh->actors[4].placement);  // a spot keeps its place and runs END
  EXPECT_EQ(h->actors[5].look_kind(), 4);                      // hidden smoke

  // Putting every slot back gives the retail bytes again.
  back->removed_actors.clear();
  back->hidden_smoke.clear();
  EXPECT_EQ(rebuilt(retail, removed.bytes, *back).bytes, padded(retail));

  // Smoke taken out but not hidden keeps its look; hidden smoke not taken out is nothing.
  const PackRebuild shown = rebuilt(retail, retail, {.removed_actors = {5}, .hidden_smoke = {}});
  EXPECT_EQ(npc::parse_npc_pack_header(shown.bytes)->actors[5].look_kind(), 5);
  EXPECT_TRUE(diff_pack_edits(retail, shown.bytes)->hidden_smoke.empty());
  // The hide request alone changes nothing in the pack, so the result is retail again, and no
  // error is raised for it.
  EXPECT_EQ(rebuilt(retail, retail, {.hidden_smoke = {5}}).bytes, padded(retail));

  // Staged removals: smoke is hidden as it goes; the filter decides which
  // earlier removals stay.
  const auto keep_all = [](std::uint32_t) { return true; };
  const auto keep_none = [](std::uint32_t) { return false; };
  // `slots` and `keep` go into the call; `removed` and `hidden` are the two layers expected
  // afterwards. The callers don't ask for smoke to be hidden, so `hidden` shows that the staging
  // adds it by itself.
  struct Staged {
    const char* what;
    std::set<std::uint32_t> slots;
    std::function<bool(std::uint32_t)> keep;
    std::set<std::uint32_t> removed, hidden;
  };
  const Staged staged[] = {
      {"smoke added to a removal", {5}, keep_all, {2, 5}, {5}},
      {"the earlier removal dropped", {5}, keep_none, {5}, {5}},
      {"all dropped", {}, keep_none, {}, {}},
  };
  // Every staged case starts from this pack with slot 2 already taken out. With `keep_all` and
  // slot 5 the result is {2, 5}; with `keep_none` the 2 is dropped and {5} remains.
  const PackRebuild one = rebuilt(retail, retail, {.removed_actors = {2}});
  for (const Staged& c : staged) {
    SCOPED_TRACE(c.what);
    auto r = stage_actor_removals(retail, one.bytes, c.slots, c.keep);
    ASSERT_TRUE(r.has_value()) << r.error().message;
    auto layers = diff_pack_edits(retail, r->bytes);
    EXPECT_EQ(layers->removed_actors, c.removed);
    EXPECT_EQ(layers->hidden_smoke, c.hidden);
  }
  EXPECT_EQ(stage_actor_removals(retail, one.bytes, {1}, keep_all).error().code, "REMOVE_PARTY");

  // Slot 6 is one past the six retail records, so it is the first number that could belong to an
  // added actor. Slot 4 is the examine spot, which may be removed but not hidden.
  const std::pair<PackEdits, EditError> refused[] = {
      {{.removed_actors = {1}}, {"REMOVE_PARTY", "The Knight and the Baby can't be removed."}},
      {{.removed_actors = {6}},
       {"REMOVE_NOT_RETAIL", "Actor 6 isn't one of the pack's retail records; remove an added actor instead."}},
      {{.hidden_smoke = {4}},
       {"REMOVE_HIDE_NOT_SMOKE", "Record 4 isn't chimney smoke; only smoke is hidden when removed."}},
  };
  for (const auto& [edits, error] : refused) {
    auto r = rebuild_pack_text_section(retail, retail, edits);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), error);
  }
}

// Three people, a chest and an examine spot; trigger table 2 right after
// table 1 with 48 bytes of records: room for three added records.
Bytes people_pack() {
  // The people take slots 0 to 2, so the chest becomes slot 3 and the spot slot 4. Added actors
  // then start at slot 5, a number the ladder tests depend on.
  testing::PackSpec spec = testing::people_spec(12, 3);
  for (std::uint32_t look : {0x0301u, 0x0400u}) spec.actors.push_back({.d = look, .program = 0, .ladder = 0});
  return testing::build_npc_pack(spec).bytes;
}

TEST(PackEdits, AddedActorsAreWrittenReadBackAndTakenAway) {
  const Bytes retail = people_pack();
  auto room = added_record_room(retail);
  ASSERT_TRUE(room.has_value()) << room.error().message;
  // Each added record takes 16 bytes of the room table 2 had: 48 / 16 = 3.
  ASSERT_EQ(*room, 3u);

  // Sets a rung of its own, a walk and a direction in one actor, with negative `x` and `h` that
  // must keep their sign through the round trip.
  const npc::AddedActor walker{.rungs = {{40, {1, 2, 3, 4, 0}}}, .walk = {0x2003, 0x4000}, .source = 2, .chunk = 40,
                               .x = -2048, .h = -33, .z = 2047, .dir = 4095};
  const npc::AddedActor hidden{.note = 7, .source = 3, .chunk = 41, .hidden = true};
  const npc::AddedActor spot{.source = 4, .chunk = 40, .x = 16, .spot = true};
  PackEdits e;
  e.added_actors = {walker, hidden, spot};
  const PackRebuild added = rebuilt(retail, retail, e);
  EXPECT_GT(added.budget.actor_bytes, 0u);
  auto back = diff_pack_edits(retail, added.bytes);
  ASSERT_TRUE(back.has_value()) << back.error().message;
  EXPECT_EQ(back->added_actors, e.added_actors);
  // Added records take over the place of trigger table 2, so the table has to move. The move by
  // itself must not read back as a door edit.
  EXPECT_TRUE(back->doors.empty());
  EXPECT_TRUE(pack_edits_reproduce(retail, added.bytes));
  // Five retail records and three added ones; the added records follow the retail ones in the slot
  // order.
  EXPECT_EQ(npc::parse_npc_pack_header(added.bytes)->actors.size(), 8u);

  // Taking the second away moves the third down a slot; taking all gives retail back.
  back->added_actors.erase(back->added_actors.begin() + 1);
  const PackRebuild fewer = rebuilt(retail, added.bytes, *back);
  // The list has no gaps: its order is the slot order, so erasing the middle entry renumbers what
  // comes after it. Code that holds on to an added actor's slot has to expect this.
  EXPECT_EQ(diff_pack_edits(retail, fewer.bytes)->added_actors, (std::vector<npc::AddedActor>{walker, spot}));
  back->added_actors.clear();
  EXPECT_EQ(rebuilt(retail, fewer.bytes, *back).bytes, padded(retail));

  // Four records would need 64 bytes where three fit, so the whole rebuild is refused and no
  // shortened list is written.
  auto full = rebuild_pack_text_section(retail, retail, {.added_actors = {walker, walker, walker, walker}});
  ASSERT_FALSE(full.has_value());
  EXPECT_EQ(full.error(), EditError("ACTOR_ROOM", "This pack has room for 3 added actors (16 bytes each, where its "
                                                  "trigger table 2 was)."));
  auto party = rebuild_pack_text_section(retail, retail, {.added_actors = {npc::AddedActor{.source = 1}}});
  ASSERT_FALSE(party.has_value());
  EXPECT_EQ(party.error().code, "ACTOR_PARTY");
}

TEST(PackEdits, SavingAddedActorsKeepsTheOtherLayersAndGivesThePackBack) {
  const Bytes retail = people_pack();
  PackEdits others;
  others.removed_actors = {3};
  // This pack, with the chest removed and no added actors, is both the start of the edit and the
  // exact result expected once the added actors are gone again.
  const PackRebuild before = rebuilt(retail, retail, others);
  const npc::AddedActor copy{.source = 2, .chunk = 40, .x = 48, .h = -20, .z = -16, .dir = 1024};
  const npc::AddedActor spot{.source = 4, .chunk = 40, .x = 16, .spot = true};

  auto added = save_added_actors(retail, before.bytes, {copy, spot});
  ASSERT_TRUE(added.has_value()) << added.error().message;
  auto back = diff_pack_edits(retail, added->bytes);
  ASSERT_TRUE(back.has_value()) << back.error().message;
  EXPECT_EQ(back->added_actors, (std::vector<npc::AddedActor>{copy, spot}));
  EXPECT_EQ(back->removed_actors, others.removed_actors);

  auto removed = save_added_actors(retail, added->bytes, {});
  ASSERT_TRUE(removed.has_value()) << removed.error().message;
  // Equality with `before`, not with retail: the removal stays, and the added actors leave no
  // leftover bytes behind.
  EXPECT_EQ(removed->bytes, before.bytes);

  // The rebuild's checks refuse what the list may not hold; nothing is written.
  auto party = save_added_actors(retail, before.bytes, {npc::AddedActor{.source = 0, .chunk = 40}});
  ASSERT_FALSE(party.has_value());
  EXPECT_EQ(party.error(), EditError("ACTOR_PARTY", "The Knight and the Baby can't be copied."));
}

TEST(PackEdits, LadderEditsOfRetailActorsAndCopies) {
  const Bytes retail = people_pack();
  const npc::AddedActor copy{.source = 2, .chunk = 40, .x = 48, .h = -20, .z = -16};
  const npc::AddedActor spot{.source = 4, .chunk = 40, .x = 16, .spot = true};
  auto with_copies = save_added_actors(retail, retail, {copy, spot});
  ASSERT_TRUE(with_copies.has_value()) << with_copies.error().message;
  // A reference into `with_copies`, which therefore must stay alive and unchanged to the end of
  // the test.
  const Bytes& start = with_copies->bytes;
  const auto state_of = [&](ByteSpan pack) { return ladder_edit_state(retail, pack).value(); };
  EXPECT_TRUE(state_of(start).empty());

  // The retail ladder of slot 2: under flag 5 at (100, 0, 200), else hidden.
  const std::vector<RungEdit> swapped{{0, 7, std::nullopt, std::nullopt}, {1, 0, std::nullopt, std::nullopt}};
  auto retail_edit = stage_ladder_edit(retail, start, 2, swapped);
  ASSERT_TRUE(retail_edit.has_value()) << retail_edit.error().message;
  EXPECT_EQ(diff_pack_edits(retail, retail_edit->bytes)->ladders,
            (std::map<std::uint32_t, std::vector<LadderRung>>{{2, {{7, {100, 0, 200, 7}}, {0, {0x7FFF}}}}}));
  EXPECT_EQ(state_of(retail_edit->bytes), (std::vector<std::uint32_t>{2}));
  // The pack's own ladder again, or no rungs at all, drops the edit.
  const std::vector<RungEdit> as_held{{0, 5, std::nullopt, std::nullopt}, {1, 0, std::nullopt, std::nullopt}};
  for (const auto& rungs : {std::optional<std::vector<RungEdit>>(as_held), std::optional<std::vector<RungEdit>>()}) {
    auto dropped = stage_ladder_edit(retail, retail_edit->bytes, 2, rungs);
    ASSERT_TRUE(dropped.has_value()) << dropped.error().message;
    EXPECT_EQ(dropped->bytes, start);
  }

  // Slot 5 is the copy: a branch under flag 9 before its spot.
  const std::vector<RungEdit> flagged{{std::nullopt, 9, NewBody{PlaceBody{1, 5, 2, 0}}, std::nullopt},
                                      {0, 0, std::nullopt, std::nullopt}};
  auto copy_edit = stage_ladder_edit(retail, start, 5, flagged);
  ASSERT_TRUE(copy_edit.has_value()) << copy_edit.error().message;
  npc::AddedActor laddered = copy;
  // A copy's branch is stored in its own `AddedActor`, not in the `ladders` layer, which is for
  // retail slots. The fallback isn't repeated in `rungs`; the one entry is flag 9 with the words
  // 1, 5, 2, 0, 0.
  laddered.rungs = {{9, {1, 5, 2, 0, 0}}};
  EXPECT_EQ(diff_pack_edits(retail, copy_edit->bytes)->added_actors, (std::vector<npc::AddedActor>{laddered, spot}));
  EXPECT_EQ(state_of(copy_edit->bytes), (std::vector<std::uint32_t>{5}));
  auto copy_back = stage_ladder_edit(retail, copy_edit->bytes, 5, std::nullopt);
  ASSERT_TRUE(copy_back.has_value()) << copy_back.error().message;
  EXPECT_EQ(copy_back->bytes, start);

  auto taken_out = stage_actor_removals(retail, start, {2}, [](std::uint32_t) { return true; });
  ASSERT_TRUE(taken_out.has_value()) << taken_out.error().message;
  // `pack` is a view, so `start` and `taken_out` have to outlive the table built from them.
  struct Case {
    ByteSpan pack;
    std::uint32_t slot;
    EditError error;
  };
  // Slots 0 to 4 are retail, 5 is the copy and 6 the added spot, which makes 7 the first unknown
  // slot. Both kinds of examine spot, retail and added, get the same refusal.
  const Case refused[] = {
      {start, 1, {"LADDER_PARTY", "The Knight and the Baby are placed by the game, not by a ladder."}},
      {start, 4, {"LADDER_OBJECT", "An examine spot has one position in every story state; it has no ladder to edit."}},
      {start, 6, {"LADDER_OBJECT", "An examine spot has one position in every story state; it has no ladder to edit."}},
      {start, 7, {"ACTOR_UNKNOWN", "The pack has no actor 7."}},
      {taken_out->bytes, 2, {"LADDER_REMOVED", "This actor was taken out of the game; put it back first."}},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.error.message);
    auto r = stage_ladder_edit(retail, c.pack, c.slot, swapped);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), c.error);
  }
  // Eight bytes are too few for a pack, and the state query reports an error instead of an empty
  // list, which would mean that no ladder is edited.
  EXPECT_FALSE(ladder_edit_state(retail, Bytes(8, 0)).has_value());
}

TEST(PackEdits, EditedLaddersAreWrittenReadBackAndDropped) {
  testing::PackSpec spec;
  spec.models = {Bytes(64, 0x11)};
  spec.table2_place = testing::Table2Place::None;
  spec.ladders = {{0xA005, 100, 0, 200, 7, 0xA000, 0x7FFF}};
  spec.programs = {Bytes{0x00}};
  // All the records share ladder 0. An edit of slots 2 and 3 must therefore give those two their
  // own ladders and leave the shared one as it is, or slots 0 and 1 would change with them.
  for (int i = 0; i < 4; ++i) spec.actors.push_back({.home = 12, .model = 0, .d = 0x0201, .program = 0, .ladder = 0});
  spec.actors.push_back({.d = 0x0400, .program = 0, .ladder = 0});
  const Bytes retail = testing::build_npc_pack(spec).bytes;

  const std::vector<LadderRung> walk = {{40, {1, 2, 3, 4, 0x2003, 0x4000}}, {0, {10, 0, 20, 5, 0}}};
  const std::vector<LadderRung> gone = {{0, {0x7FFF}}};
  PackEdits e;
  // Two different edits to actors that shared one ladder, so the read-back also shows that each
  // slot gets its own rungs.
  e.ladders = {{2, walk}, {3, gone}};
  const PackRebuild edited = rebuilt(retail, retail, e);
  EXPECT_GT(edited.budget.ladder_bytes, 0u);
  auto back = diff_pack_edits(retail, edited.bytes);
  ASSERT_TRUE(back.has_value()) << back.error().message;
  EXPECT_EQ(back->ladders, e.ladders);
  EXPECT_TRUE(pack_edits_reproduce(retail, edited.bytes));

  // A removed actor's ladder is not written; dropping every ladder gives retail back.
  back->removed_actors = {3};
  const PackRebuild removed = rebuilt(retail, edited.bytes, *back);
  auto after = diff_pack_edits(retail, removed.bytes);
  EXPECT_EQ(after->ladders, (std::map<std::uint32_t, std::vector<LadderRung>>{{2, walk}}));
  EXPECT_EQ(after->removed_actors, (std::set<std::uint32_t>{3}));
  after->ladders.clear();
  after->removed_actors.clear();
  EXPECT_EQ(rebuilt(retail, removed.bytes, *after).bytes, padded(retail));

  // Flag 5 alone is refused because a ladder needs a last rung under flag 0 for when no other
  // applies. Slot 9 lies past the five records.
  const std::pair<PackEdits, const char*> refused[] = {
      {{.ladders = {{1, gone}}}, "LADDER_PARTY"},
      {{.ladders = {{4, gone}}}, "LADDER_OBJECT"},
      {{.ladders = {{2, {{5, {0x7FFF}}}}}}, "LADDER_NO_FALLBACK"},
      {{.ladders = {{9, gone}}}, "ACTOR_UNKNOWN"},
  };
  for (const auto& [edits, code] : refused) {
    auto r = rebuild_pack_text_section(retail, retail, edits);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().code, code);
  }
}

// Three people (the third says "Good day"), a record with no model, no pose
// set and no look; trigger table 2 right after table 1 with room for six
// added records.
testing::BuiltPack own_program_pack() {
  testing::PackSpec spec = testing::people_spec(12, 3);
  // Twelve records make table 2 long enough for the test's five added actors, which need 5 x 16 =
  // 80 bytes of it.
  spec.table2 = {{12, {{0, std::vector<testing::PackTriggerWords>(12, testing::short_words(-1, -2, 8, 0))}}}};
  spec.actors.push_back({.home = 12, .d = 0, .program = 0, .ladder = 0});
  spec.actors[2].program = 1;
  spec.texts = {Bytes{'G', 'o', 'o', 'd', ' ', 'd', 'a', 'y'}};
  // Holds the place of the real second program at the same 4-byte length, so the line's offset
  // taken from the first build still holds in the second.
  spec.programs.push_back(Bytes(4, 0));
  return testing::build_with_programs(spec, [](const testing::BuiltPack& at) {
    const auto line = static_cast<std::uint16_t>(at.text_at[0]);
    return std::vector<Bytes>{Bytes{0x00}, Bytes{0x01, static_cast<std::uint8_t>(line), static_cast<std::uint8_t>(line >> 8), 0x00}};
  });
}

// Builds one statement for an added program. `args` is taken by value and moved, so a call with
// braces costs no extra copy of the list.
script::Statement added_op(std::uint8_t code, std::vector<script::OperandValue> args = {}) {
  return script::Statement{script::InstrStmt{code, std::move(args), 0}};
}

TEST(PackEdits, AddedActorsRunTheirOwnProgramsAndWearCharacters) {
  const auto f = own_program_pack();
  const Bytes& retail = f.bytes;
  // The three operand kinds: `PoolText` quotes a line the retail pack already has, by its D
  // offset, while `NewText` and `NewPath` carry content the rebuild must write and point at.
  const script::PoolText good_day{static_cast<std::uint16_t>(f.text_at[0])};
  const script::NewText hello{Bytes{'H', 'e', 'l', 'l', 'o'}};
  const script::NewPath path{10, 0, -20, 1024, {0x2003}};
  npc::AddedActor talker{.source = 2, .chunk = 40, .x = 32, .h = -8, .z = 64};
  talker.program = script::Statements{added_op(0x01, {hello}), added_op(0x01, {good_day}), added_op(0x1C, {path}), added_op(0x00)};
  const npc::AddedActor dressed{.character = 0, .source = 2, .chunk = 40, .x = -32};
  // An ordinary copy with source 0 is refused with ACTOR_PARTY; with `spot` set and a program of
  // its own it is accepted.
  npc::AddedActor own_spot{.source = 0, .chunk = 40, .x = 16, .spot = true};
  own_spot.program = script::Statements{added_op(0x01, {hello}), added_op(0x00)};
  // A copy of the record without a look is written and read back hidden,
  // unless it wears a character.
  const npc::AddedActor lookless{.source = 3, .chunk = 41};
  const npc::AddedActor dressed_lookless{.character = 0, .source = 3, .chunk = 41, .x = 8};

  PackEdits e;
  e.characters = {a_character()};
  // The retail records fill slots 0 to 3, so this order fixes the slots checked below: talker 4,
  // dressed 5, own spot 6, lookless 7, dressed lookless 8.
  e.added_actors = {talker, dressed, own_spot, lookless, dressed_lookless};
  const PackRebuild added = rebuilt(retail, retail, e);
  auto back = diff_pack_edits(retail, added.bytes);
  ASSERT_TRUE(back.has_value()) << back.error().code << ": " << back.error().message;
  npc::AddedActor hidden_lookless = lookless;
  hidden_lookless.hidden = true;
  EXPECT_EQ(back->added_actors,
            (std::vector<npc::AddedActor>{talker, dressed, own_spot, hidden_lookless, dressed_lookless}));
  EXPECT_EQ(back->characters, e.characters);
  EXPECT_TRUE(pack_edits_reproduce(retail, added.bytes));

  // The dressed copy takes the character's model (after the one retail
  // model), its pose set (the first) and its flags; the talker runs its own code.
  auto h = npc::parse_npc_pack_header(added.bytes);
  ASSERT_TRUE(h.has_value());
  ASSERT_EQ(h->actors.size(), 9u);
  EXPECT_EQ(h->actors[5].model(), 1);
  EXPECT_EQ(h->actors[5].pose_set(), 0);
  EXPECT_EQ(h->actors[5].d & 0xFFFF, 0x0100u);
  EXPECT_NE(h->actors[4].script, h->actors[2].script);
  // A copy without a program of its own shares its source's script offset. Both are compared
  // because slot 4 has to differ from the source and slot 5 must not.
  EXPECT_EQ(h->actors[5].script, h->actors[2].script);

  // Both new texts are one string: the talker and the spot quote one offset.
  const ByteSpan dsec = npc::npc_pack_d_section(*h, added.bytes);
  // Reads the first operand of the slot's first instruction, which for these programs is the
  // offset of the text it says.
  auto said = [&](std::uint32_t slot) { return script::decode_program(dsec, h->actors[slot].script)->at(0).operands.at(0).value; };
  EXPECT_EQ(said(4), said(6));

  // Taking them and the character away gives the disc's pack back.
  back->added_actors.clear();
  // The characters are cleared in the same step as the actors, since a dressed actor left without
  // its character is refused with CHARACTER_UNKNOWN.
  back->characters.clear();
  EXPECT_EQ(rebuilt(retail, added.bytes, *back).bytes, padded(retail));

  npc::AddedActor unknown_line = talker;
  // No line starts at D offset 3, so the operand can't be resolved when the program is assembled.
  unknown_line.program = script::Statements{added_op(0x01, {script::PoolText{3}})};
  struct Case {
    const char* what;
    PackEdits edits;
    EditError error;
  };
  // In the second case the bad program is second in the list, so it lands in slot 4 + 1 = 5, the
  // number its message must name. The empty message there marks a text that is checked in parts.
  const Case cases[] = {
      {"a character the pack hasn't", {.added_actors = {dressed}, .characters = {}},
       {"CHARACTER_UNKNOWN", "An added actor looks like character 0; the pack has 0."}},
      {"a program quoting no line", {.added_actors = {dressed, unknown_line}, .characters = {a_character()}},
       {"SCRIPT_ASM", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = rebuild_pack_text_section(retail, retail, c.edits);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().code, c.error.code);
    if (c.error.code == "SCRIPT_ASM") {
      // The offset in the middle of the message depends on how the pack is laid out, so only its
      // beginning and end are compared.
      EXPECT_TRUE(r.error().message.starts_with("Actor 5's program doesn't assemble at D+0x")) << r.error().message;
      EXPECT_TRUE(r.error().message.ends_with(": No string of this pack starts at @0x0003.")) << r.error().message;
    } else {
      EXPECT_EQ(r.error(), c.error);
    }
  }
}

TEST(PackEdits, RestagingDoorsReplacesOnlyTheDoorLayer) {
  const auto f = testing::dialogue_pack();
  const Bytes& retail = f.bytes;
  door::DoorEdit second = added_door();
  second.record.x = 300;
  second.record.to = 901;
  // The text edit is there to be kept: restaging the doors below must leave it alone.
  const PackRebuild first = rebuilt(retail, retail, PackEdits{.doors = {added_door()}, .text = {{f.text_at[2], "Farewell!"}}});
  struct Case {
    const char* what;
    std::vector<door::DoorEdit> doors;
  };
  const Case cases[] = {{"two doors, the new one first", {second, added_door()}}, {"no door", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = restage_pack_doors(retail, first.bytes, c.doors);
    ASSERT_TRUE(r.has_value()) << r.error().message;
    auto back = diff_pack_edits(retail, r->bytes);
    ASSERT_TRUE(back.has_value()) << back.error().message;
    // Doors may read back in another order than they were given, so the expected list comes from
    // `expected_door_records` and not from the case itself.
    auto want = door::expected_door_records(retail, c.doors);
    ASSERT_TRUE(want.has_value());
    EXPECT_TRUE(door::same_door_edits(back->doors, *want));
    EXPECT_EQ(back->text, (std::map<std::uint32_t, std::string>{{f.text_at[2], "Farewell!"}}));
  }
}

TEST(PackEdits, SizeCapCountsNeededBytes) {
  // A model block sized so that the retail pack plus one moved line ("Bye!!!!!",
  // 12 bytes in the grown area) needs exactly 0x31000 bytes.
  const auto probe = testing::dialogue_pack({.model_bytes = 4, .pad_to_sector = false});
  // The first model block's offset equals the size of everything before it, so a block of N bytes
  // gives a pack of `fixed` + N bytes.
  const std::size_t fixed = probe.block_offsets[0];
  for (std::uint32_t extra : {0u, 1u}) {
    SCOPED_TRACE(extra);
    // The moved line needs 9 bytes and takes 12 in the grown area. With `extra` 0 the total is
    // (0x31000 - 12) + 12 = 200704 bytes, exactly 98 sectors; one more byte makes 200705 and needs
    // a 99th. The padding stays off so that the size can be set to the byte.
    const auto f = testing::dialogue_pack({.model_bytes = 0x31000 - 12 - fixed + extra, .pad_to_sector = false});
    PackEdits e;
    e.text[f.text_at[2]] = "Bye!!!!!";
    auto r = rebuild_pack_text_section(f.bytes, f.bytes, e);
    if (extra == 0) {
      ASSERT_TRUE(r.has_value()) << r.error().message;
      EXPECT_EQ(r->bytes.size(), 0x31000u);
      EXPECT_EQ(r->budget.sectors, 98u);
      EXPECT_EQ(r->budget.used_bytes, 0x31000u);
    } else {
      ASSERT_FALSE(r.has_value());
      // The hint names the overshoot in bytes, 200705 - 200704 = 1, not a whole sector.
      EXPECT_EQ(r.error(), EditError("NPC_CAP", "The pack would be 99 sectors (200705 B used); the loader takes 98 "
                                                "(0x31000 B). Shorten the grown lines by 1 B."));
    }
  }
}

TEST(PackEdits, ZeroTailsNeverShrinkBelowRetailNorKeepMoreThanRetailHad) {
  // A retail pack of three sectors whose data fills little more than one:
  // an edit never shrinks it.
  const auto f = testing::dialogue_pack({.model_bytes = 5000});
  Bytes retail = f.bytes;
  // Three sectors are 6144 bytes. With the last 4000 zeroed, at most 2144 bytes of data remain,
  // which two sectors would hold even with the moved line added.
  std::fill(retail.end() - 4000, retail.end(), 0);  // the block's end is zeros, then padding
  PackEdits e;
  e.text[f.text_at[2]] = "Bye!!!!!";
  const PackRebuild r = rebuilt(retail, retail, e);
  // Trailing zeros don't count as used bytes, but the retail size is a lower limit for the file,
  // so it stays at three sectors.
  EXPECT_EQ(r.bytes.size(), retail.size());
}

TEST(PackEdits, TriggerTable2ReachAndRoom) {
  // A D section of about 32 KB leaves trigger table 2 nowhere to go.
  const auto far = testing::dialogue_pack({.d_tail = 0x7FF0});
  PackEdits e;
  e.doors = {added_door()};
  auto r = rebuild_pack_text_section(far.bytes, far.bytes, e);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().code, "DOOR_REACH");
  EXPECT_NE(r.error().message.find("past the s16 reach of pass1 (0x7FFF)"), std::string::npos);

  testing::PackSpec late;
  // The same kind of table as in the first case below, but placed after the D section. It doesn't
  // start where table 1 ends, so its span counts as 0.
  late.table2 = {{5, {{0, {testing::door_words(1, 2, 0, 7, 3, 4)}}}}};
  late.table2_place = testing::Table2Place::AfterDSection;
  late.d_tail = Bytes(8, 1);
  struct Case {
    const char* what;
    Bytes pack;
    std::uint32_t span;
  };
  // For the first case: five 16-bit words and one door make 5 x 2 + 16 = 26 bytes. An empty table
  // still has its 2-byte group count, while a missing table gives 0 without an error.
  const Case cases[] = {
      // group count, chunk, list count, flag, a 16-byte door, the list's end
      {"table 2 right after table 1", testing::dialogue_pack().bytes, 26},
      {"an empty table 2 right after table 1", testing::sample_npc_packs().back().second, 2},
      {"no table 2", testing::build_npc_pack({.table2_place = testing::Table2Place::None}).bytes, 0},
      {"table 2 at the D section's end", testing::build_npc_pack(late).bytes, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto span = trigger_table2_span(c.pack);
    ASSERT_TRUE(span.has_value()) << span.error().message;
    EXPECT_EQ(*span, c.span);
    // Whole records only: 26 / 16 leaves room for one, and the 2 bytes of an empty table for none.
    EXPECT_EQ(*added_record_room(c.pack), c.span / 16);
  }
}

// Compares the complete text, so a renamed, reordered or dropped field shows up here. Fields at
// zero and empty lists are written out as well.
TEST(PackEdits, PackBudgetJsonHasOneFieldList) {
  PackBudget b;
  b.file_bytes = 4096;
  // In field order: retail offset 40, now at 96, 8 bytes long with its 00, quoted by the
  // instructions at 12 and 20.
  b.relocated.push_back({40, 96, 8, {12, 20}});
  EXPECT_EQ(json::to_text(b),
            R"({"fileBytes":4096,"retailBytes":0,"usedBytes":0,"retailUsedBytes":0,"sectors":0,"capSectors":0,)"
            R"("dSpan":0,"retailDSpan":0,"appended":0,"scriptBytes":0,"triggerBytes":0,"actorBytes":0,)"
            R"("removedBytes":0,"ladderBytes":0,"inPlace":[],"relocated":[{"off":40,"at":96,"len":8,"sites":[12,20]}]})");
}

}  // namespace
}  // namespace tw::core::edit::text

namespace tw::core::edit::text {
namespace {

TEST(PackEdits, TextEditsReplaceOnlyTheTextLayerAndReadBack) {
  const auto f = testing::dialogue_pack();
  const Bytes& retail = f.bytes;
  const auto& at = f.text_at;
  auto with_door = restage_pack_doors(retail, retail, {added_door()});
  ASSERT_TRUE(with_door.has_value()) << with_door.error().message;
  // The project pack for every case below, with one door and one edited line. Each case starts
  // from it afresh, so their order doesn't matter.
  auto edited = pack_with_text_edits(retail, with_door->bytes, {{at[0], "Hello again, friend"}});
  ASSERT_TRUE(edited.has_value()) << edited.error().message;
  const Bytes project = edited->pack.bytes;

  struct Case {
    const char* what;
    std::map<std::uint32_t, std::string> text;
    std::map<std::uint32_t, std::string> want;  // the text layer read back
    std::string code;
  };
  // The map sent is the whole text layer, so a case that leaves out the first line puts its
  // greeting back to retail. Codes are written to the pack as bytes and decoded again, so they
  // come back in one spelling: "{box:+3}" as "{box:3}" and "{0a}" as "{0A}".
  const Case cases[] = {
      {"another line: the first goes back to retail", {{at[1], "Yes!"}}, {{at[1], "Yes!"}}, ""},
      {"both lines", {{at[0], "Hello again, friend"}, {at[1], "Yes!"}},
       {{at[0], "Hello again, friend"}, {at[1], "Yes!"}}, ""},
      {"a line sent with its retail text is no change", {{at[2], "Bye!"}}, {}, ""},
      {"codes in any spelling read back", {{at[1], "{box:+3}Y{0a}"}}, {{at[1], "{box:3}Y{0A}"}}, ""},
      {"empty: every line back to retail", {}, {}, ""},
      {"a tab", {{at[1], "Y\tes"}}, {}, "TEXT_BAD_CHAR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = pack_with_text_edits(retail, project, c.text);
    if (!c.code.empty()) {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().code, c.code);
      continue;
    }
    ASSERT_TRUE(r.has_value()) << r.error().message;
    auto back = diff_pack_edits(retail, r->pack.bytes);
    ASSERT_TRUE(back.has_value()) << back.error().message;
    EXPECT_EQ(back->text, c.want);
    // The lines reported with the result must describe the same layer as a fresh diff of its
    // bytes.
    EXPECT_EQ(text_layer(r->lines), c.want);
    ASSERT_EQ(back->doors.size(), 1u);  // the door layer stays as the project has it
  }
}

TEST(PackText, U16OperandsAreReadOnlyInsideTheBuffer) {
  const Bytes b{0x34, 0x12, 0xFF};
  // The low byte comes first: 34 12 reads as 0x1234.
  EXPECT_EQ(read_u16_operand(b, 0), std::optional<std::uint16_t>(0x1234));
  EXPECT_EQ(read_u16_operand(b, 1), std::optional<std::uint16_t>(0xFF12));
  // Offset 2 lies inside the three bytes, but the operand's second byte would be at 3, so both
  // bytes have to be checked.
  EXPECT_EQ(read_u16_operand(b, 2), std::nullopt);
  EXPECT_EQ(read_u16_operand(b, 3), std::nullopt);
  // Adding 2 to the largest 64-bit offset wraps round to 1, which would pass a plain `off + 2 <=
  // size` test. The bound has to hold without that overflow.
  EXPECT_EQ(read_u16_operand(b, ~std::uint64_t{0}), std::nullopt);
}

}  // namespace
}  // namespace tw::core::edit::text
