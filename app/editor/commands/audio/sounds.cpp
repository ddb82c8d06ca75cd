/*
 * Adds, lists, renames and removes a project's own sound effects in the game's sound banks, and
 * registers the editor commands for it. An add or remove opens a bank as the project has it, lets
 * the audio library rebuild its files, re-stamps the streamed songs that share the bank's room,
 * then stages the changed files together under one edit lock. Which sounds count as the project's
 * is worked out by comparing the project's bank bytes with the disc's, not stored. Names live
 * apart, in the project folder's sounds.json, which is read and written under one registry lock.
 */
#include "editor/commands/audio/sounds.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "editor/commands/audio/audio.hpp"
#include "editor/commands/common/errors.hpp"
#include "editor/dispatch/glue.hpp"
#include "editor/project/project_store.hpp"
#include "editor/state/named_mutex.hpp"
#include "editor/state/project_gate.hpp"
#include "tw-core/audio/bank.hpp"
#include "tw-core/audio/music_edit.hpp"
#include "tw-core/audio/sound_registry.hpp"
#include "tw-core/audio/stream.hpp"
#include "tw-core/audio/tsq.hpp"
#include "tw-core/audio/voice_bank.hpp"
#include "tw-core/disc/image.hpp"
#include "tw-core/disc/utf8.hpp"
#include "tw-core/fs/file_table.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/json/value.hpp"
#include "tw-core/overlay/staged_files.hpp"
#include "tw-core/project/document_io.hpp"
#include "tw-core/project/project.hpp"

