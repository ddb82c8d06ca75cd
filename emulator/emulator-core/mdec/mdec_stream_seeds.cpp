// Seeds for the MDEC stream target: what a movie player sends (reset, the
// tables, a decode of a few macroblocks in each output depth, by the data
// register and by DMA, with the output read back), in the target's records
// (op, wait, value).

#include "fuzz_seeds.hpp"

namespace {

struct Stream {
    std::vector<std::uint8_t> bytes;
    void rec(std::uint8_t op, std::uint32_t value, std::uint8_t wait = 2) {
        bytes.push_back(op);
        bytes.push_back(wait);
        tw::fuzz_seeds::put_u32le(bytes, value);
    }
    void data(std::uint32_t v) { rec(0, v); }
    void control(std::uint32_t v) { rec(2, v, 20); }
    void reset() {
        control(0x80000000);
        rec(4, 0, 40);
        control(0x60000000);
    }
    void tables() {
        data(0x40000001);
        for (std::uint32_t i = 0; i < 32; ++i) data(0x02020202u + 0x01010101u * (i & 7));
        data(0x60000000);
        for (std::uint32_t i = 0; i < 32; ++i) data(i < 4 ? 0x5A825A82u : (i & 1 ? 0x30FC7D8Au : 0xCF04A57Eu));
    }
    // A colour macroblock: DC with quantiser 2, a few AC terms, end codes.
    static std::vector<std::uint32_t> macroblock(int shade) {
        std::vector<std::uint32_t> w;
        for (int b = 0; b < 6; ++b) {
            const std::uint32_t dc = 0x0800u | static_cast<std::uint32_t>((shade * 7 + b * 13) & 0x3FF);
            w.push_back(dc | (0x0403u << 16));
            w.push_back(0x0C7Fu | (0xFE00u << 16));
        }
        return w;
    }
};

}  // namespace

TW_FUZZ_SEEDS(mdec_stream) {
    tw::fuzz_seeds::Seeds seeds;
    const char* names[] = {"depth4", "depth8", "depth24", "depth15"};
    for (std::uint32_t depth = 0; depth < 4; ++depth) {
        Stream reg;
        reg.reset();
        reg.tables();
        std::vector<std::uint32_t> coded;
        for (int mb = 0; mb < 3; ++mb) {
            const auto w = Stream::macroblock(mb);
            coded.insert(coded.end(), w.begin(), w.end());
        }
        reg.data(0x20000000u | (depth << 27) | (1u << 25) | static_cast<std::uint32_t>(coded.size()));
        for (const std::uint32_t w : coded) reg.data(w);
        for (int k = 0; k < 40; ++k) reg.rec(3, 0, 1);
        seeds.push_back({std::string("register-") + names[depth], reg.bytes});

        Stream dma;
        dma.reset();
        dma.tables();
        // One DMA-in record of two macroblocks, its words after it, then
        // the output read by DMA.
        const std::size_t words = 24;
        dma.data(0x20000000u | (depth << 27) | (depth == 3 ? (1u << 26) : 0u) | static_cast<std::uint32_t>(words));
        dma.rec(static_cast<std::uint8_t>(5 | ((words - 1) << 3)), 0, 4);
        for (std::size_t k = 0; k < words; ++k) tw::fuzz_seeds::put_u32le(dma.bytes, coded[k]);
        for (int k = 0; k < 8; ++k) dma.rec(static_cast<std::uint8_t>(6 | (16 << 3)), 0, 30);
        dma.rec(7, 0x1000);
        seeds.push_back({std::string("dma-") + names[depth], dma.bytes});
    }
    return seeds;
}
