/*
 * Feeds "shell:" calls to the handler that make_facility_handler builds and checks what the page
 * would get back. FakeWindow takes the place of a native window: it logs the operations, keeps the
 * last dialog options and gives the answers a test set beforehand. call() joins a Call to a
 * Responder over a CallRecorder, and the expect_ helpers read the recorded entry. The
 * close-request tests collect the limits of CloseRequests as functions and run them by hand, so no
 * real time passes.
 */
#include "editor/shell/facilities.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "editor/platform/window.hpp"
#include "editor/shell/call_recorder.hpp"

namespace tw::editor::shell {
namespace {

using nlohmann::json;

// A window that records what it was asked and answers dialogs from a script.
class FakeWindow final : public platform::Window {
 public:
  // The default name is also the default caller in call(), so a test with one window needs no
  // labels.
  explicit FakeWindow(std::string name = "main") : name_(std::move(name)) {}
  std::string label() const override { return name_; }
  void focus() override { log.push_back("focus"); }
  void minimize() override { log.push_back("minimize"); }
  // Keeps real state beside the log, so a later is_maximized call can show that the toggle took
  // effect.
  void toggle_maximize() override {
    maximized = !maximized;
    log.push_back("toggle_maximize");
  }
  void close() override { log.push_back("close"); }
  // Not logged, so queries never appear between the operations a test compares.
  bool is_maximized() override { return maximized; }
  void set_title(const std::string& title) override { log.push_back("title " + title); }
  void start_drag() override { log.push_back("drag"); }
  void set_theme(platform::Theme) override {}
  std::optional<bool> is_dark() override { return std::nullopt; }
  bool set_background(platform::Colour) override { return true; }
  void set_webview_background(platform::Colour) override {}
  // Keeps the options for the test to check how the JSON arguments were read. The answer is copied
  // out and stays set, so repeated calls get the same one until the test changes it.
  std::optional<std::vector<std::string>> open_dialog(const platform::OpenDialogOptions& options) override {
    last_open = options;
    return open_answer;
  }
  std::optional<std::string> save_dialog(const platform::SaveDialogOptions& options) override {
    last_save = options;
    return path_answer;
  }
  // Shares path_answer with save_dialog; the log entry tells which of the two was asked.
  std::optional<std::string> folder_dialog(const std::string& title) override {
    log.push_back("folder " + title);
    return path_answer;
  }

  // In call order; tests compare the whole list, so an extra or repeated operation fails them too.
  std::vector<std::string> log;
  bool maximized = false;
  platform::OpenDialogOptions last_open;
  platform::SaveDialogOptions last_save;
  // Both answers start empty, which a dialog reports as cancelled.
  std::optional<std::vector<std::string>> open_answer;
  std::optional<std::string> path_answer;

