#pragma once
// The DMA controller's register file (0x1F801080-0x1F8010F7) in its
// construction state. Transfers come later: for now registers store what is
// written and read it back.

#include <array>
#include <cstdint>
#include <optional>

namespace corvane {

inline constexpr std::uint32_t kDmaBase = 0x1F801080;
inline constexpr std::uint32_t kDmaEnd = 0x1F8010F7;
inline constexpr std::uint32_t kDmaDpcr = 0x1F8010F0;
inline constexpr std::uint32_t kDmaDicr = 0x1F8010F4;
inline constexpr unsigned kDmaChannels = 7;
inline constexpr unsigned kDmaChannelGpu = 2;
inline constexpr unsigned kDmaChannelSpu = 4;

struct DmaChannel {
    std::uint32_t madr = 0;
    std::uint32_t bcr = 0;
    std::uint32_t chcr = 0;
};

struct Dma {
    std::array<DmaChannel, kDmaChannels> channels{};
    std::uint32_t dpcr = 0;
    std::uint32_t dicr = 0;
};

// Progress of a timed block transfer on channel 2 or 4.
struct DmaBlockProgress {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

// The GPU linked-list walk in flight under the FIFO model; absent when no
// walk runs.
struct GpuListWalk {
    std::uint64_t stall_count = 0;
    std::uint64_t idle_cycles = 0;
};

[[nodiscard]] std::uint32_t dma_read_register(const Dma& dma, std::uint32_t phys) noexcept;
// Word write; returns true on a DMA interrupt edge (never, for now).
bool dma_write_register(Dma& dma, std::uint32_t phys, std::uint32_t value) noexcept;
// Byte write into the register holding `phys`; never starts a channel.
bool dma_write_byte(Dma& dma, std::uint32_t phys, std::uint8_t value) noexcept;

}  // namespace corvane
