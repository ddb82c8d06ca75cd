// The drive's sound: the XA resampler, the XA-ADPCM decoder and its stream
// filter, the CD volume mix, the audio ring, CD-DA playback and the bus's
// move of the ring into the SPU.
#include "emulator-core/cdrom/cd_audio.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <set>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/bus/glue.hpp"
#include "emulator-core/cdrom/cdrom_internal.hpp"
#include "emulator-core/cdrom/xa_resampler.hpp"
#include "emulator-core/testing/disc_fixtures.hpp"

namespace corvane {
namespace {

// ---- Resampler ------------------------------------------------------------------

std::vector<SamplePair> push_all(XaResampler& r, const std::vector<SamplePair>& in) {
    std::vector<SamplePair> out;
    std::array<SamplePair, kXaResamplerFrames> burst{};
    for (const SamplePair p : in) {
        const std::size_t n = xa_resample_push(r, p.left, p.right, burst);
        out.insert(out.end(), burst.begin(), burst.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return out;
}

TEST(XaResampler, EveryPhaseSumsCloseToUnityGain) {
    // A mistyped coefficient shows in its row's sum.
    for (std::size_t p = 0; p < kZigzagPhases; ++p) {
        const int sum = std::accumulate(kZigzagTable[p].begin(), kZigzagTable[p].end(), 0);
        EXPECT_GE(sum, 29669) << "phase " << p;
        EXPECT_LE(sum, 29725) << "phase " << p;
    }
}

TEST(XaResampler, NothingForFivePushesThenSevenFromTheSixNewSamples) {
    // An impulse of 0x4000 at push j (1..6): after the sixth push it is the
    // (6 - j)-th newest sample, so phase p gives (0x4000 * Z[p][6 - j]) >> 15.
    for (int j = 1; j <= 6; ++j) {
        XaResampler r;
        std::vector<SamplePair> in(6);
        in[static_cast<std::size_t>(j - 1)] = SamplePair{0x4000, static_cast<std::int16_t>(-0x4000)};
        std::array<SamplePair, kXaResamplerFrames> burst{};
        for (int k = 0; k < 5; ++k) {
            EXPECT_EQ(xa_resample_push(r, in[static_cast<std::size_t>(k)].left, in[static_cast<std::size_t>(k)].right,
                                       burst),
                      0u);
        }
        ASSERT_EQ(xa_resample_push(r, in[5].left, in[5].right, burst), 7u);
        for (std::size_t p = 0; p < kZigzagPhases; ++p) {
            const std::int32_t z = kZigzagTable[p][static_cast<std::size_t>(6 - j)];
            EXPECT_EQ(burst[p].left, (0x4000 * z) >> 15) << "impulse at push " << j << " phase " << p;
            EXPECT_EQ(burst[p].right, (-0x4000 * z) >> 15) << "impulse at push " << j << " phase " << p;
        }
    }
}

TEST(XaResampler, ConstantInputSettlesAtAbout091) {
    for (const std::int16_t v : {std::int16_t{0x7FFF}, std::int16_t{-0x8000}}) {
        XaResampler r;
        const auto out = push_all(r, std::vector<SamplePair>(600, SamplePair{v, 0}));
        ASSERT_EQ(out.size(), 700u);
        std::int16_t lo = 0x7FFF;
        std::int16_t hi = -0x8000;
        for (std::size_t i = 70; i < out.size(); ++i) {  // past the first 29 inputs
            lo = std::min(lo, out[i].left);
            hi = std::max(hi, out[i].left);
            EXPECT_EQ(out[i].right, 0) << "right is filtered on its own";
        }
        if (v > 0) {
            EXPECT_EQ(lo, 29668);
            EXPECT_EQ(hi, 29724);
        } else {
            EXPECT_EQ(lo, -29725);
            EXPECT_EQ(hi, -29669);
        }
    }
}

TEST(XaResampler, OneSumOneShiftAndClamp) {
    // Per-term shifting would lose the fractions: 1 through the phase-2
    // centre tap (31033) and its neighbours sums above 2^15 only as a whole.
    XaResampler r;
    const auto out = push_all(r, std::vector<SamplePair>(60, SamplePair{1, 1}));
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back().left, 0);  // 29669..29725 >> 15 = 0
    XaResampler r2;
    const auto ones = push_all(r2, std::vector<SamplePair>(60, SamplePair{2, 2}));
    EXPECT_EQ(ones.back().left, 1);

    // A square wave at full scale overshoots the taps' positive sum: clamped.
    XaResampler r3;
    std::vector<SamplePair> square;
    for (int i = 0; i < 600; ++i) {
        const std::int16_t s = (i / 14) % 2 ? std::int16_t{0x7FFF} : std::int16_t{-0x8000};
        square.push_back({s, s});
    }
    const auto sq = push_all(r3, square);
    const auto [mn, mx] = std::minmax_element(sq.begin(), sq.end(),
                                              [](SamplePair a, SamplePair b) { return a.left < b.left; });
    EXPECT_GE(mn->left, -0x8000);
    EXPECT_LE(mx->left, 0x7FFF);
    EXPECT_TRUE(mx->left == 0x7FFF || mn->left == -0x8000) << "the square should reach a limit";
}

TEST(XaResampler, BurstsAreTheInterpolationOfTheRing) {
    // Random full-scale input: every burst equals zigzag_interpolate over the
    // rings as they stand after the sixth push.
    XaResampler r;
    std::uint32_t seed = 12345;
    std::array<SamplePair, kXaResamplerFrames> burst{};
    for (int i = 0; i < 6000; ++i) {
        seed = seed * 1103515245u + 12345u;
        const auto l = static_cast<std::int16_t>(seed >> 16);
        const auto rt = static_cast<std::int16_t>(seed >> 8);
        if (xa_resample_push(r, l, rt, burst) == 0) {
            continue;
        }
        for (std::size_t p = 0; p < kZigzagPhases; ++p) {
            ASSERT_EQ(burst[p].left, zigzag_interpolate(r.ring_left, r.ring_pos, p)) << i << " phase " << p;
            ASSERT_EQ(burst[p].right, zigzag_interpolate(r.ring_right, r.ring_pos, p)) << i << " phase " << p;
        }
    }
}

TEST(XaResampler, SixInSevenOutAndABadLoadedCountdown) {
    XaResampler r;
    EXPECT_EQ(push_all(r, std::vector<SamplePair>(6 * 50 + 5)).size(), 7u * 50);
    EXPECT_EQ(r.six_step, 1u);
    EXPECT_LT(r.ring_pos, 32u);
    // A countdown of 0 from a loaded state would otherwise wrap to 2^32 - 1.
    XaResampler loaded;
    loaded.six_step = 0;
    EXPECT_EQ(push_all(loaded, std::vector<SamplePair>(12)).size(), 14u);
}

// ---- XA sectors ---------------------------------------------------------------------

// An XA audio sector: sound-group parameters and samples set one by one.
struct XaSector {
    RawSectorBytes s;
    explicit XaSector(std::uint8_t coding, std::uint8_t file = 1, std::uint8_t channel = 1)
        : s(testing::mode2_sector(150 + 20, {}, 0x64, file, channel, coding)) {}
    std::uint8_t* group(std::size_t g) { return s.data() + 24 + 128 * g; }
    // Unit u's parameter; also in the copy places real sectors have.
    void param(std::size_t g, std::size_t u, std::uint8_t v) {
        group(g)[4 + u] = v;
        group(g)[u < 4 ? u : u + 4] = v;
    }
    void params_all(std::uint8_t v) {
        for (std::size_t g = 0; g < 18; ++g) {
            for (std::size_t u = 0; u < 8; ++u) {
                param(g, u, v);
            }
        }
    }
    void nibble(std::size_t g, std::size_t u, std::size_t i, std::uint8_t v) {
        std::uint8_t& b = group(g)[16 + 4 * i + u / 2];
        b = (u & 1) ? static_cast<std::uint8_t>((b & 0x0F) | (v << 4))
                    : static_cast<std::uint8_t>((b & 0xF0) | (v & 15));
    }
    void byte8(std::size_t g, std::size_t u, std::size_t i, std::uint8_t v) { group(g)[16 + 4 * i + u] = v; }
};

std::vector<SamplePair> decode(const XaSector& x, const XaFormat& f) {
    AdpcmHistory l;
    AdpcmHistory r;
    std::array<SamplePair, kXaMaxSectorFrames> out{};
    const std::size_t n = xa_decode_frames(x.s, f, l, r, out);
    return {out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n)};
}

TEST(XaDecode, FramesPerSectorByFormat) {
    struct Case {
        std::uint8_t coding;
        std::size_t decoded;  // frames before resampling
        std::size_t ring;     // 44.1 kHz frames in the drive's ring
    };
    // 37.8 kHz: n pushes; 18.9 kHz: 2n pushes; 7 frames per 6 pushes.
    for (const Case c : {Case{0x00, 4032, 4704}, Case{0x01, 2016, 2352}, Case{0x10, 2016, 2352},
                         Case{0x11, 1008, 1176}, Case{0x04, 4032, 9408}, Case{0x05, 2016, 4704},
                         Case{0x14, 2016, 4704}, Case{0x15, 1008, 2352}}) {
        const XaSector x(c.coding);
        const auto f = xa_format_from_coding(c.coding);
        ASSERT_TRUE(f) << int{c.coding};
        EXPECT_EQ(decode(x, *f).size(), c.decoded) << std::hex << int{c.coding};
        CdRom cd = new_cdrom();
        cd.mode = 0x40;
        cd.xa_stream_state = 1;
        xa_decode_sector(cd, x.s);
        EXPECT_EQ(cd.audio_samples.frames.size(), c.ring) << std::hex << int{c.coding};
        EXPECT_EQ(cd.xa_stream_state, 0);
    }
}

TEST(XaDecode, ShiftsAndFilters) {
    // Unit 0 of group 0 in 4-bit mono; four raw samples through one
    // parameter byte. Expected values worked by hand: v = ((s >> shift) << 4)
    // + ((p1 K0 16 + p2 K1 16) >> 10), output v >> 4, history unlimited.
    struct Case {
        std::uint8_t param;
        std::array<std::uint8_t, 4> nibbles;
        std::array<std::int16_t, 4> out;
    };
    const Case cases[] = {
        {0x00, {7, 8, 1, 15}, {0x7000, -0x8000, 0x1000, -0x1000}},  // filter 0, shift 0
        {0x04, {7, 8, 1, 15}, {0x0700, -0x0800, 0x0100, -0x0100}},  // shift 4
        {0x0C, {7, 8, 1, 15}, {7, -8, 1, -1}},                      // shift 12
        {0x0D, {7, 8, 1, 15}, {0x38, -0x40, 8, -8}},                // 13 acts as 9
        {0x0E, {7, 8, 1, 15}, {0x38, -0x40, 8, -8}},                // 14 acts as 9
        {0x0F, {7, 8, 1, 15}, {0x38, -0x40, 8, -8}},                // 15 acts as 9
        {0x10, {1, 0, 0, 0}, {4096, 3840, 3600, 3375}},             // filter 1 (60, 0)
        {0x20, {1, 0, 0, 0}, {4096, 7360, 9897, 11803}},            // filter 2 (115, -52)
        {0x30, {1, 0, 0, 0}, {4096, 6272, 6084, 3926}},             // filter 3 (98, -55)
        {0xF0, {1, 0, 0, 0}, {4096, 6272, 6084, 3926}},             // bits 6-7 ignored
        // The history keeps 4 fraction bits: 1 decays through 15/16 to 0
        // (an integer history rounding to nearest would repeat the 1).
        {0x1C, {1, 0, 0, 0}, {1, 0, 0, 0}},
        // Filter 2 drives past 16 bits: the output is limited, and the third
        // sample's products (1283072 * 1840) pass 2^31 without wrapping.
        {0x20, {7, 7, 7, 7}, {0x7000, 0x7FFF, 0x7FFF, 0x7FFF}},
        {0x20, {8, 8, 8, 8}, {-0x8000, -0x8000, -0x8000, -0x8000}},
    };
    for (const Case& c : cases) {
        XaSector x(0x00);
        x.param(0, 0, c.param);
        for (std::size_t i = 0; i < 4; ++i) {
            x.nibble(0, 0, i, c.nibbles[i]);
        }
        const auto out = decode(x, XaFormat{false, 37800, 4});
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(out[i].left, c.out[i]) << "param 0x" << std::hex << int{c.param} << " sample " << i;
            EXPECT_EQ(out[i].right, out[i].left);
        }
    }
}

TEST(XaDecode, SampleLayoutOfUnitsAndChannels) {
    // 4-bit: unit u, sample i is the low (even u) or high (odd u) nibble of
    // group byte 16 + 4i + u/2. 8-bit: byte 16 + 4i + u. Shift 12 (4-bit) or
    // 8 (8-bit) gives the raw value back.
    for (const bool eight : {false, true}) {
        for (const bool stereo : {false, true}) {
            XaSector x(static_cast<std::uint8_t>((eight ? 0x10 : 0) | (stereo ? 1 : 0)));
            const std::size_t units = eight ? 4 : 8;
            for (std::size_t g = 0; g < 18; ++g) {
                for (std::size_t u = 0; u < units; ++u) {
                    x.param(g, u, eight ? 0x08 : 0x0C);
                    for (std::size_t i = 0; i < 28; ++i) {
                        // A value that names group, unit and sample (mod 7).
                        const std::uint8_t v = static_cast<std::uint8_t>((g + 3 * u + i) % 7);
                        eight ? x.byte8(g, u, i, v) : x.nibble(g, u, i, v);
                    }
                }
            }
            const auto out = decode(x, XaFormat{stereo, 37800, static_cast<std::uint8_t>(eight ? 8 : 4)});
            std::size_t f = 0;
            for (std::size_t g = 0; g < 18; ++g) {
                for (std::size_t u = 0; u < units; u += stereo ? 2 : 1) {
                    for (std::size_t i = 0; i < 28; ++i, ++f) {
                        const std::int16_t l = static_cast<std::int16_t>((g + 3 * u + i) % 7);
                        const std::int16_t r = stereo ? static_cast<std::int16_t>((g + 3 * (u + 1) + i) % 7) : l;
                        ASSERT_EQ(out[f].left, l) << eight << stereo << " g" << g << " u" << u << " i" << i;
                        ASSERT_EQ(out[f].right, r) << eight << stereo << " g" << g << " u" << u << " i" << i;
                    }
                }
            }
            EXPECT_EQ(f, out.size());
        }
    }
}

TEST(XaDecode, StereoChannelsKeepTheirOwnHistory) {
    // Left units carry an impulse through filter 1; right units stay 0, and
    // the left decay carries over from group to group (and sector to sector).
    XaSector x(0x01);
    x.params_all(0x10);
    x.nibble(0, 0, 0, 1);
    AdpcmHistory l;
    AdpcmHistory r;
    std::array<SamplePair, kXaMaxSectorFrames> out{};
    ASSERT_EQ(xa_decode_frames(x.s, XaFormat{true, 37800, 4}, l, r, out), 2016u);
    for (std::size_t i = 0; i < 2016; ++i) {
        ASSERT_EQ(out[i].right, 0) << i;
    }
    EXPECT_EQ(out[0].left, 4096);
    EXPECT_EQ(out[1].left, 3840);
    EXPECT_GT(out[28].left, 0) << "group 0 unit 2 continues the left decay";
    EXPECT_EQ(r.most_recent, 0);
}

std::vector<SamplePair> ring_of(const CdRom& cd) { return cd.audio_samples.frames; }

TEST(XaPath, FilterFileAndChannel) {
    const XaSector a(0x00, 1, 2);
    const XaSector b(0x00, 3, 4);
    struct Case {
        const char* what;
        std::uint8_t mode;
        std::uint8_t state;
        const XaSector* sector;
        std::uint8_t want_file, want_channel;
        bool decoded;
    };
    const Case cases[] = {
        // A new read with the filter off takes the first sector's file and
        // channel, whatever Setfilter said.
        {"first sector sets the filter", 0x40, 1, &b, 3, 4, true},
        // After the first decoded sector another stream is skipped even with
        // the filter off.
        {"state 0, other stream", 0x40, 0, &b, 1, 2, false},
        {"state 0, same stream", 0x40, 0, &a, 1, 2, true},
        // With mode bit 3 the filter must match from the start.
        {"filter on, mismatch", 0x48, 1, &b, 1, 2, false},
        {"filter on, match", 0x48, 1, &a, 1, 2, true},
    };
    for (const Case& c : cases) {
        CdRom cd = new_cdrom();
        cd.mode = c.mode;
        cd.filter_file = 1;
        cd.filter_channel = 2;
        cd.xa_format = XaFormat{false, 37800, 4};
        cd.xa_stream_state = c.state;
        xa_decode_sector(cd, c.sector->s);
        EXPECT_EQ(cd.filter_file, c.want_file) << c.what;
        EXPECT_EQ(cd.filter_channel, c.want_channel) << c.what;
        EXPECT_EQ(!cd.audio_samples.frames.empty(), c.decoded) << c.what;
        EXPECT_EQ(cd.stats.xa_sectors_decoded, 1u) << c.what << ": every sector handed over counts";
    }
}

TEST(XaPath, SkippedSectors) {
    struct Case {
        const char* what;
        std::uint8_t coding;
        std::uint8_t channel;
        bool muted;
        std::uint8_t state;
        std::uint8_t state_after;
    };
    const Case cases[] = {
        {"channel 0xFF", 0x00, 0xFF, false, 1, 1},
        {"muted", 0x00, 1, true, 1, 1},
        {"stopped stream", 0x00, 1, false, 255, 255},
        {"reserved stereo field", 0x02, 1, false, 1, 255},
        {"reserved rate field", 0x08, 1, false, 1, 255},
        {"reserved bits field", 0x20, 1, false, 1, 255},
        {"reserved bits field 3", 0x30, 1, false, 1, 255},
    };
    for (const Case& c : cases) {
        CdRom cd = new_cdrom();
        cd.mode = 0x40;
        cd.muted = c.muted;
        cd.xa_stream_state = c.state;
        XaSector x(c.coding, 1, c.channel);
        x.params_all(0x00);
        x.nibble(0, 0, 0, 7);
        xa_decode_sector(cd, x.s);
        EXPECT_TRUE(cd.audio_samples.frames.empty()) << c.what;
        EXPECT_EQ(cd.xa_stream_state, c.state_after) << c.what;
    }
    // A stream stopped by a reserved coding stays off until a new read.
    CdRom cd = new_cdrom();
    cd.mode = 0x40;
    cd.xa_stream_state = 1;
    xa_decode_sector(cd, XaSector(0x03).s);
    xa_decode_sector(cd, XaSector(0x00).s);
    EXPECT_TRUE(cd.audio_samples.frames.empty());
    cd.xa_stream_state = 1;
    xa_decode_sector(cd, XaSector(0x00).s);
    EXPECT_EQ(cd.audio_samples.frames.size(), 4704u);
}

TEST(XaPath, FormatIsReadAtTheStartOfAStreamOnly) {
    CdRom cd = new_cdrom();
    cd.mode = 0x40;
    cd.xa_stream_state = 1;
    xa_decode_sector(cd, XaSector(0x11).s);  // 8-bit stereo: 1008 frames -> 1176
    EXPECT_EQ(cd.audio_samples.frames.size(), 1176u);
    // A change of coding in the middle of a read is not noticed.
    xa_decode_sector(cd, XaSector(0x00).s);
    EXPECT_EQ(cd.audio_samples.frames.size(), 2 * 1176u);
    ASSERT_TRUE(cd.xa_format);
    EXPECT_EQ(cd.xa_format->bits_per_sample, 8);
    EXPECT_TRUE(cd.xa_format->stereo);
}

TEST(XaPath, AFormatChangeClearsHistoryAndResampler) {
    XaSector loud(0x00);
    loud.params_all(0x00);
    for (std::size_t g = 0; g < 18; ++g) {
        for (std::size_t u = 0; u < 8; ++u) {
            for (std::size_t i = 0; i < 28; ++i) {
                loud.nibble(g, u, i, 7);
            }
        }
    }
    // Silent samples through filter 1: whatever history and resampler
    // samples are left from before decay audibly.
    XaSector quiet(0x00);
    quiet.params_all(0x10);
    XaSector quiet_stereo(0x01);
    quiet_stereo.params_all(0x10);
    struct Case {
        const char* what;
        const XaSector* second;
        bool silent;
    };
    for (const Case c : {Case{"same format on a new read carries on", &quiet, false},
                         Case{"a new format starts from silence", &quiet_stereo, true}}) {
        CdRom cd = new_cdrom();
        cd.mode = 0x40;
        cd.xa_stream_state = 1;
        xa_decode_sector(cd, loud.s);
        ASSERT_NE(cd.adpcm_history_left.most_recent, 0);
        cd.audio_samples.frames.clear();
        cd.xa_stream_state = 1;
        xa_decode_sector(cd, c.second->s);
        const auto f = ring_of(cd);
        ASSERT_FALSE(f.empty()) << c.what;
        EXPECT_EQ(std::all_of(f.begin(), f.end(), [](SamplePair p) { return p == SamplePair{}; }), c.silent)
            << c.what;
    }
}

TEST(XaPath, EighteenKilohertzIsDoubledWithTheAverage) {
    // 18.9 kHz sectors whose decoded frames are constant: each frame (L, R)
    // is pushed as ((L + prevL) >> 1, (R + prevR) >> 1) and then (L, R).
    // Two sectors of different values, so the first push of the second
    // averages with the last frame of the first, channel by channel.
    // Compared with pushing those frames into a resampler directly.
    struct Case {
        std::uint8_t coding;
        std::array<std::array<std::uint8_t, 2>, 2> nibbles;  // per sector: left, right units
    };
    for (const Case c : {Case{0x04, {{{1, 1}, {2, 2}}}}, Case{0x05, {{{1, 3}, {2, 5}}}}}) {
        const bool stereo = (c.coding & 1) != 0;
        CdRom cd = new_cdrom();
        cd.mode = 0x40;
        cd.xa_stream_state = 1;
        cd.xa_resampler.prev_sample = {0x40, 0x70};  // cleared by the format change
        std::vector<SamplePair> pushes;
        SamplePair prev{};
        for (const auto& [lv, rv] : c.nibbles) {
            XaSector x(c.coding);
            x.params_all(0x08);  // shift 8: nibble n gives n * 0x10
            for (std::size_t g = 0; g < 18; ++g) {
                for (std::size_t u = 0; u < 8; ++u) {
                    for (std::size_t i = 0; i < 28; ++i) {
                        x.nibble(g, u, i, stereo && (u & 1) ? rv : lv);
                    }
                }
            }
            xa_decode_sector(cd, x.s);
            const SamplePair f{static_cast<std::int16_t>(lv * 0x10), static_cast<std::int16_t>(rv * 0x10)};
            for (int i = 0; i < (stereo ? 2016 : 4032); ++i) {
                pushes.push_back({static_cast<std::int16_t>((f.left + prev.left) >> 1),
                                  static_cast<std::int16_t>((f.right + prev.right) >> 1)});
                pushes.push_back(f);
                prev = f;
            }
        }
        XaResampler r;
        EXPECT_EQ(ring_of(cd), push_all(r, pushes)) << std::hex << int{c.coding};
        EXPECT_EQ(cd.xa_resampler.prev_sample, (std::array<std::int16_t, 2>{prev.left, prev.right}));
    }
}

// Least-squares fit of a sine of angular step w (plus offset) to y; the
// ratio of the fitted signal to what is left, in dB, and the amplitude.
std::pair<double, double> sine_fit(const std::vector<double>& y, double w) {
    double ss = 0, sc = 0, cc = 0, s1 = 0, c1 = 0, ys = 0, yc = 0, y1 = 0;
    const double n = static_cast<double>(y.size());
    for (std::size_t i = 0; i < y.size(); ++i) {
        const double si = std::sin(w * static_cast<double>(i));
        const double ci = std::cos(w * static_cast<double>(i));
        ss += si * si, sc += si * ci, cc += ci * ci, s1 += si, c1 += ci;
        ys += y[i] * si, yc += y[i] * ci, y1 += y[i];
    }
    // Solve the 3x3 normal equations by Cramer's rule.
    const double m[3][3] = {{ss, sc, s1}, {sc, cc, c1}, {s1, c1, n}};
    const double r[3] = {ys, yc, y1};
    const auto det = [](const double a[3][3]) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    double x[3];
    for (int k = 0; k < 3; ++k) {
        double a[3][3];
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                a[i][j] = j == k ? r[i] : m[i][j];
            }
        }
        x[k] = det(a) / det(m);
    }
    double sig = 0;
    double res = 0;
    for (std::size_t i = 0; i < y.size(); ++i) {
        const double f = x[0] * std::sin(w * static_cast<double>(i)) + x[1] * std::cos(w * static_cast<double>(i)) + x[2];
        sig += f * f;
        res += (y[i] - f) * (y[i] - f);
    }
    return {10 * std::log10(sig / res), std::hypot(x[0], x[1])};
}

