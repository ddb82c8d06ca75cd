/*
 * Builds small packs whose programs show known lines and compares the listing with entries written
 * by hand. Since a statement holds the offset of its text, which is known only once a pack is laid
 * out, the packs with real texts are built from placeholder programs first and then filled in from
 * the first layout.
 */
#include "tw-core/npc/views/dialogue_lines.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include <fmt/format.h>

#include "tw-core/json/record.hpp"
#include "tw-core/testing/file_bytes.hpp"
#include "tw-core/testing/pack_builder.hpp"
#include "tw-core/testing/run_program.hpp"
#include "tw-core/testing/temp_dir.hpp"
#include "tw-core/text/wide_chars.hpp"

namespace tw::core::npc {
namespace {

using testing::BuiltPack;
using testing::PackSpec;

// Encodes a three-byte statement: the opcode, then the offset with its low byte first, so 0x0123
// becomes 0x23, 0x01. Bits above the sixteenth are dropped, so the offset must stay below 0x10000.
Bytes say_op(std::uint8_t code, std::uint32_t at) {
  return Bytes{code, static_cast<std::uint8_t>(at), static_cast<std::uint8_t>(at >> 8)};
}

// Lines "Sam", "Hi", "Yo!", "Find it", "Four". Program 0 (slot 0): speaker
// Sam, say Hi, no_speaker, say Yo!, objective Find it; program 1 (slot 2):
// say Hi, say Four; program 2 (slot 5): say Four; program 3 (the others):
// end.
BuiltPack speaker_pack() {
  PackSpec spec;
  spec.texts = {Bytes{'S', 'a', 'm'}, Bytes{'H', 'i'}, Bytes{'Y', 'o', '!'}, Bytes{'F', 'i', 'n', 'd', ' ', 'i', 't'},
                Bytes{'F', 'o', 'u', 'r'}};
  // Placeholders with the lengths of the programs returned below: 4 * 3 + 1 + 1 = 14, 2 * 3 + 1 =
  // 7, 3 + 1 = 4, and 1 for the end byte alone. A change to a statement below needs the same
  // change here.
  spec.programs = {Bytes(14, 0), Bytes(7, 0), Bytes(4, 0), Bytes(1, 0)};
  // The position in this list is the slot, so slots 1, 3 and 4 share program 3, which shows
  // nothing.
  for (std::size_t program : {0, 3, 1, 3, 3, 2}) spec.actors.push_back({.program = program});
  spec.table2_place = testing::Table2Place::None;
  return testing::build_with_programs(spec, [](const BuiltPack& first) {
    const auto& t = first.text_at;
    // Joins the statements and appends the zero byte that ends a program.
    auto program = [](std::initializer_list<Bytes> parts) {
      Bytes out;
      for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
      out.push_back(0x00);
      return out;
    };
    return std::vector<Bytes>{
        program({say_op(0x1F, t[0]), say_op(0x01, t[1]), Bytes{0x20}, say_op(0x01, t[2]), say_op(0x44, t[3])}),
        program({say_op(0x01, t[1]), say_op(0x01, t[4])}), program({say_op(0x01, t[4])}), program({})};
  });
}

// The expected sites are a program's start plus the lengths of the statements before: in program
// 0, "Yo!" is at 3 + 3 + 1 = 7 and "Find it" at 7 + 3 = 10.
TEST(DialogueLines, SpeakersActorsSitesAndSlots) {
  const BuiltPack f = speaker_pack();
  const auto header = parse_npc_pack_header(f.bytes);
  ASSERT_TRUE(header.has_value());
  const auto lines = npc_dialogue_lines(*header, f.bytes);
  const auto& t = f.text_at;
  const auto& p = f.program_at;
  struct Want {
    std::uint32_t offset;
    TextKind kind;
    std::optional<std::string> speaker;
    std::vector<std::uint32_t> actors, sites;
    std::string plain;
    std::uint32_t len, slot;
  };
  const Want want[] = {
      {t[0], TextKind::Name, std::nullopt, {0}, {p[0]}, "Sam", 3, 4},
      // Met first under Sam; met again by slot 2's program without a speaker.
      {t[1], TextKind::Say, "Sam", {0, 2}, {p[0] + 3, p[1]}, "Hi", 2, 4},
      {t[2], TextKind::Say, std::nullopt, {0}, {p[0] + 7}, "Yo!", 3, 4},
      {t[3], TextKind::Objective, std::nullopt, {0}, {p[0] + 10}, "Find it", 7, 8},
      // The speaker does not carry over into another program.
      {t[4], TextKind::Say, std::nullopt, {2, 5}, {p[1] + 3, p[2]}, "Four", 4, 8},
  };
  // This has to stop the test on a mismatch, because the loop uses the index into lines for want
  // as well.
  ASSERT_EQ(lines.size(), std::size(want));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    const DialogueLine& l = lines[i];
    const Want& w = want[i];
    EXPECT_EQ(l.offset, w.offset);
    EXPECT_EQ(l.kind, w.kind);
    EXPECT_EQ(l.speaker, w.speaker);
    EXPECT_EQ(l.actors, w.actors);
    EXPECT_EQ(l.sites, w.sites);
    EXPECT_EQ(l.plain, w.plain);
    EXPECT_EQ(l.len, w.len);
    EXPECT_EQ(l.slot, w.slot);
  }
  // Checks what the loop leaves out: the tokens, the order of the keys, and that a missing speaker
  // is written as null.
  EXPECT_EQ(json::to_text(lines[0]),
            fmt::format(R"({{"offset":{},"kind":"name","speaker":null,"actors":[0],"sites":[{}],)"
                        R"("tokens":[{{"t":"text","v":"Sam"}}],"plain":"Sam","len":3,"slot":4}})",
                        t[0], p[0]));
}

TEST(DialogueLines, ProgramsWithoutTextAndOffsetsPastThePack) {
  PackSpec silent;
  silent.programs = {Bytes{0x00}};
  silent.actors = {{.program = 0}};
  silent.table2_place = testing::Table2Place::None;
  const BuiltPack quiet = testing::build_npc_pack(silent);
  auto h = parse_npc_pack_header(quiet.bytes);
  ASSERT_TRUE(h.has_value());
  EXPECT_TRUE(npc_dialogue_lines(*h, quiet.bytes).empty());

  PackSpec far = silent;
  // One statement with offset 0xFFF0, far past the end of this small pack, then the end byte. The
  // line is still listed, with length 0, and its slot is 4 because the end byte is counted.
  far.programs = {Bytes{0x01, 0xF0, 0xFF, 0x00}};
  const BuiltPack past = testing::build_npc_pack(far);
  h = parse_npc_pack_header(past.bytes);
  ASSERT_TRUE(h.has_value());
  const auto lines = npc_dialogue_lines(*h, past.bytes);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].offset, 0xFFF0u);
  EXPECT_TRUE(lines[0].tokens.empty());
  EXPECT_EQ(lines[0].len, 0u);
  EXPECT_EQ(lines[0].slot, 4u);
}

