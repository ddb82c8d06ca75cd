/*
 * Draws the settings strip with Dear ImGui and applies clicks straight to the settings it is
 * given. The panel opens a fixed window, then a row helper places each control after the previous
 * one, draws it with the palette's colours and optionally records its rectangle and state. Because
 * the settings change in the middle of a run, controls drawn later in the same run already see the
 * new values. Fonts must be registered and the atlas built before the panel is drawn, and each
 * style push here needs its matching pop.
 */
#include "app/toolbar.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace tw::remaster {
namespace {

constexpr std::uint8_t kInterRegular[] = {
#include "fonts/inter_regular.inc"
};
constexpr std::uint8_t kInterMedium[] = {
#include "fonts/inter_medium.inc"
};

constexpr float kToolbarHeight = 40;
constexpr float kToolbarMargin = 12;
constexpr float kToolbarSpacing = 8;
constexpr float kTogglePillHeight = 26;
constexpr float kSegmentPillHeight = 22;
constexpr float kTrackMargin = 2;
constexpr float kPillPaddingX = 10;

ImU32 toolbar_u32(const ToolbarColour& c) { return IM_COL32(c[0], c[1], c[2], c[3]); }
ImVec4 toolbar_vec4(const ToolbarColour& c) { return ImGui::ColorConvertU32ToFloat4(toolbar_u32(c)); }
const ImVec4 kToolbarNoFill{0, 0, 0, 0};

// One run of the panel: the row's state between controls.
struct ToolbarRow {
  const ToolbarFonts& fonts;
  ToolbarPalette palette;
  std::vector<ToolbarItem>* items;
  bool first = true;
  // Holds for one control only, since placing a control puts the default back.
  float gap = kToolbarSpacing;  // before the next control

  // Places the next control of height `h` on the row, centred on its middle line.
  void place(float h) {
    // The first control has nothing to sit beside. The flag is also set again before a control
    // whose x was chosen by hand, because SameLine would move the cursor away from it.
    if (!first) ImGui::SameLine(0, gap);
    first = false;
    gap = kToolbarSpacing;
    // Rounding down keeps controls on whole points: a height of 22 starts at 9 and one of 26 at 7.
    ImGui::SetCursorPosY(std::floor((kToolbarHeight - h) / 2));
  }
  // Replaces the pending gap instead of adding to it. After a segmented choice, which leaves 10, a
  // call with 4 gives 12 and not 14.
  void space(float points) { gap = kToolbarSpacing + points; }

  // Plain text, placed as a box of its own size (not on the framed
  // controls' text baseline), so it stays centred on the row.
  void text(const char* label, ImFont* font, const ToolbarColour& colour) {
    const ImVec2 size = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0, label);
    place(size.y);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // The dummy item reserves the space in the layout, while the glyphs go straight to the draw
    // list at the position saved before it.
    ImGui::Dummy(size);
    ImGui::GetWindowDrawList()->AddText(font, font->FontSize, at, toolbar_u32(colour), label);
  }

  // Has to follow its button directly, because the rectangle is that of the last item submitted.
  void note(const char* label, bool enabled, bool on) {
    if (items == nullptr) return;
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    items->push_back({label, a.x, a.y, b.x, b.y, enabled, on});
  }

