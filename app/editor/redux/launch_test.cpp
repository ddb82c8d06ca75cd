#include "editor/redux/launch.hpp"

#include <gtest/gtest.h>

namespace tw::editor::redux {
namespace {

TEST(ReduxLaunchTest, ArgumentsKeepEachPathWhole) {
  const ReduxProfilePaths paths = redux_profile_paths("/home/a b/emu");
  LaunchOrder order{"/opt/redux/pcsx-redux", "/bios/scph 1001.bin", "/games/it's here.cue", false};
  const std::vector<std::string> want{
      "-portable", "/home/a b/emu/profile", "-iso", "/games/it's here.cue", "-bios", "/bios/scph 1001.bin",
      "-memcard1", "/home/a b/emu/profile/card1.mcd", "-memcard2", "/home/a b/emu/profile/card2.mcd", "-logfile",
      "/home/a b/emu/profile/redux.log", "-dofile", "/home/a b/emu/tarnwick-redux.lua", "-run", "-interpreter",
      "-debugger", "-softgpu", "-noupdate", "-webserver", "-webserver-port", "40123"};
  EXPECT_EQ(redux_arguments(order, paths, 40123), want);
  order.headless = true;
  std::vector<std::string> headless = want;
  headless.emplace_back("-no-ui");
  EXPECT_EQ(redux_arguments(order, paths, 40123), headless);
}

TEST(ReduxLaunchTest, OnlyNetworkAddressesExpose) {
  const std::pair<const char*, bool> cases[] = {
      {"192.168.1.20", true}, {"10.0.0.1", true},   {"127.0.0.1", false}, {"127.9.8.7", false},
      {"0.0.0.0", false},     {"::1", false},       {"::", false},        {"fe80::1", true},
      {"2001:db8::5", true},  {"::2", true},        {"not an address", false}, {"", false},
  };
  for (const auto& [address, exposes] : cases) EXPECT_EQ(network_address_exposes(address), exposes) << address;
}

}  // namespace
}  // namespace tw::editor::redux
