#pragma once
// Readers of the printed output of the small test programs that were run on
// the console itself (`tests/console-results/*.log`, the project's copy of
// the shared files). Each reader keeps the log line a value came from, so a
// comparison can name it.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::testing {

// The project's copy of the logs.
[[nodiscard]] std::filesystem::path console_results_copy_dir();
// The shared folder the copy was taken from, when it is present.
[[nodiscard]] std::optional<std::filesystem::path> console_results_original_dir();
// The names of the logs.
inline constexpr std::array<std::string_view, 7> kConsoleLogs = {
    "cpu-io-access-bitwidth.log", "cpu-access-time.log", "cpu-code-in-io.log", "gpu-gpustat.log", "timers.log",
    "gpu-bandwidth.log", "cdrom-timing.log"};

// A log line: its number (from 1) and its text.
struct LogLine {
    std::size_t number = 0;
    std::string text;
};

[[nodiscard]] std::expected<std::string, std::string> read_console_log(std::string_view name);

// ---- cpu-io-access-bitwidth.log ----
// Three tables: reads of 32, 16 and 8 bits after stores of 8, 16 and 32 bits
// (the 16-bit table has two columns, the 8-bit one one).
struct WidthCell {
    std::uint32_t value = 0;
    bool crashed = false;  // "--CRASH--": the store raised an exception
};
struct WidthRow {
    LogLine line;
    std::string segment;
    std::uint32_t address = 0;
    std::vector<WidthCell> cells;
};
struct WidthTable {
    unsigned read_bits = 0;
    std::vector<WidthRow> rows;
};
[[nodiscard]] std::expected<std::vector<WidthTable>, std::string> parse_io_width_log(std::string_view text);

// ---- cpu-access-time.log ----
// Cycles per access of 8, 16 and 32 bits, in hundredths. The program printed
// the fraction as a whole number of hundredths without padding: "5.3" is
// 5.03 and "13.7" is 13.07.
struct AccessTimeRow {
    LogLine line;
    std::string segment;
    std::uint32_t address = 0;
    std::array<std::uint32_t, 3> hundredths{};
};
[[nodiscard]] std::expected<std::vector<AccessTimeRow>, std::string> parse_access_time_log(std::string_view text);

// ---- cpu-code-in-io.log, gpu-gpustat.log ----
struct PassLine {
    LogLine line;
    std::string name;
    bool passed = false;
};
[[nodiscard]] std::expected<std::vector<PassLine>, std::string> parse_pass_log(std::string_view text);

// ---- timers.log ----
// "TimerN, clock: <source>, <delay> delay: v, v, ..." lines.
struct TimerRateLine {
    LogLine line;
    unsigned timer = 0;
    std::string source;  // "System clock", "Dot clock", "Hblank", "System clock/8"
    std::string delay;   // "1000 cycles", "5000 cycles", "frame"
    std::vector<std::uint32_t> values;
};
// A "Testing TimerN sync modes (...)" block and its four mode lines.
struct TimerSyncLine {
    LogLine line;
    unsigned mode = 0;
    std::vector<std::uint32_t> values;
};
struct TimerSyncBlock {
    LogLine header;
    unsigned timer = 0;
    std::string source;                  // "System clock", "Dot clock", "Hblank"
    std::optional<std::uint32_t> width;  // timer 0: the display width
    std::vector<TimerSyncLine> modes;
};
// "counter == N, T ticks" lines of the reset-at-target check, and the four
// answer lines after them.
struct TimerTargetLine {
    LogLine line;
    std::uint32_t counter = 0;
    std::uint32_t ticks = 0;
};
struct TimerAnswerLine {
    LogLine line;
    std::string question;  // the text before the colon
    std::uint32_t answer = 0;
};
struct TimersLog {
    std::vector<TimerRateLine> rates;
    std::vector<TimerSyncBlock> sync_blocks;
    std::vector<TimerTargetLine> target_counts;
    std::vector<TimerAnswerLine> target_answers;
};
[[nodiscard]] std::expected<TimersLog, std::string> parse_timers_log(std::string_view text);

// ---- cdrom-timing.log ----
// "<what>: min A, max B, average C[ over N runs]" lines, in cycles.
struct CdromTimeFigure {
    LogLine line;
    std::string what;  // "init ack", "init complete", "CdlNop", ...
    std::uint32_t min = 0;
    std::uint32_t max = 0;
    std::uint32_t average = 0;
};
// One "single-speed timing: ..." or "double-speed timing: ..." line.
struct CdromReadRun {
    LogLine line;
    bool double_speed = false;
    std::uint32_t setloc_ack = 0;
    std::uint32_t readn_ack = 0;
    std::uint32_t first_sector = 0;
    std::uint32_t sector_min = 0;
    std::uint32_t sector_max = 0;
    std::uint32_t sector_average = 0;
    std::uint32_t pause_ack = 0;
    std::uint32_t pause_complete = 0;
};
struct CdromTimingLog {
    std::vector<CdromTimeFigure> figures;
    std::vector<CdromReadRun> reads;
};
[[nodiscard]] std::expected<CdromTimingLog, std::string> parse_cdrom_timing_log(std::string_view text);

}  // namespace corvane::testing