TEST(XaPath, ASineComesOutAt44100WithTheFilterGain) {
    // 8-bit mono sectors of a sine (step 256, so about 48 dB of quantisation
    // noise) through the whole path. At 44.1 kHz the output must be the same
    // sine at about 0.906 of its amplitude: resampling at the wrong ratio,
    // phases in the wrong order or taps on the wrong samples all leave a
    // large residue. 18.9 kHz input is doubled by averaging neighbours,
    // which costs a little even at 1 kHz.
    struct Case {
        std::uint8_t coding;
        double rate;
        double hz;
        double min_db;
    };
    for (const Case c : {Case{0x10, 37800, 1000, 40}, Case{0x10, 37800, 6000, 40}, Case{0x14, 18900, 1000, 33}}) {
        CdRom cd = new_cdrom();
        cd.mode = 0x40;
        cd.xa_stream_state = 1;
        for (std::size_t n = 0; n < 3; ++n) {
            XaSector x(c.coding);
            x.params_all(0x00);
            for (std::size_t g = 0; g < 18; ++g) {
                for (std::size_t u = 0; u < 4; ++u) {
                    for (std::size_t i = 0; i < 28; ++i) {
                        const double t = static_cast<double>(((n * 18 + g) * 4 + u) * 28 + i);
                        const long v = std::lround(100.0 * std::sin(2 * std::numbers::pi * c.hz * t / c.rate));
                        x.byte8(g, u, i, static_cast<std::uint8_t>(v));
                    }
                }
            }
            xa_decode_sector(cd, x.s);
        }
        const auto f = ring_of(cd);
        std::vector<double> y;
        for (std::size_t i = 200; i < f.size(); ++i) {
            y.push_back(f[i].left);
        }
        const auto [db, amplitude] = sine_fit(y, 2 * std::numbers::pi * c.hz / 44100);
        EXPECT_GE(db, c.min_db) << c.rate << " Hz input, " << c.hz << " Hz tone: " << db << " dB";
        EXPECT_NEAR(amplitude / 25600.0, 0.906, 0.015) << c.rate << " Hz input, " << c.hz << " Hz tone: " << db << " dB";
    }
}

