/*
 * Lists and describes the disc's sound banks, plays and exports their samples, and puts WAV and
 * MIDI files into them. Reads share AudioCache, which holds the bank records, the note pitch
 * table, a few decoded banks and the overlay snapshot they reflect. A reader takes what it needs
 * together with the snapshot, decodes outside the cache call, and stores the result only if the
 * cache still has the same stamp. Edits take just the bank's record from the cache: they read the
 * files anew, change them in memory and stage them together, under the edit lock unless it is a
 * dry run.
 */
#include "editor/commands/audio/audio.hpp"

#include <algorithm>
#include <memory>
#include <system_error>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "editor/commands/common/errors.hpp"
#include "editor/commands/audio/sounds.hpp"
#include "editor/project/project_store.hpp"
#include "editor/state/project_gate.hpp"
#include "editor/shell/header_text.hpp"
#include "editor/state/output_path.hpp"
#include "editor/world/world_cache.hpp"
#include "tw-core/audio/bank.hpp"
#include "tw-core/audio/voice_bank.hpp"
#include "tw-core/disc/image.hpp"
#include "tw-core/disc/utf8.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/model/model/model_file.hpp"
#include "tw-core/platform/capped_read.hpp"
#include "tw-core/platform/file.hpp"

namespace tw::editor::commands {

namespace audio = core::audio;
using core::CommandError;
using core::CommandResult;

namespace {

// The number of decoded banks the cache keeps; one more pushes out the one stored first.
constexpr std::size_t kKeptBanks = 6;

CommandError bad_bank(std::string_view id, std::string_view what) {
  return {"AUDIO_BAD_BANK", fmt::format("{} has no {}", id, what)};
}

// The game's note pitch table: from the staged executable when the project
// stages one the disc's layout reads, else the disc's own; none when it
// can't be read.
std::vector<std::uint16_t> read_note_pitch_table(const core::fs::OpenDisc& disc, const state::OverlaySource& overlay) {
  const std::optional<core::release::BootExe> staged = world::staged_executable(overlay, disc);
  auto table = audio::read_exe_audio_table(staged ? *staged : disc.exe);
  if (!table) return {};
  return {table->begin(), table->end()};
}

// The ids of the banks with a file among the changed ones.
std::set<std::string> affected_banks(const std::vector<audio::SoundSlotEntry>& banks,
                                     const std::set<std::uint16_t>& changed) {
  std::set<std::string> out;
  for (const auto& bank : banks) {
    // One changed file is enough, since a bank is decoded from its files together.
    if (std::ranges::any_of(bank.files, [&](std::uint16_t f) { return changed.contains(f); })) out.insert(bank.id);
  }
  return out;
}

}  // namespace

// Reads through the snapshot it is given, not through the app's current state, so the caller can
// tell by the snapshot's stamp which edits the bank has in it. The files are handed to the parser
// in the record's order, and one that can't be read fails the whole bank.
CommandResult<audio::BankView> load_sound_bank(const core::fs::OpenDisc& disc, const state::OverlaySource& overlay,
                                               const audio::SoundSlotEntry& record) {
  std::vector<core::Bytes> files;
  for (const std::uint16_t global : record.files) {
    auto entry = core::fs::file_entry_by_index(*disc.table, global);
    if (!entry) return std::unexpected(core::to_command_error(entry.error()));
    auto bytes = state::read_file_from(overlay, disc, (*entry)->id);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    files.push_back(std::move(*bytes));
  }
  auto bank = audio::parse_voice_bank(record, files);
  if (!bank) return std::unexpected(bad_bank(record.id, "TSQ/TVB pair where expected"));
  return std::move(*bank);
}

// Brings the cache to the given disc and snapshot, dropping as little as it can. Another disc
// rebuilds the lot. A newer snapshot of the same disc drops the banks whose files changed, and a
// changed executable drops the views, which were made with the old pitch table.
void AudioCache::refresh(Fields& f, const core::fs::OpenDisc& disc,
                         std::shared_ptr<const state::OverlaySource> overlay) {
  // The first call lands here too, which gives `f.overlay` a value before the stamp comparison
  // below reads it.
  if (!f.filled || f.disc != core::fs::disc_key(disc)) {
    f.filled = true;
    f.disc = core::fs::disc_key(disc);
    f.pitch = read_note_pitch_table(disc, *overlay);
    f.banks = audio::list_sound_banks(disc.table->entries);
    // Banks are looked up by id, so those of the last disc would answer for this one if they
    // stayed.
    f.decoded.clear();
    f.overlay = std::move(overlay);
    f.summaries.reset();
    return;
  }
  // A snapshot no newer than the one the cache reflects changes nothing.
  if (overlay->stamp <= f.overlay->stamp) return;
  const std::vector<std::string> changed = core::fs::diff_override_names(f.overlay->files, overlay->files);
  std::set<std::uint16_t> indices;
  for (const std::string& id : changed) {
    // Banks name their files by global index, overlays by id, so the ids are translated here. An
    // id with no entry in the table is skipped.
    if (const core::fs::FileEntry* e = core::fs::find_file_entry(*disc.table, id)) indices.insert(e->global);
  }
  const std::set<std::string> affected = affected_banks(f.banks, indices);
  // The list is dropped as a whole even for one bank, as it is stored as one value. Decoded banks
  // with no changed file stay.
  if (!affected.empty()) {
    f.summaries.reset();
    std::erase_if(f.decoded, [&](const Decoded& d) { return affected.contains(d.id); });
  }
  if (std::ranges::find(changed, "exe") != changed.end()) {
    f.pitch = read_note_pitch_table(disc, *overlay);
    // The decoded banks themselves don't depend on the executable, so they stay and just the views
    // are made again when next asked for.
    for (Decoded& d : f.decoded) d.view.reset();
  }
  // Replaced last, because the comparison above needs the files of the old snapshot.
  f.overlay = std::move(overlay);
}

// Looks the bank up, decodes it on a miss and stores it. The decoding runs between two cache
// calls, so the cache may have moved on in the meantime; the stamp check before storing is there
// for that.
CommandResult<SharedSoundBank> AudioCache::audio_bank_cached(state::AppState& app, const state::DiscHandle& disc,
                                                std::string_view id) {
  std::optional<audio::SoundSlotEntry> record;
  std::shared_ptr<const state::OverlaySource> overlay;
  // On a miss the lambda returns null but leaves the record and the snapshot in the locals above,
  // both taken in the same call so that they belong together.
  SharedSoundBank hit = with_current(app, *disc, [&](Fields& f) -> SharedSoundBank {
    for (const Decoded& d : f.decoded) {
      if (d.id == id) return d.bank;
    }
    record = audio::find_sound_bank(f.banks, id);
    overlay = f.overlay;
    return nullptr;
  });
  if (hit) return hit;
  // No hit and no record means the id names no bank; a known bank that isn't decoded has a record
  // here.
  if (!record) return std::unexpected(CommandError{"AUDIO_UNKNOWN_BANK", fmt::format("{} is not a sound bank", id)});
  auto loaded = load_sound_bank(*disc, *overlay, *record);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  auto shared = std::make_shared<const audio::BankView>(std::move(*loaded));
  with_current(app, *disc, [&](Fields& f) {
    // Kept only while the files it was read from are the cache's.
    if (f.overlay->stamp != overlay->stamp) return;
    // Another call may have decoded the same bank in the meantime. Removing its entry keeps one
    // entry per id, which the lookups by id rely on.
    std::erase_if(f.decoded, [&](const Decoded& d) { return d.id == record->id; });
    // New banks go to the back, so the front is the oldest: storing a seventh drops the first. A
    // hit doesn't move an entry. The view is left null until one is built for it.
    f.decoded.push_back({record->id, shared, nullptr});
    while (f.decoded.size() > kKeptBanks) f.decoded.erase(f.decoded.begin());
  });
  // Returned even when it wasn't kept: the caller still gets the bank it asked for, as of the
  // snapshot it was read from.
  return shared;
}

// Gives the record without decoding anything, which is all an edit needs; empty when the id is no
// bank.
std::optional<audio::SoundSlotEntry> AudioCache::cached_bank_record(state::AppState& app, const state::DiscHandle& disc,
                                                        std::string_view id) {
  return with_current(app, *disc, [&](Fields& f) { return audio::find_sound_bank(f.banks, id); });
}

// Null until a list has been stored, and again after a bank's file changes.
std::shared_ptr<const BankSummaries> AudioCache::cached_bank_list(state::AppState& app, const state::DiscHandle& disc) {
  return with_current(app, *disc, [](Fields& f) { return f.summaries; });
}

// Records and snapshot are taken in one call. With two calls an edit could land between them, and
// the list would be stored under a stamp it wasn't read from.
AudioCache::Listing AudioCache::bank_records_and_snapshot(state::AppState& app, const state::DiscHandle& disc) {
  return with_current(app, *disc, [](Fields& f) { return Listing{f.banks, f.overlay}; });
}

// `stamp` is that of the snapshot the list was read from. If the cache went from 5 to 6 while the
// banks loaded, a list with stamp 5 is dropped and the next request builds it again.
void AudioCache::store_bank_list(state::AppState& app, const state::DiscHandle& disc, BankSummaries list,
                                 std::uint64_t stamp) {
  with_current(app, *disc, [&](Fields& f) {
    if (f.overlay->stamp == stamp) f.summaries = std::make_shared<const BankSummaries>(std::move(list));
  });
}

// Null both when the bank is no longer kept and when it has no view yet; the caller builds one in
// either case.
SharedBankView AudioCache::cached_bank_view(state::AppState& app, const state::DiscHandle& disc, const SharedSoundBank& bank) {
  return with_current(app, *disc, [&](Fields& f) -> SharedBankView {
    for (const Decoded& d : f.decoded) {
      if (d.id == bank->id) return d.view;
    }
    return nullptr;
  });
}

// The table goes out with the stamp it was read under, which the caller hands back when storing a
// view made with it.
AudioCache::Pitch AudioCache::note_pitch_table(state::AppState& app, const state::DiscHandle& disc) {
  return with_current(app, *disc, [](Fields& f) { return Pitch{f.pitch, f.overlay->stamp}; });
}

void AudioCache::store_bank_view(state::AppState& app, const state::DiscHandle& disc, const SharedSoundBank& bank,
                            SharedBankView view, std::uint64_t stamp) {
  with_current(app, *disc, [&](Fields& f) {
    if (f.overlay->stamp != stamp) return;
    for (Decoded& d : f.decoded) {
      // The same id isn't enough: the bank may have been decoded again since, and the view must go
      // with the very object it was made from. As ids are unique in the list, the view is moved at
      // most once.
      if (d.id == bank->id && d.bank == bank) d.view = std::move(view);
    }
  });
}

CommandResult<BankSummaries> audio_banks(state::AppState& app, AudioCache& cache) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  // The kept list is shared and constant, so the caller gets a copy.
  if (auto kept = cache.cached_bank_list(app, disc)) return *kept;
  const AudioCache::Listing listing = cache.bank_records_and_snapshot(app, disc);
  BankSummaries out;
  for (const audio::SoundSlotEntry& record : listing.banks) {
    // A bank that doesn't load is left out.
    if (auto bank = load_sound_bank(*disc, *listing.overlay, record)) out.push_back(audio::bank_summary(*bank));
  }
  // The list is passed as a copy because it is still returned below, whether the cache keeps it or
  // not.
  cache.store_bank_list(app, disc, out, listing.overlay->stamp);
  return out;
}

