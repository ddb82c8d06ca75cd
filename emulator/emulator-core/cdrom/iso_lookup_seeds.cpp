// Seeds for the ISO lookup target: a path, then the user data of a disc from
// the disc builder from its volume descriptor (sector 16) to the end of the
// files the paths name.

#include <algorithm>

#include "emulator-core/testing/lookup_input.hpp"
#include "fuzz_seeds.hpp"
#include "tw-core/testing/disc_builder.hpp"

namespace t = tw::core::testing;

TW_FUZZ_SEEDS(iso_lookup) {
    const auto disc = t::DiscBuilder()
                          .system_cnf("BOOT = cdrom:\\SLUS_008.10;1 TCB = 4 EVENT = 10 STACK = 801FFF00")
                          .iso_file("DATA/SUB/X.BIN", tw::core::Bytes(3000, 1))
                          .iso_file("README.TXT", tw::core::Bytes(100, 'r'))
                          .build();
    // Up to the end of the last file the seeds look up: the folders come before it.
    std::uint32_t end = 17;
    for (const auto& [path, extent] : disc.iso_files) {
        if (path == "DATA/SUB/X.BIN" || path == "README.TXT" || path == "SYSTEM.CNF")
            end = std::max(end, extent.lba + extent.sectors);
    }
    std::vector<std::uint8_t> user;
    for (std::uint32_t s = 16; s < end; ++s) {
        const auto* p = disc.image->data() + std::size_t{s} * 2352 + 24;
        user.insert(user.end(), p, p + 2048);
    }
    tw::fuzz_seeds::Seeds seeds;
    for (const std::string path : {"\\DATA\\SUB\\X.BIN;1", "cdrom:\\README.TXT;1", "DATA/SUB/../SUB/X.BIN"}) {
        seeds.push_back({"path-" + std::to_string(seeds.size()), corvane::testing::make_lookup_input(path, user)});
    }
    return seeds;
}
