// Seeds for the GTE target: a scene's matrices, vectors and colours set up,
// then each command family run on them, in the target's records (an op
// byte, then a little-endian word).

#include "fuzz_seeds.hpp"

namespace {

struct Steps {
    std::vector<std::uint8_t> bytes;
    void rec(std::uint8_t op, std::uint32_t word) {
        bytes.push_back(op);
        tw::fuzz_seeds::put_u32le(bytes, word);
    }
    void data(std::uint8_t reg, std::uint32_t v) { rec(static_cast<std::uint8_t>(reg << 3 | 0), v); }
    void control(std::uint8_t reg, std::uint32_t v) { rec(static_cast<std::uint8_t>(reg << 3 | 1), v); }
    void run(std::uint32_t command) { rec(7, command); }
};

Steps scene() {
    Steps s;
    // Rotation (identity, 4.12), translation, light and colour matrices, screen.
    s.control(0, 0x00001000);
    s.control(1, 0x00000000);
    s.control(2, 0x00001000);
    s.control(3, 0x00000000);
    s.control(4, 0x1000);
    s.control(5, 100);
    s.control(6, static_cast<std::uint32_t>(-50));
    s.control(7, 2000);
    s.control(8, 0x08000800);
    s.control(16, 0x10001000);
    s.control(24, 160 << 16);
    s.control(25, 120 << 16);
    s.control(26, 300);
    s.control(27, 0xFFFFFF00);
    s.control(28, 0x1400000);
    s.control(29, 0x155);
    s.control(30, 0x100);
    // Three vertices, a colour and IR values.
    s.data(0, 0x00640064);
    s.data(1, 0x00000032);
    s.data(2, 0xFF9C0064);
    s.data(3, 0x00000064);
    s.data(4, 0x00C8FF38);
    s.data(5, 0x0000FFCE);
    s.data(6, 0x20808080);
    s.data(9, 0x800);
    s.data(10, 0xFFFFF000);
    s.data(11, 0x7FFF);
    return s;
}

}  // namespace

TW_FUZZ_SEEDS(gte) {
    // RTPS, RTPT, NCLIP, OP, DPCS, INTPL, MVMVA, NCDS, CDP, NCDT, NCCS, CC,
    // NCS, NCT, SQR, DCPL, DPCT, AVSZ3, AVSZ4, GPF, GPL, NCCT.
    const std::vector<std::uint32_t> commands = {
        0x4A180001, 0x4A280030, 0x4B400006, 0x4B70000C, 0x4A780010, 0x4A980011, 0x4A486012, 0x4AE80413,
        0x4B280414, 0x4AF80416, 0x4B08041B, 0x4B18041C, 0x4AC8041E, 0x4AD80420, 0x4AA80428, 0x4A680029,
        0x4AF8002A, 0x4B58002D, 0x4B68002E, 0x4B98003D, 0x4BA8003E, 0x4BF8003F,
    };
    tw::fuzz_seeds::Seeds seeds;
    Steps all = scene();
    for (std::size_t i = 0; i < commands.size(); ++i) {
        Steps one = scene();
        one.run(commands[i]);
        one.run(commands[i] & ~(1u << 19));  // sf clear
        one.rec(2 | 14 << 3, 0);             // SXY2
        one.rec(3 | 31 << 3, 0);             // FLAG
        seeds.push_back({"command-" + std::to_string(i), one.bytes});
        all.run(commands[i]);
    }
    // Saturating inputs: large vectors, a tiny H, the stale-operand forms.
    Steps edge = scene();
    edge.data(0, 0x7FFF8000);
    edge.data(1, 0x00007FFF);
    edge.control(26, 0xFFFF);
    edge.data(19, 1);
    edge.run(0x4A180001);
    edge.rec(4, 0x4A180001);
    edge.rec(5, 0x4AE80413);
    edge.data(16, 0x8000);
    edge.data(28, 0x7FFF);
    edge.data(30, 0xF0000000);
    edge.rec(2 | 31 << 3, 0);
    seeds.push_back({"edges", edge.bytes});
    seeds.push_back({"all", all.bytes});
    return seeds;
}
