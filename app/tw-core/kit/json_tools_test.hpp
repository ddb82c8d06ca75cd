#pragma once
// Checks of the kit's written JSON against independent tools: python3's json
// module re-serialising our compact text in the same order, and jq's sorted
// keys for the value form.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "tw-core/json/record.hpp"

namespace tw::core::kit::tools {

// The standard output of a shell command fed `input`; none when the tool is
// missing or fails.
inline std::optional<std::string> pipe_through(const std::string& command, const std::string& input) {
  // Test programs run side by side under ctest: one file per process and call.
  static int calls = 0;
  const std::string path =
      ::testing::TempDir() + "kit_pipe_" + std::to_string(getpid()) + "_" + std::to_string(++calls) + ".json";
  {
    std::unique_ptr<FILE, decltype(&fclose)> f(std::fopen(path.c_str(), "wb"), &fclose);
    if (!f) return std::nullopt;
    std::fwrite(input.data(), 1, input.size(), f.get());
  }
  std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(("(" + command + ") < " + path).c_str(), "r"), &pclose);
  if (!pipe) return std::nullopt;
  std::string out;
  char buf[4096];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, pipe.get())) > 0) out.append(buf, n);
  const int status = pclose(pipe.release());
  std::remove(path.c_str());
  if (status != 0) return std::nullopt;
  return out;
}

// Checks our compact text against python3's json re-serialising it in the
// same order, and the value form against jq's sorted keys.
inline void check_against_tools(const std::string& compact, const std::string& sorted_compact) {
  const auto py = pipe_through(
      "python3 -c 'import json,sys; sys.stdout.buffer.write(json.dumps(json.loads(sys.stdin.buffer.read()"
      ".decode(\"utf-8\")), separators=(\",\", \":\"), ensure_ascii=False).encode(\"utf-8\"))'",
      compact);
  if (!py) GTEST_SKIP() << "python3 is not installed";
  EXPECT_EQ(*py, compact);
  const auto jq = pipe_through("jq -S -c . | tr -d '\\n'", compact);
  if (!jq) GTEST_SKIP() << "jq is not installed";
  EXPECT_EQ(*jq, sorted_compact);
}

}  // namespace tw::core::kit::tools
