#pragma once
// The command-line rule every test helper program keeps: `--help` (or `-h`)
// prints the program's usage line on standard output and ends it with 0; an
// argument that starts with '-' and names none of the program's options is
// refused with the usage line on standard error and 2, so a mistyped option
// never becomes a folder or file name. Header only: the helpers outside
// tw-core (the emulator's, the fake hosts) include it without linking.

#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace tw::core::testing {

struct HelperOptions {
  std::string_view usage;                             // "tw_make_test_discs <folder>"
  std::initializer_list<std::string_view> switches;   // options alone: "--check"
  std::initializer_list<std::string_view> valued;     // options followed by a value: "--port"
};

// Empty when the program goes on; else the exit status to end with.
inline std::optional<int> check_helper_options(int argc, char** argv, const HelperOptions& options) {
  auto is_one_of = [](std::string_view arg, std::initializer_list<std::string_view> names) {
    for (const std::string_view name : names) {
      if (arg == name) return true;
    }
    return false;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::printf("usage: %.*s\n", static_cast<int>(options.usage.size()), options.usage.data());
      return 0;
    }
    if (is_one_of(arg, options.valued)) {
      ++i;  // its value may start with '-'
      continue;
    }
    if (arg.size() > 1 && arg.front() == '-' && !is_one_of(arg, options.switches)) {
      std::fprintf(stderr, "unknown option %.*s\nusage: %.*s\n", static_cast<int>(arg.size()), arg.data(),
                   static_cast<int>(options.usage.size()), options.usage.data());
      return 2;
    }
  }
  return std::nullopt;
}

}  // namespace tw::core::testing
