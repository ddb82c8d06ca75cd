// XA audio sectors, as the sector step hands them to the audio path, mixed
// with new reads, volume and mute changes, states a snapshot could load
// (any resampler countdown and position, any decoder history), CD-DA play
// on a small audio disc, and the bus taking the ring: the ring must keep its
// one-second bound, every sector must add whole resampler bursts, and the
// resampler must stay inside its rings.
//
// Input: 8 bytes of drive set-up (mode, flags, four volumes, filter file and
// channel), then records of one op byte and its operands:
//   op & 7 = 0: an XA sector: file, channel, submode, coding, then up to
//               2304 bytes of sound groups (zero padded);
//   1: a new read (XA state 1);  2: four new volumes;  3: mute toggle;
//   4: a loaded resampler and history: six_step, ring_pos (u32 each),
//      history left and right (two i32 each);
//   5: CD-DA: position byte, frames (u16);  6: the bus takes the ring;
//   7: XA reset.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "emulator-core/cdrom/cd_audio.hpp"
#include "emulator-core/cdrom/cdrom_internal.hpp"
#include "emulator-core/testing/disc_fixtures.hpp"

namespace {

using namespace corvane;

// Track 1: data LBAs 0-1; track 2: audio from LBA 4 with a 2-sector pregap,
// 3 sectors long.
const Disc& audio_disc() {
    static const Disc disc = [] {
        std::vector<std::uint8_t> bytes(std::size_t{7} * kRawSectorBytes);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<std::uint8_t>(i * 7 + (i >> 9));
        }
        auto src = testing::memory_source(std::move(bytes));
        Disc d;
        d.tracks.push_back(Track{src, 0, 2, 0, 0, 1, false});
        d.tracks.push_back(Track{src, 4, 3, 2, 4, 2, true});
        return d;
    }();
    return disc;
}

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    std::uint32_t u32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v |= std::uint32_t{byte()} << (8 * i);
        }
        return v;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in{data, size};
    CdRom cd = new_cdrom();
    cd.mode = in.byte();
    const std::uint8_t flags = in.byte();
    cd.muted = (flags & 1) != 0;
    cd.xa_stream_state = (flags & 2) ? 1 : (flags & 4) ? 255 : 0;
    cd.volume_left_to_left = in.byte();
    cd.volume_left_to_right = in.byte();
    cd.volume_right_to_left = in.byte();
    cd.volume_right_to_right = in.byte();
    cd.filter_file = in.byte();
    cd.filter_channel = in.byte();
    if (flags & 8) {
        cdrom_insert_disc(cd, audio_disc());
    }
    while (in.at < in.size) {
        const std::uint8_t op = in.byte();
        switch (op & 7) {
            case 0: {
                RawSectorBytes s = testing::mode2_sector(150, {}, 0x64);
                for (std::size_t i = 16; i < 20; ++i) {
                    s[i] = s[i + 4] = in.byte();
                }
                const std::size_t n = std::min<std::size_t>(2304, in.size - in.at);
                std::memcpy(s.data() + 24, in.data + in.at, n);
                in.at += n;
                const std::size_t before = cd.audio_samples.frames.size();
                cdrom_detail::xa_audio_sector(cd, s);
                const std::size_t after = cd.audio_samples.frames.size();
                if (after < kCdAudioRingFrames && (after - before) % 7 != 0) {
                    std::abort();
                }
                if (after != before &&
                    (cd.xa_resampler.ring_pos >= 32 || cd.xa_resampler.six_step == 0 || cd.xa_resampler.six_step > 6)) {
                    std::abort();
                }
                if (cd.xa_stream_state != 0 && cd.xa_stream_state != 1 && cd.xa_stream_state != 255) {
                    std::abort();
                }
                break;
            }
            case 1:
                cd.xa_stream_state = 1;
                break;
            case 2:
                cd.volume_left_to_left = in.byte();
                cd.volume_left_to_right = in.byte();
                cd.volume_right_to_left = in.byte();
                cd.volume_right_to_right = in.byte();
                break;
            case 3:
                cd.muted = !cd.muted;
                break;
            case 4:
                cd.xa_resampler.six_step = in.u32();
                cd.xa_resampler.ring_pos = in.u32();
                cd.adpcm_history_left = {static_cast<std::int32_t>(in.u32()), static_cast<std::int32_t>(in.u32())};
                cd.adpcm_history_right = {static_cast<std::int32_t>(in.u32()), static_cast<std::int32_t>(in.u32())};
                break;
            case 5: {
                cd.position = in.byte() & 15;
                const std::uint32_t frames = in.byte() | (std::uint32_t{in.byte()} << 8);
                cd.status_bits |= 0x80;
                cdda_render(cd, frames);
                if (cd.cdda_frame_offset >= kCddaSectorFrames) {
                    std::abort();
                }
                break;
            }
            case 6:
                cd.audio_samples.frames.clear();
                break;
            default:
                cdrom_detail::xa_reset(cd);
                break;
        }
        if (cd.audio_samples.frames.size() > kCdAudioRingFrames) {
            std::abort();
        }
    }
    return 0;
}
