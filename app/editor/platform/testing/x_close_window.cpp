// Test tool: asks an X11 window to close the way a window manager does when
// the user clicks its close button (a WM_DELETE_WINDOW message).
//
//   tw_x_close_window <window id>      (DISPLAY names the server)

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

#include "tw-core/testing/helper_options.hpp"

int main(int argc, char** argv) {
  static constexpr std::string_view kUsage = "tw_x_close_window <window id>";
  if (auto done = tw::core::testing::check_helper_options(argc, argv, {kUsage, {}, {}})) return *done;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s\n", kUsage.data());
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "tw_x_close_window: cannot open the display\n");
    return 1;
  }
  const Window window = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  XCloseDisplay(display);
  return sent != 0 ? 0 : 1;
}
