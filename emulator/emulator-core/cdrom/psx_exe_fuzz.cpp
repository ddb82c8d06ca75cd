// The PS-X EXE parser on arbitrary bytes: it either refuses or returns a text
// of exactly t_size bytes whose head is the image's body. An input whose
// first byte is odd gets the magic and at least the 2048-byte header, so the
// size rules are reached without a seed corpus.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "emulator-core/cdrom/disc.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> image(data, data + size);
    if (size > 0 && (data[0] & 1)) {
        image.resize(std::max<std::size_t>(size, 2048));
        std::memcpy(image.data(), "PS-X EXE", 8);
        // Keep t_size near the body so both sides of the rules are met.
        if (size >= 0x20) {
            std::uint32_t t = (static_cast<std::uint32_t>(data[0x1C]) | (static_cast<std::uint32_t>(data[0x1D]) << 8)) * 4;
            std::memcpy(image.data() + 0x1C, &t, 4);
        }
    }
    const auto r = corvane::parse_psx_exe(image);
    if (r) {
        std::uint32_t t_size = 0;
        std::memcpy(&t_size, image.data() + 0x1C, 4);
        if (r->text.size() != t_size) {
            std::abort();
        }
        const std::size_t body = image.size() - 2048;
        const std::size_t n = std::min<std::size_t>(body, t_size);
        if (n != 0 && std::memcmp(r->text.data(), image.data() + 2048, n) != 0) {
            std::abort();
        }
        if (!std::all_of(r->text.begin() + static_cast<std::ptrdiff_t>(n), r->text.end(),
                         [](std::uint8_t b) { return b == 0; })) {
            std::abort();
        }
    }
    return 0;
}
