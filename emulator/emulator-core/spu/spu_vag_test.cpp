// The ADPCM decoder against an independent decoder: tones are encoded into
// a mono VAG file, decoded here and by the system's ffmpeg, and compared.
// That decoder is not bit-exact to the console, so the comparison is by
// signal-to-noise ratio (its filter rounds differently, and the difference
// builds up through the filter memory); the exact checks are the unit
// tables.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "emulator-core/spu/spu.hpp"
#include "emulator-core/testing/disc_fixtures.hpp"

namespace corvane {
namespace {

// A sine tone runs through encode_adpcm, and the resulting 16-byte blocks go both to
// spu_decode_adpcm_block and, behind a hand-built header, through a file to the external tool. The
// two sample streams are then compared as signal power over difference power. Encoder and decoder
// both start from a zero two-sample history, and blocks must stay in order because each one
// predicts from the samples before it. The filter weights below are in 64ths, hence the shifts by
// 6.
constexpr std::int32_t kF[5][2] = {{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}};

// A small search encoder: per block, the filter and shift with the least
// squared error, simulated with the decoder's own arithmetic.
std::vector<std::uint8_t> encode_adpcm(const std::vector<std::int16_t>& pcm) {
    // Only whole blocks of 28 samples are encoded, so a shorter tail is dropped. The test passes
    // 28 * 400 samples and loses none.
    std::vector<std::uint8_t> out;
    std::int32_t old1 = 0;
    std::int32_t old2 = 0;
    for (std::size_t b = 0; b + 28 <= pcm.size(); b += 28) {
        double best_err = std::numeric_limits<double>::max();
        std::uint8_t best[16] = {};
        std::int32_t best_o1 = 0;
        std::int32_t best_o2 = 0;
        for (int f = 0; f < 5; ++f) {
            for (int shift = 0; shift <= 12; ++shift) {
                // Byte 0 holds the filter in the high nibble and the shift in the low one, so
                // filter 2 with shift 5 gives 0x25. Byte 1 stays zero and the 28 nibbles fill
                // bytes 2 to 15.
                std::uint8_t blk[16] = {static_cast<std::uint8_t>((f << 4) | shift), 0};
                std::int32_t o1 = old1;
                std::int32_t o2 = old2;
                double err = 0;
                for (int i = 0; i < 28; ++i) {
                    // Each product is shifted on its own, since rounding the sum once could give a
                    // different prediction.
                    const std::int32_t pred = ((o1 * kF[f][0]) >> 6) + ((o2 * kF[f][1]) >> 6);
                    // This inverts the decoding step below. A residual of 1000 at shift 3 gives
                    // 1.95, rounded to 2, which decodes to 8192 >> 3 = 1024, an error of 24.
                    const double want = (pcm[b + i] - pred) * std::ldexp(1.0, shift) / 4096.0;
                    int n = static_cast<int>(std::lround(want));
                    n = std::clamp(n, -8, 7);
                    // The nibble moves to the top of a 16-bit word so that its sign survives: -8
                    // becomes 0x8000, read as -32768 before the right shift.
                    const std::int32_t s = static_cast<std::int16_t>(static_cast<std::uint16_t>(n << 12)) >> shift;
                    const std::int32_t v = std::clamp(s + pred, -0x8000, 0x7FFF);
                    err += static_cast<double>(v - pcm[b + i]) * (v - pcm[b + i]);
                    // Even samples take the low nibble and odd samples the high one.
                    blk[2 + i / 2] = static_cast<std::uint8_t>(blk[2 + i / 2] | ((n & 0xF) << ((i & 1) * 4)));
                    o2 = o1;
                    o1 = v;
                }
                // The strict comparison keeps the first candidate on a tie, so silence ends up
                // with filter 0 and shift 0.
                if (err < best_err) {
                    best_err = err;
                    std::copy(std::begin(blk), std::end(blk), std::begin(best));
                    best_o1 = o1;
                    best_o2 = o2;
                }
            }
        }
        out.insert(out.end(), std::begin(best), std::end(best));
        // The next block continues from the winner's decoded samples, not from the source samples,
        // so quantisation error is accounted for and not left to drift.
        old1 = best_o1;
        old2 = best_o2;
    }
    return out;
}

// The caller must make sure that at + 3 is inside the vector, as nothing is checked or grown here.
void put_be32(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
    v[at] = static_cast<std::uint8_t>(x >> 24);
    v[at + 1] = static_cast<std::uint8_t>(x >> 16);
    v[at + 2] = static_cast<std::uint8_t>(x >> 8);
    v[at + 3] = static_cast<std::uint8_t>(x);
}

TEST(SpuAdpcmVsFfmpeg, TonesAgreeAbove45dB) {
    if (!testing::tool_available("ffmpeg -version >/dev/null 2>&1")) {
        if (testing::ci_requires_tools()) {
            FAIL() << "ffmpeg is required under CI=true (tools/deps.sh lists it)";
        }
        GTEST_SKIP() << "ffmpeg not installed (tools/deps.sh lists it)";
    }
    const testing::ScratchDir scratch("spu_vag");
    const auto& dir = scratch.path;
    for (const double freq : {220.0, 1000.0, 4410.0}) {
        std::vector<std::int16_t> pcm(28 * 400);
        for (std::size_t i = 0; i < pcm.size(); ++i) {
            // The 24000 peak leaves headroom below 32767 for prediction overshoot.
            pcm[i] = static_cast<std::int16_t>(std::lround(24000.0 * std::sin(2 * std::numbers::pi * freq * i / 44100.0)));
        }
        const auto adpcm = encode_adpcm(pcm);
        std::vector<std::uint8_t> header(48, 0);
        header[0] = 'V';
        header[1] = 'A';
        header[2] = 'G';
        header[3] = 'p';
        put_be32(header, 4, 0x20);
        put_be32(header, 12, static_cast<std::uint32_t>(adpcm.size()));
        put_be32(header, 16, 44100);
        const auto vag = dir / "tone.vag";
        const auto raw = dir / "tone.raw";
        {
            // The stream lives in its own scope so that it is flushed and closed before the
            // command reads the file.
            std::ofstream o(vag, std::ios::binary);
            o.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
            o.write(reinterpret_cast<const char*>(adpcm.data()), static_cast<std::streamsize>(adpcm.size()));
        }
        // Each frequency reuses the same two file names, so -y is needed to overwrite the previous
        // output without a prompt.
        const std::string cmd = "ffmpeg -v error -y -f vag -i '" + vag.string() + "' -f s16le -acodec pcm_s16le '" +
                                raw.string() + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        std::ifstream in(raw, std::ios::binary);
        std::vector<std::int16_t> theirs;
        for (char bytes[2]; in.read(bytes, 2);) {
            // The bytes go through uint8_t first, otherwise a low byte of 0x80 or more would
            // sign-extend and overwrite the high byte.
            theirs.push_back(static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[0]) |
                                                       (static_cast<std::uint8_t>(bytes[1]) << 8)));
        }
        std::vector<std::int32_t> ours;
        std::int32_t o1 = 0;
        std::int32_t o2 = 0;
        for (std::size_t b = 0; b < adpcm.size(); b += 16) {
            std::array<std::int32_t, 28> out{};
            spu_decode_adpcm_block(&adpcm[b], o1, o2, out);
            ours.insert(ours.end(), out.begin(), out.end());
        }
        // The other decoder may come up at most one block short: 11172 of 11200 samples still
        // pass.
        ASSERT_GE(theirs.size(), ours.size() - 28) << freq;
        const std::size_t n = std::min(theirs.size(), ours.size());
        double sig = 0;
        double noise = 0;
        for (std::size_t i = 0; i < n; ++i) {
            sig += static_cast<double>(ours[i]) * ours[i];
            noise += static_cast<double>(ours[i] - theirs[i]) * (ours[i] - theirs[i]);
        }
        // Identical output would divide by zero, so it counts as 200 dB. The 45 dB limit means
        // signal power about 31600 times the noise power.
        const double snr = noise == 0 ? 200.0 : 10.0 * std::log10(sig / noise);
        EXPECT_GE(snr, 45.0) << freq << " Hz";
    }
}

}  // namespace
}  // namespace corvane
