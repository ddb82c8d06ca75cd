// Command execution. All arithmetic is integer and sized so that nothing
// overflows the C++ types: products of two 16-bit values and the 44-bit
// accumulators live in 64 bits, and registers take the low bits of a result.

#include <limits>

#include "psx-gte-core/divide.hpp"
#include "psx-gte-core/gte.hpp"

namespace corvane {
namespace {

// Cycle cost per function code; 0 marks an undefined code.
constexpr std::array<std::uint8_t, 64> kCommandCycles = [] {
    std::array<std::uint8_t, 64> t{};
    t[0x01] = 15;  // RTPS
    t[0x06] = 8;   // NCLIP
    t[0x0C] = 6;   // OP
    t[0x10] = 8;   // DPCS
    t[0x11] = 8;   // INTPL
    t[0x12] = 8;   // MVMVA
    t[0x13] = 19;  // NCDS
    t[0x14] = 13;  // CDP
    t[0x16] = 44;  // NCDT
    t[0x1B] = 17;  // NCCS
    t[0x1C] = 11;  // CC
    t[0x1E] = 14;  // NCS
    t[0x20] = 30;  // NCT
    t[0x28] = 5;   // SQR
    t[0x29] = 8;   // DCPL
    t[0x2A] = 17;  // DPCT
    t[0x2D] = 5;   // AVSZ3
    t[0x2E] = 6;   // AVSZ4
    t[0x30] = 23;  // RTPT
    t[0x3D] = 5;   // GPF
    t[0x3E] = 5;   // GPL
    t[0x3F] = 39;  // NCCT
    return t;
}();

// Range of a signed 44-bit value. The tests against it must see the sum before wrap44 folds it
// back, since a wrapped value is in range by construction.
constexpr std::int64_t kMacMax = (std::int64_t{1} << 43) - 1;
constexpr std::int64_t kMacMin = -(std::int64_t{1} << 43);
constexpr std::int64_t kMac0Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kMac0Min = std::numeric_limits<std::int32_t>::min();

struct Fields {
    std::uint32_t function;
    int sh;           // 12 when sf is set
    bool lm;          // lower IR limit 0 instead of -0x8000
    std::uint32_t cv; // MVMVA translation: TR, BK, FC, none
    std::uint32_t v;  // MVMVA vector: V0, V1, V2, IR
    std::uint32_t mx; // MVMVA matrix: RT, LLM, LCM, fixed
};

// Example: 0x486012 gives function 0x12 (MVMVA), sh 12 because bit 19 is set, lm false, cv 3 (no
// translation), v 0 and mx 0. The remaining bits are ignored.
constexpr Fields decode(std::uint32_t w) noexcept {
    return {w & 0x3F, (w & (1u << 19)) ? 12 : 0, (w & (1u << 10)) != 0,
            (w >> 13) & 3, (w >> 15) & 3, (w >> 17) & 3};
}

constexpr std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) noexcept {
    // Unsigned addition wraps, so a result below an operand means a carry was lost; the counter
    // then sticks at its maximum.
    const std::uint64_t r = a + b;
    return r < a ? std::numeric_limits<std::uint64_t>::max() : r;
}

// The accumulators are 44 bits wide: keep the low 44 bits, sign-extended.
constexpr std::int64_t wrap44(std::int64_t v) noexcept {
    // The left shift is done unsigned to drop the top 20 bits, and the signed right shift copies
    // bit 43 back down. 2^43, one past the maximum, becomes -2^43.
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(v) << 20) >> 20;
}

// The 64-bit parameters widen the operands before the multiplication, so register values can be
// passed without casts.
constexpr std::int64_t mul(std::int64_t a, std::int64_t b) noexcept { return a * b; }

using Terms = std::array<std::int64_t, 3>;

// Runs one decoded command directly on the caller's registers. Methods only OR bits into FLAG, so
// it must be cleared before run(), and a bit raised by an early step survives later ones.
class Engine {
public:
    Engine(Gte& g, const Fields& f) noexcept : g_(g), f_(f) {}

    void run() noexcept;

private:
    // One step of a row's accumulator: add, flag a 44-bit overflow, wrap.
    std::int64_t accumulate(std::size_t row, std::int64_t sum, std::int64_t term) noexcept {
        sum += term;
        if (sum > kMacMax) g_.flag |= kGteFlagMacPositive[row];
        else if (sum < kMacMin) g_.flag |= kGteFlagMacNegative[row];
        return wrap44(sum);
    }

