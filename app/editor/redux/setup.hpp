#pragma once
// The emulator set-up: the checks of the emulator program and the BIOS dump
// named in Settings, the report the pages show, and the command line that
// starts the emulator with the editor's handler script.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "editor/redux/records.hpp"
#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/release/release.hpp"

namespace tw::editor::state {
class AppState;
}

namespace tw::editor::redux {

struct SetupItem {
  std::optional<std::string> path;  // trimmed; none: not chosen
  bool ok = false;
  std::string detail;
  std::optional<std::filesystem::path> program;  // the emulator's resolved program (not written)
  friend bool operator==(const SetupItem&, const SetupItem&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using S = SetupItem;
    return record<S>("SetupItem", field("path", &S::path), field("ok", &S::ok), field("detail", &S::detail));
  }
};

struct SetupReport {
  SetupItem redux;
  SetupItem bios;
  bool ready = false;
  std::optional<std::string> missing;
  std::string profile;
  std::optional<LaunchedInfo> launched;
  std::optional<std::string> exited;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using S = SetupReport;
    return record<S>("SetupReport", field("redux", &S::redux), field("bios", &S::bios), field("ready", &S::ready),
                     field("missing", &S::missing), field("profile", &S::profile), field("launched", &S::launched),
                     field("exited", &S::exited));
  }
};

struct ReduxLua {
  std::string path;
  std::string command;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ReduxLua>("ReduxLua", field("path", &ReduxLua::path), field("command", &ReduxLua::command));
  }
};

// The program a chosen path names, or a short reason: a regular file with
// execute permission, or an app bundle's program in Contents/MacOS.
std::variant<std::filesystem::path, std::string> resolve_redux_program(const std::filesystem::path& path);

// The file's last component, or the whole path when it has none.
std::string display_file_name(const std::filesystem::path& path);

struct BiosIdentity {
  std::optional<std::string> version;
  std::optional<char> region;  // 'A', 'E' or 'J'
  friend bool operator==(const BiosIdentity&, const BiosIdentity&) = default;
};
// A size error text, or what the dump's "System ROM Version " text says.
std::variant<std::string, BiosIdentity> identify_bios(core::ByteSpan bytes);

SetupItem probe_redux_path(const std::optional<std::string>& stored);
SetupItem probe_bios_path(const std::optional<std::string>& stored, core::release::ReleaseId release);
std::optional<std::string> setup_missing_sentence(const SetupItem& redux, const SetupItem& bios);

// A word as it goes into a POSIX shell command: unchanged when it is made of
// safe characters only, else in single quotes (a quote inside as '\'').
std::string quote_command_word(std::string_view word);
std::string redux_command_line(std::string_view program, std::uint16_t port, std::string_view script);

// The commands' bodies.
core::CommandResult<SetupReport> redux_setup_report(state::AppState& app, Launcher& launcher);
core::CommandResult<SetupReport> set_emulator_path(state::AppState& app, Launcher& launcher, const std::string& which,
                                                   const std::optional<std::string>& path);
core::CommandResult<ReduxLua> install_redux_lua(std::uint16_t port);

}  // namespace tw::editor::redux
