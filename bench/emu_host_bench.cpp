// The Play stream through a real tw-emu-host: StepFrames of one frame with a
// picture, as the editor drives frame stepping, over the child's pipes. The
// picture path (the time a picture adds to a stepped frame: producing it,
// framing it, the pipe, reading it) is printed per frame as a fraction of one
// 59.29 Hz video frame, the budget it shares with emulation; the goal is at
// most 1/8. The stepped frame without a picture is the anchor measured in
// the same run: the two are timed by turns in slices (the order swapped each
// slice), so a change of the host's speed reaches both, and the picture path
// is the median of the slices' differences.

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_args.hpp"
#include "run_timing.hpp"
#include "host/serve.hpp"
#include "host/testing/host_discs.hpp"
#include "protocol/frame.hpp"
#include "tw-core/platform/child_process.hpp"

using namespace tw;
namespace req = protocol::request;

namespace {

struct Host {
  core::platform::ChildProcess child;
  host::FdSink out;
  host::FdSource raw;
  protocol::BufferedSource in;
  std::uint32_t id = 1;
  std::size_t picture_bytes = 0;
  std::uint16_t width = 0, height = 0;

  explicit Host(core::platform::ChildProcess c)
      : child(std::move(c)), out(child.stdin_fd()), raw(child.stdout_fd()), in(raw) {}

  // Sends a request and reads up to its reply; aborts on any failure.
  void call(protocol::HostRequest::Kind kind) {
    const std::uint32_t mine = id++;
    if (!protocol::write_request_frame(out, protocol::HostRequest{mine, std::move(kind)})) std::abort();
    for (;;) {
      auto frame = protocol::read_host_message(in);
      if (!frame || std::holds_alternative<protocol::StreamEnd>(*frame)) std::abort();
      if (auto* p = std::get_if<protocol::PictureFrame>(&*frame)) {
        picture_bytes = p->pixels.size();
        width = p->header.width;
        height = p->header.height;
        continue;
      }
      const auto& m = std::get<protocol::HostMessage>(*frame);
      if (const auto* r = std::get_if<protocol::message::Reply>(&m.value); r && r->id == mine) {
        if (!r->result) {
          std::fprintf(stderr, "%s\n", r->result.error().c_str());
          std::abort();
        }
        return;
      }
    }
  }
};

// Milliseconds per stepped frame over `frames` single-frame requests.
double per_frame_ms(Host& h, bool picture, int frames) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) h.call(req::StepFrames{{0}, picture});
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / frames;
}

}  // namespace

int main(int argc, char** argv) {
  const auto line = bench::read_bench_command_line(argc, argv, "tw_bench_emu_host", {});
  if (line.exit) return *line.exit;
#ifndef TW_EMU_HOST_PROGRAM
  std::fprintf(stderr, "built without tw-emu-host\n");
  return 1;
#else
  corvane::testing::ScratchDir scratch("emu_host_bench");
  const auto image = host::testing::boot_disc(scratch, host::testing::psx_exe(host::testing::display_program()));
  if (image.empty()) {
    std::fprintf(stderr, "xorriso not found\n");
    return 1;
  }
  const auto disc = host::testing::write_disc(scratch.path / "disc.bin", image);
  core::platform::ChildOptions options;
  options.env = {{"SDL_AUDIODRIVER", "dummy"}};
  auto child = core::platform::ChildProcess::spawn(TW_EMU_HOST_PROGRAM, options);
  if (!child) {
    std::fprintf(stderr, "%s\n", child.error().c_str());
    return 1;
  }
  Host h(std::move(*child));
  h.call(req::Boot{disc.string(), 0, {}, {}});
  h.call(req::SetPictureInterval{1});
  h.call(req::StepFrames{std::vector<std::uint16_t>(10, 0), true});  // warm up, display set

  const int kSlices = tw::bench::sized(30, 1);
  const int kFramesPerSlice = tw::bench::sized(20, 1);
  constexpr double kFrameMs = 1000.0 / 59.29;
  std::vector<double> plain, pictured, paths;
  for (int s = 0; s < kSlices; ++s) {
    const bool picture_first = s % 2 == 1;
    const double first = per_frame_ms(h, picture_first, kFramesPerSlice);
    const double second = per_frame_ms(h, !picture_first, kFramesPerSlice);
    plain.push_back(picture_first ? second : first);
    pictured.push_back(picture_first ? first : second);
    paths.push_back(pictured.back() - plain.back());
  }
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double path = std::max(0.0, median(paths));
  std::printf("StepFrames, 1 frame, no picture     %8.3f ms per frame (the anchor; median of %d slices of %d)\n",
              median(plain), kSlices, kFramesPerSlice);
  std::printf("StepFrames, 1 frame, %u x %u picture %8.3f ms per frame (%zu pixel bytes; median)\n", h.width,
              h.height, median(pictured), h.picture_bytes);
  std::printf("picture path per frame              %8.3f ms = %.3f of a 59.29 Hz frame (median of the slices' "
              "differences, by turns; goal at most 0.125)\n",
              path, path / kFrameMs);
  tw::bench::judge_goal(path / kFrameMs <= 0.125, "picture path at most 1/8 of a frame");
  h.call(req::Stop{});
  (void)h.child.wait();
  return 0;
#endif
}
