/*
 * Converts parsed MIDI tracks into a TSQ song and a report on what was changed or lost. Tempo
 * events from all tracks form one time map, which turns MIDI ticks into 1/60 second ticks;
 * note-ons and note-offs are then paired into notes, sorted, fitted to the loop and spread over a
 * limited number of voices. Each voice becomes one song track of setting, note and delay items.
 * The steps depend on their order: the map must be complete before a note is converted, and voices
 * are chosen from notes sorted by start.
 */
#include "tw-core/audio/midi_convert.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <deque>
#include <limits>

#include <fmt/format.h>

namespace tw::core::audio {
namespace {

constexpr std::size_t kVoices = 24;

// A stretch of constant tempo, in microseconds per quarter note, that begins at this MIDI tick;
// time_us is the time from the song's start to that point. The default tempo holds until the first
// tempo event.
struct TempoSegment {
  double time_us = 0;
  std::uint32_t tick = 0;
  std::uint32_t tempo = 500000;
};

// A finished note with start and end in 1/60 second ticks. The key is not a pitch but the source,
// MIDI track and channel packed together; the pitch is in number.
struct Note {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::uint32_t key = 0;
  std::uint8_t left = 0;
  std::uint8_t right = 0;
  std::uint8_t number = 0;
  std::uint8_t slot = 0;
  std::uint8_t factor = 1;
};

// One output track in the making. free_from is the end of its last note and key the source of that
// note, and both decide which notes it can take next.
struct Voice {
  std::uint32_t free_from = 0;
  std::uint32_t key = 0;
  std::vector<Note> notes;
};

// The state of a channel at the moment of a note-on, held until the note-off. Controller changes
// in between don't alter the note, and tick is still in MIDI ticks.
struct Sounding {
  std::uint32_t tick = 0;
  std::uint8_t velocity = 0;
  std::uint8_t program = 0;
  std::uint8_t expression = 127;
  std::uint8_t volume = 127;
  std::uint8_t pan = 64;
};

std::uint8_t level_byte(double v) { return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0, 255.0)); }

// Keeps ASCII letters and digits only, in lower case, so "Loop Start" and "LOOP-END" become
// "loopstart" and "loopend".
std::string marker_word(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 0x80) {
      out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
  }
  return out;
}

// One delay event holds at most 127 ticks, so a gap of 300 becomes 127, 127 and 46. Nothing is
// written when now has already reached the target.
void delays_to(std::vector<TsqSongItem>& items, std::uint32_t& now, std::uint32_t to) {
  while (now < to) {
    const std::uint32_t d = std::min<std::uint32_t>(to - now, 127);
    items.push_back(TsqSongEvent{kTsqDelay, static_cast<std::uint8_t>(d), 0});
    now += d;
  }
}

}  // namespace

