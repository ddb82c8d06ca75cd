/*
 * Maps physical addresses onto the DMA registers for word reads and single-byte writes. Both use
 * one lookup; where it finds no register, a read gives zero and a write is dropped.
 */
#include "emulator-core/dma/dma.hpp"

namespace corvane {

namespace {

// The stored register holding `phys`; nothing for the unused words.
std::uint32_t* register_at(Dma& dma, std::uint32_t phys) {
    const std::uint32_t word = phys & ~3u;
    if (word == kDmaDpcr) {
        return &dma.dpcr;
    }
    if (word == kDmaDicr) {
        return &dma.dicr;
    }
    // DPCR and DICR are matched first because their offsets, 0x70 and 0x74, give channel 7, which
    // is rejected here. An address below the base wraps to a huge offset and is rejected too.
    const std::uint32_t off = word - kDmaBase;
    const std::uint32_t ch = off >> 4;
    if (ch >= kDmaChannels) {
        return nullptr;
    }
    switch (off & 0xC) {
        case 0x0:
            return &dma.channels[ch].madr;
        case 0x4:
            return &dma.channels[ch].bcr;
        case 0x8:
            return &dma.channels[ch].chcr;
        default:
            return nullptr;
    }
}

}  // namespace

std::uint32_t dma_read_register(const Dma& dma, std::uint32_t phys) noexcept {
    const std::uint32_t* r = register_at(const_cast<Dma&>(dma), phys);
    if (r == nullptr) {
        return 0;
    }
    if (r == &dma.dicr) {
        const bool master = (dma.dicr & (1u << 23)) && (dma.dicr & 0x7F000000);
        return (dma.dicr & 0x7FFFFFFF) | (master ? 0x80000000u : 0);
    }
    return *r;
}

bool dma_write_byte(Dma& dma, std::uint32_t phys, std::uint8_t value) noexcept {
    std::uint32_t* r = register_at(dma, phys);
    if (r == nullptr) {
        return false;
    }
    const unsigned shift = 8 * (phys & 3);
    std::uint32_t v = (*r & ~(0xFFu << shift)) | (static_cast<std::uint32_t>(value) << shift);
    const std::uint32_t off = (phys & ~3u) - kDmaBase;
    if (r == &dma.dicr) {
        v &= 0x7FFFFFFF;
    } else if (r != &dma.dpcr && (off & 0xC) == 0x0) {
        // DPCR is excluded because its offset 0x70 also has zero in these bits, and the mask would
        // clear its top byte.
        v &= 0xFFFFFF;
    } else if (r == &dma.channels[kDmaChannelOtc].chcr) {
        // Only bits 24, 28 and 30 are writable here; bit 1 always reads as set.
        v = (v & 0x51000000) | 2;
    }
    *r = v;
    return false;
}

}  // namespace corvane
