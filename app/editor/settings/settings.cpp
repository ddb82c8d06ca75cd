/*
 * Turns the settings into JSON text and back, and keeps that text in one file on disk. A load goes
 * from settings_path through read_file and parse_settings to the codecs; a save goes from the
 * codecs through format_settings to the file. Both writers take the same lock, read the file again
 * under it, and hand its state to save_locked, which decides from that state whether the old file
 * is set aside first.
 */
#include "editor/settings/settings.hpp"

#include <string_view>
#include <system_error>
#include <variant>

#include "editor/platform/folders.hpp"
#include "editor/shell/app_info.hpp"
#include "editor/state/named_mutex.hpp"
#include "tw-core/disc/image.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/json/writer.hpp"
#include "tw-core/platform/file.hpp"

namespace tw::core::json {

// The sections with a map of their unknown keys.
template <>
struct Codec<editor::settings::EmulatorSettings> {
  static bool read(Reader& r, editor::settings::EmulatorSettings& out);
  static void write(Writer& w, const editor::settings::EmulatorSettings& v);
};
// Both specialisations are declared before the bodies below, because the Settings codec reads and
// writes its emulator section through the one above.
template <>
struct Codec<editor::settings::Settings> {
  static bool read(Reader& r, editor::settings::Settings& out);
  static void write(Writer& w, const editor::settings::Settings& v);
};

namespace {

// Reads an object member by member: `named` reads the value of a key it knows,
// or sets `known` to false for a key it does not know, whose value then goes
// to `extra`; it answers false after a failure. A named key given twice fails.
template <class Named>
bool read_object_with_extra(Reader& r, std::string_view name, std::map<std::string, Value>& extra, Named named) {
  const int c = r.skip_whitespace();
  if (c == Reader::end) return r.fail_at_peek(msg::eof_value);
  if (c != '{') return r.invalid_type_at_peek(struct_expected(name));
  std::string key;
  std::map<std::string, bool> seen;
  return read_members(r, [&] {
    key.clear();
    if (!r.read_key(key) || !r.object_colon()) return false;
    // The callback must leave the value unread when it leaves `known` false, since parse_value
    // below reads it from the same place.
    bool known = false;
    if (!named(key, known)) return false;
    if (known) {
      // The check comes after the value was read, so with "theme" given twice the second has
      // already overwritten the first in the output. After a failure the output is half filled and
      // must be dropped.
      if (seen[key]) return r.fail_later(duplicate_field_message(key));
      seen[key] = true;
      return true;
    }
    // Unknown keys are not tracked in `seen`: for {"a":1,"a":2} the last value, 2, is kept and the
    // read goes on.
    Value value;
    if (!r.parse_value(value)) return false;
    extra.insert_or_assign(key, std::move(value));
    return true;
  });
}

// Must run after the named keys and before end_object. The map gives the keys in sorted order, so
// a file with "zeta" before "alpha" is written back with "alpha" first.
void write_extra(Writer& w, const std::map<std::string, Value>& extra) {
  for (const auto& [key, value] : extra) {
    w.key(key);
    w.raw(to_text(value));
  }
}

}  // namespace

bool Codec<editor::settings::EmulatorSettings>::read(Reader& r, editor::settings::EmulatorSettings& out) {
  return read_object_with_extra(r, "EmulatorSettings", out.extra, [&](std::string_view key, bool& known) {
    // Set before the comparisons so that a matching line can return the result of its read
    // directly.
    known = true;
    if (key == "reduxPath") return json::read(r, out.redux_path);
    if (key == "biosPath") return json::read(r, out.bios_path);
    known = false;
    return true;
  });
}

// Both paths are written even when unset, as null. A read puts no named key in `extra`, so none
// comes out twice; code that fills `extra` by hand has to keep to that.
void Codec<editor::settings::EmulatorSettings>::write(Writer& w, const editor::settings::EmulatorSettings& v) {
  w.begin_object();
  w.key("reduxPath");
  json::write(w, v.redux_path);
  w.key("biosPath");
  json::write(w, v.bios_path);
  write_extra(w, v.extra);
  w.end_object();
}

// Unknown keys are kept at this level and inside "emulator". The agents, updates and inproc
// sections are plain records without an `extra`, so an unknown key there is gone after the next
// save.
bool Codec<editor::settings::Settings>::read(Reader& r, editor::settings::Settings& out) {
  return read_object_with_extra(r, "Settings", out.extra, [&](std::string_view key, bool& known) {
    known = true;
    if (key == "theme") return json::read(r, out.theme);
    if (key == "agents") return json::read(r, out.agents);
    if (key == "updates") return json::read(r, out.updates);
    if (key == "emulator") return json::read(r, out.emulator);
    if (key == "inproc") return json::read(r, out.inproc);
    known = false;
    return true;
  });
}

void Codec<editor::settings::Settings>::write(Writer& w, const editor::settings::Settings& v) {
  w.begin_object();
  w.key("theme");
  json::write(w, v.theme);
  w.key("agents");
  json::write(w, v.agents);
  w.key("updates");
  json::write(w, v.updates);
  w.key("emulator");
  json::write(w, v.emulator);
  w.key("inproc");
  json::write(w, v.inproc);
  write_extra(w, v.extra);
  w.end_object();
}

}  // namespace tw::core::json

