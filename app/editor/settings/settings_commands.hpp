#pragma once
// The theme commands: settings_get, settings_set_theme, settings_window_dark.

#include <string>

#include "editor/dispatch/command_table.hpp"
#include "editor/settings/settings.hpp"

namespace tw::editor::settings {

struct ThemeReport {
  ThemePref theme = ThemePref::System;
  std::string path;  // the full path of settings.json

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ThemeReport>("ThemeReport", field("theme", &ThemeReport::theme), field("path", &ThemeReport::path));
  }
};

core::CommandResult<ThemeReport> settings_get(dispatch::CallContext& ctx);
// Saves first; the theme is applied only when the save succeeded.
core::CommandResult<ThemeReport> settings_set_theme(dispatch::CallContext& ctx, ThemePref theme);
void settings_window_dark(dispatch::CallContext& ctx, bool dark);

void register_settings_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::settings
