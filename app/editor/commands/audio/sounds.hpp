#pragma once
// The project's added sound effects: which banks take new sounds, the
// sentence that says where a bank's sounds are heard, the script line that
// plays one, and the names the user gave them (sounds.json in the project's
// folder).
//
// sounds.json is read whole and written whole through write_file_atomic under
// "sounds registry lock"; keys other than `sounds` are kept. A file that does
// not read as {"sounds": {string: string}} counts as no names and, at the
// next write, is moved aside (sounds.json.bad, .bad.2, ...) rather than
// overwritten.
//
// An added sound is a sound-effect cue the project's bank holds and the
// disc's does not; it is always found from the bank bytes, the registry only
// names it. Adding and removing hold the edit lock from the first read of the
// bank to one staging of every changed file (the bank's, and the bank's
// streamed songs re-laid for its new room); the name is written after.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/commands/gamedata/gamedata.hpp"
#include "tw-core/disc/utf8.hpp"
#include "editor/dispatch/call_context.hpp"
#include "editor/dispatch/command_table.hpp"
#include "editor/project/project_store.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/audio/sound_add.hpp"
#include "tw-core/audio/sound_bank.hpp"
#include "tw-core/audio/sound_registry.hpp"
#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/project/documents.hpp"

namespace tw::editor::commands {

using SoundNames = core::audio::SoundNames;
using ZoneMusic = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// One bank that takes new sounds, with the room left in it.
struct SoundBankRoom {
  std::string id;
  std::uint8_t sound_slot = 0;
  std::string role;
  std::string plays;
  std::uint32_t adpcm = 0;      // sample bytes the voice bank holds
  std::uint32_t spu_cap = 0;
  std::uint32_t free = 0;       // spu_cap - adpcm - the streamed song's reserve, at least 0
  std::uint32_t free_cues = 0;  // of cues 1 to 50
  bool streams = false;         // a streamed song plays from the bank's room
  std::uint32_t sounds = 0;     // added sounds in the bank
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = SoundBankRoom;
    return record<R>("SoundBankRoom", field("id", &R::id), field("soundSlot", &R::sound_slot), field("role", &R::role),
                     field("plays", &R::plays), field("adpcm", &R::adpcm), field("spuCap", &R::spu_cap),
                     field("free", &R::free), field("freeCues", &R::free_cues), field("streams", &R::streams),
                     field("sounds", &R::sounds));
  }
  friend bool operator==(const SoundBankRoom&, const SoundBankRoom&) = default;
};

// One sound the project added.
struct AddedSound {
  std::string bank;
  std::uint8_t cue = 0;
  std::uint16_t request = 0;
  std::optional<std::string> name;
  std::optional<std::uint8_t> slot;  // the voice-bank slot the cue plays
  double seconds = 0;
  double rate = 0;  // Hz
  bool looping = false;
  std::uint32_t bytes = 0;  // of the slot's sample
  std::string plays;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = AddedSound;
    return record<R>("AddedSound", field("bank", &R::bank), field("cue", &R::cue), field("request", &R::request),
                     field("name", &R::name), field("slot", &R::slot), field("seconds", &R::seconds),
                     field("rate", &R::rate), field("looping", &R::looping), field("bytes", &R::bytes),
                     field("plays", &R::plays));
  }
  friend bool operator==(const AddedSound&, const AddedSound&) = default;
};

struct SoundList {
  std::vector<SoundBankRoom> banks;
  std::vector<AddedSound> sounds;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<SoundList>("SoundList", field("banks", &SoundList::banks), field("sounds", &SoundList::sounds));
  }
};

struct SoundAddRequest {
  std::string bank;
  std::string path;  // an audio file on this computer
  std::optional<std::string> name;
  core::audio::SoundOptions options;
  bool dry_run = true;
};

struct SoundAddReply {
  std::optional<core::project::ProjectSummary> project;  // null on a dry run
  core::audio::SoundAddResult report;
  std::string bank;
  std::optional<std::string> name;
  std::string script;
  std::vector<std::string> files;  // staged, in order; empty on a dry run
  std::vector<std::string> warnings;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = SoundAddReply;
    return record<R>("SoundAddReply", field("project", &R::project), field("report", &R::report),
                     field("bank", &R::bank), field("name", &R::name), field("script", &R::script),
                     field("files", &R::files), field("warnings", &R::warnings));
  }
};

struct SoundRemoveReply {
  std::optional<core::project::ProjectSummary> project;
  std::vector<std::string> files;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<SoundRemoveReply>("SoundRemoveReply", field("project", &SoundRemoveReply::project),
                                    field("files", &SoundRemoveReply::files));
  }
};

// Whether new sounds may go into the bank: sys/0, sys/8, the npcsnd banks and
// every music bank but bgm/57.
bool takes_new_sounds(const core::audio::SoundSlotEntry& bank);
// The registry key of a bank's cue: "bgm/5#12".
std::string sound_registry_key(std::string_view bank, std::uint32_t cue);
// The script line that plays a request: "sfx 0x0231".
std::string sfx_script_line(std::uint16_t request);
// Where the bank's sounds are heard; `zones` holds the (field music, battle
// music) bank of every encounter zone.
std::string sound_plays_text(const core::audio::SoundSlotEntry& bank,
                             std::span<const std::pair<std::uint32_t, std::uint32_t>> zones);