  // A framed button with its own fill, stroke and label colours.
  bool pill(const char* label, ImFont* font, float height, float rounding, const ImVec4& fill, const ImVec4& hover,
            const ImVec4& stroke, float stroke_width, const ToolbarColour& text_colour, bool enabled) {
    ImGui::PushFont(font);
    ImGui::PushStyleColor(ImGuiCol_Button, fill);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, hover);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, hover);
    ImGui::PushStyleColor(ImGuiCol_Border, stroke);
    ImGui::PushStyleColor(ImGuiCol_Text, toolbar_vec4(text_colour));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, rounding);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, stroke_width);
    // The padding makes up the wanted height: with the 12-point font, a height of 26 leaves 7
    // above and below. The font must already be pushed, since the current font size is read here.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(kPillPaddingX, (height - ImGui::GetFontSize()) / 2));
    // Blocks the clicks only; the faint look comes from the colours passed in, as the panel sets
    // the disabled alpha to 1.
    ImGui::BeginDisabled(!enabled);
    const bool clicked = ImGui::Button(label);
    ImGui::EndDisabled();
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor(5);
    ImGui::PopFont();
    return clicked && enabled;
  }

  bool toggle_pill(const char* label, bool on, bool enabled) {
    place(kTogglePillHeight);
    const ToolbarPalette& p = palette;
    // A disabled toggle is drawn unlit even when its value is on, but the recorded item keeps the
    // real value.
    const bool lit = enabled && on;
    const ImVec4 fill = lit ? toolbar_vec4(p.accent_soft) : kToolbarNoFill;
    const ImVec4 hover = lit ? toolbar_vec4(p.accent_soft) : toolbar_vec4(p.surface);
    const ImVec4 stroke = toolbar_vec4(lit ? p.accent_soft : p.border);
    const ToolbarColour& label_colour = !enabled ? p.faint_text : (on ? p.accent : p.dim_text);
    const bool clicked =
        pill(label, fonts.button, kTogglePillHeight, 6, fill, hover, stroke, 1, label_colour, enabled);
    note(label, enabled, on);
    return clicked;
  }

  bool segment_pill(const char* label, bool selected, bool enabled) {
    const ToolbarPalette& p = palette;
    const bool raised = enabled && selected;
    const ImVec4 fill = raised ? toolbar_vec4(p.raised) : kToolbarNoFill;
    const ImVec4 hover = raised ? toolbar_vec4(p.raised) : toolbar_vec4(p.border);
    const ToolbarColour& label_colour = !enabled ? p.faint_text : (selected ? p.text : p.dim_text);
    const bool clicked = pill(label, selected ? fonts.medium_button : fonts.button, kSegmentPillHeight, 5, fill, hover,
                              toolbar_vec4(p.border), raised ? 1.0f : 0.0f, label_colour, enabled);
    note(label, enabled, selected);
    // Clicking the selected segment reports nothing. A distance of 2.5 shows as 2×, and a click
    // there must not cut it to 2.
    return clicked && !selected;
  }

  // The group label, then the options in a track; the index clicked, if any.
  std::optional<std::size_t> segmented_choice(const char* label, std::span<const char* const> options,
                                              std::optional<std::size_t> current, bool enabled = true) {
    text(label, fonts.button, palette.dim_text);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // The track lies behind the pills, but its size is known only once they are laid out. Pills go
    // to channel 1, the track later to channel 0, and the merge puts channel 0 underneath.
    draw->ChannelsSplit(2);
    draw->ChannelsSetCurrent(1);
    gap = kToolbarSpacing + kTrackMargin;
    std::optional<std::size_t> chosen;
    ImVec2 lo{0, 0}, hi{0, 0};
    for (std::size_t i = 0; i < options.size(); ++i) {
      place(kSegmentPillHeight);
      // An empty current choice equals no index, so no segment is shown as selected.
      if (segment_pill(options[i], current == i, enabled)) chosen = i;
      const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
      // The top left corner starts from the first pill, because the initial zero would win every
      // minimum.
      if (i == 0) lo = a;
      hi = ImVec2(std::max(hi.x, b.x), std::max(hi.y, b.y));
      lo.y = std::min(lo.y, a.y);
      gap = kTrackMargin;
    }
    draw->ChannelsSetCurrent(0);
    draw->AddRectFilled(ImVec2(lo.x - kTrackMargin, lo.y - kTrackMargin), ImVec2(hi.x + kTrackMargin, hi.y + kTrackMargin),
                        toolbar_u32(palette.surface), 7);
    draw->ChannelsMerge();
    // Leaves room for the track's right edge, which reaches beyond the last pill without being a
    // layout item.
    gap = kToolbarSpacing + kTrackMargin;
    return chosen;
  }
};

constexpr const char* kLookOptions[] = {"Lit", "Original"};
// Must keep the order and length of kFrameRates, since the index of the clicked label picks the
// rate there.
constexpr const char* kFrameRateOptions[] = {"30", "60", "120"};
constexpr std::uint32_t kFrameRates[] = {30, 60, 120};
constexpr const char* kDistanceOptions[] = {"1\u00d7", "2\u00d7", "3\u00d7", "4\u00d7"};

}  // namespace

