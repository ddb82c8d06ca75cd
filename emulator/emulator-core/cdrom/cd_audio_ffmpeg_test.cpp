// The XA-ADPCM decoder against an independent decoder: the test writes raw
// XA audio sectors to a file, decodes it with the system's
// `ffmpeg -f psxstr` and compares the frames before resampling.
//
// That decoder keeps an integer history and rounds its prediction, where
// the console keeps four fraction bits and rounds down, and it reads shift
// values 13-15 as 0 rather than 9. Units with filter 0 and shifts 0-12 use
// neither, so streams of them must match sample for sample (every shift,
// nibble placement and channel routing, mono and stereo, both rates); a
// tone coded with all four filters is compared by signal-to-noise ratio.
// The exact filter arithmetic is pinned by the unit tables.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "emulator-core/cdrom/cd_audio.hpp"
#include "emulator-core/testing/disc_fixtures.hpp"

namespace corvane {
namespace {

struct Stream {
    std::vector<RawSectorBytes> sectors;
};

RawSectorBytes header_sector(std::uint32_t n, std::uint8_t coding) {
    return testing::mode2_sector(150 + n, {}, 0x64, 1, 1, coding);
}

void set_param(RawSectorBytes& s, std::size_t g, std::size_t u, std::uint8_t v) {
    std::uint8_t* grp = s.data() + 24 + 128 * g;
    grp[4 + u] = v;
    grp[u < 4 ? u : u + 4] = v;
}

// Filter 0 units, random shifts 0..12 and random nibbles.
Stream random_filter0_stream(std::uint8_t coding, std::uint32_t sectors, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Stream st;
    for (std::uint32_t n = 0; n < sectors; ++n) {
        RawSectorBytes s = header_sector(n, coding);
        for (std::size_t g = 0; g < 18; ++g) {
            for (std::size_t u = 0; u < 8; ++u) {
                set_param(s, g, u, static_cast<std::uint8_t>(rng() % 13));
            }
            for (std::size_t b = 16; b < 128; ++b) {
                s[24 + 128 * g + b] = static_cast<std::uint8_t>(rng());
            }
        }
        st.sectors.push_back(s);
    }
    return st;
}

// A two-tone signal coded 4-bit mono, the units taking the four filters in
// turn, each with the shift whose decode (with the console's arithmetic) is
// closest.
Stream tone_stream(std::uint32_t sectors) {
    constexpr std::int32_t kK[4][2] = {{0, 0}, {60, 0}, {115, -52}, {98, -55}};
    Stream st;
    std::int64_t p1 = 0;
    std::int64_t p2 = 0;
    std::size_t t = 0;
    for (std::uint32_t n = 0; n < sectors; ++n) {
        RawSectorBytes s = header_sector(n, 0x00);
        for (std::size_t g = 0; g < 18; ++g) {
            for (std::size_t u = 0; u < 8; ++u, t += 28) {
                double best_err = std::numeric_limits<double>::max();
                std::uint8_t best_param = 0;
                std::array<std::uint8_t, 28> best_nibbles{};
                std::int64_t best_p1 = 0;
                std::int64_t best_p2 = 0;
                {
                    const std::uint8_t f = static_cast<std::uint8_t>((g * 8 + u) % 4);
                    for (std::uint8_t shift = 0; shift <= 12; ++shift) {
                        std::int64_t q1 = p1;
                        std::int64_t q2 = p2;
                        double err = 0;
                        std::array<std::uint8_t, 28> nib{};
                        for (std::size_t i = 0; i < 28; ++i) {
                            const double x = t + i;
                            const double want = 12000 * std::sin(2 * std::numbers::pi * 440 * x / 37800) +
                                                6000 * std::sin(2 * std::numbers::pi * 3000 * x / 37800);
                            const std::int64_t pred = (q1 * kK[f][0] * 16 + q2 * kK[f][1] * 16) >> 10;
                            const double ideal =
                                (want * 16 - static_cast<double>(pred)) / 16 * std::ldexp(1.0, shift) / 4096;
                            const int q = std::clamp(static_cast<int>(std::lround(ideal)), -8, 7);
                            const std::int64_t v = ((std::int64_t{q * 4096} >> shift) * 16) + pred;
                            const double out = static_cast<double>(std::clamp<std::int64_t>(v >> 4, -32768, 32767));
                            err += (out - want) * (out - want);
                            nib[i] = static_cast<std::uint8_t>(q & 15);
                            q2 = q1;
                            q1 = v;
                        }
                        if (err < best_err) {
                            best_err = err;
                            best_param = static_cast<std::uint8_t>(f << 4 | shift);
                            best_nibbles = nib;
                            best_p1 = q1;
                            best_p2 = q2;
                        }
                    }
                }
                set_param(s, g, u, best_param);
                for (std::size_t i = 0; i < 28; ++i) {
                    std::uint8_t& b = s[24 + 128 * g + 16 + 4 * i + u / 2];
                    b = static_cast<std::uint8_t>(b | (best_nibbles[i] << ((u & 1) * 4)));
                }
                p1 = best_p1;
                p2 = best_p2;
            }
        }
        st.sectors.push_back(s);
    }
    return st;
}

// Our frames before resampling, interleaved as ffmpeg writes them (one
// channel for mono).
std::vector<std::int16_t> ours(const Stream& st, const XaFormat& f) {
    AdpcmHistory l;
    AdpcmHistory r;
    std::vector<std::int16_t> out;
    std::array<SamplePair, kXaMaxSectorFrames> frames{};
    for (const RawSectorBytes& s : st.sectors) {
        const std::size_t n = xa_decode_frames(s, f, l, r, frames);
        for (std::size_t i = 0; i < n; ++i) {
            out.push_back(frames[i].left);
            if (f.stereo) {
                out.push_back(frames[i].right);
            }
        }
    }
    return out;
}

std::vector<std::int16_t> theirs(const testing::ScratchDir& dir, const Stream& st, const std::string& name) {
    const auto xa = dir.path / (name + ".xa");
    const auto raw = dir.path / (name + ".raw");
    {
        std::ofstream o(xa, std::ios::binary);
        for (const RawSectorBytes& s : st.sectors) {
            o.write(reinterpret_cast<const char*>(s.data()), static_cast<std::streamsize>(s.size()));
        }
    }
    // ffmpeg reports an I/O error at the end of a raw sector file; the
    // decoded samples are complete, so its exit status is not checked.
    const std::string cmd = "ffmpeg -v quiet -y -f psxstr -i '" + xa.string() + "' -f s16le -acodec pcm_s16le '" +
                            raw.string() + "'";
    (void)std::system(cmd.c_str());
    const auto bytes = testing::read_file_bytes(raw);
    std::vector<std::int16_t> out;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        out.push_back(static_cast<std::int16_t>(bytes[i] | (bytes[i + 1] << 8)));
    }
    return out;
}

bool have_ffmpeg() {
    return testing::tool_available("ffmpeg -hide_banner -demuxers 2>/dev/null | grep -q psxstr");
}

TEST(XaDecodeVsFfmpeg, Filter0StreamsMatchSampleForSample) {
    if (!have_ffmpeg()) {
        if (testing::ci_requires_tools()) {
            FAIL() << "ffmpeg is required under CI=true (tools/deps.sh lists it)";
        }
        GTEST_SKIP() << "ffmpeg with the psxstr demuxer not installed (tools/deps.sh lists it)";
    }
    const testing::ScratchDir dir("xa_ffmpeg");
    for (const std::uint8_t coding : {0x00, 0x01, 0x04, 0x05}) {
        const XaFormat f = *xa_format_from_coding(coding);
        const Stream st = random_filter0_stream(coding, 12, 1000 + coding);
        const auto a = ours(st, f);
        const auto b = theirs(dir, st, "coding" + std::to_string(coding));
        ASSERT_EQ(b.size(), a.size()) << "coding 0x" << std::hex << int{coding};
        std::size_t first_diff = a.size();
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (a[i] != b[i]) {
                first_diff = i;
                break;
            }
        }
        EXPECT_EQ(first_diff, a.size()) << "coding 0x" << std::hex << int{coding} << std::dec << ": sample "
                                        << first_diff << " ours " << (first_diff < a.size() ? a[first_diff] : 0)
                                        << " ffmpeg " << (first_diff < b.size() ? b[first_diff] : 0);
    }
}

