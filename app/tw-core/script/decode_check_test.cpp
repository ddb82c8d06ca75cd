// The decoder against an independent one in Python, written from the
// instruction table alone, over a synthetic pack and corrupt entries.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tw-core/json/record.hpp"
#include "tw-core/script/decoder.hpp"
#include "tw-core/testing/script_programs.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::script {
namespace {

// The shell's exit status is 0 only when python3 could be started; the redirections keep its
// output out of the test log.
bool python_available() { return std::system("python3 --version >/dev/null 2>&1") == 0; }

TEST(DecodeCheck, PythonDecoderAgrees) {
  if (!python_available()) {
    // With CI set to exactly "true" a missing python3 fails the test, so the comparison can't drop
    // out there unnoticed. Elsewhere it is skipped.
    if (const char* ci = std::getenv("CI"); ci != nullptr && std::string_view(ci) == "true") {
      FAIL() << "python3 is needed for this check";
    }
    GTEST_SKIP() << "python3 is not installed";
  }
  const testing::ScriptPack pack = testing::build_script_pack(3, 16, 50);
  std::vector<ProgramRow> rows;
  for (std::uint32_t entry : pack.entries) rows.push_back(program_row(pack.d_section, entry));
  // Entries inside programs, past the end, and on every byte of the first program.
  for (std::uint32_t at = pack.entries[0]; at < pack.entries[0] + 600; ++at)
    rows.push_back(program_row(pack.d_section, at));
  // An entry equal to the size has no byte to read, so the row must hold a Truncated error at that
  // offset.
  rows.push_back(program_row(pack.d_section, static_cast<std::uint32_t>(pack.d_section.size())));
  testing::TempDir dir;
  const auto d_file = dir / "d.bin";
  const auto rows_file = dir / "rows.json";
  // Both streams are temporaries that close at the end of their statement, so the files are
  // complete before python3 opens them.
  std::ofstream(d_file, std::ios::binary)
      .write(reinterpret_cast<const char*>(pack.d_section.data()), static_cast<std::streamsize>(pack.d_section.size()));
  std::ofstream(rows_file) << json::to_text(rows);
  const std::string cmd =
      "python3 \"" TW_SCRIPT_DECODE_CHECK "\" \"" + d_file.string() + "\" \"" + rows_file.string() + "\" 2>&1";
  FILE* pipe = popen(cmd.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buf[4096];
  while (std::size_t n = fread(buf, 1, sizeof buf, pipe)) output.append(buf, n);
  // pclose waits for the script and returns its status; the captured output, stderr included,
  // explains a failure.
  EXPECT_EQ(pclose(pipe), 0) << output;
  // The total is compared as well, so a script that exits with 0 after reading too few rows
  // doesn't pass.
  EXPECT_NE(output.find(std::to_string(rows.size()) + " passed, 0 failed"), std::string::npos) << output;
}

}  // namespace
}  // namespace tw::core::script
