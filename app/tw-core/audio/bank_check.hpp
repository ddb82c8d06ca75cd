#pragma once
// Reading a listed bank's files (staged copies first) and checking that they
// hold its sequence and voice banks.

#include "tw-core/audio/sound_bank.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/overlay/staged_files.hpp"

namespace tw::core::fs {
struct OpenDisc;
}

namespace tw::core::audio {

// The bank view, the first file-table or read error (no later file is read),
// or AUDIO_BAD_BANK "{id} has no TSQ/TVB pair where expected".
CommandResult<BankView> check_tsq_tvb_pair(const fs::OpenDisc& disc, const overlay::StagedFiles* staged,
                                           const SoundSlotEntry& entry);

}  // namespace tw::core::audio