// Three steps, each of which may be answered from the cache: the decoded bank, its view, and the
// pitch table the view is made with. The view is stored with the pitch table's stamp, so one made
// with an outdated table is not kept.
CommandResult<SharedBankView> audio_bank(state::AppState& app, AudioCache& cache, std::string id) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  auto bank = cache.audio_bank_cached(app, disc, id);
  if (!bank) return std::unexpected(std::move(bank.error()));
  if (auto kept = cache.cached_bank_view(app, disc, *bank)) return kept;
  const AudioCache::Pitch pitch = cache.note_pitch_table(app, disc);
  // The table may be empty when the executable couldn't be read; the view is asked for all the
  // same.
  auto view = audio::bank_view(**bank, pitch.table);
  if (!view) return std::unexpected(bad_bank(id, "voice bank"));
  auto shared = std::make_shared<const audio::BankDetailView>(std::move(*view));
  cache.store_bank_view(app, disc, *bank, shared, pitch.stamp);
  return shared;
}

namespace {

// A bank's voice-bank header, with the bank whose bytes it reads.
struct BankVoices {
  // Holds the bank alive for the header: the cache may drop its own reference at any time, and the
  // header reads bytes inside the bank.
  SharedSoundBank bank;
  audio::VoiceBankHeader header;
};

CommandResult<BankVoices> bank_voices(state::AppState& app, AudioCache& cache, const std::string& id) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  auto bank = cache.audio_bank_cached(app, disc, id);
  if (!bank) return std::unexpected(std::move(bank.error()));
  auto header = audio::parse_voice_bank_header((*bank)->tvb);
  if (!header) return std::unexpected(bad_bank(id, "voice bank"));
  // Moving the shared pointer leaves the bank where it is, so the header made from its bytes still
  // fits.
  return BankVoices{std::move(*bank), *header};
}

