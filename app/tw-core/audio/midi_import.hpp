#pragma once
// A standard MIDI file put into one song cue of a sound bank, read back and
// checked against the bank's budgets.

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "tw-core/audio/midi_convert.hpp"
#include "tw-core/audio/sample_replace.hpp"

namespace tw::core::audio {

struct MidiImportResult {
  std::uint64_t cue = 0;
  MidiReport report;
  std::vector<std::uint8_t> missing_slots;  // slots the song plays that hold no sample
  float seconds = 0;
  std::uint32_t tsq_before = 0;
  std::uint32_t tsq_after = 0;
  std::uint32_t freed = 0;
  std::uint32_t file_bytes = 0;
  std::vector<BudgetRow> budgets;
  // The import report: the cue, the conversion's figures, then the bank's.
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = MidiImportResult;
    return record<R>("MidiImportReport", field("cue", &R::cue), field("report", &R::report, flatten),
                     field("missingSlots", &R::missing_slots), field("seconds", &R::seconds),
                     field("tsqBefore", &R::tsq_before), field("tsqAfter", &R::tsq_after), field("freed", &R::freed),
                     field("fileBytes", &R::file_bytes), field("budgets", &R::budgets));
  }
};

// The one changed file (index 0) and the result. Battle packages get their
// new sequence bank through `replace_section`.
EditResult<std::pair<std::vector<BankFileChange>, MidiImportResult>> import_midi_song(
    const SoundSlotEntry& entry, std::span<const Bytes> files, std::uint64_t cue, ByteSpan midi,
    const MidiImportOptions& options, const SectionReplacer& replace_section);

}  // namespace tw::core::audio
