/*
 * Looks up each file index of a bank entry in the disc's file table, reads the bytes by the row's
 * id, and hands them all to parse_voice_bank in entry order.
 */
#include "tw-core/audio/bank_check.hpp"

#include "tw-core/fs/open_disc.hpp"
#include "tw-core/fs/read_file.hpp"

namespace tw::core::audio {

CommandResult<BankView> check_tsq_tvb_pair(const fs::OpenDisc& disc, const overlay::StagedFiles* staged,
                                           const SoundSlotEntry& entry) {
  std::vector<Bytes> files;
  files.reserve(entry.files.size());
  for (const std::uint16_t index : entry.files) {
    auto row = fs::file_entry_by_index(*disc.table, index);
    if (!row) return std::unexpected(to_command_error(std::move(row.error())));
    auto bytes = fs::read_named_file(disc.image, *disc.table, staged, (*row)->id);
    if (!bytes) return std::unexpected(to_command_error(std::move(bytes.error())));
    files.push_back(std::move(*bytes));
  }
  // An entry without files skips the loop, so its empty list is judged here too and ends as
  // AUDIO_BAD_BANK.
  auto view = parse_voice_bank(entry, files);
  if (!view) return std::unexpected(CommandError{"AUDIO_BAD_BANK", entry.id + " has no TSQ/TVB pair where expected"});
  return std::move(*view);
}

}  // namespace tw::core::audio
