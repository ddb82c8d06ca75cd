/*
 * Exercises staging, reading back and diffing of actor programs on small packs built in memory, so
 * no game files are needed. Most tests follow one path: build a pack, read a slot's program as
 * source, stage changed source, then read or diff the pack that comes back. The retail pack and
 * the project pack are passed separately. Passing the same bytes for both means an unedited
 * project, and a later step passes the previous step's pack as the project. Program addresses come
 * from the pack builder or from the plan, so expectations follow the built layout.
 */
#include "tw-core/edit/script/program_edits.hpp"

#include <gtest/gtest.h>

#include "tw-core/edit/text/pack_edits.hpp"
#include "tw-core/npc/pack_header.hpp"
#include "tw-core/npc/views/dialogue_lines.hpp"
#include "tw-core/script/parser.hpp"
#include "tw-core/testing/pack_builder.hpp"

namespace tw::core::edit::script_edit {
namespace {

const engine::EngineProfile& profile() { return engine::default_engine_profile(); }

// Rounds the size up to a multiple of 2048 and fills with zeros: 2049 bytes give (2049 + 2047) /
// 2048 = 2 blocks, so 4096, while 2048 stays 2048. Staged packs come back at such a size, so a
// built pack has to be padded before the two are compared byte for byte.
Bytes padded(Bytes b) {
  b.resize((b.size() + 2047) / 2048 * 2048, 0);
  return b;
}

// For stagings whose packs must read. A pack error fails the test here with its code and yields an
// empty StagedProgram, so callers still have to check the plan before dereferencing it. Problems
// in the program itself do not fail here, since they arrive as diagnostics inside a successful
// result.
StagedProgram staged(ByteSpan retail, ByteSpan project, std::uint32_t slot, std::optional<std::string_view> source) {
  auto r = stage_script_text(retail, project, slot, source, {}, profile());
  EXPECT_TRUE(r.has_value()) << r.error().code << ": " << r.error().message;
  return r.value_or(StagedProgram{});
}

TEST(ProgramEdits, SourceHeaderNamesWhoSharesTheProgram) {
  testing::PackSpec spec;
  spec.programs = {Bytes{0x11, 0x00}, Bytes{0x00}};
  testing::PackActor a, b;
  a.program = 0;
  b.program = 1;
  spec.actors = {b, b, a, a, b, b, b, b, b, a};  // slots 2, 3 and 9 share program 0
  const auto built = testing::build_npc_pack(spec);
  const std::uint32_t p0 = built.program_at[0];
  struct Case {
    std::uint32_t slot;
    std::string header;
  };
  // The header leaves out the slot that was asked for and lists the other sharers, while `slots`
  // holds all three whichever slot is asked.
  const Case cases[] = {
      {2, fmt::format("npc/7 · actor 2 · D+0x{:04X} · also runs for actors 3, 9", p0)},
      {9, fmt::format("npc/7 · actor 9 · D+0x{:04X} · also runs for actors 2, 3", p0)},
  };
  for (const Case& c : cases) {
    auto src = script_source_for_actor(built.bytes, built.bytes, c.slot, "npc/7");
    ASSERT_TRUE(src.has_value()) << src.error().message;
    EXPECT_EQ(src->dsl.substr(0, src->dsl.find('\n')), "// " + c.header);
    EXPECT_EQ(src->slots, (std::vector<std::uint32_t>{2, 3, 9}));
    EXPECT_FALSE(src->edited);
    EXPECT_EQ(src->at, p0);
    EXPECT_EQ(src->ops, 2u);  // the final end is counted, not printed
    EXPECT_EQ(src->bytes, 2u);
  }
  // One other sharer takes the singular "actor". The newline in the searched text proves that the
  // list, and the header line, end there.
  const auto d = testing::dialogue_pack();
  auto one = script_source_for_actor(d.bytes, d.bytes, 0, "npc/3");
  ASSERT_TRUE(one.has_value());
  EXPECT_NE(one->dsl.find(" · also runs for actor 2\n"), std::string::npos);

  struct Refusal {
    std::uint32_t slot;
    EditError error;
  };
  // The ten actors of the spec fill slots 0 to 9, so the default actor pushed here lands in slot
  // 10 and has no program. Slot 11 is then the first one past the end, which tells the two
  // refusals apart.
  testing::PackSpec none = spec;
  none.actors.push_back({});
  const auto with_none = testing::build_npc_pack(none);
  const Refusal refusals[] = {{10, {"SCRIPT_NO_PROGRAM", "Actor 10 has no program."}},
                              {11, {"SCRIPT_NO_ACTOR", "The pack has no actor 11."}}};
  for (const Refusal& r : refusals) {
    auto got = script_source_for_actor(with_none.bytes, with_none.bytes, r.slot, "npc/7");
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), r.error);
  }
}