TEST(XaDecodeVsFfmpeg, FilteredToneAgreesAbove60dB) {
    if (!have_ffmpeg()) {
        if (testing::ci_requires_tools()) {
            FAIL() << "ffmpeg is required under CI=true (tools/deps.sh lists it)";
        }
        GTEST_SKIP() << "ffmpeg with the psxstr demuxer not installed (tools/deps.sh lists it)";
    }
    const testing::ScratchDir dir("xa_ffmpeg_tone");
    const Stream st = tone_stream(10);
    const auto a = ours(st, XaFormat{false, 37800, 4});
    const auto b = theirs(dir, st, "tone");
    ASSERT_EQ(b.size(), a.size());
    double sig = 0;
    double noise = 0;
    int filters_used = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        sig += static_cast<double>(a[i]) * a[i];
        noise += static_cast<double>(a[i] - b[i]) * (a[i] - b[i]);
    }
    for (const RawSectorBytes& s : st.sectors) {
        for (std::size_t g = 0; g < 18; ++g) {
            for (std::size_t u = 0; u < 8; ++u) {
                filters_used |= 1 << ((s[24 + 128 * g + 4 + u] >> 4) & 3);
            }
        }
    }
    EXPECT_EQ(filters_used, 15) << "the tone uses every filter";
    const double snr = noise == 0 ? 200.0 : 10.0 * std::log10(sig / noise);
    EXPECT_GE(snr, 60.0);
    RecordProperty("snr_db", std::to_string(snr));
}

}  // namespace
}  // namespace corvane
