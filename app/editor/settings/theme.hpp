#pragma once
// What a theme does to the application and to the window `main`. The window
// layer installs hooks for the few things it can do; with no hook (no window,
// headless) the matching step does nothing.

#include <cstdint>
#include <functional>
#include <optional>

#include "editor/settings/settings.hpp"

namespace tw::editor::settings {

enum class AppTheme : std::uint8_t { Light, Dark, FollowSystem };

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr Rgb kDarkBackground{0x11, 0x11, 0x13};
inline constexpr Rgb kLightBackground{0xFA, 0xFA, 0xFA};

struct WindowThemeHooks {
  // The theme of every window's native parts.
  std::function<void(AppTheme)> set_app_theme;
  // The theme the window `main` has now: true for dark; none when there is no
  // such window or the question fails.
  std::function<std::optional<bool>()> main_window_dark;
  // Removes every material effect (blur, acrylic, mica) from the window `main`.
  std::function<void()> clear_main_window_effects;
  // The window's background colour; false when refused or there is no window.
  std::function<bool(Rgb)> set_main_window_background;
  // The web view's background colour.
  std::function<void(Rgb)> set_main_webview_background;
};

// Installed by the window layer once the window `main` exists.
void set_window_theme_hooks(WindowThemeHooks hooks);

// Applies a theme to the application and the window `main`; never fails.
void apply_theme(ThemePref theme);

// The window's and then its web view's background; the web view's only when
// the window's was set. Never fails.
void set_window_background(bool dark);

}  // namespace tw::editor::settings
