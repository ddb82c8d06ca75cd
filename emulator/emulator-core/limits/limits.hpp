#pragma once
// The hardware limits oracles' state as the bus and the processor consult
// it. Reading CORVANE_LIMIT_* and the range files comes later: a machine
// runs with no oracle requested and no range lists.

#include <cstdint>

namespace corvane {

enum LimitOracle : std::uint32_t {
    kOracleIcache = 0x01,
    kOracleRam = 0x02,
    kOracleMuldiv = 0x04,
    kOracleGte = 0x08,
    kOracleGpu = 0x10,
    kOracleCd = 0x20,
    kOracleMmio = 0x40,
};

struct Limits {
    std::uint32_t requested = 0;  // oracles asked for
    std::uint32_t active = 0;     // oracles in force
    bool waiting = false;         // waiting for the activation point
    bool has_ranges = false;      // FREE/WAIT/PROFILE range lists present
    bool batching = false;        // the step runs inside a FREE range

    [[nodiscard]] bool on(LimitOracle o) const noexcept { return (active & o) != 0; }
};

}  // namespace corvane
