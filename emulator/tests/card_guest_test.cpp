// A guest program saving, listing and reloading a file on the memory card
// through the bu00: device, with the card driver running from the
// interrupts as it does for a game.

#include <gtest/gtest.h>

#include <string>

#include "emulator-core/hle/hle_kernel.hpp"
#include "emulator-core/pad/sio.hpp"
#include "harness/guest_harness.hpp"

namespace corvane::testing {
namespace {

TEST(CardGuest, SavesListsAndReloadsAFileThroughBu00) {
    const auto dir = guest_program_dir();
    if (!dir) {
        GTEST_SKIP() << "guest programs were not built (no mipsel toolchain)";
    }
    auto image = read_file(*dir / "card_save.exe");
    ASSERT_TRUE(image) << image.error();
    GuestMachine m = make_machine();
    std::string console;
    prepare_kernel_memory(m.bus, 4, 16, 0);
    m.bus.hle_booted = true;
    m.bus.hle.console = [&](std::string_view s) { console.append(s); };
    ASSERT_TRUE(load_psx_exe(m, *image));

    const RunResult r = run_frames_to_done(m, 3000);
    ASSERT_TRUE(r.error.empty()) << r.error;
    ASSERT_TRUE(r.finished) << "stopped after " << r.instructions << " instructions at pc " << std::hex << m.cpu.pc
                            << "; console:\n"
                            << console;
    EXPECT_FALSE(reported(m, 250)) << "last failing check " << result(m, 250);
    EXPECT_EQ(result(m, 0), 0u);
    EXPECT_EQ(console, "saved, 1 file listed, read back with 0 wrong\n");
    EXPECT_TRUE(m.bus.hle.unimplemented_calls.empty());

    // The card itself holds the file: its directory frame and its data.
    const auto card = take_changed_card(m.bus.sio0);
    ASSERT_TRUE(card.has_value());
    const std::uint8_t* slot0 = card->data() + 128;
    EXPECT_EQ(slot0[0], 0x51);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(slot0 + 0x0A)), "TARNWICK-SAVE");
    for (std::uint32_t i = 0; i < 256; ++i) {
        ASSERT_EQ((*card)[64 * 128 + i], static_cast<std::uint8_t>(i * 11 + 3)) << i;
    }
}

}  // namespace
}  // namespace corvane::testing
