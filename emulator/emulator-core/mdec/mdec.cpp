#include "emulator-core/mdec/mdec.hpp"

namespace corvane {

std::uint32_t mdec_read_register(Mdec& mdec, std::uint32_t phys, std::uint64_t /*now*/) noexcept {
    return (phys & ~3u) == kMdecBase + 4 ? mdec.status : 0;
}

void mdec_write_register(Mdec& mdec, std::uint32_t phys, std::uint32_t value, std::uint64_t /*now*/) noexcept {
    if ((phys & ~3u) == kMdecBase + 4) {
        mdec.control = value;
    }
}

}  // namespace corvane
