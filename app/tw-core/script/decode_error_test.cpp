/*
 * Compares the printed form of every decode error kind with its exact text.
 */
#include "tw-core/script/decode_error.hpp"

#include <gtest/gtest.h>

namespace tw::core::script {
namespace {

TEST(DecodeErrorText, VariantNameThenFieldsInDecimal) {
  // 4294967295 and 255 are the largest values of the two fields: the offset must not print as
  // negative, nor the op byte as a character.
  const std::pair<DecodeError, std::string_view> cases[] = {
      {DecodeError::invalid_opcode(416, 250), "InvalidOpcode { at: 416, op: 250 }"},
      {DecodeError::invalid_opcode(8228, 75), "InvalidOpcode { at: 8228, op: 75 }"},
      {DecodeError::truncated(12), "Truncated { at: 12 }"},
      {DecodeError::too_long(36), "TooLong { at: 36 }"},
      {DecodeError::truncated(4294967295u), "Truncated { at: 4294967295 }"},
      {DecodeError::invalid_opcode(0, 255), "InvalidOpcode { at: 0, op: 255 }"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(decode_error_text(error), text);
}

}  // namespace
}  // namespace tw::core::script
