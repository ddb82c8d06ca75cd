#include "tw-core/platform/child_process.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <string_view>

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

}  // namespace
}  // namespace tw::core::platform
