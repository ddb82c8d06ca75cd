#include "tw-core/platform/child_process.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <pthread.h>

#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>
#include <string_view>

#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::platform {
namespace {

void write_text(int fd, std::string_view text) { ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size())); }

TEST(ChildProcess, PipesArgumentsEnvironmentAndExitStatus) {
  struct Case {
    const char* what;
    std::string script;
    std::string input;
    std::string out;
    std::string err;
    ChildExit exit;
  };
  const std::vector<Case> cases = {
      {"input comes back on the output", "cat", "ping\n", "ping\n", "", {0, std::nullopt}},
      {"arguments and the added variable", "echo \"$0 $TW_CHILD_TEST\"", "", "sh-arg set\n", "", {0, std::nullopt}},
      {"standard error is its own pipe", "echo oops >&2; exit 3", "", "", "oops\n", {3, std::nullopt}},
      {"a signal ends it", "kill -TERM $$", "", "", "", {std::nullopt, SIGTERM}},
  };
  for (const auto& c : cases) {
    ChildOptions options;
    options.args = {"-c", c.script, "sh-arg"};
    options.env = {{"TW_CHILD_TEST", "set"}};
    options.pipe_stderr = true;
    auto child = ChildProcess::spawn("/bin/sh", options);
    ASSERT_TRUE(child) << child.error();
    if (!c.input.empty()) write_text(child->stdin_fd(), c.input);
    child->close_stdin();
    EXPECT_EQ(read_all_fd(child->stdout_fd()), c.out) << c.what;
    EXPECT_EQ(read_all_fd(child->stderr_fd()), c.err) << c.what;
    EXPECT_EQ(child->wait(), c.exit) << c.what;
  }
}

// A secret taken from the environment reaches no child started after.
TEST(ChildProcess, ATakenVariableReachesNoChild) {
  ASSERT_EQ(::setenv("TW_CHILD_SECRET", "0123abcd", 1), 0);
  EXPECT_EQ(take_environment_variable("TW_CHILD_SECRET"), "0123abcd");
  EXPECT_EQ(std::getenv("TW_CHILD_SECRET"), nullptr);
  EXPECT_EQ(take_environment_variable("TW_CHILD_SECRET"), std::nullopt);
  ChildOptions options;
  options.args = {"-c", "printf '%s' \"${TW_CHILD_SECRET-unset}\""};
  auto child = ChildProcess::spawn("/bin/sh", options);
  ASSERT_TRUE(child) << child.error();
  child->close_stdin();
  EXPECT_EQ(read_all_fd(child->stdout_fd()), "unset");
  EXPECT_EQ(child->wait(), (ChildExit{0, std::nullopt}));
}

// An unattended child: it reads the null device, writes both its streams to
// the given log and runs in the given folder.
TEST(ChildProcess, WritesToALogInItsOwnFolder) {
  const core::testing::TempDir dir;
  const std::filesystem::path log = dir.path() / "out.log";
  const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ChildOptions options;
  options.args = {"-c", "pwd; echo oops >&2; cat; echo done"};
  options.output_to = std::pair{fd, fd};
  options.working_dir = dir.path();
  auto child = ChildProcess::spawn("/bin/sh", options);
  ::close(fd);
  ASSERT_TRUE(child) << child.error();
  EXPECT_EQ(child->stdin_fd(), -1);
  EXPECT_EQ(child->wait(), (ChildExit{0, std::nullopt}));
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), std::filesystem::canonical(dir.path()).string() + "\noops\ndone\n");
}

TEST(ChildProcess, MissingProgramAndStillRunning) {
  const auto missing = ChildProcess::spawn("/nonexistent/tw-program");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "/nonexistent/tw-program: No such file or directory");

  auto child = ChildProcess::spawn("/bin/cat");
  ASSERT_TRUE(child) << child.error();
  EXPECT_FALSE(child->wait_for(std::chrono::milliseconds(20)).has_value()) << "cat waits for its input";
  child->kill();
  EXPECT_EQ(child->wait(), (ChildExit{std::nullopt, SIGKILL}));
}

// A child that leads a process group of its own takes what it started with
// it when killed: here a shell's background sleep, which holds the output
// pipe open, so the pipe ends once the whole group is gone.
TEST(ChildProcess, KillingAGroupLeaderEndsWhatItStarted) {
  ChildOptions options;
  options.args = {"-c", "sleep 600 & echo $!; wait"};
  options.own_process_group = true;
  auto child = ChildProcess::spawn("/bin/sh", options);
  ASSERT_TRUE(child) << child.error();
  EXPECT_EQ(::getpgid(child->pid()), child->pid());
  std::string said;
  char c = 0;
  while (::read(child->stdout_fd(), &c, 1) == 1 && c != '\n') said += c;
  const pid_t sleeper = static_cast<pid_t>(std::atoi(said.c_str()));
  ASSERT_GT(sleeper, 0) << said;
  child->kill();
  EXPECT_EQ(child->wait(), (ChildExit{std::nullopt, SIGKILL}));
  pollfd p{child->stdout_fd(), POLLIN, 0};
  const bool ended = ::poll(&p, 1, 60'000) == 1 && ::read(child->stdout_fd(), &c, 1) == 0;
  EXPECT_TRUE(ended) << "the sleep outlived its shell";
  if (!ended) ::kill(sleeper, SIGKILL);
}

// A child that has ended while its input is still open: writing to it gives
// a broken-pipe error instead of a signal that would end this process, and
// the child itself starts with the default broken-pipe action.
TEST(ChildProcess, WritingToAnEndedChildIsAnErrorNotASignal) {
  ChildOptions options;
  options.args = {"-c", "grep SigIgn /proc/$$/status"};
  auto child = ChildProcess::spawn("/bin/sh", options);
  ASSERT_TRUE(child) << child.error();
  const std::string line = read_all_fd(child->stdout_fd());
  EXPECT_EQ(child->wait(), (ChildExit{0, std::nullopt}));
  ASSERT_EQ(line.rfind("SigIgn:", 0), 0u) << line;
  const unsigned long long ignored = std::stoull(line.substr(7), nullptr, 16);
  EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << "the child ignores SIGPIPE: " << line;

  const char byte = 'x';
  errno = 0;
  EXPECT_EQ(::write(child->stdin_fd(), &byte, 1), -1);
  EXPECT_EQ(errno, EPIPE);
}

// The ignored and blocked signal sets of the shell that runs `grep` (hex masks).
struct SignalSets {
  unsigned long long ignored = ~0ull;
  unsigned long long blocked = ~0ull;
};
SignalSets parse_signal_sets(const std::string& status) {
  SignalSets sets;
  std::istringstream lines(status);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("SigIgn:", 0) == 0) sets.ignored = std::stoull(line.substr(7), nullptr, 16);
    if (line.rfind("SigBlk:", 0) == 0) sets.blocked = std::stoull(line.substr(7), nullptr, 16);
  }
  return sets;
}