TEST(XaPath, SectorsReachTheDecoderThroughTheSectorStep) {
    std::vector<std::uint8_t> iso(std::size_t{10} * 2048, 0);
    Disc disc = disc_from_sector_source(
        testing::memory_source(testing::raw_mode2_image(iso, testing::mode2(true, {2}))));
    CdRom cd = new_cdrom();
    cdrom_insert_disc(cd, std::move(disc));
    cd.mode = 0x40;
    cd.position = 2;
    cd.xa_stream_state = 1;
    EXPECT_FALSE(cdrom_detail::sector_step(cd));
    EXPECT_EQ(cd.stats.xa_sectors_seen, 1u);
    EXPECT_EQ(cd.stats.xa_sectors_decoded, 1u);
    EXPECT_EQ(cd.audio_samples.frames.size(), 4704u);  // the fixture's sectors are 4-bit mono 37.8 kHz
    EXPECT_EQ(cd.xa_submode_seen, 0x64);
}

// ---- Volume mix and ring -----------------------------------------------------------

TEST(CdVolumeMix, Cases) {
    struct Case {
        CdVolumes v;
        SamplePair in;
        SamplePair out;
    };
    const Case cases[] = {
        {{0x80, 0, 0, 0x80}, {1000, -2000}, {1000, -2000}},  // power-on: unchanged
        {{0x7C, 0, 0, 0x84}, {1000, -2000}, {1000, -2000}},  // inside 120..136: unchanged
        {{120, 0, 0, 136}, {1000, -2000}, {1000, -2000}},
        {{119, 0, 0, 0x80}, {1000, -2000}, {929, -2000}},    // just outside: mixed
        {{0x80, 0, 0, 137}, {1000, -2000}, {1000, -2141}},
        {{0x80, 1, 0, 0x80}, {1000, -2000}, {1000, -1993}},  // any cross term: mixed
        {{0x40, 0x40, 0x40, 0x40}, {1000, 3000}, {2000, 2500}},  // L' = (L + R) / 2, R' = (R + L') / 2
        {{0x40, 0x40, 0x40, 0x40}, {-1001, 0}, {-501, -251}},    // halves round down
        {{0, 0, 0, 0}, {1000, -2000}, {0, 0}},
        {{0xFF, 0, 0, 0xFF}, {30000, -30000}, {0x7FFF, -0x8000}},  // limited
        {{0, 0x80, 0x80, 0}, {1000, -2000}, {-2000, -2000}},       // swap-ish: R' uses the new left
        // The cross term takes the new left before it is limited: 65278,
        // not 32767, gives 32639 (16383 from the limited value).
        {{0xFF, 0x40, 0, 0}, {32767, 0}, {0x7FFF, 32639}},
    };
    for (const Case& c : cases) {
        std::array<SamplePair, 1> f{c.in};
        cd_volume_mix(c.v, f);
        EXPECT_EQ(f[0], c.out) << int{c.v.ll} << "," << int{c.v.lr} << "," << int{c.v.rl} << "," << int{c.v.rr}
                               << ": got " << f[0].left << "," << f[0].right;
    }
}

