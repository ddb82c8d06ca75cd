// tw_fake_https --root DIR [--port N] [--cert-out FILE] [--bytes-per-second N]
//
// Serves DIR over HTTPS on 127.0.0.1 for browser tests. Prints the base
// address as its only line on stdout once it listens, then runs until
// SIGTERM/SIGINT or until stdin closes.

#include "test-tools/https/fake_https_server.hpp"
#include "tw-core/testing/helper_options.hpp"

#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <thread>

namespace {

int usage() {
  std::fprintf(stderr, "usage: tw_fake_https --root DIR [--port N] [--cert-out FILE] [--bytes-per-second N]\n");
  return 2;
}

bool parse_number(std::string_view text, std::uint64_t max, std::uint64_t& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size() && out <= max;
}

}  // namespace

int main(int argc, char** argv) {
  if (auto done = tw::core::testing::check_helper_options(
          argc, argv,
          {"tw_fake_https --root DIR [--port N] [--cert-out FILE] [--bytes-per-second N]", {},
           {"--root", "--port", "--cert-out", "--bytes-per-second"}})) {
    return *done;
  }
  std::string root;
  std::string cert_out;
  std::uint64_t port = 0;
  std::uint64_t bytes_per_second = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i + 1 >= argc) return usage();
    const std::string_view value = argv[++i];
    if (arg == "--root") {
      root = value;
    } else if (arg == "--cert-out") {
      cert_out = value;
    } else if (arg == "--port") {
      if (!parse_number(value, 65535, port)) return usage();
    } else if (arg == "--bytes-per-second") {
      if (!parse_number(value, UINT64_MAX, bytes_per_second)) return usage();
    } else {
      return usage();
    }
  }
  if (root.empty()) return usage();

  // Signals are taken by sigwait below, never by a handler; blocked before
  // any thread starts so every thread inherits the mask.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  try {
    tw::testing::FakeHttpsServer server(root, static_cast<std::uint16_t>(port));
    if (bytes_per_second > 0) {
      tw::testing::Behaviour slow;
      slow.bytes_per_second = bytes_per_second;
      server.set_default_behaviour(slow);
    }
    if (!cert_out.empty()) server.write_certificate(cert_out);
    std::printf("%s\n", server.base_url().c_str());
    std::fflush(stdout);

    std::thread([] {
      char buffer[256];
      while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
      }
      ::kill(::getpid(), SIGTERM);
    }).detach();

    int received = 0;
    sigwait(&signals, &received);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tw_fake_https: %s\n", e.what());
    return 1;
  }
  return 0;
}
