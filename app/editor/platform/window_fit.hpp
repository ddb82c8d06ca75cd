#pragma once
// The window's first size on the screen it opens on: the size it asks for,
// never larger than the work area (the screen less panels and docks).

#include <algorithm>
#include <utility>

namespace tw::editor::platform {

struct WindowSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

struct FittedWindow {
  WindowSize size;
  WindowSize minimum;
  friend bool operator==(const FittedWindow&, const FittedWindow&) = default;
};

// `work` with a side of 0 or less is unknown and leaves that side as asked.
// A work area smaller than the minimum lowers the minimum too, so the
// window can always be made to fit.
inline FittedWindow fit_window(WindowSize wanted, WindowSize minimum, WindowSize work) {
  auto fit = [](int want, int least, int room) {
    if (room <= 0) return std::pair{want, least};
    return std::pair{std::min(want, room), std::min(least, room)};
  };
  const auto [w, min_w] = fit(wanted.width, minimum.width, work.width);
  const auto [h, min_h] = fit(wanted.height, minimum.height, work.height);
  return {{w, h}, {min_w, min_h}};
}

}  // namespace tw::editor::platform
