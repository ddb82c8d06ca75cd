#include "console_frontend.hpp"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "emulator-core/cpu/step.hpp"
#include "emulator-core/pad/sio.hpp"
#include "host/audio_sdl.hpp"
#include "host/serve.hpp"

namespace tw::host {

std::expected<void, std::string> ConsoleFrontend::run_frame(corvane::Cpu& cpu, corvane::Bus& bus, std::uint64_t,
                                                            std::uint16_t pad) {
  corvane::set_pad_buttons(bus.sio0, pad);
  auto ran = corvane::cpu_run_frame(cpu, bus);
  if (ran) return {};
  // A game that never reaches a new video frame: the frame ends after the
  // instruction bound all the same.
  if (ran.error().starts_with("no VBlank in ")) return {};
  return std::unexpected(std::move(ran.error()));
}

std::expected<void, std::string> ConsoleFrontend::raise_window() {
  return std::unexpected(std::string("this emulator program has no window"));
}

int emu_host_main(int argc, char** argv) {
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-V") == 0) {
      std::printf("%s (%s, protocol %u)\n", kEmuHostName, kCoreVersion, protocol::kProtocolVersion);
      return 0;
    }
  }
  // Started by an editor: end with it, also when it is killed.
  if (const char* parent = std::getenv("TW_EMU_PARENT")) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (std::to_string(::getppid()) != parent) return 0;
  }
  const int kept = claim_protocol_stdout();
  ConsoleFrontend frontend;
  RunnerOptions options;
  options.audio_backend = new_sdl_audio_backend();
  // An editor that died closes the input: the program ends within 2 s of it,
  // whatever the runner is doing.
  serve_host(frontend, [](HostOutbox) {}, kept, std::move(options), 0, std::chrono::milliseconds(5000),
             std::chrono::milliseconds(2000));
  // The reader thread may still be blocked on standard input: end the
  // process without running destructors under it.
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(0);
}

}  // namespace tw::host