CommandError empty_slot(std::uint32_t slot, std::string_view id) {
  return {"AUDIO_EMPTY_SLOT", fmt::format("slot {} of {} is empty", slot, id)};
}

}  // namespace

CommandResult<dispatch::BinaryReply> audio_sample(state::AppState& app, AudioCache& cache, std::string id,
                                                  std::uint32_t slot) {
  auto voices = bank_voices(app, cache, id);
  if (!voices) return std::unexpected(std::move(voices.error()));
  // No body is answered as an empty slot, whatever the slot number was.
  auto body = audio::sample_pcm_reply(voices->header, slot);
  if (!body) return std::unexpected(empty_slot(slot, id));
  return dispatch::BinaryReply{std::move(*body)};
}

bool is_audio_export_name(std::string_view path) {
  const auto ext = export_extension(path);
  return ext == "wav" || ext == "mid";
}

// Checks the destination before anything is written and returns the number of bytes given to
// write. Both kinds of export end here, so the path rules are the same for a WAV made by the
// editor and for bytes sent by the page.
CommandResult<std::uint64_t> write_export(state::AppState& app, const std::string& path, core::ByteSpan bytes) {
  auto target = state::check_output_path(app, path, {state::kOutputRefused});
  if (!target) return std::unexpected(std::move(target.error()));
  if (auto w = state::write_output_file(*target, bytes); !w) {
    return std::unexpected(core::to_command_error(std::move(w.error())));
  }
  return bytes.size();
}

