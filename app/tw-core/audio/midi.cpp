/*
 * Reads the bytes of a MIDI file into per-track lists of timed events. parse_midi_file checks the
 * header, then walks the chunks and hands the body of each track chunk to read_track, which takes
 * delta times and lengths through read_midi_number. Errors travel up as message strings, and one
 * bad track fails the whole file.
 */
#include "tw-core/audio/midi.hpp"

#include <cstring>

#include <fmt/format.h>

#include "tw-core/disc/utf8.hpp"

namespace tw::core::audio {
namespace {

// Each byte is widened before its shift, since a plain byte promotes to int and a high bit moved
// by 24 would not fit there. The caller makes sure that four bytes are present.
std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

std::expected<std::vector<MidiEvent>, std::string> read_track(ByteSpan t) {
  std::vector<MidiEvent> out;
  std::size_t pos = 0;
  std::uint8_t running = 0;
  std::uint32_t time = 0;
  const auto cut_off = [] { return std::unexpected(std::string("A MIDI event is cut off.")); };
  while (pos < t.size()) {
    const auto delta = read_midi_number(t, pos);
    if (!delta) return std::unexpected(delta.error());
    pos = delta->second;
    // Times add up from the start of the track and stop at the 32-bit maximum, so a later event
    // never gets a smaller time than an earlier one.
    time = delta->first > UINT32_MAX - time ? UINT32_MAX : time + delta->first;
    if (pos >= t.size()) return std::unexpected("A MIDI track ends after a delta time.");
    const std::uint8_t raw = t[pos];
    std::uint8_t status = raw;
    if (status & 0x80) {
      ++pos;
    } else {
      // Running status: the byte just read is already data, so pos stays on it and the channel
      // branch reads it as d1. With no earlier channel message, status becomes 0 and falls through
      // to the error at the end of the loop.
      status = running;
    }
    if (status >= 0x80 && status <= 0xEF) {
      running = status;
      const std::uint8_t kind = status & 0xF0;
      const auto channel = static_cast<std::uint8_t>(status & 0x0F);
      if (pos >= t.size()) return cut_off();
      const std::uint8_t d1 = t[pos++];
      // These two kinds carry one data byte where the other channel messages carry two. Messages
      // that produce no event must still consume their data, or the next delta time would be read
      // from the wrong place.
      if (kind == 0xC0 || kind == 0xD0) {
        if (kind == 0xC0) out.push_back({time, MidiProgram{channel, d1}});
        continue;
      }
      if (pos >= t.size()) return cut_off();
      const std::uint8_t d2 = t[pos++];
      // A note-on with velocity 0 counts as a note-off, which is what keeps the velocity in
      // MidiNoteOn above 0.
      if (kind == 0x80 || (kind == 0x90 && d2 == 0)) {
        out.push_back({time, MidiNoteOff{channel, d1}});
      } else if (kind == 0x90) {
        out.push_back({time, MidiNoteOn{channel, d1, d2}});
      } else if (kind == 0xB0) {
        out.push_back({time, MidiController{channel, d1, d2}});
      }
      continue;
    }
    if (status == 0xF0 || status == 0xF7) {
      const auto len = read_midi_number(t, pos);
      if (!len) return std::unexpected(len.error());
      // A system-exclusive length past the end closes the track with the events read so far, while
      // a meta event that runs over is an error.
      if (len->first > t.size() - len->second) return out;
      pos = len->second + len->first;
      continue;
    }
    if (status == 0xFF) {
      if (pos >= t.size()) return cut_off();
      const std::uint8_t type = t[pos++];
      const auto len = read_midi_number(t, pos);
      if (!len) return std::unexpected(len.error());
      if (len->first > t.size() - len->second) return std::unexpected("A MIDI meta event is cut off.");
      const ByteSpan data = t.subspan(len->second, len->first);
      pos = len->second + len->first;
      // The end-of-track event finishes the track even if bytes follow it.
      if (type == 0x2F) return out;
      if (type == 0x51 && data.size() == 3) {
        // Three bytes, highest first: 07 A1 20 gives 500,000 microseconds per quarter note.
        const std::uint32_t tempo = (std::uint32_t{data[0]} << 16) | (std::uint32_t{data[1]} << 8) | data[2];
        if (tempo == 0) return std::unexpected("A MIDI tempo of 0 microseconds per quarter note has no timing.");
        out.push_back({time, MidiTempo{tempo}});
      } else if (type == 1 || type == 6 || type == 7) {
        out.push_back({time, MidiText{disc::latin1_utf8(data)}});
      } else if (type == 3) {
        out.push_back({time, MidiTrackName{disc::latin1_utf8(data)}});
      }
      continue;
    }
    // A data byte with no running status yet names itself.
    return std::unexpected(fmt::format("Unknown MIDI status byte 0x{:02x}.", status == 0 ? raw : status));
  }
  return out;
}

}  // namespace

// Each byte adds seven bits, highest first, and its top bit says that another follows: 81 48 gives
// 1 * 128 + 72 = 200. Four bytes are the limit, so the value stays below 2^28.
std::expected<std::pair<std::uint32_t, std::size_t>, std::string> read_midi_number(ByteSpan track, std::size_t pos) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    if (pos >= track.size()) return std::unexpected("The MIDI file ends inside a number.");
    const std::uint8_t b = track[pos++];
    value = (value << 7) | (b & 0x7F);
    if (!(b & 0x80)) return std::pair{value, pos};
  }
  return std::unexpected("A MIDI variable-length number is too long.");
}