// The shell becomes grep, which reads its own masks: exec keeps what the
// child started with, and no shell is caught blocking signals around a fork
// of its own (which it does while it starts a command).
constexpr const char* kShowSignals = "exec grep -E '^Sig(Ign|Blk)' /proc/self/status";

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A detached start waits (a minute at most) for the child to end.
constexpr std::chrono::minutes kChildEnds{1};

// Whatever this process ignores (SIGPIPE once a child was started, here also
// SIGHUP and SIGUSR1) or its spawning thread blocks (SIGUSR2), a child starts
// as a fresh program would: nothing ignored, nothing blocked.
TEST(ChildProcess, ChildrenStartWithDefaultSignalActions) {
  struct sigaction ignore {}, old_hup {}, old_usr1 {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGHUP, &ignore, &old_hup), 0);
  ASSERT_EQ(::sigaction(SIGUSR1, &ignore, &old_usr1), 0);
  sigset_t usr2, old_mask;
  sigemptyset(&usr2);
  sigaddset(&usr2, SIGUSR2);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &usr2, &old_mask), 0);

  ChildOptions options;
  options.args = {"-c", kShowSignals};
  auto piped = ChildProcess::spawn("/bin/sh", options);
  ASSERT_TRUE(piped) << piped.error();
  const std::string piped_status = read_all_fd(piped->stdout_fd());
  EXPECT_EQ(piped->wait(), (ChildExit{0, std::nullopt}));

  const testing::TempDir dir;
  const std::filesystem::path out = dir / "status";
  const std::string script = std::string(kShowSignals) + " > '" + out.string() + "'";
  ASSERT_TRUE(spawn_and_settle("sh", {"-c", script}, kChildEnds));
  const std::string detached_status = read_file(out);

  ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  ::sigaction(SIGHUP, &old_hup, nullptr);
  ::sigaction(SIGUSR1, &old_usr1, nullptr);

  // The C library keeps the signals between 31 and SIGRTMIN for itself
  // (its spawn leaves them ignored); a program can't use them.
  unsigned long long usable = (1ull << 31) - 1;
  for (int s = SIGRTMIN; s <= SIGRTMAX && s <= 64; ++s) usable |= 1ull << (s - 1);
  for (const auto& [what, status] : {std::pair{"piped", piped_status}, std::pair{"detached", detached_status}}) {
    const SignalSets sets = parse_signal_sets(status);
    EXPECT_EQ(sets.ignored & usable, 0u) << what << ": " << status;
    EXPECT_EQ(sets.blocked & usable, 0u) << what << ": " << status;
  }
}

TEST(DetachedStart, PassesEachArgumentAsIsWithNoShell) {
  const testing::TempDir dir;
  // A shell would split this at the space and run the command after ";".
  const std::filesystem::path odd = dir / "a b; touch pwned";
  ASSERT_TRUE(spawn_and_settle("touch", {odd.string()}, kChildEnds));
  EXPECT_TRUE(std::filesystem::exists(odd));
  EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
  EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST(SpawnDetached, AProgramThatIsNotThereGivesTheReason) {
  auto r = spawn_detached("tw-no-such-program-here", {"x"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "No such file or directory");
}

TEST(SpawnAndSettle, AnOpenerThatFailsIsAFailureAndOneThatStaysIsNot) {
  using std::chrono::milliseconds;
  // Each waits for the program's end (a minute at most) unless it stays running.
  const struct {
    std::string program;
    std::vector<std::string> args;
    milliseconds settle;
    std::optional<std::string> failure;
  } cases[] = {
      {"true", {}, milliseconds(60000), std::nullopt},
      {"sh", {"-c", "exit 3"}, milliseconds(60000), "sh ended with status 3"},
      {"sh", {"-c", "kill -TERM $$"}, milliseconds(60000), "sh ended by signal 15"},
      // Still running when the wait is over: a window is up, so it started.
      {"sleep", {"5"}, milliseconds(10), std::nullopt},
      {"tw-no-such-program-here", {}, milliseconds(60000), "No such file or directory"},
  };
  for (const auto& c : cases) {
    const auto r = spawn_and_settle(c.program, c.args, c.settle);
    EXPECT_EQ(r.has_value(), !c.failure.has_value()) << c.program;
    if (c.failure && !r) {
      EXPECT_EQ(r.error(), *c.failure) << c.program;
    }
  }
}

}  // namespace
}  // namespace tw::core::platform