    // Terms are added one at a time because each partial sum can raise a flag, so their order
    // matters. Starting at 2^43 - 4096, adding 5000 raises the positive flag and wraps to -2^43 +
    // 904; adding -5000 then raises the negative flag and wraps back to the start.
    std::int64_t row_sum(std::size_t row, std::int64_t start, const Terms& terms) noexcept {
        std::int64_t sum = start;
        for (std::int64_t t : terms) sum = accumulate(row, sum, t);
        return sum;
    }

    void set_mac(std::size_t i, std::int64_t value) noexcept {
        // Keeps the low 32 bits and raises nothing: MAC1-MAC3 overflow flags come from accumulate
        // alone. The shift rounds down, so -1 stays -1 with sf set.
        g_.mac[i] = static_cast<std::int32_t>(value >> f_.sh);
    }

    // lm is a parameter because depth_cue needs the signed limit even when the command sets lm.
    // With lm true, -5 becomes 0 and is flagged, while 0 itself is not.
    std::int16_t clamp_ir(std::size_t i, std::int64_t value, bool lm) noexcept {
        const std::int64_t lo = lm ? 0 : -0x8000;
        if (value < lo) {
            g_.flag |= kGteFlagIr[i];
            return static_cast<std::int16_t>(lo);
        }
        if (value > 0x7FFF) {
            g_.flag |= kGteFlagIr[i];
            return 0x7FFF;
        }
        return static_cast<std::int16_t>(value);
    }

    // IR1-IR3 from MAC1-MAC3; only after every row is computed, since rows
    // may read the old IR.
    void saturate_ir() noexcept {
        for (std::size_t i = 0; i < 3; ++i) g_.ir[i] = clamp_ir(i, g_.mac[i], f_.lm);
    }

    // Only flags the full value; callers store the truncated 32 bits in MAC0 themselves.
    void flag_mac0(std::int64_t value) noexcept {
        if (value > kMac0Max) g_.flag |= kGteFlagMac0Positive;
        else if (value < kMac0Min) g_.flag |= kGteFlagMac0Negative;
    }

    std::uint8_t clamp_colour(std::size_t i, std::int32_t mac) noexcept {
        // Drops four fraction bits: MAC 0xFF0 gives 0xFF unflagged, 0x1000 gives 0x100, which is
        // held at 0xFF and flagged. Any negative MAC shifts to a negative number and becomes 0.
        const std::int32_t c = mac >> 4;
        if (c < 0) {
            g_.flag |= kGteFlagColour[i];
            return 0;
        }
        if (c > 0xFF) {
            g_.flag |= kGteFlagColour[i];
            return 0xFF;
        }
        return static_cast<std::uint8_t>(c);
    }

    // Drops the oldest colour and appends one built from MAC, not from the saturated IR, so
    // set_mac must have run for all three rows. The fourth byte is carried over from RGBC.
    void push_colour() noexcept {
        g_.rgb[0] = g_.rgb[1];
        g_.rgb[1] = g_.rgb[2];
        g_.rgb[2] = {clamp_colour(0, g_.mac[0]), clamp_colour(1, g_.mac[1]),
                     clamp_colour(2, g_.mac[2]), g_.rgbc[3]};
    }

    // Normal times light matrix, without accumulator flags.
    void light_step(const GteVector16& n) noexcept {
        for (std::size_t i = 0; i < 3; ++i) {
            const auto& l = g_.light[i];
            // Three 16-bit products total at most 3 * 2^30, far inside 44 bits, so no accumulator
            // check could fire here.
            set_mac(i, mul(l[0], n.x) + mul(l[1], n.y) + mul(l[2], n.z));
        }
        saturate_ir();
    }

    // Background colour plus light colours weighted by IR.
    void colour_step() noexcept {
        for (std::size_t i = 0; i < 3; ++i) {
            const auto& c = g_.light_colour[i];
            // The shift by 12 gives the background the same 12 extra fraction bits as the
            // products, so one final shift suits both. All rows read the IR left by the previous
            // step.
            set_mac(i, row_sum(i, std::int64_t{g_.background_colour[i]} << 12,
                               {mul(c[0], g_.ir[0]), mul(c[1], g_.ir[1]), mul(c[2], g_.ir[2])}));
        }
        saturate_ir();
    }

