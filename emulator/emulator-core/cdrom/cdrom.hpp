#pragma once
// The CD-ROM drive as the bus sees it so far: the index register and its
// construction-state answers, no disc, no pending event. The controller
// comes later.

#include <cstdint>
#include <limits>

namespace corvane {

inline constexpr std::uint32_t kCdromBase = 0x1F801800;

struct CdRom {
    std::uint8_t index = 0;
    bool irq_request = false;
    bool audio_active = false;
    std::uint64_t next_event = std::numeric_limits<std::uint64_t>::max();
};

[[nodiscard]] CdRom new_cdrom();
[[nodiscard]] std::uint8_t cdrom_read_byte(CdRom& cd, std::uint32_t phys, std::uint64_t now) noexcept;
// Byte write; returns true when the drive then requests an interrupt.
bool cdrom_write_byte(CdRom& cd, std::uint32_t phys, std::uint8_t value, std::uint64_t now) noexcept;
// Brings the drive to `now`; returns true when its interrupt flags changed.
bool cdrom_advance(CdRom& cd, std::uint64_t now, bool irq_pending_and_enabled) noexcept;

// Seek time in cycles for a seek over `distance` sectors.
[[nodiscard]] std::uint64_t cd_seek_cycles(std::uint32_t distance) noexcept;

}  // namespace corvane
