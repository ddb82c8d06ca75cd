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

enum class SlotPlay : std::uint8_t { OneShot, Looping, Unused };

struct SlotFacts {
  std::uint32_t samples = 0;
  SlotPlay play = SlotPlay::Unused;
};

struct TrackView {
  std::string label;
  std::uint32_t start = 0;
  bool spawned = false;
  std::vector<std::int32_t> notes;  // start, end, note number, slot (-1: none)
  std::vector<std::uint16_t> pitch;
  std::vector<std::uint16_t> vol;   // left, right per note
  std::vector<std::uint32_t> exprs;  // tick, value
  std::vector<std::uint32_t> progs;
  std::string stop;  // "end", "loop", "stall", "truncated"
  std::optional<std::uint32_t> loop_tick;
};

struct CueView {
  std::uint16_t cue = 0;
  std::string kind;  // "song" or "sfx"
  std::uint16_t flag = 0;
  std::uint16_t offset = 0;
  std::uint32_t ticks = 0;
  bool loop = false;
  std::optional<std::uint32_t> loop_tick;
  std::uint16_t active = 0;
  std::uint32_t note_ons = 0;
  std::uint32_t note_offs = 0;
  std::uint32_t programs = 0;
  std::uint32_t spawns = 0;
  std::vector<TrackView> tracks;
};

struct SampleView {
  std::uint32_t offset = 0;
  std::uint32_t bytes = 0;
  std::uint32_t pcm = 0;
  bool looped = false;
  std::optional<std::uint32_t> loop_start;
  std::optional<std::uint32_t> loop_end;
  bool silent = false;
  bool first = false;
  std::vector<std::uint16_t> shares;
  bool own_adsr = false;
  std::string adsr;
  std::vector<std::int8_t> mini;
  std::vector<std::int8_t> wave;
};

struct BankDetailView {
  BankSummaryView summary;
  std::uint32_t tsq_offset = 0;
  std::uint32_t tvb_offset = 0;
  BankPlacement placement;
  std::vector<CueView> cues;
  std::uint16_t empty_cues = 0;
  std::array<std::optional<SampleView>, kVoiceBankSlots> samples;
  std::map<std::string, AdsrView> adsr;
  std::uint16_t silent = 0;
  std::vector<std::uint16_t> pitch;
};

CueView build_cue_timeline(ByteSpan tsq, const TsqCueEntry& cue, std::span<const std::uint16_t> pitch,
                           std::span<const SlotFacts> facts);

// None when the bank's TVB header is invalid. A pitch table shorter than 128
// entries (or none) gives way to the computed one.
std::optional<BankDetailView> build_bank_detail(const BankView& bank, std::span<const std::uint16_t> pitch);

}  // namespace tw::core::audio