namespace tw::editor::commands {
namespace audio = core::audio;
namespace json = core::json;

namespace {

// The NPC packs whose areas load npcsnd/0 to npcsnd/8.
constexpr std::array<std::uint32_t, 9> kNpcSoundPacks{9, 16, 23, 27, 31, 37, 38, 40, 42};

// The function-local static is built on first use and shared by the whole process. It guards the
// file on disk rather than a value, so the int it wraps is never read.
state::NamedMutex<int>& registry_lock() {
  static state::NamedMutex<int> lock{"sounds registry lock"};
  return lock;
}

const char* plural(std::size_t n) { return n == 1 ? "" : "s"; }

// The registry in the project folder, never read through a link there (a
// shared project's sounds.json may be one to anywhere).
std::optional<std::string> read_text(const std::filesystem::path& file) {
  // The reason for a failed read is dropped here. Where a missing file must be told from an
  // unreadable one, as in save_names_locked, the caller tests for existence first.
  auto text = core::project::read_file_text(file);
  if (!text) return std::nullopt;
  return std::move(*text);
}

core::CommandError io_error(const std::filesystem::path& file, const std::error_code& ec) {
  return core::CommandError{"IO", fmt::format("{}: {}", file.string(), ec.message())};
}

}  // namespace

// The listing and find_bank_for_new_sounds both ask this, so a bank shown with its free room has
// passed the same test an add makes. Roles without a case here are refused.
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

// Cue 12 of bgm/5 becomes "bgm/5#12". Saving, looking up and erasing a name must all build the key
// here, or a stored name is no longer found.
std::string sound_registry_key(std::string_view bank, std::uint32_t cue) { return fmt::format("{}#{}", bank, cue); }

// The number is padded to four hex digits: request 773 gives "sfx 0x0305".
std::string sfx_script_line(std::uint16_t request) { return fmt::format("sfx 0x{:04X}", request); }

// Returns a phrase that fits after "It plays", as sound_add_locked uses it, so it starts in lower
// case and has no full stop. Each pair in zones is a zone's field music bank, then its battle
// music bank. A role that takes no new sounds gives an empty string.
std::string sound_plays_text(const audio::SoundSlotEntry& bank,
                             std::span<const std::pair<std::uint32_t, std::uint32_t>> zones) {
  const std::uint32_t b = bank.index;
  switch (bank.role) {
    case audio::BankKind::Music: {
      // Banks 0 and 47 have fixed answers that don't depend on the zones, so they are settled
      // before the count.
      if (b == 0) return "everywhere but the flight (the common music bank)";
      if (b == 47) return "in scenes (Event_SceneSetupTask loads bgm/47)";
      std::size_t i = 0;
      std::size_t k = 0;
      // One zone can count on both sides. With pairs (5,7), (5,7) and (7,12), bank 7 gets i = 1
      // and k = 2, and the text reads "in the 1 zone whose music is bgm/7, and battles in 2".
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
      // The bank's index picks the pack: npcsnd/3 gives npc/27. The size test keeps a higher index
      // from reading past the table.
      if (b < kNpcSoundPacks.size()) return fmt::format("in npc/{}'s areas (its NPC sound bank)", kNpcSoundPacks[b]);
      return "where its pack loads it";
    default:
      return "";
  }
}

// Call with the registry lock held. A missing, unreadable or malformed file all give an empty set
// of names; save_names_locked tells the three cases apart before it writes.
static SoundNames load_names_locked(const std::filesystem::path& file) {
  const auto text = read_text(file);
  if (!text) return {};
  auto doc = audio::parse_sound_registry(*text);
  return doc ? std::move(doc->second) : SoundNames{};
}

// Call with the registry lock held. An existing file is read again even though the caller may just
// have loaded it: an unreadable one stops the save, so names that couldn't be loaded aren't
// replaced by an empty set.
static core::CommandResult<void> save_names_locked(const std::filesystem::path& file, const SoundNames& names) {
  json::Object doc;
  std::error_code ec;
  if (std::filesystem::exists(file, ec)) {
    const auto text = read_text(file);
    if (!text) return std::unexpected(core::CommandError{"IO", fmt::format("{}: can't be read", file.string())});
    if (auto old = audio::parse_sound_registry(*text)) {
      // The old document is handed on to the writer along with the names, rather than starting
      // from an empty object.
      doc = std::move(old->first);
    } else {
      // A file that doesn't parse is moved aside, not overwritten, so its text can still be
      // recovered by hand.
      std::filesystem::path aside = file;
      aside += ".bad";
      // Looks for a name not in use, since a rename can replace an existing file: sounds.json.bad
      // first, then sounds.json.bad.2, sounds.json.bad.3 and so on.
      for (int n = 2; std::filesystem::exists(aside, ec); ++n) {
        aside = file;
        aside += fmt::format(".bad.{}", n);
      }
      std::filesystem::rename(file, aside, ec);
      if (ec) return std::unexpected(io_error(file, ec));
    }
  }
  const std::string text = audio::sound_registry_text(std::move(doc), names);
  // This points into text, which has to stay alive and unchanged until the write is done.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  if (auto w = core::disc::write_file_atomic(file, {bytes, text.size()}); !w) {
    return std::unexpected(core::to_command_error(std::move(w.error())));
  }
  return {};
}

// An unknown id and a bank that takes no new sounds give the same SOUND_BANK code.
// keep_added_sounds tests for that code, so changing it here changes what happens there.
core::CommandResult<audio::SoundSlotEntry> find_bank_for_new_sounds(std::span<const audio::SoundSlotEntry> banks,
                                                                      std::string_view id) {
  if (auto bank = audio::find_sound_bank(banks, id); bank && takes_new_sounds(*bank)) return *bank;
  return std::unexpected(core::CommandError{
      "SOUND_BANK",
      fmt::format("{} doesn't take new sounds: pick a music bank (bgm/n), sys/0, sys/8 or an npcsnd bank.", id)});
}

std::optional<std::filesystem::path> sounds_registry_path(state::AppState& app) {
  // The project slot is locked just while the path is built. The caller gets its own copy, so the
  // project may be closed or switched before the path is used.
  auto slot = app.project().lock();
  if (!*slot) return std::nullopt;
  return (*slot)->folder / "sounds.json";
}

// The library's problem text is the second half of a sentence, completed here with the subject and
// the full stop. A good name has no problem text.
core::CommandResult<void> check_sound_name(std::string_view name) {
  auto problem = core::disc::name_text_problem(name, kMaxSoundNameChars);
  if (!problem) return {};
  return std::unexpected(core::CommandError{"SOUND_NAME", "The sound's name " + *problem + "."});
}

// The bank goes into the key as given and isn't looked up, so the listing shows the name only if
// it is spelled like the bank record's id. Nothing checks that the cue exists.
core::CommandResult<void> sound_rename_run(state::AppState& app, std::string_view bank, std::uint32_t cue,
                                           std::string_view name) {
  if (auto open = state::require_open_project(app); !open) return std::unexpected(std::move(open.error()));
  const auto file = sounds_registry_path(app);
  // The path is fetched in a separate step from the check above, so a project that has gone in
  // between is answered here.
  if (!file) return std::unexpected(core::CommandError{"NO_PROJECT", "Open or create a project to save sounds."});
  // A blank name takes the sound's name away.
  const std::string_view trimmed = core::disc::trim_unicode_space(name);
  if (auto fit = trimmed.empty() ? core::CommandResult<void>() : check_sound_name(trimmed); !fit) return fit;
  // nullopt erases the entry, while a string sets it; an empty string is never stored from here.
  // The trimmed text is saved, not the text as typed.
  return set_sound_name(*file, sound_registry_key(bank, cue),
                        trimmed.empty() ? std::nullopt : std::optional<std::string>(trimmed));
}

SoundNames load_sound_names(const std::filesystem::path& file) {
  auto guard = registry_lock().lock();
  return load_names_locked(file);
}

// Replaces the whole set of names. To change a single one use set_sound_name, which loads and
// saves under one lock.
core::CommandResult<void> save_sound_names(const std::filesystem::path& file, const SoundNames& names) {
  auto guard = registry_lock().lock();
  return save_names_locked(file, names);
}

core::CommandResult<void> set_sound_name(const std::filesystem::path& file, const std::string& key,
                                         std::optional<std::string> name) {
  // One guard covers load, change and save. With a lock for each step, two renames at once could
  // both load the old names and the later save would drop the earlier change. That is also why the
  // _locked helpers are called here, not the public pair that takes the lock itself.
  auto guard = registry_lock().lock();
  SoundNames names = load_names_locked(file);
  if (name) {
    names.insert_or_assign(key, std::move(*name));
  } else {
    // Erasing a key that isn't there is no error, but the file is still written. sound_remove_run
    // checks for the key first to avoid that.
    names.erase(key);
  }
  return save_names_locked(file, names);
}


namespace {

// Room held back for the streamed song when the listing works out how much of a bank is free.
constexpr std::uint32_t kStreamReserve = 0xC040;

// A bank that takes new sounds, its file ids and its bytes as the project
// has them.
struct SfxBank {
  // ids and files run in parallel: files[i] holds the bytes of ids[i]. The index in a
  // BankFileChange refers to both, so neither may be reordered or filtered alone.
  audio::SoundSlotEntry record;
  std::vector<std::string> ids;
  std::vector<core::Bytes> files;
};

// The last argument of read_bank_files picks the source: false for the project's bytes, as here,
// and true for the disc's, as in sfx_added_cues.
core::CommandResult<SfxBank> sfx_open_bank(state::AppState& app, const core::fs::OpenDisc& disc, std::string_view id) {
  const auto banks = audio::list_sound_banks(disc.table->entries);
  auto record = find_bank_for_new_sounds(banks, id);
  if (!record) return std::unexpected(std::move(record.error()));
  auto ids = bank_file_ids(disc, *record);
  if (!ids) return std::unexpected(std::move(ids.error()));
  auto files = read_bank_files(app, disc, *ids, false);
  if (!files) return std::unexpected(std::move(files.error()));
  return SfxBank{std::move(*record), std::move(*ids), std::move(*files)};
}

// The cues the project added to the bank (its disc bytes read to compare).
core::CommandResult<std::vector<std::uint64_t>> sfx_added_cues(state::AppState& app, const core::fs::OpenDisc& disc,
                                                               const SfxBank& bank) {
  auto retail = read_bank_files(app, disc, bank.ids, true);
  if (!retail) return std::unexpected(std::move(retail.error()));
  return audio::added_sound_cues(bank.record, bank.files, *retail);
}

// A music bank whose room a streamed song shares: not bgm/0 or bgm/57.
bool may_stream(const audio::SoundSlotEntry& bank) {
  return bank.role == audio::BankKind::Music && bank.index != 0 && bank.index != audio::kFlightBank;
}

// The stream-table entries of music bank `index`, the executable as the
// project has it; none when it can't be read or has no table.
std::vector<audio::MusicTableEntry> bank_stream_entries(state::AppState& app, const core::fs::OpenDisc& disc,
                                                        std::uint32_t index) {
  auto exe = app.read_file_overlay_first(disc, "exe");
  if (!exe) return {};
  std::vector<audio::MusicTableEntry> out;
  for (const auto& e : audio::list_music_zones(*exe)) {
    if (e.bank == index) out.push_back(e);
  }
  return out;
}

// Brings the in-memory bank up to date so that later steps measure the rebuilt one. The bytes are
// copied because the callers still need the changes for staging.
void apply_changes(std::vector<core::Bytes>& files, std::span<const audio::BankFileChange> changes) {
  for (const auto& c : changes) {
    if (c.index < files.size()) files[c.index] = c.bytes;
  }
}

std::vector<std::string> staged_ids(const std::vector<project::FileBytes>& files) {
  std::vector<std::string> ids;
  for (const auto& f : files) ids.push_back(f.id);
  return ids;
}

// The registry's name of the bank's cue, with the file's names.
const std::string* sound_name(const SoundNames& names, std::string_view bank, std::uint64_t cue) {
  const auto it = names.find(sound_registry_key(bank, static_cast<std::uint32_t>(cue)));
  return it == names.end() ? nullptr : &it->second;
}

// One added sound as the bank's bytes play it; none when it can't be read.
std::optional<AddedSound> describe_added_sound(const audio::BankView& view, const audio::VoiceBankHeader& header,
                                               const audio::Placement& placement, std::uint64_t cue) {
  const auto stream = audio::tsq_sound_stream(view.tsq, cue);
  if (!stream) return std::nullopt;
  const core::Bytes& ev = stream->second;
  AddedSound s;
  s.bank = view.id;
  s.cue = static_cast<std::uint8_t>(cue);
  // The bank's sound slot goes in the high byte and the cue in the low byte: cue 5 in slot 3 gives
  // 5 + 768 = 773, or 0x0305.
  s.request = static_cast<std::uint16_t>(cue + 256u * placement.sound_slot);
  // Each field is read only if the event bytes reach that far; a shorter stream leaves the later
  // fields at their defaults.
  if (ev.size() >= 6) {
    s.slot = ev[5];
    if (const auto extent = audio::voice_bank_slot_extent(header, ev[5])) s.bytes = extent->second - extent->first;
  }
  // The two bytes at offset 7 are a pitch where 4096 means 44100 Hz, so 2048 gives 22050 Hz.
  if (ev.size() >= 9) s.rate = core::load_u16le(ev.data() + 7) * 44100.0 / 4096.0;
  // ADPCM packs 28 samples into 16 bytes: 12600 bytes make 22050 samples, which is one second at
  // 22050 Hz. It needs bytes and rate set above, and a zero rate is skipped to avoid dividing by
  // it.
  if (s.rate != 0) s.seconds = s.bytes * 28.0 / 16.0 / s.rate;
  // The last byte is left out of the search, so a 0xF8 there doesn't count as a loop. The size
  // test comes first because end() - 1 isn't valid on an empty stream.
  s.looping = ev.size() > 1 && std::find(ev.begin(), ev.end() - 1, 0xF8) != ev.end() - 1;
  return s;
}

}  // namespace

// Works out the stream ring that fits beside the bank's sounds, and adds the songs' re-stamped
// headers to staged so they go in with the bank. files must already hold the rebuilt bank. With
// strict set, a bank that doesn't parse or leaves no room for the ring is an error; otherwise the
// streams are left alone. The result is the ring's frame count, or nullopt when nothing was worked
// out.
core::CommandResult<std::optional<std::uint16_t>> restamp_bank_streams(state::AppState& app,
                                                                       const core::fs::OpenDisc& disc,
                                                                       const audio::SoundSlotEntry& record,
                                                                       std::span<const core::Bytes> files, bool strict,
                                                                       std::vector<project::FileBytes>& staged) {
  if (!may_stream(record)) return std::nullopt;
  const auto entries = bank_stream_entries(app, disc, record.index);
  if (entries.empty()) return std::nullopt;
  const auto view = audio::parse_voice_bank(record, files);
  if (!view) {
    if (!strict) return std::nullopt;
    return std::unexpected(core::CommandError{"BANK_BAD", "The rebuilt bank doesn't parse."});
  }
  const auto header = audio::parse_voice_bank_header(view->tvb);
  const auto ring = audio::stream_bank_budget(header ? header->data_size : 0, view->tsq.size());
  if (!ring) {
    if (!strict) return std::nullopt;
    return std::unexpected(core::CommandError{
        "SOUND_RING",
        fmt::format("{} (the sounds in {} share its room with its streamed song)", ring.error(), record.id)});
  }
  // Several table entries can use the same bank, and each one's file needs the new ring. A file
  // that can't be read is an error even when strict is off.
  for (const auto& e : entries) {
    const std::string id = fmt::format("new/{}", e.file);
    auto stream = app.read_file_overlay_first(disc, id);
    if (!stream) return std::unexpected(std::move(stream.error()));
    if (auto restamped = audio::restamp_stream_header(*stream, *ring)) staged.push_back({id, std::move(*restamped)});
  }
  return ring->ring_frames;
}

std::optional<std::string> stream_buffer_warning(std::string_view bank, std::uint16_t ring_frames) {
  // The cast makes the whole sum floating point, so no fraction is lost. 41 frames give 25 * 1792
  // / 22050 = 2.03 s and no warning; 30 frames give 14 * 1792 / 22050 = 1.14 s, shown as 1.1.
  const double buffered = (static_cast<double>(ring_frames) - 16) * 1792 / 22050;
  if (buffered >= 2.0) return std::nullopt;
  return fmt::format(
      "{}'s streamed song keeps {:.1f} s buffered now (at 22 kHz stereo); long loads may make it stop and start "
      "again.",
      bank, buffered);
}

// Builds the field and battle pairs that sound_plays_text counts. If the encounter tables can't be
// had the list is empty, and music banks without a fixed answer are then described as played by no
// zone.
ZoneMusic zone_music_pairs(state::AppState& app, GameDataCache& cache) {
  ZoneMusic out;
  const auto tables = project_encounters(app, cache);
  if (!tables) return out;
  // A battle value of 0 is counted as bank 7.
  for (const auto& z : tables->zones) out.emplace_back(z.flags, z.area == 0 ? 7u : z.area);
  return out;
}

core::CommandResult<SoundList> sound_list_run(state::AppState& app, GameDataCache& cache) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  const ZoneMusic zones = zone_music_pairs(app, cache);
  const auto file = sounds_registry_path(app);
  const SoundNames names = file ? load_sound_names(*file) : SoundNames{};
  const auto overlay = app.overlay_file_source();
  SoundList out;
  for (const auto& record : audio::list_sound_banks(disc->table->entries)) {
    if (!takes_new_sounds(record)) continue;
    auto ids = bank_file_ids(*disc, record);
    if (!ids) return std::unexpected(std::move(ids.error()));
    // Sounds can only have been added to a bank with a staged file, so the disc's bytes are read
    // and compared for those banks alone.
    const bool staged = std::ranges::any_of(
        *ids, [&](const std::string& id) { return core::overlay::staged_lookup(&overlay->files, id) != nullptr; });
    const std::string plays = sound_plays_text(record, zones);
    auto current = read_bank_files(app, *disc, *ids, false);
    std::vector<std::uint64_t> added;
    if (staged) {
      // A staged bank that can't be read fails the whole listing, since its sounds would otherwise
      // vanish from it unnoticed. An unstaged one is just skipped below.
      if (!current) return std::unexpected(std::move(current.error()));
      auto retail = read_bank_files(app, *disc, *ids, true);
      if (!retail) return std::unexpected(std::move(retail.error()));
      added = audio::added_sound_cues(record, *current, *retail);
    }
    if (!current) continue;
    const auto view = audio::parse_voice_bank(record, *current);
    const auto header = view ? audio::parse_voice_bank_header(view->tvb) : std::nullopt;
    if (!header) continue;
    const audio::Placement placement = audio::spu_budget_table(*view, header->data_size);
    for (const std::uint64_t cue : added) {
      auto sound = describe_added_sound(*view, *header, placement, cue);
      if (!sound) continue;
      if (const std::string* name = sound_name(names, record.id, cue)) sound->name = *name;
      sound->plays = plays;
      out.sounds.push_back(std::move(*sound));
    }
    SoundBankRoom room;
    room.id = record.id;
    room.sound_slot = placement.sound_slot;
    room.role = placement.role;
    room.plays = plays;
    room.adpcm = header->data_size;
    room.spu_cap = placement.spu_cap;
    room.streams = may_stream(record) && !bank_stream_entries(app, *disc, record.index).empty();
    // Summed in 64 bits so that it can't wrap. With a cap of 200000, 100000 bytes of samples and a
    // streamed song, 149216 is taken and 50784 is free. The comparison below gives 0 when the bank
    // is over its cap, where an unsigned subtraction would give a huge number.
    const std::uint64_t taken = std::uint64_t{room.adpcm} + (room.streams ? kStreamReserve : 0);
    room.free = room.spu_cap > taken ? static_cast<std::uint32_t>(room.spu_cap - taken) : 0;
    // Cues 1 to 50 are the ones counted for new sounds: with 12 of them in use, 38 are free. Cues
    // outside that range don't lower the number.
    room.free_cues = 50 - static_cast<std::uint32_t>(std::ranges::count_if(
                              audio::list_tsq_cues(view->tsq), [](const auto& c) { return c.cue >= 1 && c.cue <= 50; }));
    // Counts the added cues themselves, including one that couldn't be described and so isn't in
    // out.sounds.
    room.sounds = static_cast<std::uint32_t>(added.size());
    out.banks.push_back(std::move(room));
  }
  return out;
}

