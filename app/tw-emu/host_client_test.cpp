// The host client against the scripted fake host (testing/fake_emu_host.cpp).

#include "host_client.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace tw::emu {
namespace {

namespace req = protocol::request;
namespace rep = protocol::reply;
using namespace std::chrono_literals;

// Collects a link's events for the test thread. The reader thread may
// outlive the test's scope, so it shares the collection.
class Events {
 public:
  // The lambda holds its own reference to the collection, so an event that comes after `Events` is
  // destroyed still has somewhere to go.
  HostEventHandler handler() {
    return [shared = shared_](HostEvent&& e) {
      const std::lock_guard lock(shared->mutex);
      shared->events.push_back(std::move(e));
      shared->changed.notify_all();
    };
  }
  // Waits (a minute at most) for the link's last event.
  std::vector<HostEvent> until_exited() {
    std::unique_lock lock(shared_->mutex);
    // `Exited` is the last event of a link, so once it is at the back the list is complete. The
    // predicate is tested before sleeping, so an event that came earlier isn't missed.
    const bool done = shared_->changed.wait_for(lock, 60s, [&] {
      return !shared_->events.empty() && std::holds_alternative<host_event::Exited>(shared_->events.back());
    });
    EXPECT_TRUE(done) << "no Exited event within a minute";
    return {shared_->events.begin(), shared_->events.end()};
  }
  // Gives an empty `Exited` when none came, so that the caller's checks fail instead of `std::get`
  // throwing.
  host_event::Exited exited() {
    auto all = until_exited();
    if (all.empty() || !std::holds_alternative<host_event::Exited>(all.back())) return {};
    return std::get<host_event::Exited>(all.back());
  }

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<HostEvent> events;
  };
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

// The mode is the fake host's only argument and picks its script.
std::expected<HostClient, std::string> start_fake(const std::string& mode, Events& events) {
  return start_emu_host(TW_FAKE_EMU_HOST, {mode}, events.handler());
}

TEST(HostClient, StartFailures) {
  struct Case {
    std::string mode;
    std::string error;
  };
  // The greeting accepts only a `Hello` reply. The second case runs for the full `kHelloLimit`, so
  // this test takes at least ten seconds.
  const Case cases[] = {
      {"hello-ok", "the emulator program answered hello with Ok"},
      {"mute", "the emulator program didn't answer in 10 s"},
  };
  for (const auto& c : cases) {
    Events events;
    auto client = start_fake(c.mode, events);
    ASSERT_FALSE(client) << c.mode;
    EXPECT_EQ(client.error(), c.error);
  }
  Events events;
  // Here no child is started at all, and the error names the path once, followed by the system's
  // text.
  auto missing = start_emu_host("/nonexistent/tw-emu-host", {}, events.handler());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "couldn't start /nonexistent/tw-emu-host: No such file or directory");
}

TEST(HostClient, GreetsCallsReadsAndStops) {
  Events events;
  auto client = start_fake("normal", events);
  ASSERT_TRUE(client) << client.error();
  EXPECT_EQ(client->core(), "fake-core 1");
  EXPECT_EQ(client->host(), "fake-host 1");
  EXPECT_TRUE(client->is_running());
  EXPECT_GT(client->host_pid(), 0);

  // A pad word gets no reply; the link carries on.
  ASSERT_TRUE(client->send_request(req::SetPad{0x4010}));
  // Had the host answered the pad word, this call would still get its own reply, because replies
  // are matched by id.
  EXPECT_TRUE(client->call_expect_ok(req::Resume{}));

  auto one = client->read_range(0x80010000, 4);
  ASSERT_TRUE(one) << one.error();
  EXPECT_EQ(*one, (protocol::Bytes{0, 1, 2, 3}));
  // The zero-length range in the middle must give an empty read in its own place, or the third
  // result would move up to the second.
  auto many = client->read_ranges({{0x10, 2}, {0x20, 0}, {0x30, 1}});
  ASSERT_TRUE(many) << many.error();
  EXPECT_EQ(many->reads, (std::vector<protocol::Bytes>{{0x10, 0x11}, {}, {0x30}}));
  EXPECT_EQ(many->frame, 11u);

  // `stop_host` marks the link dead before it returns, so the later call is refused without
  // touching the pipe.
  EXPECT_EQ(client->stop_host(), (protocol::Bytes{1, 2, 3}));
  const auto exited = events.exited();
  EXPECT_EQ(exited.message, "it exited");
  EXPECT_TRUE(exited.expected);
  EXPECT_FALSE(client->is_running());
  auto after = client->call_reply(req::Resume{});
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error(), "the emulator program isn't running");
}

