// The call log: one record per distinct unimplemented call, counts for
// every completed A, B and C call, nothing for kernel routines.

#include <gtest/gtest.h>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/hle/hle_bios.hpp"

namespace corvane {
namespace {

TEST(HleCallLog, OneRecordPerCallKeepingTheFirstArguments) {
    Bus bus = new_bus();
    bus.cycle = 500;
    ::testing::internal::CaptureStderr();
    hle_log_call(bus, 1, 0x0B, kBiosStatusUnimplemented, {1, 2, 3, 4}, 0x80010010);
    // The clock moves on between the two calls, so the 500 in the record can only come from the
    // first one.
    bus.cycle = 900;
    // Same table and function as before: the count goes to 2, but the new arguments and return
    // address are dropped and no second line is printed.
    hle_log_call(bus, 1, 0x0B, kBiosStatusUnimplemented, {9, 9, 9, 9}, 0x80020000);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "[hle-bios] unimplemented B(0Bh) TestEvent a0=0x00000001 a1=0x00000002 a2=0x00000003 a3=0x00000004 "
              "ra=0x80010010 cycle=500\n");
    ASSERT_EQ(bus.hle.unimplemented_calls.size(), 1u);
    const BiosCallRecord& r = bus.hle.unimplemented_calls[0];
    EXPECT_EQ(r.count, 2u);
    EXPECT_EQ(r.a0, 1u);
    EXPECT_EQ(r.ra, 0x80010010u);
    EXPECT_EQ(r.cycle, 500u);
    EXPECT_EQ(bus.hle.hle_call_counts[1][0x0B], 2u);

    // Status 0 adds to the counts without opening a record, and the kernel row of table 3 leaves
    // the list at one entry too.
    hle_log_call(bus, 0, 0x3F, 0, {0, 0, 0, 0}, 0);
    hle_log_call(bus, 3, 0x31, 0, {0, 0, 0, 0}, 0);
    EXPECT_EQ(bus.hle.hle_call_counts[0][0x3F], 1u);
    EXPECT_EQ(bus.hle.unimplemented_calls.size(), 1u);
    EXPECT_EQ(bios_call_name(3, 0x31), "kernel_pad_card_irq");
}

}  // namespace
}  // namespace corvane
