/*
 * Tests the view code at two levels. The PlayFrames tests call the functions and PlayViews
 * directly, with TestLink recording the bytes sent on each channel, and read the header fields
 * back at their offsets. The PlayViewCommands test goes through the command dispatcher with a fake
 * host process, to check that views follow their page's connection and that the host learns the
 * picture interval.
 */
#include "editor/commands/play/play_views.hpp"
#include "tw-core/testing/byte_reads.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "editor/commands/play/inproc.hpp"
#include "editor/commands/play/pad_words_testing.hpp"
#include "editor/commands/play/play_session.hpp"
#include "editor/dispatch/dispatcher.hpp"
#include "editor/dispatch/test_link.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::editor::commands {
namespace {

using namespace std::chrono_literals;
using dispatch::testing::Answer;
using dispatch::testing::TestLink;

using core::testing::u32_at;
// Reads from the highest byte down, so the byte at `at` ends up lowest: the reverse of how put_f64
// writes.
double f64_at(const core::Bytes& b, std::size_t at) {
  std::uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = bits << 8 | b[at + static_cast<std::size_t>(i)];
  double v = 0;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// 1.25 and 16.5 are exact in binary, so the tests can compare them with plain equality. The
// default size of 2 by 1 matches the eight bytes of kPixels.
protocol::PictureHeader picture(std::uint64_t frame, std::uint16_t width = 2, std::uint16_t height = 1) {
  return protocol::PictureHeader{.frame = frame, .emu_seconds = 1.25, .frame_ms = 16.5f, .width = width,
                                 .height = height, .wall_ms = 0};
}
const std::uint8_t kPixels[8] = {1, 2, 3, 255, 4, 5, 6, 255};

TEST(PlayFrames, FrameTimeInHundredths) {
  struct Case {
    float ms;
    std::uint32_t want;
  };
  // Infinity and 5e7 (5e9 hundredths) both lie above the u32 range and must saturate; the
  // fractions are exact in binary, so truncation can't take one off the result.
  const Case cases[] = {{16.5f, 1650},
                        {0.25f, 25},
                        {0.0f, 0},
                        {-3.0f, 0},
                        {std::numeric_limits<float>::quiet_NaN(), 0},
                        {std::numeric_limits<float>::infinity(), 4294967295u},
                        {5e7f, 4294967295u}};
  for (const auto& c : cases) EXPECT_EQ(frame_ms_hundredths(c.ms), c.want) << c.ms;
}

TEST(PlayFrames, MessageHeaderThenPixels) {
  // The frame number needs 33 bits, to show that the upper part is cut off. Eight pixel bytes go
  // with a 320 by 240 header because frame_message doesn't compare the two.
  const auto m = frame_message(picture(0x1'0000'0007ULL, 320, 240), kPixels, 1234.5);
  ASSERT_EQ(m.size(), 32u + 8u);
  EXPECT_EQ(m[0] | m[1] << 8, 320);
  EXPECT_EQ(m[2] | m[3] << 8, 240);
  EXPECT_EQ(u32_at(m, 4), 7u) << "the frame's low 32 bits";
  EXPECT_EQ(u32_at(m, 8), 1650u);
  EXPECT_EQ(u32_at(m, 12), 0u);
  EXPECT_EQ(f64_at(m, 16), 1234.5);
  EXPECT_EQ(f64_at(m, 24), 1.25);
  EXPECT_EQ(0, std::memcmp(m.data() + 32, kPixels, 8));
}

// The sequence numbers a view received, in order.
std::vector<std::uint32_t> sequences(TestLink& link, std::uint32_t channel) {
  std::vector<std::uint32_t> out;
  for (const auto& m : link.channel_binary(channel)) out.push_back(u32_at(m, 12));
  return out;
}

TEST(PlayFrames, AckWindowAndEvery) {
  using Seqs = std::vector<std::uint32_t>;
  struct Case {
    const char* what;
    std::uint64_t every;
    std::vector<std::uint64_t> acks_after;  // the ack sent after picture i (0: none)
    Seqs seqs;
    int dropped;
  };
  // In the first case pictures 0 to 3 fill the window, and 4 and 5 are dropped. In the second the
  // ack of 4 comes after picture 3, so pictures 4 and 5 go out as 5 and 6. With `every` 2 the
  // frames 0, 2 and 4 are due, and three outstanding messages stay below the limit. A picture that
  // isn't due doesn't count as dropped.
  const Case cases[] = {
      {"never acked: 1 to 4, then nothing", 1, {0, 0, 0, 0, 0, 0}, {1, 2, 3, 4}, 2},
      {"ack 4 reopens for four more", 1, {0, 0, 0, 4, 0, 0}, {1, 2, 3, 4, 5, 6}, 0},
      {"ack 2 after 4 changes nothing", 1, {0, 0, 0, 4, 2, 0}, {1, 2, 3, 4, 5, 6}, 0},
      {"ack beyond sent leaves it open", 1, {9, 0, 0, 0, 0, 0}, {1, 2, 3, 4, 5, 6}, 0},
      {"every 2 takes even frames", 2, {0, 0, 0, 0, 0, 0}, {1, 2, 3}, 0},
      {"every 0 is every frame", 0, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}, 0},
  };
  for (const auto& c : cases) {
    PlayViews views;
    auto link = std::make_shared<TestLink>();
    const auto id = views.open(shell::Channel(link, 7), c.every);
    int dropped = 0;
    // The index is also the frame number; frame 0 is a multiple of every interval, so the first
    // picture is always due.
    for (std::uint64_t i = 0; i < c.acks_after.size(); ++i) {
      dropped += views.deliver(picture(i), kPixels).dropped ? 1 : 0;
      // The ack follows the delivery, so it can only make room from the next picture on.
      if (c.acks_after[i] != 0) views.ack(id, c.acks_after[i]);
    }
    EXPECT_EQ(sequences(*link, 7), c.seqs) << c.what;
    EXPECT_EQ(dropped, c.dropped) << c.what;
  }
}

TEST(PlayFrames, ViewsKeepTheirOwnSequencesAndEmptyPicturesGoNowhere) {
  PlayViews views;
  auto link = std::make_shared<TestLink>();
  const auto a = views.open(shell::Channel(link, 1), 1);
  const auto b = views.open(shell::Channel(link, 2), 2);
  EXPECT_EQ(b, a + 1);
  // The second view takes frames 2 and 4 and numbers them 1 and 2. Its acks run ahead of what it
  // was sent, starting with an ack of 1 before its first message, and must not block it.
  for (std::uint64_t f = 1; f <= 4; ++f) {
    EXPECT_TRUE(views.deliver(picture(f), kPixels).sent);
    views.ack(a, f);
    views.ack(b, f);
  }
  EXPECT_EQ(sequences(*link, 1), (std::vector<std::uint32_t>{1, 2, 3, 4}));
  EXPECT_EQ(sequences(*link, 2), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(u32_at(link->channel_binary(2)[1], 4), 4u) << "frame 4";

  // Frame 6 is due for both views and both have room, so only the width of 0 keeps it back.
  const auto empty = views.deliver(picture(6, 0, 240), {});
  EXPECT_FALSE(empty.sent || empty.dropped);
  EXPECT_EQ(link->channel_binary(1).size(), 4u);

  views.close(a);
  views.close(a);  // unknown now: nothing
  views.ack(99, 1);
  EXPECT_EQ(views.count(), 1u);
  // Id 1 is free by now, yet the new view gets 3.
  const auto c = views.open(shell::Channel(link, 3), 1);
  EXPECT_EQ(c, b + 1) << "ids are never given out twice";
}

TEST(PlayFrames, SendsOnAClosedChannelEndTheView) {
  PlayViews views;
  // A default channel has no link, so deliver finds the view due, builds no message and removes
  // it.
  views.open(shell::Channel(), 1);  // sends nowhere
  EXPECT_FALSE(views.deliver(picture(1), kPixels).sent);
  EXPECT_EQ(views.count(), 0u);
}

TEST(PlayFrames, WindowStatistics) {
  PlayStats stats;
  // Made-up time points keep the test independent of the real clock and its windows exact.
  const auto t0 = std::chrono::steady_clock::time_point{} + 100s;
  count_delivery(stats, {.sent = true, .dropped = false}, t0, 2.0, 10.0);
  count_delivery(stats, {.sent = false, .dropped = true}, t0 + 500ms, 1.0, -5.0);
  count_delivery(stats, {.sent = true, .dropped = true}, t0 + 900ms, 3.0, 20.0);
  EXPECT_EQ(stats.sent, 2u);
  EXPECT_EQ(stats.dropped, 2u);
  EXPECT_EQ(stats.sent_fps, 0.0) << "no window closed yet";
  // This call arrives 2 s after the window's start and closes it before being counted. Its own 4
  // ms and 1 ms are therefore in none of the figures below, and it is the one call in the new
  // window, while the running total of sent includes it.
  count_delivery(stats, {.sent = true, .dropped = false}, t0 + 2s, 4.0, 1.0);
  EXPECT_DOUBLE_EQ(stats.sent_fps, 1.0) << "two sent over two seconds";
  EXPECT_DOUBLE_EQ(stats.send_ms, 3.0) << "6 ms of three calls over two sent";
  EXPECT_DOUBLE_EQ(stats.pipe_ms, 10.0) << "30 ms (a negative delay counts 0) over three calls";
  EXPECT_EQ(stats.window.calls, 1u);
  EXPECT_EQ(stats.sent, 3u);
}

// The view commands through the dispatcher, with a running fake host that
// names every picture interval it is told.
class PlayViewCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    auto app = std::make_shared<dispatch::App>();
    app->states.manage(std::make_shared<InProc>([] { return std::make_unique<emu::FakePadSource>(); }));
    // A borrowed pointer: the app's states hold the object.
    inproc_ = app->states.find<InProc>();
    auto table = std::make_shared<dispatch::CommandTable>();
    register_inproc_commands(*table);
    handler_ = dispatch::make_dispatcher(table, app);
  }
  // Each call takes a fresh id, counted across all links, so the wait finds the answer to this
  // call and not an earlier one. A missing answer is recorded as a failure and gives an empty
  // string.
  std::string call(const std::shared_ptr<TestLink>& link, const std::string& command, const std::string& args) {
    EXPECT_TRUE(handler_(dispatch::testing::json_call(link, command, args), shell::Responder(link, ++id_)));
    auto answer = link->wait(id_);
    EXPECT_TRUE(answer && answer->kind == Answer::Kind::Resolve) << command;
    return answer ? answer->text : "";
  }
  core::testing::TempDir dir_;
  InProc* inproc_ = nullptr;
  shell::CommandHandler handler_;
  std::uint32_t id_ = 0;
};

