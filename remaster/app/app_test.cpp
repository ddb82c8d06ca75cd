/*
 * Tests the window side without opening a window: the apps made here never call run(), so keys,
 * settings and about_to_wait() are driven directly and the results are read from the app and
 * SharedState. The window helpers, the picture counters and the report text are also tested on
 * their own. Many expected strings fix exact wording and line order, so a change to the report
 * usually needs a change here.
 */
#include "app/app.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <sstream>

#include "tw-core/testing/temp_dir.hpp"

namespace tw::remaster {
namespace {

// The null pad source keeps gamepads out, so the pad word comes from the keys alone. Without
// bindings the default ones apply.
std::unique_ptr<RemasterApp> make_app(RemasterOptions o, std::shared_ptr<SharedState> shared,
                                      std::optional<KeyBindings> bindings = std::nullopt) {
  return std::make_unique<RemasterApp>(std::move(o), "Guardian's Crusade (USA)", std::move(shared),
                                       std::make_unique<InputState>(std::move(bindings), nullptr),
                                       std::chrono::steady_clock::now());
}

TEST(RemasterWindow, TitleWithAndWithoutName) {
  EXPECT_EQ(window_title(std::nullopt), "Tarnwick Remaster");
  EXPECT_EQ(window_title("Night test"), "Tarnwick Remaster \u00b7 Night test");
}

TEST(RemasterWindow, SizeInWholePointsWithinWhatAWindowCanBe) {
  EXPECT_EQ(window_extent(800), 800);
  EXPECT_EQ(window_extent(640.75), 640);
  // Both values are above the cap; infinity must reach it too, since converting it to int
  // unclamped is undefined.
  EXPECT_EQ(window_extent(1e12), 16384);
  EXPECT_EQ(window_extent(std::numeric_limits<double>::infinity()), 16384);
}

TEST(RemasterWindow, OwnKeysCycle) {
  ViewSettings v = default_view_settings(false);
  std::vector<double> distances;
  for (int i = 0; i < 4; ++i) {
    v = *own_key_change(v, SDL_SCANCODE_D);
    distances.push_back(v.distance);
  }
  EXPECT_EQ(distances, (std::vector<double>{2, 3, 4, 1}));
  // A fractional distance steps to the next whole number: floor(2.5) + 1 is 3.
  v.distance = 2.5;
  EXPECT_EQ(own_key_change(v, SDL_SCANCODE_D)->distance, 3.0);
  // Five presses return to index 0, so the number of presets must divide five.
  for (int i = 0; i < 5; ++i) v = *own_key_change(v, SDL_SCANCODE_A);
  EXPECT_EQ(v.aspect, 0);
  EXPECT_FALSE(own_key_change(v, SDL_SCANCODE_L)->look_lit);
  EXPECT_FALSE(own_key_change(v, SDL_SCANCODE_F2)->toolbar);
  EXPECT_FALSE(own_key_change(v, SDL_SCANCODE_F3)->stats);
  EXPECT_FALSE(own_key_change(v, SDL_SCANCODE_X).has_value());
}

// With cross on A, pressing A must feed the pad and leave the aspect alone, while the unbound L
// still changes its setting.
TEST(RemasterWindow, KeysChangeSettingsUnlessBoundAndWriteTheFile) {
  core::testing::TempDir dir;
  auto shared = new_shared_state(false);
  RemasterOptions o = default_options(false, default_view_settings(false));
  o.settings_file = dir / "remaster.txt";
  auto app = make_app(o, shared, parse_key_bindings("cross=KeyA").value());
  app->key(SDL_SCANCODE_A, true);  // bound: the pad's
  EXPECT_EQ(app->view().aspect, 0);
  // key() only records the press; the word is built in about_to_wait().
  EXPECT_EQ(shared->pad_word.load(), 0);
  app->about_to_wait();
  EXPECT_EQ(shared->pad_word.load(), 0x4000);
  app->key(SDL_SCANCODE_A, false);
  EXPECT_FALSE(std::filesystem::exists(*o.settings_file));  // nothing changed, nothing written
  app->key(SDL_SCANCODE_L, true);
  app->key(SDL_SCANCODE_L, false);
  EXPECT_FALSE(app->view().look_lit);
  EXPECT_EQ(shared->look_lit.load(), 0);
  std::ifstream in(*o.settings_file);
  std::stringstream text;
  text << in.rdbuf();
  // Reading the file back must give the same record the app holds, which checks writer and reader
  // against each other.
  EXPECT_EQ(read_view_settings(text.str(), default_view_settings(false)), app->view());
  app->key(SDL_SCANCODE_M, true);
  EXPECT_TRUE(host::audio_is_muted(shared->sound));
}

TEST(RemasterWindow, NativeOnlyStopsTheOriginalPictures) {
  auto shared = new_shared_state(false);
  auto app = make_app(default_options(false, default_view_settings(false)), shared);
  // The picture is queued before the switch, so an empty queue afterwards shows that switching
  // cleared it.
  queue_picture(*shared, std::make_shared<EmulatorPicture>());
  ViewSettings v = app->view();
  v.view_native = true;
  app->update_view_settings(v);
  EXPECT_EQ(shared->original_beside.load(), 0);
  EXPECT_TRUE(shared->picture_queue.empty());
}

TEST(RemasterWindow, HostWindowHidesAndTellsTheEditorOnce) {
  auto shared = new_shared_state(false);
  auto [sender, receiver] = host::make_channel<host::OutputItem>();
  {
    const std::lock_guard lock(shared->host_outbox_lock);
    shared->host_outbox = host::new_host_outbox(sender, std::make_shared<std::atomic<std::uint64_t>>(0));
  }
  RemasterOptions o = default_options(true, default_view_settings(true));
  o.host = true;
  // A limit of 0 seconds has already passed at the first about_to_wait().
  o.quit_after = 0;
  auto app = make_app(o, shared);
  // Drains the channel and counts the closing messages, so each call reports only what came since
  // the last one.
  auto closed_messages = [&] {
    int n = 0;
    while (auto got = receiver.try_recv().value) {
      const auto* m = std::get_if<protocol::HostMessage>(&*got);
      n += m != nullptr && std::holds_alternative<protocol::message::WindowClosed>(m->value);
    }
    return n;
  };
  app->hide_host_window();
  app->about_to_wait();  // the quit-after time hides again: nothing more
  EXPECT_TRUE(app->hidden());
  EXPECT_FALSE(app->exit_requested());  // host mode ends only with the host
  EXPECT_EQ(closed_messages(), 1);
  shared->show_request.store(1);
  // The request clears hidden_, and quit_after_done_ is already set, so the passed time limit
  // doesn't hide the window again in this pass.
  app->about_to_wait();
  EXPECT_FALSE(app->hidden());
  app->hide_host_window();
  EXPECT_EQ(closed_messages(), 1);
  shared->host_done.store(1);
  app->about_to_wait();
  EXPECT_TRUE(app->exit_requested());
}

TEST(RemasterWindow, PictureCounts) {
  WindowCounters c;
  // Frame 5 starts the count, 6 follows it, the second 6 is a repeat, and 8 skips 7: three
  // presented, one dropped.
  for (std::uint64_t f : {5, 6, 6, 8}) c.note_picture(f, 1.5);
  EXPECT_EQ(c.presented, 3u);
  EXPECT_EQ(c.dropped, 1u);
  ASSERT_EQ(c.drops.size(), 1u);
  EXPECT_EQ(c.drops[0].second, 1u);
  const auto t = std::chrono::steady_clock::now();
  c.note_covered(t);
  c.note_uncovered(t + std::chrono::seconds(2));
  c.note_picture(20, 3.0);
  EXPECT_EQ(c.dropped, 1u);  // the first picture after a cover counts no skip
  // Asking at 9 s still gives 2 s, because the cover ended at 2 s.
  EXPECT_EQ(c.covered(t + std::chrono::seconds(9)), std::chrono::seconds(2));
}

TEST(RemasterReport, DiscModeRunReport) {
  auto shared = new_shared_state(false);
  RemasterOptions o = default_options(false, default_view_settings(false));
  o.view.water = false;
  auto app = make_app(o, shared);
  with_stats(*shared, [](RunStats& s) {
    s.frames = 121;
    // A counter at 0 must still be listed.
    s.hook_counters = {{"terrain groups", 3}, {"characters", 0}};
    s.characters = {{7, -1, 2, -3}};
    s.crowd = {4, 9};
  });
  std::vector<std::string> lines;
  std::stringstream in(app->report());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Nine overlay lines come first, then 27 lines that each begin with a key. Those are indexed
  // below as 9 plus the key's place, so drops_at, the fifteenth key, is 9 + 14.
  ASSERT_EQ(lines.size(), 9u + 27u);
  EXPECT_EQ(lines[0], "Tarnwick Remaster - Guardian's Crusade (USA)");
  EXPECT_EQ(lines[1], "frame 121  tick 60  0.00 fps  field 0.00 Hz");
  EXPECT_EQ(lines[3], "sound 0 ms queued  underruns 0  ");
  EXPECT_EQ(lines[4],
            "native 2x lit (shadows on, lamps on, water off)  0.0 fps of 60  0 ticks  0.00 ms a frame (max 0.00)  "
            "dropped 0");
  EXPECT_EQ(lines[5], "view 4:3 (1.333:1)  distance 1");
  EXPECT_EQ(lines[6], "assets read 0 times (last 0 ms)  chunk -");
  EXPECT_EQ(lines[7], "hooks: terrain groups 3  characters 0");
  EXPECT_EQ(lines[8], "chunk 0  mode 0  pad 0000  controllers 0");
  std::vector<std::string> keys;
  // Only the text before the first space is kept, so this list checks names and order, not values.
  for (std::size_t i = 9; i < lines.size(); ++i) keys.push_back(lines[i].substr(0, lines[i].find(' ')));
  EXPECT_EQ(keys, (std::vector<std::string>{"seconds", "frames", "expected_frames", "late", "presented", "dropped",
                                            "native_ticks", "native_frames", "native_ms", "native_dropped",
                                            "native_shown", "covered_seconds", "longest_redraw_gap_ms",
                                            "deepest_queue", "drops_at", "audio_underruns", "chunk", "mode", "halted",
                                            "host", "native_error", "assets_loads", "assets_ms", "native_chunk",
                                            "native_characters", "native_crowd", "view"}));
  EXPECT_EQ(lines[9 + 14], "drops_at ");
  EXPECT_EQ(lines[9 + 18], "halted no");
  EXPECT_EQ(lines[9 + 19], "host no");
  EXPECT_EQ(lines[9 + 23], "native_chunk none");
  EXPECT_EQ(lines[9 + 24], "native_characters 7:-1,2,-3");
  EXPECT_EQ(lines[9 + 25], "native_crowd 4 9");
  EXPECT_EQ(lines[9 + 26],
            "view look=lit shadows=on lamps=on water=off aspect=4:3 fps=60 distance=1 view=both stats=on toolbar=on ");
}

TEST(RemasterReport, OverlayLines) {
  ReportInputs in;
  in.view = default_view_settings(true);
  in.host = true;
  RunStats s;
  // Host defaults leave the stats off, so nothing is drawn until an error brings the one short
  // line; the full error text goes to the report.
  EXPECT_TRUE(overlay_lines(in, s).empty());
  s.native_error = "The game's disc is another game";
  EXPECT_EQ(overlay_lines(in, s), (std::vector<std::string>{"Native view stopped; see the run report."}));
  EXPECT_NE(report_text(in, s, 1.0, {}).find("ERROR: The game's disc is another game"), std::string::npos);
  in.view.stats = true;
  // 0xABC is printed padded to 16 hex digits, after the chunk number.
  s.chunk_identity = std::pair<std::uint16_t, std::uint64_t>{12, 0xABC};
  s.halted = "no VBlank";
  const auto lines = overlay_lines(in, s);
  EXPECT_EQ(lines[3], "sound and controllers: the Play screen's");
  EXPECT_TRUE(lines[4].ends_with("dropped 0  ERROR: The game's disc is another game")) << lines[4];
  EXPECT_EQ(lines[6], "assets read 0 times (last 0 ms)  chunk 12 0000000000000abc");
  EXPECT_EQ(lines.back(), "HALTED: no VBlank");
  in.scale = 7;
  // The asked scale stays 7 in the text, with the drawn scale 5 beside it.
  s.native_scale_clamped = 5;
  EXPECT_TRUE(overlay_lines(in, s)[4].starts_with("native 7x (drawn at 5x: the GPU's image limit) lit  "))
      << overlay_lines(in, s)[4];
}

}  // namespace
}  // namespace tw::remaster