ToolbarPalette toolbar_palette(bool dark) {
  auto c = [](std::uint8_t r, std::uint8_t g, std::uint8_t b) { return ToolbarColour{r, g, b, 255}; };
  if (dark) {
    // Filled by position in the order ToolbarPalette declares its colours; reordering the fields
    // there would swap colours without an error.
    return {c(17, 17, 19),   c(34, 34, 38),    c(44, 44, 49),   c(42, 42, 47), c(237, 237, 239),
            c(161, 161, 170), c(124, 124, 134), c(15, 42, 77), c(61, 149, 255)};
  }
  return {c(250, 250, 250), c(244, 244, 245), c(255, 255, 255), c(231, 231, 234), c(24, 24, 27),
          c(92, 92, 102),   c(142, 142, 152), c(234, 243, 255), c(6, 109, 235)};
}

std::span<const std::uint8_t> inter_regular_font() { return kInterRegular; }
std::span<const std::uint8_t> inter_medium_font() { return kInterMedium; }

ToolbarFonts setup_toolbar_fonts() {
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  // The first font in the atlas is the one ImGui uses by default, so the toolbar's own fonts take
  // effect only where they are pushed or passed.
  atlas.AddFontDefault();
  // Inclusive pairs ended by a zero: printable ASCII and the multiplication sign of the distance
  // labels. Static because the atlas keeps the pointer and reads it when it is built, after this
  // function has returned.
  static const ImWchar kRanges[] = {0x0020, 0x007E, 0x00D7, 0x00D7, 0};
  // The atlas reads the embedded bytes in place and never frees them.
  auto add = [&](std::span<const std::uint8_t> face, float size, std::span<const std::uint8_t> fallback) {
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;
    ImFont* font = atlas.AddFontFromMemoryTTF(const_cast<std::uint8_t*>(face.data()), static_cast<int>(face.size()),
                                              size, &config, kRanges);
    if (!fallback.empty()) {
      ImFontConfig merge;
      merge.FontDataOwnedByAtlas = false;
      // Merging adds glyphs to the font added just before, so no other font may come in between.
      // Characters that the first face already supplied keep its glyphs.
      merge.MergeMode = true;
      atlas.AddFontFromMemoryTTF(const_cast<std::uint8_t*>(fallback.data()), static_cast<int>(fallback.size()), size,
                                 &merge, kRanges);
    }
    return font;
  };
  ToolbarFonts fonts;
  fonts.body = add(kInterRegular, 13, {});
  fonts.button = add(kInterRegular, 12, {});
  fonts.small = add(kInterRegular, 11, {});
  fonts.medium_body = add(kInterMedium, 13, kInterRegular);
  fonts.medium_button = add(kInterMedium, 12, kInterRegular);
  return fonts;
}

std::optional<std::size_t> distance_segment(double distance) {
  // 4.99 becomes 4 and gives index 3, while 0.9, -3 and NaN become 0 and give none. The range
  // check comes before the cast, as converting a huge or infinite value to an integer would be
  // undefined.
  const double whole = std::isnan(distance) ? 0.0 : std::max(0.0, std::trunc(distance));
  if (whole < 1 || whole > 4) return std::nullopt;
  return static_cast<std::size_t>(whole) - 1;
}

