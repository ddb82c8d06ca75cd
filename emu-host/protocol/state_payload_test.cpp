#include "protocol/state_payload.hpp"

#include <gtest/gtest.h>


namespace tw::protocol {
namespace {

// The machine's records and their reading rules are tested with the state
// library (emu-host/state), which writes and reads the real records.

TEST(StatePayload, ReadErrorTextNamesTheErrorKind) {
  EXPECT_EQ(state_read_error_text(DecodeError::BadBool), "the state doesn't read: Found a bool that wasn't 0 or 1");
  EXPECT_EQ(state_read_error_text(DecodeError::BadOption),
            "the state doesn't read: Found an Option discriminant that wasn't 0 or 1");
  EXPECT_EQ(state_read_error_text(DecodeError::EndOfInput),
            "the state doesn't read: Hit the end of buffer, expected more data");
}

TEST(StatePayload, SamplePairIsTwoZigZags) {
  EXPECT_EQ(encode_to_bytes(SamplePair{-1, 1}), (Bytes{0x01, 0x02}));
  EXPECT_EQ(encode_to_bytes(SamplePair{-32768, 0}), (Bytes{0xFF, 0xFF, 0x03, 0x00}));
}

}  // namespace
}  // namespace tw::protocol
