/*
 * Answers the theme commands: two work on the settings file and report the theme with the file's
 * path, the third recolours the window without saving. A new theme goes through update_settings,
 * so the other sections keep what the file holds.
 */
#include "editor/settings/settings_commands.hpp"

#include "editor/settings/theme.hpp"

namespace tw::editor::settings {

core::CommandResult<ThemeReport> settings_get(dispatch::CallContext&) {
  const Settings settings = load_settings();
  // load_settings hides a missing application-data folder behind the defaults, so the path is
  // asked for here to report that error.
  auto path = settings_path();
  if (!path) return std::unexpected(path.error());
  return ThemeReport{settings.theme, path->string()};
}

core::CommandResult<ThemeReport> settings_set_theme(dispatch::CallContext&, ThemePref theme) {
  auto path = update_settings([&](Settings& s) { s.theme = theme; });
  if (!path) return std::unexpected(path.error());
  apply_theme(theme);
  return ThemeReport{theme, path->string()};
}

void settings_window_dark(dispatch::CallContext&, bool dark) { set_window_background(dark); }

void register_settings_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  table.add_inline("settings_get", &settings_get);
  table.add_inline("settings_set_theme", &settings_set_theme, arg<ThemePref>("theme"));
  table.add_inline("settings_window_dark", &settings_window_dark, arg<bool>("dark"));
}

}  // namespace tw::editor::settings
