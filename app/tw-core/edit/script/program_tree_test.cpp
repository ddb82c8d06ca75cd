/*
 * Checks that trees stage as source text does and that staged programs read back unchanged. Both
 * tests start from the dialogue test pack and cross two roads: the first writes with
 * write_actor_program and reads with script_source_for_actor, the second writes source text and
 * reads with project_program_statements. Each also covers the refusals of the function it tests.
 */
#include "tw-core/edit/script/program_tree.hpp"

#include <gtest/gtest.h>

#include "tw-core/script/parser.hpp"
#include "tw-core/testing/pack_builder.hpp"
#include "tw-core/text/markup.hpp"

namespace tw::core::edit::script_edit {
namespace {

const engine::EngineProfile& tree_profile() { return engine::default_engine_profile(); }

// The first op node's first argument.
script::Arg& first_arg(std::vector<script::Node>& tree) {
  // Looks at top-level nodes only, so an op nested inside another node isn't found. The result
  // refers into the tree, so assigning through it edits the tree in place; with nothing to refer
  // to, the helper throws.
  for (auto& n : tree) {
    if (auto* op = std::get_if<script::node::Op>(&n.value); op && !op->args.empty()) return op->args.front();
  }
  throw std::logic_error("no op with arguments");
}

TEST(ProgramTree, TreesStageLikeSource) {
  const auto f = testing::dialogue_pack();
  const Bytes& retail = f.bytes;
  auto src = script_source_for_actor(retail, retail, 2, "npc/3");
  ASSERT_TRUE(src.has_value());

  // The tree as read stages as the retail program; so does no tree.
  for (const auto& tree : {std::optional(src->tree), std::optional<std::vector<script::Node>>()}) {
    // The first pass hands over the retail tree, the second no tree at all; both must give the
    // same plan and the same bytes.
    auto same = write_actor_program(retail, retail, 2, tree, {}, tree_profile());
    ASSERT_TRUE(same.has_value()) << same.error().message;
    ASSERT_TRUE(same->check.plan.has_value());
    EXPECT_TRUE(same->check.plan->identical);
    // An identical program isn't moved, so the plan has no new offset.
    EXPECT_FALSE(same->check.plan->at.has_value());
    EXPECT_EQ(*same->pack, retail);  // the builder pads it to a sector
  }

  // A new text: the program moves and reads back with that text.
  auto tree = src->tree;
  // Edits the copy, so src->tree still holds the retail text.
  first_arg(tree) = script::Arg{script::arg::Text{"Howdy{nl}stranger"}};
  auto moved = write_actor_program(retail, retail, 2, tree, {}, tree_profile());
  ASSERT_TRUE(moved.has_value()) << moved.error().message;
  ASSERT_TRUE(moved->check.plan.has_value());
  // One argument was replaced by text, so one string is added.
  EXPECT_EQ(moved->check.plan->new_strings, 1u);
  auto back = script_source_for_actor(retail, *moved->pack, 2, "npc/3");
  ASSERT_TRUE(back.has_value()) << back.error().message;
  EXPECT_TRUE(back->edited);
  EXPECT_EQ(std::get<script::arg::Text>(first_arg(back->tree).value).markup, "Howdy{nl}stranger");

  // Markup that does not encode: one error finding, nothing else.
  const std::string bad = "Hi{00}there";
  // The expected code and message come from the encoder itself, so the checks below hold even if
  // its wording changes.
  const auto encoder = core::text::encode_game_text(bad);
  ASSERT_FALSE(encoder.has_value());
  first_arg(tree) = script::Arg{script::arg::Text{bad}};
  auto refused = write_actor_program(retail, retail, 2, tree, {}, tree_profile());
  // The call itself succeeds: a refused program is reported in check.diagnostics, not as the
  // result's error.
  ASSERT_TRUE(refused.has_value());
  ASSERT_EQ(refused->check.diagnostics.size(), 1u);
  const auto& d = refused->check.diagnostics[0];
  EXPECT_EQ(d.code, encoder.error().code);
  EXPECT_EQ(d.message, encoder.error().message);
  EXPECT_EQ(d.line, 0u);
  EXPECT_EQ(d.level, script::Severity::Error);
  EXPECT_FALSE(refused->check.plan.has_value());
  EXPECT_FALSE(refused->pack.has_value());
  // Turned into an edit error, the finding keeps its message, but its own code gives way to
  // SCRIPT_INVALID.
  EXPECT_EQ(script_invalid_error(refused->check), (EditError{"SCRIPT_INVALID", encoder.error().message}));
}

// The statements without lines and without the final end the printer leaves out.
script::Statements comparable(script::Statements s) {
  script::clear_lines(s);
  const auto* last = s.empty() ? nullptr : std::get_if<script::InstrStmt>(&s.back().v);
  // Removes one end at the very end of the list. An end anywhere else stays and has to match.
  if (last && last->opcode == 0x00) s.pop_back();
  return s;
}

TEST(ProgramTree, ProjectProgramStatementsReadTheStagedProgram) {
  const auto f = testing::dialogue_pack();
  const Bytes& retail = f.bytes;
  auto src = script_source_for_actor(retail, retail, 0, "npc/3");
  ASSERT_TRUE(src.has_value());
  // Appending a line leaves the retail lines as they are and still makes the program differ, so
  // it's moved and the plan has the offset the read below needs.
  const std::string edited = src->dsl + "say \"Howdy, stranger\"\n";
  auto moved = stage_script_text(retail, retail, 0, edited, {}, tree_profile());
  ASSERT_TRUE(moved.has_value() && moved->check.plan && moved->check.plan->at);

  // Retail lines stay references by their retail offsets, the new one is text.
  auto read = project_program_statements(retail, *moved->pack, *moved->check.plan->at);
  ASSERT_TRUE(read.has_value()) << read.error().message;
  EXPECT_EQ(comparable(*read), comparable(script::parse_script_text(edited).program));

  // The retail program, read from a pack that does not move it.
  auto retail_read = project_program_statements(retail, retail, f.program_at[0]);
  ASSERT_TRUE(retail_read.has_value());
  EXPECT_EQ(comparable(*retail_read), comparable(script::parse_script_text(src->dsl).program));

  struct Refusal {
    const char* what;
    Bytes project;
    std::uint32_t entry;
    std::string code;
    std::string message_start;
  };
  Bytes opcode_past_table = retail;
  const std::uint32_t bad_at = f.program_at[1];
  // program_at counts from the D section, so f.d is added to reach the byte in the pack. The
  // retail copy stays intact, which leaves the project's program as the one thing that can't be
  // decoded.
  opcode_past_table[f.d + bad_at] = 0xFF;
  const Refusal refusals[] = {
      {"no header", Bytes(8, 0), f.program_at[0], "NPC_BAD_HEADER", "The project's pack has no header."},
      {"no program there", opcode_past_table, bad_at, "SCRIPT_UNREADABLE",
       fmt::format("The program at D+0x{:04X} doesn't decode: ", bad_at)},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    auto got = project_program_statements(retail, r.project, r.entry);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().code, r.code);
    // Compares only the beginning, because the end of the decode message comes from
    // decode_error_text.
    EXPECT_TRUE(got.error().message.starts_with(r.message_start)) << got.error().message;
  }
}

}  // namespace
}  // namespace tw::core::edit::script_edit
