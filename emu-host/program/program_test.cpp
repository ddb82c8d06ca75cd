// Runs the built tw-emu-host as the editor does: a child process with piped
// standard streams, driven with the protocol library.

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "harness/guest_harness.hpp"
#include "host/serve.hpp"
#include "host/testing/host_discs.hpp"
#include "protocol/frame.hpp"
#include "tw-core/platform/child_process.hpp"

namespace tw::host {
namespace {

namespace req = protocol::request;
namespace rep = protocol::reply;
namespace msg = protocol::message;
using core::platform::ChildExit;
using core::platform::ChildOptions;
using core::platform::ChildProcess;
using corvane::testing::ScratchDir;
using std::chrono::milliseconds;

// Reads the child's output, failing instead of hanging when nothing comes.
class PatientSource final : public protocol::ByteSource {
 public:
  explicit PatientSource(int fd) : fd_(fd) {}
  std::expected<std::size_t, std::string> read_some(std::span<std::uint8_t> into) override {
    pollfd p{fd_, POLLIN, 0};
    // Both a timeout (0) and a poll error (-1) become the same read failure. When the host exits,
    // poll reports the hang-up as a positive count, so the read goes ahead and its 0 bytes pass on
    // the normal end of the stream.
    if (::poll(&p, 1, 60'000) <= 0) return std::unexpected(std::string("the host said nothing for a minute"));
    return FdSource(fd_).read_some(into);
  }

 private:
  int fd_;
};

// Members are initialised in declaration order, and the constructor depends on it: child has to be
// moved in before its descriptors are taken for to_host and raw, and raw has to exist before
// from_host is built on it. Keep this order when adding fields.
struct Session {
  ChildProcess child;
  FdSink to_host;
  PatientSource raw;
  protocol::BufferedSource from_host;
  std::uint32_t next_id = 1;
  std::vector<protocol::HostMessage> others;  // everything but the awaited replies
  std::vector<protocol::PictureFrame> pictures;

  explicit Session(ChildProcess c)
      : child(std::move(c)), to_host(child.stdin_fd()), raw(child.stdout_fd()), from_host(raw) {}

  // Ids count up from 1 and are not reused within a session, so reply() can tell one answer from
  // another. A failed write is only recorded, not fatal, because the ASSERT macros need a function
  // returning void and this one returns the id.
  std::uint32_t send(protocol::HostRequest::Kind kind) {
    const std::uint32_t id = next_id++;
    EXPECT_TRUE(protocol::write_request_frame(to_host, protocol::HostRequest{id, std::move(kind)}));
    return id;
  }
  // Reads until the reply to `id`, keeping what comes before it.
  protocol::ReplyResult reply(std::uint32_t id) {
    for (;;) {
      auto frame = protocol::read_host_message(from_host);
      if (!frame) {
        ADD_FAILURE() << "unreadable frame: " << frame.error().text;
        return std::unexpected(std::string("<unreadable>"));
      }
      if (std::holds_alternative<protocol::StreamEnd>(*frame)) {
        ADD_FAILURE() << "the host's output ended";
        return std::unexpected(std::string("<ended>"));
      }
      if (auto* p = std::get_if<protocol::PictureFrame>(&*frame)) {
        pictures.push_back(std::move(*p));
        continue;
      }
      auto& m = std::get<protocol::HostMessage>(*frame);
      // A reply to a different id is not an error: it goes to others with the status, notice and
      // card messages. That lets a test send several requests with send() and wait for the last
      // one alone.
      if (auto* r = std::get_if<msg::Reply>(&m.value); r && r->id == id) return r->result;
      others.push_back(std::move(m));
    }
  }
  protocol::ReplyResult call(protocol::HostRequest::Kind kind) { return reply(send(std::move(kind))); }
  // Counts over everything gathered since the session began, and only what reply() has already
  // read. A message still in the pipe is not seen until a later call reads past it.
  template <class T>
  std::size_t count() const {
    return static_cast<std::size_t>(
        std::count_if(others.begin(), others.end(), [](const auto& m) { return std::holds_alternative<T>(m.value); }));
  }
};

std::expected<ChildProcess, std::string> spawn_host(std::vector<std::string> args = {},
                                                    std::optional<std::string> parent = std::nullopt) {
  ChildOptions options;
  options.args = std::move(args);
  // The dummy driver lets the host open its audio backend on machines without a sound device.
  options.env = {{"SDL_AUDIODRIVER", "dummy"}};
  if (parent) options.env.emplace_back("TW_EMU_PARENT", *parent);
  options.pipe_stderr = true;
  return ChildProcess::spawn(TW_EMU_HOST_PROGRAM, options);
}

// Collects the child's standard error on a thread so it never blocks.
struct ErrCollector {
  std::string text;
  std::thread thread;
  // The thread writes text through this, so text is declared first and is already constructed when
  // the thread starts. It may be read only after the join, which is why finish() joins before
  // returning it.
  explicit ErrCollector(int fd) : thread([this, fd] { text = core::platform::read_all_fd(fd); }) {}
  std::string finish() {
    if (thread.joinable()) thread.join();
    return text;
  }
  // An ASSERT that fails returns from the test before finish() is called, and destroying a thread
  // that is still joinable would terminate the whole test program.
  ~ErrCollector() {
    if (thread.joinable()) thread.join();
  }
};

ChildExit exit_of(ChildProcess& child) {
  const auto e = child.wait_for(milliseconds(60'000));
  EXPECT_TRUE(e.has_value()) << "the host did not end";
  if (!e) {
    // The failure is already recorded by now. Killing the child makes the unbounded wait below
    // return, so one stuck host can't hang the rest of the suite.
    child.kill();
    return child.wait();
  }
  return *e;
}

// Gives null both for an error reply and for a reply of another type, so one ASSERT_NE covers
// both. The pointer leads into the reply itself: using it on a temporary works only within the
// same full expression.
template <class T>
const T* body(const protocol::ReplyResult& r) {
  return r ? std::get_if<T>(&r->value) : nullptr;
}

// A disc booting a guest that prints through the debug port and printf;
// false (the test skipped, or failed on CI) without xorriso.
bool printing_disc(ScratchDir& scratch, std::filesystem::path& disc) {
  const auto image = testing::boot_disc(scratch, testing::psx_exe(testing::printing_program()));
  if (image.empty()) {
    if (corvane::testing::ci_requires_tools()) {
      ADD_FAILURE() << "xorriso not found and CI=true";
      return false;
    }
    // GTEST_SKIP returns from the function it stands in with no value, which a bool function can't
    // do, so it gets a lambda of its own. The skip therefore doesn't leave the test: the caller
    // has to return when it gets false.
    [] { GTEST_SKIP() << "xorriso not found"; }();
    return false;
  }
  disc = testing::write_disc(scratch.path / "disc.bin", image);
  return true;
}

TEST(EmuHostProgram, VersionBannerWhereverTheOptionStands) {
  for (const auto& args : std::vector<std::vector<std::string>>{{"--version"}, {"first", "-V"}}) {
    auto child = spawn_host(args);
    ASSERT_TRUE(child) << child.error();
    child->close_stdin();
    const std::string out = core::platform::read_all_fd(child->stdout_fd());
    EXPECT_EQ(out, "tw-emu-host 0.2.1 (corvane-d4d8006, protocol 2)\n");
    EXPECT_EQ(exit_of(*child), (ChildExit{0, std::nullopt}));
  }
}

TEST(EmuHostProgram, ClosedInputEndsTheProgramWithStatusZero) {
  auto child = spawn_host();
  ASSERT_TRUE(child) << child.error();
  child->close_stdin();
  // Reading to the end of the stream also waits for the host to let go of its output. The status
  // is 0 on both ways out: serve_host returning, or the reader thread ending the process 2000 ms
  // after the input ended.
  EXPECT_EQ(core::platform::read_all_fd(child->stdout_fd()), "") << "nothing but frames on the protocol output";
  EXPECT_EQ(exit_of(*child), (ChildExit{0, std::nullopt}));
}

// Started for an editor that is already gone (its parent is another
// process): the program ends at once, its input still open.
TEST(EmuHostProgram, EndsWhenItsEditorIsGone) {
  struct Case {
    const char* what;
    std::string parent;
    bool ends;
  };
  const Case cases[] = {{"another parent", "1", true}, {"its parent", std::to_string(::getpid()), false}};
  for (const auto& c : cases) {
    auto child = spawn_host({}, c.parent);
    ASSERT_TRUE(child) << child.error();
    if (c.ends) {
      // The child's input is still open here, so the end of input can't be what stops it; only the
      // comparison of TW_EMU_PARENT with the real parent process can.
      EXPECT_EQ(exit_of(*child), (ChildExit{0, std::nullopt})) << c.what;
      continue;
    }
    Session s(std::move(*child));
    EXPECT_TRUE(s.call(req::HelloHost{protocol::kProtocolVersion})) << c.what;
    s.child.close_stdin();
    EXPECT_EQ(exit_of(s.child), (ChildExit{0, std::nullopt})) << c.what;
  }
}

// An editor that dies mid-request closes the input: the program ends
// although its runner is still stepping millions of frames.
TEST(EmuHostProgram, ClosedInputEndsABusyProgram) {
  ScratchDir scratch("emu_host_busy");
  std::filesystem::path disc;
  if (!printing_disc(scratch, disc)) return;
  auto child = spawn_host();
  ASSERT_TRUE(child) << child.error();
  // The host points its descriptor 1 at standard error, so the guest's printing lands there too.
  // Without a reader that pipe could fill and block the guest.
  ErrCollector err(child->stderr_fd());
  Session s(std::move(*child));
  ASSERT_TRUE(s.call(req::Boot{disc.string(), 0, {}, {}}));
  (void)s.send(req::StepFrames{std::vector<std::uint16_t>(20'000'000, 0), false});
  // To finish before the 2000 ms limit the runner would have to step 10 million frames a second,
  // so it is certain to be busy when the time is up. The message checked below is printed only on
  // that path, which rules out an ordinary return.
  s.child.close_stdin();
  EXPECT_EQ(exit_of(s.child), (ChildExit{0, std::nullopt}));
  EXPECT_NE(err.finish().find("tw-emu-host: the input ended and the runner is still busy; ending"), std::string::npos);
}

TEST(EmuHostProgram, UnreadableFrameGivesANoticeAndEndsReading) {
  auto child = spawn_host();
  ASSERT_TRUE(child) << child.error();
  Session s(std::move(*child));
  const std::uint8_t bad[] = {2, 0, 0, 0, 2, 0};  // a frame of kind 2
  ASSERT_TRUE(s.to_host.write_all(bad));
  // Six bytes are far below the sink's 1 MiB capacity, so write_all only buffers them; without
  // this flush the host would receive nothing.
  ASSERT_TRUE(s.to_host.flush());
  auto frame = protocol::read_host_message(s.from_host);
  ASSERT_TRUE(frame) << frame.error().text;
  const auto& notice = std::get<msg::Notice>(std::get<protocol::HostMessage>(*frame).value);
  EXPECT_EQ(notice.text, "unreadable request: message kind 2");
  // The session still holds the host's input open. The end comes from read_requests leaving its
  // loop after the notice, which drops the request sender.
  EXPECT_EQ(exit_of(s.child), (ChildExit{0, std::nullopt}));
}

TEST(EmuHostProgram, ClosedOutputEndsTheProgramWithStatusZero) {
  auto child = spawn_host();
  ASSERT_TRUE(child) << child.error();
  ErrCollector err(child->stderr_fd());
  // Closed before the request goes out, so the reply meets a broken pipe. The host ignores
  // SIGPIPE, which turns this into a write error and exit status 0 instead of death by signal.
  child->close_stdout();
  FdSink to_host(child->stdin_fd());
  ASSERT_TRUE(protocol::write_request_frame(to_host, protocol::HostRequest{1, req::HelloHost{2}}));
  EXPECT_EQ(exit_of(*child), (ChildExit{0, std::nullopt}));
  EXPECT_NE(err.finish().find("tw-emu-host: the protocol output failed"), std::string::npos);
}

// Every request over the pipes, with a guest that prints through the debug
// port and printf while the protocol runs on the same process's output.
TEST(EmuHostProgram, ServesAllTwentyRequests) {
  ScratchDir scratch("emu_host_program");
  std::filesystem::path disc;
  if (!printing_disc(scratch, disc)) return;
  auto child = spawn_host();
  ASSERT_TRUE(child) << child.error();
  ErrCollector err(child->stderr_fd());
  Session s(std::move(*child));

  const auto hello = s.call(req::HelloHost{2});
  ASSERT_NE(body<rep::Hello>(hello), nullptr);
  EXPECT_EQ(*body<rep::Hello>(hello), (rep::Hello{2, "corvane-d4d8006", "tw-emu-host 0.2.1"}));
  EXPECT_EQ(s.call(req::RaiseWindow{}).error(), "this emulator program has no window");
  EXPECT_EQ(s.call(req::GetDiag{}).error(), "no disc is open");

  // The boot card is 100 bytes on purpose: Boot takes it as it is, and GetCard gives it back
  // unchanged after the Reset further down, whereas SetCard accepts only 131,072 bytes.
  ASSERT_TRUE(s.call(req::Boot{disc.string(), 0, {}, protocol::Bytes(100, 1)}));
  EXPECT_TRUE(s.call(req::SetPad{0x4000}));
  EXPECT_TRUE(s.call(req::SetPictureInterval{1}));
  EXPECT_TRUE(s.call(req::SetVolume{0.5f, false}));
  // Three pad words step three frames but yield a single picture, that of frame 3. It is queued
  // ahead of the reply, so it is already in pictures when the call returns.
  const auto stepped = s.call(req::StepFrames{{0, 0, 0}, true});
  ASSERT_NE(body<rep::Frame>(stepped), nullptr) << (stepped ? "" : stepped.error());
  EXPECT_EQ(body<rep::Frame>(stepped)->frame, 3u);
  ASSERT_EQ(s.pictures.size(), 1u);
  EXPECT_EQ(s.pictures[0].header.frame, 3u);
  EXPECT_EQ(s.pictures[0].pixels.size(), std::size_t{s.pictures[0].header.width} * s.pictures[0].header.height * 4);

  const auto picture = s.call(req::GetPicture{});
  ASSERT_NE(body<rep::Picture>(picture), nullptr);
  const auto diag = s.call(req::GetDiag{});
  ASSERT_NE(body<rep::Diag>(diag), nullptr);
  EXPECT_GT(body<rep::Diag>(diag)->cycles, 3u * 500'000);

  const auto batch = s.call(req::BatchIo{{{protocol::batch::Read{testing::kLoadAddress, 4}}}});
  ASSERT_NE(body<rep::Batch>(batch), nullptr);
  // The first word of the printing program, 0x3C08BF80, as it lies in memory with the low byte
  // first.
  EXPECT_EQ(body<rep::Batch>(batch)->reads, (std::vector<protocol::Bytes>{{0x80, 0xBF, 0x08, 0x3C}}));

  const auto saved = s.call(req::SaveState{});
  ASSERT_NE(body<rep::State>(saved), nullptr) << (saved ? "" : saved.error());
  EXPECT_EQ(body<rep::State>(saved)->frame, 3u);
  // rfind with position 0 can match only at the start, so a result of 0 means that the error
  // begins with this text.
  EXPECT_EQ(s.call(req::LoadState{1, {}}).error().rfind("the state doesn't read: ", 0), 0u);
  EXPECT_TRUE(s.call(req::LoadState{77, body<rep::State>(saved)->state}));
  // Advancing by zero frames reads the frame counter without moving it. It gives 77, the number
  // passed to LoadState, and not 3, the frame at which the state was saved.
  const auto after_load = s.call(req::Advance{0, 0});
  ASSERT_NE(body<rep::Frame>(after_load), nullptr);
  EXPECT_EQ(body<rep::Frame>(after_load)->frame, 77u);

  EXPECT_EQ(s.call(req::PatchSectors{{{5, protocol::Bytes(10, 0)}}, {}}).error(), "sector 5 is 10 bytes, not 2352");
  EXPECT_TRUE(s.call(req::PatchSectors{{{20'000, protocol::Bytes(2352, 0)}}, {}}));
  EXPECT_TRUE(s.call(req::Reset{}));
  EXPECT_EQ(body<rep::Card>(s.call(req::GetCard{}))->card, protocol::Bytes(100, 1));
  EXPECT_TRUE(s.call(req::SetCard{protocol::Bytes(131'072, 2)}));
  EXPECT_EQ(body<rep::Card>(s.call(req::GetCard{}))->card, protocol::Bytes(131'072, 2));
  // A card is 128 KiB: any other size is refused and the card stays as it was.
  for (const std::size_t size : {std::size_t{0}, std::size_t{131'071}, std::size_t{5} << 20}) {
    const auto refused = s.call(req::SetCard{protocol::Bytes(size, 3)});
    ASSERT_FALSE(refused) << size;
    EXPECT_EQ(refused.error(), fmt::format("the card is {} bytes, not 131072", size));
  }
  EXPECT_EQ(body<rep::Card>(s.call(req::GetCard{}))->card, protocol::Bytes(131'072, 2));

  const auto zero = s.call(req::Advance{0, 0});
  ASSERT_NE(body<rep::Frame>(zero), nullptr);
  // Nothing has been stepped since the Reset, which took the counter from 77 back to 0.
  EXPECT_EQ(body<rep::Frame>(zero)->frame, 0u);
  EXPECT_TRUE(s.call(req::Resume{}));
  // Runs in real time until the Advance's frames are done and a status came.
  const auto advanced = s.call(req::Advance{0, 75});
  ASSERT_NE(body<rep::Frame>(advanced), nullptr);
  // At least 75 and not exactly 75, because the machine is also running on its own after Resume.
  EXPECT_GE(body<rep::Frame>(advanced)->frame, 75u);
  EXPECT_TRUE(s.call(req::Pause{}));
  EXPECT_GE(s.count<msg::Status>(), 1u);
  EXPECT_GE(s.pictures.size(), 2u) << "real-time pictures came";

  // A picture sent to the host is ignored with a notice; serving goes on.
  const std::array<std::uint8_t, 32> header{};
  ASSERT_TRUE(protocol::write_picture_frame(s.to_host, protocol::decode_picture_header(header), {}));
  EXPECT_TRUE(s.call(req::SetPad{0}));
  // The count is exact without any waiting: the reader thread queues the notice before it reads
  // the SetPad request, so the notice is ahead of that reply in the output.
  ASSERT_EQ(s.count<msg::Notice>(), 1u);

  const auto stop = s.call(req::Stop{});
  ASSERT_NE(body<rep::Card>(stop), nullptr);
  EXPECT_EQ(body<rep::Card>(stop)->card, protocol::Bytes(131'072, 2));
  EXPECT_EQ(exit_of(s.child), (ChildExit{0, std::nullopt}));
  const std::string errors = err.finish();
  EXPECT_NE(errors.find("hello from the guest"), std::string::npos) << errors;
  EXPECT_NE(errors.find("d\n"), std::string::npos) << errors;
}

// Pictures of 1.2 MB fill the pipe while the editor is not reading: the
// reply to Stop still arrives, behind them, once it reads again.
TEST(EmuHostProgram, StopReplyArrivesBehindPicturesForASlowReader) {
  ScratchDir scratch("emu_host_slow");
  const auto image = testing::boot_disc(scratch, testing::psx_exe(testing::display_program()));
  if (image.empty()) {
    if (corvane::testing::ci_requires_tools()) FAIL() << "xorriso not found and CI=true";
    GTEST_SKIP() << "xorriso not found";
  }
  const auto disc = testing::write_disc(scratch.path / "disc.bin", image);
  auto child = spawn_host();
  ASSERT_TRUE(child) << child.error();
  ErrCollector err(child->stderr_fd());
  Session s(std::move(*child));
  ASSERT_TRUE(s.call(req::Boot{disc.string(), 0, {}, protocol::Bytes(131'072, 9)}));
  ASSERT_TRUE(s.call(req::SetPictureInterval{1}));
  // Two stepped pictures (two may be in flight) and the Stop, all sent
  // before anything is read: the first picture alone overfills the pipe.
  s.send(req::StepFrames{{0}, true});
  s.send(req::StepFrames{{0}, true});
  ASSERT_TRUE(s.pictures.empty());
  // Reading starts only here, after Stop is sent. The host waits at most 5000 ms for its queue to
  // drain, so a long pause before this line could lose the reply. The replies to both StepFrames
  // end up in others.
  const auto card = s.reply(s.send(req::Stop{}));
  ASSERT_NE(body<rep::Card>(card), nullptr);
  EXPECT_EQ(body<rep::Card>(card)->card, protocol::Bytes(131'072, 9));
  ASSERT_EQ(s.pictures.size(), 2u) << "both pictures came ahead of the reply";
  for (std::size_t i = 0; i < s.pictures.size(); ++i) {
    EXPECT_EQ(s.pictures[i].header.frame, i + 1);
    // 640 x 480 pixels of 4 bytes each. This is more than the 1,048,576 bytes the host asks for as
    // pipe size, so the writer blocks within the first picture.
    EXPECT_EQ(s.pictures[i].pixels.size(), 1'228'800u);
  }
  EXPECT_EQ(exit_of(s.child), (ChildExit{0, std::nullopt}));
}

TEST(EmuHostProgram, CardWrittenByTheGameArrivesAsCardChanged) {
  const auto dir = corvane::testing::guest_program_dir();
  if (!dir) {
    if (corvane::testing::ci_requires_tools()) FAIL() << "guest programs were not built and CI=true";
    GTEST_SKIP() << "guest programs were not built (no mipsel toolchain)";
  }
  const auto exe = corvane::testing::read_file(*dir / "card_save.exe");
  ASSERT_TRUE(exe) << exe.error();
  ScratchDir scratch("emu_host_card");
  const auto image = testing::boot_disc(scratch, *exe);
  if (image.empty()) GTEST_SKIP() << "xorriso not found";
  const auto disc = testing::write_disc(scratch.path / "disc.bin", image);
  auto child = spawn_host();
  ASSERT_TRUE(child) << child.error();
  ErrCollector err(child->stderr_fd());
  Session s(std::move(*child));
  ASSERT_TRUE(s.call(req::Boot{disc.string(), 0, {}, {}}));
  // Steps up to 50 batches of 60 frames, 3000 in all, and stops after the first batch that brought
  // a card message. The bound turns a guest that never saves into a failed check instead of an
  // endless loop.
  for (int i = 0; i < 50 && s.count<msg::CardChanged>() == 0; ++i) {
    ASSERT_TRUE(s.call(req::StepFrames{std::vector<std::uint16_t>(60, 0), false}));
  }
  ASSERT_GE(s.count<msg::CardChanged>(), 1u);
  const auto it = std::find_if(s.others.begin(), s.others.end(),
                               [](const auto& m) { return std::holds_alternative<msg::CardChanged>(m.value); });
  const auto& card = std::get<msg::CardChanged>(it->value).card;
  EXPECT_EQ(card.size(), 131'072u);
  const auto stop = s.call(req::Stop{});
  ASSERT_NE(body<rep::Card>(stop), nullptr);
  // The boot request carried an empty card, yet Stop hands back a full-sized one.
  EXPECT_EQ(body<rep::Card>(stop)->card.size(), 131'072u);
  EXPECT_EQ(exit_of(s.child), (ChildExit{0, std::nullopt}));
}

}  // namespace
}  // namespace tw::host