namespace {

// The add from its first read to its staging; `edit` is null on a dry run.
core::CommandResult<SoundAddReply> sound_add_locked(state::AppState& app, GameDataCache& cache,
                                                    const core::fs::OpenDisc& disc, const SoundAddRequest& request,
                                                    const state::EditLock* edit) {
  const std::string_view typed =
      request.name ? core::disc::trim_unicode_space(*request.name) : std::string_view();
  // No name, or a blank one, names the sound after its file.
  if (auto fit = typed.empty() ? core::CommandResult<void>() : check_sound_name(typed); !fit) {
    return std::unexpected(std::move(fit.error()));
  }
  auto bank = sfx_open_bank(app, disc, request.bank);
  if (!bank) return std::unexpected(std::move(bank.error()));
  auto audio_bytes = read_audio_source(request.path);
  if (!audio_bytes) return std::unexpected(std::move(audio_bytes.error()));
  const std::filesystem::path source = std::filesystem::path(request.path);
  std::string extension = source.extension().string();
  // extension() keeps its dot, so ".wav" becomes "wav". A path with no extension passes an empty
  // string.
  if (!extension.empty()) extension.erase(0, 1);
  auto added = audio::add_sound_effect(bank->record, bank->files, *audio_bytes, extension, request.options);
  if (!added) return std::unexpected(core::to_command_error(std::move(added.error())));
  // Must come before restamp_bank_streams, which sizes the ring from the bank with the new sound
  // in it.
  apply_changes(bank->files, added->changes);
  std::vector<project::FileBytes> staged;
  for (const auto& c : added->changes) staged.push_back({bank->ids.at(c.index), c.bytes});

  SoundAddReply reply;
  // Strict: an add that leaves no room for the bank's streamed song is refused here, before
  // anything is staged.
  auto frames = restamp_bank_streams(app, disc, bank->record, bank->files, true, staged);
  if (!frames) return std::unexpected(std::move(frames.error()));
  if (*frames) {
    if (auto warning = stream_buffer_warning(bank->record.id, **frames)) reply.warnings.push_back(std::move(*warning));
  }
  if (added->clipped) reply.warnings.push_back("Some samples clipped. Lower the volume or turn normalising on.");
  const std::string plays = sound_plays_text(bank->record, zone_music_pairs(app, cache));
  reply.bank = bank->record.id;
  reply.script = sfx_script_line(added->request);
  if (!typed.empty()) {
    reply.name = std::string(typed);
  } else if (const std::string stem = source.stem().string(); !stem.empty() && check_sound_name(stem)) {
    // A file name no sound can be named after leaves the sound unnamed.
    reply.name = stem;
  }
  if (edit != nullptr) {
    // The ids are taken before staged is moved away, and after the restamp so that the song files
    // are among them.
    reply.files = staged_ids(staged);
    auto summary = project::stage_project_files(app, *edit, std::move(staged), "import");
    if (!summary) return std::unexpected(std::move(summary.error()));
    reply.project = std::move(*summary);
    // The sound is in the project now: a name that can't be kept is told, not
    // answered as a failed add.
    if (reply.name) {
      const auto file = sounds_registry_path(app);
      auto named = file ? set_sound_name(*file, sound_registry_key(reply.bank, static_cast<std::uint32_t>(added->cue)),
                                         *reply.name)
                        : core::CommandResult<void>(std::unexpected(core::CommandError{
                              "NO_PROJECT", "Open or create a project to save sounds."}));
      if (!named) {
        reply.warnings.push_back(
            fmt::format("The sound was added, but its name couldn't be saved: {}", named.error().message));
      }
    }
  }
  reply.warnings.push_back(fmt::format("It plays {}.", plays));
  // added is moved from here on, so its cue, request and changes must have been used by now. The
  // changed file bytes are then dropped from the report to keep them out of the reply.
  reply.report = std::move(*added);
  reply.report.changes.clear();
  return reply;
}

}  // namespace