TEST_F(PlayViewCommands, ViewsEndWithTheirPageAndSetTheHostsInterval) {
  testing::PadWords told;
  auto host = emu::start_emu_host(TW_FAKE_EMU_HOST, {"pads"}, told.handler());
  ASSERT_TRUE(host) << host.error();
  auto session = std::make_shared<PlaySession>(dir_ / "card1.mcd");
  // The session must share the InProc's views, or the delivery below would not reach the ones
  // opened by command.
  session->views = inproc_->views();
  // Set running before a view opens, so that the first open already has a host to tell its
  // interval to.
  inproc_->set_running(RunningSession{*host, session, nullptr});

  auto page = std::make_shared<TestLink>();
  auto other = std::make_shared<TestLink>();
  EXPECT_EQ(call(page, "inproc_view_open", R"({"onFrame":{"__channel":1}})"), "1");
  ASSERT_TRUE(told.last_text_is("interval 1"));
  EXPECT_EQ(call(page, "inproc_view_open", R"({"onFrame":{"__channel":2},"every":null})"), "2");
  // The channel number 1 is used on both links; the views stay apart because each channel belongs
  // to its own link.
  EXPECT_EQ(call(other, "inproc_view_open", R"({"onFrame":{"__channel":1},"every":2})"), "3");
  EXPECT_EQ(call(page, "inproc_ack", R"({"view":1,"seq":3})"), "null");

  // Frame 2 is due for all three views, but the statistics count it as one delivery.
  deliver_frame_to_views(*session, picture(2), kPixels);
  EXPECT_EQ(page->channel_binary(1).size(), 1u);
  EXPECT_EQ(other->channel_binary(1).size(), 1u);
  {
    const std::lock_guard lock(session->stats_mutex);
    EXPECT_EQ(session->stats.sent, 1u);
  }

  page->close();
  EXPECT_EQ(inproc_->views()->count(), 1u) << "the page's two views went with its connection";
  // An unknown view id gets the same answer as a known one and removes nothing.
  EXPECT_EQ(call(other, "inproc_view_close", R"({"view":42})"), "null");
  EXPECT_EQ(inproc_->views()->count(), 1u);
  EXPECT_EQ(call(other, "inproc_view_close", R"({"view":3})"), "null");
  // With the last view gone, the host is told 0.
  ASSERT_TRUE(told.last_text_is("interval 0"));
  {
    const std::lock_guard lock(told.mutex);
    EXPECT_EQ(std::ranges::count(told.words, "interval 1"), 1) << "told once per change";
  }
  (void)host->stop_host();
}

}  // namespace
}  // namespace tw::editor::commands
