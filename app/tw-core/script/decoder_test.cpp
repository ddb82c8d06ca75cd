/*
 * Pins the bytecode side of the script tools with literal bytes: the two instruction tables, the
 * program decoder, the walk data reader, the one-line text preview and the JSON of their rows. The
 * first two tests check the tables that give the decoder its names, lengths and layouts, so a
 * failure there can explain later ones. The decoder tests then run hand-written programs through
 * decode_program and compare offsets, depths, operands and errors. Multi-byte values in the byte
 * lists are little-endian.
 */
#include "tw-core/script/decoder.hpp"

#include <gtest/gtest.h>

#include "tw-core/json/record.hpp"
#include "tw-core/script/instruction_set.hpp"
#include "tw-core/text/markup.hpp"

namespace tw::core::script {
namespace {

// Walks both tables in step, since the opcode itself is the index of a row; a row out of place
// would describe another instruction.
TEST(InstructionSet, TablesAgreeRowByRow) {
  for (std::size_t op = 0; op < kOpcodeCount; ++op) {
    const ByteRow& b = kByteTable[op];
    const LanguageRow& l = kLanguageTable[op];
    EXPECT_EQ(b.opcode, op);
    EXPECT_EQ(l.opcode, op);
    ASSERT_EQ(l.count, b.layout.size()) << b.name;
    // Starts at 1 for the opcode byte; inn, with layout Kssb, sums to 1 + 2 + 2 + 2 + 1 = 8.
    std::size_t width = 1;
    for (std::size_t k = 0; k < l.count; ++k) {
      width += layout_letter_width(b.layout[k]);
      EXPECT_EQ(operand_kind_width(l.operands[k].kind), layout_letter_width(b.layout[k])) << b.name;
    }
    EXPECT_EQ(width, b.length) << b.name;
    // Comparing addresses shows that the lookup returns the table's own row and that no two rows
    // share a mnemonic.
    EXPECT_EQ(find_mnemonic(l.mnemonic), &l);
  }
  EXPECT_EQ(byte_row(0x4B), nullptr);
  EXPECT_NE(byte_row(0x4A), nullptr);
  EXPECT_EQ(find_mnemonic("SAY"), nullptr);
}

TEST(InstructionSet, RowsTheLanguageLeansOn) {
  EXPECT_EQ(kByteTable[0x19].length, 11);
  EXPECT_EQ(kByteTable[0x30].length, 4);
  EXPECT_EQ(kByteTable[0x42].length, 5);
  // The byte table may repeat a name, but mnemonics must differ because the language finds opcodes
  // by them.
  EXPECT_EQ(kByteTable[0x1D].name, "IF_ITEM");
  EXPECT_EQ(kByteTable[0x1E].name, "IF_ITEM");
  EXPECT_EQ(kLanguageTable[0x1D].mnemonic, "if_item_alt");
  EXPECT_EQ(kLanguageTable[0x1E].mnemonic, "if_item");
  EXPECT_EQ(kByteTable[0x0D].name, "BEGIN");
  EXPECT_EQ(kLanguageTable[0x0D].mnemonic, "block_begin");
  EXPECT_EQ(kByteTable[0x0F].name, "ENDIF");
  EXPECT_EQ(kLanguageTable[0x0F].mnemonic, "block_end");
  EXPECT_EQ(kLanguageTable[0x19].operands[4].kind, OperandKind::U16Hex);
  EXPECT_EQ(kLanguageTable[0x19].operands[4].name, "flags");
  EXPECT_EQ(kLanguageTable[0x42].operands[0].kind, OperandKind::U32Hex);
  EXPECT_EQ(kLanguageTable[0x0C].operands[0].kind, OperandKind::I32);
  EXPECT_EQ(kLanguageTable[0x3A].operands[0].kind, OperandKind::Text);
  EXPECT_EQ(kLanguageTable[0x0A].count, 0);
  EXPECT_EQ(kLanguageTable[0x4A].mnemonic, "ext");
  int cards = 0;
  for (std::size_t op = 0; op < 256; ++op) cards += is_if_card(static_cast<std::uint8_t>(op)) ? 1 : 0;
  EXPECT_EQ(cards, 6);
  EXPECT_EQ(condition_opcode("item_alt"), 0x1D);
  EXPECT_EQ(condition_opcode("Flag"), std::nullopt);
  EXPECT_EQ(condition_keyword(0x3A), "choice");
  EXPECT_EQ(condition_keyword(0x3B), std::nullopt);
}

Bytes decoder_bytes(std::initializer_list<int> list) {
  Bytes b;
  for (int v : list) b.push_back(static_cast<std::uint8_t>(v));
  return b;
}

// A whole if/else: the text operand 4C 0D is 0x0D4C = 3404 and the flag 81 00 is 129. BEGIN, ELSE
// and ENDIF carry the outer depth 0, while SAY and SET between them carry 1.
TEST(Decoder, IfBlockExample) {
  const Bytes b = decoder_bytes({0x0B, 0x04, 0x00, 0x0D, 0x01, 0x4C, 0x0D, 0x0E, 0x04, 0x81, 0x00, 0x0F, 0x00});
  auto r = decode_program(b, 0);
  ASSERT_TRUE(r.has_value());
  struct Want {
    std::uint32_t at;
    const char* name;
    std::uint32_t depth;
  };
  const Want want[] = {{0, "IF_FLAG", 0}, {3, "BEGIN", 0},  {4, "SAY", 1}, {7, "ELSE", 0},
                       {8, "SET", 1},     {11, "ENDIF", 0}, {12, "END", 0}};
  ASSERT_EQ(r->size(), 7u);
  for (std::size_t i = 0; i < 7; ++i) {
    EXPECT_EQ((*r)[i].at, want[i].at);
    EXPECT_EQ((*r)[i].name, want[i].name);
    EXPECT_EQ((*r)[i].depth, want[i].depth);
  }
  EXPECT_EQ((*r)[0].operands, (std::vector<Operand>{{DecodedKind::Flag, 4}}));
  EXPECT_EQ((*r)[2].operands, (std::vector<Operand>{{DecodedKind::Text, 3404}}));
  EXPECT_EQ((*r)[4].operands, (std::vector<Operand>{{DecodedKind::Flag, 129}}));
  EXPECT_EQ(json::to_text((*r)[2]),
            R"({"at":4,"op":1,"name":"SAY","bytes":[1,76,13],"operands":[{"kind":"text","value":3404}],"depth":1})");
}

// An END inside a block doesn't stop the decoder: the one at offset 1 has depth 1, and decoding
// goes on to the END at offset 3. Block ends without a begin leave the depth at 0 instead of
// wrapping the unsigned value.
TEST(Decoder, EndsAndDepths) {
  EXPECT_EQ(decode_program(decoder_bytes({0x00}), 0)->size(), 1u);
  auto inner = decode_program(decoder_bytes({0x0D, 0x00, 0x0F, 0x00}), 0);
  ASSERT_TRUE(inner.has_value());
  ASSERT_EQ(inner->size(), 4u);
  EXPECT_EQ((*inner)[1].depth, 1u);
  EXPECT_EQ((*inner)[3].at, 3u);
  auto stray = decode_program(decoder_bytes({0x0F, 0x0F, 0x00}), 0);
  ASSERT_TRUE(stray.has_value());
  EXPECT_EQ((*stray)[0].depth, 0u);
  EXPECT_EQ((*stray)[2].depth, 0u);
}

// Truncation is reported at the start of the instruction that doesn't fit: WARP at offset 1 needs
// 11 bytes and gives truncated(1). A program that runs out before its END fails at the next
// offset, here 3 after one SAY.
TEST(Decoder, Errors) {
  struct Case {
    Bytes bytes;
    std::uint32_t entry;
    DecodeError error;
  };
  const Case cases[] = {
      {decoder_bytes({0x01, 0x00, 0x00}), 0, DecodeError::truncated(3)},
      {decoder_bytes({0x00}), 1, DecodeError::truncated(1)},
      {decoder_bytes({0x00}), 9, DecodeError::truncated(9)},
      {decoder_bytes({0x11, 0x19}), 0, DecodeError::truncated(1)},
      {decoder_bytes({0x11, 0x4B}), 0, DecodeError::invalid_opcode(1, 75)},
      {decoder_bytes({0xFF}), 0, DecodeError::invalid_opcode(0, 255)},
  };
  for (const Case& c : cases) {
    auto r = decode_program(c.bytes, c.entry);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), c.error) << decode_error_text(c.error);
  }
  for (int op = 0x4B; op <= 0xFF; ++op) {
    EXPECT_EQ(decode_program(decoder_bytes({op}), 0).error(), DecodeError::invalid_opcode(0, static_cast<std::uint8_t>(op)));
  }
}

