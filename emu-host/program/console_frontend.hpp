#pragma once
// The frontend of `tw-emu-host`: runs the core's frame loop with the pad
// word as port 1's buttons, keeps nothing, has no window.

#include <string>

#include "host/runner.hpp"

namespace tw::host {

inline constexpr const char* kEmuHostName = "tw-emu-host 0.2.1";

class ConsoleFrontend final : public HostFrontend {
 public:
  std::expected<void, std::string> run_frame(corvane::Cpu& cpu, corvane::Bus& bus, std::uint64_t frame,
                                             std::uint16_t pad) override;
  std::expected<void, std::string> raise_window() override;
  std::string host_name() override { return kEmuHostName; }
};

// The program: `--version` / `-V` print the banner; otherwise serve the
// protocol on the standard streams. Gives the exit status.
int emu_host_main(int argc, char** argv);

}  // namespace tw::host
