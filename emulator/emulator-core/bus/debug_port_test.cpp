/*
 * Feeds a DebugMarkerPort directly, without a bus, and checks how words become markers, statistics
 * and text lines, then checks the selection of oracle names by mask. The cycle numbers passed in
 * are arbitrary labels that show which write an entry came from.
 */
#include "emulator-core/bus/debug_port.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace corvane {
namespace {

TEST(DebugMarkerPort, MarkerKindsArgumentsAndStatistics) {
    DebugMarkerPort port;
    port.write(kDebugMarkerAddress, 0x02000001, 10);  // before any argument: 0
    port.write(kDebugArgumentAddress, 7, 11);
    port.write(kDebugMarkerAddress, 0x04000005, 12);
    // The same marker twice, so the sum for id 5 reaches 14 while its maximum and last value stay
    // 7.
    port.write(kDebugMarkerAddress, 0x04000005, 13);
    port.write(kDebugMarkerAddress, 0x01FF0009, 14);  // bits 16-23 dropped
    port.write(kDebugMarkerAddress, 0x00000001, 15);
    port.write(kDebugMarkerAddress, 0x07000001, 16);
    port.write(kDebugMarkerAddress, 0x0400010B, 17);  // id 267: no statistics
    port.write(kDebugArgumentAddress, 0xFFFFFFFF, 18);
    port.write(kDebugMarkerAddress, 0x0400010A, 19);  // id 266
    port.write(kDebugMarkerAddress, 0x0400010A, 20);
    EXPECT_FALSE(port.write(0x1F802F10, 1, 21));

    const struct {
        std::uint32_t argument;
        std::uint16_t id;
        std::uint8_t kind;
        std::uint8_t code;
    } want[] = {{0, 1, 1, 2},   {7, 5, 3, 4},   {7, 5, 3, 4}, {7, 9, 0, 1},
                {7, 1, 6, 0},   {7, 1, 6, 7},   {7, 267, 3, 4}, {0xFFFFFFFF, 266, 3, 4},
                {0xFFFFFFFF, 266, 3, 4}};
    // Argument writes add no marker, and neither does the refused address, which leaves nine.
    ASSERT_EQ(port.marker_count(), std::size(want));
    for (std::size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(port.marker(i).argument, want[i].argument) << i;
        EXPECT_EQ(port.marker(i).id, want[i].id) << i;
        EXPECT_EQ(port.marker(i).kind, want[i].kind) << i;
        EXPECT_EQ(port.marker(i).code, want[i].code) << i;
    }
    EXPECT_EQ(port.marker(0).cycle, 10u);
    EXPECT_EQ(port.value_sum(5), 14u);
    EXPECT_EQ(port.value_max(5), 7u);
    EXPECT_EQ(port.value_last(5), 7u);
    // The sum is 64 bits wide: two maximal arguments give 8,589,934,590 without wrapping.
    EXPECT_EQ(port.value_sum(266), 2ull * 0xFFFFFFFF);
    EXPECT_EQ(port.value_max(266), 0xFFFFFFFFu);
    EXPECT_EQ(port.code1_count(), 1u);
}

TEST(DebugMarkerPort, TextLines) {
    DebugMarkerPort port;
    const auto text = [&](std::string_view s, std::uint64_t cycle) {
        for (const char c : s) {
            // The upper bits are filled to show that only the low byte counts. The cast keeps
            // characters such as 0x80 from sign-extending into them.
            port.write(kDebugTextAddress, 0xABCD0000u | static_cast<std::uint8_t>(c), cycle);
        }
    };
    port.write(kDebugMarkerAddress, 0x01000000, 1);
    text("A", 5);
    // The carriage return is dropped and the line feed ends "AB", which began at cycle 5 in the
    // call before.
    text("B\r\n", 6);
    text("\n", 7);
    // Built with an explicit length, since a view made from a plain literal would stop at the zero
    // byte. Like the line feed before it, it finds no text and adds no line.
    text(std::string(1, '\0'), 8);
    // The first four bytes are not printable and become dots; the tab and the space are kept.
    text("\x07\x7F\x80\xE9\t x", 9);
    port.write(kDebugTextAddress, 0, 9);
    port.write(kDebugTextAddress, 0x42, 10);
    port.write(kDebugTextAddress, 0x0A, 10);
    ASSERT_EQ(port.line_count(), 3u);
    EXPECT_EQ(port.line(0).text(), "AB");
    EXPECT_EQ(port.line(0).first_cycle, 5u);
    EXPECT_EQ(port.line(0).code1_count, 1u);
    EXPECT_EQ(port.line(1).text(), "....\t x");
    EXPECT_EQ(port.line(2).text(), "B");
    EXPECT_TRUE(port.line_in_progress().empty());
    // Exactly one ring's worth of lines, L0 to L2047, so everything older must be gone.
    for (std::size_t i = 0; i < kDebugLineCapacity; ++i) {
        text("L" + std::to_string(i) + "\n", i);
    }
    EXPECT_EQ(port.line_count(), kDebugLineCapacity);
    // The three earlier lines were dropped, oldest first.
    EXPECT_EQ(port.line(0).text(), "L0");
    EXPECT_EQ(port.line(kDebugLineCapacity - 1).text(), "L2047");
}

TEST(LimitOracles, ActiveNames) {
    using Names = std::vector<std::string_view>;
    EXPECT_EQ(active_oracle_names(kLimitOracleTable, 0), Names{});
    EXPECT_EQ(active_oracle_names(kLimitOracleTable, 0x7F),
              (Names{"icache", "ram", "muldiv", "gte", "gpu", "cd", "mmio"}));
    EXPECT_EQ(active_oracle_names(kLimitOracleTable, 0x22), (Names{"ram", "cd"}));
    // Only bits above the table's highest, 0x40, are set.
    EXPECT_EQ(active_oracle_names(kLimitOracleTable, 0xFFFFFF80), Names{});
}

}  // namespace
}  // namespace corvane
