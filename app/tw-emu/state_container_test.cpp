/*
 * Checks the identity text, the byte layout and the refusals of the state container. Layout holds
 * the writer against literal bytes and RoundTrip feeds its output to the reader. The refusal cases
 * use the local header function instead, since the writer can't produce a length that disagrees
 * with the identity.
 */
#include "tw-emu/state_container.hpp"

#include <gtest/gtest.h>

namespace tw::emu {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The hash part is that of an empty executable.
const std::string kIdentity = "corvane-d4d8006;exe=cbf29ce484222325";
constexpr const char* kNotOurs = "not a Tarnwick emulator state, or one from an older version";

// The length is given apart from the identity, so the two may disagree; it is written low byte
// first, and the result ends where the frame would start.
Bytes header(std::uint32_t length, std::string_view identity) {
  Bytes out = {'T', 'W', 'E', 'M', 'U', 0x00, 0x00, 0x02};
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
  out.insert(out.end(), identity.begin(), identity.end());
  return out;
}

TEST(StateContainer, Identity) {
  EXPECT_EQ(state_identity("corvane-d4d8006", {}), kIdentity);
  const Bytes a = {'a'};
  // One byte takes a single xor and multiply, so swapping the two steps would show here.
  EXPECT_EQ(state_identity("core", a), "core;exe=af63dc4c8601ec8c");
  // A hash below 2^60 keeps its leading zeros.
  bool found = false;
  // Tries two-byte executables until a hash starts with 0. With no core version ";exe=" fills the
  // first 5 characters, so id[5] is the top digit, and the size check would catch a digit dropped
  // on the way.
  for (int b = 0; b < 256 && !found; ++b) {
    const Bytes exe = {static_cast<std::uint8_t>(b), 0x42};
    const std::string id = state_identity("", exe);
    ASSERT_EQ(id.size(), 5u + 16u);
    found = id[5] == '0';
  }
  EXPECT_TRUE(found);
}

TEST(StateContainer, Layout) {
  const Bytes state = {0xAA, 0xBB};
  // The eight bytes of the frame all differ, so a wrong byte order can't pass.
  const Bytes file = write_state_header("id", 0x0102030405060708ull, state);
  const Bytes expected = {'T',  'W',  'E',  'M',  'U',  0x00, 0x00, 0x02, 0x02, 0x00, 0x00, 0x00, 'i',
                          'd',  0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0xAA, 0xBB};
  EXPECT_EQ(file, expected);
}

TEST(StateContainer, RoundTrip) {
  Bytes state(5000);
  for (std::size_t i = 0; i < state.size(); ++i) state[i] = static_cast<std::uint8_t>(i);
  const Bytes file = write_state_header(kIdentity, 123456, state);
  auto r = read_state_header(file, kIdentity);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->frame, 123456u);
  EXPECT_EQ(Bytes(r->state.begin(), r->state.end()), state);

  std::string other_case = kIdentity;
  // One letter in another case is enough for a refusal, as the compare is exact.
  other_case[0] = 'C';
  EXPECT_EQ(read_state_header(file, other_case).error(),
            "this state was made by another emulator build or for another version of the game (" + kIdentity + ")");
}

TEST(StateContainer, Refusals) {
  struct Case {
    const char* name;
    Bytes data;
    std::string expected_identity;
    std::string text;
  };
  Bytes wrong_magic = header(0, "");
  // Only the last magic byte differs.
  wrong_magic[7] = 0x01;
  Bytes cut7 = header(2, "id");
  // 14 bytes and 7 more make 21, one short of the 22 that a two-byte identity needs.
  cut7.resize(cut7.size() + 7, 0);
  // The order of checks matters in two cases: the bytes that aren't UTF-8 are also the expected
  // identity, yet are refused, and "ab" has no frame either, yet the identity is what gets
  // reported.
  const Case cases[] = {
      {"11 bytes", Bytes(11, 0x54), "id", kNotOurs},
      {"wrong magic", wrong_magic, "", kNotOurs},
      {"length past the end", header(3, "id"), "id", kNotOurs},
      {"length near 2^32", header(0xFFFFFFFF, "id"), "id", kNotOurs},
      {"identity not UTF-8", header(2, "\xC0\x80"), "\xC0\x80", kNotOurs},
      {"empty stored identity", header(0, ""), "id",
       "this state was made by another emulator build or for another version of the game ()"},
      {"foreign identity beats the cut", header(2, "ab"), "id",
       "this state was made by another emulator build or for another version of the game (ab)"},
      {"no frame", header(2, "id"), "id", "the state is cut short"},
      {"7 bytes of frame", cut7, "id", "the state is cut short"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = read_state_header(c.data, c.expected_identity);
    // Must stop the test here, since error() may not be called on a result that holds a value.
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.text);
  }
}

// 12 + 2 + 8 = 22 bytes is the smallest file accepted for this identity; the state is then empty,
// not an error.
TEST(StateContainer, FrameWithNoState) {
  Bytes file = header(2, "id");
  file.insert(file.end(), {9, 0, 0, 0, 0, 0, 0, 0});
  auto r = read_state_header(file, "id");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->frame, 9u);
  EXPECT_TRUE(r->state.empty());
}

}  // namespace
}  // namespace tw::emu