    // The RGBC colour scaled by IR, in 8.12 << 4.
    Terms colour_times_ir() const noexcept {
        // With sf set, IR 0x1000 returns the colour unchanged: 0x80 * 0x1000 << 4 is 0x800000, MAC
        // becomes 0x800 and push_colour yields 0x80.
        return {mul(g_.rgbc[0], g_.ir[0]) << 4, mul(g_.rgbc[1], g_.ir[1]) << 4,
                mul(g_.rgbc[2], g_.ir[2]) << 4};
    }

    // Moves P towards the far colour by IR0.
    void depth_cue(const Terms& p) noexcept {
        // With sf set, IR0 = 0 keeps P and 0x1000 reaches the far colour, unless the difference
        // was clamped. For P = 0x800000, far colour 0x1000 and IR0 = 0x800, the difference is
        // 0x800 and MAC becomes 0xC00, halfway between 0x800 and 0x1000.
        for (std::size_t i = 0; i < 3; ++i) {
            // The intermediate is held like a MAC register: the shifted sum's
            // low 32 bits, which its flag and clamp then test (a sum past 32
            // bits may wrap to the other sign). It saturates to 16 bits
            // whatever lm says.
            const std::int32_t towards = static_cast<std::int32_t>(
                accumulate(i, std::int64_t{g_.far_colour[i]} << 12, -p[i]) >> f_.sh);
            // An IR flag raised by this intermediate clamp stays set even if the final IR is in
            // range.
            const std::int64_t clamped = clamp_ir(i, towards, false);
            set_mac(i, p[i] + mul(g_.ir0, clamped));
        }
        saturate_ir();
    }

    void colour_times_ir_step() noexcept {
        const Terms p = colour_times_ir();
        for (std::size_t i = 0; i < 3; ++i) set_mac(i, p[i]);
        saturate_ir();
    }

    void rtp(std::size_t n, bool last) noexcept;
    void mvmva() noexcept;
    void average_z(std::int16_t scale, std::uint32_t sum) noexcept;
    void nclip() noexcept;
    void op() noexcept;
    void sqr() noexcept;
    void gpf() noexcept;
    void gpl() noexcept;

    Gte& g_;
    const Fields f_;
};

// Projects vertex n. The order is fixed: IR comes from the new MACs, the divide needs the SZ3 just
// pushed, and the screen position needs both the quotient and the new IR1 and IR2.
void Engine::rtp(std::size_t n, bool last) noexcept {
    const GteVector16& v = g_.v[n];
    // A substitute replaces VX in all three rows, but only for vertex 0; the later vertices of
    // RTPT read their registers.
    const std::int16_t vx = (n == 0 && g_.has_vx0_substitute) ? g_.vx0_substitute : v.x;
    Terms sums{};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& r = g_.rotation[i];
        sums[i] = row_sum(i, std::int64_t{g_.translation[i]} << 12,
                          {mul(r[0], vx), mul(r[1], v.y), mul(r[2], v.z)});
        set_mac(i, sums[i]);
    }
    g_.ir[0] = clamp_ir(0, g_.mac[0], f_.lm);
    g_.ir[1] = clamp_ir(1, g_.mac[1], f_.lm);

    // IR3 clamps MAC3 but its flag tests the depth, which is always >> 12.
    const std::int64_t depth = sums[2] >> 12;
    // The value and the flag can disagree. With sf clear and a depth of 0x100, MAC3 is 0x100000,
    // so IR3 is held at 0x7FFF without a flag. With lm and sf set, a depth of -5 gives IR3 = 0,
    // also unflagged.
    const std::int64_t ir3_lo = f_.lm ? 0 : -0x8000;
    g_.ir[2] = static_cast<std::int16_t>(g_.mac[2] < ir3_lo ? ir3_lo
                                         : g_.mac[2] > 0x7FFF ? 0x7FFF
                                                              : g_.mac[2]);
    if (depth < -0x8000 || depth > 0x7FFF) g_.flag |= kGteFlagIr[2];

    g_.sz[0] = g_.sz[1];
    g_.sz[1] = g_.sz[2];
    g_.sz[2] = g_.sz[3];
    if (depth < 0 || depth > 0xFFFF) g_.flag |= kGteFlagSzOtz;
    // Depth is stored unsigned, so 40000 fits SZ3 although it is beyond the IR3 range and flags
    // that.
    g_.sz[3] = static_cast<std::uint16_t>(depth < 0 ? 0 : depth > 0xFFFF ? 0xFFFF : depth);

    // On overflow the quotient is already the maximum, so projection continues with it and only
    // the flag tells.
    const GteDivide d = gte_divide(g_.h, g_.sz[3]);
    if (d.overflow) g_.flag |= kGteFlagDivide;
    const std::int64_t q = d.quotient;

    // The quotient has 16 fraction bits, matching OFX. With q = 0x8000, IR1 = 100 and OFX = 160 <<
    // 16, x is 210 after the screen shift. The sum can exceed 32 bits, hence the 64-bit type.
    const std::int64_t x = q * g_.ir[0] + g_.ofx;
    const std::int64_t y = q * g_.ir[1] + g_.ofy;
    flag_mac0(x);
    flag_mac0(y);
    auto screen = [this](std::int64_t value, std::uint32_t flag) {
        // Works on the full 64-bit sum, so a MAC0 overflow cannot disturb the clamp: 1500 becomes
        // 1023 and raises the axis's flag.
        const std::int64_t s = value >> 16;
        if (s < -0x400) {
            g_.flag |= flag;
            return std::int16_t{-0x400};
        }
        if (s > 0x3FF) {
            g_.flag |= flag;
            return std::int16_t{0x3FF};
        }
        return static_cast<std::int16_t>(s);
    };
    g_.sxy[0] = g_.sxy[1];
    g_.sxy[1] = g_.sxy[2];
    g_.sxy[2] = {screen(x, kGteFlagSx2), screen(y, kGteFlagSy2)};
    // MAC0 keeps y only, although x was checked for overflow too. On the last vertex the depth-cue
    // sum replaces it.
    g_.mac0 = static_cast<std::int32_t>(y);

    // Depth cueing uses the quotient of the last vertex alone, so RTPT leaves a single IR0 for the
    // whole triangle.
    if (last) {
        const std::int64_t dq = q * g_.dqa + g_.dqb;
        flag_mac0(dq);
        g_.mac0 = static_cast<std::int32_t>(dq);
        // IR0 comes from the whole sum, not from the 32 bits MAC0 keeps.
        const std::int64_t ir0 = dq >> 12;
        if (ir0 < 0 || ir0 > 0x1000) g_.flag |= kGteFlagIr0;
        g_.ir0 = static_cast<std::int16_t>(ir0 < 0 ? 0 : ir0 > 0x1000 ? 0x1000 : ir0);
    }
}

