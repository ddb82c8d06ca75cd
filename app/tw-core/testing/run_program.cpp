/*
 * Spawns a program with its output sent to /dev/null, waits for it and turns its end into one
 * number.
 */
#include "tw-core/testing/run_program.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tw::core::testing {

int run_program_quietly(std::vector<std::string> args) {
  if (args.empty()) return -1;
  // These pointers lead into the strings of `args`, a copy of our own that outlives the spawn; the
  // list must end in a null pointer.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  // A program ended by a signal has no exit status.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace tw::core::testing