 private:
  std::string name_;
};

// Runs one call through the handler and answers what the page would get.
struct Outcome {
  // What the handler returned. It is kept apart from the answer because a call the handler does
  // not serve must return false and stay unanswered.
  bool handled = false;
  std::optional<CallRecorder::Entry> answer;
};

// Each call gets a recorder of its own, so the fixed call id 1 can't mix up two answers. The
// entries are read as soon as the handler returns: an answer given later, from another thread,
// would not be seen.
Outcome call(const CommandHandler& handler, const std::string& cmd, const json& args = json::object(),
             const std::string& from = "main") {
  auto recorder = std::make_shared<CallRecorder>();
  Outcome out;
  out.handled = handler(Call{cmd, JsonPayload{args.dump()}, from, recorder}, Responder(recorder, 1));
  auto entries = recorder->entries();
  if (!entries.empty()) out.answer = entries.front();
  // None is allowed as well, for calls that are not served.
  EXPECT_LE(entries.size(), 1u);
  return out;
}

// Compares parsed JSON, so spacing and member order don't matter. A failed ASSERT leaves only this
// helper, which is enough to protect the reads of the answer below it; the calling test goes on.
void expect_value(const Outcome& o, const std::string& json_text) {
  ASSERT_TRUE(o.handled);
  ASSERT_TRUE(o.answer.has_value());
  EXPECT_EQ(o.answer->kind, CallRecorder::Kind::Resolve);
  EXPECT_EQ(json::parse(o.answer->text), json::parse(json_text));
}

// Wants a plain-text rejection, not a CommandError object, and the exact wording.
void expect_text_rejection(const Outcome& o, const std::string& text) {
  ASSERT_TRUE(o.handled);
  ASSERT_TRUE(o.answer.has_value());
  EXPECT_EQ(o.answer->kind, CallRecorder::Kind::RejectText);
  EXPECT_EQ(o.answer->text, text);
}

TEST(Facilities, HeadlessRefusesDialogsAndHasNoWindow) {
  const CommandHandler handler = make_facility_handler(nullptr);
  expect_value(call(handler, "shell:headless"), "true");
  for (const char* dialog : {"shell:dialog_open", "shell:dialog_save", "shell:dialog_folder"}) {
    expect_text_rejection(call(handler, dialog, {{"title", "Open"}}), "dialogs are not available");
  }
  // Window operations still resolve with null when there is no window; only the dialogs are
  // refused.
  for (const char* op : {"shell:window_minimize", "shell:window_toggle_maximize", "shell:window_close",
                         "shell:window_start_drag", "shell:set_title"}) {
    expect_value(call(handler, op), "null");
  }
  expect_value(call(handler, "shell:window_is_maximized"), "false");
  // An unknown name under "shell:" and a name without that prefix are both left to the transport,
  // which rejects calls that come back unserved.
  EXPECT_FALSE(call(handler, "shell:window_fly").handled);
  EXPECT_FALSE(call(handler, "disc_open").handled);
}

TEST(Facilities, WindowOperations) {
  auto window = std::make_shared<FakeWindow>();
  const CommandHandler handler = make_facility_handler(window);
  expect_value(call(handler, "shell:headless"), "false");
  expect_value(call(handler, "shell:window_is_maximized"), "false");
  expect_value(call(handler, "shell:window_toggle_maximize"), "null");
  expect_value(call(handler, "shell:window_is_maximized"), "true");
  expect_value(call(handler, "shell:window_minimize"), "null");
  expect_value(call(handler, "shell:window_start_drag"), "null");
  expect_value(call(handler, "shell:set_title", {{"title", "Tarnwick — demo"}}), "null");
  expect_value(call(handler, "shell:window_close"), "null");
  // Five entries for seven window calls: the two is_maximized queries leave no trace.
  EXPECT_EQ(window->log, (std::vector<std::string>{"toggle_maximize", "minimize", "drag", "title Tarnwick — demo", "close"}));
}

TEST(Facilities, OpenDialog) {
  auto window = std::make_shared<FakeWindow>();
  const CommandHandler handler = make_facility_handler(window);
  // nlohmann's braces make an object when every element is a pair that starts with a string, and
  // an array otherwise. So `filters` is an array of one object, and {"cue", "bin"} is an array of
  // two strings.
  const json args = {{"title", "Open a disc image"},
                     {"multiple", false},
                     {"directory", false},
                     {"filters", {{{"name", "Disc image"}, {"extensions", {"cue", "bin"}}}}}};

  window->open_answer = std::vector<std::string>{"/discs/game.cue"};
  // The shape of the answer follows `multiple`: a bare string when it is false, an array when it
  // is true, and null for a cancelled dialog either way.
  expect_value(call(handler, "shell:dialog_open", args), R"("/discs/game.cue")");
  EXPECT_EQ(window->last_open.title, "Open a disc image");
  EXPECT_FALSE(window->last_open.multiple);
  ASSERT_EQ(window->last_open.filters.size(), 1u);
  EXPECT_EQ(window->last_open.filters[0].name, "Disc image");
  EXPECT_EQ(window->last_open.filters[0].extensions, (std::vector<std::string>{"cue", "bin"}));

  json many = args;
  many["multiple"] = true;
  // The quotes in the second path check that paths are escaped on their way into the JSON answer.
  window->open_answer = std::vector<std::string>{"/a.png", "/b \"q\".png"};
  expect_value(call(handler, "shell:dialog_open", many), R"(["/a.png","/b \"q\".png"])");
  EXPECT_TRUE(window->last_open.multiple);