// The limit falls between 4097 and 4098 instructions, END included: 4096 NOPs plus END decode, one
// more NOP doesn't. The three bytes of padding show that the error carries the entry offset.
TEST(Decoder, InstructionLimit) {
  Bytes b(4097, 0x1A);
  b.push_back(0);
  Bytes padded(3, 0x00);
  padded.insert(padded.end(), b.begin(), b.end());
  auto too_long = decode_program(padded, 3);
  ASSERT_FALSE(too_long.has_value());
  EXPECT_EQ(too_long.error(), DecodeError::too_long(3));
  Bytes ok(4096, 0x1A);
  ok.push_back(0);
  auto fine = decode_program(ok, 0);
  ASSERT_TRUE(fine.has_value());
  EXPECT_EQ(fine->size(), 4097u);
}

// Signed kinds are sign-extended: 90 FC is 0xFC90, which is 64656 - 65536 = -880. The helper
// operand is four FF bytes, -1 as an i32, but its unsigned kind reads them as 4294967295.
TEST(Decoder, OperandsBySignAndWidth) {
  auto warp = decode_program(decoder_bytes({0x19, 0xFE, 0xFF, 0x4E, 0x00, 0xE0, 0xFF, 0x90, 0xFC, 0x01, 0x02, 0x00}), 0);
  ASSERT_TRUE(warp.has_value());
  EXPECT_EQ((*warp)[0].operands, (std::vector<Operand>{{DecodedKind::S16, -2},
                                                       {DecodedKind::Chunk, 78},
                                                       {DecodedKind::S16, -32},
                                                       {DecodedKind::S16, -880},
                                                       {DecodedKind::U16, 0x0201}}));
  auto rubies = decode_program(decoder_bytes({0x33, 0xFB, 0xFF, 0xFF, 0xFF, 0x00}), 0);
  EXPECT_EQ((*rubies)[0].operands[0], (Operand{DecodedKind::I32, -5}));
  auto helper = decode_program(decoder_bytes({0x42, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}), 0);
  EXPECT_EQ((*helper)[0].operands[0], (Operand{DecodedKind::U32, 4294967295LL}));
  EXPECT_EQ(json::to_text((*helper)[0].operands[0]), R"({"kind":"u32","value":4294967295})");
}

