/*
 * Drives a `HostRunner` on one thread with a fake clock, a fake frontend and a fake sound layer,
 * so frames, stalls and seconds pass just when a test says so. A test sends requests through
 * `Rig`, which hands them straight to `handle_request`, moves the clock, calls `after_requests`
 * for the due frame and status, and then reads what was queued on the outgoing channel. The
 * frontend and the runner share the same clock, so a frame costs fake wall time as well as
 * emulated cycles. Looking at the queue empties it, so boot and setup replies have to be taken out
 * before a test counts messages. The last test goes through `runner_loop` with real channels
 * instead.
 */
#include "host/runner.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "emulator-core/testing/scoped_env.hpp"
#include "host/testing/host_discs.hpp"

namespace tw::host {
namespace {

namespace req = protocol::request;
namespace rep = protocol::reply;
namespace msg = protocol::message;
using corvane::testing::ScopedEnv;
using corvane::testing::ScratchDir;
using std::chrono::milliseconds;

// Runs a frame as so many CPU cycles and so much wall time on the fake
// clock; fails the frame numbered `fail_at` (counted from 1 per runner).
class FakeFrontend : public HostFrontend {
 public:
  // Keeps a reference, so the clock has to outlive the frontend.
  explicit FakeFrontend(FakeClock& clock) : clock_(clock) {}
  // A failing frame is still counted, has its pad recorded and costs its cycles and wall time; the
  // error is decided last. Tests can therefore compare `frames_run` with the machine's own frame
  // counter, which leaves the failed frame out.
  std::expected<void, std::string> run_frame(corvane::Cpu&, corvane::Bus& bus, std::uint64_t,
                                             std::uint16_t pad) override {
    ++frames_run;
    pads.push_back(pad);
    bus.cycle += cycles_per_frame;
    clock_.advance_ms(wall_ms_per_frame);
    if (frames_run == fail_at) return std::unexpected(std::string("the CPU stopped"));
    return {};
  }
  void machine_replaced(corvane::Cpu&, const std::shared_ptr<RawDisc>&) override { ++replaced; }
  void patches_changed() override { ++patched; }
  std::expected<void, std::string> raise_window() override {
    return std::unexpected(std::string("this emulator program has no window"));
  }
  std::string host_name() override { return "test host 1"; }

  // Emulated length of a frame, which sets the pacing; `wall_ms_per_frame` is what the host spends
  // on it and shows up in the status figures. Tests change the two separately.
  std::uint64_t cycles_per_frame = 564'480;  // 16.67 ms of emulated time
  double wall_ms_per_frame = 2;
  // -1 matches no frame, since `frames_run` is already at least 1 when it is compared.
  int fail_at = -1;
  int frames_run = 0;
  int replaced = 0;
  int patched = 0;
  std::vector<std::uint16_t> pads;

 private:
  FakeClock& clock_;
};

// Everything a test needs around one runner. The member order matters: `clock` is built before
// `frontend`, which refers to it, and `runner` comes after `frontend`, so it is destroyed first
// and its reference to the frontend stays valid to the end.
struct Rig {
  ScratchDir scratch{"host_runner"};
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  FakeFrontend frontend{*clock};
  std::shared_ptr<FakeAudioBackend> audio = std::make_shared<FakeAudioBackend>();
  Receiver<OutputItem> out;
  std::unique_ptr<HostRunner> runner;
  std::filesystem::path disc;
  // Starts at 1 because a request with id 0 gets no reply.
  std::uint32_t next_id = 1;

