#include "emulator-core/spu/spu.hpp"

namespace corvane {

Spu new_spu() {
    Spu spu;
    spu.ram = std::make_unique<std::uint8_t[]>(kSpuRamBytes);
    return spu;
}

std::uint16_t spu_read_register(const Spu& spu, std::uint32_t phys) noexcept {
    return spu.regs[((phys - kSpuBase) >> 1) & 0xFF];
}

void spu_write_register(Spu& spu, std::uint32_t phys, std::uint16_t value) noexcept {
    spu.regs[((phys - kSpuBase) >> 1) & 0xFF] = value;
}

void spu_step_sample(Spu& spu, std::uint64_t cycle) noexcept {
    spu.last_tick_cycle = cycle;
    ++spu.samples_run;
}

}  // namespace corvane
