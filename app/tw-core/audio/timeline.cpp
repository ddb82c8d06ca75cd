/*
 * Turns a decoded sound bank into data for a page to draw. build_cue_timeline works through a
 * queue of track starts: it walks one track at a time with walk_tsq_track, folds the events into
 * notes with start and end ticks, and appends forked paths to the same queue, so they follow the
 * tracks that were already waiting. bank_view decodes the samples first, because the length and
 * play mode found there (SlotFacts) decide how long a one-shot note lasts when the cues are built
 * afterwards. Ticks are 32-bit and saturate instead of wrapping.
 */
#include "tw-core/audio/timeline.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <set>

#include <fmt/format.h>

#include "tw-core/audio/adpcm.hpp"

namespace tw::core::audio {
namespace {

// A walk whose time passes this limit ends as a stall. At the 60 ticks a second used for note
// lengths, 36000 ticks are ten minutes.
constexpr std::uint32_t kTickLimit = 36000;
// Bounds the forked tracks of one cue. A path that waits and then forks back to itself yields a
// new start tick on each round, so the duplicate check alone would not end the queue.
constexpr std::size_t kMaxSpawned = 48;

// A track waiting to be walked, with the voice state it begins in. Tracks from the cue keep these
// defaults, while a forked one gets its parent's state at the moment of the fork. The default
// volume works out as 200 * 64 = 12800 a side.
struct Pending {
  std::uint64_t start = 0;
  std::uint32_t tick = 0;
  bool spawned = false;
  std::uint8_t left = 64;
  std::uint8_t right = 64;
  std::uint32_t expression = 200;
  std::uint16_t factor = 0;
  std::int32_t sample = -1;
};

// The note now sounding on a track. Pitch, volume and sample are fixed when it starts, so later
// pan or expression events leave it as it is.
struct OpenNote {
  std::uint32_t start = 0;
  std::uint8_t number = 0;
  std::int32_t sample = -1;
  std::uint16_t pitch = 0;
  std::uint16_t left = 0;
  std::uint16_t right = 0;
};

// Adds in 64 bits and caps at UINT32_MAX, so a very late tick stays late instead of wrapping to a
// small one.
std::uint32_t sat_add(std::uint32_t a, std::uint64_t b) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{a} + b, UINT32_MAX));
}

}  // namespace

