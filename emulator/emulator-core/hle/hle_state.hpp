#pragma once
// The host-side bookkeeping of the synthetic BIOS, one per machine (the
// bus's `hle` field): call counts, the unimplemented calls, the recognised
// kernel patch routines and the console sink. None of it is machine state:
// a loaded state starts with empty records (the console sink stays).

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// One distinct (table, function) that reached no implementation.
struct BiosCallRecord {
    std::uint32_t a0 = 0;
    std::uint32_t a1 = 0;
    std::uint32_t a2 = 0;
    std::uint32_t a3 = 0;
    std::string name;
    std::uint64_t cycle = 0;  // at the first occurrence
    std::uint64_t count = 0;  // occurrences, saturating
    std::uint32_t ra = 0;
    std::uint8_t function = 0;
    std::uint8_t table = 0;
    std::uint8_t status = 0;  // always 2 here
};

struct KernelPatch {
    std::string name;
    std::uint32_t ra = 0;
};

// Receives the guest's console bytes (BIOS putchar, puts, printf, the tty
// device). Empty: the process's standard output, flushed per call.
using ConsoleSink = std::function<void(std::string_view)>;

struct HleState {
    // Tables A, B, C by function number; saturating. Kernel routines are
    // not counted.
    std::array<std::array<std::uint32_t, 256>, 3> hle_call_counts{};
    // At most 4 x 256 records: one per distinct (table, function).
    std::vector<BiosCallRecord> unimplemented_calls;
    std::vector<KernelPatch> kernel_patches;
    // Every code passed to Krom2RawAdd, sorted, each once (at most 65,536).
    std::vector<std::uint16_t> krom_requested;
    ConsoleSink console;
};

}  // namespace corvane
