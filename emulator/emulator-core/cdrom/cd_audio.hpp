#pragma once
// The drive's sound. XA-ADPCM audio sectors met during a read are filtered by
// file and channel, decoded, resampled to 44.1 kHz (xa_resampler.hpp), mixed
// with the applied CD volumes and appended to the drive's `CdAudioRing`;
// CD-DA sectors are played frame by frame (`cdda_render`) while the status
// has Play set. The bus moves the ring into the SPU's CD input at each SPU
// catch-up (`spu_run_samples`).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "emulator-core/cdrom/cdrom.hpp"
#include "emulator-core/cdrom/disc.hpp"

namespace corvane {

// Frames one XA sector decodes to before resampling: 4032 for 4-bit mono,
// 2016 for 4-bit stereo or 8-bit mono, 1008 for 8-bit stereo.
inline constexpr std::size_t kXaMaxSectorFrames = 4032;
// Frames one sector can give after resampling (18.9 kHz mono: 8064 pushes).
inline constexpr std::size_t kXaMaxResampledFrames = 2 * kXaMaxSectorFrames / 6 * 7;
// Frames of one CD-DA sector.
inline constexpr std::uint64_t kCddaSectorFrames = 588;

// The four applied volumes: left to left, left to right, right to left,
// right to right.
struct CdVolumes {
    std::uint8_t ll = 0x80;
    std::uint8_t lr = 0;
    std::uint8_t rl = 0;
    std::uint8_t rr = 0x80;
};
[[nodiscard]] CdVolumes applied_cd_volumes(const CdRom& cd) noexcept;

// The CD volume mix, in place. Leaves the frames alone when LL and RR both
// lie in 120..136 and LR and RL are 0; otherwise
//   L2 = (LL*L + RL*R) >> 7, left = L2 limited to 16 bits,
//   right = (RR*R + LR*L2) >> 7 limited (the cross term takes the new left
//   before it is limited).
void cd_volume_mix(CdVolumes v, std::span<SamplePair> frames) noexcept;

// Appends to the ring, dropping its oldest frames first so that it holds at
// most 44,100 afterwards (of a larger batch only the newest 44,100 stay).
void cd_audio_append(CdAudioRing& ring, std::span<const SamplePair> frames);

// The coding byte (subheader byte 3): stereo in bits 0-1, 18.9 kHz in bits
// 2-3, 8-bit in bits 4-5; none when a field holds a reserved value (2 or 3).
[[nodiscard]] std::optional<XaFormat> xa_format_from_coding(std::uint8_t coding) noexcept;

// Decodes the 18 sound groups of a raw XA audio sector (2304 bytes from byte
// 24) in `format` with the channels' decoder histories, writing the stereo
// frames (mono as (s, s)) to `out`; returns how many: 4032, 2016 or 1008.
std::size_t xa_decode_frames(std::span<const std::uint8_t, kRawSectorBytes> sector, const XaFormat& format,
                             AdpcmHistory& left, AdpcmHistory& right,
                             std::span<SamplePair, kXaMaxSectorFrames> out) noexcept;

// The whole path of one XA audio sector as the sector step hands it over:
// filter, format, decode, resample, mix, append. Never raises an interrupt.
void xa_decode_sector(CdRom& cd, const RawSectorBytes& sector);

// Appends up to n frames of CD-DA at the head to the ring (none while
// muted, though play still advances), moving the head one LBA per 588
// frames; stops playback (Play and Seek off, play timer disarmed, frame 0)
// when the sector at the head cannot be played. A sector its source says is
// not ready yet plays as silence and is counted.
void cdda_render(CdRom& cd, std::uint64_t n);

}  // namespace corvane
