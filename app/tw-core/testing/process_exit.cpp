#include "tw-core/testing/process_exit.hpp"

#include <cerrno>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tw::core::testing {

bool wait_until_ended(pid_t pid, std::chrono::milliseconds limit) {
  // A pidfd reads as ready once the process ends; waitid with WNOWAIT would
  // block as well but keeps no time limit.
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return errno == ESRCH;
  pollfd ready{fd, POLLIN, 0};
  int polled;
  do {
    polled = ::poll(&ready, 1, static_cast<int>(limit.count()));
  } while (polled < 0 && errno == EINTR);
  ::close(fd);
  return polled == 1;
}

}  // namespace tw::core::testing