std::expected<MidiFile, std::string> parse_midi_file(ByteSpan bytes) {
  // The wrapper takes 20 bytes: 12 for the RIFF header and form type, and 8 for the header of the
  // chunk that holds the MIDI data.
  if (bytes.size() > 20 && std::memcmp(bytes.data(), "RIFF", 4) == 0) {
    if (std::memcmp(bytes.data() + 8, "RMID", 4) != 0) return std::unexpected("Not a Standard MIDI File (no MThd header).");
    bytes = bytes.subspan(20);
  }
  if (bytes.size() < 14 || std::memcmp(bytes.data(), "MThd", 4) != 0) {
    return std::unexpected("Not a Standard MIDI File (no MThd header).");
  }
  // Kept in 64 bits so that adding 8 to a huge length can't wrap around; the chunk lengths below
  // are widened for the same reason.
  const std::uint64_t header = be32(bytes.data() + 4);
  MidiFile f;
  f.format = be16(bytes.data() + 8);
  const std::uint16_t count = be16(bytes.data() + 10);
  const std::uint16_t division = be16(bytes.data() + 12);
  if (division & 0x8000) {
    return std::unexpected("SMPTE-timed MIDI files aren't supported; save it with ticks per quarter note.");
  }
  if (f.format > 1) return std::unexpected(fmt::format("MIDI format {} isn't supported (0 or 1).", f.format));
  // No tick of a file without ticks per quarter note has a length.
  if (division == 0) return std::unexpected("The MIDI file counts 0 ticks per quarter note, so its notes have no timing.");
  f.division = division;
  std::uint64_t at = 8 + header;
  // Chunks of other types are skipped and don't count towards the declared number. A file that
  // ends early with fewer tracks than declared is accepted as long as it has one.
  while (f.tracks.size() < count && at <= bytes.size() && bytes.size() - at >= 8) {
    const std::uint64_t len = be32(bytes.data() + at + 4);
    if (len > bytes.size() - at - 8) return std::unexpected("A MIDI track runs past the end of the file.");
    if (std::memcmp(bytes.data() + at, "MTrk", 4) == 0) {
      auto track = read_track(bytes.subspan(at + 8, len));
      if (!track) return std::unexpected(track.error());
      f.tracks.push_back(std::move(*track));
    }
    at += 8 + len;
  }
  if (f.tracks.empty()) return std::unexpected("The MIDI file has no tracks.");
  return f;
}

}  // namespace tw::core::audio
