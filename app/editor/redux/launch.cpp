#include "editor/redux/launch.hpp"

#include <arpa/inet.h>

#include <array>
#include <cstdint>

namespace tw::editor::redux {

std::vector<std::string> redux_arguments(const LaunchOrder& order, const ReduxProfilePaths& paths, Port port) {
  std::vector<std::string> args{"-portable", paths.profile.string(), "-iso",     order.image.string(),
                                "-bios",     order.bios.string(),    "-memcard1", paths.card1.string(),
                                "-memcard2", paths.card2.string(),   "-logfile", paths.log.string(),
                                "-dofile",   paths.script.string(),  "-run",     "-interpreter",
                                "-debugger", "-softgpu",             "-noupdate", "-webserver",
                                "-webserver-port", std::to_string(port)};
  if (order.headless) args.emplace_back("-no-ui");
  return args;
}

bool network_address_exposes(std::string_view address) {
  const std::string text(address);
  std::array<std::uint8_t, 16> bytes{};
  if (::inet_pton(AF_INET, text.c_str(), bytes.data()) == 1) {
    const bool unspecified = bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 0;
    return !unspecified && bytes[0] != 127;
  }
  if (::inet_pton(AF_INET6, text.c_str(), bytes.data()) == 1) {
    bool zero_head = true;
    for (std::size_t i = 0; i < 15; ++i) zero_head = zero_head && bytes[i] == 0;
    return !(zero_head && (bytes[15] == 0 || bytes[15] == 1));
  }
  return false;
}

}  // namespace tw::editor::redux
