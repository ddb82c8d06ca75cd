// Guest programs calling the synthetic BIOS's file layer: the console
// device, the standard files, errno, and a device of the program's own.

#include <gtest/gtest.h>

#include <string>

#include "emulator-core/hle/hle_kernel.hpp"
#include "harness/guest_harness.hpp"

namespace corvane::testing {
namespace {

// A machine with the kernel memory of a boot and the HLE BIOS on, whose
// console text is kept in `console`.
struct HleGuest {
    GuestMachine m = make_machine();
    std::string console;

    HleGuest() {
        prepare_kernel_memory(m.bus, 4, 16, 0);
        m.bus.hle_booted = true;
        m.bus.hle.console = [this](std::string_view s) { console.append(s); };
    }
};

TEST(HleFilesGuest, OpenReadWriteCloseThroughTheDeviceTable) {
    const auto dir = guest_program_dir();
    if (!dir) {
        GTEST_SKIP() << "guest programs were not built (no mipsel toolchain)";
    }
    auto image = read_file(*dir / "hle_file_calls.exe");
    ASSERT_TRUE(image) << image.error();
    HleGuest g;
    ASSERT_TRUE(load_psx_exe(g.m, *image));
    const RunResult r = run_to_done(g.m);
    ASSERT_TRUE(r.error.empty()) << r.error;
    ASSERT_TRUE(r.finished) << "stopped after " << r.instructions << " instructions";
    EXPECT_EQ(result(g.m, 0), 0u) << "last failing check " << result(g.m, 250);
    EXPECT_EQ(g.console, "through tty\nstandard output\n16 bytes stored, done\n");
    EXPECT_TRUE(g.m.bus.hle.unimplemented_calls.empty());
}

}  // namespace
}  // namespace corvane::testing