  Rig() {
    auto [s, r] = make_channel<OutputItem>();
    out = std::move(r);
    RunnerOptions options;
    options.audio_backend = audio;
    options.clock = clock;
    // The in-flight count starts at 0 and no writer runs here to lower it, so pictures count as in
    // flight even after a test has drained them.
    runner = std::make_unique<HostRunner>(new_host_outbox(std::move(s), std::make_shared<std::atomic<std::uint64_t>>(0)),
                                          frontend, options);
  }
  // False when xorriso is missing.
  bool make_disc() {
    const auto image = testing::boot_disc(scratch, testing::psx_exe(testing::idle_program()));
    if (image.empty()) return false;
    disc = testing::write_disc(scratch.path / "disc.bin", image);
    return true;
  }
  // Runs the request to its end before returning; no loop or thread is involved. Returns the id
  // used, for matching against a reply. `next_id` moves on even when an id is passed in, because
  // the argument of `value_or` is evaluated either way.
  std::uint32_t send(protocol::HostRequest::Kind kind, std::optional<std::uint32_t> id = std::nullopt) {
    const std::uint32_t use = id.value_or(next_id++);
    last_go_on = runner->handle_request(protocol::HostRequest{use, std::move(kind)});
    return use;
  }
  // Takes what is queued at this moment and doesn't wait: the loop ends at the first result that
  // isn't a value, whether the channel is empty or closed.
  std::vector<OutputItem> drain() {
    std::vector<OutputItem> items;
    for (auto r = out.try_recv(); r.status == RecvStatus::Value; r = out.try_recv()) items.push_back(std::move(*r.value));
    return items;
  }
  // Every queued message, pictures left out.
  std::vector<protocol::HostMessage> messages() {
    std::vector<protocol::HostMessage> m;
    for (auto& item : drain()) {
      if (auto* h = std::get_if<protocol::HostMessage>(&item)) m.push_back(std::move(*h));
    }
    return m;
  }
  // The one reply queued since the last look.
  msg::Reply reply() {
    auto m = messages();
    std::vector<msg::Reply> replies;
    for (auto& h : m) {
      if (auto* r = std::get_if<msg::Reply>(&h.value)) replies.push_back(*r);
    }
    EXPECT_EQ(replies.size(), 1u);
    return replies.empty() ? msg::Reply{} : replies.front();
  }
  // Boots the disc from `make_disc`, which must have succeeded first. Replies of earlier requests
  // must have been drained, or `reply` counts more than one. The boot's own messages are consumed
  // here, so a test starts with an empty queue.
  bool booted(protocol::Bytes card = {}) {
    send(req::Boot{disc.string(), 0, {}, std::move(card)});
    const auto r = reply();
    EXPECT_TRUE(r.result.has_value()) << (r.result ? "" : r.result.error());
    return r.result.has_value();
  }
  // What `handle_request` last returned: false after a `Stop`, true otherwise.
  bool last_go_on = true;
};

// A macro rather than a function, because `FAIL` and `GTEST_SKIP` return from the function they
// stand in, and that has to be the test body. Checks placed before it still run on a computer
// without xorriso.
#define NEED_DISC(rig)                                                                  \
  if (!(rig).make_disc()) {                                                             \
    if (corvane::testing::ci_requires_tools()) FAIL() << "xorriso not found and CI=true"; \
    GTEST_SKIP() << "xorriso not found";                                                \
  }

// Null when the reply is an error or holds another type. The pointer leads into `r`, so a reply
// passed as a temporary may be used only within the same full expression.
template <class T>
const T* body(const msg::Reply& r) {
  return r.result ? std::get_if<T>(&r.result->value) : nullptr;
}

TEST(HostRunner, RequestsThatNeedAMachineAnswerNoDiscIsOpen) {
  Rig rig;
  const std::vector<protocol::HostRequest::Kind> kinds = {
      req::PatchSectors{}, req::Reset{}, req::Advance{0, 1}, req::StepFrames{{0}, false}, req::BatchIo{},
      req::SaveState{}, req::LoadState{}, req::GetCard{}, req::SetCard{}, req::GetPicture{}, req::GetDiag{}};
  for (const auto& kind : kinds) {
    rig.send(kind);
    const auto r = rig.reply();
    ASSERT_FALSE(r.result.has_value()) << kind.index();
    EXPECT_EQ(r.result.error(), "no disc is open") << kind.index();
  }
  // The other nine work without one.
  rig.send(req::HelloHost{2});
  const auto hello = rig.reply();
  ASSERT_NE(body<rep::Hello>(hello), nullptr);
  EXPECT_EQ(*body<rep::Hello>(hello), (rep::Hello{2, "corvane-d4d8006", "test host 1"}));
  rig.send(req::HelloHost{3});
  EXPECT_EQ(rig.reply().result.error(), "this host speaks protocol 2, not 3");
  rig.send(req::RaiseWindow{});
  EXPECT_EQ(rig.reply().result.error(), "this emulator program has no window");
  // Resume is accepted without a machine, but the status below still reports `running` as false:
  // real time needs a machine as well.
  rig.send(req::Resume{});
  EXPECT_TRUE(rig.reply().result.has_value());
  rig.clock->advance_ms(1000);
  rig.runner->after_requests();
  const auto status = rig.messages();
  ASSERT_EQ(status.size(), 1u);
  const auto& s = std::get<msg::Status>(status[0].value).status;
  EXPECT_FALSE(s.has_machine);
  EXPECT_FALSE(s.running);
}

TEST(HostRunner, IdZeroIsCarriedOutButNeverAnswered) {
  Rig rig;
  // The explicit 0 replaces the running id. Both requests take effect, the pad word and the false
  // return of `Stop`, and the queue stays empty.
  rig.send(req::SetPad{0x40}, 0);
  EXPECT_EQ(rig.runner->pad_word, 0x40);
  rig.send(req::Stop{}, 0);
  EXPECT_FALSE(rig.last_go_on);
  EXPECT_TRUE(rig.drain().empty());
}

TEST(HostRunner, StopAnswersTheCardCopyOrAnEmptyCard) {
  Rig rig;
  // `Stop` just returns false here, so the same runner can go on to boot a disc further down;
  // ending is up to the loop.
  rig.send(req::Stop{});
  EXPECT_FALSE(rig.last_go_on);
  const auto empty = rig.reply();
  ASSERT_NE(body<rep::Card>(empty), nullptr);
  EXPECT_TRUE(body<rep::Card>(empty)->card.empty());

  NEED_DISC(rig);
  // A card of 100 bytes isn't a full image, which makes the two sources tell apart: `GetCard`
  // hands back the bytes given at boot as they were, while `Stop` after a change answers the
  // machine's full 131,072-byte image.
  ASSERT_TRUE(rig.booted(protocol::Bytes(100, 7)));
  rig.send(req::GetCard{});
  EXPECT_EQ(body<rep::Card>(rig.reply())->card, protocol::Bytes(100, 7));
  // Set by hand in place of a game's write to the card.
  rig.runner->machine->bus->sio0.ports[0].card->changed = true;
  rig.send(req::Stop{});
  EXPECT_EQ(body<rep::Card>(rig.reply())->card.size(), 131'072u);
}

TEST(HostRunner, FailedBootKeepsTheRunningMachine) {
  Rig rig;
  NEED_DISC(rig);
  ASSERT_TRUE(rig.booted());
  EXPECT_EQ(rig.frontend.replaced, 1);
  ASSERT_NE(rig.runner->audio_slot, std::nullopt) << "the first boot opens the sound output";
  // A mark that a fresh machine wouldn't carry. Together with the address of the bus it shows that
  // a refused boot neither rebuilt nor reset the machine.
  rig.runner->machine->frame_counter = 5;
  const corvane::Bus* bus = rig.runner->machine->bus.get();
  struct Case {
    req::Boot boot;
    std::string error;
  };
  // Three boots that fail at different points: a replacement sector of the wrong length, a disc
  // file that can't be opened, and a disc that opens but can't be booted. ISO 9660 keeps its
  // primary volume descriptor at sector 16; it is reached here as 150 + 16, so the sector numbers
  // in a boot request run 150 ahead of the ISO's.
  const std::vector<Case> cases = {
      {{rig.disc.string(), 0, {{16, protocol::Bytes(2351, 0)}}, {}}, "sector 16 is 2351 bytes, not 2352"},
      {{(rig.scratch.path / "missing.bin").string(), 0, {}, {}},
       (rig.scratch.path / "missing.bin").string() + ": No such file or directory"},
      {{rig.disc.string(), 0, {{150 + 16, protocol::Bytes(2352, 0)}}, {}},
       "the disc didn't boot: BadPrimaryVolumeDescriptor"},
  };
  for (const auto& c : cases) {
    rig.send(c.boot);
    const auto r = rig.reply();
    ASSERT_FALSE(r.result.has_value());
    EXPECT_EQ(r.result.error(), c.error);
    EXPECT_EQ(rig.runner->machine->bus.get(), bus);
    EXPECT_EQ(rig.runner->machine->frame_counter, 5u);
  }
  EXPECT_EQ(rig.frontend.replaced, 1);
}

// The step of `frame_deadline` is the emulated time of the frame just run, held between 8 and 34
// ms. It is measured from the old deadline and not from the clock, so the 2 ms a frame takes here
// don't lengthen it.
TEST(HostRunner, PacingClampsStepsCatchesUpAndGivesUpAfterAStall) {
  Rig rig;
  NEED_DISC(rig);
  ASSERT_TRUE(rig.booted());
  rig.send(req::Resume{});
  rig.drain();
  struct Case {
    std::uint64_t cycles;
    double step_ms;
  };
  // 3 ms of emulated time still waits 8 ms; 50 ms only 34 ms.
  const std::vector<Case> cases = {{101'606, 8.0}, {564'480, 16.6667}, {1'693'440, 34.0}};
  for (const auto& c : cases) {
    rig.frontend.cycles_per_frame = c.cycles;
    // The first pass needs no clock movement, as a frame is due as soon as the runner resumes.
    const auto deadline = rig.runner->frame_deadline;
    rig.runner->after_requests();
    const double stepped = std::chrono::duration<double, std::milli>(rig.runner->frame_deadline - deadline).count();
    EXPECT_NEAR(stepped, c.step_ms, 1e-3);
    // Puts the clock exactly on the deadline, so the next pass runs one frame with no lag carried
    // over.
    rig.clock->at = rig.runner->frame_deadline;
  }

  // 100 ms behind: frames run back to back until the deadline is ahead.
  rig.frontend.cycles_per_frame = 564'480;
  rig.frontend.wall_ms_per_frame = 1;
  rig.clock->advance_ms(100);
  const int before = rig.frontend.frames_run;
  while (rig.clock->now() >= rig.runner->frame_deadline) rig.runner->after_requests();
  // Counted from the old deadline, six frames move it to 100 ms while the clock stands at 106,
  // still behind; the seventh moves it to 116.67 against 107, and the loop ends.
  EXPECT_EQ(rig.frontend.frames_run - before, 7);  // 100 ms + 1 ms per frame, 16.67 ms per step

  // A second's stall: after the next frame the deadline is now.
  rig.clock->advance_ms(1000);
  rig.runner->after_requests();
  EXPECT_EQ(rig.runner->frame_deadline, rig.clock->now());
}

TEST(HostRunner, StatusEverySecondWithWindowFigures) {
  Rig rig;
  NEED_DISC(rig);
  ASSERT_TRUE(rig.booted());
  rig.send(req::Resume{});
  rig.drain();
  rig.frontend.wall_ms_per_frame = 4;
  // Frames run at their deadlines for 2.5 s of fake time.
  std::vector<protocol::RunnerStatus> statuses;
  // The clock moves 1 ms a pass, so most passes find no frame due; a frame that does run adds its
  // own 4 ms.
  for (int pass = 0; pass < 2500; ++pass) {
    rig.runner->after_requests();
    for (auto& m : rig.messages()) {
      if (auto* s = std::get_if<msg::Status>(&m.value)) statuses.push_back(s->status);
    }
    rig.clock->advance_ms(1);
  }
  ASSERT_GE(statuses.size(), 2u);
  ASSERT_LE(statuses.size(), 3u);
  const auto& s = statuses.back();
  EXPECT_TRUE(s.has_machine);
  EXPECT_TRUE(s.running);
  // Exact, since the time a frame takes is read from the fake clock, which the frontend moves by 4
  // ms. `field_hz` comes from emulated time, 564,480 cycles a frame, and is tight too; `fps`
  // counts whole frames over a window of wall time and needs the wider margin.
  EXPECT_NEAR(s.mean_frame_ms, 4.0, 1e-6);
  EXPECT_NEAR(s.max_frame_ms, 4.0, 1e-6);
  EXPECT_NEAR(s.field_hz, 60.0, 0.01);
  EXPECT_NEAR(s.fps, 60.0, 2.0);
  ASSERT_TRUE(s.audio.has_value());
  EXPECT_EQ(s.audio->device, "fake device");
  EXPECT_GT(s.audio->fed, 0u);
  EXPECT_EQ(s.disc_sectors, rig.runner->machine->disc->reported_sectors());

  // Paused: the status still comes once a second, with fps 0, and the
  // sound output is paused.
  rig.send(req::Pause{});
  rig.drain();
  statuses.clear();
  // 21 passes with 50 ms between them look at the clock over 1000 ms, enough for one status to
  // fall due.
  for (int pass = 0; pass < 21; ++pass) {
    rig.runner->after_requests();
    for (auto& m : rig.messages()) {
      if (auto* st = std::get_if<msg::Status>(&m.value)) statuses.push_back(st->status);
    }
    rig.clock->advance_ms(50);
  }
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_FALSE(statuses[0].running);
  EXPECT_EQ(statuses[0].fps, 0.0);
  EXPECT_TRUE(rig.runner->audio_slot->output->shared->paused.load());
}

TEST(HostRunner, RunsWithoutASoundDeviceAndOpensOneThatAppears) {
  Rig rig;
  NEED_DISC(rig);
  // Has to be set before the boot, because the first boot is what opens the sound output.
  rig.audio->state->has_device = false;
  ASSERT_TRUE(rig.booted());
  rig.send(req::Resume{});
  rig.drain();
  std::optional<protocol::RunnerStatus> last;
  // Keeps just the newest status, so the checks after a run see the state at its end.
  auto run_for_ms = [&](int ms) {
    for (int pass = 0; pass < ms; ++pass) {
      rig.runner->after_requests();
      for (auto& m : rig.messages()) {
        if (auto* st = std::get_if<msg::Status>(&m.value)) last = st->status;
      }
      rig.clock->advance_ms(1);
    }
  };
  run_for_ms(1100);
  ASSERT_TRUE(last.has_value());
  EXPECT_TRUE(last->running);
  // Without a sound device the frames go on at the pace of the clock; a runner that waited for
  // sound would stay near 0.
  EXPECT_GT(last->frame, 50u);
  EXPECT_FALSE(last->audio.has_value());
  EXPECT_EQ(last->audio_error, "no sound output device");

  rig.audio->state->has_device = true;
  // Longer than the first run, to leave time for the device to be noticed and for a later status
  // to report it.
  run_for_ms(2100);
  EXPECT_TRUE(last->audio.has_value()) << "the device watch opened the new device";
  EXPECT_FALSE(last->audio_error.has_value());
}

// An `Advance` adds its pad to the pad word for a number of real-time frames. One waits at a time:
// a second takes the place of the first, which is answered at once with the frame reached so far,
// here 0.
TEST(HostRunner, AdvanceRunsItsFramesWithThePadAndAnswersAfterTheLast) {
  Rig rig;
  NEED_DISC(rig);
  ASSERT_TRUE(rig.booted());
  rig.send(req::SetPad{0x0001});
  rig.send(req::Advance{0x0100, 0});
  rig.drain();
  const auto first = rig.send(req::Advance{0x0010, 5});
  const auto second = rig.send(req::Advance{0x0100, 3});
  auto answered = rig.reply();
  EXPECT_EQ(answered.id, first);
  EXPECT_EQ(body<rep::Frame>(answered)->frame, 0u);
  // Paused: the Advance waits.
  rig.runner->after_requests();
  EXPECT_TRUE(rig.messages().empty());
  rig.send(req::Resume{});
  rig.drain();
  for (int i = 0; i < 5; ++i) {
    rig.clock->at = rig.runner->frame_deadline;
    rig.runner->after_requests();
  }
  // The pads are combined bit by bit: 0x0001 | 0x0100 = 0x0101 for the three frames of the second
  // `Advance`, then the pad word alone. The 0x0010 of the replaced one appears nowhere.
  EXPECT_EQ(rig.frontend.pads, (std::vector<std::uint16_t>{0x0101, 0x0101, 0x0101, 0x0001, 0x0001}));
  std::vector<msg::Reply> replies;
  for (auto& m : rig.messages()) {
    if (auto* r = std::get_if<msg::Reply>(&m.value)) replies.push_back(*r);
  }
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].id, second);
  // Frame 3, although five have run by now: the reply was made after the last frame of the
  // `Advance` and not when the queue was read.
  EXPECT_EQ(*body<rep::Frame>(replies[0]), (rep::Frame{3, 0, 0, 0, 0}));
}

TEST(HostRunner, StepFramesStopsAtAFailedFrameAndHaltsRealTime) {
  Rig rig;
  NEED_DISC(rig);
  ASSERT_TRUE(rig.booted());
  rig.send(req::SetPictureInterval{1});
  rig.send(req::StepFrames{{1, 2, 3}, true});
  auto items = rig.drain();
  ASSERT_EQ(items.size(), 3u);  // two Ok, the picture, the Frame reply
  // One picture for the whole step, of its last frame and queued ahead of the reply, even though
  // the interval of 1 would ask for one each frame in real time. Its `frame_ms` is 0, as a stepped
  // frame has no real-time cost to report.
  const auto* picture = std::get_if<PictureMessage>(&items[1]);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->header.frame, 3u);
  EXPECT_EQ(picture->header.frame_ms, 0.0f);
  const auto& frame = std::get<msg::Reply>(std::get<protocol::HostMessage>(items[2]).value);
  EXPECT_EQ(body<rep::Frame>(frame)->frame, 3u);
  EXPECT_EQ(rig.frontend.pads, (std::vector<std::uint16_t>{1, 2, 3})) << "no pad word is added";