TEST(CdAudioRing, KeepsTheNewestSecond) {
    std::vector<SamplePair> a(44000);
    for (std::size_t i = 0; i < a.size(); ++i) {
        a[i].left = static_cast<std::int16_t>(i);
    }
    CdAudioRing ring;
    cd_audio_append(ring, a);
    cd_audio_append(ring, std::vector<SamplePair>(200, SamplePair{-1, -1}));
    ASSERT_EQ(ring.frames.size(), kCdAudioRingFrames);
    EXPECT_EQ(ring.frames.front().left, 100) << "the oldest 100 went first";
    EXPECT_EQ(ring.frames[43899].left, static_cast<std::int16_t>(43999));
    EXPECT_EQ(ring.frames.back().left, -1);
    // More than a second at once: only its newest 44,100 stay.
    std::vector<SamplePair> big(44101);
    big.front().left = 7;
    big[1].left = 8;
    cd_audio_append(ring, big);
    ASSERT_EQ(ring.frames.size(), kCdAudioRingFrames);
    EXPECT_EQ(ring.frames.front().left, 8);
    // The drive's ring never grows its storage once built.
    CdRom cd = new_cdrom();
    const auto cap = cd.audio_samples.frames.capacity();
    cd_audio_append(cd.audio_samples, a);
    cd_audio_append(cd.audio_samples, a);
    EXPECT_EQ(cd.audio_samples.frames.capacity(), cap);
}