core::CommandResult<SoundAddReply> sound_add_run(state::AppState& app, GameDataCache& cache,
                                                 const SoundAddRequest& request) {
  // A dry run stages nothing, so it needs neither the edit lock nor an open project, only a disc.
  if (request.dry_run) {
    const state::DiscHandle disc = app.current_disc();
    if (!disc) return std::unexpected(kNoDisc);
    return sound_add_locked(app, cache, *disc, request, nullptr);
  }
  // From taking the disc to the one staging: no disc, project or edit lands between.
  const state::EditLock edit = app.lock_edits();
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  if (auto open = state::require_open_project(app); !open) return std::unexpected(std::move(open.error()));
  return sound_add_locked(app, cache, *disc, request, &edit);
}

core::CommandResult<SoundRemoveReply> sound_remove_run(state::AppState& app, std::string_view bank_id,
                                                       std::uint32_t cue) {
  // From taking the disc to the one staging: no disc, project or edit lands between.
  const state::EditLock edit = app.lock_edits();
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  if (auto open = state::require_open_project(app); !open) return std::unexpected(std::move(open.error()));
  auto bank = sfx_open_bank(app, *disc, bank_id);
  if (!bank) return std::unexpected(std::move(bank.error()));
  auto added = sfx_added_cues(app, *disc, *bank);
  if (!added) return std::unexpected(std::move(added.error()));
  // Guards the game's own sounds: a cue that is also on the disc isn't in the added list and can't
  // be removed.
  if (std::ranges::find(*added, cue) == added->end()) {
    return std::unexpected(core::CommandError{
        "SOUND_NOT_OURS", fmt::format("Cue {} of {} isn't a sound the project added.", cue, bank->record.id)});
  }
  auto changes = audio::remove_sound_effect(bank->record, bank->files, cue);
  if (!changes) return std::unexpected(core::to_command_error(std::move(changes.error())));
  apply_changes(bank->files, *changes);
  std::vector<project::FileBytes> staged;
  for (const auto& c : *changes) staged.push_back({bank->ids.at(c.index), c.bytes});
  // Not strict: a bank whose ring can't be worked out must not stop a sound from being taken out.
  // The songs then keep the headers they have.
  if (auto frames = restamp_bank_streams(app, *disc, bank->record, bank->files, false, staged); !frames) {
    return std::unexpected(std::move(frames.error()));
  }
  SoundRemoveReply reply;
  reply.files = staged_ids(staged);
  auto summary = project::stage_project_files(app, edit, std::move(staged), "editor");
  if (!summary) return std::unexpected(std::move(summary.error()));
  reply.project = std::move(*summary);
  // The sound is gone; a name left behind is never listed again (listing
  // starts from the bank's added cues), so a registry that can't be written
  // doesn't turn the removal into a failure.
  if (const auto file = sounds_registry_path(app)) {
    const std::string key = sound_registry_key(bank->record.id, cue);
    // Looking first avoids writing the registry, or creating it, for a sound that never had a
    // name.
    if (load_sound_names(*file).contains(key)) (void)set_sound_name(*file, key, std::nullopt);
  }
  return reply;
}