  // Counted over the runner's whole life: three frames have run, so the next six succeed and the
  // seventh of the 60 fails. That leaves the frame counter at 9, because the failed frame isn't
  // counted.
  rig.frontend.fail_at = 10;
  rig.send(req::StepFrames{std::vector<std::uint16_t>(60, 0), false});
  const auto m = rig.messages();
  // The fault text goes out before the error reply, and the rest of the 60 frames aren't run.
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(std::get<msg::Fault>(m[0].value).text, "the CPU stopped");
  EXPECT_EQ(std::get<msg::Reply>(m[1].value).result.error(), "the CPU stopped");
  EXPECT_EQ(rig.runner->machine->frame_counter, 9u);
  EXPECT_TRUE(rig.runner->faulted);
  rig.send(req::Resume{});
  const int ran = rig.frontend.frames_run;
  rig.runner->after_requests();
  EXPECT_EQ(rig.frontend.frames_run, ran) << "Resume does not leave the fault";
  rig.send(req::Reset{});
  EXPECT_FALSE(rig.runner->faulted);
}

TEST(HostRunner, LoadStateReplacesTheMachineOrLeavesItWhole) {
  Rig rig;
  NEED_DISC(rig);
  ASSERT_TRUE(rig.booted());
  rig.send(req::SaveState{});
  const auto saved = rig.reply();
  ASSERT_TRUE(saved.result) << saved.result.error();
  const auto payload = body<rep::State>(saved)->state;
  // The first of two frames succeeds and the second fails, leaving a faulted machine at frame 1 as
  // the state to be kept or replaced.
  rig.frontend.fail_at = 2;
  rig.send(req::StepFrames{{0, 0}, false});
  rig.drain();
  ASSERT_TRUE(rig.runner->faulted);

  const int replaced = rig.frontend.replaced;
  // Cut to its first 100 bytes, the state can't be read. The fault, the frame counter and the
  // frontend's count must all stay, so the state has to be read in full before anything is
  // changed.
  rig.send(req::LoadState{900, {payload.begin(), payload.begin() + 100}});
  EXPECT_EQ(rig.reply().result.error().rfind("the state doesn't read: ", 0), 0u);
  EXPECT_TRUE(rig.runner->faulted);
  EXPECT_EQ(rig.runner->machine->frame_counter, 1u);
  EXPECT_EQ(rig.frontend.replaced, replaced);

  // The frame number is taken from the request, not from the saved state, which was made at frame
  // 0. A load that works also ends the fault.
  rig.send(req::LoadState{900, payload});
  EXPECT_TRUE(rig.reply().result.has_value());
  EXPECT_FALSE(rig.runner->faulted);
  EXPECT_EQ(rig.runner->machine->frame_counter, 900u);
  EXPECT_EQ(rig.frontend.replaced, replaced + 1);
}