namespace tw::editor::settings {

namespace {

// Held from a writer's read to its write.
state::NamedMutex<std::monostate>& writers_lock() {
  // The lock carries no data of its own; what it guards is the file.
  static state::NamedMutex<std::monostate> lock{"settings lock"};
  return lock;
}

// Missing leaves nothing to keep, Unreadable makes a save move the old file aside, and Read lets
// it be replaced in place.
enum class FileState : std::uint8_t { Missing, Unreadable, Read };

struct Loaded {
  FileState state = FileState::Missing;
  Settings settings;
};

Loaded read_file(const std::filesystem::path& path) {
  std::error_code ec;
  // An error while asking does not count as Missing: the read goes on and, if it fails too, the
  // file is treated as one to set aside.
  if (!std::filesystem::exists(path, ec) && !ec) return {};
  // Starts as Unreadable so that the early returns below all give that state with default
  // settings. An empty file ends there as well, since empty text does not parse.
  Loaded loaded{FileState::Unreadable, {}};
  auto file = core::platform::RandomAccessFile::open(path);
  if (!file) return loaded;
  auto size = file->size();
  if (!size) return loaded;
  std::string text(static_cast<std::size_t>(*size), '\0');
  if (!file->read_at(0, std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size()))) return loaded;
  if (auto settings = parse_settings(text)) return {FileState::Read, std::move(*settings)};
  return loaded;
}

core::CommandError io_error(std::string message) { return core::CommandError{"IO", std::move(message)}; }

// The save itself; the caller holds the writers' lock.
core::CommandResult<std::filesystem::path> save_locked(const Settings& settings, const std::filesystem::path& path,
                                                       FileState current) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return std::unexpected(io_error(ec.message()));
  if (current == FileState::Unreadable) {
    // Keep what the user had: a broken file may still hold bindings and paths
    // worth recovering by hand.
    std::filesystem::path bad = path;
    // Appends to the file name itself, giving settings.json.bad; the / operator would make a path
    // below the file.
    bad += kBadCopySuffix;
    // An earlier .bad file is replaced, so one copy is kept. If the rename fails, the save stops
    // here and the broken file stays where it was.
    std::filesystem::rename(path, bad, ec);
    if (ec) return std::unexpected(io_error(ec.message()));
  }
  const std::string text = format_settings(settings);
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  if (auto written = core::disc::write_file_atomic(path, bytes); !written) {
    return std::unexpected(io_error(written.error().message()));
  }
  return path;
}

}  // namespace

core::CommandResult<std::filesystem::path> settings_path() {
  auto folder = platform::app_data_folder(kAppIdentifier);
  if (!folder) return std::unexpected(core::CommandError{"APP_DATA_DIR", folder.error()});
  return *folder / kSettingsFileName;
}

Settings load_settings() {
  auto path = settings_path();
  if (!path) return {};
  // The state is dropped, so a caller cannot tell defaults from a file that holds the same values.
  return read_file(*path).settings;
}

core::CommandResult<std::filesystem::path> save_settings(const Settings& settings) {
  auto path = settings_path();
  if (!path) return std::unexpected(path.error());
  auto lock = writers_lock().lock();
  // The old file is read for its state alone. Its unknown keys survive if `settings` carries them
  // in `extra`, as settings loaded from that file do.
  return save_locked(settings, *path, read_file(*path).state);
}

core::CommandResult<std::filesystem::path> update_settings(const std::function<void(Settings&)>& change) {
  auto path = settings_path();
  if (!path) return std::unexpected(path.error());
  auto lock = writers_lock().lock();
  Loaded loaded = read_file(*path);
  // Runs with the lock held, so other writers wait until it returns. After an unreadable file it
  // edits the defaults.
  change(loaded.settings);
  return save_locked(loaded.settings, *path, loaded.state);
}

std::optional<Settings> parse_settings(std::string_view text) {
  auto read = core::json::from_text<Settings>(text);
  if (!read) return std::nullopt;
  return std::move(*read);
}

// Indenting is a second pass over the compact text, so the raw values from write_extra are laid
// out like the rest.
std::string format_settings(const Settings& settings) { return core::json::indent_text(core::json::to_text(settings)); }

}  // namespace tw::editor::settings