// Both spans may be short or empty: a note number beyond the pitch table gets pitch 0, and a
// sample index beyond the facts counts as unknown.
CueView build_cue_timeline(ByteSpan tsq, const TsqCueEntry& cue, std::span<const std::uint16_t> pitch,
                           std::span<const SlotFacts> facts) {
  CueView v;
  v.cue = static_cast<std::uint16_t>(cue.cue);
  v.kind = cue.sound_effect ? "sfx" : "song";
  v.flag = static_cast<std::uint16_t>(cue.first_word);
  v.offset = cue.offset;
  std::deque<Pending> queue;
  if (cue.sound_effect) {
    queue.push_back({cue.offset, 0, false});
  } else {
    for (const auto& [byte, start] : tsq_track_entries(tsq, cue.offset, 0, kTsqTracks)) queue.push_back({start, 0, false});
  }
  // Fork targets already queued, paired with their tick. The same path may start again at another
  // tick, but not twice at the same one.
  std::set<std::pair<std::uint64_t, std::uint32_t>> queued;
  std::size_t spawned = 0;
  while (!queue.empty()) {
    const Pending p = queue.front();
    queue.pop_front();
    TrackView t;
    t.start = static_cast<std::uint32_t>(p.start);
    t.spawned = p.spawned;
    std::uint16_t left = p.left;
    std::uint16_t right = p.right;
    std::uint32_t expression = p.expression;
    std::uint16_t factor = p.factor;
    std::int32_t sample = p.sample;
    std::optional<OpenNote> open;
    // Ends the open note at tick e or when its sample runs out, whichever is earlier. It does
    // nothing when no note is open, so a second note-off in a row is harmless to the lists.
    const auto close = [&](std::uint32_t e) {
      if (!open) return;
      // Drawn length in ticks when the sample is not set, lies outside the facts or sits in an
      // unused slot.
      std::uint64_t length = 18;
      const bool known = open->sample >= 0 && static_cast<std::size_t>(open->sample) < facts.size() &&
                         facts[static_cast<std::size_t>(open->sample)].play != SlotPlay::Unused;
      if (known) {
        const auto& f = facts[static_cast<std::size_t>(open->sample)];
        // A looping sample has no end of its own, and pitch 0 would divide by zero below, so both
        // last until tick e.
        if (f.play == SlotPlay::Looping || open->pitch == 0) {
          length = UINT64_MAX;
        } else {
          // Pitch 4096 plays at 44100 samples a second, and a tick is 1/60 second. 44100 samples
          // last 60 ticks at 4096 and 30 at 8192; part ticks round up, with a minimum of 1.
          length = std::max<std::uint64_t>(
              static_cast<std::uint64_t>(std::ceil(f.samples * 4096.0 / open->pitch / 44100.0 * 60)), 1);
        }
      }
      const std::uint32_t end_cap = length == UINT64_MAX ? e : sat_add(open->start, length);
      // Keeps a note at least one tick wide, even if the next event closes it on the tick where it
      // began.
      const std::uint32_t end = std::max(std::min(end_cap, e), sat_add(open->start, 1));
      t.notes.insert(t.notes.end(), {static_cast<std::int32_t>(open->start), static_cast<std::int32_t>(end),
                                     open->number, open->sample});
      t.pitch.push_back(open->pitch);
      t.vol.insert(t.vol.end(), {open->left, open->right});
      open.reset();
    };
    const auto walk = walk_tsq_track(tsq, p.start, kTickLimit);
    for (const auto& e : walk.events) {
      // Event times count from the start of the walk, so a forked track is shifted by the tick of
      // its fork.
      const std::uint32_t tick = sat_add(p.tick, e.time);
      switch (e.kind) {
        case kTsqNote:
        case kTsqPitchNote: {
          // A track holds one note at a time; a new note cuts the one before it.
          close(tick);
          OpenNote n;
          n.start = tick;
          std::uint32_t word = 0;
          if (e.kind == kTsqNote) {
            n.number = e.a;
            word = e.a < pitch.size() ? pitch[e.a] : 0;
          } else {
            word = e.d;
            // The inverse of the pitch scale, twelve steps to a doubling with 4096 at note 48:
            // 8192 gives log2(2) * 12 + 48 = 60. Zero is handled apart because it has no
            // logarithm.
            n.number = word == 0 ? 0
                                 : static_cast<std::uint8_t>(std::clamp(
                                       std::round(std::log2(word / 4096.0) * 12 + 48), 0.0, 95.0));
          }
          // The factor is a multiplier in 1/4096 units, so 2048 halves the pitch. Zero means that
          // no factor is set.
          if (factor != 0) word = static_cast<std::uint32_t>(std::uint64_t{factor} * word / 4096);
          n.pitch = static_cast<std::uint16_t>(std::min<std::uint32_t>(word, 0xFFFF));
          n.sample = sample;
          // Both inputs come from single bytes, so the product can reach 255 * 255 = 65025 and is
          // capped at 32767.
          n.left = static_cast<std::uint16_t>(std::min<std::uint32_t>(expression * left, 32767));
          n.right = static_cast<std::uint16_t>(std::min<std::uint32_t>(expression * right, 32767));
          open = n;
          ++v.note_ons;
          break;
        }
        case kTsqExpression:
          expression = e.a;
          t.exprs.insert(t.exprs.end(), {tick, e.a});
          break;
        case kTsqPan:
          left = e.a;
          right = static_cast<std::uint16_t>(e.d & 0xFF);
          break;
        case kTsqSample:
          sample = e.a;
          // Choosing a sample drops the pitch factor, so a factor event has effect only when it
          // comes after the sample event.
          factor = 0;
          ++v.programs;
          // Compares the time within the track, not the cue's tick, so a forked track's opening
          // sample choice is left out as well.
          if (e.time >= 3) t.progs.push_back(tick);
          break;
        case kTsqPitchFactor:
          factor = e.d;
          break;
        case kTsqNoteOff:
          close(tick);
          ++v.note_offs;
          break;
        case kTsqFork: {
          ++v.spawns;
          // The displacement is signed and counts from the end of the three-byte fork event.
          const std::int64_t target = static_cast<std::int64_t>(e.offset) + 3 + static_cast<std::int16_t>(e.d);
          // The insert comes last, so a fork refused for its target or for the spawn limit leaves
          // no entry in the set.
          if (target >= 0 && static_cast<std::uint64_t>(target) < tsq.size() && spawned < kMaxSpawned &&
              queued.insert({static_cast<std::uint64_t>(target), tick}).second) {
            ++spawned;
            queue.push_back({static_cast<std::uint64_t>(target), tick, true, static_cast<std::uint8_t>(left),
                             static_cast<std::uint8_t>(right), expression, factor, sample});
          }
          break;
        }
        default:
          break;
      }
    }
    const std::uint32_t end_tick = sat_add(p.tick, walk.end_time);
    // A note still sounding when the walk stops is cut at the final tick.
    close(end_tick);
    v.ticks = std::max(v.ticks, end_tick);
    switch (walk.outcome) {
      case TsqWalkOutcome::End: t.stop = "end"; break;
      case TsqWalkOutcome::Loop: t.stop = "loop"; break;
      case TsqWalkOutcome::Stall: t.stop = "stall"; break;
      case TsqWalkOutcome::Truncated: t.stop = "truncated"; break;
    }
    if (walk.outcome == TsqWalkOutcome::Loop) {
      t.loop_tick = sat_add(p.tick, walk.loop_time);
      v.loop = true;
      // The cue reports the earliest loop tick among its tracks.
      v.loop_tick = v.loop_tick ? std::min(*v.loop_tick, *t.loop_tick) : *t.loop_tick;
    }
    if (!t.notes.empty()) {
      std::set<std::int32_t> samples;
      // Notes are stored flat in groups of four, with the sample in the last place.
      for (std::size_t i = 3; i < t.notes.size(); i += 4) samples.insert(t.notes[i]);
      std::string joined;
      for (const auto s : samples) {
        if (!joined.empty()) joined += "\u00B7";
        joined += s < 0 ? std::string("?") : std::to_string(s);
      }
      t.label = (t.spawned ? "\u21B3s" : "s") + joined;
      ++v.active;
    } else if (walk.outcome == TsqWalkOutcome::End) {
      // On a normal end last_a holds the byte that ended the track, so 0xFF reads "FF end".
      t.label = fmt::format("{:02X} end", walk.last_a);
    } else if (walk.outcome == TsqWalkOutcome::Truncated) {
      t.label = "cut";
    } else {
      t.label = t.stop;
    }
    v.tracks.push_back(std::move(t));
  }
  return v;
}

