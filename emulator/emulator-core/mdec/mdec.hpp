#pragma once
// The MDEC as the bus sees it so far: idle, answering its two registers
// from its construction state. The decoder comes later.

#include <cstdint>

namespace corvane {

inline constexpr std::uint32_t kMdecBase = 0x1F801820;
inline constexpr std::uint32_t kMdecEnd = 0x1F801827;

struct Mdec {
    std::uint32_t status = 0x80040000;  // output FIFO empty, no command
    std::uint32_t control = 0;
};

[[nodiscard]] std::uint32_t mdec_read_register(Mdec& mdec, std::uint32_t phys, std::uint64_t now) noexcept;
void mdec_write_register(Mdec& mdec, std::uint32_t phys, std::uint32_t value, std::uint64_t now) noexcept;

}  // namespace corvane