// ---- CD-DA ------------------------------------------------------------------------------

// A source that is loading in the background: the sectors in `loading` are
// neither ready nor readable yet; those in `broken` are ready but fail to
// read. Counts its reads.
class LoadingSource : public SectorSource {
public:
    explicit LoadingSource(std::vector<std::uint8_t> bytes) : inner_(std::move(bytes)) {}
    [[nodiscard]] std::uint64_t length() const override { return inner_.length(); }
    [[nodiscard]] bool read(std::uint64_t offset, std::span<std::uint8_t> out) override {
        ++reads;
        for (std::uint64_t i = offset / kRawSectorBytes; i * kRawSectorBytes < offset + out.size(); ++i) {
            if (broken.contains(i)) {
                return false;
            }
        }
        return ready(offset, out.size()) && inner_.read(offset, out);
    }
    [[nodiscard]] bool ready(std::uint64_t offset, std::uint64_t count) override {
        for (std::uint64_t i = offset / kRawSectorBytes; i * kRawSectorBytes < offset + count; ++i) {
            if (loading.contains(i)) {
                return false;
            }
        }
        return true;
    }
    void prefetch(std::uint64_t, std::uint64_t) override {}

    std::set<std::uint64_t> loading;
    std::set<std::uint64_t> broken;
    std::uint64_t reads = 0;

private:
    MemorySectorSource inner_;
};

