// Seeds for the PS-X EXE target: well-formed executables whose text size is
// the body, shorter than it and longer than it, with a licence line.

#include <cstring>

#include "fuzz_seeds.hpp"

namespace {

std::vector<std::uint8_t> exe(std::uint32_t t_size, std::uint32_t body) {
    std::vector<std::uint8_t> out(2048 + body, 0);
    std::memcpy(out.data(), "PS-X EXE", 8);
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put(0x10, 0x80010000);  // pc
    put(0x14, 0);           // gp
    put(0x18, 0x80010000);  // text address
    put(0x1C, t_size);
    put(0x30, 0x801FFF00);  // stack
    const char licence[] = "Sony Computer Entertainment Inc. for North America area";
    std::memcpy(out.data() + 0x4C, licence, sizeof licence - 1);
    for (std::uint32_t i = 0; i < body; ++i) out[2048 + i] = static_cast<std::uint8_t>(i * 7 + 1);
    return out;
}

}  // namespace

TW_FUZZ_SEEDS(psx_exe) {
    return {{"exact", exe(2048, 2048)}, {"short-body", exe(4096, 1024)}, {"long-body", exe(1024, 2048)}, {"empty", exe(0, 0)}};
}
