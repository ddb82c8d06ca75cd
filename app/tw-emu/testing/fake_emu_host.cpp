// A scripted emulator host for the host client's tests. It speaks the host
// protocol on its standard streams and behaves as its one argument says:
//
//   normal      answers Hello, Ok to most requests, a Batch of the asked reads
//               (byte i of a read is its address + i), Card [1, 2, 3] to Stop
//               and then exits; holds an Advance until the next request is
//               answered, so two callers get their replies crossed
//   events      as normal, and after Hello sends a picture, a status, a card
//               change, a fault, a notice, window-closed and a stray reply
//   hello-ok    answers Hello with Ok
//   mute        answers nothing
//   deaf-stop   as normal, but ignores Stop and the end of its input
//   exit3       answers Hello, then exits with code 3 on the next request
//   kind7       answers Hello, then writes a frame of kind 7
//   frame       answers Hello, then a Frame reply to everything
//   short-batch as normal, but a Batch leaves out the last read
//   pads        as normal, and tells every pad word it gets as a notice "pad N"
//   picture     as normal, but answers GetPicture with a 2 x 1 picture (red,
//               blue, alpha 0)
//   no-picture  as normal, but answers GetPicture with a 0 x 0 picture
//   no-batch    as normal, but never answers a BatchIo
//   no-load     as normal, but answers LoadState with a failure
//   other-core  as normal, but its Hello names core "fake-core 2"
//   machine     as normal, but answers GetCard with Card [4, 5, 6] and
//               SaveState with State {frame 42, [7, 7]}, and tells every
//               request's kind as a notice "request N"
//   window      as machine, and sends the window's closing notice after the
//               first LoadState it takes; answers RaiseWindow with Ok
//   no-patch    as normal, but answers PatchSectors with a failure, and
//               tells every poke of a BatchIo as a notice "poke A: B B …"
//               (address and bytes in hex)
//   gate        as normal, but when Resume comes it writes a byte to the
//               pipe (FIFO) that TW_FAKE_HOST_GATE names with ".asked"
//               added, and answers only once a byte comes through the pipe
//               of that name with ".go" added, so a test can act while a
//               start waits for the game to run
//   short       as normal, but answers StepFrames with a Frame, so a boot
//               run plays on; its memory never shows the village, so the
//               run stops short of it at its frame limit
//
// Without an argument the mode is TW_FAKE_HOST_MODE, else normal. "pads" also
// tells every picture interval as "interval N".

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "protocol/frame.hpp"
#include "protocol/stream.hpp"
#include "tw-core/testing/helper_options.hpp"