// A disc of a 4-sector data track 1 and an audio track 2 at LBA 6 with a
// 2-sector pregap (LBAs 4, 5) and 3 sectors (6, 7, 8). Audio frame f of
// LBA l holds left = 1000 l + f, right = -(1000 l + f). Pregap sectors hold
// left = right = 77.
struct CddaDisc {
    std::shared_ptr<LoadingSource> source;
    Disc disc;
    CddaDisc() {
        std::vector<std::uint8_t> bytes;
        for (std::uint32_t l = 0; l < 9; ++l) {
            RawSectorBytes s{};
            if (l < 4) {
                s = testing::mode2_sector(l + 150, {});
            } else {
                for (std::uint32_t f = 0; f < 588; ++f) {
                    const auto v = static_cast<std::int16_t>(l >= 6 ? 1000 * l + f : 77);
                    store_le16(&s[4 * f], static_cast<std::uint16_t>(v));
                    store_le16(&s[4 * f + 2], static_cast<std::uint16_t>(l >= 6 ? -v : v));
                }
            }
            bytes.insert(bytes.end(), s.begin(), s.end());
        }
        source = std::make_shared<LoadingSource>(std::move(bytes));
        disc.tracks.push_back(Track{source, 0, 4, 0, 0, 1, false});
        disc.tracks.push_back(Track{source, 6, 3, 2, 6, 2, true});
    }
};

