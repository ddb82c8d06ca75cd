#pragma once
// TSQ sequence banks: a 208-byte header of 52 entries (cues 1 to 50 in
// entries 1 to 50: u16 first word, u16 offset), then event streams and song
// track tables. An effect cue (first word not zero) points at one stream; a
// song (first word zero) at a table of 24 track entries. Offset 0x00CC marks
// a free cue.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <variant>
#include <vector>

#include "tw-core/bytes/bytes.hpp"

namespace tw::core::audio {

inline constexpr std::size_t kTsqHeaderSize = 208;
inline constexpr std::uint16_t kTsqFreeOffset = 0x00CC;
inline constexpr std::uint16_t kTsqFreeWord = 0x0090;
inline constexpr std::uint64_t kTsqFirstCue = 1;
inline constexpr std::uint64_t kTsqLastCue = 50;
inline constexpr std::size_t kTsqTracks = 24;
inline constexpr std::size_t kTsqTrackTableSize = 96;

// Event kinds, by opcode: 0 delay, 1 note, 2 E0 expression, 3 E1 pan, 4 E2
// sample select, 5 E3, 6 E4, 7 E5 note at a pitch word, 8 E6, 9 E7, 10 E8,
// 11 E9, 12 EA pitch factor, 13 F0 note off, 14 F1, 15 F8 jump, 16 F9 fork,
// 17 end marker.
inline constexpr std::uint8_t kTsqDelay = 0;
inline constexpr std::uint8_t kTsqNote = 1;
inline constexpr std::uint8_t kTsqExpression = 2;
inline constexpr std::uint8_t kTsqPan = 3;
inline constexpr std::uint8_t kTsqSample = 4;
inline constexpr std::uint8_t kTsqPitchNote = 7;
inline constexpr std::uint8_t kTsqPitchFactor = 12;
inline constexpr std::uint8_t kTsqNoteOff = 13;
inline constexpr std::uint8_t kTsqJump = 15;
inline constexpr std::uint8_t kTsqFork = 16;
inline constexpr std::uint8_t kTsqEnd = 17;
inline constexpr std::uint8_t kTsqNoEvent = 255;

struct TsqEvent {
  std::uint8_t kind = kTsqNoEvent;
  std::uint8_t a = 0;
  std::uint16_t d = 0;
  std::uint64_t next = 0;
  friend bool operator==(const TsqEvent&, const TsqEvent&) = default;
};

struct TsqCueEntry {
  std::uint64_t cue = 0;
  std::int16_t first_word = 0;
  std::uint16_t offset = 0;
  bool sound_effect = false;
  friend bool operator==(const TsqCueEntry&, const TsqCueEntry&) = default;
};

struct TsqHeaderRef {
  std::uint64_t cue = 0;
  std::uint64_t target = 0;
  friend bool operator==(const TsqHeaderRef&, const TsqHeaderRef&) = default;
};
struct TsqTableRef {
  std::uint64_t table = 0;
  std::uint64_t index = 0;
  std::uint64_t target = 0;
  friend bool operator==(const TsqTableRef&, const TsqTableRef&) = default;
};
struct TsqJumpRef {
  std::uint64_t at = 0;  // the F8 or F9 event
  std::uint64_t target = 0;
  friend bool operator==(const TsqJumpRef&, const TsqJumpRef&) = default;
};
using TsqReference = std::variant<TsqHeaderRef, TsqTableRef, TsqJumpRef>;

struct TsqCueTrace {
  std::optional<std::uint64_t> table;
  std::vector<TsqReference> references;
  std::map<std::uint64_t, std::uint64_t> spans;  // event offset -> length
};

struct TsqWalkEvent {
  std::uint64_t offset = 0;
  std::uint32_t time = 0;
  std::uint8_t kind = 0;
  std::uint8_t a = 0;
  std::uint16_t d = 0;
  friend bool operator==(const TsqWalkEvent&, const TsqWalkEvent&) = default;
};

enum class TsqWalkOutcome : std::uint8_t { End = 0, Loop = 1, Stall = 2, Truncated = 3 };

struct TsqTrackWalk {
  std::vector<TsqWalkEvent> events;  // every event met but delays
  TsqWalkOutcome outcome = TsqWalkOutcome::End;
  std::uint8_t last_a = 0;
  std::uint32_t loop_time = 0;
  std::uint64_t end_offset = 0;
  std::uint64_t start_offset = 0;
  std::uint32_t end_time = 0;
};

struct TsqSongTrack {
  std::uint8_t track_byte = 0x80;
  std::uint64_t start_label = 0;
};

struct TsqSongEvent {
  std::uint8_t kind = 0;
  std::uint8_t a = 0;
  std::uint16_t d = 0;
};
struct TsqSongLabel {
  std::uint64_t id = 0;
};
struct TsqSongJump {
  std::uint64_t label = 0;
};
struct TsqSongFork {
  std::uint64_t label = 0;
};
using TsqSongItem = std::variant<TsqSongEvent, TsqSongLabel, TsqSongJump, TsqSongFork>;

struct TsqSong {
  std::vector<TsqSongTrack> tracks;  // at most 24
  std::vector<TsqSongItem> items;
};

struct TsqCut {
  Bytes bank;
  std::uint64_t removed = 0;
};

struct TsqPutSong {
  Bytes bank;
  std::uint64_t removed = 0;
  std::uint64_t added = 0;
  std::uint64_t offset = 0;
};

TsqEvent parse_tsq_event(ByteSpan bank, std::uint64_t offset);
// 1 to 3 bytes; kind 3 keeps only d's low byte.
Bytes encode_tsq_event(std::uint8_t kind, std::uint8_t a, std::uint16_t d);

std::vector<TsqCueEntry> list_tsq_cues(ByteSpan bank);
// An effect's first word and its stream up to its end marker or its jump
// back into itself; none for songs, forks, forward jumps and cut streams.
std::optional<std::pair<std::uint16_t, Bytes>> tsq_sound_stream(ByteSpan bank, std::uint64_t cue);
TsqCueTrace trace_tsq_cue(ByteSpan bank, std::uint64_t cue);
std::uint64_t tsq_used_extent(ByteSpan bank);
TsqTrackWalk walk_tsq_track(ByteSpan bank, std::uint64_t start, std::uint32_t tick_limit);
// (track byte, absolute start) of the entries [first, end) that fit.
std::vector<std::pair<std::uint8_t, std::uint64_t>> tsq_track_entries(ByteSpan bank, std::uint64_t table,
                                                                      std::uint64_t first, std::uint64_t end);
std::optional<std::uint64_t> find_free_tsq_cue(ByteSpan bank);
std::optional<Bytes> append_tsq_cue(ByteSpan bank, std::uint64_t cue, std::uint16_t first_word, ByteSpan stream);
// The bank without the bytes only this cue reaches, every other reference
// relocated; the cue's own header entry is left as it was.
std::optional<TsqCut> cut_tsq_cue(ByteSpan bank, std::uint64_t cue);
std::optional<Bytes> remove_tsq_cue(ByteSpan bank, std::uint64_t cue);
std::optional<Bytes> assemble_tsq_song(const TsqSong& song);
std::optional<TsqPutSong> put_tsq_song(ByteSpan bank, std::uint64_t cue, const TsqSong& song);
std::set<std::uint8_t> tsq_cue_samples(ByteSpan bank, std::uint64_t cue);
std::set<std::uint8_t> tsq_samples_of_cues(ByteSpan bank, std::uint64_t first, std::uint64_t end);

}  // namespace tw::core::audio
