/*
 * Rebuilds a bank's files after its sequence or voice bank changes, and compares two versions of a
 * bank by cue. remove_sound_effect parses the bank, takes the cue out of the sequence, drops the
 * samples left unplayed, and hands both banks to pack_bank_files, which lays them out by role.
 * Inputs are never modified: results are whole new files, or an error with a code and a message.
 */
#include "tw-core/audio/sound_edit.hpp"

#include <algorithm>

#include "tw-core/audio/tsq.hpp"
#include "tw-core/audio/voice_bank.hpp"

namespace tw::core::audio {
namespace {

constexpr std::size_t kEditSector = 2048;
// Exactly two sectors, so a sequence that passes this limit still fits after padding.
constexpr std::size_t kSystemTsqRoom = 0x1000;

// Grows to the next multiple of 2048 with zeros: 2049 becomes 4096, while 4096 and 0 stay as they
// are.
void pad_sector(Bytes& b) { b.resize((b.size() + kEditSector - 1) / kEditSector * kEditSector, 0); }

}  // namespace

// Only the field role reads `files` and the two offsets; the system, music and NPC layouts are
// built from the new banks alone.
EditResult<std::vector<BankFileChange>> pack_bank_files(const SoundSlotEntry& entry, std::span<const Bytes> files,
                                                        std::uint32_t tsq_offset, std::uint32_t tvb_offset,
                                                        ByteSpan tsq, ByteSpan tvb) {
  std::vector<BankFileChange> out;
  switch (entry.role) {
    case BankKind::Toy:
    case BankKind::Enemy:
    case BankKind::BabyForm:
      return edit_error("SOUND_BANK_KIND",
                        "{} is a battle bank: new sounds go into music, system, field or NPC sound banks.", entry.id);
    case BankKind::SystemSe: {
      if (tsq.size() > kSystemTsqRoom) {
        return edit_error("SEQ_BUDGET", "SE.TSQ is loaded into 0x1000 B; the new one is {} B.", tsq.size());
      }
      Bytes seq(tsq.begin(), tsq.end());
      pad_sector(seq);
      Bytes voice(tvb.begin(), tvb.end());
      pad_sector(voice);
      out.push_back({0, std::move(seq)});
      out.push_back({1, std::move(voice)});
      return out;
    }
    case BankKind::FieldSe: {
      // Checked before the unsigned subtraction, which would otherwise wrap to a huge room.
      if (tsq_offset > tvb_offset) return edit_error("BANK_BAD", "{}'s sound bank doesn't parse.", entry.id);
      const std::uint64_t room = tvb_offset - tsq_offset;
      if (tsq.size() > room) {
        return edit_error("SEQ_BUDGET", "SE2's sequence holds {} B; the new one is {} B.", room, tsq.size());
      }
      if (files.empty() || files[0].size() < tvb_offset) {
        return edit_error("BANK_BAD", "{}'s sound bank doesn't parse.", entry.id);
      }
      // The voice bank keeps its offset, so the sequence must fit the old gap: offsets 24 and 424
      // leave 400 bytes. Bytes before the sequence are kept, and the region is zeroed first so no
      // tail of a longer old sequence remains.
      Bytes file(files[0].begin(), files[0].begin() + tvb_offset);
      std::fill(file.begin() + tsq_offset, file.end(), 0);
      std::copy(tsq.begin(), tsq.end(), file.begin() + tsq_offset);
      file.insert(file.end(), tvb.begin(), tvb.end());
      pad_sector(file);
      out.push_back({0, std::move(file)});
      return out;
    }
    case BankKind::Music:
    case BankKind::NpcSound: {
      // The sequence follows the two offsets directly, so any gap the old file had is dropped and
      // the voice bank moves with the sequence's size.
      Bytes file(8, 0);
      store_u32le(file.data(), 8);
      store_u32le(file.data() + 4, static_cast<std::uint32_t>(8 + tsq.size()));
      file.insert(file.end(), tsq.begin(), tsq.end());
      file.insert(file.end(), tvb.begin(), tvb.end());
      pad_sector(file);
      out.push_back({0, std::move(file)});
      return out;
    }
  }
  return out;
}

EditResult<std::vector<BankFileChange>> remove_sound_effect(const SoundSlotEntry& entry, std::span<const Bytes> files,
                                                            std::uint64_t cue) {
  const auto view = parse_voice_bank(entry, files);
  if (!view) return edit_error("BANK_BAD", "{}'s sound bank doesn't parse.", entry.id);
  const auto cues = list_tsq_cues(view->tsq);
  // A song's cue number counts as not found, because only sound effects can be removed here.
  if (std::ranges::none_of(cues, [&](const TsqCueEntry& c) { return c.cue == cue && c.sound_effect; })) {
    return edit_error("SOUND_NOT_FOUND", "{} has no sound effect at cue {}.", entry.id, cue);
  }
  const auto tsq = remove_tsq_cue(view->tsq, cue);
  if (!tsq) return edit_error("SEQ_LAYOUT", "The cue can't be taken out.");
  const auto header = parse_voice_bank_header(view->tvb);
  if (!header) return edit_error("BANK_BAD", "{}'s sound bank doesn't parse.", entry.id);
  // The parsed voice bank may carry sector padding; only header and declared data are kept, or
  // less if the file ends early.
  const std::size_t keep = std::min<std::size_t>(view->tvb.size(), kVoiceBankHeaderSize + std::size_t{header->data_size});
  Bytes tvb(view->tvb.begin(), view->tvb.begin() + static_cast<std::ptrdiff_t>(keep));
  // Taken from the rewritten sequence, so the removed cue doesn't keep its own samples in use.
  const auto in_use = tsq_samples_of_cues(*tsq, kTsqFirstCue, kTsqLastCue + 1);
  // The old sequence is read here because the new one no longer has the cue.
  for (const std::uint8_t slot : tsq_cue_samples(view->tsq, cue)) {
    // The slot bound is tested before the offset table is indexed. An offset at or past the data
    // size marks a slot with no sample. Both values come from the header before any removal, so
    // they stay consistent while `tvb` shrinks.
    if (in_use.contains(slot) || slot >= kVoiceBankSlots || header->offsets[slot] >= header->data_size) continue;
    auto next = remove_voice_bank_sample(tvb, slot);
    if (!next) return edit_error("BANK_BAD", "The sample couldn't be taken out.");
    tvb = std::move(*next);
  }
  // Battle banks are refused only here, so a missing cue in one is reported first.
  return pack_bank_files(entry, files, view->tsq_offset, view->tvb_offset, *tsq, tvb);
}

std::vector<std::uint64_t> added_sound_cues(const SoundSlotEntry& entry, std::span<const Bytes> searched,
                                            std::span<const Bytes> reference) {
  const auto mine = parse_voice_bank(entry, searched);
  const auto disc = parse_voice_bank(entry, reference);
  std::vector<std::uint64_t> out;
  if (!mine || !disc) return out;
  const auto known = list_tsq_cues(disc->tsq);
  for (const auto& c : list_tsq_cues(mine->tsq)) {
    if (!c.sound_effect) continue;
    // Songs in the reference count as known too, so a number that turned from song to effect isn't
    // reported. Only numbers are compared, not what the cues play.
    if (std::ranges::any_of(known, [&](const TsqCueEntry& k) { return k.cue == c.cue; })) continue;
    out.push_back(c.cue);
  }
  return out;
}

}  // namespace tw::core::audio