namespace {

using namespace tw::protocol;
namespace req = request;
namespace rep = reply;
namespace msg = message;

class In final : public ByteSource {
 public:
  std::expected<std::size_t, std::string> read_some(std::span<std::uint8_t> into) override {
    for (;;) {
      const ssize_t n = ::read(0, into.data(), into.size());
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return std::unexpected(std::string("read failed"));
    }
  }
};

class Out final : public ByteSink {
 public:
  std::expected<void, std::string> write_all(ByteView bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = ::write(1, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(std::string("write failed"));
      }
      bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
  }
  std::expected<void, std::string> flush() override { return {}; }
};

Out out;

void say(HostMessage m) { (void)write_message_frame(out, m); }
void answer(std::uint32_t id, HostReply r) {
  if (id != 0) say(HostMessage{msg::Reply{id, std::move(r)}});
}

[[noreturn]] void sleep_forever() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

// Mode gate: says it is at the gate, then waits until the test lets it on
// (the test gives up after its own minute). The way on is opened first, so
// the test finds a reader there as soon as it is told.
void wait_at_gate() {
  const char* gate = std::getenv("TW_FAKE_HOST_GATE");
  if (gate == nullptr) return;
  const std::string path(gate);
  const int go = ::open((path + ".go").c_str(), O_RDONLY | O_NONBLOCK);
  if (go < 0) return;
  if (const int asked = ::open((path + ".asked").c_str(), O_WRONLY | O_NONBLOCK); asked >= 0) {
    const char at = '1';
    (void)!::write(asked, &at, 1);
    ::close(asked);
  }
  pollfd wait{go, POLLIN, 0};
  while (::poll(&wait, 1, -1) < 0) {
  }
  ::close(go);
}

// "poke 80100004: 5a 00", the notice of a poke in mode no-patch.
std::string poke_text(const batch::Poke& poke) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text = "poke ";
  for (int shift = 28; shift >= 0; shift -= 4) text += kDigits[(poke.address >> shift) & 0xF];
  text += ':';
  for (const std::uint8_t b : poke.bytes) {
    text += ' ';
    text += kDigits[b >> 4];
    text += kDigits[b & 0xF];
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  // The options the remaster player is started with, which it stands in for.
  if (auto done = tw::core::testing::check_helper_options(
          argc, argv,
          {"tw_fake_emu_host [mode] [--host] [--title T] [--keys K] [--settings FILE]", {"--host"},
           {"--title", "--keys", "--settings"}})) {
    return *done;
  }
  const char* env_mode = std::getenv("TW_FAKE_HOST_MODE");
  // Started with options (as the remaster is, --host first) it takes its mode
  // from the environment.
  const bool options = argc > 1 && std::string_view(argv[1]).starts_with("--");
  const std::string mode = argc > 1 && !options ? argv[1] : env_mode != nullptr ? env_mode : "normal";
  In raw;
  BufferedSource in(raw);
  std::uint32_t held_advance = 0;  // 0: none held
  bool greeted = false;
  bool window_closed = false;
  for (;;) {
    auto frame = read_frame(in);
    if (!frame || std::holds_alternative<StreamEnd>(*frame)) {
      if (mode == "deaf-stop") sleep_forever();
      return 0;
    }
    if (!std::holds_alternative<HostRequest>(*frame)) continue;
    auto& r = std::get<HostRequest>(*frame);
    if (mode == "mute") continue;
    if (!greeted) {
      greeted = true;
      if (mode == "hello-ok") {
        answer(r.id, HostReply{rep::Ok{}});
        continue;
      }
      answer(r.id, HostReply{rep::Hello{kProtocolVersion, mode == "other-core" ? "fake-core 2" : "fake-core 1",
                                        "fake-host 1"}});
      if (mode == "kind7") {
        const std::uint8_t bad[] = {1, 0, 0, 0, 7};
        (void)out.write_all(bad);
      }
      if (mode == "events") {
        PictureHeader header{.frame = 5, .emu_seconds = 0.5, .frame_ms = 16.5f, .width = 2, .height = 1, .wall_ms = 9};
        const std::uint8_t pixels[8] = {1, 2, 3, 255, 4, 5, 6, 255};
        (void)write_picture_frame(out, header, pixels);
        RunnerStatus status;
        status.frame = 5;
        status.fps = 60;
        say(HostMessage{msg::Status{status}});
        say(HostMessage{msg::CardChanged{Bytes{9, 9}}});
        say(HostMessage{msg::Fault{"bad opcode"}});
        say(HostMessage{msg::Notice{"hello log"}});
        say(HostMessage{msg::WindowClosed{}});
        say(HostMessage{msg::Reply{999, HostReply{rep::Ok{}}}});
      }
      continue;
    }
    if (mode == "exit3") return 3;
    if (mode == "frame") {
      answer(r.id, HostReply{rep::Frame{.frame = 7, .emu_ms = 1.5, .audio_peak = 3, .width = 320, .height = 240}});
      continue;
    }
    if (auto* pad = std::get_if<req::SetPad>(&r.kind); pad != nullptr && mode == "pads") {
      say(HostMessage{msg::Notice{"pad " + std::to_string(pad->pad)}});
    }
    if (auto* every = std::get_if<req::SetPictureInterval>(&r.kind); every != nullptr && mode == "pads") {
      say(HostMessage{msg::Notice{"interval " + std::to_string(every->interval)}});
    }
    if (std::holds_alternative<req::GetPicture>(r.kind) && (mode == "picture" || mode == "no-picture")) {
      answer(r.id, HostReply{mode == "picture" ? rep::Picture{2, 1, Bytes{255, 0, 0, 0, 0, 0, 255, 0}}
                                               : rep::Picture{}});
      continue;
    }
    if (mode == "machine" || mode == "window") {
      say(HostMessage{msg::Notice{"request " + std::to_string(r.kind.index())}});
      if (std::holds_alternative<req::GetCard>(r.kind)) {
        answer(r.id, HostReply{rep::Card{Bytes{4, 5, 6}}});
        continue;
      }
      if (std::holds_alternative<req::SaveState>(r.kind)) {
        answer(r.id, HostReply{rep::State{42, Bytes{7, 7}}});
        continue;
      }
    }
    if (std::holds_alternative<req::LoadState>(r.kind) && mode == "window" && !window_closed) {
      window_closed = true;
      answer(r.id, HostReply{rep::Ok{}});
      say(HostMessage{msg::WindowClosed{}});
      continue;
    }
    if (std::holds_alternative<req::LoadState>(r.kind) && mode == "no-load") {
      say(HostMessage{msg::Reply{r.id, std::unexpected(std::string("the state is for another machine"))}});
      continue;
    }
    if (std::holds_alternative<req::PatchSectors>(r.kind) && mode == "no-patch") {
      say(HostMessage{msg::Reply{r.id, std::unexpected(std::string("the disc took no patches"))}});
      continue;
    }
    if (std::holds_alternative<req::Resume>(r.kind) && mode == "gate") wait_at_gate();
    if (std::holds_alternative<req::StepFrames>(r.kind) && mode == "short") {
      answer(r.id, HostReply{rep::Frame{.frame = 1}});
      continue;
    }
    if (std::holds_alternative<req::Advance>(r.kind)) {
      held_advance = r.id;
      continue;
    }
    if (auto* batch = std::get_if<req::BatchIo>(&r.kind)) {
      if (mode == "no-batch") continue;
      rep::Batch reply{.reads = {}, .applied = true, .frame = 11};
      for (const auto& item : batch->items) {
        if (auto* poke = std::get_if<batch::Poke>(&item.value); poke != nullptr && mode == "no-patch") {
          say(HostMessage{msg::Notice{poke_text(*poke)}});
        }
        if (auto* read = std::get_if<batch::Read>(&item.value)) {
          Bytes bytes(read->length);
          for (std::uint32_t i = 0; i < read->length; ++i) bytes[i] = static_cast<std::uint8_t>(read->address + i);
          reply.reads.push_back(std::move(bytes));
        }
      }
      if (mode == "short-batch" && !reply.reads.empty()) reply.reads.pop_back();
      answer(r.id, HostReply{std::move(reply)});
    } else if (std::holds_alternative<req::Stop>(r.kind)) {
      if (mode == "deaf-stop") continue;
      answer(r.id, HostReply{rep::Card{Bytes{1, 2, 3}}});
      return 0;
    } else {
      answer(r.id, HostReply{rep::Ok{}});
    }
    if (held_advance != 0) {
      answer(held_advance, HostReply{rep::Frame{.frame = 1}});
      held_advance = 0;
    }
  }
}
