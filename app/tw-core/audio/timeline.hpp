/*
 * Holds the records that carry a bank to the page and the two functions that fill them. A
 * BankDetailView owns the cues, each cue owns its tracks, and a track keeps its notes as flat
 * parallel lists to be read by position. The json_record functions fix the key names and their
 * order, so renaming a C++ member leaves the output alone while editing a field string changes it.
 * SlotFacts stays internal: it passes sample lengths from bank_view to build_cue_timeline and has
 * no JSON form.
 */
#pragma once
// A cue drawn as voice tracks of notes, and the whole bank's detail view.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tw-core/audio/adsr.hpp"
#include "tw-core/audio/bank.hpp"
#include "tw-core/audio/tsq.hpp"
#include "tw-core/audio/view.hpp"

namespace tw::core::audio {

// Decides how a note ends: OneShot by sample length, Looping by the next event that closes it,
// Unused after a fixed length.
enum class SlotPlay : std::uint8_t { OneShot, Looping, Unused };

// What the timeline needs to know of a slot. The samples count is read only for OneShot.
struct SlotFacts {
  std::uint32_t samples = 0;
  SlotPlay play = SlotPlay::Unused;
};

// One walked path. For n notes, notes holds 4n values, pitch n and vol 2n, so note i begins at
// notes[4 * i] and vol[2 * i].
struct TrackView {
  std::string label;
  // Byte offset in the TSQ data, not a tick.
  std::uint32_t start = 0;
  // True when a fork started this track; its ticks still count from the start of the cue.
  bool spawned = false;
  std::vector<std::int32_t> notes;  // start, end, note number, slot (-1: none)
  std::vector<std::uint16_t> pitch;
  std::vector<std::uint16_t> vol;   // left, right per note
  std::vector<std::uint32_t> exprs;  // tick, value
  // Ticks of sample changes, leaving out those in the first three ticks of the track's own walk.
  std::vector<std::uint32_t> progs;
  std::string stop;  // "end", "loop", "stall", "truncated"
  // Tick the track returns to, counted from the start of the cue. It is set only when stop is
  // "loop", and written as null otherwise.
  std::optional<std::uint32_t> loop_tick;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using T = TrackView;
    return record<T>("TrackView", field("label", &T::label), field("start", &T::start), field("spawned", &T::spawned),
                     field("notes", &T::notes), field("pitch", &T::pitch), field("vol", &T::vol),
                     field("exprs", &T::exprs), field("progs", &T::progs), field("stop", &T::stop),
                     field("loopTick", &T::loop_tick));
  }
};

// The totals below run over all tracks of the cue, forked ones included.
struct CueView {
  std::uint16_t cue = 0;
  std::string kind;  // "song" or "sfx"
  // The cue's first header word; zero marks a song.
  std::uint16_t flag = 0;
  std::uint16_t offset = 0;
  // The latest end tick among the tracks.
  std::uint32_t ticks = 0;
  bool loop = false;
  std::optional<std::uint32_t> loop_tick;
  // Number of tracks with at least one note.
  std::uint16_t active = 0;
  std::uint32_t note_ons = 0;
  std::uint32_t note_offs = 0;
  std::uint32_t programs = 0;
  // Counts the fork events met, including those refused as duplicates or over the limit, so it can
  // exceed the number of spawned tracks.
  std::uint32_t spawns = 0;
  std::vector<TrackView> tracks;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using C = CueView;
    return record<C>("CueView", field("cue", &C::cue), field("kind", &C::kind), field("flag", &C::flag),
                     field("offset", &C::offset), field("ticks", &C::ticks), field("loop", &C::loop),
                     field("loopTick", &C::loop_tick), field("active", &C::active), field("noteOns", &C::note_ons),
                     field("noteOffs", &C::note_offs), field("programs", &C::programs), field("spawns", &C::spawns),
                     field("tracks", &C::tracks));
  }
};

// One slot of the voice bank. Slots that share a sample each get a full copy of its data, with
// first marking the slot the sample belongs to.
struct SampleView {
  std::uint32_t offset = 0;
  std::uint32_t bytes = 0;
  // Number of decoded samples, while bytes above is the encoded size.
  std::uint32_t pcm = 0;
  // Needs both the repeat flag and a loop start, so loop_start can be set while this is false.
  bool looped = false;
  std::optional<std::uint32_t> loop_start;
  std::optional<std::uint32_t> loop_end;
  bool silent = false;
  bool first = false;
  std::vector<std::uint16_t> shares;
  bool own_adsr = false;
  // The ADSR word as eight hex digits, which is also the key into BankDetailView::adsr.
  std::string adsr;
  // Waveforms at two sizes, with two values for each of 22 or 134 buckets. Both stay empty for a
  // silent sample.
  std::vector<std::int8_t> mini;
  std::vector<std::int8_t> wave;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using S = SampleView;
    return record<S>("SampleView", field("offset", &S::offset), field("bytes", &S::bytes), field("pcm", &S::pcm),
                     field("looped", &S::looped), field("loopStart", &S::loop_start), field("loopEnd", &S::loop_end),
                     field("silent", &S::silent), field("first", &S::first), field("shares", &S::shares),
                     field("ownAdsr", &S::own_adsr), field("adsr", &S::adsr), field("mini", &S::mini),
                     field("wave", &S::wave));
  }
};

struct BankDetailView {
  BankSummary summary;
  std::uint32_t tsq_offset = 0;
  std::uint32_t tvb_offset = 0;
  Placement placement;
  std::vector<CueView> cues;
  std::uint16_t empty_cues = 0;
  // Indexed by slot number; a slot without a sample is written as null, so positions hold.
  std::array<std::optional<SampleView>, kVoiceBankSlots> samples;
  // One envelope for each distinct ADSR word, however many slots use it.
  std::map<std::string, AdsrView> adsr;
  std::uint16_t silent = 0;
  // The 128 entries the cues were built with, either given or computed.
  std::vector<std::uint16_t> pitch;
  // The bank's summary keys first, then the view's own.
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using V = BankDetailView;
    // flatten writes the summary's keys straight into this object instead of nesting them.
    return record<V>("BankView", field("summary", &V::summary, flatten), field("tsqOffset", &V::tsq_offset),
                     field("tvbOffset", &V::tvb_offset), field("placement", &V::placement), field("cues", &V::cues),
                     field("emptyCues", &V::empty_cues), field("samples", &V::samples), field("adsr", &V::adsr),
                     field("silent", &V::silent), field("pitch", &V::pitch));
  }
};

CueView build_cue_timeline(ByteSpan tsq, const TsqCueEntry& cue, std::span<const std::uint16_t> pitch,
                           std::span<const SlotFacts> facts);

// None when the bank's TVB header is invalid. A pitch table shorter than 128
// entries (or none) gives way to the computed one.
std::optional<BankDetailView> bank_view(const BankView& bank, std::span<const std::uint16_t> pitch);

}  // namespace tw::core::audio
