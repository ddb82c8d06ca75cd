#pragma once
// Standard MIDI files (format 0 and 1, ticks per quarter note, plain or in a
// RIFF RMID wrapper) read into the events a song import uses.

#include <cstdint>
#include <expected>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "tw-core/bytes/bytes.hpp"

namespace tw::core::audio {

struct MidiNoteOn {
  std::uint8_t channel = 0;
  std::uint8_t key = 0;
  std::uint8_t velocity = 0;  // never 0
  friend bool operator==(const MidiNoteOn&, const MidiNoteOn&) = default;
};
struct MidiNoteOff {
  std::uint8_t channel = 0;
  std::uint8_t key = 0;
  friend bool operator==(const MidiNoteOff&, const MidiNoteOff&) = default;
};
struct MidiProgram {
  std::uint8_t channel = 0;
  std::uint8_t program = 0;
  friend bool operator==(const MidiProgram&, const MidiProgram&) = default;
};
struct MidiController {
  std::uint8_t channel = 0;
  std::uint8_t controller = 0;
  std::uint8_t value = 0;
  friend bool operator==(const MidiController&, const MidiController&) = default;
};
struct MidiTempo {
  std::uint32_t us_per_quarter = 0;
  friend bool operator==(const MidiTempo&, const MidiTempo&) = default;
};
struct MidiText {
  std::string text;  // text, marker and cue-point meta events, as ISO 8859-1
  friend bool operator==(const MidiText&, const MidiText&) = default;
};
struct MidiTrackName {
  std::string text;
  friend bool operator==(const MidiTrackName&, const MidiTrackName&) = default;
};

using MidiMessage = std::variant<MidiNoteOn, MidiNoteOff, MidiProgram, MidiController, MidiTempo, MidiText, MidiTrackName>;

struct MidiEvent {
  std::uint32_t time = 0;  // ticks from the track's start, saturating
  MidiMessage message;
  friend bool operator==(const MidiEvent&, const MidiEvent&) = default;
};

struct MidiFile {
  std::vector<std::vector<MidiEvent>> tracks;
  std::uint16_t format = 0;
  std::uint16_t division = 1;
};

// A variable-length number at `pos`: its value and the position after it.
std::expected<std::pair<std::uint32_t, std::size_t>, std::string> read_midi_number(ByteSpan track, std::size_t pos);

std::expected<MidiFile, std::string> parse_midi_file(ByteSpan bytes);

}  // namespace tw::core::audio
