#include <gtest/gtest.h>

#include "tw-core/json/record.hpp"
#include "tw-core/npc/views/pack_views.hpp"
#include "tw-core/script/decoder.hpp"

namespace tw::core::npc {
namespace {

using script::DecodedKind;
using script::Operand;

// An actor entry and an operand read the same written into a reply's text
// (keys in declared order) and built as a value for the agent tools (keys
// sorted).
TEST(PackRecords, ActorEntriesAndOperandsInTextAndAsValues) {
  struct ActorCase {
    ActorRow row;
    const char* text;
    const char* value;
  };
  const ActorCase actors[] = {
      {{2, 0x120, 0x300, 78, std::nullopt, {}, false, 4, 9, std::nullopt},
       R"({"slot":2,"script":288,"placement":768,"chunk":78,"speaker":null,"tags":[],"scene":false,"ops":4,"bytes":9,"error":null})",
       R"({"bytes":9,"chunk":78,"error":null,"ops":4,"placement":768,"scene":false,"script":288,"slot":2,"speaker":null,"tags":[]})"},
      {{5, 0, 0, 65535, "Sam", {"shop", "inn"}, true, 0, 0, "no END"},
       R"({"slot":5,"script":0,"placement":0,"chunk":65535,"speaker":"Sam","tags":["shop","inn"],"scene":true,"ops":0,"bytes":0,"error":"no END"})",
       R"({"bytes":0,"chunk":65535,"error":"no END","ops":0,"placement":0,"scene":true,"script":0,"slot":5,"speaker":"Sam","tags":["shop","inn"]})"},
  };
  for (const ActorCase& c : actors) {
    EXPECT_EQ(json::to_text(c.row), c.text);
    EXPECT_EQ(json::to_text(json::to_value(c.row)), c.value);
  }

  struct OperandCase {
    Operand operand;
    const char* text;
  };
  const OperandCase operands[] = {
      {{DecodedKind::S16, -1}, R"({"kind":"s16","value":-1})"},
      {{DecodedKind::U16, 0xFFFF}, R"({"kind":"u16","value":65535})"},
      {{DecodedKind::U8, 255}, R"({"kind":"u8","value":255})"},
      {{DecodedKind::U32, 4294967295}, R"({"kind":"u32","value":4294967295})"},
      {{DecodedKind::I32, -2147483648LL}, R"({"kind":"i32","value":-2147483648})"},
      {{DecodedKind::MapId, 7}, R"({"kind":"mapId","value":7})"},
      {{DecodedKind::Text, 0x7A8}, R"({"kind":"text","value":1960})"},
  };
  for (const OperandCase& c : operands) {
    EXPECT_EQ(json::to_text(c.operand), c.text);
    EXPECT_EQ(json::to_text(json::to_value(c.operand)), c.text);  // "kind" sorts before "value"
  }
}

// The decoder gives an s16 operand whose stored bits are 0xFFFF as -1, and
// the same bits under u16 as 65535.
TEST(PackRecords, DecodedOperandsKeepTheirSign) {
  // ext: a u8, then a u16 and an s16 over the same bits.
  const Bytes program{0x4A, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  auto decoded = script::decode_program(program, 0);
  ASSERT_TRUE(decoded.has_value());
  bool saw_negative = false;
  for (const auto& i : *decoded) {
    for (const Operand& o : i.operands) {
      if (o.kind == DecodedKind::S16) {
        EXPECT_EQ(o.value, -1);
        saw_negative = true;
      }
      if (o.kind == DecodedKind::U16) EXPECT_EQ(o.value, 0xFFFF);
    }
  }
  EXPECT_TRUE(saw_negative);
}

}  // namespace
}  // namespace tw::core::npc