CommandResult<std::uint64_t> audio_export_wav(state::AppState& app, AudioCache& cache, std::string id,
                                             std::uint32_t slot, std::string path, std::optional<std::uint32_t> rate) {
  auto voices = bank_voices(app, cache, id);
  if (!voices) return std::unexpected(std::move(voices.error()));
  // Without a rate the WAV is made at 22050. The sample is converted before the path is checked,
  // so an empty slot is reported ahead of a refused destination.
  auto wav = audio::export_bank_sample_wav(voices->header, slot, rate.value_or(22050));
  if (!wav) return std::unexpected(empty_slot(slot, id));
  return write_export(app, path, *wav);
}

// Takes the bytes from the call's raw payload and the destination from its `x-path` header. The
// checks go from the payload to the header to the name, and nothing is written until the three
// have passed.
CommandResult<std::uint64_t> audio_write_export(state::AppState& app, const shell::RawPayload* raw) {
  const auto refuse = [](const char* sentence) { return std::unexpected(CommandError{"AUDIO_BAD_EXPORT", sentence}); };
  // A call that came without raw bytes has no payload object, so this must come before the headers
  // are read.
  if (raw == nullptr) return refuse("expected raw bytes");
  const auto header = raw->headers.find("x-path");
  if (header == raw->headers.end() || !shell::is_header_text(header->second)) return refuse("no destination path");
  const std::string path = decode_export_path(header->second);
  // The ending is checked on the decoded path, the same string that is written to, not on the
  // header's encoded text.
  if (!is_audio_export_name(path)) return refuse("exports must be .wav or .mid files");
  return write_export(app, path, raw->bytes);
}

