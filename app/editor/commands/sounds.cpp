/*
 * Keeps the user's names for sounds in a JSON file in the project's folder, and answers which
 * banks take new sounds and where a bank is heard. A rename goes from the command to
 * sound_rename_run, which finds the file and trims the name, and on to set_sound_name, which
 * loads, changes and saves under one hold of the registry lock. The functions ending in _locked
 * don't take that lock, so their caller must hold it. The questions about banks are answered from
 * their arguments and constants alone, without the file or the lock.
 */
#include "editor/commands/sounds.hpp"

#include <fmt/format.h>

#include <array>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "editor/dispatch/glue.hpp"
#include "editor/state/named_mutex.hpp"
#include "editor/state/project_gate.hpp"
#include "tw-core/audio/bank.hpp"
#include "tw-core/disc/utf8.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/disc/image.hpp"
#include "tw-core/json/value.hpp"

namespace tw::editor::commands {
namespace audio = core::audio;
namespace json = core::json;

namespace {

// The NPC packs whose areas load npcsnd/0 to npcsnd/8.
constexpr std::array<std::uint32_t, 9> kNpcSoundPacks{9, 16, 23, 27, 31, 37, 38, 40, 42};

// A single lock for the whole process, made on first use, whichever file is being read or written.
state::NamedMutex<int>& registry_lock() {
  static state::NamedMutex<int> lock{"sounds registry lock"};
  return lock;
}

const char* plural(std::size_t n) { return n == 1 ? "" : "s"; }

// An empty file gives an empty string. A missing file and one that can't be opened both give none,
// so a caller that must tell them apart checks for existence first.
std::optional<std::string> read_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::nullopt;
  return text;
}

// The document when it reads as a registry, with its names.
std::optional<std::pair<json::Object, SoundNames>> parse_registry(std::string_view text) {
  auto doc = json::parse(text);
  if (!doc || !doc->as_object()) return std::nullopt;
  SoundNames names;
  // A document without `sounds` is valid and has no names. If `sounds` isn't an object, or a
  // single name isn't a string, as in {"bgm/5#12": 3}, the whole document is turned down.
  if (const json::Value* sounds = doc->find("sounds")) {
    const json::Object* o = sounds->as_object();
    if (!o) return std::nullopt;
    for (const auto& [key, value] : *o) {
      const std::string* name = value.as_string();
      if (!name) return std::nullopt;
      names.insert_or_assign(key, *name);
    }
  }
  // The object goes along with the names so that a save can keep the keys it doesn't know.
  return std::pair{*doc->as_object(), std::move(names)};
}

core::CommandError io_error(const std::filesystem::path& file, const std::error_code& ec) {
  return core::CommandError{"IO", fmt::format("{}: {}", file.string(), ec.message())};
}

}  // namespace

bool takes_new_sounds(const audio::SoundSlotEntry& bank) {
  switch (bank.role) {
    case audio::BankKind::SystemSe:
    case audio::BankKind::FieldSe:
    case audio::BankKind::NpcSound:
      return true;
    case audio::BankKind::Music:
      return bank.index != 57;
    default:
      return false;
  }
}

std::string sound_registry_key(std::string_view bank, std::uint32_t cue) { return fmt::format("{}#{}", bank, cue); }

std::string sfx_script_line(std::uint16_t request) { return fmt::format("sfx 0x{:04X}", request); }

std::string sound_plays_text(const audio::SoundSlotEntry& bank,
                             std::span<const std::pair<std::uint32_t, std::uint32_t>> zones) {
  const std::uint32_t b = bank.index;
  switch (bank.role) {
    case audio::BankKind::Music: {
      // Banks 0 and 47 are answered before the zones are looked at, so their text doesn't depend
      // on `zones`.
      if (b == 0) return "everywhere but the flight (the common music bank)";
      if (b == 47) return "in scenes (Event_SceneSetupTask loads bgm/47)";
      // i counts the zones with this bank as field music, k those with it as battle music; a zone
      // can add to both. For bank 5 and zones (5,7), (5,5), (3,5) both are 2, giving "in the 2
      // zones whose music is bgm/5, and battles in 2".
      std::size_t i = 0;
      std::size_t k = 0;
      for (const auto& [field, battle] : zones) {
        i += field == b;
        k += battle == b;
      }
      if (i > 0 && k > 0) return fmt::format("in the {} zone{} whose music is bgm/{}, and battles in {}", i, plural(i), b, k);
      if (i > 0) return fmt::format("in the {} zone{} whose music is bgm/{}", i, plural(i), b);
      if (k > 0) return fmt::format("in battles of the {} zone{} whose battle music is bgm/{}", k, plural(k), b);
      return fmt::format("where a script or scene loads bgm/{} (no zone plays it)", b);
    }
    case audio::BankKind::SystemSe:
      return "everywhere: the system bank stays loaded from boot";
    case audio::BankKind::FieldSe:
      return "in the field (the field sound bank)";
    case audio::BankKind::NpcSound:
      // The bank's index picks the pack: npcsnd/1 gives npc/16. An index past the table gets the
      // general sentence.
      if (b < kNpcSoundPacks.size()) return fmt::format("in npc/{}'s areas (its NPC sound bank)", kNpcSoundPacks[b]);
      return "where its pack loads it";
    default:
      return "";
  }
}