#ifdef TW_ICONV
// The Japanese release's lines hold two-byte characters: with the wide flag
// the listing's text runs are what iconv makes of the same bytes as CP932.
TEST(DialogueLines, WideLinesReadAsIconvReadsThem) {
  const Bytes line{0x82, 0xB1, 0x82, 0xF1, 0x82, 0xC9, 0x82, 0xBF, 0x82, 0xCD, ' ', 'H', 'i', 0x81, 0x40, 0x88, 0x9F};
  PackSpec spec;
  spec.texts = {line};
  spec.programs = {Bytes(4, 0)};
  spec.actors = {{.program = 0}};
  spec.table2_place = testing::Table2Place::None;
  const BuiltPack f = testing::build_with_programs(spec, [](const BuiltPack& first) {
    Bytes p = say_op(0x01, first.text_at[0]);
    p.push_back(0x00);
    return std::vector<Bytes>{p};
  });
  const auto h = parse_npc_pack_header(f.bytes);
  ASSERT_TRUE(h.has_value());

  testing::TempDir dir;
  const auto in = dir.path() / "line.bin";
  const auto out = dir.path() / "line.txt";
  // The temporary stream is closed at the end of this statement, so the bytes are in the file
  // before the shell command reads it.
  std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(line.data()), static_cast<std::streamsize>(line.size()));
  ASSERT_EQ(testing::run_program_quietly({"/bin/sh", "-c", std::string(TW_ICONV) + " -f CP932 -t UTF-8 < '" + in.string() +
                                                               "' > '" + out.string() + "'"}),
            0);
  const std::string theirs = testing::file_text(out);

  // The flag is shared state that the listing reads when called. It is reset straight after the
  // call, before an assertion can leave the test and pass the flag on to later ones.
  text::set_text_wide_chars(true);
  const auto lines = npc_dialogue_lines(*h, f.bytes);
  text::set_text_wide_chars(false);
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0].tokens.size(), 1u);
  EXPECT_EQ(json::to_text(lines[0].tokens[0]), json::to_text(text::Tok(text::tok::Text{theirs})));
  EXPECT_EQ(lines[0].len, line.size());

  // Without the flag the same bytes are raw pairs.
  const auto narrow = npc_dialogue_lines(*h, f.bytes);
  // The tokens must differ here, which shows that the flag and not the bytes alone decides the
  // reading.
  EXPECT_NE(narrow[0].tokens, lines[0].tokens);
}
#endif

}  // namespace
}  // namespace tw::core::npc
