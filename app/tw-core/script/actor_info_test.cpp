#include "tw-core/script/actor_info.hpp"

#include <gtest/gtest.h>

namespace tw::core::script {
namespace {

void put16(Bytes& b, std::size_t at, std::uint16_t v) {
  if (b.size() < at + 2) b.resize(at + 2, 0);
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

TEST(ActorInfo, DisplayNameFromTheFirstTextOperand) {
  Bytes d(0x40, 0);
  const Bytes program{0x11, 0x1F, 0x20, 0x00, 0x01, 0x30, 0x00, 0x00};  // face_knight; speaker @0x20; say @0x30
  std::copy(program.begin(), program.end(), d.begin() + 4);
  const char* name = "  Old  Tom ";
  std::copy(name, name + 11, d.begin() + 0x20);
  EXPECT_EQ(actor_display_name(d, 4), "Old  Tom");
  d[0x20] = 0;  // empty text
  EXPECT_EQ(actor_display_name(d, 4), std::nullopt);
  EXPECT_EQ(actor_display_name(d, 0x3F), std::nullopt);  // no text operand before END
  d[4] = 0x4B;
  EXPECT_EQ(actor_display_name(d, 4), std::nullopt);  // does not decode
}

TEST(ActorInfo, LadderCondition) {
  Bytes d(0x100, 0);
  // Placed at (100, 0, 200) while flag 0x081 is set, else absent.
  put16(d, 0x40, 0xA081);
  put16(d, 0x42, 100);
  put16(d, 0x44, 0);
  put16(d, 0x46, 200);
  put16(d, 0x48, 0);
  put16(d, 0x4A, 0xA000);
  put16(d, 0x4C, 0x7FFF);
  EXPECT_EQ(ladder_condition(d, 0x40), (LadderCondition{1, 0x081}));
  EXPECT_EQ(ladder_condition(d, 0), (LadderCondition{}));
  // Absent while the flag is set, placed otherwise: no "placed only when".
  put16(d, 0x62, 0x7FFF);
  put16(d, 0x60, 0xA082);
  put16(d, 0x64, 0xA000);
  put16(d, 0x66, 5);
  EXPECT_EQ(ladder_condition(d, 0x60), (LadderCondition{}));
  // One unconditional rung.
  put16(d, 0x80, 0xA000);
  put16(d, 0x82, 5);
  EXPECT_EQ(ladder_condition(d, 0x80), (LadderCondition{}));
  EXPECT_EQ(ladder_condition(d, 0xFFF0), (LadderCondition{}));
}

}  // namespace
}  // namespace tw::core::script