// The bank of `banks` that takes new sounds under `id` (sys/1 finds sys/0);
// SOUND_BANK "{} doesn't take new sounds: ..." with the id as given.
core::CommandResult<core::audio::SoundSlotEntry> find_bank_for_new_sounds(
    std::span<const core::audio::SoundSlotEntry> banks, std::string_view id);
// sounds.json in the open project's folder; none without a project.
std::optional<std::filesystem::path> sounds_registry_path(state::AppState& app);

// The names in `file`; none when it is missing or does not read as a registry.
SoundNames load_sound_names(const std::filesystem::path& file);
// Writes `names` as the file's `sounds`, keeping its other keys; a file that
// does not read as a registry is moved aside first. IO on failure.
core::CommandResult<void> save_sound_names(const std::filesystem::path& file, const SoundNames& names);
// Names one sound (or, with none, forgets its name), reading and writing the
// file under one hold of the lock, so concurrent renames all stay.
core::CommandResult<void> set_sound_name(const std::filesystem::path& file, const std::string& key,
                                         std::optional<std::string> name);

// The most characters an added sound's name holds.
inline constexpr std::size_t kMaxSoundNameChars = core::disc::kMaxNameChars;
// SOUND_NAME when an added sound can't have the (trimmed) name: too long, or
// a control character, line break or text-direction control in it.
core::CommandResult<void> check_sound_name(std::string_view name);

// The body of `sound_rename`: names the bank's cue (the key made from `bank`
// exactly as given) with `name` trimmed, or forgets its name when nothing is
// left; the registry is written either way. No disc or bank is read.
// NO_PROJECT; SOUND_NAME; IO.
core::CommandResult<void> sound_rename_run(state::AppState& app, std::string_view bank, std::uint32_t cue,
                                           std::string_view name);

// A music bank's streamed songs (none for bgm/0, bgm/57 and other banks)
// re-laid for the room the bank's new `files` leave them, appended to
// `staged`; the ring frames of that room, or none when nothing streams from
// the bank. `strict`: a bank that doesn't parse (BANK_BAD) or leaves the
// songs no room (SOUND_RING) is refused; otherwise they stay as they are.
// A song's read error.
core::CommandResult<std::optional<std::uint16_t>> restamp_bank_streams(state::AppState& app,
                                                                       const core::fs::OpenDisc& disc,
                                                                       const core::audio::SoundSlotEntry& record,
                                                                       std::span<const core::Bytes> files, bool strict,
                                                                       std::vector<project::FileBytes>& staged);

// The warning of a music bank whose streamed song keeps less than two
// seconds buffered in a ring of `ring_frames` frames (at 22 kHz stereo).
std::optional<std::string> stream_buffer_warning(std::string_view bank, std::uint16_t ring_frames);

// (field music, battle music) of every encounter zone of the project, the
// battle bank 0 counted as 7; empty when the tables can't be had.
ZoneMusic zone_music_pairs(state::AppState& app, GameDataCache& cache);

// The body of `sound_list`: every bank that takes new sounds with its room,
// and every added sound. NO_DISC; a bank's file-table error.
core::CommandResult<SoundList> sound_list_run(state::AppState& app, GameDataCache& cache);

// The body of `sound_add`: the file at `path` made a new cue and sample of
// the bank. A dry run needs no project and changes nothing. NO_DISC,
// NO_PROJECT, SOUND_NAME, SOUND_BANK, IO, the add's own codes, BANK_BAD, SOUND_RING, the
// staging's errors. A name that can't be saved after the sound was staged is
// told among the warnings.
core::CommandResult<SoundAddReply> sound_add_run(state::AppState& app, GameDataCache& cache,
                                                 const SoundAddRequest& request);
// The `sound_add` command: sound_add_run on the blocking pool, the options'
// defaults when none are given; SOUND_ENCODE when the job itself fails.
core::CommandResult<SoundAddReply> sound_add_command(dispatch::CallContext& ctx, state::AppState& app,
                                                     GameDataCache& cache, std::string bank, std::string path,
                                                     std::optional<std::string> name,
                                                     std::optional<core::audio::SoundOptions> options, bool dry_run);

// The body of `sound_remove`: takes an added sound out of its bank and
// forgets its name. NO_DISC, NO_PROJECT, SOUND_BANK, SOUND_NOT_OURS, the
// removal's codes, the staging's errors.
core::CommandResult<SoundRemoveReply> sound_remove_run(state::AppState& app, std::string_view bank,
                                                       std::uint32_t cue);

// `new_bytes`, a rebuilt file of the bank `id`, with the project's added
// sounds of that bank put back in; unchanged when the bank takes no new
// sounds or has none added. Reads the bank as the project has it and as the
// disc has it.
core::CommandResult<core::Bytes> keep_added_sounds(state::AppState& app, const core::fs::OpenDisc& disc,
                                                   std::string_view id, core::Bytes new_bytes);

void register_sounds_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