// The canonical ids of the bank's files, in the record's order.
core::CommandResult<std::vector<std::string>> bank_file_ids(const core::fs::OpenDisc& disc,
                                                           const audio::SoundSlotEntry& bank) {
  std::vector<std::string> ids;
  // Position `i` of the result is the id of the record's file `i`; the edit below uses one index
  // for ids and bytes alike.
  for (const std::uint16_t global : bank.files) {
    auto entry = core::fs::file_entry_by_index(*disc.table, global);
    if (!entry) return std::unexpected(core::to_command_error(std::move(entry.error())));
    ids.push_back((*entry)->id);
  }
  return ids;
}

// The files as the project has them (staged first), or as the disc has them.
core::CommandResult<std::vector<core::Bytes>> read_bank_files(state::AppState& app, const core::fs::OpenDisc& disc,
                                                              std::span<const std::string> ids, bool retail) {
  std::vector<core::Bytes> files;
  for (const std::string& id : ids) {
    // `retail` skips the staged files and reads the disc's own. Edits pass false, so that a second
    // edit keeps the first.
    auto bytes = retail ? core::fs::read_disc_file(disc, id) : app.read_file_overlay_first(disc, id);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    files.push_back(std::move(*bytes));
  }
  return files;
}


namespace {

// Puts a battle bank's new voice or sequence bank into its section of the
// bank's sectioned file.
core::EditResult<core::Bytes> replace_battle_section(core::ByteSpan file, audio::BankKind role, std::size_t section,
                                                     core::ByteSpan bytes) {
  // Any role other than Toy or Enemy is taken as Pb, so a new kind of battle bank needs its own
  // case here.
  const auto kind = role == audio::BankKind::Toy     ? core::model::ModelFileKind::Toy
                    : role == audio::BankKind::Enemy ? core::model::ModelFileKind::Enemy
                                                     : core::model::ModelFileKind::Pb;
  return core::model::split_model_file(kind, file, section, bytes);
}

// One edit of a bank's files from its first read to its one staging; `edit`
// is the library call giving the changed files and the report.
template <class Report, class Edit>
CommandResult<AudioEditReply<Report>> edit_bank_files(state::AppState& app, AudioCache& cache, const std::string& id,
                                                      const std::string& path, bool dry_run, Edit&& edit) {
  // One body serves both ways of running: a null lock is a dry run, which goes through the same
  // reads, edit and checks and stops before the staging.
  const auto body = [&](const state::EditLock* lock) -> CommandResult<AudioEditReply<Report>> {
    const state::DiscHandle disc = app.current_disc();
    if (!disc) return std::unexpected(kNoDisc);
    if (lock != nullptr) {
      // Asked for under the lock and before any file is read. A dry run changes nothing and needs
      // no project.
      if (auto open = state::require_open_project(app); !open) return std::unexpected(std::move(open.error()));
    }
    const auto record = cache.cached_bank_record(app, disc, id);
    if (!record) return std::unexpected(CommandError{"AUDIO_UNKNOWN_BANK", fmt::format("{} is not a sound bank", id)});
    auto ids = bank_file_ids(*disc, *record);
    if (!ids) return std::unexpected(std::move(ids.error()));
    auto files = read_bank_files(app, *disc, *ids, false);
    if (!files) return std::unexpected(std::move(files.error()));
    // Read after the bank's own files, so an unknown bank is refused without opening the source.
    auto source = read_audio_source(path);
    if (!source) return std::unexpected(std::move(source.error()));
    auto done = edit(*record, *files, *source);
    if (!done) return std::unexpected(core::to_command_error(std::move(done.error())));
    std::vector<project::FileBytes> staged;
    for (auto& change : done->first) {
      // An index past the bank's files has neither an id nor bytes to replace, so it is skipped.
      if (change.index >= files->size()) continue;
      (*files)[change.index] = change.bytes;
      // The bytes were copied into `files` just above and are moved only now; the other way round
      // would leave the working copy empty.
      staged.push_back({(*ids)[change.index], std::move(change.bytes)});
    }
    // Runs on the working copy with the changes already in it, and in a dry run too, so a refusal
    // here shows up before a real import.
    if (auto frames = restamp_bank_streams(app, *disc, *record, *files, true, staged); !frames) {
      return std::unexpected(std::move(frames.error()));
    }
    AudioEditReply<Report> reply;
    reply.report = std::move(done->second);
    // A dry run answers with the report alone: no file ids and no project summary.
    if (lock == nullptr) return reply;
    // The ids are noted before the list is moved into the staging call.
    for (const auto& f : staged) reply.files.push_back(f.id);
    // The files go in with one call because they belong together: a bank whose sequence file was
    // staged without its voice file would be half edited.
    auto summary = project::stage_project_files(app, *lock, std::move(staged), "import");
    if (!summary) return std::unexpected(std::move(summary.error()));
    reply.project = std::move(*summary);
    return reply;
  };
  if (dry_run) return body(nullptr);
  // From taking the disc to the one staging: no disc, project or edit lands between.
  const state::EditLock edit_lock = app.lock_edits();
  // The lock lives in this function, so it outlasts the body that uses its address.
  return body(&edit_lock);
}

}  // namespace

