#pragma once
// The debug marker port in expansion region 2: guest code leaves timestamped
// markers (0x1F802F00, with the argument word at 0x1F802F04) and text lines
// (0x1F802F0C, one byte per word write). The record keeps the newest 65,536
// markers and 2,048 lines in rings allocated once at construction, so a guest
// can never make it grow; it is not part of the machine state.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

inline constexpr std::uint32_t kDebugMarkerAddress = 0x1F802F00;
inline constexpr std::uint32_t kDebugArgumentAddress = 0x1F802F04;
inline constexpr std::uint32_t kDebugCycleAddress = 0x1F802F08;
inline constexpr std::uint32_t kDebugTextAddress = 0x1F802F0C;
// Byte writes here go to the process's standard output.
inline constexpr std::uint32_t kDebugOutputAddress = 0x1F802080;

inline constexpr std::size_t kDebugMarkerCapacity = 65536;
inline constexpr std::size_t kDebugLineCapacity = 2048;
inline constexpr std::size_t kDebugLineMax = 384;
inline constexpr std::size_t kDebugValueIds = 267;

struct DebugMarker {
    std::uint64_t cycle = 0;
    std::uint32_t argument = 0;
    std::uint16_t id = 0;
    std::uint8_t kind = 0;
    std::uint8_t code = 0;
};

struct DebugTextLine {
    std::array<char, kDebugLineMax + 3> bytes{};  // "..." appended when cut
    std::uint16_t length = 0;
    std::uint64_t first_cycle = 0;
    std::uint64_t code1_count = 0;

    [[nodiscard]] std::string_view text() const noexcept { return {bytes.data(), length}; }
};

class DebugMarkerPort {
public:
    DebugMarkerPort();

    // Applies a word write; false (record untouched) for any address other
    // than the three port registers.
    bool write(std::uint32_t phys, std::uint32_t value, std::uint64_t cycle) noexcept;

    [[nodiscard]] std::size_t marker_count() const noexcept { return marker_size_; }
    // Oldest first.
    [[nodiscard]] const DebugMarker& marker(std::size_t i) const noexcept {
        return markers_[(marker_head_ + i) % kDebugMarkerCapacity];
    }
    [[nodiscard]] std::size_t line_count() const noexcept { return line_size_; }
    [[nodiscard]] const DebugTextLine& line(std::size_t i) const noexcept {
        return lines_[(line_head_ + i) % kDebugLineCapacity];
    }
    [[nodiscard]] std::uint64_t code1_count() const noexcept { return code1_count_; }
    [[nodiscard]] std::uint32_t argument() const noexcept { return argument_; }
    [[nodiscard]] std::uint64_t value_sum(std::size_t id) const noexcept { return value_sum_[id]; }
    [[nodiscard]] std::uint32_t value_max(std::size_t id) const noexcept { return value_max_[id]; }
    [[nodiscard]] std::uint32_t value_last(std::size_t id) const noexcept { return value_last_[id]; }
    [[nodiscard]] std::string_view line_in_progress() const noexcept { return {line_text_.data(), line_length_}; }

private:
    void add_marker(std::uint32_t word, std::uint64_t cycle) noexcept;
    void add_text_byte(std::uint8_t byte, std::uint64_t cycle) noexcept;
    void end_line() noexcept;

    std::unique_ptr<DebugMarker[]> markers_;
    std::size_t marker_head_ = 0;
    std::size_t marker_size_ = 0;
    std::unique_ptr<DebugTextLine[]> lines_;
    std::size_t line_head_ = 0;
    std::size_t line_size_ = 0;
    std::array<char, kDebugLineMax> line_text_{};
    std::size_t line_length_ = 0;
    bool line_truncated_ = false;
    std::uint64_t line_first_cycle_ = 0;
    std::uint64_t line_first_count_ = 0;
    std::uint64_t code1_count_ = 0;
    std::uint32_t argument_ = 0;
    std::array<std::uint64_t, kDebugValueIds> value_sum_{};
    std::array<std::uint32_t, kDebugValueIds> value_max_{};
    std::array<std::uint32_t, kDebugValueIds> value_last_{};
};

// A new, empty record with its rings reserved.
[[nodiscard]] std::unique_ptr<DebugMarkerPort> init_core_buffers();

// The limits oracles by name, in table order; the limits profile reads
// CORVANE_LIMIT_ORACLES against this table and its activation line lists
// the active ones from it.
struct LimitOracleName {
    std::string_view name;
    std::uint32_t bit;
};
inline constexpr std::array<LimitOracleName, 7> kLimitOracleTable{{
    {"icache", 0x01},
    {"ram", 0x02},
    {"muldiv", 0x04},
    {"gte", 0x08},
    {"gpu", 0x10},
    {"cd", 0x20},
    {"mmio", 0x40},
}};

// The names of the entries whose bit is set in `mask`, in table order.
[[nodiscard]] std::vector<std::string_view> active_oracle_names(std::span<const LimitOracleName> table,
                                                                std::uint32_t mask);

}  // namespace corvane
