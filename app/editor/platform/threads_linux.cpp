/*
 * Turns termination signals into bytes on a pipe, so the thread blocked in wait_for_termination
 * learns which signal came, whichever thread ran the handler. Thread names pass through a 16-byte
 * buffer both ways.
 */
#include "editor/platform/threads.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace tw::editor::platform {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The handler's only way out: a pipe the waiting thread reads.
int wake_pipe[2] = {-1, -1};

void on_signal(int signal) {
  // The handler can interrupt code that is about to read errno, so its own write must not change
  // it.
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal);
  [[maybe_unused]] ssize_t n = write(wake_pipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

void set_current_thread_name(std::string_view name) {
  char buffer[16] = {};
  // Fifteen bytes and the closing null: pthread_setname_np refuses a longer name outright instead
  // of cutting it.
  name = name.substr(0, sizeof buffer - 1);
  name.copy(buffer, name.size());
  pthread_setname_np(pthread_self(), buffer);
}

std::string current_thread_name() {
  char buffer[16] = {};
  if (pthread_getname_np(pthread_self(), buffer, sizeof buffer) != 0) return {};
  return buffer;
}

void catch_termination_signals() {
  if (wake_pipe[0] >= 0) return;
  if (pipe2(wake_pipe, O_CLOEXEC) != 0) return;
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int s : kSignals) sigaction(s, &action, nullptr);
}

int wait_for_termination() {
  unsigned char byte = 0;
  while (true) {
    const ssize_t n = read(wake_pipe[0], &byte, 1);
    if (n == 1) return byte;
    if (n < 0 && errno == EINTR) continue;
    return 0;  // no pipe: nothing will ever arrive
  }
}

}  // namespace tw::editor::platform