// The slot and the options travel in the lambda, which can hold references because it runs before
// `edit_bank_files` returns. The section callback is for banks that sit inside a model file.
CommandResult<SampleReplaceReply> audio_replace_sample(state::AppState& app, AudioCache& cache, const std::string& id,
                                                       std::uint32_t slot, const std::string& path,
                                                       const core::edit::ReplaceOptions& options, bool dry_run) {
  return edit_bank_files<audio::ReplaceReport>(
      app, cache, id, path, dry_run,
      [&](const audio::SoundSlotEntry& record, const std::vector<core::Bytes>& files, const core::Bytes& wav) {
        return audio::replace_bank_sample(record, files, slot, wav, options, replace_battle_section);
      });
}

CommandResult<MidiImportReply> audio_import_midi(state::AppState& app, AudioCache& cache, const std::string& id,
                                                 std::uint32_t cue, const std::string& path,
                                                 const core::edit::ImportOptions& options, bool dry_run) {
  return edit_bank_files<audio::MidiImportResult>(
      app, cache, id, path, dry_run,
      [&](const audio::SoundSlotEntry& record, const std::vector<core::Bytes>& files, const core::Bytes& midi) {
        // `files` is the project's current state of the bank, so a song imported earlier under
        // another cue is part of what this one starts from.
        return audio::import_midi_song(record, files, cue, midi, options, replace_battle_section);
      });
}

CommandResult<core::Bytes> read_audio_source(const std::string& path) {
  // Only a regular file is read: a folder is refused, and so are a device or
  // a pipe, which could never end or keep the open waiting. The decoder then
  // reads these bytes and opens nothing itself.
  auto bytes = core::platform::read_file_capped(path, kAudioSourceCap);
  if (bytes) return std::move(*bytes);
  const std::error_code e = bytes.error();
  if (e == std::errc::is_a_directory) return std::unexpected(CommandError{"IO", fmt::format("{} is a folder, not an audio file.", path)});
  // This error is the platform layer's own and has no standard code, unlike the folder case above.
  if (e == core::platform::make_error_code(core::platform::FileError::not_regular)) {
    return std::unexpected(CommandError{"IO", fmt::format("{} is a device, a pipe or a socket, not an audio file.", path)});
  }
  // Other failures, such as a missing file, keep the system's own message after the path.
  return std::unexpected(CommandError{"IO", fmt::format("{}: {}", path, e.message())});
}

