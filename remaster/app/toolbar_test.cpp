/*
 * Runs the real panel in a Dear ImGui context without a window or renderer, and checks the
 * controls it records, the settings it changes and the vertices it produces. The harness owns the
 * context and plays the part of the host: it sets the display size, builds the font atlas and
 * moves a simulated mouse. Clicks find their target by label in the recorded items, so a control
 * has to be recorded before it can be clicked. Most tests build a fresh harness, so no hover or
 * press state carries over between cases.
 */
#include "app/toolbar.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <string_view>

namespace tw::remaster {
namespace {

// A toolkit context with the toolbar's fonts, driven frame by frame with a
// pointer the test moves.
struct ToolbarHarness {
  ImGuiContext* context;
  ToolbarFonts fonts;
  std::vector<ToolbarItem> items;
  // Belongs to the context and describes the latest run only.
  ImDrawData* drawn = nullptr;

  explicit ToolbarHarness(float width = 1600) {
    context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Without a file name ImGui neither loads nor saves window state, so runs do not influence
    // each other.
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(width, 600);
    io.DeltaTime = 1.0f / 60;
    fonts = setup_toolbar_fonts();
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // Fetching the pixels builds the atlas, which has to happen before the first NewFrame; the
    // pixels themselves are not used.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  ~ToolbarHarness() { ImGui::DestroyContext(context); }

  float run(ViewSettings& s, bool dark = true) {
    ImGui::NewFrame();
    const float height = toolbar_panel(fonts, dark, s, &items);
    ImGui::Render();
    drawn = ImGui::GetDrawData();
    return height;
  }
  const ToolbarItem& item(std::string_view label) const {
    for (const ToolbarItem& i : items) {
      if (i.label == label) return i;
    }
    ADD_FAILURE() << "no control " << label;
    // Static so that the returned reference stays valid after the failure has been reported.
    static const ToolbarItem none;
    return none;
  }
  // Hover, press and release on the control: three redraws, as a click takes.
  void click(ViewSettings& s, std::string_view label) {
    run(s);
    // A copy, because each of the following runs clears and refills the list.
    const ToolbarItem target = item(label);
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2((target.x0 + target.x1) / 2, (target.y0 + target.y1) / 2);
    // The pointer rests on the control for one run before the press, so that the button is already
    // hovered when the mouse goes down. The click itself is reported in the run that sees the
    // release.
    run(s);
    io.MouseDown[0] = true;
    run(s);
    io.MouseDown[0] = false;
    run(s);
    // Moves the pointer off the strip so that later runs neither hover nor press anything.
    io.MousePos = ImVec2(-1, -1);
  }
};

TEST(RemasterToolbar, RowOfControlsInOrderCentredInFortyPoints) {
  ToolbarHarness h;
  ViewSettings s;
  EXPECT_EQ(h.run(s), 40.0f);
  std::vector<std::string> labels;
  for (const ToolbarItem& i : h.items) labels.push_back(i.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Lit", "Original", "Shadows", "Lamps", "Water", "4:3", "16:10", "16:9",
                                              "21:9", "Window", "30", "60", "120", "1\u00d7", "2\u00d7", "3\u00d7",
                                              "4\u00d7", "Stats", "Original beside"}));
  for (const ToolbarItem& i : h.items) {
    EXPECT_NEAR((i.y0 + i.y1) / 2, 20.0f, 1.0f) << i.label;
    EXPECT_GE(i.y1 - i.y0, 22.0f) << i.label;
  }
  EXPECT_NEAR(h.item("Shadows").y1 - h.item("Shadows").y0, 26.0f, 0.5f);
  EXPECT_NEAR(h.item("Lit").y1 - h.item("Lit").y0, 22.0f, 0.5f);
  // Left to right, then the right-hand group against the right margin.
  for (std::size_t k = 1; k + 2 < h.items.size(); ++k) EXPECT_GT(h.items[k].x0, h.items[k - 1].x1 - 0.5f);
  EXPECT_NEAR(h.item("Stats").x1, 1600.0f - 12.0f, 1.0f);
  EXPECT_LT(h.item("Original beside").x1, h.item("Stats").x0);
  EXPECT_GT(h.item("Original beside").x0, h.item("4\u00d7").x1);
}

// Too narrow for the whole row, the right-hand group follows the row
// rather than covering it.
TEST(RemasterToolbar, NarrowWindowKeepsTheControlsApart) {
  ToolbarHarness h(800);
  ViewSettings s;
  h.run(s);
  std::vector<ToolbarItem> by_x = h.items;
  // Sorted by position, since drawing order is not left to right for the last two controls.
  std::ranges::sort(by_x, {}, &ToolbarItem::x0);
  for (std::size_t k = 1; k < by_x.size(); ++k) EXPECT_GT(by_x[k].x0, by_x[k - 1].x1 - 0.5f) << by_x[k].label;
  EXPECT_EQ(by_x.back().label, "Stats");
}

TEST(RemasterToolbar, HiddenDrawsNothingAndTakesNoHeight) {
  ToolbarHarness h;
  ViewSettings s;
  s.toolbar = false;
  EXPECT_EQ(h.run(s), 0.0f);
  EXPECT_TRUE(h.items.empty());
  EXPECT_EQ(h.drawn->TotalVtxCount, 0);
}

TEST(RemasterToolbar, PanelFillFollowsTheTheme) {
  for (const bool dark : {true, false}) {
    ToolbarHarness h;
    ViewSettings s;
    h.run(s, dark);
    ASSERT_GT(h.drawn->CmdListsCount, 0);
    // The window's background is painted before any control, so the first vertex of the first list
    // carries the panel's fill.
    const ImDrawList& list = *h.drawn->CmdLists[0];
    ASSERT_GT(list.VtxBuffer.Size, 0);
    const ToolbarColour fill = toolbar_palette(dark).background;
    EXPECT_EQ(list.VtxBuffer[0].col, IM_COL32(fill[0], fill[1], fill[2], 255)) << dark;
  }
}

TEST(RemasterToolbar, SelectedSegmentsShowTheSettings) {
  struct Case {
    ViewSettings s;
    std::vector<std::string> selected;
  };
  ViewSettings window;
  window.aspect = kWindowAspect;
  window.fps = 120;
  window.distance = 2.5;
  ViewSettings odd;
  odd.fps = 45;          // no segment
  odd.distance = -3;     // counts as 0: no segment
  odd.look_lit = false;
  ViewSettings far;
  far.distance = 4.99;
  // Distances are cut, not rounded: 2.5 selects 2× and 4.99 selects 4×. The other labels come from
  // defaults, which are the lit look, 4:3 and 60.
  for (const auto& [s0, selected] : std::vector<Case>{{window, {"Lit", "Window", "120", "2\u00d7"}},
                                                       {odd, {"Original", "4:3"}},
                                                       {far, {"Lit", "4:3", "60", "4\u00d7"}}}) {
    ToolbarHarness h;
    ViewSettings s = s0;
    h.run(s);
    std::vector<std::string> on;
    for (const ToolbarItem& i : h.items) {
      // Toggles also report being on, so they are left out by name and only the segments are
      // compared.
      if (i.on && i.label != "Shadows" && i.label != "Lamps" && i.label != "Water" && i.label != "Stats" &&
          i.label != "Original beside")
        on.push_back(i.label);
    }
    EXPECT_EQ(on, selected);
  }
}

TEST(RemasterToolbar, ClicksChangeTheCopyAtOnce) {
  struct Case {
    const char* label;
    // Plain function pointers are enough because the lambdas in the table capture nothing; before
    // prepares the settings and expect checks them after the click.
    void (*before)(ViewSettings&);
    void (*expect)(const ViewSettings&);
  };
  const Case cases[] = {
      {"120", [](ViewSettings&) {}, [](const ViewSettings& s) { EXPECT_EQ(s.fps, 120u); }},
      {"16:9", [](ViewSettings&) {}, [](const ViewSettings& s) { EXPECT_EQ(s.aspect, 2); }},
      {"2\u00d7", [](ViewSettings& s) { s.distance = 2.5; },
       [](const ViewSettings& s) { EXPECT_EQ(s.distance, 2.5); }},  // already selected: nothing
      {"3\u00d7", [](ViewSettings& s) { s.distance = 2.5; }, [](const ViewSettings& s) { EXPECT_EQ(s.distance, 3.0); }},
      {"Water", [](ViewSettings&) {}, [](const ViewSettings& s) { EXPECT_FALSE(s.water); }},
      {"Stats", [](ViewSettings&) {}, [](const ViewSettings& s) { EXPECT_FALSE(s.stats); }},
      {"Original beside", [](ViewSettings&) {}, [](const ViewSettings& s) { EXPECT_TRUE(s.view_native); }},
      {"Original beside", [](ViewSettings& s) { s.view_native = true; },
       [](const ViewSettings& s) { EXPECT_FALSE(s.view_native); }},
      {"Original", [](ViewSettings&) {}, [](const ViewSettings& s) { EXPECT_FALSE(s.look_lit); }},
      {"Lit", [](ViewSettings&) {}, [](const ViewSettings& s) { EXPECT_TRUE(s.look_lit); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ToolbarHarness h;
    ViewSettings s;
    c.before(s);
    h.click(s, c.label);
    c.expect(s);
    // One more run on a copy, with the pointer away, shows that the click is not applied a second
    // time.
    ViewSettings rest = s;
    h.run(rest);
    EXPECT_EQ(rest, s);  // one click, one change
  }
}

TEST(RemasterToolbar, LightsFollowTheLookAndKeepTheirValues) {
  ToolbarHarness h;
  ViewSettings s;
  s.lamps = false;
  h.click(s, "Original");
  ASSERT_FALSE(s.look_lit);
  // Disabled in the very run that changed the look.
  for (const char* light : {"Shadows", "Lamps", "Water"}) EXPECT_FALSE(h.item(light).enabled) << light;
  // Each of these clicks lands on a disabled toggle, so the values checked next must be the ones
  // set before the look changed.
  for (const char* light : {"Shadows", "Lamps", "Water"}) h.click(s, light);
  EXPECT_TRUE(s.shadows);
  EXPECT_FALSE(s.lamps);
  EXPECT_TRUE(s.water);
  EXPECT_TRUE(h.item("Shadows").on);  // its value, shown faint while disabled
  h.click(s, "Lit");
  EXPECT_TRUE(h.item("Lamps").enabled);
  EXPECT_FALSE(h.item("Lamps").on);
  EXPECT_TRUE(h.item("Shadows").on);
  h.click(s, "Lamps");
  EXPECT_TRUE(s.lamps);
}

TEST(RemasterToolbar, FacesHoldEveryCharacterTheToolbarShows) {
  ToolbarHarness h;
  for (auto face : {inter_regular_font(), inter_medium_font()}) {
    ASSERT_GT(face.size(), 4u);
    // The explicit length is needed because the literal begins with a zero byte, which would
    // otherwise end the string at once.
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(face.data()), 4), std::string_view("\0\1\0\0", 4));
  }
  const std::u32string shown = U"RemasteredLookLitOriginalLightsShadowsLampsWaterAspect4:316:1016:921:9Window"
                               U"Frame rate3060120Distance1\u00d72\u00d73\u00d74\u00d7StatsOriginal beside";
  for (ImFont* font : {h.fonts.body, h.fonts.button, h.fonts.small, h.fonts.medium_body, h.fonts.medium_button}) {
    ASSERT_NE(font, nullptr);
    for (char32_t c : shown) {
      // The lookup without fallback returns null for a missing glyph; the ordinary lookup would
      // return a substitute and hide the gap. In the medium fonts a glyph may also come from the
      // merged regular face.
      EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr) << static_cast<std::uint32_t>(c);
    }
  }
  EXPECT_EQ(h.fonts.body->FontSize, 13.0f);
  EXPECT_EQ(h.fonts.button->FontSize, 12.0f);
  EXPECT_EQ(h.fonts.small->FontSize, 11.0f);
  EXPECT_EQ(h.fonts.medium_button->FontSize, 12.0f);
}

}  // namespace
}  // namespace tw::remaster
