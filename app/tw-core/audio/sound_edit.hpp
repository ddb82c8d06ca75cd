#pragma once
// Edits of a bank's sound effects: laying rebuilt sequence and voice banks
// into the bank's files, taking a sound effect out, and telling which cues a
// project added.

#include <cstdint>
#include <span>
#include <vector>

#include "tw-core/audio/sound_bank.hpp"
#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/edit_error.hpp"

namespace tw::core::audio {

// One changed file of a bank: its index in the entry's file list, whole new bytes.
struct BankFileChange {
  std::size_t index = 0;
  Bytes bytes;
  friend bool operator==(const BankFileChange&, const BankFileChange&) = default;
};

// The new banks laid into the entry's files by its role (SOUND_BANK_KIND for
// battle banks, SEQ_BUDGET when the sequence bank outgrows its room).
// `tsq_offset` and `tvb_offset` are the bank view's before the edit.
EditResult<std::vector<BankFileChange>> pack_bank_files(const SoundSlotEntry& entry, std::span<const Bytes> files,
                                                        std::uint32_t tsq_offset, std::uint32_t tvb_offset,
                                                        ByteSpan tsq, ByteSpan tvb);

// Cue `cue` out of the bank, with every sample only it played (BANK_BAD,
// SOUND_NOT_FOUND, SEQ_LAYOUT, or pack_bank_files' errors).
EditResult<std::vector<BankFileChange>> remove_sound_effect(const SoundSlotEntry& entry, std::span<const Bytes> files,
                                                            std::uint64_t cue);

// The sound-effect cues of `searched` whose numbers the reference bank does
// not list, ascending; empty when either bank does not parse.
std::vector<std::uint64_t> added_sound_cues(const SoundSlotEntry& entry, std::span<const Bytes> searched,
                                            std::span<const Bytes> reference);

}  // namespace tw::core::audio
