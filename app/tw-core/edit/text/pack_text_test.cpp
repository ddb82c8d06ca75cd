/*
 * Checks the text diff, the layout check, the resizing functions and the line room against a built
 * dialogue pack. The tests take the pack from testing::dialogue_pack, change a copy where they
 * need to, and compare with offsets the builder reports, so the expected values follow the
 * builder's layout.
 */
#include "tw-core/edit/text/pack_text.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <variant>

#include "tw-core/testing/pack_builder.hpp"

namespace tw::core::edit::text {
namespace {

using testing::poke_u16;
using testing::poke_u32;

npc::NpcPackHeader header_of(ByteSpan pack) {
  auto h = npc::parse_npc_pack_header(pack);
  // EXPECT is used because the ASSERT macros return void and cannot stand in a function with a
  // result. A failed parse falls through to an empty header.
  EXPECT_TRUE(h.has_value());
  return h.value_or(npc::NpcPackHeader{});
}

TEST(PackText, RefsByProgramListEveryQuotingInstructionOnce) {
  const testing::BuiltPack f = testing::dialogue_pack();
  const auto refs = text_refs_by_program(header_of(f.bytes), f.bytes);
  const auto& at = f.text_at;
  const std::uint32_t p0 = f.program_at[0], p1 = f.program_at[1];
  const TextRefs want{{at[0], {p0}}, {at[1], {p0 + 3, p1 + 3}}, {at[2], {p1}}};
  EXPECT_EQ(refs, want);
}

TEST(PackText, ChangesFindEditedAndMovedLines) {
  const testing::BuiltPack f = testing::dialogue_pack();
  const Bytes& retail = f.bytes;
  const std::uint32_t d = f.d;
  const auto& at = f.text_at;
  struct Case {
    const char* what;
    std::function<void(Bytes&)> edit;
    std::vector<TextLineChange> want;
  };
  const Case cases[] = {
      {"unchanged", [](Bytes&) {}, {}},
      {"a line edited in place", [&](Bytes& p) { p[d + at[1]] = 'N'; }, {{at[1], at[1], "Nes", 4, false}}},
      // The second quote of line 1 points elsewhere; only the first quote counts.
      {"only the first quote locates the line",
       [&](Bytes& p) { poke_u16(p, d + f.program_at[1] + 4, static_cast<std::uint16_t>(at[0])); },
       {}},
      {"a moved line keeps its text",
       [&](Bytes& p) { poke_u16(p, d + f.program_at[0] + 1, static_cast<std::uint16_t>(at[2])); },
       {{at[0], at[2], "Bye!", 5, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes project = retail;
    c.edit(project);
    auto got = pack_text_changes(retail, project, door::pack_as_is);
    ASSERT_TRUE(got.has_value()) << got.error().message;
    EXPECT_EQ(*got, c.want);
  }
  // The retail header parses first and passes, so the error names the project.
  auto bad = pack_text_changes(retail, Bytes(8, 0), door::pack_as_is);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error(), EditError("NPC_BAD_HEADER", "The project's pack has no header."));
}

TEST(PackText, EditBaseAcceptsGrowthAndRefusesOtherLayouts) {
  const testing::BuiltPack f = testing::dialogue_pack();
  const Bytes& retail = f.bytes;
  const auto rh = header_of(retail);
  const std::uint32_t d = f.d;
  const std::uint32_t dend = d_span_end(rh);
  const std::string layout = "TEXT_LAYOUT_CHANGED";
  const std::string scripts = "TEXT_SCRIPTS_CHANGED";
  struct Case {
    const char* what;
    std::function<void(Bytes&)> edit;
    std::variant<std::uint32_t, std::string> want;
  };
  auto grow = [&](std::uint32_t n) {
    // n is captured by value because the parameter is gone by the time the inner lambda runs.
    return [&, n](Bytes& p) {
      auto h = header_of(p);
      ASSERT_TRUE(grow_d_span(p, h, dend, Bytes(n, 0xAB)).has_value());
    };
  };
  // Growth by 6 is not a multiple of 4, and lowering the first table entry by 4 puts the project's
  // end below retail's. Flipping byte 1 of an instruction touches its text operand, which the
  // comparison skips, while byte 6 of the program is no text operand and is compared.
  const Case cases[] = {
      {"the retail pack", [](Bytes&) {}, 0u},
      {"grown by 8", grow(8), 8u},
      {"grown by 6", grow(6), layout},
      {"fewer actor records", [&](Bytes& p) { poke_u32(p, d, 2); }, layout},
      {"the blocks start before the D span's end", [&](Bytes& p) { poke_u32(p, 8, f.block_offsets[0] - 4); },
       layout},
      {"a text operand moved", [&](Bytes& p) { p[d + f.program_at[0] + 1] ^= 0x10; }, 0u},
      {"a program byte changed", [&](Bytes& p) { p[d + f.program_at[0] + 6] = 0x02; }, scripts},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes project = retail;
    c.edit(project);
    auto got = check_text_edit_base(rh, retail, header_of(project), project);
    if (auto* n = std::get_if<std::uint32_t>(&c.want)) {
      ASSERT_TRUE(got.has_value()) << got.error().message;
      EXPECT_EQ(*got, *n);
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().code, std::get<std::string>(c.want));
    }
  }
}

TEST(PackText, GrowAndCutMoveTheBlocksAfterTheDSpan) {
  const testing::BuiltPack f = testing::dialogue_pack();
  Bytes pack = f.bytes;
  const auto h = header_of(pack);
  const std::uint32_t dend = d_span_end(h);
  ASSERT_TRUE(grow_d_span(pack, h, dend, Bytes{1, 2, 3, 4}).has_value());
  // grow_d_span leaves h as it was, so the raised table has to be parsed again.
  auto grown = header_of(pack);
  EXPECT_EQ(grown.offsets[0], f.block_offsets[0] + 4);
  EXPECT_EQ(pack.size(), f.bytes.size() + 4);
  EXPECT_EQ(Bytes(pack.begin() + dend, pack.begin() + dend + 4), (Bytes{1, 2, 3, 4}));
  // Cutting the same 4 bytes must undo the growth, table entries included.
  cut_pack_bytes(pack, grown.offsets.size(), dend, 4);
  EXPECT_EQ(pack, f.bytes);

  // A pose-set table word pointing at the D span's end: the models can't move.
  Bytes chained = f.bytes;
  // P plus this word equals dend exactly, the smallest value that is refused.
  poke_u32(chained, h.p + 4, dend - h.p);
  auto refused = grow_d_span(chained, header_of(chained), dend, Bytes{1});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, "TEXT_P_CHAIN");
}

TEST(PackText, RoomOfPoolLines) {
  const testing::BuiltPack f = testing::dialogue_pack();
  const auto room = pool_string_room(header_of(f.bytes), f.bytes);
  const auto& at = f.text_at;
  // "Hello there" (12 with its 00, room 12), "Yes" (4, 4), "Bye!" (5, 8: up to
  // the next line), "Old" (4, 4: the programs start after it).
  const std::map<std::uint32_t, LineRoom> want{{at[0], {12, 12}}, {at[1], {4, 4}}, {at[2], {5, 8}}, {at[3], {4, 4}}};
  EXPECT_EQ(room, want);
}

}  // namespace
}  // namespace tw::core::edit::text