  window->open_answer = std::nullopt;  // cancelled
  expect_value(call(handler, "shell:dialog_open", many), "null");
  expect_value(call(handler, "shell:dialog_open", args), "null");

  // Missing and null members are "not given".
  window->open_answer = std::vector<std::string>{"/x"};
  // `multiple` is left out here and counts as false, so the answer is a bare string again.
  expect_value(call(handler, "shell:dialog_open", {{"directory", true}, {"filters", nullptr}}), R"("/x")");
  EXPECT_TRUE(window->last_open.directory);
  EXPECT_EQ(window->last_open.title, "");
  EXPECT_TRUE(window->last_open.filters.empty());
}

TEST(Facilities, SaveAndFolderDialogs) {
  auto window = std::make_shared<FakeWindow>();
  const CommandHandler handler = make_facility_handler(window);
  window->path_answer = "/out/patch.bps";
  expect_value(call(handler, "shell:dialog_save", {{"title", "Save patch"}, {"defaultPath", "patch.bps"}}),
               R"("/out/patch.bps")");
  EXPECT_EQ(window->last_save.title, "Save patch");
  EXPECT_EQ(window->last_save.default_path, "patch.bps");
  // The folder dialog answers the same scripted path as the save dialog above; the log line below
  // shows that it was the one asked.
  expect_value(call(handler, "shell:dialog_folder", {{"title", "Pick a folder"}}), R"("/out/patch.bps")");
  EXPECT_EQ(window->log.back(), "folder Pick a folder");
  window->path_answer = std::nullopt;
  // With no arguments at all the dialog is still asked, and its cancelled answer becomes null.
  expect_value(call(handler, "shell:dialog_save", json::object()), "null");
}

TEST(Facilities, UnreadableArguments) {
  auto window = std::make_shared<FakeWindow>();
  const CommandHandler handler = make_facility_handler(window);
  // Written as text because a json value can't hold two `title` members or anything after its
  // closing brace, so call() could not send these. A member of the wrong shape is named in the
  // rejection; a duplicate field, even one inside a filter, or trailing text is blamed on the
  // arguments as a whole.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"multiple":"yes"})",
       "invalid args `multiple` for command `shell:dialog_open`: invalid type: string \"yes\", expected a boolean"},
      {R"({"filters":[{"name":"x"}]})", "invalid args `filters` for command `shell:dialog_open`: missing field `extensions`"},
      {R"({"title":"a","title":"b"})", "invalid args for command `shell:dialog_open`: duplicate field `title`"},
      {R"({"filters":[{"name":"x","extensions":[],"name":"y"}]})",
       "invalid args for command `shell:dialog_open`: duplicate field `name`"},
      {R"({"title":"a"} x)", "invalid args for command `shell:dialog_open`: trailing characters"},
  };
  for (const auto& [text, rejection] : cases) {
    auto recorder = std::make_shared<CallRecorder>();
    // Refusing the arguments still counts as serving the call, so the handler returns true.
    EXPECT_TRUE(handler(Call{"shell:dialog_open", JsonPayload{text}, "main", recorder}, Responder(recorder, 1)));
    ASSERT_EQ(recorder->entries().size(), 1u) << text;
    EXPECT_EQ(recorder->entries()[0].kind, CallRecorder::Kind::RejectText) << text;
    EXPECT_EQ(recorder->entries()[0].text, rejection) << text;
  }
  expect_text_rejection(call(handler, "shell:set_title", {{"title", 5}}),
                        "invalid args `title` for command `shell:set_title`: invalid type: integer `5`, expected a string");
  expect_text_rejection(call(handler, "shell:dialog_save", {{"filters", {{{"name", "x"}}}}}),
                        "invalid args `filters` for command `shell:dialog_save`: missing field `extensions`");

  // Built by hand because call() sends JSON payloads only.
  auto recorder = std::make_shared<CallRecorder>();
  EXPECT_TRUE(handler(Call{"shell:set_title", RawPayload{}, "main", recorder}, Responder(recorder, 2)));
  ASSERT_EQ(recorder->entries().size(), 1u);
  EXPECT_EQ(recorder->entries()[0].text,
            "command shell:set_title expected a JSON payload but the IPC call used a bytes payload");
  // Both refused set_title calls would have left a "title" entry had they reached the window. The
  // fake's open and save dialogs don't log, so this says nothing about them.
  EXPECT_TRUE(window->log.empty());
}

