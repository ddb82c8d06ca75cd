#pragma once
// A read MIDI file converted into a song for a TSQ cue: notes in ticks of
// 1/60 second on at most 24 tracks, with an optional loop, and a report.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tw-core/edit/audio/audio_import_options.hpp"
#include "tw-core/audio/midi.hpp"
#include "tw-core/audio/tsq.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::core::audio {

// The options record of a MIDI import, as the commands read it.
using MidiImportOptions = edit::ImportOptions;

struct MidiProgramUse {
  std::uint8_t program = 0;
  std::uint8_t slot = 0;
  std::uint32_t notes = 0;
  std::vector<std::uint8_t> channels;  // 1 to 16, in order of first use
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using P = MidiProgramUse;
    return record<P>("ProgramUse", field("program", &P::program), field("slot", &P::slot), field("notes", &P::notes),
                     field("channels", &P::channels));
  }
  friend bool operator==(const MidiProgramUse&, const MidiProgramUse&) = default;
};

struct MidiReport {
  std::uint32_t midi_tracks = 0;
  std::uint32_t tracks = 0;
  std::uint32_t notes = 0;
  std::uint32_t dropped = 0;
  std::uint32_t transposed = 0;
  std::uint32_t polyphony = 0;
  std::vector<MidiProgramUse> programs;
  std::uint32_t ticks = 0;
  std::optional<std::uint32_t> loop_start;
  std::optional<std::uint32_t> loop_end;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = MidiReport;
    return record<R>("MidiReport", field("midiTracks", &R::midi_tracks), field("tracks", &R::tracks),
                     field("notes", &R::notes), field("dropped", &R::dropped), field("transposed", &R::transposed),
                     field("polyphony", &R::polyphony), field("programs", &R::programs), field("ticks", &R::ticks),
                     field("loopStart", &R::loop_start), field("loopEnd", &R::loop_end));
  }
  friend bool operator==(const MidiReport&, const MidiReport&) = default;
};

// The longest song a cue can hold, in ticks: every track takes a delay of at
// least one byte per 127 ticks, and a sequence bank's offsets are 16-bit.
inline constexpr std::uint32_t kMidiLongestSongTicks = 0xFFFF * 127;
inline constexpr std::string_view kMidiNoNotes = "The MIDI file has no notes.";

// kMidiNoNotes when nothing is left to place; "The song lasts {} hours,
// longer than the {} hours a cue can hold." past kMidiLongestSongTicks,
// found before any track is laid out.
std::expected<std::pair<TsqSong, MidiReport>, std::string> midi_to_tsq(const MidiFile& file,
                                                                       const MidiImportOptions& options);

}  // namespace tw::core::audio
