// A guest program draws every primitive family through DMA linked lists and
// checks VRAM read back through the GPU; the regions it drew are written as
// PNG pictures under the build folder for a person to look at.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "harness/guest_harness.hpp"

namespace corvane::testing {
namespace {

// ---- A minimal PNG writer: RGB, 8 bits, stored (uncompressed) deflate. ----

std::uint32_t crc32(const std::uint8_t* data, std::size_t n, std::uint32_t crc = 0) {
    // The table for the reflected CRC-32 is built once, on the first call: entry i is the byte i
    // after eight shift steps, with the polynomial mixed in whenever the bit shifted out is 1.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[i] = c;
        }
        return t;
    }();
    // The value is inverted on entry and again on return, so an earlier result can be passed as
    // crc to carry on over more data; the default 0 starts afresh.
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) {
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

// PNG stores its integers most significant byte first, and so does the zlib checksum.
void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) {
        out.push_back(static_cast<std::uint8_t>(v >> s));
    }
}

// The length counts the body alone, while the CRC covers the type and the body. The type must have
// at least four characters, since exactly four are copied.
void put_chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& body) {
    put_be32(out, static_cast<std::uint32_t>(body.size()));
    std::vector<std::uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    out.insert(out.end(), typed.begin(), typed.end());
    put_be32(out, crc32(typed.data(), typed.size()));
}

// Builds the whole picture in memory: filtered rows, then a zlib stream around them, then the
// three chunks. rgb must hold at least width * height * 3 bytes, row by row from the top, because
// the row copies do not check its size.
std::vector<std::uint8_t> encode_png(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgb) {
    std::vector<std::uint8_t> raw;
    for (std::uint32_t y = 0; y < height; ++y) {
        raw.push_back(0);  // no filter
        raw.insert(raw.end(), rgb.begin() + std::ptrdiff_t(y) * width * 3, rgb.begin() + std::ptrdiff_t(y + 1) * width * 3);
    }
    std::vector<std::uint8_t> z = {0x78, 0x01};
    // The Adler-32 sums run over the uncompressed rows, filter bytes included, and not over the
    // block headers added below.
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    // A stored block has a 16-bit length, so 70,000 bytes would go out as blocks of 65,535 and
    // 4,465. The pos == 0 test lets empty data through once, because the stream still needs a
    // final block.
    for (std::size_t pos = 0; pos < raw.size() || pos == 0;) {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
        const bool last = pos + n == raw.size();
        z.push_back(last ? 1 : 0);
        // The length goes low byte first, followed by its complement, which decoders compare with
        // it.
        z.push_back(static_cast<std::uint8_t>(n));
        z.push_back(static_cast<std::uint8_t>(n >> 8));
        z.push_back(static_cast<std::uint8_t>(~n));
        z.push_back(static_cast<std::uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + std::ptrdiff_t(pos), raw.begin() + std::ptrdiff_t(pos + n));
        pos += n;
        if (last) {
            break;
        }
    }
    put_be32(z, (b << 16) | a);
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<std::uint8_t> ihdr;
    put_be32(ihdr, width);
    put_be32(ihdr, height);
    // 8 bits a channel, colour type 2 (RGB), then the standard compression and filter methods and
    // no interlacing.
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    put_chunk(png, "IHDR", ihdr);
    put_chunk(png, "IDAT", z);
    put_chunk(png, "IEND", {});
    return png;
}

// Repeating the top bits at the bottom spreads 0 to 31 over the full range: 31 gives 248 + 7 =
// 255, and 16 gives 128 + 4 = 132.
std::uint8_t expand5(std::uint32_t c) { return static_cast<std::uint8_t>(c * 8 + (c >> 2)); }

