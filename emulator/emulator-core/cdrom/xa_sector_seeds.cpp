// Seeds for the XA sector target: streams of each coding (4- and 8-bit,
// mono and stereo, 37.8 and 18.9 kHz) with a tone in every filter, a
// reserved coding, channel 0xFF, the filter on and off, volume and mute
// changes, a loaded resampler state and CD-DA play, in the target's records.

#include <cmath>
#include <numbers>

#include "fuzz_seeds.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes setup(std::uint8_t mode, std::uint8_t flags) { return {mode, flags, 0x80, 0, 0, 0x80, 1, 1}; }

// One XA sector record: sound groups whose units cycle through the filters
// and shifts, samples of a slow sine.
void sector(Bytes& b, std::uint8_t coding, std::uint8_t file = 1, std::uint8_t channel = 1, std::size_t groups = 18) {
    b.push_back(0);
    b.push_back(file);
    b.push_back(channel);
    b.push_back(0x64);
    b.push_back(coding);
    for (std::size_t g = 0; g < groups; ++g) {
        std::uint8_t grp[128] = {};
        for (std::size_t u = 0; u < 8; ++u) {
            const auto param = static_cast<std::uint8_t>(((u % 4) << 4) | (4 + (g + u) % 9));
            grp[4 + u] = param;
            grp[u < 4 ? u : u + 4] = param;
        }
        for (std::size_t i = 16; i < 128; ++i) {
            const double x = std::sin(2 * std::numbers::pi * static_cast<double>(g * 112 + i) / 97.0);
            grp[i] = static_cast<std::uint8_t>(static_cast<int>(x * 7.0) & 0x0F) |
                     static_cast<std::uint8_t>((static_cast<int>(-x * 7.0) & 0x0F) << 4);
        }
        b.insert(b.end(), std::begin(grp), std::end(grp));
    }
}

}  // namespace

TW_FUZZ_SEEDS(xa_sector) {
    tw::fuzz_seeds::Seeds seeds;
    for (const std::uint8_t coding : {0x00, 0x01, 0x04, 0x05, 0x10, 0x11, 0x14, 0x15}) {
        Bytes b = setup(0x40, 2);
        sector(b, coding);
        sector(b, coding);
        b.push_back(6);
        sector(b, coding, 1, 1, 4);
        seeds.push_back({"coding-" + std::to_string(coding), b});
    }
    {
        Bytes b = setup(0x48, 2);
        sector(b, 0x00, 2, 3);  // filtered out
        sector(b, 0x00, 1, 1);
        sector(b, 0x00, 1, 0xFF);
        b.push_back(1);
        sector(b, 0x03);  // reserved: the stream stops
        sector(b, 0x00);
        b.push_back(7);
        b.push_back(1);
        sector(b, 0x01);
        seeds.push_back({"filter-and-reserved", b});
    }
    {
        Bytes b = setup(0x40, 2);
        b.insert(b.end(), {2, 0x40, 0x40, 0x40, 0x40});
        sector(b, 0x01);
        b.insert(b.end(), {2, 0xFF, 0x80, 0x10, 0x00});
        sector(b, 0x11);
        b.push_back(3);
        sector(b, 0x11);
        seeds.push_back({"volumes-mute", b});
    }
    {
        Bytes b = setup(0x40, 2);
        b.push_back(4);
        for (const std::uint32_t v : {0u, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0x12345678u, 0xFFFF0000u}) {
            tw::fuzz_seeds::put_u32le(b, v);
        }
        sector(b, 0x00);
        b.push_back(4);
        for (const std::uint32_t v : {1000u, 33u, 0x7FFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0x80000000u}) {
            tw::fuzz_seeds::put_u32le(b, v);
        }
        sector(b, 0x15);
        seeds.push_back({"loaded-state", b});
    }
    {
        Bytes b = setup(0x00, 8);
        b.insert(b.end(), {5, 2, 0x00, 0x10});  // pregap on into the audio track
        b.insert(b.end(), {2, 0x40, 0x20, 0x20, 0x40});
        b.insert(b.end(), {5, 5, 0x30, 0x00});
        b.insert(b.end(), {3, 5, 6, 0x50, 0x02});  // muted
        b.insert(b.end(), {5, 0, 0xFF, 0xFF});      // data track: stops
        seeds.push_back({"cdda", b});
    }
    return seeds;
}
