#pragma once
// Starting the emulator: the argument list it is started with (always a
// list, never a shell line) and the verdict on whether its web server is
// reachable from this computer's network address.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "editor/redux/client.hpp"
#include "editor/redux/profile.hpp"

namespace tw::editor::redux {

struct LaunchOrder {
  std::filesystem::path program;  // the resolved emulator program
  std::filesystem::path bios;
  std::filesystem::path image;    // a cue sheet
  bool headless = false;
};

// The emulator's arguments, each path one argument: the private profile,
// the image, the BIOS, the memory cards and log in the profile, the handler
// script, the web server on `port`, and "-no-ui" last when headless.
std::vector<std::string> redux_arguments(const LaunchOrder& order, const ReduxProfilePaths& paths, Port port);

// Whether a local address (as text, IPv4 or IPv6) is a network address the
// web server must not answer on: not unspecified and not loopback. Text
// that isn't an address isn't one.
bool network_address_exposes(std::string_view address);

}  // namespace tw::editor::redux