// Red sits in the lowest five bits, then green, then blue; bit 15 is left out of the picture. The
// stream creates no folders, so the path's folder must exist before the call.
void write_vram_picture(const Gpu& gpu, const std::filesystem::path& path, std::uint32_t x0, std::uint32_t y0,
                        std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> rgb;
    rgb.reserve(std::size_t(w) * h * 3);
    for (std::uint32_t y = y0; y < y0 + h; ++y) {
        for (std::uint32_t x = x0; x < x0 + w; ++x) {
            const std::uint16_t p = gpu.vram.at(x, y);
            rgb.push_back(expand5(p & 0x1F));
            rgb.push_back(expand5((p >> 5) & 0x1F));
            rgb.push_back(expand5((p >> 10) & 0x1F));
        }
    }
    const std::vector<std::uint8_t> png = encode_png(w, h, rgb);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

TEST(GpuPng, EncoderFraming) {
    const std::vector<std::uint8_t> png = encode_png(1, 1, {1, 2, 3});
    // The 8-byte signature and an IHDR chunk of 4 + 4 + 13 + 4 = 25 bytes; the reads below reach
    // index 32.
    ASSERT_GT(png.size(), 8u + 25u);
    EXPECT_EQ(png[1], 'P');
    // The IHDR chunk's CRC over its type and body.
    const std::uint32_t stored = (std::uint32_t{png[29]} << 24) | (std::uint32_t{png[30]} << 16) |
                                 (std::uint32_t{png[31]} << 8) | png[32];
    // The type starts at 12, after the signature and the length, and 4 + 13 = 17 bytes bring it to
    // the stored CRC at 29.
    EXPECT_EQ(stored, crc32(png.data() + 12, 17));
    const char check[] = "123456789";
    // The published check value of CRC-32, which tests the table apart from the encoder.
    EXPECT_EQ(crc32(reinterpret_cast<const std::uint8_t*>(check), 9), 0xCBF43926u);
}

// ---- The guest program ----------------------------------------------------

class GpuGuest : public ::testing::TestWithParam<bool> {
protected:
    // Runs the named guest program to its end on `m`, with the GPU's FIFO
    // model as the parameter says; skips without the cross toolchain.
    void run_guest(GuestMachine& m, const char* name) {
        const auto dir = guest_program_dir();
        if (!dir) {
            // The skip and the ASSERT lines return from this helper only, so each test must look
            // at HasFatalFailure and IsSkipped before it reads results.
            GTEST_SKIP() << "guest programs were not built (no mipsel toolchain)";
        }
        auto image = read_file(*dir / (std::string(name) + ".exe"));
        ASSERT_TRUE(image) << image.error();
        // Set before the program runs, so its whole run uses one model.
        m.bus.gpu.fifo_model = GetParam();
        ASSERT_TRUE(load_psx_exe(m, *image));
        const RunResult r = run_frames_to_done(m, 120);
        ASSERT_TRUE(r.error.empty()) << r.error;
        ASSERT_TRUE(r.finished) << "program did not finish";
    }
};

TEST_P(GpuGuest, DrawsThroughDmaListsAndReadsBack) {
    GuestMachine m = make_machine();
    run_guest(m, "gpu_dma_draw");
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    // The other results are gathered only to be printed when the check on result 0 fails.
    std::string values;
    for (std::uint16_t id : {1, 2, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 30, 31}) {
        char buf[48];
        std::snprintf(buf, sizeof buf, " %u=0x%x", id, result(m, id));
        values += buf;
    }
    EXPECT_EQ(result(m, 0), 0u) << "last failing check " << result(m, 250) << ":" << values;

    // Only the run with the FIFO model writes pictures, so the two instances do not write the same
    // files.
    if (GetParam()) {
        // The folder can be dereferenced here, because run_guest would have skipped without it.
        const std::filesystem::path out = *guest_program_dir() / ".." / "pictures";
        std::filesystem::create_directories(out);
        struct Region {
            const char* name;
            std::uint32_t x, y, w, h;
        };
        for (const Region& reg : {Region{"gpu_fills.png", 0, 0, 128, 128}, Region{"gpu_polygons.png", 128, 0, 128, 128},
                                  Region{"gpu_lines.png", 256, 0, 128, 128},
                                  Region{"gpu_rectangles.png", 384, 0, 128, 128},
                                  Region{"gpu_copies_uploads.png", 512, 0, 160, 64}}) {
            write_vram_picture(m.bus.gpu, out / reg.name, reg.x, reg.y, reg.w, reg.h);
            EXPECT_TRUE(std::filesystem::exists(out / reg.name));
        }
    }
}

// Bit 26 while an image load waits for its words: after part of it by
// stores, a DMA transfer that sent fewer words than it holds (at once and
// 20,000 cycles later) and one that sent all of them.
TEST_P(GpuGuest, AnImageLoadWaitingForWordsTakesNoCommand) {
    GuestMachine m = make_machine();
    run_guest(m, "gpu_load_ready");
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    // Result 0 is the program's overall verdict, so the reads are numbered from 1 and read n is
    // compared with entry n - 1.
    const std::uint32_t expected[] = {1, 0, 1, 0, 0, 1, 1};
    for (std::uint16_t id = 1; id <= 7; ++id) {
        EXPECT_EQ(result(m, id), expected[id - 1]) << "read " << id;
    }
    EXPECT_EQ(result(m, 0), 0u);
}

// Runs every GpuGuest test twice, and the name function makes the model visible in the test's
// name.
INSTANTIATE_TEST_SUITE_P(FifoModel, GpuGuest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Fifo" : "Direct"; });

}  // namespace
}  // namespace corvane::testing
