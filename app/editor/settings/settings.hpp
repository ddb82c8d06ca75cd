#pragma once
// settings.json: the choices a user makes on this computer (theme, agents'
// server, update checks, emulator paths, Play sound and controls), in the
// application-data folder. There is no copy in memory: readers load the
// whole file, writers change their own section and write the whole file back.
//
// Reading never fails: a missing or unreadable file gives the defaults.
// Writers are serialised, so two saves at once lose neither change: change a
// section with update_settings, which holds the writers' lock from the read to
// the write. A file that does not read is kept as settings.json.bad before the
// first save replaces it.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "tw-core/error/core_error.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/json/value.hpp"

namespace tw::editor::settings {

enum class ThemePref : std::uint8_t { System, Light, Dark, Glass };

constexpr auto json_enum_names(ThemePref) {
  using tw::core::json::EnumName;
  return std::to_array<EnumName<ThemePref>>(
      {{ThemePref::System, "system"}, {ThemePref::Light, "light"}, {ThemePref::Dark, "dark"}, {ThemePref::Glass, "glass"}});
}

struct AgentSettings {
  bool enabled = false;
  std::uint16_t port = 7811;
  bool allow_edits = true;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<AgentSettings>("AgentSettings", field("enabled", &AgentSettings::enabled, defaulted),
                                 field("port", &AgentSettings::port, defaulted),
                                 field("allowEdits", &AgentSettings::allow_edits, defaulted));
  }
  friend bool operator==(const AgentSettings&, const AgentSettings&) = default;
};

struct UpdateSettings {
  bool auto_check = true;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<UpdateSettings>("UpdateSettings", field("autoCheck", &UpdateSettings::auto_check, defaulted));
  }
  friend bool operator==(const UpdateSettings&, const UpdateSettings&) = default;
};

// Read and written by its own codec (settings.cpp): keys it does not name are
// kept in `extra` and written back after the named ones.
struct EmulatorSettings {
  std::optional<std::string> redux_path;
  std::optional<std::string> bios_path;
  std::map<std::string, core::json::Value> extra;
  friend bool operator==(const EmulatorSettings&, const EmulatorSettings&) = default;
};

struct InProcSettings {
  float volume = 0.8f;
  bool muted = false;
  std::map<std::string, std::string> keys;     // pad button id -> page key code
  std::map<std::string, std::string> gamepad;  // pad button id -> gamepad button name
  // The SHA-1 of the executable of the first image seen verified as the USA
  // release: the bytes the remaster draws as the retail game.
  std::string retail_exe_sha1;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<InProcSettings>("InProcSettings", field("volume", &InProcSettings::volume, defaulted),
                                  field("muted", &InProcSettings::muted, defaulted),
                                  field("keys", &InProcSettings::keys, defaulted | omit_empty),
                                  field("gamepad", &InProcSettings::gamepad, defaulted | omit_empty),
                                  field("retailExeSha1", &InProcSettings::retail_exe_sha1, defaulted | omit_empty));
  }
  friend bool operator==(const InProcSettings&, const InProcSettings&) = default;
};

// The whole file. Read and written by its own codec, like EmulatorSettings.
struct Settings {
  ThemePref theme = ThemePref::System;
  AgentSettings agents;
  UpdateSettings updates;
  EmulatorSettings emulator;
  InProcSettings inproc;
  std::map<std::string, core::json::Value> extra;
  friend bool operator==(const Settings&, const Settings&) = default;
};

inline constexpr std::string_view kSettingsFileName = "settings.json";
inline constexpr std::string_view kBadCopySuffix = ".bad";

// The full path of settings.json; APP_DATA_DIR with the platform's reason
// when there is no application-data folder.
core::CommandResult<std::filesystem::path> settings_path();

// The file's settings, or the defaults when it is missing or does not read.
Settings load_settings();

// Writes the whole file; its path, or APP_DATA_DIR or IO.
core::CommandResult<std::filesystem::path> save_settings(const Settings& settings);

// Loads, lets `change` edit the settings and saves, with no other writer in
// between. The path, or the save's error.
core::CommandResult<std::filesystem::path> update_settings(const std::function<void(Settings&)>& change);

// --- The file's text, for tests and for the readers above.

// The settings a text holds, or none when it does not read.
std::optional<Settings> parse_settings(std::string_view text);
// Two-space indented JSON in the file's key order, without a final line break.
std::string format_settings(const Settings& settings);

}  // namespace tw::editor::settings
