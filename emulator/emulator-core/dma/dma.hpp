#pragma once
// The DMA controller's records: the register file of the seven channels
// (0x1F801080-0x1F8010F7), the timed block transfers of the GPU and SPU
// channels and the stepped GPU linked-list walk. The operations, which need
// the whole bus, are in dma_controller.hpp.
//
// Channels: 0 MDEC in, 1 MDEC out, 2 GPU, 3 CD-ROM, 4 SPU, 5 PIO (nothing),
// 6 ordering-table clear.

#include <array>
#include <cstdint>

namespace corvane {

inline constexpr std::uint32_t kDmaBase = 0x1F801080;
inline constexpr std::uint32_t kDmaEnd = 0x1F8010F7;
inline constexpr std::uint32_t kDmaDpcr = 0x1F8010F0;
inline constexpr std::uint32_t kDmaDicr = 0x1F8010F4;
inline constexpr unsigned kDmaChannels = 7;
inline constexpr unsigned kDmaChannelMdecIn = 0;
inline constexpr unsigned kDmaChannelMdecOut = 1;
inline constexpr unsigned kDmaChannelGpu = 2;
inline constexpr unsigned kDmaChannelCdrom = 3;
inline constexpr unsigned kDmaChannelSpu = 4;
inline constexpr unsigned kDmaChannelOtc = 6;

inline constexpr std::uint32_t kChcrStart = 1u << 24;
inline constexpr std::uint32_t kChcrTrigger = 1u << 28;

struct DmaChannel {
    std::uint32_t madr = 0;  // base address, 24 bits
    std::uint32_t bcr = 0;   // block size (0-15), block count (16-31)
    std::uint32_t chcr = 0;  // channel control
};

struct Dma {
    // Saved, in this order.
    std::array<DmaChannel, kDmaChannels> channels{};
    std::uint32_t dpcr = 0;  // channel priorities and enables
    std::uint32_t dicr = 0;  // interrupt register; bit 31 computed on read
    // Not saved: CHCR writes that set the start bit, per channel (both count
    // the same writes), the linked-list transfers started, and the GPU stall
    // of the last block transfer, taken when its completion is placed.
    std::array<std::uint64_t, kDmaChannels> starts_a{};
    std::array<std::uint64_t, kDmaChannels> starts_b{};
    std::uint32_t ll_transfers = 0;
    std::uint32_t gpu_block_stall = 0;
    // Not saved: linked-list walks given up at the node limit (a list that
    // loops); the first is reported.
    std::uint64_t ll_cycles = 0;
};

// A block-mode transfer of channel 2 or 4 whose registers move as time
// passes; absent (in the bus) when none runs.
struct DmaBlockProgress {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint32_t blocks = 0;      // block count, 1-65536
    std::uint32_t block_size = 0;  // words per block
    std::uint32_t base_madr = 0;
    bool down = false;             // the address steps by -4
    std::uint16_t base_ba = 0;     // block count as written
};

// The GPU linked-list walk in flight under the FIFO model; absent (in the
// bus) when no walk runs.
struct GpuListWalk {
    std::uint32_t node = 0;        // RAM address of the current header
    std::uint32_t next = 0;        // the header's low 24 bits; bit 23 ends the list
    std::uint32_t words_left = 0;  // payload words still to send
    std::uint32_t word_addr = 0;   // RAM address of the next payload word
    std::uint32_t stall = 0;       // cycles before the walk may move
    bool reading_header = true;    // false while a node's payload is sent
    std::uint32_t transfer_id = 0;
    std::uint32_t nodes = 0;       // headers read in this transfer
};

// Register read of the word holding `phys`; DICR bit 31 computed.
[[nodiscard]] std::uint32_t dma_read_register(const Dma& dma, std::uint32_t phys) noexcept;
// A byte merged into the register holding `phys` (the HLE BIOS's narrow
// writes): never starts a channel and never raises an interrupt.
bool dma_write_byte(Dma& dma, std::uint32_t phys, std::uint8_t value) noexcept;

}  // namespace corvane
