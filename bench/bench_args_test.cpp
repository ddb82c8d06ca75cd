// The benchmarks' command line: help, refused options and arguments, and
// the numbers and words a program gets.
#include "bench_args.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Reads `args` as tw_bench_emu_cpu's command line would be read.
tw::bench::BenchCommandLine bench_args_test_read(std::vector<std::string> args) {
  // Both vectors are static because argv holds pointers into the strings of kept, and these must
  // still be there once the call has returned. The next call overwrites them, so a test finishes
  // with one result before it reads another.
  static std::vector<std::string> kept;
  kept = std::move(args);
  // The program's name takes argv[0], as in a real main, so the first string of args is argument 0
  // to number() and word().
  kept.insert(kept.begin(), "tw_bench_test");
  static std::vector<char*> argv;
  argv.clear();
  // The pointers are taken only after the insert above, which moves the strings and would leave
  // earlier pointers stale.
  for (std::string& a : kept) argv.push_back(a.data());
  argv.push_back(nullptr);
  return tw::bench::read_bench_command_line(
      static_cast<int>(kept.size()), argv.data(), "tw_bench_test",
      {{"slices"}, {"workers", 0}, {"seconds", 0.5, true}, {"way", 1, false, {"runner", "step"}}});
}

TEST(BenchArgs, UsageNamesEveryArgument) {
  // A parameter with a list of words is shown by its words, so way appears as [runner|step] and
  // its name doesn't.
  EXPECT_EQ(tw::bench::bench_usage("tw_bench_test", {{"slices"}, {"way", 1, false, {"runner", "step"}}}),
            "tw_bench_test [slices] [runner|step]");
  EXPECT_EQ(tw::bench::bench_usage("tw_bench_emu_host", {}), "tw_bench_emu_host");
}

TEST(BenchArgs, HelpAndRefusals) {
  struct Case {
    std::vector<std::string> args;
    std::optional<int> exit;
    std::string printed;  // the start of what goes to the stream the exit says
  };
  // Arguments are filled from left to right, so a case for a later one needs good values before
  // it: in 3 0 0.25 the 3 and the 0 pass as slices and workers, and 0.25 is refused as seconds. A
  // leading dash makes -3 an option, not a number that is too small.
  const Case cases[] = {
      {{"--help"}, 0, "usage: tw_bench_test [slices] [workers] [seconds] [runner|step]\n"},
      {{"-h"}, 0, "usage: tw_bench_test"},
      {{"12", "--help"}, 0, "usage: tw_bench_test"},
      {{"--slices"}, 2, "unknown option --slices\nusage: tw_bench_test"},
      {{"-3"}, 2, "unknown option -3\n"},
      {{"twelve"}, 2, "slices must be a whole number of at least 1, not twelve\nusage: tw_bench_test"},
      {{"0"}, 2, "slices must be a whole number of at least 1, not 0\n"},
      {{"2.5"}, 2, "slices must be a whole number of at least 1, not 2.5\n"},
      {{"12x"}, 2, "slices must be a whole number of at least 1, not 12x\n"},
      {{"3", "0", "0.25"}, 2, "seconds must be a number of at least 0.5, not 0.25\n"},
      {{"3", "0", "1", "jump"}, 2, "jump is not one of runner, step\n"},
      {{"3", "0", "1", "step", "more"}, 2, "one argument too many: more\n"},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const auto line = bench_args_test_read(c.args);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(line.exit, c.exit);
    // Help exits with 0 and prints to stdout; a refusal exits with 2 and prints to stderr. The
    // other stream must stay empty.
    const std::string& printed = c.exit == 0 ? out : err;
    // Only the start is compared, so a case may leave out the usage text that follows. substr
    // stops at the end of shorter output, which then fails as unequal.
    EXPECT_EQ(printed.substr(0, c.printed.size()), c.printed) << printed;
    EXPECT_TRUE((c.exit == 0 ? err : out).empty());
  }
}

TEST(BenchArgs, GivenArgumentsAndFallbacks) {
  const auto all = bench_args_test_read({"12", "0", "2.75", "step"});
  // This asks whether exit holds a value, not whether it is 0: help, with its exit of 0, would
  // fail here too.
  ASSERT_FALSE(all.exit);
  EXPECT_EQ(all.number(0, 40), 12);
  // A given 0 is a value like others and must not be taken for a missing argument, which would
  // give the fallback 8.
  EXPECT_EQ(all.number(1, 8u), 0u);
  EXPECT_DOUBLE_EQ(all.number(2, 20.0), 2.75);
  EXPECT_EQ(all.word(3), "step");

  const auto some = bench_args_test_read({"7"});
  ASSERT_FALSE(some.exit);
  EXPECT_EQ(some.number(0, 40), 7);
  EXPECT_EQ(some.number(1, 8u), 8u);
  EXPECT_DOUBLE_EQ(some.number(2, 20.0), 20.0);
  EXPECT_TRUE(some.word(3).empty());
}

}  // namespace