// Takes one program through its whole cycle: staged unchanged, extended, read back, diffed and
// restored. It runs on a program that slots 0 and 2 share, and switches between the two slots to
// show that an edit belongs to the program, not to the slot it was made through.
TEST(ProgramEdits, StageSourceReadBackAndRestore) {
  const auto f = testing::dialogue_pack();
  const Bytes& retail = f.bytes;
  const std::uint32_t p0 = f.program_at[0];
  auto src = script_source_for_actor(retail, retail, 2, "npc/3");
  ASSERT_TRUE(src.has_value());

  // The printed source stages as identical: nothing changes.
  const StagedProgram same = staged(retail, retail, 2, src->dsl);
  ASSERT_TRUE(same.check.plan.has_value());
  EXPECT_TRUE(same.check.plan->identical);
  EXPECT_FALSE(same.check.plan->at.has_value());
  EXPECT_EQ(*same.pack, padded(retail));

  // A new line: the program moves, both sharers run it.
  const std::string edited = src->dsl + "say \"Howdy, stranger\"\n";
  const StagedProgram moved = staged(retail, retail, 2, edited);
  ASSERT_TRUE(moved.check.plan.has_value()) << (moved.check.diagnostics.empty() ? "" : moved.check.diagnostics[0].message);
  const ScriptPlan& plan = *moved.check.plan;
  EXPECT_FALSE(plan.identical);
  EXPECT_EQ(plan.entry, p0);
  EXPECT_EQ(plan.slots, (std::vector<std::uint32_t>{0, 2}));
  ASSERT_TRUE(plan.at.has_value());
  EXPECT_EQ(plan.new_strings, 1u);
  // "Howdy, stranger" is 15 characters, plus its 00 byte.
  EXPECT_EQ(plan.new_string_bytes, 16u);
  EXPECT_EQ(plan.ops, 4u);  // speaker, say, say, implied end
  EXPECT_EQ(plan.bytes, 10u);
  EXPECT_EQ(plan.report.file_bytes, moved.pack->size());

  // Read through slot 0 although the edit was staged through slot 2.
  auto back = script_source_for_actor(retail, *moved.pack, 0, "npc/3");
  ASSERT_TRUE(back.has_value()) << back.error().message;
  EXPECT_TRUE(back->edited);
  EXPECT_EQ(back->at, *plan.at);
  EXPECT_NE(back->dsl.find(fmt::format(" · edited, now at D+0x{:04X}", *plan.at)), std::string::npos);
  // Both texts are parsed and compared as trees, because the header line now differs. Line numbers
  // are cleared first so that only the statements count, not where they stood in the text.
  auto read = script::parse_script_text(back->dsl).program;
  auto wrote = script::parse_script_text(edited).program;
  script::clear_lines(read);
  script::clear_lines(wrote);
  EXPECT_EQ(read, wrote);

  // The diff names the program by its retail entry, p0, and not by the address it moved to.
  auto diffs = actor_program_diffs(retail, *moved.pack);
  ASSERT_TRUE(diffs.has_value());
  EXPECT_EQ(*diffs, (std::vector<ChangedProgram>{{p0, {0, 2}}}));

  // No program: the retail one back.
  const StagedProgram restored = staged(retail, *moved.pack, 0, std::nullopt);
  ASSERT_TRUE(restored.check.plan.has_value());
  EXPECT_TRUE(restored.check.plan->identical);
  EXPECT_EQ(*restored.pack, padded(retail));
  EXPECT_TRUE(actor_program_diffs(retail, *restored.pack)->empty());
}

