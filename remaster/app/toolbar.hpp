#pragma once
// The toolbar: a 40-point strip across the top of the window from which the
// player changes the view settings while playing. It runs in the GUI
// toolkit's context on every redraw, on a copy of the settings, and reports
// its height in points (0 while hidden).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/config/settings.hpp"

struct ImGuiContext;
struct ImFont;

namespace tw::remaster {

using ToolbarColour = std::array<std::uint8_t, 4>;

struct ToolbarPalette {
  ToolbarColour background, surface, raised, border, text, dim_text, faint_text, accent_soft, accent;
};

// The dark set while the window's theme is dark, else the light set.
ToolbarPalette toolbar_palette(bool dark);

// The fonts `setup_toolbar_fonts` registered: the proportional family starts
// with Inter, the "medium" family with Inter Medium (Inter after it).
struct ToolbarFonts {
  ImFont* body = nullptr;         // 13 points
  ImFont* button = nullptr;       // 12 points
  ImFont* small = nullptr;        // 11 points
  ImFont* medium_body = nullptr;  // 13 points, medium
  ImFont* medium_button = nullptr;  // 12 points, medium
};

// The two embedded faces (reduced to the characters the toolbar shows).
std::span<const std::uint8_t> inter_regular_font();
std::span<const std::uint8_t> inter_medium_font();

// Registers the toolkit's default font, then both faces at the text styles'
// sizes, in the current context; the atlas is built by the caller.
ToolbarFonts setup_toolbar_fonts();

// What one control looked like in the last run, for tests and tools: its
// label, rectangle in points, and state.
struct ToolbarItem {
  std::string label;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool enabled = true;
  bool on = false;  // a toggle that is on, or the selected segment
};

// Draws the toolbar for one redraw in the current context (between its
// frame's start and end), editing `settings` in place; the height in points,
// 0 when the settings' toolbar is off. `items`, when given, receives every
// toggle and segment in drawing order.
float toolbar_panel(const ToolbarFonts& fonts, bool dark, ViewSettings& settings,
                    std::vector<ToolbarItem>* items = nullptr);

// The segment the distance shows: the distance cut to a whole number
// (negative counts as 0), as an index into 1×..4× when it is one of them.
std::optional<std::size_t> distance_segment(double distance);

}  // namespace tw::remaster