TEST(Facilities, WindowsBesideTheMainOne) {
  auto main = std::make_shared<FakeWindow>();
  // Copies of the configs, callbacks included, so the test can later play the window system and
  // call on_destroyed itself.
  std::vector<platform::WindowConfig> made;
  std::vector<std::pair<std::string, std::string>> events;
  std::shared_ptr<FakeWindow> play;
  FacilityWindows windows;
  windows.main = main;
  windows.open = [&](const platform::WindowConfig& c) -> std::shared_ptr<platform::Window> {
    made.push_back(c);
    play = std::make_shared<FakeWindow>(c.label);
    return play;
  };
  windows.page_address = [](std::string_view label) { return "http://127.0.0.1:9/?token=t&label=" + std::string(label); };
  windows.events = EventSink([&](std::string_view e, std::string_view p) { events.emplace_back(e, p); });
  const CommandHandler handler = make_facility_handler(std::move(windows));
  const json spec = {{"label", "play"}, {"route", "/play-window"}, {"title", "Play · Tarnwick"}, {"width", 1120},
                     {"height", 780},   {"minWidth", 560},         {"minHeight", 440}};

  expect_value(call(handler, "shell:window_exists", {{"label", "play"}}), "false");
  expect_value(call(handler, "shell:window_open", spec), "null");
  ASSERT_EQ(made.size(), 1u);
  // The page address for the label comes first, then "#" and the route: "…label=play" and
  // "/play-window" give "…label=play#/play-window".
  EXPECT_EQ(made[0].url, "http://127.0.0.1:9/?token=t&label=play#/play-window");
  EXPECT_EQ(made[0].title, "Play · Tarnwick");
  EXPECT_EQ(made[0].width, 1120);
  EXPECT_EQ(made[0].min_height, 440);
  EXPECT_TRUE(made[0].decorated);
  EXPECT_FALSE(made[0].ends_run);
  expect_value(call(handler, "shell:window_exists", {{"label", "play"}}), "true");

  // Opening it again brings it forward; the window operations act on the caller.
  expect_value(call(handler, "shell:window_open", spec), "null");
  EXPECT_EQ(made.size(), 1u);
  expect_value(call(handler, "shell:window_focus", {{"label", "play"}}), "null");
  // Sent from "play", so the title must reach that window and not the main one.
  expect_value(call(handler, "shell:set_title", {{"title", "x"}}, "play"), "null");
  // The fake's close() only logs. The window counts as gone once on_destroyed is called below.
  expect_value(call(handler, "shell:window_close_label", {{"label", "play"}}), "null");
  // The first "focus" comes from the second window_open, the next one from window_focus.
  EXPECT_EQ(play->log, (std::vector<std::string>{"focus", "focus", "title x", "close"}));
  EXPECT_TRUE(main->log.empty());

  // Gone: every window hears it, and the label is free again.
  made[0].on_destroyed("play");
  // The payload is JSON text, hence the quotes around the label.
  EXPECT_EQ(events, (std::vector<std::pair<std::string, std::string>>{{"tw://window-destroyed", R"("play")"}}));
  expect_value(call(handler, "shell:window_exists", {{"label", "play"}}), "false");

  // "play" is free again here, so its two bad routes are refused for themselves and not because
  // such a window is open. The cases are the main window's label, a label with a capital and "!",
  // a route that doesn't start with "/", and one that carries its own "?" and "#".
  for (const json& bad : {json{{"label", "main"}, {"route", "/play-window"}}, json{{"label", "Play!"}, {"route", "/x"}},
                          json{{"label", "play"}, {"route", "javascript:alert(1)"}},
                          json{{"label", "play"}, {"route", "/a?b#c"}}}) {
    const Outcome o = call(handler, "shell:window_open", bad);
    ASSERT_TRUE(o.answer.has_value());
    EXPECT_EQ(o.answer->kind, CallRecorder::Kind::RejectText) << bad.dump();
  }
  // Still one: the bad specs were refused before the opener was called.
  EXPECT_EQ(made.size(), 1u);

  // Headless, nothing opens.
  const CommandHandler headless = make_facility_handler(nullptr);
  expect_text_rejection(call(headless, "shell:window_open", spec), "windows are not available");
  expect_value(call(headless, "shell:window_exists", {{"label", "play"}}), "false");
}