// A pack this editor wrote is a reference it can edit again: the first line
// of a pack without dialogue, added to one actor's program by a script edit,
// lies after the other actor's program, and a project on the image built
// from it (whose pack is its reference) edits the script again.
TEST(ProgramEdits, APackWhoseScriptGrewIsEditedAgainAsTheReference) {
  // Each program is a lone end instruction, so the pack starts without any dialogue and the first
  // staging has to add its first line.
  testing::PackSpec spec;
  spec.programs = {Bytes{0x00}, Bytes{0x00}};
  testing::PackActor a, b;
  a.program = 0;
  b.program = 1;
  spec.actors = {a, b};
  const Bytes retail = testing::build_npc_pack(spec).bytes;
  auto src = script_source_for_actor(retail, retail, 0, "npc/4");
  ASSERT_TRUE(src.has_value()) << src.error().message;
  const StagedProgram first = staged(retail, retail, 0, src->dsl + "say \"{box:3}Synced line\"\n");
  ASSERT_TRUE(first.pack.has_value());
  const Bytes built = *first.pack;
  // From here on the built pack is passed as the retail side too, so the added line counts as
  // reference content and not as an edit.
  auto again = script_source_for_actor(built, built, 0, "npc/4");
  ASSERT_TRUE(again.has_value()) << again.error().code << ": " << again.error().message;
  const StagedProgram second = staged(built, built, 0, again->dsl + "say \"Another line\"\n");
  ASSERT_TRUE(second.check.plan.has_value())
      << (second.check.diagnostics.empty() ? "" : second.check.diagnostics[0].message);
  auto back = script_source_for_actor(built, *second.pack, 0, "npc/4");
  ASSERT_TRUE(back.has_value()) << back.error().message;
  EXPECT_NE(back->dsl.find("Synced line"), std::string::npos) << back->dsl;
  EXPECT_NE(back->dsl.find("Another line"), std::string::npos) << back->dsl;
  // The added line is the reference's own now, and its text is edited.
  const auto lines = npc::npc_dialogue_lines(*npc::parse_npc_pack_header(built), built);
  // The second staging is not part of `built`, so the one line found is the first edit's. Its
  // offset is the key for the text edit below.
  ASSERT_EQ(lines.size(), 1u);
  auto edited = edit::text::rebuild_pack_text_section(built, built,
                                                      edit::text::PackEdits{.text = {{lines[0].offset, "{box:3}Changed"}}});
  ASSERT_TRUE(edited.has_value()) << edited.error().code << ": " << edited.error().message;
  // The layers are derived by comparing the two packs, so this shows that the text edit can be
  // recovered from the bytes under the same offset.
  auto layers = edit::text::diff_pack_edits(built, edited->bytes);
  ASSERT_TRUE(layers.has_value()) << layers.error().message;
  EXPECT_EQ(layers->text, (std::map<std::uint32_t, std::string>{{lines[0].offset, "{box:3}Changed"}}));
}

