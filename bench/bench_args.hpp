#pragma once
// The benchmarks' command line: `--help` (or `-h`) prints the usage line and
// ends with 0, and an option the program does not have is refused with the
// usage line on standard error and 2, as every test helper does
// (tw-core/testing/helper_options.hpp). The other arguments are the
// program's positional ones, in order: each a number of at least its least
// value, or one of its words; a text that is neither, or one argument too
// many, is refused the same way. The usage line is made from the program's
// name and its arguments, so it always says what the parser takes.

#include <charconv>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "tw-core/testing/helper_options.hpp"

namespace tw::bench {

// One positional argument: a whole number of at least `least` (a decimal
// one when `decimal`), or, when `words` is not empty, one of those words.
struct BenchArg {
  std::string_view name;  // as the usage line shows it: "slices"
  double least = 1;
  bool decimal = false;
  std::initializer_list<std::string_view> words = {};
};

// What the command line said: the exit status to end with at once, or the
// positional arguments given (fewer than the program takes when the rest
// were left out).
struct BenchCommandLine {
  std::optional<int> exit;
  std::vector<std::string_view> given;

  // Argument `i` as a number, or `fallback` when it was not given.
  template <class T>
  T number(std::size_t i, T fallback) const {
    if (i >= given.size()) return fallback;
    double v = 0;
    std::from_chars(given[i].data(), given[i].data() + given[i].size(), v);
    return static_cast<T>(v);
  }
  // Argument `i` as a word, or empty when it was not given.
  std::string_view word(std::size_t i) const { return i < given.size() ? given[i] : std::string_view{}; }
};

// "program [name] [a|b|c]".
inline std::string bench_usage(std::string_view program, std::initializer_list<BenchArg> args) {
  std::string usage(program);
  for (const BenchArg& a : args) {
    usage += " [";
    if (a.words.size() == 0) {
      usage += a.name;
    } else {
      bool first = true;
      for (const std::string_view w : a.words) {
        if (!first) usage += '|';
        usage += w;
        first = false;
      }
    }
    usage += ']';
  }
  return usage;
}

// Whether `text` is what `arg` takes; else the sentence that says what it takes.
inline std::optional<std::string> bench_arg_refusal(const BenchArg& arg, std::string_view text) {
  if (arg.words.size() != 0) {
    std::string listed;
    for (const std::string_view w : arg.words) {
      if (w == text) return std::nullopt;
      if (!listed.empty()) listed += ", ";
      listed += w;
    }
    return std::string(text) + " is not one of " + listed;
  }
  double v = 0;
  bool whole = true;
  const char* end = text.data() + text.size();
  if (arg.decimal) {
    const auto r = std::from_chars(text.data(), end, v);
    whole = r.ec == std::errc{} && r.ptr == end;
  } else {
    long long n = 0;
    const auto r = std::from_chars(text.data(), end, n);
    whole = r.ec == std::errc{} && r.ptr == end;
    v = static_cast<double>(n);
  }
  if (whole && v >= arg.least) return std::nullopt;
  char least[32];
  std::snprintf(least, sizeof least, "%g", arg.least);
  return std::string(arg.name) + " must be a " + (arg.decimal ? "number" : "whole number") + " of at least " +
         least + ", not " + std::string(text);
}

inline BenchCommandLine read_bench_command_line(int argc, char** argv, std::string_view program,
                                                std::initializer_list<BenchArg> args) {
  const std::string usage = bench_usage(program, args);
  BenchCommandLine line;
  line.exit = core::testing::check_helper_options(argc, argv, {usage, {}, {}});
  if (line.exit) return line;
  auto refuse = [&](const std::string& why) {
    std::fprintf(stderr, "%s\nusage: %s\n", why.c_str(), usage.c_str());
    line.exit = 2;
    return line;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view text = argv[i];
    const std::size_t at = line.given.size();
    if (at >= args.size()) return refuse("one argument too many: " + std::string(text));
    if (auto why = bench_arg_refusal(args.begin()[at], text)) return refuse(*why);
    line.given.push_back(text);
  }
  return line;
}

}  // namespace tw::bench