// A missing, unreadable or malformed file gives an empty map, with nothing to tell the three
// apart.
static SoundNames load_names_locked(const std::filesystem::path& file) {
  const auto text = read_text(file);
  if (!text) return {};
  auto doc = parse_registry(*text);
  return doc ? std::move(doc->second) : SoundNames{};
}

static core::CommandResult<void> save_names_locked(const std::filesystem::path& file, const SoundNames& names) {
  json::Object doc;
  std::error_code ec;
  // A missing file starts from an empty document. One that exists but can't be read ends the save
  // with an error, so its contents aren't replaced by a file that lacks them.
  if (std::filesystem::exists(file, ec)) {
    const auto text = read_text(file);
    if (!text) return std::unexpected(core::CommandError{"IO", fmt::format("{}: can't be read", file.string())});
    if (auto old = parse_registry(*text)) {
      doc = std::move(old->first);
    } else {
      std::filesystem::path aside = file;
      aside += ".bad";
      // Looks for a free name, .bad, then .bad.2, .bad.3 and so on, so a file moved aside earlier
      // isn't overwritten. The path is built afresh from `file` each time, which keeps the
      // suffixes from piling up.
      for (int n = 2; std::filesystem::exists(aside, ec); ++n) {
        aside = file;
        aside += fmt::format(".bad.{}", n);
      }
      std::filesystem::rename(file, aside, ec);
      // If the move fails, the save stops here with the old file still in place.
      if (ec) return std::unexpected(io_error(file, ec));
    }
  }
  json::Object sounds;
  for (const auto& [key, name] : names) sounds.insert_or_assign(key, json::Value(name));
  // Replaces the old `sounds` as a whole, so a name that isn't in `names` is gone from the file.
  doc.insert_or_assign("sounds", json::Value(std::move(sounds)));
  const std::string text = json::to_pretty_text(json::Value(std::move(doc)));
  // Points into `text`, which has to stay alive and unchanged until the write is done.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  if (auto w = core::disc::write_file_atomic(file, {bytes, text.size()}); !w) {
    return std::unexpected(core::to_command_error(std::move(w.error())));
  }
  return {};
}

core::CommandResult<audio::SoundSlotEntry> find_bank_for_new_sounds(std::span<const audio::SoundSlotEntry> banks,
                                                                      std::string_view id) {
  // An id that finds no bank and a bank that takes no new sounds end in the same error.
  if (auto bank = audio::find_sound_bank(banks, id); bank && takes_new_sounds(*bank)) return *bank;
  return std::unexpected(core::CommandError{
      "SOUND_BANK",
      fmt::format("{} doesn't take new sounds: pick a music bank (bgm/n), sys/0, sys/8 or an npcsnd bank.", id)});
}

std::optional<std::filesystem::path> sounds_registry_path(state::AppState& app) {
  // The project is tested and its folder read under one hold of the lock, so it can't be closed in
  // between.
  auto slot = app.project().lock();
  if (!*slot) return std::nullopt;
  return (*slot)->folder / "sounds.json";
}

core::CommandResult<void> sound_rename_run(state::AppState& app, std::string_view bank, std::uint32_t cue,
                                           std::string_view name) {
  if (auto open = state::require_open_project(app); !open) return std::unexpected(std::move(open.error()));
  // Asked again although a project was open just above, since it may have been closed in the
  // meantime.
  const auto file = sounds_registry_path(app);
  if (!file) return std::unexpected(core::CommandError{"NO_PROJECT", "Open or create a project to save sounds."});
  const std::string_view trimmed = core::disc::trim_unicode_space(name);
  // "  Door " is stored as "Door", while a name of spaces alone becomes none and removes the
  // entry.
  return set_sound_name(*file, sound_registry_key(bank, cue),
                        trimmed.empty() ? std::nullopt : std::optional<std::string>(trimmed));
}

SoundNames load_sound_names(const std::filesystem::path& file) {
  auto guard = registry_lock().lock();
  return load_names_locked(file);
}

core::CommandResult<void> save_sound_names(const std::filesystem::path& file, const SoundNames& names) {
  auto guard = registry_lock().lock();
  return save_names_locked(file, names);
}

core::CommandResult<void> set_sound_name(const std::filesystem::path& file, const std::string& key,
                                         std::optional<std::string> name) {
  auto guard = registry_lock().lock();
  // Uses the _locked functions because the lock is already held here. With separate holds for
  // loading and saving, two renames at once could both start from the same names, and the later
  // save would lose the earlier one.
  SoundNames names = load_names_locked(file);
  if (name) {
    names.insert_or_assign(key, std::move(*name));
  } else {
    // Removing a key that isn't there changes nothing, and the file is written all the same.
    names.erase(key);
  }
  return save_names_locked(file, names);
}

namespace {

// The cue arrives as eight bits, so the command reaches cues 0 to 255, though sound_rename_run
// takes wider numbers.
core::CommandResult<void> sound_rename_command(dispatch::CallContext&, state::AppState& app, std::string bank,
                                               std::uint8_t cue, std::string name) {
  return sound_rename_run(app, bank, cue, name);
}

}  // namespace

void register_sounds_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  constexpr auto app = dispatch::state<state::AppState>("state");
  // The state and the arguments are listed in the order of sound_rename_command's parameters after
  // the call context.
  table.add_inline("sound_rename", &sound_rename_command, app, arg<std::string>("bank"), arg<std::uint8_t>("cue"),
                   arg<std::string>("name"));
}

}  // namespace tw::editor::commands