// For replacing a bank's first file without losing the project's sounds: they are taken out of the
// current bank and put into new_bytes. Nothing is staged; the caller gets the merged bytes back.
core::CommandResult<core::Bytes> keep_added_sounds(state::AppState& app, const core::fs::OpenDisc& disc,
                                                   std::string_view id, core::Bytes new_bytes) {
  auto bank = sfx_open_bank(app, disc, id);
  if (!bank) {
    // A bank that takes no new sounds has none to keep, so the new bytes pass through unchanged.
    // Other errors are passed on.
    if (bank.error().code == "SOUND_BANK") return new_bytes;
    return std::unexpected(std::move(bank.error()));
  }
  auto added = sfx_added_cues(app, disc, *bank);
  if (!added) return std::unexpected(std::move(added.error()));
  if (added->empty()) return new_bytes;
  std::vector<audio::BankSound> sounds;
  for (const std::uint64_t cue : *added) {
    if (auto sound = audio::extract_sound_effect(bank->record, bank->files, cue)) sounds.push_back(std::move(*sound));
  }
  // Holds just the bank's file 0, so the loop below looks for the change with index 0. If there is
  // none, the new bytes are returned as they came in.
  const std::vector<core::Bytes> rebuilt{std::move(new_bytes)};
  auto changes = audio::add_bank_sample(bank->record, rebuilt, sounds);
  if (!changes) return std::unexpected(core::to_command_error(std::move(changes.error())));
  for (auto& c : *changes) {
    if (c.index == 0) return std::move(c.bytes);
  }
  return rebuilt[0];
}

