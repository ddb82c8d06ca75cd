/*
 * Assembles sound banks, a battle package, a WAV, a MIDI file and an executable byte by byte in
 * memory. The bank builders nest: ADPCM samples go into a TVB, cue streams into a TSQ, and both
 * into a sequence and voice file or a battle package. Offsets are counted from different bases
 * (file, bank, sample data or song table), so moving any bytes means recomputing the offsets that
 * lead past them.
 */
#include "tw-core/testing/audio_banks.hpp"

#include <algorithm>

#include "tw-core/testing/containers.hpp"

namespace tw::core::testing {
namespace {

// Overwrites bytes in place and never grows the buffer, so the caller must size it first.
void put16(Bytes& b, std::size_t at, std::uint16_t v) { store_u16le(b.data() + at, v); }
void put32(Bytes& b, std::size_t at, std::uint32_t v) { store_u32le(b.data() + at, v); }

}  // namespace

Bytes adpcm_tone(std::size_t blocks, std::uint32_t seed, bool looped) {
  Bytes out(blocks * 16, 0);
  std::uint32_t state = seed * 2654435761u + 1;
  for (std::size_t b = 0; b < blocks; ++b) {
    std::uint8_t* blk = out.data() + b * 16;
    // The high nibble cycles through filters 0 to 4 and the low one through shifts 6 to 12. Block
    // 8 gets filter 3 and shift 7, which is 0x37; the pairing repeats after 35 blocks.
    blk[0] = static_cast<std::uint8_t>((b % 5) << 4 | (6 + b % 7));
    // The flags add up: a looped tone of three blocks carries 0x06, 0x02 and 0x03, and a looped
    // single block 0x07.
    std::uint8_t flags = looped ? 0x02 : 0x00;
    if (b == 0 && looped) flags |= 0x04;
    if (b + 1 == blocks) flags |= 0x01;
    blk[1] = flags;
    for (std::size_t i = 2; i < 16; ++i) {
      state = state * 1103515245u + 12345u;
      // Takes bits 16 to 23 because the low bits of a generator modulo a power of two repeat after
      // very few steps.
      blk[i] = static_cast<std::uint8_t>(state >> 16);
    }
  }
  return out;
}

Bytes tvb_bank(const std::vector<TvbSample>& samples, std::uint8_t filler) {
  Bytes out(2048, 0);
  std::fill(out.begin() + 512, out.begin() + 1020, filler);
  std::fill(out.begin() + 1536, out.end(), filler);
  std::uint32_t size = 0;
  for (const auto& s : samples) size += static_cast<std::uint32_t>(s.adpcm.size());
  // Every slot first gets the total size, so the sum must be known before any sample is placed.
  // With samples of 32 and 48 bytes the used slots hold 0 and 32, the unused ones 80.
  for (std::uint32_t slot = 0; slot < 128; ++slot) put32(out, 4 * slot, size);
  put32(out, 1020, size);
  std::uint32_t at = 0;
  for (const auto& s : samples) {
    for (const auto slot : s.slots) {
      // Offsets count from the end of the 2048-byte header. Slots must be below 128, or the write
      // lands outside the offset table.
      put32(out, 4 * slot, at);
      put32(out, 1024 + 4 * slot, s.adsr);
    }
    out.insert(out.end(), s.adpcm.begin(), s.adpcm.end());
    at += static_cast<std::uint32_t>(s.adpcm.size());
  }
  return out;
}

Bytes tsq_bank(const std::vector<TsqCue>& cues, const Bytes& body, std::uint16_t filler) {
  Bytes out(208, 0);
  put16(out, 0, filler);
  put16(out, 2, filler);
  put16(out, 204, filler);
  put16(out, 206, filler);
  for (std::size_t k = 1; k <= 50; ++k) {
    put16(out, 4 * k, 0x0090);
    put16(out, 4 * k + 2, 0x00CC);
  }
  for (const auto& c : cues) {
    put16(out, 4 * c.cue, c.first_word);
    put16(out, 4 * c.cue + 2, c.offset);
  }
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes tsq_feature_bank() {
  // Jump and fork operands are signed 16-bit little-endian distances from the byte after the
  // operand. Cue 3's F8 FF is -8, read up to 224, so it returns to 216; cue 4's 02 00 goes from
  // 236 to 238.
  Bytes body = {
      // 208 cue 1 (and 2): sample 1, note, delay, expression, note off, end
      0xE2, 0x01, 0x90, 0x10, 0xE0, 0x40, 0xF0, 0xFF,
      // 216 cue 3: sample 2, note, delay, E9, jump back to 216
      0xE2, 0x02, 0x85, 0x08, 0xE9, 0xF8, 0xF8, 0xFF,
      // 224 padding no cue reaches
      0x00, 0x00, 0x00, 0x00,
      // 228 cue 4: sample 4, note, delay, E9, jump to 238 (cue 5's note)
      0xE2, 0x04, 0x82, 0x08, 0xE9, 0xF8, 0x02, 0x00,
      // 236 cue 5: sample 3, note, delay, note off, delay, E8, end
      0xE2, 0x03, 0x87, 0x10, 0xF0, 0x10, 0xE8, 0xFF,
  };
  // 244 cue 6: the song's track table
  Bytes table(96, 0);
  // Track offsets count from the table's start at 244: 116 leads to the end marker at 360, 96 to
  // 340 and 102 to 346. The loop must run before the two used tracks overwrite their entries.
  for (std::size_t i = 0; i < 24; ++i) put16(table, 4 * i + 2, 116);
  table[0] = 0x80;
  put16(table, 2, 96);
  table[4] = 0x80;
  put16(table, 6, 102);
  body.insert(body.end(), table.begin(), table.end());
  const Bytes tracks = {
      // 340 track 0: sample 1, note, delay, note off, end
      0xE2, 0x01, 0x90, 0x30, 0xF0, 0xFF,
      // 346 track 1: sample 2; 348 note, delay; 350 fork to 357; 353 delay; 354 jump to 348
      0xE2, 0x02, 0x8C, 0x0C, 0xF9, 0x04, 0x00, 0x0C, 0xF8, 0xF7, 0xFF,
      // 357 the forked path: note, delay, end
      0x85, 0x06, 0xFF,
      // 360 the unused tracks' end marker
      0xFF,
  };
  body.insert(body.end(), tracks.begin(), tracks.end());
  return tsq_bank({{1, 0x0101, 208}, {2, 0x0102, 208}, {3, 0x0103, 216}, {4, 0x0104, 228}, {5, 0x0105, 236},
                   {6, 0x0000, 244}},
                  body);
}

Bytes sequence_voice_file(const Bytes& tsq, const Bytes& tvb, std::size_t gap, std::size_t region) {
  Bytes out(8 + gap, 0xEE);
  // A region smaller than the TSQ is ignored rather than cutting it short.
  const std::size_t tsq_room = std::max(region, tsq.size());
  put32(out, 0, static_cast<std::uint32_t>(8 + gap));
  put32(out, 4, static_cast<std::uint32_t>(8 + gap + tsq_room));
  out.insert(out.end(), tsq.begin(), tsq.end());
  out.resize(8 + gap + tsq_room, 0);
  out.insert(out.end(), tvb.begin(), tvb.end());
  // Rounds up to a multiple of 2048 and leaves exact multiples alone: 2264 bytes become 4096.
  out.resize((out.size() + 2047) / 2048 * 2048, 0);
  return out;
}

Bytes battle_package(std::size_t sections, std::size_t tsq_at, std::size_t tvb_at, const Bytes& tsq, const Bytes& tvb,
                     std::size_t name_at, const std::string& name) {
  // tsq_at and tvb_at must be below `sections`; a name_at at or past it simply leaves the name
  // out.
  std::vector<Bytes> parts(sections, Bytes(16, 0x5C));
  parts[tsq_at] = tsq;
  parts[tvb_at] = tvb;
  if (name_at < sections) {
    // Three extra bytes cover the two leading ones and at least one zero after the name.
    Bytes n(std::max<std::size_t>(name.size() + 3, 24), 0);
    n[0] = 0x01;
    n[1] = 0x02;
    std::copy(name.begin(), name.end(), n.begin() + 2);
    parts[name_at] = n;
  }
  return offset_table_file(parts);
}

Bytes wav_pcm16(const std::vector<std::int16_t>& interleaved, std::uint16_t channels, std::uint32_t rate) {
  const auto data = static_cast<std::uint32_t>(interleaved.size() * 2);
  Bytes out(44, 0);
  const char* tags[] = {"RIFF", "WAVE", "fmt ", "data"};
  const std::size_t at[] = {0, 8, 12, 36};
  for (int i = 0; i < 4; ++i) std::copy(tags[i], tags[i] + 4, out.begin() + static_cast<std::ptrdiff_t>(at[i]));
  // The RIFF size leaves out its own tag and size field: four samples make 8 data bytes, a 52-byte
  // file and a size of 44.
  put32(out, 4, 36 + data);
  put32(out, 16, 16);
  put16(out, 20, 1);
  put16(out, 22, channels);
  put32(out, 24, rate);
  put32(out, 28, rate * channels * 2);
  put16(out, 32, static_cast<std::uint16_t>(channels * 2));
  put16(out, 34, 16);
  put32(out, 40, data);
  out.resize(44 + data);
  for (std::size_t i = 0; i < interleaved.size(); ++i) put16(out, 44 + 2 * i, static_cast<std::uint16_t>(interleaved[i]));
  return out;
}

Bytes audio_exe(const std::array<std::uint16_t, 128>& pitch, const std::vector<std::array<std::uint8_t, 4>>& music) {
  const std::uint32_t text = kAudioExeMusic + 4 * static_cast<std::uint32_t>(music.size()) + 0x100 - kAudioExeLoad;
  Bytes out(2048 + text, 0);
  const char magic[] = "PS-X EXE";
  std::copy(magic, magic + 8, out.begin());
  put32(out, 0x10, kAudioExeLoad);
  put32(out, 0x18, kAudioExeLoad);
  put32(out, 0x1C, text);
  // A RAM address becomes a file offset by taking off the load address and adding the 2048-byte
  // header, here 0x1A7D18.
  const std::size_t pitch_at = 2048 + (0x801B7518 - kAudioExeLoad);
  for (std::size_t i = 0; i < 128; ++i) put16(out, pitch_at + 2 * i, pitch[i]);
  std::size_t at = 2048 + (kAudioExeMusic - kAudioExeLoad);
  for (const auto& e : music) {
    std::copy(e.begin(), e.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
    at += 4;
  }
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(at), out.end(), 0xEE);
  return out;
}

Bytes song_music_bank() {
  Bytes body(4 + 96 + 1, 0);
  body[0] = 0xE2;
  body[1] = 0x01;
  body[2] = 0x90;
  body[3] = 0xFF;
  // The table starts 4 bytes into the body, so 96 from its start is body[100], the end marker.
  for (std::size_t i = 0; i < 24; ++i) store_u16le(body.data() + 4 + 4 * i + 2, 96);
  body[100] = 0xFF;
  const Bytes tsq = tsq_bank({{1, 1, 208}, {2, 0, 212}, {5, 0, 212}}, body);
  return sequence_voice_file(tsq, tvb_bank({{{1}, adpcm_tone(2, 1), 0}}));
}

Bytes smf_quarter_notes(int notes, std::uint8_t program) {
  Bytes t = {0x00, 0xC0, program};
  // The delta time 0x83 0x60 is 3 * 128 + 96 = 480 ticks, one quarter note in the division 0x01E0
  // below.
  for (int i = 0; i < notes; ++i) t.insert(t.end(), {0x00, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0});
  t.insert(t.end(), {0x00, 0xFF, 0x2F, 0x00});
  Bytes f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
  const auto size = static_cast<std::uint32_t>(t.size());
  // MIDI lengths are big-endian, so the little-endian helpers do not fit here.
  f.insert(f.end(), {static_cast<std::uint8_t>(size >> 24), static_cast<std::uint8_t>(size >> 16),
                     static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)});
  f.insert(f.end(), t.begin(), t.end());
  return f;
}

}  // namespace tw::core::testing
