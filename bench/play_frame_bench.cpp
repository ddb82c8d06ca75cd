// The Play picture's road through the editor: a 320 × 240 picture from the
// host program's frame bytes (read as the reader thread reads them, through a
// buffer in front of the pipe) to the message queued for the page on the one
// open view, as the page server queues it (its 5-byte head beside the shared
// bytes). Printed as its time over a memcpy of the picture's pixels measured
// in this run: "frame path ratio", goal 6 or less.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <random>

#include "editor/commands/play/play_session.hpp"
#include "editor/commands/play/play_views.hpp"
#include "editor/shell/ipc.hpp"
#include "protocol/frame.hpp"
#include "protocol/stream.hpp"
#include "run_timing.hpp"

namespace {

using namespace tw;
using bench::seconds_per_run;

// The read buffer of the host client's reader thread.
constexpr std::size_t kReaderBuffer = std::size_t{1} << 20;

// Queues channel messages the way the page server's link does, keeping the
// last few so nothing piles up.
class QueueLink final : public editor::shell::CallLink {
 public:
  void resolve(std::uint32_t, std::string) override {}
  void resolve_bytes(std::uint32_t, editor::shell::Bytes) override {}
  void reject(std::uint32_t, std::string) override {}
  void reject_text(std::uint32_t, std::string) override {}
  void channel_json(std::uint32_t, std::string) override {}
  void channel_bytes(std::uint32_t channel, editor::shell::Bytes bytes) override {
    std::array<std::uint8_t, 5> head{0x03, static_cast<std::uint8_t>(channel), static_cast<std::uint8_t>(channel >> 8),
                                     static_cast<std::uint8_t>(channel >> 16),
                                     static_cast<std::uint8_t>(channel >> 24)};
    queue.push_back({head, std::make_shared<const editor::shell::Bytes>(std::move(bytes))});
    if (queue.size() > 4) queue.pop_front();
    ++sent;
  }
  struct Queued {
    std::array<std::uint8_t, 5> head;
    std::shared_ptr<const editor::shell::Bytes> bytes;
  };
  std::deque<Queued> queue;
  std::uint64_t sent = 0;
};

// A pipe that hands over the same frame again and again, at most 64 KiB at a time.
class RepeatedFrame final : public protocol::ByteSource {
 public:
  explicit RepeatedFrame(const protocol::Bytes& frame) : frame_(frame) {}
  std::expected<std::size_t, std::string> read_some(std::span<std::uint8_t> into) override {
    const std::size_t n = std::min({into.size(), frame_.size() - at_, std::size_t{64} * 1024});
    std::memcpy(into.data(), frame_.data() + at_, n);
    at_ = (at_ + n) % frame_.size();
    return n;
  }

 private:
  const protocol::Bytes& frame_;
  std::size_t at_ = 0;
};

}  // namespace

int main() {
  constexpr std::uint16_t kWidth = 320;
  constexpr std::uint16_t kHeight = 240;
  constexpr std::size_t kPixelBytes = std::size_t{kWidth} * kHeight * 4;
  std::mt19937 rng(1);
  protocol::Bytes pixels(kPixelBytes);
  for (auto& b : pixels) b = static_cast<std::uint8_t>(rng());
  protocol::VectorSink sink;
  if (!protocol::write_picture_frame(sink, protocol::PictureHeader{600, 10.0, 4.5f, kWidth, kHeight, 1.7e12}, pixels)) {
    std::abort();
  }
  const protocol::Bytes frame = sink.bytes;

  auto link = std::make_shared<QueueLink>();
  auto session = std::make_shared<editor::commands::PlaySession>("card1.mcd");
  session->views = std::make_shared<editor::commands::PlayViews>();
  const std::uint32_t view = session->views->open(editor::shell::Channel(link, 7), 1);

  std::uint64_t frames = 0;
  RepeatedFrame pipe(frame);
  protocol::BufferedSource in(pipe, kReaderBuffer);
  const double path = seconds_per_run([&] {
    auto read = protocol::read_host_message(in);
    if (!read) std::abort();
    auto& picture = std::get<protocol::PictureFrame>(*read);
    picture.header.frame = ++frames;
    editor::commands::deliver_frame_to_views(*session, picture.header, picture.pixels);
    session->views->ack(view, link->sent);
  });
  if (link->sent == 0 || link->queue.back().bytes->size() != kPixelBytes + editor::commands::kFrameMessageHeader) {
    std::fprintf(stderr, "no picture reached the page's queue\n");
    return 1;
  }

  protocol::Bytes to(kPixelBytes);
  const double anchor = seconds_per_run([&] {
    std::memcpy(to.data(), pixels.data(), kPixelBytes);
    asm volatile("" : : "r"(to.data()) : "memory");
  });
  std::printf("frame path %.1f us, memcpy of the %zu pixel bytes %.1f us\n", path * 1e6, kPixelBytes, anchor * 1e6);
  std::printf("frame path ratio %.2f (goal <= 6)\n", path / anchor);
  tw::bench::judge_goal(path / anchor <= 6, "frame path within 6 x");
  return 0;
}