// The window manager's close: the page hears of it and answers by closing or
// by keeping the window open; a page that doesn't answer in time has its
// window closed all the same. The limits are run by hand.
TEST(Facilities, CloseRequestsWaitForThePageWithALimit) {
  enum class Answer { Close, KeepOpen, None };
  struct Case {
    const char* name;
    Answer answer;
    std::vector<std::string> log;  // the main window's, after the limit passed
  };
  // An answer of Close gives a single "close", from the page's call; the limit that runs
  // afterwards must not add a second. With None, the only "close" comes from the limit.
  for (const Case& c : {Case{"the page closes", Answer::Close, {"close"}}, Case{"the page keeps it open", Answer::KeepOpen, {}},
                        Case{"the page doesn't answer", Answer::None, {"close"}}}) {
    SCOPED_TRACE(c.name);
    auto main = std::make_shared<FakeWindow>();
    std::vector<std::pair<std::string, std::string>> events;
    // Each limit with its wait, in the order they were started.
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> limits;
    auto closes = std::make_shared<CloseRequests>(
        EventSink([&](std::string_view e, std::string_view p) { events.emplace_back(e, p); }),
        [&](std::chrono::milliseconds wait, std::function<void()> fn) { limits.emplace_back(wait, std::move(fn)); });
    EXPECT_FALSE(closes->ask("main")) << "a window it doesn't know closes at once";
    closes->attach("main", main);
    EXPECT_FALSE(closes->ask("main")) << "a page that doesn't answer close requests is not waited for";
    FacilityWindows windows;
    windows.main = main;
    windows.closes = closes;
    const CommandHandler handler = make_facility_handler(std::move(windows));
    // Sent from "main", so it marks the page of that window as one that answers.
    expect_value(call(handler, "shell:window_answers_close"), "null");

    EXPECT_TRUE(closes->ask("main"));
    EXPECT_TRUE(closes->ask("main")) << "asked again while the page works on it";
    // The second ask returned true as well, yet it sent no second event and started no second
    // limit.
    EXPECT_EQ(events, (std::vector<std::pair<std::string, std::string>>{{"tw://window-close-requested", R"("main")"}}));
    ASSERT_EQ(limits.size(), 1u);
    EXPECT_EQ(limits[0].first, kCloseAnswerLimit);
    if (c.answer == Answer::Close) expect_value(call(handler, "shell:window_close"), "null");
    if (c.answer == Answer::KeepOpen) expect_value(call(handler, "shell:window_keep_open"), "null");
    // Run even when the page has answered, as a timer that is not cancelled would be.
    limits[0].second();
    EXPECT_EQ(main->log, c.log);

    // The next request is a new one, with its own limit.
    EXPECT_TRUE(closes->ask("main"));
    EXPECT_EQ(events.size(), 2u);
    ASSERT_EQ(limits.size(), 2u);
    // A new request is pending now, so the old limit has to notice that it belongs to an earlier
    // one; otherwise it would cut the page's time short.
    limits[0].second();  // an old limit closes nothing
    EXPECT_EQ(main->log, c.log);
    // Nobody answered this request, so its limit closes the window, even where the page kept it
    // open the first time.
    limits[1].second();
    auto closed = c.log;
    // One "close" more than the first round left: none becomes one after KeepOpen, and one becomes
    // two after Close. The fake stays attached after closing, so it can be asked again.
    closed.push_back("close");
    EXPECT_EQ(main->log, closed);

    // A page that starts loading has not said it answers; its request is void.
    EXPECT_TRUE(closes->ask("main"));
    closes->page_answers("main", false);
    // The third request's limit. It finds its request void and leaves the log as it was.
    limits.back().second();
    EXPECT_EQ(main->log, closed);
    EXPECT_FALSE(closes->ask("main"));
    // Three requests were announced; the refused ask just above sent no event.
    EXPECT_EQ(events.size(), 3u);
  }
}