// The first two bytes don't show up in the result; x, h, z and dir follow, so C0 F9 is x = 0xF9C0
// = -1600. Walk words start at offset 10 and run to a zero word.
TEST(WalkData, Reads) {
  Bytes b = decoder_bytes({0, 0, 0xC0, 0xF9, 0x7F, 0xFF, 0xA8, 0xFC, 0x00, 0x04, 0x00, 0x00});
  auto w = parse_walk_data(b, 0);
  ASSERT_TRUE(w.has_value());
  EXPECT_EQ(*w, (WalkData{-1600, -129, -856, 1024, {}}));
  EXPECT_EQ(json::to_text(*w), R"({"x":-1600,"h":-129,"z":-856,"dir":1024,"words":[]})");
  Bytes with_words = b;
  // Drops the old zero word so that the new words land at offset 10; the appended 0x0000 ends the
  // list and isn't returned.
  with_words.resize(10);
  for (std::uint16_t word : {0x2010, 0x4000, 0x0000}) {
    with_words.push_back(static_cast<std::uint8_t>(word));
    with_words.push_back(static_cast<std::uint8_t>(word >> 8));
  }
  EXPECT_EQ(parse_walk_data(with_words, 0)->words, (std::vector<std::uint16_t>{0x2010, 0x4000}));
  Bytes endless(10 + 2 * 64, 0x11);
  EXPECT_FALSE(parse_walk_data(endless, 0).has_value());
  // From offset 4 just 8 bytes are left, fewer than the 10 before the words.
  EXPECT_FALSE(parse_walk_data(b, 4).has_value());
  EXPECT_FALSE(parse_walk_data(b, 400).has_value());
  EXPECT_EQ(json::to_text(walk_row(0x2F10, *w)), R"({"at":12048,"x":-1600,"h":-129,"z":-856,"dir":1024,"words":[]})");
}

TEST(PoolPreview, OneLine) {
  auto line = text::encode_game_text("I guess it was just{nl}an illusion...");
  ASSERT_TRUE(line.has_value());
  Bytes b(4, 0x00);
  b.insert(b.end(), line->begin(), line->end());
  b.push_back(0);
  b.insert(b.end(), {'X', 0});
  // The preview stops at the zero byte, so the X behind it stays out, and a new line shows as a
  // slash between blanks.
  EXPECT_EQ(pool_line_preview({}, b, 4), "I guess it was just / an illusion...");
  // The pair leads offset 0x20 to position 4, so this reads the same line as the call above.
  EXPECT_EQ(pool_line_preview({{0x20, 4}}, b, 0x20), "I guess it was just / an illusion...");
  EXPECT_EQ(pool_line_preview({}, b, static_cast<std::uint32_t>(b.size())), std::nullopt);
}

TEST(ProgramRowJson, ErrorText) {
  EXPECT_EQ(json::to_text(program_row(decoder_bytes({0x4B}), 0)),
            R"({"entry":0,"instrs":[],"error":"InvalidOpcode { at: 0, op: 75 }"})");
  const ProgramRow ok = program_row(decoder_bytes({0x00}), 0);
  EXPECT_EQ(json::to_text(ok),
            R"({"entry":0,"instrs":[{"at":0,"op":0,"name":"END","bytes":[0],"operands":[],"depth":0}],"error":null})");
}

}  // namespace
}  // namespace tw::core::script
