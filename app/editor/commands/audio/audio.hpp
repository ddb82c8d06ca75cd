#pragma once
// The sound bank commands: every bank of the disc with its summary
// (audio_banks), one bank's cues, tracks, samples and envelopes
// (audio_bank) and one sample slot's sound (audio_sample), read as the
// project has the banks (staged copies first). They change nothing.
//
// AudioCache keeps what they would otherwise recompute: the disc's bank list,
// the game's note pitch table, the six banks decoded last with their views,
// and the summaries. It follows the open disc and the staged files by itself:
// a new disc rebuilds it, a new staged-file stamp drops the banks whose files
// changed (and the summaries); a staged executable drops every view and
// rereads the pitch table.
//
// The sample replacement and the MIDI import read the bank as the project
// has it under the edit lock, rebuild it, re-lay a music bank's streamed
// songs for the room left, and stage every changed file in one write.
//
// Locks: the overlay snapshot is taken ("overlay lock") before "audio cache
// lock", never with it; no file is read and nothing is decoded under it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editor/dispatch/command_table.hpp"
#include "editor/dispatch/glue.hpp"
#include "editor/state/app_state.hpp"
#include "editor/state/named_mutex.hpp"
#include "tw-core/audio/export_path.hpp"
#include "tw-core/audio/midi_import.hpp"
#include "tw-core/audio/sample_replace.hpp"
#include "tw-core/audio/sound_bank.hpp"
#include "tw-core/audio/timeline.hpp"
#include "tw-core/audio/view.hpp"
#include "tw-core/disc/image.hpp"
#include "tw-core/edit/audio/audio_import_options.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/project/documents.hpp"

namespace tw::editor::commands {

using SharedSoundBank = std::shared_ptr<const core::audio::BankView>;
using SharedBankView = std::shared_ptr<const core::audio::BankDetailView>;
using BankSummaries = std::vector<core::audio::BankSummary>;

// The bank's files as `overlay` has them (staged first, else the disc's),
// decoded; AUDIO_BAD_BANK "{} has no TSQ/TVB pair where expected", or the
// error of reading a file.
core::CommandResult<core::audio::BankView> load_sound_bank(const core::fs::OpenDisc& disc,
                                                           const state::OverlaySource& overlay,
                                                           const core::audio::SoundSlotEntry& record);

class AudioCache {
 public:
  // The decoded bank (sys/1 is served by sys/0): the cached one, else decoded
  // and kept (the six decoded last are kept). AUDIO_UNKNOWN_BANK "{} is not a
  // sound bank", or load_sound_bank's error (nothing kept).
  core::CommandResult<SharedSoundBank> audio_bank_cached(state::AppState& app, const state::DiscHandle& disc, std::string_view id);
  // The bank's listing row (sys/1 finds sys/0).
  std::optional<core::audio::SoundSlotEntry> cached_bank_record(state::AppState& app, const state::DiscHandle& disc,
                                                    std::string_view id);

  // The summaries, when kept.
  std::shared_ptr<const BankSummaries> cached_bank_list(state::AppState& app, const state::DiscHandle& disc);
  // The bank list and the staged files it is current with.
  struct Listing {
    std::vector<core::audio::SoundSlotEntry> banks;
    std::shared_ptr<const state::OverlaySource> overlay;
  };
  Listing bank_records_and_snapshot(state::AppState& app, const state::DiscHandle& disc);
  // Keeps summaries built from `stamp`'s files, unless the files moved on.
  void store_bank_list(state::AppState& app, const state::DiscHandle& disc, BankSummaries list, std::uint64_t stamp);

  // The view kept with the bank, when there is one.
  SharedBankView cached_bank_view(state::AppState& app, const state::DiscHandle& disc, const SharedSoundBank& bank);
  // The note pitch table (128 entries, or none when the executable has none
  // to read) and the stamp it is current with.
  struct Pitch {
    std::vector<std::uint16_t> table;
    std::uint64_t stamp = 0;
  };
  Pitch note_pitch_table(state::AppState& app, const state::DiscHandle& disc);
  // Keeps a view built from `bank` with the pitch table of `stamp`, when the
  // cache still holds that bank and the files did not move on.
  void store_bank_view(state::AppState& app, const state::DiscHandle& disc, const SharedSoundBank& bank,
                  SharedBankView view, std::uint64_t stamp);

 private:
  struct Decoded {
    std::string id;
    SharedSoundBank bank;
    SharedBankView view;
  };
  struct Fields {
    bool filled = false;
    core::disc::DiscKey disc;
    std::vector<core::audio::SoundSlotEntry> banks;
    std::vector<std::uint16_t> pitch;
    std::vector<Decoded> decoded;  // oldest first
    std::shared_ptr<const state::OverlaySource> overlay;
    std::shared_ptr<const BankSummaries> summaries;
  };
  // Brings the fields up to date with the disc and the staged files.
  static void refresh(Fields& f, const core::fs::OpenDisc& disc, std::shared_ptr<const state::OverlaySource> overlay);
  // Takes the staged files, then the lock, refreshes, and runs `work` on the
  // fields under the lock.
  template <class F>
  auto with_current(state::AppState& app, const core::fs::OpenDisc& disc, F&& work) {
    std::shared_ptr<const state::OverlaySource> overlay = app.overlay_file_source();
    auto f = fields_.lock();
    refresh(*f, disc, std::move(overlay));
    return work(*f);
  }