void Engine::mvmva() noexcept {
    GteMatrix m{};
    switch (f_.mx) {
        case 0: m = g_.rotation; break;
        case 1: m = g_.light; break;
        case 2: m = g_.light_colour; break;
        default: {
            // mx = 3 selects no stored matrix; one is assembled from the red byte, IR0 and two
            // rotation entries. Red 0x80 gives a first row of -0x800, 0x800, IR0.
            const auto r = static_cast<std::int16_t>(g_.rgbc[0] << 4);
            const std::int16_t rt13 = g_.rotation[0][2];
            const std::int16_t rt22 = g_.rotation[1][1];
            m = {{{static_cast<std::int16_t>(-r), r, g_.ir0},
                  {rt13, rt13, rt13},
                  {rt22, rt22, rt22}}};
            break;
        }
    }
    std::array<std::int16_t, 3> vec{};
    if (f_.v == 3) {
        vec = g_.ir;
    } else {
        const GteVector16& s = g_.v[f_.v];
        vec = {s.x, s.y, s.z};
    }
    static constexpr GteVector32 kNone{};
    const GteVector32& t = f_.cv == 0   ? g_.translation
                           : f_.cv == 1 ? g_.background_colour
                           : f_.cv == 2 ? g_.far_colour
                                        : kNone;
    for (std::size_t i = 0; i < 3; ++i) {
        // A stale VX0 reaches only the very first product.
        const std::int16_t x = (i == 0 && f_.v == 0 && g_.has_vx0_substitute) ? g_.vx0_substitute
                                                                                : vec[0];
        const std::int64_t first = mul(m[i][0], x);
        if (f_.cv == 2) {
            // The far-colour path loses its first column: it only raises flags.
            const std::int64_t lost = accumulate(i, std::int64_t{t[i]} << 12, first) >> f_.sh;
            if (lost < -0x8000 || lost > 0x7FFF) g_.flag |= kGteFlagIr[i];
            // Neither the translation nor the first product reaches MAC. The two remaining
            // products total at most 2^31, so they need no accumulator check.
            set_mac(i, mul(m[i][1], vec[1]) + mul(m[i][2], vec[2]));
        } else {
            set_mac(i, row_sum(i, std::int64_t{t[i]} << 12,
                               {first, mul(m[i][1], vec[1]), mul(m[i][2], vec[2])}));
        }
    }
    saturate_ir();
}