CdRom playing_drive(const CddaDisc& d, std::uint32_t lba) {
    CdRom cd = new_cdrom();
    cdrom_insert_disc(cd, d.disc);
    cd.position = lba;
    cd.status_bits = 0x82;  // Play, motor
    return cd;
}

TEST(Cdda, PlaysFramesAcrossSectors) {
    const CddaDisc d;
    CdRom cd = playing_drive(d, 6);
    cdda_render(cd, 100);
    cdda_render(cd, 588);  // the rest of LBA 6 and 100 frames of LBA 7
    const auto f = ring_of(cd);
    ASSERT_EQ(f.size(), 688u);
    EXPECT_EQ(f[0], (SamplePair{6000, -6000}));
    EXPECT_EQ(f[587], (SamplePair{6587, -6587}));
    EXPECT_EQ(f[588], (SamplePair{7000, -7000}));
    EXPECT_EQ(f[687], (SamplePair{7099, -7099}));
    EXPECT_EQ(cd.position, 7u);
    EXPECT_EQ(cd.cdda_frame_offset, 100u);
    EXPECT_EQ(cd.stats.cdda_sectors, 1u);
    EXPECT_EQ(cd.status_bits & 0x80, 0x80);
}

TEST(Cdda, VolumesApply) {
    const CddaDisc d;
    CdRom cd = playing_drive(d, 6);
    cd.volume_left_to_left = 0x40;
    cd.volume_right_to_right = 0x40;
    cdda_render(cd, 2);
    EXPECT_EQ(ring_of(cd)[1], (SamplePair{3000, -3001}));
}

TEST(Cdda, MutedPlayStillMovesOn) {
    const CddaDisc d;
    CdRom cd = playing_drive(d, 6);
    cd.muted = true;
    cdda_render(cd, 588 + 10);
    EXPECT_TRUE(cd.audio_samples.frames.empty());
    EXPECT_EQ(cd.position, 7u);
    EXPECT_EQ(cd.cdda_frame_offset, 10u);
}

TEST(Cdda, StopsWhereNothingCanBePlayed) {
    struct Case {
        const char* what;
        std::uint32_t lba;
        bool disc;
        std::size_t frames;  // played before the stop
    };
    const Case cases[] = {
        {"data track", 2, true, 0},
        {"no disc record", 6, false, 0},
        {"past the last track", 8, true, 588},  // LBA 8 plays, LBA 9 lies in no track
    };
    for (const Case& c : cases) {
        const CddaDisc d;
        CdRom cd = playing_drive(d, c.lba);
        if (!c.disc) {
            cdrom_insert_disc(cd, std::nullopt);
            cd.status_bits = 0x82;
        }
        cd.play_start_at = 5;  // disarmed by the stop
        cdda_render(cd, 2000);
        EXPECT_EQ(cd.audio_samples.frames.size(), c.frames) << c.what;
        EXPECT_EQ(cd.status_bits & 0xC0, 0) << c.what;
        EXPECT_FALSE(cd.play_start_at) << c.what;
        EXPECT_EQ(cd.cdda_frame_offset, 0u) << c.what;
    }
}

TEST(Cdda, PregapPlaysTheRawSector) {
    const CddaDisc d;
    CdRom cd = playing_drive(d, 4);
    cdda_render(cd, 3 * 588);
    const auto f = ring_of(cd);
    ASSERT_EQ(f.size(), 3 * 588u);
    EXPECT_EQ(f[0], (SamplePair{77, 77}));
    EXPECT_EQ(f[2 * 588 - 1], (SamplePair{77, 77}));
    EXPECT_EQ(f[2 * 588], (SamplePair{6000, -6000}));
    EXPECT_EQ(cd.position, 7u);
}

