/*
 * Pins the wire format of requests and host messages by encoding sample values, decoding bytes and
 * comparing the results with expected ones. The two sample builders feed both the round trips and
 * the parameterised prefix test, which picks its sample by position. Literal byte tables fix the
 * format itself, and malformed inputs fix which decode error comes back. A separate table checks
 * the text that describe_reply gives for replies.
 */
#include "protocol/messages.hpp"

#include <gtest/gtest.h>

namespace tw::protocol {
namespace {

// The data length, 2352, is above 127, so its prefix takes two varint bytes: 0xB0 0x12.
SectorPatch patch(std::uint32_t lba, std::uint8_t fill) { return SectorPatch{lba, Bytes(2352, fill)}; }

// One request of every kind, in wire order.
std::vector<HostRequest> every_request() {
  // A request's position here must equal its variant index, which EveryRequestRoundTrips asserts.
  // SetPad carries id 0 and Stop id 0xFFFFFFFF, so both ends of the 32-bit id range are encoded
  // too.
  return {
      {1, request::HelloHost{2}},
      {2, request::Boot{"/discs/game.bin", 1200, {patch(16, 0xAB), patch(1100, 0x01)}, Bytes(16, 0x5A)}},
      {3, request::PatchSectors{{patch(5, 7)}, {16, 70000}}},
      {4, request::Resume{}},
      {5, request::Pause{}},
      {6, request::Reset{}},
      {0, request::SetPad{0xFFFF}},
      {8, request::Advance{0x0010, 60}},
      {9, request::StepFrames{{0, 1, 0x8000}, true}},
      {10, request::BatchIo{{BatchItem{batch::Read{0x80010000u, 4}}, BatchItem{batch::Compare{0x1F800000u, {1, 2}}},
                             BatchItem{batch::Poke{0xFFFFFFFFu, {3}}}}}},
      {11, request::SaveState{}},
      {12, request::LoadState{1234567890123ull, Bytes{1, 2, 3}}},
      {13, request::GetCard{}},
      {14, request::SetCard{Bytes(131072, 0)}},
      {15, request::GetPicture{}},
      {16, request::SetPictureInterval{2}},
      {17, request::SetVolume{0.8f, true}},
      {18, request::GetDiag{}},
      {0xFFFFFFFFu, request::Stop{}},
      {20, request::RaiseWindow{}},
  };
}

// Turns success into nullopt, so comparing the result with a DecodeError fails the test when a
// decode unexpectedly succeeds, without reading an error that isn't there.
template <class T>
std::optional<DecodeError> error_of(const std::expected<T, DecodeError>& r) {
  if (r) return std::nullopt;
  return r.error();
}

// Wraps the body in the success arm of ReplyResult; the failure arm holds a string and is built by
// hand where a sample needs it.
HostMessage reply(std::uint32_t id, HostReply body) { return {message::Reply{id, ReplyResult(std::move(body))}}; }

// Every host message, every reply body and an error result.
std::vector<HostMessage> every_message() {
  // Two statuses cover both states of the optional text: full has audio figures and no
  // audio_error, while bare has an audio_error and otherwise keeps its defaults.
  RunnerStatus full;
  full.has_machine = true;
  full.running = true;
  full.frame = 99;
  full.fps = 59.94;
  full.field_hz = 59.826;
  full.mean_frame_ms = 3.25;
  full.max_frame_ms = 9.5;
  full.mean_copy_ms = 0.25;
  full.width = 640;
  full.height = 480;
  full.audio = AudioStats{"Speakers", 48000, 2, 40.5, 1, 2, -12.5, 1000, 990};
  full.audio_error = std::nullopt;
  full.disc_reads = 5000;
  full.disc_patched_reads = 12;
  full.disc_sectors = 330000;
  full.disc_patched = 3;
  full.pictures_sent = 200;
  full.pictures_dropped = 1;
  RunnerStatus bare;
  bare.audio_error = "no output device";
  return {
      reply(1, {reply::Hello{2, "corvane-d4d8006", "tw-emu-host 0.2.1"}}),
      reply(2, {reply::Ok{}}),
      reply(3, {reply::Frame{600, 16.5, 32768, 320, 240}}),
      reply(4, {reply::Batch{{Bytes{1, 2, 3, 4}, Bytes{}}, false, 77}}),
      reply(5, {reply::State{88, Bytes(300, 0x11)}}),
      reply(6, {reply::Card{Bytes(131072, 0xFF)}}),
      reply(7, {reply::Picture{2, 1, Bytes{1, 2, 3, 255, 4, 5, 6, 255}}}),
      reply(8, {reply::Diag{10, 2, std::string("SystemErrorUnresolvedException"), 33868800}}),
      reply(9, {reply::Diag{0, 0, std::nullopt, 0}}),
      {message::Reply{10, ReplyResult(std::unexpected(std::string("no disc is open")))}},
      {message::Status{full}},
      {message::Status{bare}},
      {message::CardChanged{Bytes(131072, 0x00)}},
      {message::Fault{"cpu: bad instruction at 0x80010000"}},
      {message::Notice{"a picture sent to the host was ignored"}},
      {message::WindowClosed{}},
  };
}

TEST(Messages, EveryRequestRoundTrips) {
  const auto requests = every_request();
  // Fails as soon as a request kind is added without a sample, which the loop alone would not
  // notice.
  ASSERT_EQ(requests.size(), std::variant_size_v<HostRequest::Kind>);
  for (std::size_t i = 0; i < requests.size(); ++i) {
    ASSERT_EQ(requests[i].kind.index(), i);
    const Bytes body = encode_request(requests[i]);
    // Asserted before the dereference below, because reading the value of a failed std::expected
    // is undefined behaviour.
    auto back = decode_request(body);
    ASSERT_TRUE(back) << i << ": " << decode_error_text(back.error());
    EXPECT_EQ(*back, requests[i]) << i;
  }
}

TEST(Messages, EveryHostMessageRoundTrips) {
  for (const auto& m : every_message()) {
    const Bytes body = encode_host_message(m);
    auto back = decode_host_message(body);
    ASSERT_TRUE(back) << m.value.index() << ": " << decode_error_text(back.error());
    EXPECT_EQ(*back, m);
  }
}

TEST(Messages, RequestBytes) {
  // A round trip still passes when writer and reader change in the same way; literal bytes do not.
  // Each row is the id, the kind index, then the fields. For id 300 the low seven bits are 0x2C,
  // written 0xAC with the continuation bit, followed by 0x02; Advance is 0x07, 1 is 0x01 and 128
  // is 0x80 0x01.
  const std::pair<HostRequest, Bytes> cases[] = {
      {{1, request::HelloHost{2}}, {0x01, 0x00, 0x02}},
      {{5, request::SetPad{0xFFFF}}, {0x05, 0x06, 0xFF, 0xFF, 0x03}},
      {{300, request::Advance{1, 128}}, {0xAC, 0x02, 0x07, 0x01, 0x80, 0x01}},
      {{2, request::SetVolume{1.0f, true}}, {0x02, 0x10, 0x00, 0x00, 0x80, 0x3F, 0x01}},
      {{3, request::StepFrames{{0x20}, false}}, {0x03, 0x08, 0x01, 0x20, 0x00}},
      {{4, request::PatchSectors{{SectorPatch{7, {0xEE}}}, {9}}}, {0x04, 0x02, 0x01, 0x07, 0x01, 0xEE, 0x01, 0x09}},
      {{6, request::BatchIo{{BatchItem{batch::Poke{0x10, {0xAA}}}}}}, {0x06, 0x09, 0x01, 0x02, 0x10, 0x01, 0xAA}},
      {{7, request::LoadState{1, {}}}, {0x07, 0x0B, 0x01, 0x00}},
      {{8, request::Boot{"a", 0, {}, {}}}, {0x08, 0x01, 0x01, 'a', 0x00, 0x00, 0x00}},
      {{9, request::RaiseWindow{}}, {0x09, 0x13}},
  };
  for (const auto& [req, bytes] : cases) {
    EXPECT_EQ(encode_request(req), bytes) << req.kind.index();
    auto back = decode_request(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, req);
  }
}

TEST(Messages, HostMessageBytes) {
  // A reply starts with message index 0, then the id, the result index (0 for success, 1 for an
  // error text) and, on success, the reply index. So Ok under id 1 is 0, 1, 0, 1.
  const std::pair<HostMessage, Bytes> cases[] = {
      {reply(1, {reply::Ok{}}), {0x00, 0x01, 0x00, 0x01}},
      {reply(2, {reply::Hello{2, "c", "h"}}), {0x00, 0x02, 0x00, 0x00, 0x02, 0x01, 'c', 0x01, 'h'}},
      {reply(3, {reply::Card{{}}}), {0x00, 0x03, 0x00, 0x05, 0x00}},
      {reply(4, {reply::Diag{1, 2, std::nullopt, 3}}), {0x00, 0x04, 0x00, 0x07, 0x01, 0x02, 0x00, 0x03}},
      {{message::Reply{5, ReplyResult(std::unexpected(std::string("x")))}}, {0x00, 0x05, 0x01, 0x01, 'x'}},
      {{message::Notice{"n"}}, {0x04, 0x01, 'n'}},
      {{message::WindowClosed{}}, {0x05}},
  };
  for (const auto& [m, bytes] : cases) {
    EXPECT_EQ(encode_host_message(m), bytes) << m.value.index();
  }
  // The writer's parts produce the same bytes as the whole message.
  Bytes parts{0x00, 0x01};
  // The buffer already holds the message index and the id. The writer must append after them,
  // adding only the result index 0 and the Ok index 1.
  Writer w(parts);
  encode_reply_result(w, ReplyResult(HostReply{reply::Ok{}}));
  EXPECT_EQ(parts, (Bytes{0x00, 0x01, 0x00, 0x01}));
  Bytes body;
  Writer wb(body);
  // A bare host reply has no result index: it starts at its own index, 2 for Frame, then frame 1,
  // eight bytes of double and three one-byte varints.
  encode_host_reply(wb, HostReply{reply::Frame{1, 0, 0, 0, 0}});
  EXPECT_EQ(body, (Bytes{0x02, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x00}));
}

TEST(Messages, DecodeFailures) {
  struct Case {
    const char* name;
    Bytes body;
    // Null where only failure is checked in the loop; the exact codes for those rows are asserted
    // after it.
    const char* text;
  };
  // The bad values sit just past a limit. Kind 0x14 follows the last kind, 0x13, and batch index 3
  // follows Poke at 2. In SetPad, two varint bytes carry 14 of the 16 bits, so a third byte may be
  // at most 3. The huge card length has no bytes behind it and must end as missing input.
  const Case cases[] = {
      {"empty body", {}, "Hit the end of buffer, expected more data"},
      {"request kind 20", {0x01, 0x14}, nullptr},
      {"SetPad third byte 4", {0x01, 0x06, 0xFF, 0xFF, 0x04}, nullptr},
      {"SetVolume muted 2", {0x01, 0x10, 0, 0, 0, 0, 0x02}, "Found a bool that wasn't 0 or 1"},
      {"BatchItem index 3", {0x01, 0x09, 0x01, 0x03, 0x00, 0x00}, nullptr},
      {"Boot path not UTF-8", {0x01, 0x01, 0x01, 0xFF, 0, 0, 0}, "Tried to parse invalid utf-8"},
      {"Boot card of 4,000,000,000 bytes", {0x01, 0x01, 0x00, 0x00, 0x00, 0x80, 0xD0, 0xAC, 0xF3, 0x0E},
       "Hit the end of buffer, expected more data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto error = error_of(decode_request(c.body));
    ASSERT_TRUE(error);
    if (c.text) {
      EXPECT_EQ(decode_error_text(*error), c.text);
    }
  }
  EXPECT_EQ(error_of(decode_request(Bytes{0x01, 0x14})), DecodeError::Invalid);
  EXPECT_EQ(error_of(decode_request(Bytes{0x01, 0x06, 0xFF, 0xFF, 0x04})), DecodeError::BadVarint);
  EXPECT_EQ(error_of(decode_request(Bytes{0x01, 0x09, 0x01, 0x03, 0x00, 0x00})), DecodeError::Invalid);

  // Each index here is one past its last valid value: message 6, result 2 and reply 8.
  EXPECT_EQ(error_of(decode_host_message(Bytes{0x06})), DecodeError::Invalid);
  EXPECT_EQ(error_of(decode_host_message(Bytes{0x00, 0x01, 0x02})), DecodeError::Invalid);  // result index
  EXPECT_EQ(error_of(decode_host_message(Bytes{0x00, 0x01, 0x00, 0x08})), DecodeError::Invalid);  // reply index
  // A Status whose audio presence byte is 2.
  Bytes status = encode_host_message({message::Status{RunnerStatus{}}});
  // The offset is 46: one byte of message index, two bools, a one-byte frame, five doubles, then
  // one-byte width and height. It relies on those varints being small in a default status, and
  // must be updated if a field is added before audio.
  status[1 + 2 + 1 + 5 * 8 + 2] = 0x02;
  EXPECT_EQ(error_of(decode_host_message(status)), DecodeError::BadOption);
}

TEST(Messages, LastIndexesDecode) {
  // The accepting side of the limits in DecodeFailures: 0x13 and batch index 2 must decode while
  // 0x14 and 3 must not.
  auto window = decode_request(Bytes{0x01, 0x13});
  ASSERT_TRUE(window);
  EXPECT_TRUE(std::holds_alternative<request::RaiseWindow>(window->kind));
  auto poke = decode_request(Bytes{0x01, 0x09, 0x01, 0x02, 0x00, 0x00});
  ASSERT_TRUE(poke);
  const auto& items = std::get<request::BatchIo>(poke->kind).items;
  ASSERT_EQ(items.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<batch::Poke>(items[0].value));
}

TEST(Messages, BytesAfterARequestAreIgnored) {
  // Resume has no fields, so the request is complete after id 7 and index 3, and the three 0xFF
  // bytes are never read.
  auto r = decode_request(Bytes{0x07, 0x03, 0xFF, 0xFF, 0xFF});
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (HostRequest{7, request::Resume{}}));
}

TEST(Messages, ReplyDiagnosticForm) {
  // The forms to keep are 0.0 for a whole double, escaped quotes inside text, Some and None for
  // optionals, and the doubled name around Picture and Diag. The last row needs the x delimiter
  // because its text contains a parenthesis followed by a quote, which would end a plain raw
  // string.
  const std::pair<HostReply, std::string> cases[] = {
      {{reply::Ok{}}, "Ok"},
      {{reply::Hello{2, "corvane-d4d8006", "tw \"x\""}},
       R"(Hello { protocol: 2, core: "corvane-d4d8006", host: "tw \"x\"" })"},
      {{reply::Frame{3, 0.0, 7, 320, 240}}, "Frame { frame: 3, emu_ms: 0.0, audio_peak: 7, width: 320, height: 240 }"},
      {{reply::Frame{3, 16.5, 0, 0, 0}}, "Frame { frame: 3, emu_ms: 16.5, audio_peak: 0, width: 0, height: 0 }"},
      {{reply::Batch{{{1, 2}, {}}, true, 9}}, "Batch { reads: [[1, 2], []], applied: true, frame: 9 }"},
      {{reply::State{4, {0, 255}}}, "State { frame: 4, state: [0, 255] }"},
      {{reply::Card{{1, 2}}}, "Card([1, 2])"},
      {{reply::Picture{1, 1, {1, 2, 3, 255}}}, "Picture(Picture { width: 1, height: 1, rgba: [1, 2, 3, 255] })"},
      {{reply::Diag{1, 2, std::nullopt, 3}},
       "Diag(Diag { mdec_macroblocks: 1, cd_dropped: 2, first_unimplemented: None, cycles: 3 })"},
      {{reply::Diag{0, 0, std::string("A(0x40)"), 0}},
       R"x(Diag(Diag { mdec_macroblocks: 0, cd_dropped: 0, first_unimplemented: Some("A(0x40)"), cycles: 0 }))x"},
  };
  for (const auto& [r, text] : cases) EXPECT_EQ(describe_reply(r), text);
}

// A valid encoding cut anywhere must fail, and fail as input that ended early.
class CutEncoding : public ::testing::TestWithParam<std::size_t> {};

TEST_P(CutEncoding, EveryPrefixEndsEarly) {
  const std::size_t i = GetParam();
  const auto requests = every_request();
  const auto messages = every_message();
  const bool is_request = i < requests.size();
  // Parameters below the request count pick a request; the rest index the messages after
  // subtracting that count.
  const Bytes body =
      is_request ? encode_request(requests[i]) : encode_host_message(messages[i - requests.size()]);
  // Stops short of the full size, since the whole body is valid. Cut 0 is the empty input.
  for (std::size_t cut = 0; cut < body.size(); ++cut) {
    const ByteView prefix = ByteView(body).first(cut);
    const auto error = is_request ? error_of(decode_request(prefix)) : error_of(decode_host_message(prefix));
    ASSERT_EQ(error, DecodeError::EndOfInput) << "cut at " << cut << " of " << body.size();
  }
}

// The range is evaluated apart from the builders, so 20 and 16 must match their sizes. Too small a
// total leaves the last messages untested, and too large a one indexes past the end of the vector.
INSTANTIATE_TEST_SUITE_P(EveryMessage, CutEncoding, ::testing::Range<std::size_t>(0, 20 + 16));

}  // namespace
}  // namespace tw::protocol
