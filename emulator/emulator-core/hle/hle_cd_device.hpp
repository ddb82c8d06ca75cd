#pragma once
// The kernel's cdrom device and the calls that load executables from the
// disc. Unlike the disc boot, which reads the image directly, everything here
// goes through the emulated drive as a firmware driver does: the CD-ROM
// controller's registers, DMA channel 3 and the interrupt acknowledges, all
// with their side effects, so the drive's timing applies. The work advances
// one step per call from state kept in kernel words (0x0B00-0x0B78, sector
// buffer 0x3200), and the routines answer `blocked` meanwhile.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>

#include "emulator-core/hle/hle_files.hpp"

namespace corvane {

struct Bus;

inline constexpr std::uint32_t kCdSectorBuffer = 0x3200;
inline constexpr std::uint32_t kLoadExecHeader = 0x3A00;

namespace cd_word {
inline constexpr std::uint32_t engine_state = 0x0B00;
inline constexpr std::uint32_t run_lba = 0x0B04;
inline constexpr std::uint32_t run_left = 0x0B08;
inline constexpr std::uint32_t run_dest = 0x0B0C;
inline constexpr std::uint32_t saved_enable = 0x0B10;
inline constexpr std::uint32_t irq_type = 0x0B14;
inline constexpr std::uint32_t irq_response = 0x0B18;
inline constexpr std::uint32_t lookup_state = 0x0B40;
inline constexpr std::uint32_t lookup_component = 0x0B44;
inline constexpr std::uint32_t lookup_lba = 0x0B48;
inline constexpr std::uint32_t lookup_left = 0x0B4C;
inline constexpr std::uint32_t root_lba = 0x0B50;
inline constexpr std::uint32_t root_size = 0x0B54;
inline constexpr std::uint32_t read_state = 0x0B60;
inline constexpr std::uint32_t read_length = 0x0B64;
inline constexpr std::uint32_t load_state = 0x0B70;
inline constexpr std::uint32_t load_lba = 0x0B74;
inline constexpr std::uint32_t load_size = 0x0B78;
}  // namespace cd_word

enum class CdStep : std::uint8_t { Failed = 0, Done = 1, InProgress = 2 };

// Writes the parameters and the command to the controller.
void cd_send_command(Bus& bus, std::uint8_t command, std::initializer_list<std::uint8_t> params);
// One step of reading `count` sectors from `lba` to `dest` by DMA.
[[nodiscard]] CdStep cd_read_sectors(Bus& bus, std::uint32_t lba, std::uint32_t count, std::uint32_t dest);

struct CdPathResult {
    CdStep step = CdStep::Failed;
    std::uint32_t lba = 0;
    std::uint32_t size = 0;
};
// One step of looking up the disc path at `path` (guest address).
[[nodiscard]] CdPathResult cd_find_path(Bus& bus, std::uint32_t path);

// K(28h), K(29h), K(38h), A(41h), A(42h), A(51h); nothing for any other
// function (table 0 A, 3 Kernel).
[[nodiscard]] std::optional<HleCallResult> hle_cd_call(Bus& bus, std::uint8_t table, std::uint8_t function,
                                                       std::array<std::uint32_t, 32>& regs);

}  // namespace corvane