// Works in a fixed order: the slots fill the facts, then the pitch table is chosen, then the cues
// are built from both.
std::optional<BankDetailView> bank_view(const BankView& bank, std::span<const std::uint16_t> pitch) {
  const auto h = parse_voice_bank_header(bank.tvb);
  if (!h) return std::nullopt;
  BankDetailView d;
  d.summary = bank_summary(bank);
  d.tsq_offset = bank.tsq_offset;
  d.tvb_offset = bank.tvb_offset;
  d.placement = spu_budget_table(bank, h->data_size);
  const auto spans = voice_bank_sample_spans(*h);
  // Each distinct sample decoded and drawn once, whatever slots share it.
  struct Drawn {
    DecodedSample sample;
    std::vector<std::int8_t> mini, wave;
  };
  std::map<std::uint32_t, Drawn> decoded;
  std::vector<SlotFacts> facts(kVoiceBankSlots);
  for (std::uint32_t s = 0; s < kVoiceBankSlots; ++s) {
    if (!spans[s]) continue;
    const auto& sp = *spans[s];
    auto it = decoded.find(sp.offset);
    if (it == decoded.end()) {
      const auto ext = voice_bank_slot_extent(*h, s);
      Drawn drawn{ext ? decode_spu_adpcm(h->data.subspan(ext->first, ext->second - ext->first)) : DecodedSample{}, {}, {}};
      // Peaks of 0 and 1 count as silence and get no waveform; the silent flag below uses the same
      // limit.
      if (drawn.sample.peak >= 2) {
        drawn.mini = sample_waveform_buckets(drawn.sample.pcm, 22, drawn.sample.peak);
        drawn.wave = sample_waveform_buckets(drawn.sample.pcm, 134, drawn.sample.peak);
      }
      it = decoded.emplace(sp.offset, std::move(drawn)).first;
    }
    const DecodedSample& ds = it->second.sample;
    SampleView sv;
    sv.offset = sp.offset;
    sv.bytes = sp.size;
    sv.pcm = static_cast<std::uint32_t>(ds.pcm.size());
    sv.looped = ds.repeat && ds.loop_start.has_value();
    if (ds.loop_start) sv.loop_start = static_cast<std::uint32_t>(*ds.loop_start);
    if (ds.loop_end) sv.loop_end = static_cast<std::uint32_t>(*ds.loop_end);
    sv.silent = ds.peak < 2;
    sv.first = sp.first == s;
    for (const auto o : sp.shares) sv.shares.push_back(static_cast<std::uint16_t>(o));
    // True when no slot sharing this sample has the same ADSR word, which includes a sample that
    // nobody shares.
    sv.own_adsr = std::ranges::none_of(sp.shares, [&](std::uint32_t o) { return h->adsr[o] == h->adsr[s]; });
    sv.adsr = fmt::format("{:08X}", h->adsr[s]);
    if (!sv.silent) {
      sv.mini = it->second.mini;
      sv.wave = it->second.wave;
    }
    if (!d.adsr.contains(sv.adsr)) d.adsr.emplace(sv.adsr, render_adsr_envelope(h->adsr[s]));
    // Counts slots, so a silent sample shared by two slots adds two.
    if (sv.silent) ++d.silent;
    // Slots skipped above keep the default Unused, which gives their notes the fixed length.
    facts[s] = {sv.pcm, sv.looped ? SlotPlay::Looping : SlotPlay::OneShot};
    d.samples[s] = std::move(sv);
  }
  if (pitch.size() >= 128) {
    d.pitch.assign(pitch.begin(), pitch.begin() + 128);
  } else {
    for (std::uint32_t n = 0; n < 128; ++n) d.pitch.push_back(computed_pitch(n));
  }
  const auto cues = list_tsq_cues(bank.tsq);
  // Takes the table stored in d, so the notes agree with the pitch list handed to the page.
  for (const auto& c : cues) d.cues.push_back(build_cue_timeline(bank.tsq, c, d.pitch, facts));
  // The subtraction is unsigned, hence the guard for more than 50 cues. Six cues leave 44 empty.
  d.empty_cues = static_cast<std::uint16_t>(cues.size() > 50 ? 0 : 50 - cues.size());
  return d;
}

}  // namespace tw::core::audio
