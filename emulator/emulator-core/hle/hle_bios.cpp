#include "emulator-core/hle/hle_bios.hpp"

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/bus/peek_poke.hpp"

namespace corvane {

void write_synthetic_bios(std::span<std::uint8_t> /*bios*/) {}

BiosCallOutcome hle_bios_dispatch(std::uint32_t /*pc*/, Bus& /*bus*/, std::array<std::uint32_t, 32>& /*regs*/) {
    return BiosCallOutcome{};
}

std::string_view bios_call_name(std::uint8_t /*table*/, std::uint8_t /*function*/) { return "?"; }

std::uint32_t current_tcb_pointer(const Bus& bus) {
    const std::uint32_t holder = load_le32(&bus.ram[0x108]);
    if (holder == 0) {
        return 0;
    }
    return peek_word(bus, holder);
}

}  // namespace corvane
