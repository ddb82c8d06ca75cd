/*
 * Checks the page-message readers and writers against literal messages. The reading tests pass in
 * text, or a binary frame mostly built by raw_call, and compare the id, command and payload, or
 * the refusal with its reason. The writing test compares whole outputs, so a change in key order
 * or spacing fails it. The tests share no changing state and can run in any order.
 */
#include "editor/shell/wire.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tw::editor::shell::wire {
namespace {

// Lays out a frame as read_binary_message takes it: kind, head length with the lowest byte first,
// head, body. A value in declared replaces the true head length, so that a test can claim more
// bytes than the frame holds.
Bytes raw_call(std::string_view head, std::string_view body, std::optional<std::uint32_t> declared = std::nullopt) {
  const std::uint32_t n = declared.value_or(static_cast<std::uint32_t>(head.size()));
  Bytes frame{kRawCall, static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n >> 16),
              static_cast<std::uint8_t>(n >> 24)};
  frame.insert(frame.end(), head.begin(), head.end());
  frame.insert(frame.end(), body.begin(), body.end());
  return frame;
}

TEST(WireRead, ArgumentsReachTheDispatcherAsTheyWereWritten) {
  // A repeated key and the spacing survive: the dispatcher's strict reader
  // must be able to refuse the repetition.
  const std::string args = R"({ "path" : "a\"b}",  "path":[1,{"x":[]}] })";
  // The arguments also hold an escaped quote and a brace inside a string; a scan that did not step
  // over strings whole would lose its place there.
  auto call = read_text_message(R"({"type":"call","id":7,"cmd":"disc_open","args":)" + args + "}");
  ASSERT_TRUE(call.has_value()) << call.error().reason;
  EXPECT_EQ(call->id, 7u);
  EXPECT_EQ(call->command, "disc_open");
  EXPECT_EQ(std::get<JsonPayload>(call->payload).text, args);
}

TEST(WireRead, MissingArgumentsAreAnEmptyObject) {
  // The id is 0 and the keys come in another order, so this also shows that zero is a valid id and
  // that order does not matter.
  auto call = read_text_message(R"({"cmd":"disc_close","id":0,"type":"call"})");
  ASSERT_TRUE(call.has_value());
  EXPECT_EQ(std::get<JsonPayload>(call->payload).text, "{}");
}

TEST(WireRead, DeeplyNestedArgumentsDoNotExhaustTheStack) {
  // A scan that called itself once per bracket would nest 200000 calls here. The payload must keep
  // all 400000 characters.
  const std::size_t depth = 200000;
  const std::string args = std::string(depth, '[') + std::string(depth, ']');
  auto call = read_text_message(R"({"type":"call","id":1,"cmd":"fs_read","args":)" + args + "}");
  ASSERT_TRUE(call.has_value());
  EXPECT_EQ(std::get<JsonPayload>(call->payload).text.size(), 2 * depth);
}

// Has the "invalid call: " prefix, so it fits only refusals that come with an id; the table below
// spells out the form without it.
constexpr const char* kLoneSurrogate =
    "invalid call: a string in the message holds a lone UTF-16 surrogate, which is not text";

TEST(WireRead, SurrogatePairsAreText) {
  auto call = read_text_message(R"({"type":"call","id":1,"cmd":"x","args":{"path":"\ud83d\ude00"}})");
  ASSERT_TRUE(call.has_value()) << call.error().reason;
  // The pair stays as escapes, because the value is copied as text and not decoded.
  EXPECT_EQ(std::get<JsonPayload>(call->payload).text, R"({"path":"\ud83d\ude00"})");
}

TEST(WireRead, UnservableMessages) {
  struct Case {
    std::string text;
    std::optional<std::uint32_t> id;  // set when the call can still be rejected
    std::string reason;
  };
  // 4294967296 is one more than 32 bits hold. The id 9 follows args, so it is found only if the
  // scan steps over the escaped quote and the brace in q. In the last case replacing the lone half
  // still leaves text cut short, so the general reason is given.
  const Case cases[] = {
      {"not json", std::nullopt, "the message is not JSON"},
      {"[1,2]", std::nullopt, "the message is not a JSON object"},
      {R"({"type":"call","cmd":"x"})", std::nullopt, "the call has no id"},
      {R"({"type":"call","id":-1,"cmd":"x"})", std::nullopt, "the call id is not an unsigned 32-bit integer"},
      {R"({"type":"call","id":4294967296,"cmd":"x"})", std::nullopt, "the call id is not an unsigned 32-bit integer"},
      {R"({"type":"call","id":1.5,"cmd":"x"})", std::nullopt, "the call id is not an unsigned 32-bit integer"},
      {R"({"type":"cast","id":3,"cmd":"x"})", 3u, "invalid call: the message type is not \"call\""},
      {R"({"type":"call","id":4,"cmd":5})", 4u, "invalid call: cmd is not a string"},
      {R"({"type":"call","id":5})", 5u, "invalid call: cmd is not a string"},
      {R"({"type":"call","id":6,"cmd":"a","cmd":"b"})", 6u, "invalid call: duplicate key cmd"},
      // Not JSON, yet the id can be read: the page is answered, not left waiting.
      {R"({"type":"call","id":8,"cmd":"disc_open","args":{"path":"\ud800"}})", 8u, kLoneSurrogate},
      {R"({"type":"call","args":{"p":["a\udc00b"],"q":"\"}"},"cmd":"x","id":9})", 9u, kLoneSurrogate},
      {R"({"type":"call","id":10,"cmd":"x","args":{"a":"\ud800\ud800"}})", 10u, kLoneSurrogate},
      {R"({"type":"call","id":11,"cmd":"x","args":{"path":)", 11u, "invalid call: the message is not JSON"},
      {R"({"type":"call","id":12,"cmd":"x","args":{"path":"\uZZZZ"}})", 12u, "invalid call: the message is not JSON"},
      {R"({"type":"call","cmd":"\ud800","id":-1})", std::nullopt,
       "a string in the message holds a lone UTF-16 surrogate, which is not text"},
      {R"({"type":"call","args":{"a":"\ud800")", std::nullopt, "the message is not JSON"},
  };
  for (const Case& c : cases) {
    auto result = read_text_message(c.text);
    ASSERT_FALSE(result.has_value()) << c.text;
    EXPECT_EQ(result.error().id, c.id) << c.text;
    EXPECT_EQ(result.error().reason, c.reason) << c.text;
  }
}