// A scale near 0x1000 / n turns the sum of n depths into their mean: 0x555 with three depths of
// 300 gives 1228500, and OTZ is 299. OTZ is taken from the full product, even where MAC0 is
// truncated.
void Engine::average_z(std::int16_t scale, std::uint32_t sum) noexcept {
    const std::int64_t product = mul(scale, sum);
    flag_mac0(product);
    g_.mac0 = static_cast<std::int32_t>(product);
    const std::int64_t otz = product >> 12;
    if (otz < 0 || otz > 0xFFFF) g_.flag |= kGteFlagSzOtz;
    g_.otz = static_cast<std::uint16_t>(otz < 0 ? 0 : otz > 0xFFFF ? 0xFFFF : otz);
}

// Twice the signed area of the screen triangle, so its sign tells the winding. (0,0), (10,0),
// (0,10) gives 100, swapping the last two gives -100, and points on one line give 0.
void Engine::nclip() noexcept {
    const auto& s = g_.sxy;
    const std::int64_t v = mul(s[0].x, std::int64_t{s[1].y} - s[2].y) +
                           mul(s[1].x, std::int64_t{s[2].y} - s[0].y) +
                           mul(s[2].x, std::int64_t{s[0].y} - s[1].y);
    flag_mac0(v);
    g_.mac0 = static_cast<std::int32_t>(v);
}

// Cross product of the rotation diagonal with IR. All three MACs are written before saturate_ir,
// because each IR is read by two rows.
void Engine::op() noexcept {
    const std::int64_t d1 = g_.rotation[0][0];
    const std::int64_t d2 = g_.rotation[1][1];
    const std::int64_t d3 = g_.rotation[2][2];
    // The substitute feeds the first product only; MAC2 below still reads the IR3 register.
    const std::int64_t ir3_first = g_.has_ir3_substitute ? g_.ir3_substitute : g_.ir[2];
    set_mac(0, d2 * ir3_first - d3 * g_.ir[1]);
    set_mac(1, d3 * g_.ir[0] - d1 * g_.ir[2]);
    set_mac(2, d1 * g_.ir[1] - d2 * g_.ir[0]);
    saturate_ir();
}

void Engine::sqr() noexcept {
    // Squares cannot be negative, so only the upper limit is tested and lm has no effect. IR =
    // 0x100 gives 0x10 with sf set, but 0x10000, clamped and flagged, without it.
    for (std::size_t i = 0; i < 3; ++i) set_mac(i, mul(g_.ir[i], g_.ir[i]));
    for (std::size_t i = 0; i < 3; ++i) {
        if (g_.mac[i] >= 0x8000) {
            g_.ir[i] = 0x7FFF;
            g_.flag |= kGteFlagIr[i];
        } else {
            g_.ir[i] = static_cast<std::int16_t>(g_.mac[i]);
        }
    }
}

void Engine::gpf() noexcept {
    for (std::size_t i = 0; i < 3; ++i) set_mac(i, mul(g_.ir0, g_.ir[i]));
    saturate_ir();
    push_colour();
}

void Engine::gpl() noexcept {
    for (std::size_t i = 0; i < 3; ++i) {
        // Shifts the old MAC up to the product's scale so that set_mac brings both down together.
        // With sf set, MAC 100, IR0 0x800 and IR 50 give 125.
        const std::int64_t start = static_cast<std::int64_t>(g_.mac[i]) << f_.sh;
        set_mac(i, accumulate(i, start, mul(g_.ir0, g_.ir[i])));
    }
    saturate_ir();
    push_colour();
}

