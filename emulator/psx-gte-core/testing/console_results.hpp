#pragma once
// GTE results recorded on the console: each case writes all 64 registers
// (data 0-31 with MTC2, then control 0-31 with CTC2, numbered 32-63 here),
// runs one command, and reads all 64 back. The project keeps its own copy of
// the log under testdata/; the tests of the GTE and of the CPU's COP2 side
// run every case and expect every register read back to be equal.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::gte_testing {

inline constexpr std::uint32_t kConsoleRegisters = 64;  // 0-31 data, 32-63 control

struct ConsoleRegister {
    std::uint32_t index = 0;  // 0-63
    std::uint32_t value = 0;
};

struct ConsoleCase {
    int number = 0;             // "Test N"
    std::string group;          // the command's name from the section header ("---" for moves only)
    std::optional<std::uint32_t> command;  // the command word's fields; none for moves only
    std::vector<ConsoleRegister> writes;   // in the order the console made them
    std::vector<ConsoleRegister> reads;
};

// The project's copy of the log, and the shared original when it is present.
[[nodiscard]] std::filesystem::path console_results_copy();
[[nodiscard]] std::optional<std::filesystem::path> console_results_original();

// Parses the log's text; the error names the first line that does not fit.
[[nodiscard]] std::expected<std::vector<ConsoleCase>, std::string> parse_console_results(std::string_view text);

// Reads and parses a log file.
[[nodiscard]] std::expected<std::vector<ConsoleCase>, std::string> load_console_results(
    const std::filesystem::path& path);

// Counts cases per group and how many of them failed; `summary` lists the
// groups with failures as "NAME failed/total", one per line.
class FailureTally {
public:
    void add(const ConsoleCase& c, bool failed);
    [[nodiscard]] int failed() const noexcept { return failed_; }
    [[nodiscard]] std::string summary() const;

private:
    struct Group {
        std::string name;
        int failed = 0;
        int total = 0;
    };
    std::vector<Group> groups_;
    int failed_ = 0;
};

}  // namespace corvane::gte_testing