TEST(WireRead, RawCallCarriesBytesAndLowerCaseHeaders) {
  // The length is passed because the body starts with a zero byte, where a plain C string would
  // end: three bytes, a space and seven letters make 11.
  const std::string body("\x00\x01\xff payload", 11);
  auto call = read_binary_message(
      raw_call(R"({"type":"call","id":9,"cmd":"project_stage_file","headers":{"X-Path":"a%20b","x-id":"npc/7"}})", body));
  ASSERT_TRUE(call.has_value()) << call.error().reason;
  EXPECT_EQ(call->id, 9u);
  EXPECT_EQ(call->command, "project_stage_file");
  const auto& raw = std::get<RawPayload>(call->payload);
  EXPECT_EQ(raw.bytes, Bytes(body.begin(), body.end()));
  EXPECT_EQ(raw.headers, (std::map<std::string, std::string>{{"x-path", "a%20b"}, {"x-id", "npc/7"}}));
}

TEST(WireRead, RawCallWithoutHeadersOrBody) {
  // The head fills the frame to its last byte, the greatest length that is still accepted.
  auto call = read_binary_message(raw_call(R"({"type":"call","id":2,"cmd":"x"})", ""));
  ASSERT_TRUE(call.has_value());
  EXPECT_TRUE(std::get<RawPayload>(call->payload).bytes.empty());
  EXPECT_TRUE(std::get<RawPayload>(call->payload).headers.empty());
}

TEST(WireRead, BrokenRawCalls) {
  EXPECT_FALSE(read_binary_message(Bytes{}).has_value());
  EXPECT_FALSE(read_binary_message(Bytes{0x02, 0, 0, 0, 0}).has_value());
  EXPECT_FALSE(read_binary_message(Bytes{kRawCall, 0, 0}).has_value());
  // A header length past the end of the frame.
  auto past = read_binary_message(raw_call(R"({"type":"call","id":2,"cmd":"x"})", "", 0xFFFFFFFFu));
  ASSERT_FALSE(past.has_value());
  EXPECT_EQ(past.error().reason, "the raw call is cut short");
  // The id has been read by the time the headers are checked, so this refusal carries it.
  auto header = read_binary_message(raw_call(R"({"type":"call","id":3,"cmd":"x","headers":{"x-path":1}})", ""));
  ASSERT_FALSE(header.has_value());
  EXPECT_EQ(header.error().id, 3u);
  EXPECT_EQ(header.error().reason, "invalid call: header x-path is not a string");
  // The lone half makes the head fail as JSON, so it takes the same path as a text message and
  // gets the same reason.
  auto surrogate = read_binary_message(raw_call(R"({"type":"call","id":4,"cmd":"x","headers":{"x-path":"\udfff"}})", "ab"));
  ASSERT_FALSE(surrogate.has_value());
  EXPECT_EQ(surrogate.error().id, 4u);
  EXPECT_EQ(surrogate.error().reason, kLoneSurrogate);
}

TEST(WireWrite, Messages) {
  EXPECT_EQ(resolve(3, R"({"a":1})"), R"({"type":"resolve","id":3,"value":{"a":1}})");
  EXPECT_EQ(reject(4, R"({"code":"NO_DISC","message":"No disc is open."})"),
            R"({"type":"reject","id":4,"error":{"code":"NO_DISC","message":"No disc is open."}})");
  EXPECT_EQ(reject_text(5, "Command \"x\" not found\n"), R"({"type":"reject","id":5,"error":"Command \"x\" not found\n"})");
  EXPECT_EQ(channel(6, "[1]"), R"({"type":"channel","channel":6,"message":[1]})");
  EXPECT_EQ(event("tw://project-changed", ""), R"({"type":"event","event":"tw://project-changed","payload":null})");
  EXPECT_EQ(quote("bad \xff byte"), "\"bad \xEF\xBF\xBD byte\"");
  // Four different bytes show the order: the number goes out as 04 03 02 01 after the kind.
  EXPECT_EQ(binary_header(kBinaryReply, 0x01020304u), (std::array<std::uint8_t, 5>{0x02, 0x04, 0x03, 0x02, 0x01}));
}

}  // namespace
}  // namespace tw::editor::shell::wire