float toolbar_panel(const ToolbarFonts& fonts, bool dark, ViewSettings& s, std::vector<ToolbarItem>* items) {
  // Cleared before the early return, so a hidden toolbar leaves an empty list and not the controls
  // of the last run.
  if (items != nullptr) items->clear();
  if (!s.toolbar) return 0;
  const ToolbarPalette palette = toolbar_palette(dark);
  const float width = ImGui::GetIO().DisplaySize.x;
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(width, kToolbarHeight));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(kToolbarMargin, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(kToolbarSpacing, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_DisabledAlpha, 1.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, toolbar_vec4(palette.background));
  ImGui::PushStyleColor(ImGuiCol_Border, toolbar_vec4(palette.border));
  ImGui::PushStyleColor(ImGuiCol_BorderShadow, kToolbarNoFill);
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                      ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNav |
                                      ImGuiWindowFlags_NoScrollWithMouse;
  ImGui::Begin("##toolbar", nullptr, kFlags);
  // Begin has already painted the panel's fill and border. This removes the two colours pushed
  // last and leaves the background colour for the pop after End.
  ImGui::PopStyleColor(2);  // the pills set their own borders
  ToolbarRow row{fonts, palette, items};

  row.text("Remastered", fonts.medium_body, palette.text);
  row.space(8);
  // The new look applies at once, so the light toggles below are enabled or disabled in this same
  // run.
  if (auto look = row.segmented_choice("Look", kLookOptions, s.look_lit ? 0 : 1)) s.look_lit = *look == 0;
  row.space(4);
  row.text("Lights", fonts.button, palette.dim_text);
  if (row.toggle_pill("Shadows", s.shadows, s.look_lit)) s.shadows = !s.shadows;
  if (row.toggle_pill("Lamps", s.lamps, s.look_lit)) s.lamps = !s.lamps;
  if (row.toggle_pill("Water", s.water, s.look_lit)) s.water = !s.water;
  row.space(4);
  const char* aspects[kAspectPresets.size()];
  // The labels are handed on as C strings, so each preset name has to end in a zero byte.
  for (std::size_t i = 0; i < kAspectPresets.size(); ++i) aspects[i] = kAspectPresets[i].name.data();
  if (auto a = row.segmented_choice("Aspect", aspects, s.aspect)) s.aspect = static_cast<std::uint8_t>(*a);
  row.space(4);
  // Stays empty for a rate that is not offered, such as 45, and then no segment is selected.
  std::optional<std::size_t> rate;
  for (std::size_t i = 0; i < std::size(kFrameRates); ++i) {
    if (kFrameRates[i] == s.fps) rate = i;
  }
  if (auto f = row.segmented_choice("Frame rate", kFrameRateOptions, rate)) s.fps = kFrameRates[*f];
  row.space(4);
  if (auto d = row.segmented_choice("Distance", kDistanceOptions, distance_segment(s.distance))) {
    s.distance = static_cast<double>(*d + 1);
  }

  // The right-hand group, laid out right to left against the right margin;
  // in a window too narrow for the whole row it follows the row instead of
  // covering it.
  const float row_end = ImGui::GetItemRectMax().x - ImGui::GetWindowPos().x + kTrackMargin + kToolbarSpacing;
  ImGui::PushFont(fonts.button);
  // Has to repeat the pill's own width, text plus padding on both sides in the same font, or the
  // group would miss the right margin.
  const float stats_width = ImGui::CalcTextSize("Stats").x + 2 * kPillPaddingX;
  const float beside_width = ImGui::CalcTextSize("Original beside").x + 2 * kPillPaddingX;
  ImGui::PopFont();
  // The first value puts the right edge of the group at the margin, 1588 in a window 1600 wide;
  // the row's end takes over once that would overlap the row.
  const float beside_x =
      std::max(ImGui::GetWindowWidth() - kToolbarMargin - stats_width - kToolbarSpacing - beside_width, row_end);
  const float pill_y = std::floor((kToolbarHeight - kTogglePillHeight) / 2);
  ImGui::SameLine();
  ImGui::SetCursorPos(ImVec2(beside_x + beside_width + kToolbarSpacing, pill_y));
  row.first = true;
  if (row.toggle_pill("Stats", s.stats, true)) s.stats = !s.stats;
  ImGui::SameLine();
  ImGui::SetCursorPos(ImVec2(beside_x, pill_y));
  row.first = true;
  // The toggle is the inverse of the setting: it is lit while view_native is false.
  if (row.toggle_pill("Original beside", !s.view_native, true)) s.view_native = !s.view_native;

  ImGui::End();
  ImGui::PopStyleColor(1);
  ImGui::PopStyleVar(6);
  return kToolbarHeight;
}

}  // namespace tw::remaster
