#include "emulator-core/dma/dma.hpp"

namespace corvane {

namespace {

std::uint32_t* register_at(Dma& dma, std::uint32_t phys) {
    const std::uint32_t off = (phys & ~3u) - kDmaBase;
    if ((phys & ~3u) == kDmaDpcr) {
        return &dma.dpcr;
    }
    if ((phys & ~3u) == kDmaDicr) {
        return &dma.dicr;
    }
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
    return r != nullptr ? *r : 0;
}

bool dma_write_register(Dma& dma, std::uint32_t phys, std::uint32_t value) noexcept {
    if (std::uint32_t* r = register_at(dma, phys)) {
        *r = value;
    }
    return false;
}

bool dma_write_byte(Dma& dma, std::uint32_t phys, std::uint8_t value) noexcept {
    if (std::uint32_t* r = register_at(dma, phys)) {
        const unsigned shift = 8 * (phys & 3);
        *r = (*r & ~(0xFFu << shift)) | (static_cast<std::uint32_t>(value) << shift);
    }
    return false;
}

}  // namespace corvane