// The copy of actor 2 becomes slot 3, the last one in the pack. Giving it a program must leave its
// source's program alone, and taking that program away must bring back exactly the pack from
// before.
TEST(ProgramEdits, AddedActorsGetAProgramOfTheirOwnAndLoseItAgain) {
  const auto built = testing::build_npc_pack(testing::people_spec(12, 3));
  const Bytes& retail = built.bytes;
  auto copied = text::save_added_actors(retail, retail, {npc::AddedActor{.source = 2, .chunk = 12, .x = 16}});
  ASSERT_TRUE(copied.has_value()) << copied.error().message;
  const Bytes& copy = copied->bytes;

  const std::string source = "say \"Hello\"\nend\n";
  const StagedProgram own = staged(retail, copy, 3, source);
  ASSERT_TRUE(own.check.plan.has_value()) << (own.check.diagnostics.empty() ? "" : own.check.diagnostics[0].message);
  const ScriptPlan& plan = *own.check.plan;
  EXPECT_EQ(plan.entry, built.program_at[0]);  // the source's program
  EXPECT_FALSE(plan.identical);
  // Slot 3 alone: the source actor keeps running its retail program, so this is not a shared edit.
  EXPECT_EQ(plan.slots, (std::vector<std::uint32_t>{3}));
  EXPECT_TRUE(plan.inbound.empty());
  EXPECT_EQ(plan.new_strings, 1u);
  EXPECT_EQ(plan.new_string_bytes, 6u);
  auto header = npc::parse_npc_pack_header(*own.pack);
  ASSERT_TRUE(header.has_value());
  ASSERT_TRUE(plan.at.has_value());
  // The address in the plan has to be the one the rebuilt header gives the actor, or the new code
  // would never run.
  EXPECT_EQ(*plan.at, header->actors.at(3).script);
  // The program is recorded with the added actor's own entry in the layers.
  auto layers = text::diff_pack_edits(retail, *own.pack);
  ASSERT_TRUE(layers.has_value()) << layers.error().message;
  auto wrote = script::parse_script_text(source).program;
  script::clear_lines(wrote);
  EXPECT_EQ(layers->added_actors.at(0).program, wrote);

  // No program: it runs its source's again, and the pack is as before.
  const StagedProgram back = staged(retail, *own.pack, 3, std::nullopt);
  ASSERT_TRUE(back.check.plan.has_value());
  EXPECT_TRUE(back.check.plan->identical);
  EXPECT_FALSE(back.check.plan->at.has_value());
  EXPECT_EQ(back.check.plan->ops, 1u);
  // No padding is needed here, because `copy` already came out of a rebuild.
  EXPECT_EQ(*back.pack, copy);

  // Called directly because `staged` expects success, and a missing slot is an error of the result
  // and not a diagnostic.
  auto past = stage_script_text(retail, copy, 4, source, {}, profile());
  ASSERT_FALSE(past.has_value());
  EXPECT_EQ(past.error(), (EditError{"SCRIPT_NO_ACTOR", "The pack has no actor 4."}));
}

TEST(ProgramEdits, ProblemsAreDiagnosticsWithoutAPlan) {
  const auto f = testing::dialogue_pack({.d_tail = 0xFFF0});
  const Bytes& retail = f.bytes;
  struct Case {
    const char* what;
    std::string source;
    std::string code;
  };
  // `code` is a prefix: the first two cases pin down which stage refused, parser or assembler, and
  // not the exact code.
  const Case cases[] = {
      {"a parse error", "say (\n", "DSL_"},
      {"an unknown label", "goto nowhere\n", "ASM_"},
      // The D section already reaches past the u16 reach: the new string can't be placed.
      {"the rebuild refuses", "say \"Far away\"\n", "TEXT_REACH"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const StagedProgram s = staged(retail, retail, 0, c.source);
    EXPECT_FALSE(s.check.plan.has_value());
    EXPECT_FALSE(s.pack.has_value());
    ASSERT_FALSE(s.check.diagnostics.empty());
    EXPECT_EQ(s.check.diagnostics.back().code.substr(0, c.code.size()), c.code);
    const EditError refusal = script_invalid_error(s.check);
    EXPECT_EQ(refusal.code, "SCRIPT_INVALID");
    const auto& first = s.check.diagnostics.front();
    EXPECT_EQ(refusal.message, first.line ? fmt::format("Line {}: {}", first.line, first.message) : first.message);
  }
  // A parse error names its line.
  const StagedProgram bad = staged(retail, retail, 0, "face_knight\nsay (\n");
  EXPECT_EQ(script_invalid_error(bad.check).message.substr(0, 8), "Line 2: ");
}

TEST(ProgramEdits, DamagedPacksAreErrorsNotUnedited) {
  const auto f = testing::dialogue_pack();
  auto bad = actor_program_diffs(f.bytes, Bytes(12, 0));
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().code, "NPC_BAD_HEADER");
  // A header that reads but whose characters don't split off.
  Bytes fewer_models = f.bytes;
  // Changes one 16-bit word and leaves the rest of the pack intact, so the failure comes from a
  // later step than the header check above.
  testing::poke_u16(fewer_models, f.p, 0);
  auto unsplit = actor_program_diffs(f.bytes, fewer_models);
  ASSERT_FALSE(unsplit.has_value());
  EXPECT_EQ(unsplit.error().code, "CHARACTER_BASE");
  EXPECT_TRUE(actor_program_diffs(f.bytes, f.bytes)->empty());
}

