/*
 * Passes theme choices to hooks kept in one lock-guarded slot, which apply_theme and
 * set_window_background copy before calling any of them.
 */
#include "editor/settings/theme.hpp"

#include "editor/state/named_mutex.hpp"

namespace tw::editor::settings {

namespace {

state::NamedSharedMutex<WindowThemeHooks>& hooks_lock() {
  static state::NamedSharedMutex<WindowThemeHooks> hooks{"window theme hooks"};
  return hooks;
}

// A copy, so that no lock is held while the window layer does the work.
WindowThemeHooks hooks() { return *hooks_lock().read(); }

// A missing window hook counts as a refusal, so the web view keeps its colour even when its own
// hook is installed.
void set_background(const WindowThemeHooks& h, bool dark) {
  const Rgb colour = dark ? kDarkBackground : kLightBackground;
  if (!h.set_main_window_background || !h.set_main_window_background(colour)) return;
  if (h.set_main_webview_background) h.set_main_webview_background(colour);
}

}  // namespace

void set_window_theme_hooks(WindowThemeHooks hooks) { *hooks_lock().write() = std::move(hooks); }

void apply_theme(ThemePref theme) {
  const WindowThemeHooks h = hooks();
  bool dark = false;
  switch (theme) {
    case ThemePref::Dark:
    case ThemePref::Glass:
      if (h.set_app_theme) h.set_app_theme(AppTheme::Dark);
      dark = true;
      break;
    case ThemePref::Light:
      if (h.set_app_theme) h.set_app_theme(AppTheme::Light);
      break;
    case ThemePref::System:
      if (h.set_app_theme) h.set_app_theme(AppTheme::FollowSystem);
      // Asked after the switch to FollowSystem, so that an earlier forced theme is not what gets
      // read. No hook or no answer counts as light.
      dark = h.main_window_dark && h.main_window_dark().value_or(false);
      break;
  }
  if (h.clear_main_window_effects) h.clear_main_window_effects();
  set_background(h, dark);
}

void set_window_background(bool dark) { set_background(hooks(), dark); }

}  // namespace tw::editor::settings