namespace {

CommandResult<std::uint64_t> audio_export_wav_command(dispatch::CallContext& ctx, state::AppState& app,
                                                      AudioCache& cache, std::string id, std::uint32_t slot,
                                                      std::string path, std::optional<std::uint32_t> rate) {
  // The lambda refers to this function's by-value parameters, which stay alive because the result
  // is used here, after the call has come back.
  auto done = ctx.blocking([&] { return audio_export_wav(app, cache, id, slot, path, rate); });
  if (!done) return std::unexpected(std::move(done.error()));
  return std::move(*done);
}

CommandResult<std::uint64_t> audio_write_export_command(dispatch::CallContext& ctx, state::AppState& app) {
  // The payload belongs to the call context, so it is fetched there and passed on as a pointer
  // that may be null.
  auto done = ctx.blocking([&] { return audio_write_export(app, ctx.raw()); });
  if (!done) return std::unexpected(std::move(done.error()));
  return std::move(*done);
}

CommandResult<SampleReplaceReply> audio_replace_sample_command(dispatch::CallContext& ctx, state::AppState& app,
                                                              AudioCache& cache, std::string id, std::uint32_t slot,
                                                              std::string path,
                                                              std::optional<core::edit::ReplaceOptions> options,
                                                              bool dry_run) {
  auto done = ctx.blocking([&] {
    // Options left out by the caller become a default-constructed set, so the functions below
    // don't deal with a missing one.
    return audio_replace_sample(app, cache, id, slot, path, options.value_or(core::edit::ReplaceOptions{}), dry_run);
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return std::move(*done);
}

CommandResult<MidiImportReply> audio_import_midi_command(dispatch::CallContext& ctx, state::AppState& app,
                                                         AudioCache& cache, std::string id, std::uint32_t cue,
                                                         std::string path,
                                                         std::optional<core::edit::ImportOptions> options,
                                                         bool dry_run) {
  auto done = ctx.blocking([&] {
    // As with samples, missing options mean the defaults of `ImportOptions`.
    return audio_import_midi(app, cache, id, cue, path, options.value_or(core::edit::ImportOptions{}), dry_run);
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return std::move(*done);
}

CommandResult<dispatch::JsonText> audio_bank_command(dispatch::CallContext&, state::AppState& app, AudioCache& cache,
                                                     std::string id) {
  auto view = audio_bank(app, cache, std::move(id));
  if (!view) return std::unexpected(std::move(view.error()));
  // The view is turned into text here because the cache shares it: the reply carries its own text
  // and no reference to the cached object.
  return dispatch::JsonText{core::json::to_text(**view)};
}

CommandResult<BankSummaries> audio_banks_command(dispatch::CallContext&, state::AppState& app, AudioCache& cache) {
  return audio_banks(app, cache);
}

CommandResult<dispatch::BinaryReply> audio_sample_command(dispatch::CallContext&, state::AppState& app,
                                                          AudioCache& cache, std::string id, std::uint32_t slot) {
  return audio_sample(app, cache, std::move(id), slot);
}

}  // namespace

// Arguments are declared in the order of the wrappers' parameters after the call context. Paths
// are declared as read or write according to what the command does with them: exports write,
// imports read.
void register_audio_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  using dispatch::read_path;
  using dispatch::write_path;
  constexpr auto app = dispatch::state<state::AppState>("state");
  constexpr auto cache = dispatch::state<AudioCache>("audio");
  table.add_async("audio_banks", &audio_banks_command, app, cache);
  table.add_async("audio_bank", &audio_bank_command, app, cache, arg<std::string>("id"));
  table.add_async("audio_sample", &audio_sample_command, app, cache, arg<std::string>("id"), arg<std::uint32_t>("slot"));
  table.add_async("audio_export_wav", &audio_export_wav_command, app, cache, arg<std::string>("id"),
                  arg<std::uint32_t>("slot"), write_path("path"), arg<std::optional<std::uint32_t>>("rate"));
  // Declares no named arguments: the destination and the bytes come with the raw payload, so the
  // path is checked in the command itself.
  table.add_async("audio_write_export", &audio_write_export_command, app);
  table.add_async("audio_replace_sample", &audio_replace_sample_command, app, cache, arg<std::string>("id"),
                  arg<std::uint32_t>("slot"), read_path("path"),
                  arg<std::optional<core::edit::ReplaceOptions>>("options"), arg<bool>("dryRun"));
  table.add_async("audio_import_midi", &audio_import_midi_command, app, cache, arg<std::string>("id"),
                  arg<std::uint32_t>("cue"), read_path("path"),
                  arg<std::optional<core::edit::ImportOptions>>("options"), arg<bool>("dryRun"));
}

}  // namespace tw::editor::commands