// A walk word is 16 bits wide: 65535 is 0xFFFF and fits, 65536 would need a 17th bit and must be
// refused, not cut down to 0.
TEST(ProgramEdits, WalkWordsUpTo65535) {
  const auto f = testing::dialogue_pack();
  const Bytes& retail = f.bytes;
  const StagedProgram fits = staged(retail, retail, 1, "walk to(1 2 3 4 65535)\n");
  ASSERT_TRUE(fits.check.plan.has_value()) << fits.check.diagnostics.front().message;
  auto back = script_source_for_actor(retail, *fits.pack, 1, "npc/3");
  ASSERT_TRUE(back.has_value());
  EXPECT_NE(back->dsl.find("walk to(1 2 3 4 0xFFFF)"), std::string::npos);  // walk words print in hexadecimal

  const StagedProgram over = staged(retail, retail, 1, "walk to(1 2 3 4 65536)\n");
  EXPECT_FALSE(over.check.plan.has_value());
  ASSERT_FALSE(over.check.diagnostics.empty());
  EXPECT_EQ(over.check.diagnostics.front().code, "DSL_RANGE");
  EXPECT_EQ(script_invalid_error(over.check), EditError("SCRIPT_INVALID", "Line 1: 65536 doesn't fit a walk word."));
}

TEST(ProgramEdits, InboundGotosKeepTheRetailCode) {
  // Program 1 jumps into the middle of program 0; program 0 jumps into itself.
  testing::PackSpec spec;
  // The gotos need absolute addresses, which are known only after a build. This first build uses
  // zero-filled programs of the final lengths, 7 and 4 bytes, so the addresses still hold in the
  // second one. Changing the length of a program below means changing it here too.
  spec.programs = {Bytes(7, 0), Bytes(4, 0)};
  testing::PackActor a, b;
  a.program = 0;
  b.program = 1;
  spec.actors = {a, b, a};
  const auto first = testing::build_npc_pack(spec);
  const std::uint32_t p0 = first.program_at[0], p1 = first.program_at[1];
  // A goto is 0x2F followed by its target, low byte first: a target of 0x0123 is written 23 01.
  // The target p0 + 1 is the second byte of program 0.
  spec.programs = {Bytes{0x11, 0x11, 0x2F, static_cast<std::uint8_t>(p0 + 1), static_cast<std::uint8_t>((p0 + 1) >> 8),
                         0x11, 0x00},
                   Bytes{0x2F, static_cast<std::uint8_t>(p0 + 1), static_cast<std::uint8_t>((p0 + 1) >> 8), 0x00}};
  const Bytes retail = testing::build_npc_pack(spec).bytes;
  const StagedProgram s = staged(retail, retail, 2, "face_knight\nsay \"Changed\"\n");
  ASSERT_TRUE(s.check.plan.has_value());
  // Program 0's jump into itself is not listed, as it is not another program's. The goto of
  // program 1 is its first byte, so p1 is both where that program starts and where the jump lies.
  EXPECT_EQ(s.check.plan->inbound, (std::vector<std::uint32_t>{p1}));
  EXPECT_EQ(s.check.plan->slots, (std::vector<std::uint32_t>{0, 2}));
}

// Dropping say2 and the written end takes away one instruction and 3 bytes, 4 to 3 and 8 to 5,
// because the end is counted either way. The string "a" is used twice in the first program but
// counted once, as 2 bytes with its 00.
TEST(ProgramEdits, PlanCountsImplyTheFinalEnd) {
  const auto with_end = script::parse_script_text("face_knight\nsay \"a\"\nsay2 \"a\"\nend\n").program;
  const auto without = script::parse_script_text("face_knight\nsay \"a\"\n").program;
  EXPECT_EQ(program_plan_counts(with_end), (PlanCounts{4, 8, 1, 2}));
  EXPECT_EQ(program_plan_counts(without), (PlanCounts{3, 5, 1, 2}));
}

}  // namespace
}  // namespace tw::core::edit::script_edit
