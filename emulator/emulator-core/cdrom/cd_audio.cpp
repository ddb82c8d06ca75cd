/*
 * Turns CD sectors into 16-bit stereo frames in the drive's audio ring, by two routes. An XA
 * sector goes through the filter checks in xa_decode_sector, ADPCM decoding and the resampler;
 * cdda_render instead copies PCM frames straight from sectors and moves the play position itself.
 * Both routes then apply the CD volume matrix in place and append to the same ring, which drops
 * its oldest frames when full. ADPCM histories, resampler, stream format and partly played sector
 * all live in CdRom, so sound continues smoothly from one call to the next.
 */
#include "emulator-core/cdrom/cd_audio.hpp"

#include <algorithm>
#include <cstdint>

#include "emulator-core/cdrom/cdrom_internal.hpp"
#include "emulator-core/cdrom/xa_resampler.hpp"

namespace corvane {

namespace {

// Weights of the previous and the second previous sample, in 64ths: 60 stands for 60/64.
constexpr std::int32_t kXaFilters[4][2] = {{0, 0}, {60, 0}, {115, -52}, {98, -55}};

std::int16_t limit16(std::int32_t v) noexcept { return static_cast<std::int16_t>(std::clamp(v, -0x8000, 0x7FFF)); }

// Decodes the 28 samples of one sound unit. `sample16(i)` gives the i-th raw
// sample in the top bits of a 16-bit word. The history keeps 4 fraction bits
// and is not limited, so an overdriven stream (full-scale samples through
// filter 2 reach it within three samples) takes the products past 2^31: they
// are formed in 64 bits, which gives the 32-bit results wherever those do
// not overflow and a limited output instead of a wrapped click where they
// would. The history itself stays inside 32 bits.
template <typename Sample>
void decode_unit(std::uint8_t param, AdpcmHistory& h, Sample sample16, std::array<std::int16_t, 28>& out) noexcept {
    std::uint32_t shift = param & 15u;
    // Shifts 13 to 15 are decoded as 9.
    if (shift > 12) {
        shift = 9;
    }
    // The two-bit mask keeps the index inside the four-row table whatever the upper parameter bits
    // hold.
    const auto& k = kXaFilters[(param >> 4) & 3];
    const std::int64_t k0 = k[0] * 16;
    const std::int64_t k1 = k[1] * 16;
    std::int64_t p1 = h.most_recent;
    std::int64_t p2 = h.one_before;
    for (std::size_t i = 0; i < 28; ++i) {
        const std::int64_t raw = sample16(i);
        // The weights were multiplied by 16, so the shift by 10 divides by 64 overall. With param
        // 0x12 (shift 2, filter 1), raw 4096 and a previous value of 1600: 1024 * 16 + 1500 =
        // 17884, and the output is 17884 >> 4 = 1117.
        const std::int64_t v = std::clamp<std::int64_t>(((raw >> shift) * 16) + ((p1 * k0 + p2 * k1) >> 10),
                                                        INT32_MIN, INT32_MAX);
        out[i] = static_cast<std::int16_t>(std::clamp<std::int64_t>(v >> 4, -0x8000, 0x7FFF));
        p2 = p1;
        p1 = v;
    }
    h.most_recent = static_cast<std::int32_t>(p1);
    h.one_before = static_cast<std::int32_t>(p2);
}

// Ends CD-DA playback: clears status bits 6 and 7, the pending start and the offset into the
// sector. The next event is refreshed last, once the start time is gone. The position and the
// cached sector stay as they are.
void stop_play(CdRom& cd) noexcept {
    cd.status_bits &= 0x3F;
    cd.play_start_at.reset();
    cd.cdda_frame_offset = 0;
    cdrom_detail::refresh_next_event(cd);
}

}  // namespace

CdVolumes applied_cd_volumes(const CdRom& cd) noexcept {
    return CdVolumes{cd.volume_left_to_left, cd.volume_left_to_right, cd.volume_right_to_left,
                     cd.volume_right_to_right};
}

void cd_volume_mix(CdVolumes v, std::span<SamplePair> frames) noexcept {
    // Near-unity volumes (128 is 1.0) without crossfeed leave the frames bit-exact, so a setting
    // of 130 is not scaled at all.
    if (v.ll >= 120 && v.ll <= 136 && v.rr >= 120 && v.rr <= 136 && v.lr == 0 && v.rl == 0) {
        return;
    }
    const std::int32_t ll = v.ll;
    const std::int32_t lr = v.lr;
    const std::int32_t rl = v.rl;
    const std::int32_t rr = v.rr;
    for (SamplePair& f : frames) {
        const std::int32_t l = f.left;
        const std::int32_t r = f.right;
        const std::int32_t l2 = (ll * l + rl * r) >> 7;
        f.left = limit16(l2);
        f.right = limit16((rr * r + lr * l2) >> 7);
    }
}

// Keeps the newest kCdAudioRingFrames frames, oldest first. Space is reserved up front so that
// later appends need not reallocate.
void cd_audio_append(CdAudioRing& ring, std::span<const SamplePair> frames) {
    auto& q = ring.frames;
    if (q.capacity() < kCdAudioRingFrames) {
        q.reserve(kCdAudioRingFrames);
    }
    // Must come before the erase below: with 10 frames queued and an input 5 over the limit, that
    // erase would try to remove 15.
    if (frames.size() >= kCdAudioRingFrames) {
        q.assign(frames.end() - static_cast<std::ptrdiff_t>(kCdAudioRingFrames), frames.end());
        return;
    }
    if (q.size() + frames.size() > kCdAudioRingFrames) {
        q.erase(q.begin(), q.begin() + static_cast<std::ptrdiff_t>(q.size() + frames.size() - kCdAudioRingFrames));
    }
    q.insert(q.end(), frames.begin(), frames.end());
}

// Splits the coding byte into three two-bit fields; a field of 2 or 3 gives no format, and bits 6
// and 7 are ignored. Example: 0x05 is stereo, 18900 Hz, 4 bits.
std::optional<XaFormat> xa_format_from_coding(std::uint8_t coding) noexcept {
    const std::uint8_t stereo = coding & 3;
    const std::uint8_t rate = (coding >> 2) & 3;
    const std::uint8_t bits = (coding >> 4) & 3;
    if (stereo > 1 || rate > 1 || bits > 1) {
        return std::nullopt;
    }
    return XaFormat{stereo == 1, rate == 1 ? 18900u : 37800u, static_cast<std::uint8_t>(bits == 1 ? 8 : 4)};
}

// Decodes 18 groups of 128 bytes that start after the 24 bytes of sync, header and subheader.
// Returns the frame count: 4032 for 4-bit mono, 2016 for 4-bit stereo or 8-bit mono, 1008 for
// 8-bit stereo. The histories are updated in place, so sectors must come in stream order; mono
// uses the left one alone.
std::size_t xa_decode_frames(std::span<const std::uint8_t, kRawSectorBytes> sector, const XaFormat& format,
                             AdpcmHistory& left, AdpcmHistory& right,
                             std::span<SamplePair, kXaMaxSectorFrames> out) noexcept {
    const bool eight = format.bits_per_sample == 8;
    const std::size_t units = eight ? 4 : 8;
    std::array<std::int16_t, 28> samples;
    std::size_t frames = 0;
    for (std::size_t g = 0; g < 18; ++g) {
        const std::uint8_t* grp = sector.data() + 24 + 128 * g;
        for (std::size_t u = 0; u < units; ++u) {
            const bool right_unit = format.stereo && (u & 1) != 0;
            AdpcmHistory& h = right_unit ? right : left;
            if (eight) {
                decode_unit(
                    grp[4 + u], h,
                    [&](std::size_t i) { return std::int32_t{static_cast<std::int16_t>(grp[16 + 4 * i + u] << 8)}; },
                    samples);
            } else {
                // Two units share each byte, the even one in the low nibble. Unit 5, sample 2 is
                // the high nibble of grp[16 + 8 + 2].
                const unsigned nibble_shift = (u & 1) != 0 ? 4 : 0;
                decode_unit(
                    grp[4 + u], h,
                    [&](std::size_t i) {
                        return std::int32_t{
                            static_cast<std::int16_t>(((grp[16 + 4 * i + u / 2] >> nibble_shift) & 15) << 12)};
                    },
                    samples);
            }
            // Mono units give (s, s); in stereo, units 2k (left) and 2k+1
            // (right) share 28 frames.
            SamplePair* dst = out.data() + frames;
            if (!format.stereo) {
                for (std::size_t i = 0; i < 28; ++i) {
                    dst[i] = SamplePair{samples[i], samples[i]};
                }
                frames += 28;
            } else if (!right_unit) {
                for (std::size_t i = 0; i < 28; ++i) {
                    dst[i].left = samples[i];
                }
            } else {
                for (std::size_t i = 0; i < 28; ++i) {
                    dst[i].right = samples[i];
                }
                // The write position moves on after the right unit, so that it fills the same 28
                // frames as the left unit before it.
                frames += 28;
            }
        }
    }
    return frames;
}

namespace cdrom_detail {

void xa_audio_sector(CdRom& cd, const RawSectorBytes& sector) { xa_decode_sector(cd, sector); }

}  // namespace cdrom_detail

// xa_stream_state is 1 while a stream waits for its first sector, 0 once one has been decoded, and
// 255 after an unsupported coding byte, which makes later sectors return early.
void xa_decode_sector(CdRom& cd, const RawSectorBytes& s) {
    cd.xa_submode_seen |= s[18];
    cd.stats.xa_sectors_decoded = sat_add(cd.stats.xa_sectors_decoded, std::uint64_t{1});
    // Returning here while muted leaves the filter, histories and state untouched, so a waiting
    // stream still starts with its first unmuted sector.
    if (cd.xa_stream_state == 255 || cd.muted) {
        return;
    }
    const std::uint8_t file = s[16];
    const std::uint8_t channel = s[17];
    // Without the filter bit in mode, the first sector picks the file and channel that later ones
    // must match.
    if (cd.xa_stream_state == 1 && (cd.mode & 0x08) == 0) {
        cd.filter_file = file;
        cd.filter_channel = channel;
    } else if (file != cd.filter_file || channel != cd.filter_channel) {
        return;
    }
    // The state is not changed here, so a waiting stream makes its choice again at the next
    // sector.
    if (channel == 0xFF) {
        return;
    }
    // The format is fixed at the start of a stream; coding bytes of later sectors are not looked
    // at.
    if (cd.xa_stream_state == 1 || !cd.xa_format) {
        const std::optional<XaFormat> f = xa_format_from_coding(s[19]);
        if (!f) {
            cd.xa_stream_state = 255;
            return;
        }
        const bool same = cd.xa_format && cd.xa_format->stereo == f->stereo &&
                          cd.xa_format->sample_rate == f->sample_rate &&
                          cd.xa_format->bits_per_sample == f->bits_per_sample;
        // A new stream in the same format carries on with the old histories and resampler
        // contents.
        if (!same) {
            cd.adpcm_history_left = {};
            cd.adpcm_history_right = {};
            xa_resampler_reset(cd.xa_resampler);
            cd.xa_format = f;
        }
    }
    const XaFormat format = *cd.xa_format;

    std::array<SamplePair, kXaMaxSectorFrames> decoded;
    const std::size_t n = xa_decode_frames(s, format, cd.adpcm_history_left, cd.adpcm_history_right, decoded);

    std::array<SamplePair, kXaMaxResampledFrames> out;
    std::size_t produced = 0;
    XaResampler& r = cd.xa_resampler;
    std::array<SamplePair, kXaResamplerFrames> burst;
    // Bursts come at most once per six pushes after the first (whatever
    // countdown a loaded state holds), so `out` has room for all of them.
    const auto push = [&](std::int16_t l, std::int16_t rt) {
        if (xa_resample_push(r, l, rt, burst) != 0) {
            std::copy(burst.begin(), burst.end(), out.begin() + static_cast<std::ptrdiff_t>(produced));
            produced += kXaResamplerFrames;
        }
    };
    if (format.sample_rate == 18900) {
        for (std::size_t i = 0; i < n; ++i) {
            const SamplePair f = decoded[i];
            // 18900 Hz is doubled to 37800 Hz by pushing the midpoint before each sample: after
            // 100, a sample of 200 pushes 150, then 200. prev_sample carries this across sectors.
            push(static_cast<std::int16_t>((std::int32_t{f.left} + r.prev_sample[0]) >> 1),
                 static_cast<std::int16_t>((std::int32_t{f.right} + r.prev_sample[1]) >> 1));
            push(f.left, f.right);
            r.prev_sample = {f.left, f.right};
        }
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            push(decoded[i].left, decoded[i].right);
        }
    }
    const std::span<SamplePair> frames(out.data(), produced);
    cd_volume_mix(applied_cd_volumes(cd), frames);
    cd_audio_append(cd.audio_samples, frames);
    cd.xa_stream_state = 0;
}

