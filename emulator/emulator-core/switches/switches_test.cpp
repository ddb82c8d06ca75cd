/*
 * Feeds fixed raw values to the pure `*_from` readers and the parsers beneath them, so the results
 * do not depend on the environment of the test run. The cases sit at the edges of the rules: empty
 * against absent, stray blanks, bytes that are not text, and the first number out of range.
 */
#include "emulator-core/switches/switches.hpp"

#include <gtest/gtest.h>

#include <string>

namespace corvane::switches {
namespace {

using namespace std::string_literals;

TEST(Switches, ReadingRules) {
    EXPECT_TRUE(trace_exc_from(""));
    // A lone 0xFF is not valid UTF-8, yet a presence switch still counts it as set.
    EXPECT_TRUE(trace_exc_from("\xff"s));
    EXPECT_FALSE(trace_exc_from(std::nullopt));

    EXPECT_FALSE(hle_strict_from(""));
    EXPECT_FALSE(hle_strict_from("0"));
    EXPECT_TRUE(hle_strict_from("no"));
    EXPECT_FALSE(hle_strict_from("\xc3"s));  // not text: absent

    EXPECT_TRUE(experimental_dma_fifo_from(std::nullopt));
    EXPECT_FALSE(experimental_dma_fifo_from("0"));
    // The value is compared untrimmed, so " 0" is not "0" and the switch stays on.
    EXPECT_TRUE(experimental_dma_fifo_from(" 0"));

    EXPECT_EQ(wedge_dma_from("0x04"), 4);
    EXPECT_EQ(wedge_dma_from("4"), 4);
    // 0x104 is 260; cutting it to its low byte would give 4 and wedge channel 2.
    EXPECT_EQ(wedge_dma_from("0x104"), 0);
    EXPECT_EQ(wedge_dma_from("256"), 0);
    EXPECT_EQ(wedge_dma_from(" 0X+ff "), 0xFF);
    // The plus sign may follow the 0x prefix but not precede it.
    EXPECT_EQ(wedge_dma_from("+0x4"), 0);

    EXPECT_EQ(trace_mono_rect_limit_from("-5"), 128u);
    EXPECT_EQ(trace_mono_rect_limit_from(""), 128u);
    EXPECT_EQ(trace_mono_rect_limit_from("+7"), 7u);
    EXPECT_EQ(trace_mono_rect_min_area_from("+16"), 16);
    EXPECT_EQ(trace_mono_rect_min_area_from("16 "), std::nullopt);
    EXPECT_EQ(trace_mono_rect_min_area_from("-2147483648"), INT32_MIN);
    EXPECT_EQ(trace_mono_rect_min_area_from("2147483648"), std::nullopt);

    EXPECT_EQ(gte_v0x_window_from("+7"), 7u);
    EXPECT_EQ(gte_v0x_window_from("-1"), 2u);
    EXPECT_EQ(gte_v0x_window_from(""), 2u);
    // This is 2^64, one past the largest value; it gives the default instead of wrapping to 0.
    EXPECT_EQ(gte_v0x_window_from("18446744073709551616"), 2u);
    EXPECT_TRUE(gte_v0x_stale_from("1"));
    EXPECT_FALSE(gte_v0x_stale_from("1 "));
    EXPECT_FALSE(gte_read_latency_from("0"));
    EXPECT_TRUE(gte_read_latency_from("00"));
    EXPECT_FALSE(block_cache_enabled_from(""));
    EXPECT_TRUE(block_cache_enabled_from(std::nullopt));
    EXPECT_FALSE(native_code_enabled_from(""));
    EXPECT_FALSE(native_code_enabled_from("0"));
    EXPECT_TRUE(native_code_enabled_from(std::nullopt));

    EXPECT_TRUE(gpu_dma_overflow_drop_from("drop"));
    EXPECT_FALSE(gpu_dma_overflow_drop_from("Drop"));
    EXPECT_TRUE(check_gpu_ll_fifo_from("1"));
    EXPECT_EQ(check_cc_dma_from("fail"), CcDmaCheck::Fail);
    EXPECT_EQ(check_cc_dma_from("1"), CcDmaCheck::Fail);
    EXPECT_EQ(check_cc_dma_from("warn"), CcDmaCheck::Warn);
    EXPECT_EQ(check_cc_dma_from("inject"), CcDmaCheck::Inject);
    EXPECT_EQ(check_cc_dma_from("yes"), CcDmaCheck::Off);
}

TEST(Switches, PoisonByte) {
    EXPECT_EQ(poison_mem_from(std::nullopt), std::nullopt);
    EXPECT_EQ(poison_mem_from(""), 0xAA);
    EXPECT_EQ(poison_mem_from(" true "), 0xAA);
    EXPECT_EQ(poison_mem_from("0x5"), 0x05);
    EXPECT_EQ(poison_mem_from("3F"), 0x3F);
    EXPECT_EQ(poison_mem_from("zz"), 0xAA);
    // Bare digits are hex here: 0x100 does not fit a byte, while decimal 100 would have.
    EXPECT_EQ(poison_mem_from("100"), 0xAA);
    EXPECT_EQ(poison_mem_from("+"), 0xAA);
}

TEST(Switches, NumberParsers) {
    EXPECT_EQ(parse_decimal_u64("18446744073709551615"), UINT64_MAX);
    EXPECT_EQ(parse_decimal_u64("+"), std::nullopt);
    EXPECT_EQ(parse_decimal_u64("1a"), std::nullopt);
    EXPECT_EQ(parse_byte("0x"), std::nullopt);
    EXPECT_EQ(parse_byte("007"), 7);
    // These bytes follow the three-byte pattern but encode U+D800, which UTF-8 forbids.
    EXPECT_FALSE(is_valid_text("\xed\xa0\x80"s));  // a surrogate
    EXPECT_TRUE(is_valid_text("\xc3\xa9"s));
}

}  // namespace
}  // namespace corvane::switches
