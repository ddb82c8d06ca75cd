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

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "editor/dispatch/command_table.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/audio/sound_bank.hpp"
#include "tw-core/error/core_error.hpp"

namespace tw::editor::commands {

using SoundNames = std::map<std::string, std::string>;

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

// The body of `sound_rename`: names the bank's cue (the key made from `bank`
// exactly as given) with `name` trimmed, or forgets its name when nothing is
// left; the registry is written either way. No disc or bank is read.
// NO_PROJECT; IO.
core::CommandResult<void> sound_rename_run(state::AppState& app, std::string_view bank, std::uint32_t cue,
                                           std::string_view name);

void register_sounds_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