core::CommandResult<SoundAddReply> sound_add_command(dispatch::CallContext& ctx, state::AppState& app,
                                                     GameDataCache& cache, std::string bank, std::string path,
                                                     std::optional<std::string> name,
                                                     std::optional<core::audio::SoundOptions> options, bool dry_run) {
  const SoundAddRequest request{std::move(bank), std::move(path), std::move(name),
                                options.value_or(core::audio::SoundOptions{}), dry_run};
  // Two results are nested here: the outer one says whether the job ran, the inner one is
  // sound_add_run's own answer with its own error code. The job borrows request, which stays alive
  // because the call waits for its result.
  auto done = ctx.blocking([&] { return sound_add_run(app, cache, request); });
  // The encoding job itself failed.
  if (!done) return std::unexpected(core::CommandError{"SOUND_ENCODE", std::move(done.error().message)});
  return std::move(*done);
}

namespace {

core::CommandResult<void> sound_rename_command(dispatch::CallContext&, state::AppState& app, std::string bank,
                                               std::uint8_t cue, std::string name) {
  return sound_rename_run(app, bank, cue, name);
}

core::CommandResult<SoundList> sound_list_command(dispatch::CallContext&, state::AppState& app, GameDataCache& cache) {
  return sound_list_run(app, cache);
}

core::CommandResult<SoundRemoveReply> sound_remove_command(dispatch::CallContext&, state::AppState& app,
                                                           std::string bank, std::uint8_t cue) {
  return sound_remove_run(app, bank, cue);
}

}  // namespace

// The argument descriptors must stand in the order of each handler's parameters after the call
// context, and their strings are the names a caller sends. Only the add is registered as async;
// its handler passes the work to ctx.blocking, while the others run theirs directly. Cues are
// taken as 8-bit values, so 0 to 255.
void register_sounds_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  using dispatch::read_path;
  constexpr auto app = dispatch::state<state::AppState>("state");
  constexpr auto game_data = dispatch::state<GameDataCache>("gameData");
  table.add_inline("sound_list", &sound_list_command, app, game_data);
  table.add_async("sound_add", &sound_add_command, app, game_data, arg<std::string>("bank"), read_path("path"),
                  arg<std::optional<std::string>>("name"), arg<std::optional<core::audio::SoundOptions>>("options"),
                  arg<bool>("dryRun"));
  table.add_inline("sound_remove", &sound_remove_command, app, arg<std::string>("bank"), arg<std::uint8_t>("cue"));
  table.add_inline("sound_rename", &sound_rename_command, app, arg<std::string>("bank"), arg<std::uint8_t>("cue"),
                   arg<std::string>("name"));
}

}  // namespace tw::editor::commands