std::expected<std::pair<TsqSong, MidiReport>, std::string> midi_to_tsq(const MidiFile& file,
                                                                       const MidiImportOptions& options) {
  // 1-2. The tempo map and tick conversion.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> tempos;  // tick, tempo
  for (const auto& track : file.tracks) {
    for (const auto& e : track) {
      if (const auto* t = std::get_if<MidiTempo>(&e.message); t && t->us_per_quarter != 0) {
        tempos.emplace_back(e.time, t->us_per_quarter);
      }
    }
  }
  // The sort is stable so that among tempos at the same tick the last one read stays last and wins
  // below.
  std::stable_sort(tempos.begin(), tempos.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  const double division = std::max<std::uint16_t>(file.division, 1);
  std::vector<TempoSegment> map = {TempoSegment{}};
  for (const auto& [tick, tempo] : tempos) {
    TempoSegment& last = map.back();
    if (tick == last.tick) {
      last.tempo = tempo;
    } else {
      map.push_back({last.time_us + (tick - last.tick) * static_cast<double>(last.tempo) / division, tick, tempo});
    }
  }
  // The map's first segment starts at tick 0, so there is always a segment before the one
  // upper_bound finds. With division 480 and the default tempo, tick 480 lies at 500,000
  // microseconds and becomes 30. Every time is rounded from the song's start, so rounding errors
  // don't add up from note to note.
  const auto convert = [&](std::uint32_t t) -> std::uint32_t {
    const auto it = std::upper_bound(map.begin(), map.end(), t, [](std::uint32_t v, const TempoSegment& s) { return v < s.tick; });
    const TempoSegment& s = *(it - 1);
    const double us = s.time_us + (t - s.tick) * static_cast<double>(s.tempo) / division;
    return static_cast<std::uint32_t>(std::clamp(std::round(us * 60 / 1000000.0), 0.0, 4294967295.0));
  };

  MidiReport rep;
  rep.midi_tracks = static_cast<std::uint32_t>(file.tracks.size());
  std::map<std::pair<std::uint8_t, std::uint8_t>, MidiProgramUse> uses;
  std::optional<std::uint32_t> loop_start;
  std::optional<std::uint32_t> loop_end;
  std::vector<Note> notes;

  // 3-4. Notes, track by track.
  for (std::size_t k = 0; k < file.tracks.size(); ++k) {
    // Channel state starts afresh for each MIDI track: a program change in one track doesn't reach
    // the same channel in another.
    std::array<std::uint8_t, 16> program{};
    std::array<std::uint8_t, 16> volume{};
    std::array<std::uint8_t, 16> expression{};
    std::array<std::uint8_t, 16> pan{};
    volume.fill(127);
    expression.fill(127);
    pan.fill(64);
    // Overlapping notes of one channel and key wait in a queue, and a note-off ends the oldest. A
    // note-on that gets no note-off never becomes a note.
    std::map<std::pair<std::uint8_t, std::uint8_t>, std::deque<Sounding>> sounding;
    for (const auto& e : file.tracks[k]) {
      if (const auto* p = std::get_if<MidiProgram>(&e.message)) {
        program[p->channel & 15] = p->program;
      } else if (const auto* c = std::get_if<MidiController>(&e.message)) {
        const std::size_t ch = c->channel & 15;
        if (c->controller == 7) volume[ch] = c->value;
        if (c->controller == 10) pan[ch] = c->value;
        if (c->controller == 11) expression[ch] = c->value;
        if (c->controller == 111) loop_start = convert(e.time);
      } else if (const auto* t = std::get_if<MidiText>(&e.message)) {
        const std::string w = marker_word(t->text);
        if (w == "loop" || w == "loopstart") loop_start = convert(e.time);
        if (w == "loopend") loop_end = convert(e.time);
      } else if (const auto* on = std::get_if<MidiNoteOn>(&e.message)) {
        const std::size_t ch = on->channel & 15;
        sounding[{on->channel, on->key}].push_back(
            {e.time, on->velocity, program[ch], expression[ch], volume[ch], pan[ch]});
      } else if (const auto* off = std::get_if<MidiNoteOff>(&e.message)) {
        auto it = sounding.find({off->channel, off->key});
        if (it == sounding.end() || it->second.empty()) continue;
        const Sounding s = it->second.front();
        it->second.pop_front();
        Note n;
        // Song numbers lie 12 below MIDI keys and run from 0 to 95; others move by whole octaves.
        // Key 10 gives -2 and then 10, and key 120 gives 108, 96 and then 84.
        int number = static_cast<int>(off->key) + options.transpose - 12;
        if (number < 0 || number > 95) {
          while (number < 0) number += 12;
          while (number > 95) number -= 12;
          ++rep.transposed;
        }
        n.number = static_cast<std::uint8_t>(number);
        const auto mapped = options.programs.find(s.program);
        n.slot = std::min<std::uint8_t>(mapped != options.programs.end() ? mapped->second : s.program, 127);
        // Counted before the length check below, so a program's count includes notes that are
        // never placed.
        auto& use = uses[{s.program, n.slot}];
        use.program = s.program;
        use.slot = n.slot;
        ++use.notes;
        const auto channel_no = static_cast<std::uint8_t>(off->channel + 1);
        if (std::ranges::find(use.channels, channel_no) == use.channels.end()) use.channels.push_back(channel_no);
        // The factor is at least 1 because the level is divided by it. At full volume, velocity
        // and expression the quotient is 129, which the cap brings down to 127.
        n.factor = s.expression <= 1 ? 1 : s.expression;
        const double level =
            std::min(127.0, std::round(s.volume * static_cast<double>(s.velocity) / 127 * 16383 / (n.factor * 127.0)));
        // Panning lowers the far side only: pan 32 at level 100 gives left 100 and right 50. The
        // right half divides by 63 because only 63 steps lie above the centre, so pan 127 silences
        // the left side.
        if (s.pan < 64) {
          n.left = level_byte(level);
          n.right = level_byte(s.pan * level / 64);
        } else if (s.pan == 64) {
          n.left = n.right = level_byte(level);
        } else {
          n.left = level_byte((127 - s.pan) * level / 63);
          n.right = level_byte(level);
        }
        // The channel takes the low four bits and the track the rest: channel 3 of track 2 gives
        // 35.
        n.key = (off->channel & 15u) | (static_cast<std::uint32_t>(k) << 4);
        n.start = convert(s.tick);
        n.end = convert(e.time);
        // A short note can start and end on the same tick after rounding, and is then left out.
        if (n.end > n.start) notes.push_back(n);
      }
    }
  }
  if (notes.empty()) return std::unexpected(std::string(kMidiNoNotes));

  // 6-7. Order, song end, loop.
  std::stable_sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) {
    return std::tie(a.start, a.key, a.number) < std::tie(b.start, b.key, b.number);
  });
  std::uint32_t song_end = 0;
  for (const auto& n : notes) song_end = std::max(song_end, n.end);
  const std::uint32_t end_point = loop_end.value_or(song_end);
  const bool looping = loop_start && !options.no_loop && *loop_start < end_point;
  if (looping) {
    // The jump at the end point is taken before such notes could sound, and notes held across it
    // are cut there.
    std::erase_if(notes, [&](const Note& n) { return n.start >= end_point; });
    for (auto& n : notes) n.end = std::min(n.end, end_point);
  }
  // Delays up to a later end would be laid out by the million before the
  // sequence could be refused for its size.
  if (const std::uint32_t length = looping ? end_point : song_end; length > kMidiLongestSongTicks) {
    constexpr double kTicksPerHour = 60.0 * 3600;
    return std::unexpected(fmt::format("The song lasts {:.1f} hours, longer than the {:.1f} hours a cue can hold.",
                                       length / kTicksPerHour, kMidiLongestSongTicks / kTicksPerHour));
  }

  // 8. Polyphony.
  std::vector<std::pair<std::uint32_t, int>> edges;
  for (const auto& n : notes) {
    edges.emplace_back(n.start, 1);
    edges.emplace_back(n.end, -1);
  }
  std::ranges::sort(edges);  // -1 sorts before +1 at equal times
  // Polyphony is what the song asks for before voices are limited, so it can exceed the number of
  // tracks.
  int running = 0;
  for (const auto& [t, d] : edges) {
    running += d;
    rep.polyphony = std::max(rep.polyphony, static_cast<std::uint32_t>(std::max(running, 0)));
  }

  // 9. Voices.
  std::vector<Voice> voices;
  for (const auto& n : notes) {
    Voice* chosen = nullptr;
    // A free voice that last played the same MIDI track and channel comes first, then a new voice
    // while the limit allows, and only then a free voice from another source.
    for (auto& v : voices) {
      if (v.key == n.key && v.free_from <= n.start) {
        chosen = &v;
        break;
      }
    }
    if (!chosen && voices.size() < kVoices) {
      voices.push_back({0, n.key, {}});
      chosen = &voices.back();
    }
    if (!chosen) {
      int best_cost = std::numeric_limits<int>::max();
      for (auto& v : voices) {
        if (v.free_from > n.start) continue;
        // The cost, 0 to 3, counts the settings that would change between the voice's last note
        // and this one. Equal costs go to the voice that has been free longest.
        int cost = 3;
        if (!v.notes.empty()) {
          const Note& last = v.notes.back();
          cost = (last.factor != n.factor) + (last.slot != n.slot) +
                 (std::abs(last.left - n.left) > 1 || std::abs(last.right - n.right) > 1);
        }
        if (!chosen || cost < best_cost || (cost == best_cost && v.free_from < chosen->free_from)) {
          chosen = &v;
          best_cost = cost;
        }
      }
    }
    if (!chosen) {
      ++rep.dropped;
      continue;
    }
    chosen->notes.push_back(n);
    chosen->free_from = n.end;
    chosen->key = n.key;
  }

  // 10. The song.
  TsqSong song;
  for (std::size_t v = 0; v < voices.size(); ++v) {
    // Labels are unique across the song: voice 3 uses 6 for its start and 7 for its loop.
    const std::uint64_t start_label = 2 * v;
    const std::uint64_t loop_label = 2 * v + 1;
    song.tracks.push_back({0x80, start_label});
    auto& items = song.items;
    items.push_back(TsqSongLabel{start_label});
    std::uint32_t now = 0;
    bool loop_placed = false;
    // The settings last written to this track. They start empty, so the first note writes all
    // three.
    std::optional<std::uint8_t> slot;
    std::optional<std::uint8_t> factor;
    std::optional<std::pair<std::uint8_t, std::uint8_t>> levels;
    const auto& vn = voices[v].notes;
    for (std::size_t i = 0; i < vn.size(); ++i) {
      const Note& n = vn[i];
      if (looping && !loop_placed && n.start >= *loop_start) {
        delays_to(items, now, *loop_start);
        items.push_back(TsqSongLabel{loop_label});
        loop_placed = true;
        // After the jump back, the settings in force are those from the loop's end, so the first
        // note after the label must write its own again.
        slot.reset();
        factor.reset();
        levels.reset();
      }
      delays_to(items, now, n.start);
      if (slot != n.slot) items.push_back(TsqSongEvent{kTsqSample, n.slot, 0});
      slot = n.slot;
      if (factor != n.factor) items.push_back(TsqSongEvent{kTsqExpression, n.factor, 0});
      factor = n.factor;
      // Levels within 1 of those last written are left alone. Since levels changes only on a
      // write, slow drift is still caught: after 100, a 101 writes nothing but a 102 does.
      if (!levels || std::abs(levels->first - n.left) > 1 || std::abs(levels->second - n.right) > 1) {
        items.push_back(TsqSongEvent{kTsqPan, n.left, n.right});
        levels = std::pair{n.left, n.right};
      }
      items.push_back(TsqSongEvent{kTsqNote, n.number, 0});
      // When the next note starts right at this one's end, there is no note-off, and the delay
      // before the next note covers this one's length.
      if (i + 1 < vn.size() && vn[i + 1].start == n.end) continue;
      delays_to(items, now, n.end);
      items.push_back(TsqSongEvent{kTsqNoteOff, 0, 0});
    }
    if (looping) {
      // A voice with no note from the loop start on still needs the label, because the jump below
      // refers to it.
      if (!loop_placed) {
        delays_to(items, now, *loop_start);
        items.push_back(TsqSongLabel{loop_label});
      }
      // Each voice is padded to the same end point, so all tracks jump back at the same time.
      delays_to(items, now, end_point);
      items.push_back(TsqSongJump{loop_label});
    } else {
      items.push_back(TsqSongEvent{kTsqEnd, 0xFF, 0});
    }
  }

  // 11. Report.
  rep.tracks = static_cast<std::uint32_t>(voices.size());
  // Dropped notes are still in the list and have to be subtracted.
  rep.notes = static_cast<std::uint32_t>(notes.size()) - rep.dropped;
  rep.ticks = looping ? end_point : song_end;
  if (looping) {
    rep.loop_start = *loop_start;
    rep.loop_end = end_point;
  }
  for (auto& [key, use] : uses) rep.programs.push_back(std::move(use));
  return std::pair{std::move(song), std::move(rep)};
}

}  // namespace tw::core::audio
