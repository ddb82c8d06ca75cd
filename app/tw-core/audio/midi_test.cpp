/*
 * Checks the MIDI reader on files assembled byte by byte, then against the midicsv tools. The
 * small builders wrap track bodies in chunks and a header, and let the header disagree with the
 * chunks that follow. One table pairs broken files with their exact messages, and one long track
 * covers event decoding. The last test turns both readers' events into the same text lines and
 * compares the lists.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include <fmt/format.h>

#include "tw-core/audio/midi.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::audio {
namespace {

// MIDI chunk lengths are big-endian: 22 becomes 00 00 00 16 in hex.
Bytes be32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v)};
}

// The track count is just what the header claims and may differ from the chunks passed in, which
// the tests use. Format and track count are written as a single low byte, so both must stay below
// 256. The division keeps both bytes: 480 becomes 01 E0.
Bytes smf(std::uint16_t format, std::uint16_t tracks, std::uint16_t division, const std::vector<Bytes>& chunks) {
  Bytes out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, static_cast<std::uint8_t>(format), 0,
               static_cast<std::uint8_t>(tracks), static_cast<std::uint8_t>(division >> 8),
               static_cast<std::uint8_t>(division)};
  for (const auto& c : chunks) out.insert(out.end(), c.begin(), c.end());
  return out;
}

// Copies exactly four characters of the id, so a shorter string can't be passed. The length always
// matches the body; a test that needs a wrong length has to alter the finished file.
Bytes chunk(const char* id, const Bytes& body) {
  Bytes out(id, id + 4);
  const Bytes len = be32(static_cast<std::uint32_t>(body.size()));
  out.insert(out.end(), len.begin(), len.end());
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

TEST(MidiNumbers, VariableLength) {
  const Bytes b = {0x81, 0x80, 0x00, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF};
  // Each byte gives seven bits, and its top bit says that another follows: 1 << 14 with two zero
  // groups is 0x4000. The second value returned is the position after the number.
  EXPECT_EQ(read_midi_number(b, 0), (std::pair<std::uint32_t, std::size_t>{0x4000, 3}));
  EXPECT_EQ(read_midi_number(b, 3), (std::pair<std::uint32_t, std::size_t>{0x7F, 4}));
  // Four bytes that all ask for a continuation are refused for length, even though the input also
  // ends there.
  EXPECT_EQ(read_midi_number(b, 4).error(), "A MIDI variable-length number is too long.");
  EXPECT_EQ(read_midi_number(Bytes{0x81}, 0).error(), "The MIDI file ends inside a number.");
  EXPECT_EQ(read_midi_number(Bytes{}, 0).error(), "The MIDI file ends inside a number.");
}

TEST(MidiFileReading, Messages) {
  const Bytes end = {0x00, 0xFF, 0x2F, 0x00};
  struct Case {
    Bytes file;
    std::string message;
  };
  // Some cases break two rules at once and so fix the order of the checks: the 0x8018 file is also
  // format 2, but the timing error wins. The bare 0x40 fails because no status byte came before it
  // for running status to reuse.
  const std::vector<Case> cases = {
      {Bytes(13, 0), "Not a Standard MIDI File (no MThd header)."},
      {Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 0, 0, 0, 0, 0, 0, 0, 0, 0},
       "Not a Standard MIDI File (no MThd header)."},
      {smf(2, 1, 0x8018, {}), "SMPTE-timed MIDI files aren't supported; save it with ticks per quarter note."},
      {smf(2, 1, 96, {}), "MIDI format 2 isn't supported (0 or 1)."},
      {smf(0, 1, 96, {}), "The MIDI file has no tracks."},
      {smf(0, 1, 96, {chunk("XXXX", end)}), "The MIDI file has no tracks."},
      {[&] {
         // With the last byte gone, the chunk still declares four bytes but three remain.
         Bytes f = smf(0, 1, 96, {chunk("MTrk", end)});
         f.pop_back();
         return f;
       }(),
       "A MIDI track runs past the end of the file."},
      {smf(0, 1, 96, {chunk("MTrk", {0x00})}), "A MIDI track ends after a delta time."},
      {smf(0, 1, 96, {chunk("MTrk", {0x00, 0x90, 0x40})}), "A MIDI event is cut off."},
      {smf(0, 1, 96, {chunk("MTrk", {0x00, 0xC0})}), "A MIDI event is cut off."},
      {smf(0, 1, 96, {chunk("MTrk", {0x00, 0xFF})}), "A MIDI event is cut off."},
      {smf(0, 1, 96, {chunk("MTrk", {0x00, 0xFF, 0x01, 0x05, 'a'})}), "A MIDI meta event is cut off."},
      {smf(0, 1, 96, {chunk("MTrk", {0x00, 0xF3, 0x01})}), "Unknown MIDI status byte 0xf3."},
      {smf(0, 1, 96, {chunk("MTrk", {0x00, 0x40, 0x40})}), "Unknown MIDI status byte 0x40."},
      {smf(0, 1, 96, {chunk("MTrk", {0xFF, 0xFF, 0xFF, 0xFF})}), "A MIDI variable-length number is too long."},
      // Files whose ticks have no length.
      {smf(0, 1, 0, {chunk("MTrk", end)}), "The MIDI file counts 0 ticks per quarter note, so its notes have no timing."},
      {smf(0, 1, 96, {chunk("MTrk", {0x00, 0xFF, 0x51, 0x03, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x2F, 0x00})}),
       "A MIDI tempo of 0 microseconds per quarter note has no timing."},
  };
  for (const auto& c : cases) {
    const auto r = parse_midi_file(c.file);
    // Stops at the first file that is accepted, since reading error() from a successful result
    // isn't allowed; the message tells which case it was.
    ASSERT_FALSE(r) << c.message;
    EXPECT_EQ(r.error(), c.message);
  }
}

TEST(MidiFileReading, EventsRunningStatusAndWrappers) {
  // Deltas add up to absolute times: 0x10 and 0x10 give 16 and 32, and 0x83 0x60 is 3 * 128 + 96 =
  // 480, giving 512. Events that are dropped still count towards the time.
  const Bytes body = {0x00, 0xFF, 0x03, 0x02, 'P', 0xE9,          // track name, Latin-1
                      0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,   // tempo 500000
                      0x00, 0xC1, 0x05,                           // program
                      0x10, 0x91, 0x3C, 0x64,                     // note on
                      0x10, 0x3C, 0x00,                           // running status: note off by velocity 0
                      0x00, 0xF0, 0x02, 0x01, 0x02,               // sysex skipped, running status kept
                      0x00, 0x3E, 0x50,                           // note on 0x3E
                      0x83, 0x60, 0x81, 0x3E, 0x00,               // note off at +480
                      0x00, 0xD1, 0x10,                           // channel pressure: dropped
                      0x00, 0xB1, 0x07, 0x64,                     // controller
                      0x00, 0xFF, 0x06, 0x04, 'l', 'o', 'o', 'p', // marker
                      0x00, 0xFF, 0x2F, 0x00,                     // end of track
                      0x00, 0x90, 0x10, 0x10};                    // after the end: not read
  // The header declares two tracks, so reading must stop after the second MTrk. The third holds
  // the status byte 0xF5, which would fail the whole file if it were read.
  const Bytes file = smf(1, 2, 480, {chunk("MTrk", body), chunk("JUNK", {1, 2}), chunk("MTrk", {0x00, 0xFF, 0x2F, 0x00}),
                                   chunk("MTrk", {0x00, 0xF5})});
  const auto f = parse_midi_file(file);
  ASSERT_TRUE(f) << f.error();
  EXPECT_EQ(f->division, 480);
  EXPECT_EQ(f->format, 1);
  ASSERT_EQ(f->tracks.size(), 2u);  // the junk chunk is not counted; the third track is not read
  // The name's Latin-1 byte E9 comes back as UTF-8 C3 A9, a note-on with velocity 0 becomes a
  // note-off, and the marker arrives as plain text.
  const std::vector<MidiEvent> want = {
      {0, MidiTrackName{"P\xC3\xA9"}}, {0, MidiTempo{500000}},     {0, MidiProgram{1, 5}},
      {16, MidiNoteOn{1, 0x3C, 0x64}}, {32, MidiNoteOff{1, 0x3C}}, {32, MidiNoteOn{1, 0x3E, 0x50}},
      {512, MidiNoteOff{1, 0x3E}},     {512, MidiController{1, 7, 0x64}}, {512, MidiText{"loop"}},
  };
  EXPECT_EQ(f->tracks[0], want);
  EXPECT_TRUE(f->tracks[1].empty());

  // The wrapper takes 20 bytes, and the MIDI file starts right after it. Both size fields are
  // zero, and the file must be read all the same.
  Bytes rmid = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'R', 'M', 'I', 'D', 'd', 'a', 't', 'a', 0, 0, 0, 0};
  // This track has no end-of-track event; running out of bytes exactly between events is accepted
  // as its end.
  const Bytes inner = smf(0, 1, 96, {chunk("MTrk", {0x00, 0x90, 0x40, 0x40})});
  rmid.insert(rmid.end(), inner.begin(), inner.end());
  const auto r = parse_midi_file(rmid);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->tracks[0].size(), 1u);
}

// The reader against midicsv on files written by csvmidi.
TEST(MidiFileReading, AgreesWithMidicsv) {
  // The comparison needs both external programs, so a machine without them skips the test and
  // doesn't fail it.
  if (std::system("command -v csvmidi >/dev/null 2>&1 && command -v midicsv >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "midicsv is not installed";
  }
  testing::TempDir dir;
  // Times in this text are absolute ticks. Track 1 holds four events that both readers keep and
  // track 2 holds nine; the pitch bend is there to be dropped.
  std::ofstream(dir / "in.csv") << "0, 0, Header, 1, 2, 480\n"
                                   "1, 0, Start_track\n"
                                   "1, 0, Title_t, \"Song\"\n"
                                   "1, 0, Tempo, 400000\n"
                                   "1, 0, Marker_t, \"loopStart\"\n"
                                   "1, 960, Tempo, 600000\n"
                                   "1, 1920, End_track\n"
                                   "2, 0, Start_track\n"
                                   "2, 0, Program_c, 3, 12\n"
                                   "2, 0, Control_c, 3, 10, 30\n"
                                   "2, 0, Note_on_c, 3, 60, 90\n"
                                   "2, 240, Note_on_c, 3, 64, 80\n"
                                   "2, 480, Note_off_c, 3, 60, 0\n"
                                   "2, 480, Pitch_bend_c, 3, 9000\n"
                                   "2, 720, Note_on_c, 3, 64, 0\n"
                                   "2, 100000, Note_on_c, 9, 36, 127\n"
                                   "2, 100100, Note_off_c, 9, 36, 64\n"
                                   "2, 100100, Text_t, \"loopEnd\"\n"
                                   "2, 100100, End_track\n"
                                   "0, 0, End_of_file\n";
  const std::string mid = (dir / "out.mid").string();
  ASSERT_EQ(std::system(("csvmidi '" + (dir / "in.csv").string() + "' '" + mid + "'").c_str()), 0);
  std::ifstream in(mid, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  const Bytes bytes((std::istreambuf_iterator<char>(in)), {});
  const auto f = parse_midi_file(bytes);
  ASSERT_TRUE(f) << f.error();
  EXPECT_EQ(f->division, 480);

  // Ours as midicsv lines (the kinds both keep).
  std::vector<std::string> ours;
  for (std::size_t t = 0; t < f->tracks.size(); ++t) {
    for (const auto& e : f->tracks[t]) {
      // Each event becomes one line of text. Note-offs leave out the velocity because the reader
      // doesn't keep it, and the last branch takes the track name.
      const auto line = std::visit(
          [&](const auto& m) -> std::string {
            using M = std::decay_t<decltype(m)>;
            // midicsv numbers tracks from 1, hence t + 1.
            const auto head = fmt::format("{}, {}, ", t + 1, e.time);
            if constexpr (std::is_same_v<M, MidiNoteOn>) {
              return head + fmt::format("Note_on_c, {}, {}, {}", m.channel, m.key, m.velocity);
            } else if constexpr (std::is_same_v<M, MidiNoteOff>) {
              return head + fmt::format("Note_off_c, {}, {}", m.channel, m.key);
            } else if constexpr (std::is_same_v<M, MidiProgram>) {
              return head + fmt::format("Program_c, {}, {}", m.channel, m.program);
            } else if constexpr (std::is_same_v<M, MidiController>) {
              return head + fmt::format("Control_c, {}, {}, {}", m.channel, m.controller, m.value);
            } else if constexpr (std::is_same_v<M, MidiTempo>) {
              return head + fmt::format("Tempo, {}", m.us_per_quarter);
            } else if constexpr (std::is_same_v<M, MidiText>) {
              return head + fmt::format("Text, \"{}\"", m.text);
            } else {
              return head + fmt::format("Title_t, \"{}\"", m.text);
            }
          },
          e.message);
      ours.push_back(line);
    }
  }
  // midicsv's lines, normalised the same way.
  std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(("midicsv '" + mid + "'").c_str(), "r"), &pclose);
  // This proves that the pipe opened, not that midicsv succeeded; a failed run yields no lines and
  // is caught by the comparison below. The pipe is closed by its deleter on every way out of the
  // test.
  ASSERT_TRUE(pipe);
  std::vector<std::string> theirs;
  char buf[512];
  while (fgets(buf, sizeof buf, pipe.get())) {
    std::string l(buf);
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
    std::istringstream s(l);
    std::string track, time, kind;
    // Splits at the first three commas and leaves the event's own fields in rest. The space after
    // each comma stays in the pieces: kind loses it below, while time and rest keep it so that the
    // joined lines match ours.
    std::getline(s, track, ',');
    std::getline(s, time, ',');
    std::getline(s, kind, ',');
    std::string rest;
    std::getline(s, rest);
    kind = kind.substr(1);
    const std::string head = track + "," + time + ", ";
    if (kind == "Note_on_c") {
      int ch, key, vel;
      std::sscanf(rest.c_str(), " %d, %d, %d", &ch, &key, &vel);
      // Applies the reader's rule for velocity 0: "2, 720, Note_on_c, 3, 64, 0" becomes "2, 720,
      // Note_off_c, 3, 64".
      theirs.push_back(head + (vel ? fmt::format("Note_on_c, {}, {}, {}", ch, key, vel) : fmt::format("Note_off_c, {}, {}", ch, key)));
    } else if (kind == "Note_off_c") {
      int ch, key, vel;
      std::sscanf(rest.c_str(), " %d, %d, %d", &ch, &key, &vel);
      theirs.push_back(head + fmt::format("Note_off_c, {}, {}", ch, key));
    } else if (kind == "Program_c" || kind == "Control_c" || kind == "Tempo" || kind == "Title_t") {
      theirs.push_back(head + kind + "," + rest);
    } else if (kind == "Text_t" || kind == "Marker_t" || kind == "Cue_point_t") {
      // The reader has one kind for all of these, so markers and cue points are renamed to match.
      // Lines of other kinds, such as Header or Pitch_bend_c, are left out.
      theirs.push_back(head + "Text," + rest);
    }
  }
  EXPECT_EQ(ours, theirs);
  // 4 + 9 events. Without this count, two lists missing the same events would pass as equal.
  EXPECT_EQ(ours.size(), 13u);
}

}  // namespace
}  // namespace tw::core::audio
