#pragma once
// Sound banks for tests, written from the formats independently of the audio
// readers: TVB voice banks with decodable ADPCM samples, and TSQ sequence
// banks with shared streams, loops, cross-cue jumps and songs.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tw-core/bytes/bytes.hpp"

namespace tw::core::testing {

// `blocks` SPU ADPCM blocks of a varying tone (every filter and shift in
// turn, nibbles from `seed`); the last block carries the end flag, and with
// `looped` every block the repeat flag and the first the loop start.
Bytes adpcm_tone(std::size_t blocks, std::uint32_t seed, bool looped = false);

struct TvbSample {
  std::vector<std::uint32_t> slots;  // the slots playing these bytes (several share them)
  Bytes adpcm;
  std::uint32_t adsr = 0;
};

// The 2048-byte header (offsets, data size at 1020, ADSR words at 1024; the
// uninterpreted bytes 512-1019 and 1536-2047 filled with `filler`), then the
// samples back to back in the given order; unused slots hold the data size.
Bytes tvb_bank(const std::vector<TvbSample>& samples, std::uint8_t filler = 0xA5);

struct TsqCue {
  std::uint8_t cue = 0;  // 1 to 50
  std::uint16_t first_word = 0;
  std::uint16_t offset = 0;
};

// A 208-byte header with every cue free (0x0090, 0x00CC) but the given ones,
// entries 0 and 51 holding `filler` words, followed by `body` at offset 208.
Bytes tsq_bank(const std::vector<TsqCue>& cues, const Bytes& body, std::uint16_t filler = 0x5A5A);

// A bank that uses every feature the editors must keep:
//   cue 1: effect at 208: E2 01, note, delay, FF;
//   cue 2: effect sharing cue 1's bytes;
//   cue 3: effect that loops on itself (F8 back to its start) at 216;
//   cue 4: effect at 228 that jumps into cue 5's stream;
//   cue 5: effect at 236: E2 03, note, FF;  (cue 4's jump lands on its note)
//   cue 6: song at 244 (96-byte table, tracks 0 and 1 used, track 1 forks and
//          loops; the unused tracks point at its end marker);
//   4 bytes of padding no cue reaches after cue 3's stream.
// The offsets are fixed so tests can name them.
Bytes tsq_feature_bank();

// A music bank file: cue 1 an effect at 208 (E2 01, note, FF) playing slot
// 1's tone, cues 2 and 5 songs sharing one table at 212 whose 24 tracks all
// point at its end marker.
Bytes song_music_bank();

// A sequence + voice bank file (music, field and NPC banks): u32 TSQ offset
// (8 + gap), u32 TVB offset, `gap` bytes of 0xEE, the TSQ padded with zeros
// to `region` bytes (when larger), the TVB, zeros to a whole sector.
Bytes sequence_voice_file(const Bytes& tsq, const Bytes& tvb, std::size_t gap = 0, std::size_t region = 0);

// A battle package of `sections` sections behind an offset table, the TSQ
// and TVB at the given sections and `name` (2 bytes, then the text) at
// `name_at`; the other sections hold 16 filler bytes.
Bytes battle_package(std::size_t sections, std::size_t tsq_at, std::size_t tvb_at, const Bytes& tsq, const Bytes& tvb,
                     std::size_t name_at = 99, const std::string& name = "");

// A standard MIDI file of format 0 at 480 ticks a quarter note: program
// `program`, then `notes` quarter notes of key 60.
Bytes smf_quarter_notes(int notes, std::uint8_t program = 5);

// A 16-bit PCM WAV of the interleaved samples.
Bytes wav_pcm16(const std::vector<std::int16_t>& interleaved, std::uint16_t channels, std::uint32_t rate);

// A PS-X EXE ("PS-X EXE", pc0 at 0x10, load address at 0x18, text size at
// 0x1C, 2048-byte header) loaded at 0x80010000 whose text holds the pitch
// table at 0x801B7518 and, at kAudioExeMusic, the music table: one 4-byte
// slot (bank, cue, file, flags) per given entry, then 256 bytes of filler.
inline constexpr std::uint32_t kAudioExeLoad = 0x80010000;
inline constexpr std::uint32_t kAudioExeMusic = 0x801B7700;
Bytes audio_exe(const std::array<std::uint16_t, 128>& pitch, const std::vector<std::array<std::uint8_t, 4>>& music);

}  // namespace tw::core::testing
