// The tick hand-over of the remaster player: each finished game tick copies
// main RAM (2 MiB) and the scratchpad (1 KiB) into a message that passes the
// one-slot channel to the native thread. Measured against a plain memcpy of
// the same bytes into a buffer that already exists, in the same run; printed
// as "tick handover R x" (goal: at most 1.5).
//
// One window frame at 1280 x 760 with every quad showing a picture, drawn
// on whatever device there is (the CPU one without a GPU) and read back, so
// an upper bound of a presented frame; printed against the 1/60 s a frame
// may take as "present R x" (goal: at most 0.5). With an X display (run it
// under xvfb-run), frames presented into a 1280 x 760 window are measured
// too, as "window present R x": on a CPU device that includes handing every
// pixel to the X server; on a display that paces presentation it is at
// least one refresh.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/app.hpp"
#include "app/presenter.hpp"
#include "app/tick.hpp"
#include "run_timing.hpp"

using namespace tw::remaster;

namespace {

template <class F>
double best_seconds(int rounds, int per_round, F&& f) {
  double best = 1e9;
  for (int r = 0; r < rounds; ++r) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < per_round; ++i) f();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / per_round);
  }
  return best;
}

}  // namespace

int main() {
  std::vector<std::uint8_t> ram(kRamBytes);
  std::array<std::uint8_t, kScratchpadBytes> scratchpad{};
  for (std::size_t i = 0; i < ram.size(); ++i) ram[i] = static_cast<std::uint8_t>(i * 13);
  std::vector<std::uint8_t> into(kRamBytes + kScratchpadBytes);

  const double anchor = best_seconds(7, 200, [&] {
    std::memcpy(into.data(), ram.data(), kRamBytes);
    std::memcpy(into.data() + kRamBytes, scratchpad.data(), kScratchpadBytes);
    asm volatile("" : : "r"(into.data()) : "memory");
  });

  auto [sender, receiver] = tick_channel();
  std::size_t sum = 0;
  const double handover = best_seconds(7, 200, [&] {
    TickMessage m = make_tick_message({}, ram.data(), scratchpad);
    if (sender.offer(m) != Offer::Accepted) std::abort();
    auto got = receiver.try_receive();
    sum += got->ram[12345];
  });

  std::printf("memcpy 2 MiB + 1 KiB  %.1f us\n", anchor * 1e6);
  std::printf("tick handover         %.1f us\n", handover * 1e6);
  std::printf("tick handover %.2f x (goal <= 1.5)\n", handover / anchor);
  tw::bench::judge_goal(handover / anchor <= 1.5, "tick handover within 1.5 x");

  PresenterOptions options;
  options.width = 1280;
  options.height = 760;
  auto presenter = Presenter::create(std::move(options));
  if (!presenter) {
    std::fprintf(stderr, "present: %s\n", presenter.error().c_str());
    return 1;
  }
  Presenter& p = **presenter;
  std::vector<std::uint8_t> picture(320 * 240 * 4, 200);
  p.upload_slot(Slot::original, picture, 320, 240);
  const RgbaImage overlay = text_image({"present benchmark", "1280 x 760"});
  p.upload_slot(Slot::overlay, overlay.pixels, overlay.width, overlay.height);
  const double present = best_seconds(15, 10, [&] { sum += p.capture_frame().pixels[1000]; });
  std::printf("present 1280 x 760    %.2f ms (%s)\n", present * 1e3, p.adapter_description().c_str());
  std::printf("present %.2f x (goal <= 0.5)\n", present * 60.0);
  tw::bench::judge_goal(present * 60.0 <= 0.5, "present within half a frame");
  if (std::getenv("DISPLAY") != nullptr && SDL_Init(SDL_INIT_VIDEO) == 0) {
    SDL_Window* window =
        SDL_CreateWindow("present benchmark", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1280, 760, SDL_WINDOW_VULKAN);
    if (window == nullptr) {
      std::fprintf(stderr, "window present: %s\n", SDL_GetError());
      return 1;
    }
    auto windowed = Presenter::create(window_presenter_options(window));
    if (!windowed) {
      std::fprintf(stderr, "window present: %s\n", windowed.error().c_str());
      return 1;
    }
    Presenter& w = **windowed;
    w.upload_slot(Slot::original, picture, 320, 240);
    w.upload_slot(Slot::overlay, overlay.pixels, overlay.width, overlay.height);
    bool all = true;
    const double frame = best_seconds(15, 10, [&] {
      SDL_Event e;
      while (SDL_PollEvent(&e) != 0) {
      }
      all = w.present_frame() && all;
    });
    if (!all) std::fprintf(stderr, "window present: a frame could not be presented\n");
    std::printf("window present 1280 x 760  %.2f ms\n", frame * 1e3);
    std::printf("window present %.2f x\n", frame * 60.0);
    windowed->reset();
    SDL_DestroyWindow(window);
    SDL_Quit();
  }
  return sum == 0 ? 1 : 0;
}
