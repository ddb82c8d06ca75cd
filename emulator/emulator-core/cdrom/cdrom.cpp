#include "emulator-core/cdrom/cdrom.hpp"

#include <algorithm>
#include <array>

namespace corvane {

CdRom new_cdrom() { return CdRom{}; }

std::uint8_t cdrom_read_byte(CdRom& cd, std::uint32_t phys, std::uint64_t /*now*/) noexcept {
    // Status register: index, parameter FIFO empty and not full.
    if ((phys & 3) == 0) {
        return static_cast<std::uint8_t>(cd.index | 0x18);
    }
    return 0;
}

bool cdrom_write_byte(CdRom& cd, std::uint32_t phys, std::uint8_t value, std::uint64_t /*now*/) noexcept {
    if ((phys & 3) == 0) {
        cd.index = value & 3;
    }
    return false;
}

bool cdrom_advance(CdRom& /*cd*/, std::uint64_t /*now*/, bool /*irq_pending_and_enabled*/) noexcept {
    return false;
}

std::uint64_t cd_seek_cycles(std::uint32_t distance) noexcept {
    constexpr std::uint64_t kCyclesPerMs = 33'868;
    if (distance < 2) {
        return 12 * kCyclesPerMs;
    }
    if (distance <= 512) {
        struct Point {
            std::uint64_t sectors;
            std::uint64_t ms;
        };
        static constexpr std::array<Point, 4> kCurve{{{1, 12}, {16, 85}, {128, 148}, {512, 335}}};
        for (std::size_t i = 1; i < kCurve.size(); ++i) {
            const Point a = kCurve[i - 1];
            const Point b = kCurve[i];
            if (b.sectors >= distance) {
                return a.ms * kCyclesPerMs + (distance - a.sectors) * (b.ms - a.ms) * kCyclesPerMs / (b.sectors - a.sectors);
            }
        }
    }
    const std::uint64_t d = std::min<std::uint64_t>(distance, 324'000);
    return (d * 23'707'600 - 12'138'291'200ULL) / 324'000 + 10'499'080;
}

}  // namespace corvane
