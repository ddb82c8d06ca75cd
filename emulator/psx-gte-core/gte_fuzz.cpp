// Drives one Gte with arbitrary register moves and command words; the
// sanitizers watch the arithmetic, the checks below the FLAG invariants.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "psx-gte-core/gte.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    corvane::Gte g;
    // Each step is one op byte and a little-endian word.
    for (std::size_t at = 0; at + 5 <= size; at += 5) {
        const std::uint8_t op = data[at];
        const std::uint32_t word = static_cast<std::uint32_t>(data[at + 1]) |
                                   (static_cast<std::uint32_t>(data[at + 2]) << 8) |
                                   (static_cast<std::uint32_t>(data[at + 3]) << 16) |
                                   (static_cast<std::uint32_t>(data[at + 4]) << 24);
        std::uint32_t flag = 0;
        switch (op & 7) {
            case 0: corvane::gte_write_data(g, op >> 3, word); continue;
            case 1: corvane::gte_write_control(g, op >> 3, word); continue;
            case 2: (void)corvane::gte_read_data(g, op >> 3); continue;
            case 3: (void)corvane::gte_read_control(g, op >> 3); continue;
            case 4: flag = corvane::gte_execute_stale_vx0(g, word, static_cast<std::int16_t>(word >> 7)); break;
            case 5: flag = corvane::gte_execute_stale_ir3(g, word, static_cast<std::int16_t>(word >> 9)); break;
            default: flag = corvane::gte_execute(g, word); break;
        }
        const bool summary = (flag & corvane::kGteFlagErrorMask) != 0;
        if (flag != g.flag || (flag & 0xFFF) != 0 || ((flag >> 31) != 0) != summary ||
            g.has_vx0_substitute || g.has_ir3_substitute) {
            std::abort();
        }
    }
    return 0;
}