// Two threads have requests open on one link, and their replies come back in the other order.
// Matching by arrival would give the `Frame` to a `Pause` call.
TEST(HostClient, CrossedRepliesReachTheirOwnCallers) {
  Events events;
  auto client = start_fake("normal", events);
  ASSERT_TRUE(client) << client.error();
  // The fake answers an Advance only after the next request's reply.
  HostResult advanced;
  std::atomic<bool> done{false};
  std::thread first([&] {
    advanced = client->call_reply(req::Advance{0, 1});
    done = true;
  });
  int others = 0;
  // Each `Pause` may be the request that releases the held `Advance` reply. A single one could
  // overtake the `Advance` and leave the first thread waiting for its 30 s limit, so they go on
  // until it has its reply.
  while (!done) {
    auto got = client->call_reply(req::Pause{});
    ASSERT_TRUE(got) << got.error();
    EXPECT_TRUE(std::holds_alternative<rep::Ok>(got->value));
    ++others;
    ASSERT_LT(others, 100000);
  }
  // `advanced` is written by the other thread and is read only after this join.
  first.join();
  ASSERT_TRUE(advanced) << advanced.error();
  EXPECT_TRUE(std::holds_alternative<rep::Frame>(advanced->value));
}

TEST(HostClient, HandsOnEverythingButRepliesInOrder) {
  Events events;
  auto client = start_fake("events", events);
  ASSERT_TRUE(client) << client.error();
  (void)client->stop_host();
  // Waiting for `Exited` makes the count dependable: six scripted events and the exit make seven,
  // and a reply handed on by mistake would make it more.
  auto all = events.until_exited();
  ASSERT_EQ(all.size(), 7u);
  const auto& picture = std::get<host_event::Picture>(all[0]);
  EXPECT_EQ(picture.header.frame, 5u);
  EXPECT_EQ(picture.header.width, 2);
  EXPECT_EQ(picture.pixels, (protocol::Bytes{1, 2, 3, 255, 4, 5, 6, 255}));
  EXPECT_EQ(std::get<host_event::Stats>(all[1]).stats.fps, 60);
  EXPECT_EQ(std::get<host_event::CardChanged>(all[2]).card, (protocol::Bytes{9, 9}));
  EXPECT_EQ(std::get<host_event::Fault>(all[3]).text, "bad opcode");
  EXPECT_EQ(std::get<host_event::Log>(all[4]).text, "hello log");
  EXPECT_TRUE(std::holds_alternative<host_event::WindowClosed>(all[5]));
  EXPECT_TRUE(std::holds_alternative<host_event::Exited>(all[6]));
}

TEST(HostClient, LinkEnds) {
  struct Case {
    std::string mode;
    std::string call_error;  // of a call the end interrupts
    std::string message;
  };
  // In the first case the host ends during a call, so the open call fails with "stopped" and later
  // ones with "isn't running". In the second the output can't be read while the host is still
  // there; the reader waits two seconds, kills it and names both the signal and the broken output.
  const Case cases[] = {
      {"exit3", "the emulator program stopped", "it exited with code 3"},
      {"kind7", "", "it ended on signal 9 (SIGKILL); unreadable output (message kind 7)"},  // killed after 2 s
  };
  for (const auto& c : cases) {
    Events events;
    auto client = start_fake(c.mode, events);
    ASSERT_TRUE(client) << client.error();
    if (!c.call_error.empty()) {
      auto got = client->call_reply(req::Resume{});
      ASSERT_FALSE(got) << c.mode;
      EXPECT_EQ(got.error(), c.call_error);
    }
    // Waiting for the event comes before the last call, because the reader marks the link dead
    // before it sends `Exited`.
    const auto exited = events.exited();
    EXPECT_EQ(exited.message, c.message) << c.mode;
    EXPECT_FALSE(exited.expected) << c.mode;
    auto after = client->call_reply(req::Resume{});
    ASSERT_FALSE(after);
    EXPECT_EQ(after.error(), "the emulator program isn't running");
  }
}

