#pragma once
// Memory-control registers (0x1F801000-0x1F801023, 0x1F801060) and the
// access-time table derived from them.

#include <array>
#include <cstdint>

namespace corvane {

// Kinds of the access-time table, in saved order.
enum class AccessKind : std::uint8_t {
    BiosLoad = 0,
    SpuLoad,
    SpuStore,
    CdromLoad,
    Expansion1Load,
    Expansion2Load,
    Expansion3Load,
};
inline constexpr std::size_t kAccessKinds = 7;

// Cycles of a byte, halfword and word access, in that order.
using AccessCycles = std::array<std::uint32_t, 3>;

inline constexpr std::uint32_t kMemControlBase = 0x1F801000;
inline constexpr std::uint32_t kRamSizeAddress = 0x1F801060;

struct MemControl {
    // 0x1F801000 + 4 * i: expansion 1 base, expansion 2 base, expansion 1,
    // expansion 3, BIOS, SPU, CD-ROM and expansion 2 delay/size, common delay.
    std::array<std::uint32_t, 9> regs{0x1F000000, 0x1F802000, 0x0013243F, 0x00003022, 0x0013243F,
                                      0x200931E1, 0x00020943, 0x00070777, 0x0000132C};
    std::uint32_t ram_size = 0x00000B88;
    std::array<AccessCycles, kAccessKinds> timings{};

    [[nodiscard]] std::uint32_t cycles(AccessKind kind, unsigned width) const noexcept {
        return timings[static_cast<std::size_t>(kind)][width];
    }
    friend bool operator==(const MemControl&, const MemControl&) = default;
};

inline constexpr std::array<std::uint32_t, 9> kMemControlWriteMask{
    0xFFFFFFFF, 0xFFFFFFFF, 0xAF1FFFFF, 0xAF1FFFFF, 0xAF1FFFFF,
    0xAF1FFFFF, 0xAF1FFFFF, 0xAF1FFFFF, 0x0003FFFF};

// Registers at their defaults with the table computed.
[[nodiscard]] MemControl new_mem_control() noexcept;

void recompute_memory_timings(MemControl& mc) noexcept;

// Register read by width (0 byte, 1 halfword, 2 word) at a physical address
// inside 0x1F801000-0x1F801023.
[[nodiscard]] std::uint32_t mem_control_read(const MemControl& mc, std::uint32_t phys, unsigned width) noexcept;

// Lane write of any width: `value` is the access's own value (not shifted).
// Recomputes the table when a delay or common register changed.
void mem_control_write(MemControl& mc, std::uint32_t phys, std::uint32_t value, unsigned width) noexcept;

}  // namespace corvane