void Engine::run() noexcept {
    auto colour_of = [](const GteColour& c) {
        // Scaled so that a byte survives the round trip with sf set: 0x80 << 16 becomes MAC 0x800,
        // then 0x80 after push_colour.
        return Terms{std::int64_t{c[0]} << 16, std::int64_t{c[1]} << 16, std::int64_t{c[2]} << 16};
    };
    switch (f_.function) {
        case 0x01: rtp(0, true); break;
        case 0x30:
            // Three pushes leave the vertices in SXY0-SXY2 and SZ1-SZ3 in order, while SZ0
            // receives the previous SZ3.
            rtp(0, false);
            rtp(1, false);
            rtp(2, true);
            break;
        case 0x06: nclip(); break;
        case 0x0C: op(); break;
        case 0x10:  // DPCS
            depth_cue(colour_of(g_.rgbc));
            push_colour();
            break;
        case 0x2A:  // DPCT: each push brings the next colour into RGB0
            for (int k = 0; k < 3; ++k) {
                depth_cue(colour_of(g_.rgb[0]));
                push_colour();
            }
            break;
        case 0x11:  // INTPL
            // The IR values are copied into the argument first, because depth_cue overwrites IR at
            // its end.
            depth_cue({std::int64_t{g_.ir[0]} << 12, std::int64_t{g_.ir[1]} << 12,
                       std::int64_t{g_.ir[2]} << 12});
            push_colour();
            break;
        case 0x29:  // DCPL
            depth_cue(colour_times_ir());
            push_colour();
            break;
        case 0x12: mvmva(); break;
        case 0x1C:  // CC
            // There is no light_step here or in CDP: IR must already hold the light intensities.
            colour_step();
            colour_times_ir_step();
            push_colour();
            break;
        case 0x14:  // CDP
            colour_step();
            depth_cue(colour_times_ir());
            push_colour();
            break;
        case 0x1E:  // NCS
        case 0x20:  // NCT
            // Each pass starts from its own normal and overwrites IR, so nothing but the colour
            // queue and FLAG carries over between vertices.
            for (std::size_t n = 0; n < (f_.function == 0x20 ? 3u : 1u); ++n) {
                light_step(g_.v[n]);
                colour_step();
                push_colour();
            }
            break;
        case 0x1B:  // NCCS
        case 0x3F:  // NCCT
            for (std::size_t n = 0; n < (f_.function == 0x3F ? 3u : 1u); ++n) {
                light_step(g_.v[n]);
                colour_step();
                colour_times_ir_step();
                push_colour();
            }
            break;
        case 0x13:  // NCDS
        case 0x16:  // NCDT
            for (std::size_t n = 0; n < (f_.function == 0x16 ? 3u : 1u); ++n) {
                light_step(g_.v[n]);
                colour_step();
                depth_cue(colour_times_ir());
                push_colour();
            }
            break;
        case 0x28: sqr(); break;
        case 0x2D:
            // Leaves out SZ0, which after RTPT still holds a depth from before that command.
            average_z(g_.zsf3, std::uint32_t{g_.sz[1]} + g_.sz[2] + g_.sz[3]);
            break;
        case 0x2E:
            average_z(g_.zsf4, std::uint32_t{g_.sz[0]} + g_.sz[1] + g_.sz[2] + g_.sz[3]);
            break;
        case 0x3D: gpf(); break;
        case 0x3E: gpl(); break;
        default: break;
    }
}

}  // namespace

std::uint32_t gte_command_cycles(std::uint32_t command) noexcept {
    // The mask keeps the index inside the 64 entries, so a whole instruction word is accepted.
    return kCommandCycles[command & 0x3F];
}

std::uint32_t gte_execute(Gte& gte, std::uint32_t command) noexcept {
    // Every defined code has a non-zero cost, so the cost also tells defined
    // from undefined.
    if (const std::uint32_t cycles = gte_command_cycles(command); cycles != 0) {
        gte.commands_executed = saturating_add(gte.commands_executed, 1);
        gte.command_cycles = saturating_add(gte.command_cycles, cycles);
    }
    // Cleared for undefined codes too, and before the engine runs, since the engine only adds
    // bits.
    gte.flag = 0;
    Engine(gte, decode(command)).run();
    // The mask covers bits 30-23 and 18-13. Saturating IR3, a colour or IR0 alone therefore does
    // not set bit 31.
    if (gte.flag & kGteFlagErrorMask) gte.flag |= kGteFlagError;
    return gte.flag;
}

std::uint32_t gte_execute_stale_vx0(Gte& gte, std::uint32_t command, std::int16_t vx0) noexcept {
    gte.has_vx0_substitute = true;
    gte.vx0_substitute = vx0;
    const std::uint32_t flag = gte_execute(gte, command);
    // Reset after the run so that the next command reads VX0 again and comparisons of two Gte
    // values are not affected.
    gte.has_vx0_substitute = false;
    gte.vx0_substitute = 0;
    return flag;
}

std::uint32_t gte_execute_stale_ir3(Gte& gte, std::uint32_t command, std::int16_t ir3) noexcept {
    gte.has_ir3_substitute = true;
    gte.ir3_substitute = ir3;
    const std::uint32_t flag = gte_execute(gte, command);
    // Commands other than OP ignore the substitute, but it is cleared whichever one ran.
    gte.has_ir3_substitute = false;
    gte.ir3_substitute = 0;
    return flag;
}

}  // namespace corvane