// Renders n frames from the current position, a sector's remainder at a time. A stop returns
// early: frames already appended stay and the rest of n is dropped.
void cdda_render(CdRom& cd, std::uint64_t n) {
    // An offset equal to the sector size would make k zero below and the loop endless; a larger
    // one would wrap the subtraction.
    if (cd.cdda_frame_offset >= kCddaSectorFrames) {
        // Only a loaded state can hold this; start the sector over.
        cd.cdda_frame_offset = 0;
    }
    const CdVolumes volumes = applied_cd_volumes(cd);
    std::array<SamplePair, kCddaSectorFrames> block;
    while (n > 0) {
        const std::uint64_t k = std::min(kCddaSectorFrames - cd.cdda_frame_offset, n);
        const std::uint32_t lba = cd.position;
        bool silent = false;
        // The sector is kept between calls and read again when the position has moved to another
        // one.
        if (!cd.cdda_sector_lba || *cd.cdda_sector_lba != lba) {
            if (!cd.disc) {
                stop_play(cd);
                return;
            }
            if (auto sector = disc_read_audio_sector(*cd.disc, lba)) {
                cd.cdda_sector = *sector;
                cd.cdda_sector_lba = lba;
            } else {
                // The audio read failed. Playback stops outside an audio track, or where the data
                // is available but the position is not in a pregap. A pregap after track 1 plays
                // its raw sector, or zeros if that fails too. Unavailable data plays as silence.
                const Track* t = find_track(*cd.disc, lba);
                if (t == nullptr || !t->audio) {
                    stop_play(cd);
                    return;
                }
                if (sectors_available(*cd.disc, lba, 1)) {
                    const bool in_pregap = t->number != 1 && lba < t->start;
                    if (!in_pregap) {
                        stop_play(cd);
                        return;
                    }
                    const auto raw = disc_read_sector(*cd.disc, lba);
                    cd.cdda_sector = raw ? *raw : RawSectorBytes{};
                    cd.cdda_sector_lba = lba;
                } else {
                    cd.stats.cdda_unreadable = sat_add(cd.stats.cdda_unreadable, std::uint64_t{1});
                    // cdda_sector_lba is left alone, so the next pass tries the read again.
                    silent = true;
                }
            }
        }
        // Muting appends nothing, yet the position below still advances, so playback resumes where
        // the disc would be.
        if (!cd.muted) {
            const std::span<SamplePair> frames(block.data(), static_cast<std::size_t>(k));
            if (silent) {
                std::fill(frames.begin(), frames.end(), SamplePair{});
            } else {
                // A frame is four bytes: left, then right, each 16-bit little-endian.
                const std::uint8_t* p = cd.cdda_sector.data() + 4 * cd.cdda_frame_offset;
                for (std::size_t i = 0; i < frames.size(); ++i, p += 4) {
                    frames[i] = SamplePair{static_cast<std::int16_t>(load_le16(p)),
                                           static_cast<std::int16_t>(load_le16(p + 2))};
                }
            }
            cd_volume_mix(volumes, frames);
            cd_audio_append(cd.audio_samples, frames);
        }
        cd.cdda_frame_offset += k;
        if (cd.cdda_frame_offset == kCddaSectorFrames) {
            cd.cdda_frame_offset = 0;
            cd.position = sat_add(cd.position, std::uint32_t{1});
            cd.stats.cdda_sectors = sat_add(cd.stats.cdda_sectors, std::uint64_t{1});
        }
        n -= k;
    }
}

}  // namespace corvane