TEST(HostClient, UnexpectedAnswers) {
  Events events;
  auto frame = start_fake("frame", events);
  ASSERT_TRUE(frame) << frame.error();
  // The reply arrives and is well formed but has the wrong kind, so the error comes from the check
  // on the kind and quotes the reply.
  auto ok = frame->call_expect_ok(req::Resume{});
  ASSERT_FALSE(ok);
  EXPECT_EQ(ok.error(),
            "the emulator program gave an unexpected answer (Frame { frame: 7, emu_ms: 1.5, audio_peak: 3, width: 320, "
            "height: 240 })");
  auto batch = frame->read_range(0, 4);
  ASSERT_FALSE(batch);
  EXPECT_TRUE(batch.error().starts_with("the emulator program gave an unexpected answer (Frame {")) << batch.error();

  Events short_events;
  auto short_batch = start_fake("short-batch", short_events);
  ASSERT_TRUE(short_batch) << short_batch.error();
  // Two reads are asked for and one comes back; the `Batch` kind is right, so only the count check
  // in `read_ranges` can catch it.
  auto reads = short_batch->read_ranges({{0, 1}, {4, 1}});
  ASSERT_FALSE(reads);
  EXPECT_EQ(reads.error(), "the emulator program gave an unexpected answer (Batch { reads: [[0]], applied: true, frame: 11 })");
}

TEST(HostClient, UnexpectedAnswerIsCutAtTwoHundredCharacters) {
  struct Case {
    protocol::HostReply reply;
    std::size_t characters;
  };
  const std::string accents(300, 'x');
  std::string wide;
  // Each é is two bytes but one character.
  for (int i = 0; i < 300; ++i) wide += "\xC3\xA9";  // é
  // The short reply isn't cut: 48 characters of opening and "Ok)" make 51. The other two are well
  // over the limit and must end at exactly 200.
  const Case cases[] = {
      {protocol::HostReply{rep::Ok{}}, std::string("the emulator program gave an unexpected answer (Ok)").size()},
      {protocol::HostReply{rep::Card{protocol::Bytes(400, 7)}}, 200},
      {protocol::HostReply{rep::Hello{2, wide, ""}}, 200},
  };
  for (const auto& c : cases) {
    const std::string text = unexpected_answer(c.reply);
    std::size_t characters = 0;
    // Adds one for each byte that doesn't continue a character, so the pair C3 A9 counts once, the
    // same way the cut itself counts.
    for (const char ch : text) characters += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
    EXPECT_EQ(characters, c.characters) << text;
    EXPECT_TRUE(text.starts_with("the emulator program gave an unexpected answer (")) << text;
  }
}

TEST(HostClient, StopKillsAHostThatIgnoresIt) {
  Events events;
  auto client = start_fake("deaf-stop", events);
  ASSERT_TRUE(client) << client.error();
  // Taken before the stop, to look for the same process afterwards.
  const pid_t pid = client->host_pid();
  EXPECT_TRUE(client->stop_host().empty());
  // Signal 0 only asks whether the process exists. One that has ended but hasn't been reaped still
  // counts as existing, so the failure here shows that it was waited for as well.
  EXPECT_NE(::kill(pid, 0), 0);  // killed and reaped
  const auto exited = events.exited();
  // The end counts as expected even though it took a kill, because `stop_host` had asked for it.
  EXPECT_TRUE(exited.expected);
  EXPECT_EQ(exited.message, "it ended on signal 9 (SIGKILL)");
}

}  // namespace
}  // namespace tw::emu