// The limits variables are read again for every machine the host builds. A
// bad configuration makes a boot, a state load and a reset answer the
// configuration error, never end the host: with no machine yet none is
// made; a running machine stays as it was and goes on.
TEST(HostRunner, ABadLimitsConfigurationRefusesBootLoadAndReset) {
  Rig rig;
  NEED_DISC(rig);
  const auto ranges = rig.scratch.path / "free.txt";
  // The stream is a temporary, closed at the end of the statement, so the text is on disk before
  // the next request reads it. The variable keeps naming the same file; later steps just rewrite
  // its contents.
  std::ofstream(ranges) << "80010000\n";
  ScopedEnv free("CORVANE_LIMIT_FREE", ranges.string());
  const std::string refusal = "CORVANE_LIMIT_*: " + ranges.string() + ": line 1: missing field";
  rig.send(req::Boot{rig.disc.string(), 0, {}, {}});
  const auto first = rig.reply();
  ASSERT_FALSE(first.result.has_value());
  EXPECT_EQ(first.result.error(), refusal);
  EXPECT_FALSE(rig.runner->machine.has_value());
  EXPECT_EQ(rig.frontend.replaced, 0);

  std::ofstream(ranges) << "80010000 80010010 idle\n";
  ASSERT_TRUE(rig.booted());
  rig.send(req::SaveState{});
  const auto saved = rig.reply();
  ASSERT_TRUE(saved.result) << saved.result.error();
  const auto payload = body<rep::State>(saved)->state;
  // Moves the machine to frame 3, away from both 0 and the 900 asked for below, so a reset or load
  // that slipped through would show in the counter.
  rig.send(req::StepFrames{{0, 0, 0}, false});
  rig.drain();

  std::ofstream(ranges) << "80010000\n";
  const corvane::Bus* bus = rig.runner->machine->bus.get();
  const std::uint64_t cycle = bus->cycle;
  const std::uint64_t frame = rig.runner->machine->frame_counter;
  const int replaced = rig.frontend.replaced;
  // The three requests that build a machine. The disc and the payload are good, so the refusal can
  // come from the limits file alone.
  for (const protocol::HostRequest::Kind& kind : std::vector<protocol::HostRequest::Kind>{
           req::Boot{rig.disc.string(), 0, {}, {}}, req::LoadState{900, payload}, req::Reset{}}) {
    rig.send(kind);
    const auto r = rig.reply();
    ASSERT_FALSE(r.result.has_value()) << kind.index();
    EXPECT_EQ(r.result.error(), refusal);
    EXPECT_EQ(rig.runner->machine->bus.get(), bus);
    EXPECT_EQ(bus->cycle, cycle);
    EXPECT_EQ(rig.runner->machine->frame_counter, frame);
    EXPECT_EQ(rig.frontend.replaced, replaced);
  }
  const int frames = rig.frontend.frames_run;
  // The configuration is still bad here, yet the machine goes on: the limits are read when a
  // machine is built, not when a frame runs.
  rig.send(req::StepFrames{{0}, false});
  rig.drain();
  EXPECT_EQ(rig.frontend.frames_run, frames + 1);

  std::ofstream(ranges) << "80010000 80010010 idle\n";
  rig.send(req::LoadState{900, payload});
  EXPECT_TRUE(rig.reply().result.has_value());
  EXPECT_EQ(rig.runner->machine->frame_counter, 900u);
}