  state::NamedMutex<Fields> fields_{"audio cache lock"};
};

// The body of `audio_sample`: u32 count, i32 loop start, u32 flags, u32 ADSR
// word, then the samples (view.hpp's sample_pcm_reply).
core::CommandResult<dispatch::BinaryReply> audio_sample(state::AppState& app, AudioCache& cache, std::string id,
                                                        std::uint32_t slot);
core::CommandResult<BankSummaries> audio_banks(state::AppState& app, AudioCache& cache);
core::CommandResult<SharedBankView> audio_bank(state::AppState& app, AudioCache& cache, std::string id);

// The `x-path` header of an export decoded, and the extension of a path.
using core::audio::decode_export_path;
using core::audio::export_extension;
// Whether that extension is wav or mid.
bool is_audio_export_name(std::string_view path);
// The bytes written to the user's path through the output guard, as a whole
// new file; the bytes written.
core::CommandResult<std::uint64_t> write_export(state::AppState& app, const std::string& path, core::ByteSpan bytes);

// A slot's whole sample as a mono 16-bit WAV at `rate` (22050 when none,
// written as given), through the output guard; the bytes written. NO_DISC,
// the bank errors, AUDIO_BAD_BANK, AUDIO_EMPTY_SLOT, the guard's refusal, IO.
core::CommandResult<std::uint64_t> audio_export_wav(state::AppState& app, AudioCache& cache, std::string id,
                                                   std::uint32_t slot, std::string path,
                                                   std::optional<std::uint32_t> rate);
// A file the page built (a cue as WAV or MIDI) written to the `x-path`
// header's path through the output guard; the bytes written.
// AUDIO_BAD_EXPORT "expected raw bytes", "no destination path", "exports must
// be .wav or .mid files"; the guard's refusal; IO.
core::CommandResult<std::uint64_t> audio_write_export(state::AppState& app, const shell::RawPayload* raw);

// The canonical ids of the bank's files, in the record's order; the file
// table's error for a number it doesn't hold.
core::CommandResult<std::vector<std::string>> bank_file_ids(const core::fs::OpenDisc& disc,
                                                            const core::audio::SoundSlotEntry& bank);
// The files as the project has them (staged first), or with `retail` as the
// disc has them; the first read error.
core::CommandResult<std::vector<core::Bytes>> read_bank_files(state::AppState& app, const core::fs::OpenDisc& disc,
                                                              std::span<const std::string> ids, bool retail);

// What a sample replacement or MIDI import answers.
template <class Report>
struct AudioEditReply {
  std::optional<core::project::ProjectSummary> project;  // null on a dry run
  Report report;
  std::vector<std::string> files;  // staged, in order
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = AudioEditReply;
    return record<R>("AudioEditReply", field("project", &R::project), field("report", &R::report),
                     field("files", &R::files));
  }
};
using SampleReplaceReply = AudioEditReply<core::audio::ReplaceReport>;
using MidiImportReply = AudioEditReply<core::audio::MidiImportResult>;

// The body of `audio_replace_sample`: the WAV at `path` as the bank's slot
// `slot`; a dry run needs no project and stages nothing. NO_DISC,
// NO_PROJECT, AUDIO_UNKNOWN_BANK, the bank's read errors, IO, the
// replacement's own codes, the streamed songs' refusals, staging errors.
core::CommandResult<SampleReplaceReply> audio_replace_sample(state::AppState& app, AudioCache& cache,
                                                             const std::string& id, std::uint32_t slot,
                                                             const std::string& path,
                                                             const core::edit::ReplaceOptions& options, bool dry_run);
// The body of `audio_import_midi`: the MIDI file at `path` as the song of
// the bank's cue `cue`; errors as audio_replace_sample with the import's own.
core::CommandResult<MidiImportReply> audio_import_midi(state::AppState& app, AudioCache& cache, const std::string& id,
                                                       std::uint32_t cue, const std::string& path,
                                                       const core::edit::ImportOptions& options, bool dry_run);

// The whole audio file the user chose (at most kAudioSourceCap bytes), a
// regular file only: IO "{path} is a folder, not an audio file.", "{path} is
// a device, a pipe or a socket, not an audio file.", "{path}: File too large"
// above the cap, else "{path}: {the system's text}".
inline constexpr std::uint64_t kAudioSourceCap = 512ull << 20;
core::CommandResult<core::Bytes> read_audio_source(const std::string& path);

void register_audio_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
