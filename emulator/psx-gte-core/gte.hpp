#pragma once
// The geometry coprocessor (COP2): a fixed-point vector unit for rotating,
// translating and projecting vertices, lighting and depth-cueing colours and
// averaging depths.
//
// A `Gte` is a plain value with no notion of time, the CPU or the bus: equal
// registers and equal command words always give equal results, so private
// instances (the remaster's renderer) compute bit for bit what the machine's
// own instance would.
//
// What the CPU calls, one function per COP2 operation:
//   MFC2 / SWC2  -> gte_read_data(gte, rd)
//   MTC2 / LWC2  -> gte_write_data(gte, rd, value)
//   CFC2         -> gte_read_control(gte, rd)
//   CTC2         -> gte_write_control(gte, rd, value)
//   command      -> gte_execute(gte, instruction)            returns the final FLAG
//                   gte_execute_stale_vx0(gte, instruction, old_vx0)
//                   gte_execute_stale_ir3(gte, instruction, old_ir3)
//   busy time    -> gte_command_cycles(instruction)          cycles, 0 if undefined
// Register numbers are taken modulo 32 and the whole COP2 instruction word may
// be passed as the command: only its function, lm, cv, v, mx and sf fields are
// looked at. Nothing here fails or allocates.

#include <array>
#include <cstdint>

namespace corvane {

struct GteVector16 {
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t z = 0;
    friend bool operator==(const GteVector16&, const GteVector16&) = default;
};

struct GteScreenXy {
    std::int16_t x = 0;
    std::int16_t y = 0;
    friend bool operator==(const GteScreenXy&, const GteScreenXy&) = default;
};

// Colour bytes R, G, B and the primitive code, in register byte order.
using GteColour = std::array<std::uint8_t, 4>;
// Row-major 3 x 3 matrix of 4.12 values: m[row][column].
using GteMatrix = std::array<std::array<std::int16_t, 3>, 3>;
using GteVector32 = std::array<std::int32_t, 3>;

// Every field starts at zero. The fields from `v` to `flag` and the two
// counters are the saved state, in their saved order; the substitutes only
// live for the duration of one stale-input command.
struct Gte {
    std::array<GteVector16, 3> v{};        // data 0-5: V0, V1, V2
    GteColour rgbc{};                      // data 6
    std::uint16_t otz = 0;                 // data 7
    std::int16_t ir0 = 0;                  // data 8
    std::array<std::int16_t, 3> ir{};      // data 9-11: IR1, IR2, IR3
    std::array<GteScreenXy, 3> sxy{};      // data 12-14: SXY0, SXY1, SXY2 (newest)
    std::array<std::uint16_t, 4> sz{};     // data 16-19: SZ0 ... SZ3 (newest)
    std::array<GteColour, 3> rgb{};        // data 20-22: RGB0, RGB1, RGB2 (newest)
    std::uint32_t res1 = 0;                // data 23
    std::int32_t mac0 = 0;                 // data 24
    GteVector32 mac{};                     // data 25-27: MAC1, MAC2, MAC3
    std::uint32_t lzcs = 0;                // data 30
    std::uint32_t lzcr = 0;                // data 31
    GteMatrix rotation{};                  // control 0-4: RT
    GteVector32 translation{};             // control 5-7: TRX, TRY, TRZ
    GteMatrix light{};                     // control 8-12: LLM
    GteVector32 background_colour{};       // control 13-15: RBK, GBK, BBK
    GteMatrix light_colour{};              // control 16-20: LCM
    GteVector32 far_colour{};              // control 21-23: RFC, GFC, BFC
    std::int32_t ofx = 0;                  // control 24, 16.16
    std::int32_t ofy = 0;                  // control 25, 16.16
    std::uint16_t h = 0;                   // control 26, used unsigned
    std::int16_t dqa = 0;                  // control 27
    std::int32_t dqb = 0;                  // control 28
    std::int16_t zsf3 = 0;                 // control 29
    std::int16_t zsf4 = 0;                 // control 30
    std::uint32_t flag = 0;                // control 31
    std::uint64_t commands_executed = 0;   // defined commands run, saturating
    std::uint64_t command_cycles = 0;      // their summed cycle costs, saturating

    bool has_vx0_substitute = false;
    std::int16_t vx0_substitute = 0;
    bool has_ir3_substitute = false;
    std::int16_t ir3_substitute = 0;

    friend bool operator==(const Gte&, const Gte&) = default;
};

// FLAG bits. Bit 31 summarises the error bits kGteFlagErrorMask.
inline constexpr std::uint32_t kGteFlagError = 1u << 31;
inline constexpr std::uint32_t kGteFlagErrorMask = 0x7F87E000;
inline constexpr std::array<std::uint32_t, 3> kGteFlagMacPositive{1u << 30, 1u << 29, 1u << 28};
inline constexpr std::array<std::uint32_t, 3> kGteFlagMacNegative{1u << 27, 1u << 26, 1u << 25};
inline constexpr std::array<std::uint32_t, 3> kGteFlagIr{1u << 24, 1u << 23, 1u << 22};
inline constexpr std::array<std::uint32_t, 3> kGteFlagColour{1u << 21, 1u << 20, 1u << 19};
inline constexpr std::uint32_t kGteFlagSzOtz = 1u << 18;
inline constexpr std::uint32_t kGteFlagDivide = 1u << 17;
inline constexpr std::uint32_t kGteFlagMac0Positive = 1u << 16;
inline constexpr std::uint32_t kGteFlagMac0Negative = 1u << 15;
inline constexpr std::uint32_t kGteFlagSx2 = 1u << 14;
inline constexpr std::uint32_t kGteFlagSy2 = 1u << 13;
inline constexpr std::uint32_t kGteFlagIr0 = 1u << 12;

// Data registers (MFC2/MTC2 numbering).
[[nodiscard]] std::uint32_t gte_read_data(const Gte& gte, std::uint32_t reg) noexcept;
void gte_write_data(Gte& gte, std::uint32_t reg, std::uint32_t value) noexcept;

// Control registers (CFC2/CTC2 numbering).
[[nodiscard]] std::uint32_t gte_read_control(const Gte& gte, std::uint32_t reg) noexcept;
void gte_write_control(Gte& gte, std::uint32_t reg, std::uint32_t value) noexcept;

// Runs one command and returns the final FLAG. A defined command adds one to
// `commands_executed` and its cost to `command_cycles`; an undefined one only
// clears FLAG.
std::uint32_t gte_execute(Gte& gte, std::uint32_t command) noexcept;

// As gte_execute, but RTPS, RTPT and MVMVA (v = 0, first product only) read
// `vx0` in place of VX0: the value a program sees when the command follows
// its MTC2 to VXY0 too closely.
std::uint32_t gte_execute_stale_vx0(Gte& gte, std::uint32_t command, std::int16_t vx0) noexcept;

// As gte_execute, but OP reads `ir3` in place of IR3 in its RT22 x IR3
// product (the first term of MAC1); every other read sees the register.
std::uint32_t gte_execute_stale_ir3(Gte& gte, std::uint32_t command, std::int16_t ir3) noexcept;

// Cycle cost of the command's function code, 0 for an undefined code.
[[nodiscard]] std::uint32_t gte_command_cycles(std::uint32_t command) noexcept;

}  // namespace corvane