TEST(Cdda, FailedReads) {
    // A ready sector that fails to read: in the track it stops playback; in
    // the pregap it plays as silence (and is not counted as not ready).
    struct Case {
        const char* what;
        std::uint32_t lba;
        std::uint64_t broken;  // source sector
        std::size_t frames;    // in the ring after the render
        bool playing;
    };
    const Case cases[] = {
        {"after the pregap", 7, 7, 0, false},
        {"in the pregap", 5, 5, 2 * 588, true},
    };
    for (const Case& c : cases) {
        CddaDisc d;
        d.source->broken = {c.broken};
        CdRom cd = playing_drive(d, c.lba);
        cdda_render(cd, 2 * 588);
        const auto f = ring_of(cd);
        ASSERT_EQ(f.size(), c.frames) << c.what;
        EXPECT_EQ((cd.status_bits & 0x80) != 0, c.playing) << c.what;
        EXPECT_EQ(cd.stats.cdda_unreadable, 0u) << c.what;
        if (c.playing) {
            EXPECT_TRUE(std::all_of(f.begin(), f.begin() + 588, [](SamplePair p) { return p == SamplePair{}; }))
                << c.what;
            EXPECT_EQ(f[588], (SamplePair{6000, -6000})) << c.what;
            EXPECT_EQ(cd.position, c.lba + 2) << c.what;
        } else {
            EXPECT_EQ(cd.position, c.lba) << c.what;
        }
    }
}

TEST(Cdda, NotReadySectorsPlaySilenceAndAreCounted) {
    CddaDisc d;
    d.source->loading = {7};  // LBA 7 (source sector 7)
    CdRom cd = playing_drive(d, 7);
    cdda_render(cd, 300);
    cdda_render(cd, 300);
    const auto f = ring_of(cd);
    ASSERT_EQ(f.size(), 600u);
    EXPECT_TRUE(std::all_of(f.begin(), f.begin() + 588, [](SamplePair p) { return p == SamplePair{}; }));
    EXPECT_EQ(f[588], (SamplePair{8000, -8000}));
    EXPECT_EQ(cd.stats.cdda_unreadable, 2u);
    EXPECT_EQ(cd.position, 8u);
}

TEST(Cdda, TheCachedSectorIsReadOnceAndDroppedByAnInsert) {
    const CddaDisc d;
    CdRom cd = playing_drive(d, 6);
    for (int i = 0; i < 500; ++i) {
        cdda_render(cd, 1);
    }
    EXPECT_EQ(d.source->reads, 1u);
    ASSERT_TRUE(cd.cdda_sector_lba);
    cdrom_insert_disc(cd, d.disc);
    EXPECT_FALSE(cd.cdda_sector_lba);
}

TEST(Cdda, TheBusFeedsTheRingToTheSpuBeforeItsSamples) {
    const CddaDisc d;
    Bus bus = new_bus();
    cdrom_insert_disc(bus.cdrom, d.disc);
    bus.cdrom.position = 6;
    bus.cdrom.status_bits = 0x82;
    spu_run_samples(bus, 10);
    EXPECT_TRUE(bus.cdrom.audio_samples.frames.empty());
    EXPECT_EQ(bus.cdrom.cdda_frame_offset, 10u);
    // Each of the 10 samples took one frame: the last one is frame 9.
    EXPECT_EQ(bus.spu.cd_last, (SamplePair{6009, -6009}));
    EXPECT_TRUE(bus.spu.cd_queue.empty());
    // Without Play only waiting XA frames move.
    bus.cdrom.status_bits = 0x02;
    std::vector<SamplePair> xa(50, SamplePair{5, 6});
    cd_audio_append(bus.cdrom.audio_samples, xa);
    spu_run_samples(bus, 1);
    EXPECT_EQ(bus.cdrom.cdda_frame_offset, 10u);
    EXPECT_EQ(bus.spu.cd_queue.size(), 49u);
    EXPECT_EQ(bus.spu.cd_last, (SamplePair{5, 6}));
}

TEST(Cdda, APlayCommandIsHeardWhenItsSeekEnds) {
    // Play track 2 through the registers; once the play timer sets Play the
    // bus's sample runs render from the track's start.
    const CddaDisc d;
    Bus bus = new_bus();
    CdRom& cd = bus.cdrom;
    cdrom_insert_disc(cd, d.disc);
    cdrom_write_byte(cd, kCdromBase, 0, 0);
    cdrom_write_byte(cd, kCdromBase + 2, 0x02, 0);
    cdrom_write_byte(cd, kCdromBase + 1, 0x03, 0);
    spu_run_samples(bus, 100);
    EXPECT_TRUE(cd.audio_samples.frames.empty());
    EXPECT_EQ(cd.cdda_frame_offset, 0u) << "nothing plays during the seek";
    for (int i = 0; i < 100 && !(cd.status_bits & 0x80); ++i) {
        (void)cdrom_service(cd, cd.next_event + 1);
    }
    ASSERT_TRUE(cd.status_bits & 0x80);
    EXPECT_EQ(cd.position, 6u);
    spu_run_samples(bus, 589);
    EXPECT_EQ(bus.spu.cd_last, (SamplePair{7000, -7000}));
    EXPECT_EQ(cd.position, 7u);
}

}  // namespace
}  // namespace corvane
