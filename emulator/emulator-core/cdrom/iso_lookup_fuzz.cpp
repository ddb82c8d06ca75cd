// The disc file lookup over arbitrary sectors: a path and the 2048-byte user
// data of the disc's sectors (the volume descriptor at 16), split as
// lookup_input.hpp says. Lookups and extent reads must end with a value,
// never read out of bounds or allocate past the disc.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "emulator-core/cdrom/disc_files.hpp"
#include "emulator-core/testing/disc_fixtures.hpp"
#include "emulator-core/testing/lookup_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [path, user] = corvane::testing::split_lookup_input(std::span(data, size));
    // Put the bytes where a volume descriptor is looked for.
    std::vector<std::uint8_t> sectors(16 * 2048, 0);
    sectors.insert(sectors.end(), user.begin(), user.end());
    const corvane::Disc disc = corvane::disc_from_sector_source(corvane::testing::memory_source(
        corvane::testing::raw_mode2_image(sectors, corvane::testing::mode2((size & 1) != 0))));
    for (const std::string_view p : {path, std::string_view("SYSTEM.CNF;1"), std::string_view("A\\B\\C")}) {
        const auto r = corvane::find_disc_file(disc, p);
        if (r) {
            const auto bytes = corvane::read_extent(disc, r->lba, r->size);
            if (bytes && bytes->size() != r->size) {
                std::abort();
            }
        } else {
            (void)corvane::boot_error_debug(r.error());
        }
    }
    (void)corvane::normalise_disc_path(path);
    return 0;
}
