/*
 * Checks the program layer on small built packs. The first test sends statements through a whole
 * rebuild and expects the diff to give them back. The second calls place_edited_programs directly
 * with chosen start offsets, so that exact bytes, addresses and the u16 limit can be compared. The
 * third changes header words to make actors of one program disagree or go missing.
 */
#include "tw-core/edit/text/program_layer.hpp"

#include "tw-core/edit/placement/removals.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "tw-core/edit/text/pack_edits.hpp"
#include "tw-core/testing/pack_builder.hpp"

namespace tw::core::edit::text {
namespace {

using script::InstrStmt;
using script::Statement;
using script::Statements;

Statement op(std::uint8_t code, std::vector<script::OperandValue> args = {}) {
  return Statement{InstrStmt{code, std::move(args), 0}};
}
// Holds the text without a final zero, which place_edited_programs adds.
script::NewText new_text(std::string_view s) { return {Bytes(s.begin(), s.end())}; }

TEST(ProgramLayer, EditedProgramsReadBackAsTheSameStatements) {
  const auto f = testing::dialogue_pack();
  const Bytes& retail = f.bytes;
  const auto& at = f.text_at;
  const std::uint32_t p0 = f.program_at[0], p1 = f.program_at[1];
  // The negative value makes the round trip cover sign handling as well.
  const script::NewPath path{10, 0, -20, 1024, {0x3001, 0x1005}};
  struct Case {
    const char* what;
    std::map<std::uint32_t, Statements> scripts;
    std::map<std::uint32_t, std::string> text;
  };
  // In the second case both programs use one stored string and one stored path, and each must
  // still read back complete. In the third the quoted line outgrows its slot and moves, yet the
  // operand has to come back under its retail offset, at[1].
  const Case cases[] = {
      {"a retail line and a new string", {{p0, {op(0x1F, {script::PoolText{static_cast<std::uint16_t>(at[0])}}), op(0x01, {new_text("Howdy")})}}}, {}},
      {"the same new text in two programs, a walk path",
       {{p0, {op(0x01, {new_text("Again")}), op(0x1C, {path})}}, {p1, {op(0x02, {new_text("Again")}), op(0x1C, {path})}}},
       {}},
      {"a moved line quoted by an edited program",
       {{p1, {op(0x01, {script::PoolText{static_cast<std::uint16_t>(at[1])}})}}},
       {{at[1], "A line that no longer fits its slot"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PackEdits e;
    e.scripts = c.scripts;
    e.text = c.text;
    // Retail is passed as the project too, so the rebuilt pack holds no edits but those in e.
    auto r = rebuild_pack_text_section(retail, retail, e);
    ASSERT_TRUE(r.has_value()) << r.error().code << ": " << r.error().message;
    ASSERT_EQ(r->placed.size(), c.scripts.size());
    EXPECT_EQ(r->budget.script_bytes % 4, 0u);
    auto back = diff_pack_edits(retail, r->bytes);
    ASSERT_TRUE(back.has_value()) << back.error().message;
    // The statements come back with an explicit final end.
    std::map<std::uint32_t, Statements> want = c.scripts;
    for (auto& [entry, program] : want) program.push_back(op(0x00));
    EXPECT_EQ(back->scripts, want);
    EXPECT_EQ(back->text, c.text);
    EXPECT_TRUE(pack_edits_reproduce(retail, r->bytes));
  }
}

TEST(ProgramLayer, SameNewTextIsStoredOnce) {
  const auto f = testing::dialogue_pack();
  const std::uint32_t p0 = f.program_at[0], p1 = f.program_at[1];
  const auto h = *npc::parse_npc_pack_header(f.bytes);
  const std::map<std::uint32_t, Statements> scripts{{p0, {op(0x01, {new_text("Hello")})}},
                                                    {p1, {op(0x01, {new_text("Hello")}), op(0x02, {new_text("Hi")})}}};
  // With start at 0x100, tail byte n lies at D+0x100+n: "Hello" at 0x100, "Hi" at 0x108. The remap
  // returns its input, as if no line had moved.
  auto tail = place_edited_programs(h, f.bytes.size(), scripts, {}, 0x100, [](std::uint16_t v) { return v; });
  ASSERT_TRUE(tail.has_value()) << tail.error().message;
  // "Hello" + 00 + 2 fill, "Hi" + 00 + 1 fill, then the programs.
  EXPECT_EQ(Bytes(tail->bytes.begin(), tail->bytes.begin() + 12), (Bytes{'H', 'e', 'l', 'l', 'o', 0, 0, 0, 'H', 'i', 0, 0}));
  ASSERT_EQ(tail->placed.size(), 2u);
  // Twelve bytes of strings put the first program at 0x100 + 0xC = 0x10C. Its four bytes are the
  // code, a two-byte offset and the end. Slots 0 and 2 both run p0 in the built pack.
  EXPECT_EQ(tail->placed[0], (PlacedProgram{{0, 2}, p0, 0x10C, 4}));
  EXPECT_EQ(tail->placed[1].at, 0x110u);
  // Operands are little-endian: 00 01 is 0x0100, the "Hello" shared with the first program, and 08
  // 01 is 0x0108, "Hi".
  EXPECT_EQ(Bytes(tail->bytes.begin() + 16, tail->bytes.begin() + 23), (Bytes{0x01, 0x00, 0x01, 0x02, 0x08, 0x01, 0x00}));

  // A walk path may start at 0xFFFF itself; one at 0x10000 is out of reach.
  const script::NewPath path{1, 2, 3, 4, {}};
  auto walk_last = place_edited_programs(h, f.bytes.size(), {{p0, {op(0x1C, {path})}}}, {}, 0xFFFF,
                                         [](std::uint16_t v) { return v; });
  ASSERT_TRUE(walk_last.has_value());
  EXPECT_EQ(walk_last->bytes.size(), 12u + 4u);  // a 12-byte path needs no fill; then walk 0xFFFF, end
  EXPECT_EQ(Bytes(walk_last->bytes.begin() + 12, walk_last->bytes.end()), (Bytes{0x1C, 0xFF, 0xFF, 0x00}));
  auto walk_far = place_edited_programs(h, f.bytes.size(), {{p0, {op(0x1C, {path})}}}, {}, 0x10000,
                                        [](std::uint16_t v) { return v; });
  ASSERT_FALSE(walk_far.has_value());
  EXPECT_EQ(walk_far.error(),
            EditError("WALK_REACH", "A new walk path would start at D+0x10000, past the u16 operand reach (0xFFFF)."));

  // A string may start at 0xFFFF itself.
  auto last = place_edited_programs(h, f.bytes.size(), {{p0, {op(0x01, {new_text("x")})}}}, {}, 0xFFFF,
                                    [](std::uint16_t v) { return v; });
  ASSERT_TRUE(last.has_value());
  // "x", its zero and two fill bytes take four bytes, so the program begins at tail byte 4 with
  // 0xFFFF as its operand.
  EXPECT_EQ(Bytes(last->bytes.begin() + 4, last->bytes.begin() + 7), (Bytes{0x01, 0xFF, 0xFF}));

  struct Case {
    const char* what;
    std::map<std::uint32_t, Statements> scripts;
    std::uint32_t start;
    std::string code, message;
  };
  // Each case breaks one rule and keeps the others. p0 + 1 is no actor's entry, so its program
  // assembles and then fails the lookup. The last case shows the resolver's own sentence inside
  // the SCRIPT_ASM message.
  const Case cases[] = {
      {"a string at 0x10000", {{p0, {op(0x01, {new_text("x")})}}}, 0x10000, "TEXT_REACH",
       "A new string would start at D+0x10000, past the u16 operand reach (0xFFFF). Shorten the new text."},
      {"no actor runs it", {{p0 + 1, {op(0x11)}}}, 0x100, "SCRIPT_UNKNOWN",
       fmt::format("No actor's retail script starts at D+0x{:04X}.", p0 + 1)},
      {"a line that is no pool line", {{p0, {op(0x01, {script::PoolText{3}})}}}, 0x100, "SCRIPT_ASM",
       fmt::format("The program for D+0x{:04X} doesn't assemble at D+0x100: No string of this pack starts at @0x0003.",
                   p0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto got = place_edited_programs(h, f.bytes.size(), c.scripts, {}, c.start,
                                     [](std::uint16_t v) -> std::optional<std::uint16_t> {
                                       // Refusing offset 3 plays the part of a pool operand that
                                       // no retail line starts at.
                                       if (v == 3) return std::nullopt;
                                       return v;
                                     });
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().code, c.code);
    if (!c.message.empty()) {
      EXPECT_EQ(got.error().message, c.message);
    }
  }
}

TEST(ProgramLayer, SharedProgramsMustStayShared) {
  const auto removal = testing::removal_record_pack();
  const auto& built = removal.retail;
  Bytes project = built.bytes;
  // Points actor 3 at another program while actor 4 keeps the shared one. The 16-byte actor
  // records follow a 4-byte count, so actor 3's program word is at d + 4 + 48 = d + 52.
  testing::poke_u32(project, built.d + 4 + 16 * 3, built.program_at[1]);
  auto got = diff_script_edits(built.bytes, project);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(), EditError("SCRIPT_SPLIT", "Actors [3, 4] share one retail program but point at different "
                                                   "code in the project. Revert the pack."));
  // With actor 3's program silenced by a removal record, actor 4 alone keeps
  // the retail program: nothing is split and nothing edited.
  EXPECT_EQ(placement::removed_program_slots(built.bytes, removal.project), (std::set<std::uint32_t>{3}));
  auto quiet = diff_script_edits(built.bytes, removal.project);
  ASSERT_TRUE(quiet.has_value()) << quiet.error().message;
  EXPECT_TRUE(quiet->empty());

  // Fewer records than retail.
  Bytes fewer = built.bytes;
  // The word at d is the actor count. Four is too few, as the retail pack has at least actors 0 to
  // 4.
  testing::poke_u32(fewer, built.d, 4);
  EXPECT_EQ(diff_script_edits(built.bytes, fewer).error().code, "TEXT_LAYOUT_CHANGED");
}

}  // namespace
}  // namespace tw::core::edit::text