TEST(HostRunner, AtMostTwoPicturesInFlight) {
  Rig rig;
  NEED_DISC(rig);
  ASSERT_TRUE(rig.booted());
  rig.send(req::SetPictureInterval{2});
  rig.send(req::Resume{});
  // Twelve frames at an interval of 2 make six pictures due: two are queued and four dropped.
  for (int i = 0; i < 12; ++i) {
    rig.clock->at = rig.runner->frame_deadline;
    rig.runner->after_requests();
  }
  // The writer never took one: two stay queued, the other four are dropped.
  int pictures = 0;
  for (auto& item : rig.drain()) pictures += std::holds_alternative<PictureMessage>(item) ? 1 : 0;
  EXPECT_EQ(pictures, 2);
  EXPECT_EQ(rig.runner->outbox.pictures_sent->load(), 2u);
  EXPECT_EQ(rig.runner->outbox.pictures_dropped->load(), 4u);
}

// Whatever their order in the list, a batch's compares decide first, then its reads run, and its
// pokes come last, if every compare matched. `applied` tells whether they matched, so an empty
// batch counts as applied.
TEST(HostRunner, BatchReadsComparesAndPokes) {
  Rig rig;
  NEED_DISC(rig);
  ASSERT_TRUE(rig.booted());
  auto& ram = rig.runner->machine->bus->ram;
  ram[0x100] = 0x11;
  ram[0x101] = 0x22;
  using protocol::BatchItem;
  using protocol::batch::Compare;
  using protocol::batch::Poke;
  using protocol::batch::Read;
  struct Case {
    const char* what;
    std::vector<BatchItem> items;
    bool applied;
    std::vector<protocol::Bytes> reads;
    std::uint8_t ram_after;
  };
  // 0x80000100 and 0xA0000100 are two views of the same RAM byte, `ram[0x100]`, so the last case
  // reads through one and pokes through the other.
  const std::vector<Case> cases = {
      {"empty", {}, true, {}, 0x11},
      {"compare differs: no poke, reads still read",
       {{Compare{0x80000100, {0x11, 0x23}}}, {Poke{0x80000100, {0x99}}}, {Read{0x80000100, 2}}},
       false,
       {{0x11, 0x22}},
       0x11},
      {"read and poke one address: the read sees the old value",
       {{Compare{0x80000100, {0x11, 0x22}}}, {Read{0xA0000100, 1}}, {Poke{0x80000100, {0x99}}}},
       true,
       {{0x11}},
       0x99},
  };
  for (const auto& c : cases) {
    // Put back each time because the last case changes it; `ram[0x101]` is left alone by all of
    // them.
    ram[0x100] = 0x11;
    rig.send(req::BatchIo{c.items});
    const auto r = rig.reply();
    ASSERT_NE(body<rep::Batch>(r), nullptr) << c.what;
    EXPECT_EQ(body<rep::Batch>(r)->applied, c.applied) << c.what;
    EXPECT_EQ(body<rep::Batch>(r)->reads, c.reads) << c.what;
    EXPECT_EQ(ram[0x100], c.ram_after) << c.what;
  }
  // Reads beyond the cap are refused before any pass runs.
  ram[0x100] = 0x11;
  // Twice 4,294,967,295 is 8,589,934,590, which doesn't fit in 32 bits, so the sum has to be kept
  // in 64. The poke stands first in the list and still must not happen.
  rig.send(req::BatchIo{{{Poke{0x80000100, {0x55}}}, {Read{0, 0xFFFFFFFF}}, {Read{0, 0xFFFFFFFF}}}});
  const auto refused = rig.reply();
  ASSERT_FALSE(refused.result.has_value());
  EXPECT_EQ(refused.result.error(), "the batch reads 8589934590 bytes, more than the 67108864 a batch may read");
  EXPECT_EQ(ram[0x100], 0x11);
}

