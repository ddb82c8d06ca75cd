// Wraps a flat guest binary into a PS-X EXE image:
//   emu_make_exe <in.bin> <out.exe> <load address> <entry> <stack top>
// The header is 2 KiB; the payload is padded to a multiple of 2 KiB.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>
#include "tw-core/testing/helper_options.hpp"

namespace {

// Writes v at offset `at`, low byte first whatever the host's byte order: 0x80010000 becomes 00 00
// 01 80. It doesn't grow b, which must already hold at + 4 bytes.
void put32(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<unsigned char>(v >> (8 * i));
    }
}

}  // namespace

int main(int argc, char** argv) {
    static constexpr std::string_view kUsage = "emu_make_exe <in.bin> <out.exe> <load> <entry> <stack>";
    // This comes before the argument count check, so a call it answers itself ends with its own
    // status, not the usage error.
    if (auto done = tw::core::testing::check_helper_options(argc, argv, {kUsage, {}, {}})) return *done;
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s\n", kUsage.data());
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<unsigned char> payload((std::istreambuf_iterator<char>(in)), {});
    // Adding 0x7FF and clearing the low 11 bits rounds up: 5,000 becomes 6,144, while 4,096 and 0
    // stay as they are.
    const std::size_t padded = (payload.size() + 0x7FF) & ~std::size_t{0x7FF};
    payload.resize(padded, 0);
    std::vector<unsigned char> image(0x800, 0);
    std::memcpy(image.data(), "PS-X EXE", 8);
    // Base 0 lets the prefix choose the radix, so 0x80010000 and plain decimal both work, but a
    // leading 0 means octal.
    const auto load = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 0));
    const auto entry = static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 0));
    const auto stack = static_cast<std::uint32_t>(std::strtoul(argv[5], nullptr, 0));
    put32(image, 0x10, entry);
    put32(image, 0x18, load);
    // The size field counts the zero padding too, matching the bytes appended after the header.
    put32(image, 0x1C, static_cast<std::uint32_t>(padded));
    put32(image, 0x30, stack);
    image.insert(image.end(), payload.begin(), payload.end());
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    // A failed open also leaves the stream in a failed state, so this covers it too.
    return out ? 0 : 1;
}