// A window the pages open is asked too; once gone, its request is void.
TEST(Facilities, CloseRequestsOfAnOpenedWindow) {
  auto main = std::make_shared<FakeWindow>();
  std::shared_ptr<FakeWindow> play;
  platform::WindowConfig made;
  std::vector<std::string> events;
  std::vector<std::function<void()>> limits;
  // One sink serves both the close requests and the window events, so the final check sees their
  // order across the two.
  auto sink = EventSink([&](std::string_view e, std::string_view p) { events.push_back(std::string(e) + " " + std::string(p)); });
  FacilityWindows windows;
  windows.main = main;
  windows.open = [&](const platform::WindowConfig& c) -> std::shared_ptr<platform::Window> {
    made = c;
    play = std::make_shared<FakeWindow>(c.label);
    return play;
  };
  windows.page_address = [](std::string_view label) { return "http://127.0.0.1:9/?label=" + std::string(label); };
  windows.events = sink;
  windows.closes = std::make_shared<CloseRequests>(sink, [&](std::chrono::milliseconds, std::function<void()> fn) { limits.push_back(std::move(fn)); });
  const CommandHandler handler = make_facility_handler(std::move(windows));
  expect_value(call(handler, "shell:window_open", {{"label", "play"}, {"route", "/play-window"}}), "null");
  // Calling an empty std::function throws, so the test stops here if the handler left either
  // callback unset.
  ASSERT_TRUE(made.on_close_requested);
  ASSERT_TRUE(made.on_page_load_started);
  made.on_page_load_started("play");
  EXPECT_FALSE(made.on_close_requested("play")) << "its page isn't listening yet";
  expect_value(call(handler, "shell:window_answers_close", json::object(), "play"), "null");
  EXPECT_TRUE(made.on_close_requested("play"));
  // The page's answer to the pending request: it closes its own window, which the log shows once.
  expect_value(call(handler, "shell:window_close", json::object(), "play"), "null");
  EXPECT_EQ(play->log, std::vector<std::string>{"close"});
  made.on_destroyed("play");
  EXPECT_FALSE(made.on_close_requested("play")) << "gone";
  // Only the ask that returned true started a limit. The test still owns `play`, so a late close
  // would show up in its log.
  for (auto& limit : limits) limit();
  EXPECT_EQ(play->log, std::vector<std::string>{"close"});
  EXPECT_TRUE(main->log.empty());
  // The two refused asks, before the page listened and after the window was gone, sent nothing.
  EXPECT_EQ(events, (std::vector<std::string>{R"(tw://window-close-requested "play")", R"(tw://window-destroyed "play")"}));
}

}  // namespace
}  // namespace tw::editor::shell
