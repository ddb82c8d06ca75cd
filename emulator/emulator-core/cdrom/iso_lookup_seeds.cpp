// Seeds for the ISO lookup target: a 64-byte path, then the user data of a
// disc from the disc builder from its volume descriptor (sector 16) on. The
// target takes the path up to the first newline anywhere in the input, so
// each seed ends before the disc's first 0x0A byte.

#include <algorithm>

#include "fuzz_seeds.hpp"
#include "tw-core/testing/disc_builder.hpp"

namespace t = tw::core::testing;

tw::fuzz_seeds::Seeds tw_fuzz_seeds() {
    const auto disc = t::DiscBuilder()
                          .system_cnf("BOOT = cdrom:\\SLUS_008.10;1 TCB = 4 EVENT = 10 STACK = 801FFF00")
                          .iso_file("DATA/SUB/X.BIN", tw::core::Bytes(3000, 1))
                          .iso_file("README.TXT", tw::core::Bytes(100, 'r'))
                          .build();
    std::vector<std::uint8_t> user;
    for (std::uint32_t s = 16; s < disc.sectors; ++s) {
        const auto* p = disc.image->data() + std::size_t{s} * 2352 + 24;
        user.insert(user.end(), p, p + 2048);
    }
    user.erase(std::find(user.begin(), user.end(), std::uint8_t{'\n'}), user.end());
    tw::fuzz_seeds::Seeds seeds;
    for (const std::string path : {"\\DATA\\SUB\\X.BIN;1", "cdrom:\\README.TXT;1", "DATA/SUB/../SUB/X.BIN"}) {
        std::string head = path;
        head.resize(64, ' ');
        std::vector<std::uint8_t> input(head.begin(), head.end());
        input.insert(input.end(), user.begin(), user.end());
        seeds.push_back({"path-" + std::to_string(seeds.size()), input});
    }
    return seeds;
}
