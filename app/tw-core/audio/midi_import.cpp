/*
 * Converts a MIDI file to a sequence and splices it into one cue of a sound bank, giving back the
 * bank's first file rebuilt. The bank and cue are checked first, then the MIDI is parsed and
 * converted, the sequence bank is rebuilt, and the container is laid out according to the entry's
 * role. The result is parsed afresh and compared with what was meant to be written before its
 * budgets are measured. A failure at any step returns an EditError, and the caller's files are
 * never written to.
 */
#include "tw-core/audio/midi_import.hpp"

#include <algorithm>

#include "tw-core/audio/voice_bank.hpp"

namespace tw::core::audio {

EditResult<std::pair<std::vector<BankFileChange>, MidiImportResult>> import_midi_song(
    const SoundSlotEntry& entry, std::span<const Bytes> files, std::uint64_t cue, ByteSpan midi,
    const MidiImportOptions& options, const SectionReplacer& replace_section) {
  const auto view = parse_voice_bank(entry, files);
  if (!view) return edit_error("BANK_BAD", "{}'s sound bank doesn't parse.", entry.id);
  if (cue < kTsqFirstCue || cue > kTsqLastCue) return edit_error("CUE_RANGE", "Cue {} can't be played (1\u201350).", cue);
  // A cue the bank doesn't list passes this loop, so a free cue can take a song.
  for (const auto& c : list_tsq_cues(view->tsq)) {
    if (c.cue == cue && c.sound_effect) {
      return edit_error("CUE_SFX", "Cue {} is a sound effect (one stream); MIDI goes into song cues.", cue);
    }
  }
  const auto file = parse_midi_file(midi);
  if (!file) return std::unexpected(EditError{"MIDI_BAD", file.error()});
  auto converted = midi_to_tsq(*file, options);
  if (!converted) {
    return std::unexpected(EditError{converted.error() == kMidiNoNotes ? "MIDI_EMPTY" : "MIDI_TOO_LONG", converted.error()});
  }
  const auto header = parse_voice_bank_header(view->tvb);
  if (!header) return edit_error("BANK_BAD", "The voice bank doesn't parse.");
  MidiImportResult res;
  res.cue = cue;
  res.report = std::move(converted->second);
  const auto spans = voice_bank_sample_spans(*header);
  // An empty or out-of-range slot is reported, not refused. The range test must come first because
  // it guards the index into spans.
  for (const auto& use : res.report.programs) {
    if (use.slot >= kVoiceBankSlots || !spans[use.slot]) res.missing_slots.push_back(use.slot);
  }
  const auto put = put_tsq_song(view->tsq, cue, converted->first);
  if (!put) return edit_error("SEQ_LAYOUT", "The song doesn't fit the TSQ's 16-bit offsets.");
  res.tsq_before = static_cast<std::uint32_t>(view->tsq.size());
  res.tsq_after = static_cast<std::uint32_t>(put->bank.size());
  res.freed = static_cast<std::uint32_t>(put->removed);
  const Bytes& tsq = put->bank;

  BankFileChange change{0, {}};
  switch (entry.role) {
    case BankKind::SystemSe:
      if (tsq.size() > 0x1000) return edit_error("SEQ_BUDGET", "SE.TSQ is loaded into 0x1000 B; the new one is {} B.", tsq.size());
      change.bytes = tsq;
      // Rounds up to whole 2048-byte blocks: 2049 bytes become 4096, while 2048 stay 2048.
      change.bytes.resize((change.bytes.size() + 2047) / 2048 * 2048, 0);
      break;
    case BankKind::FieldSe: {
      if (tsq.size() > view->tsq.size()) {
        return edit_error("SEQ_BUDGET", "SE2's sequence holds {} B; the new one is {} B.", view->tsq.size(), tsq.size());
      }
      change.bytes = files[0];
      // The old region is cleared first so that a shorter sequence leaves no tail of the old one,
      // and nothing after the region moves.
      std::fill_n(change.bytes.begin() + view->tsq_offset, view->tsq.size(), 0);
      std::copy(tsq.begin(), tsq.end(), change.bytes.begin() + view->tsq_offset);
      break;
    }
    case BankKind::Music:
    case BankKind::NpcSound: {
      // Two offsets lead the file: the sequence at 8 and the voice bank right behind it, so a
      // 300-byte sequence puts the voice bank at 308.
      change.bytes.resize(8);
      store_u32le(change.bytes.data(), 8);
      store_u32le(change.bytes.data() + 4, static_cast<std::uint32_t>(8 + tsq.size()));
      change.bytes.insert(change.bytes.end(), tsq.begin(), tsq.end());
      // Bytes past the header and its sample data are dropped; carried along, old padding would
      // pile up with each import.
      const std::size_t keep = std::min<std::size_t>(view->tvb.size(), kVoiceBankHeaderSize + std::size_t{header->data_size});
      change.bytes.insert(change.bytes.end(), view->tvb.begin(), view->tvb.begin() + static_cast<std::ptrdiff_t>(keep));
      change.bytes.resize((change.bytes.size() + 2047) / 2048 * 2048, 0);
      break;
    }
    case BankKind::Toy:
    case BankKind::Enemy:
    case BankKind::BabyForm: {
      auto pkg = replace_section(files[0], entry.role, entry.role == BankKind::Toy ? 3 : 2, tsq);
      if (!pkg) return std::unexpected(pkg.error());
      change.bytes = std::move(*pkg);
      break;
    }
  }

  std::vector<Bytes> copy(files.begin(), files.end());
  copy[0] = change.bytes;
  const auto rebuilt = parse_voice_bank(entry, copy);
  if (!rebuilt) return edit_error("SEQ_VERIFY", "The rebuilt bank doesn't parse.");
  // The rebuilt sequence may be longer because of padding, so only its prefix is compared. The
  // size tests come first because std::equal reads as far as its first range goes.
  if (rebuilt->tsq.size() < tsq.size() || !std::equal(tsq.begin(), tsq.end(), rebuilt->tsq.begin()) ||
      rebuilt->tvb.size() < kVoiceBankHeaderSize ||
      !std::equal(view->tvb.begin(), view->tvb.begin() + kVoiceBankHeaderSize, rebuilt->tvb.begin())) {
    return edit_error("SEQ_VERIFY", "The new sequence doesn't read back from the rebuilt bank.");
  }
  const Placement placement = spu_budget_table(*rebuilt, header->data_size);
  for (const auto& line : placement.budgets) {
    // A soft row may exceed its maximum without stopping the import; it still reaches the caller
    // in res.budgets.
    if (line.value > line.max && !line.soft) {
      return edit_error("SEQ_BUDGET", "{}: {} B, the game stops at {} B. Shorten the song or use fewer tracks.",
                        line.label, line.value, line.max);
    }
  }
  res.seconds = static_cast<float>(res.report.ticks / 60.0);
  res.file_bytes = rebuilt->file_bytes;
  res.budgets = placement.budgets;
  std::vector<BankFileChange> changes;
  changes.push_back(std::move(change));
  return std::pair{std::move(changes), std::move(res)};
}

}  // namespace tw::core::audio