TEST(HostRunner, VolumeIsClampedAndCardsAndPicturesAnswer) {
  Rig rig;
  // Before the disc is needed, as the volume can be set without a machine. Values are held to 0 to
  // 1, and muting leaves the stored volume as it is.
  const std::vector<std::pair<float, float>> volumes = {{1.5f, 1.0f}, {-0.2f, 0.0f}, {0.3f, 0.3f}};
  for (const auto& [given, stored] : volumes) {
    rig.send(req::SetVolume{given, true});
    EXPECT_EQ(rig.runner->audio_settings->volume(), stored);
    EXPECT_TRUE(audio_is_muted(rig.runner->audio_settings));
  }
  rig.drain();
  NEED_DISC(rig);
  ASSERT_TRUE(rig.booted());
  rig.send(req::SetCard{protocol::Bytes(131'072, 0x21)});
  rig.send(req::GetCard{});
  // Throws away both replies at once; `reply` would count two and fail. The card is checked in the
  // running machine instead.
  rig.messages();
  EXPECT_EQ(rig.runner->machine->bus->sio0.ports[0].card->image[0], 0x21);
  rig.send(req::GetPicture{});
  const auto picture = rig.reply();
  const auto* p = body<rep::Picture>(picture);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->rgba.size(), std::size_t{p->width} * p->height * 4);
  rig.send(req::GetDiag{});
  EXPECT_EQ(body<rep::Diag>(rig.reply())->cycles, rig.runner->machine->bus->cycle);
}

// Runs the loop on the test's own thread, so the channel has to be closed beforehand or the call
// wouldn't return.
TEST(HostRunner, LoopEndsWhenTheRequestChannelCloses) {
  auto [out_s, out_r] = make_channel<OutputItem>();
  auto [req_s, req_r] = make_channel<protocol::HostRequest>();
  FakeClock clock;
  FakeFrontend frontend(clock);
  req_s.send(protocol::HostRequest{4, req::SetPad{1}});
  // Drops the last sender while a request is still queued. That request must be handled and
  // answered before the loop ends.
  req_s.reset();
  runner_loop(req_r, new_host_outbox(std::move(out_s), std::make_shared<std::atomic<std::uint64_t>>(0)), frontend, {});
  auto got = out_r.try_recv();
  ASSERT_EQ(got.status, RecvStatus::Value);
  EXPECT_EQ(std::get<msg::Reply>(std::get<protocol::HostMessage>(*got.value).value).id, 4u);
  EXPECT_EQ(out_r.try_recv().status, RecvStatus::Closed) << "the runner's outbox went with it";
}

}  // namespace
}  // namespace tw::host
