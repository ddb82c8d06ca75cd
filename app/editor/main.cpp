// The editor program: with a display it opens the window `main` on the
// pages; with --headless (or without a display) it prints the page address
// for a browser and serves until asked to end; with --mcp it relays an MCP
// client's standard input and output to a running editor.

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "editor/platform/threads.hpp"
#include "tw-core/platform/child_process.hpp"
#include "editor/platform/window.hpp"
#include "editor/shell/app_info.hpp"
#include "editor/shell/assets.hpp"
#include "editor/shell/facilities.hpp"
#include "editor/shell/server.hpp"

#if TW_EDITOR_COMMANDS
#include "editor/commands/houses/house_library.hpp"
#include "editor/commands/startup.hpp"
#include "editor/dispatch/command_error_json.hpp"
#include "editor/mcp/relay.hpp"
#include "editor/settings/settings.hpp"
#include "editor/settings/theme.hpp"
#endif

namespace {

using namespace tw::editor;

bool has_argument(const std::vector<std::string_view>& args, std::string_view wanted) {
  return std::find(args.begin() + 1, args.end(), wanted) != args.end();
}

constexpr std::string_view kUsage =
    "Usage: tarnwick [--headless]\n"
    "       tarnwick --mcp [--port N]\n"
    "\n"
    "Opens the Tarnwick window. Without a display, or with --headless, it prints\n"
    "the address of its pages for a browser and serves until it is ended.\n"
    "\n"
    "Options:\n"
    "  --headless  serve the pages to a browser instead of opening a window\n"
    "  --mcp       relay MCP messages (JSON-RPC, one per line) between standard\n"
    "              input and output and the running Tarnwick's agent server on\n"
    "              127.0.0.1\n"
    "  --port N    with --mcp: the agent server's port (default 7811)\n"
    "  --help      print this text and exit\n"
    "\n"
    "The agent server is off until Settings \u2192 AI agents turns it on\n"
    "(\"Allow agents to connect\", with the port it listens on).\n"
    "\n"
    "With --headless, TW_PAGE_PORT (a port number) and TW_PAGE_TOKEN (the 32\n"
    "hexadecimal digits after token= in an earlier address) serve the pages at\n"
    "that address again, so a browser page left open connects once more.\n";

// Where settings.json is, for the help text.
std::string settings_file_text() {
#if TW_EDITOR_COMMANDS
  if (auto path = settings::settings_path()) return path->string();
#endif
  return "settings.json in Tarnwick's application-data folder";
}

void print_usage(std::FILE* out) {
  const std::string text = std::string(kUsage) + "settings.json: " + settings_file_text() + "\n";
  std::fwrite(text.data(), 1, text.size(), out);
}

// The flags of the editor mode; anything else is a mistake. ("--port"
// belongs to the relay mode, which reads its own arguments.)
bool known_arguments(const std::vector<std::string_view>& args, std::string_view& unknown) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg != "--headless" && arg != "--help" && arg != "-h") {
      unknown = arg;
      return false;
    }
  }
  return true;
}

bool display_available() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

[[noreturn]] void fail(const std::string& reason) {
  std::fprintf(stderr, "error while running Tarnwick: %s\n", reason.c_str());
  std::exit(101);
}

// The page address of an earlier run, from TW_PAGE_PORT and TW_PAGE_TOKEN
// (each optional); a value that isn't one is refused rather than ignored.
// The token was taken out of the environment at start (`token`), so the
// programs the editor starts never see it.
std::optional<std::string> page_address_from_environment(shell::ServerOptions& options,
                                                         const std::optional<std::string>& token) {
  if (const char* port = std::getenv("TW_PAGE_PORT"); port != nullptr && *port != '\0') {
    const std::string_view text(port);
    unsigned value = 0;
    const char* end = text.data() + text.size();
    const auto read = std::from_chars(text.data(), end, value);
    if (read.ec != std::errc{} || read.ptr != end || value == 0 || value > 65535) return "TW_PAGE_PORT is not a port number (1 to 65535): " + std::string(text);
    options.port = static_cast<std::uint16_t>(value);
  }
  if (token && !token->empty()) {
    const std::string_view text(*token);
    if (text.size() != 32 || text.find_first_not_of("0123456789abcdef") != std::string_view::npos) {
      return "TW_PAGE_TOKEN is not 32 lower-case hexadecimal digits";
    }
    options.token = std::string(text);
  }
  return std::nullopt;
}

#if TW_EDITOR_COMMANDS

// The managed states and the dispatcher. The handle outlives the server's
// stop: dropping it waits for asynchronous commands still running.
using Commands = std::shared_ptr<dispatch::App>;

Commands install_commands(shell::Server& server) {
  auto app = make_app(server.events());
  server.set_command_handler(make_command_handler(app));
  // A draft whose call is too large to arrive is refused as the draft
  // command refuses one too large to keep.
  server.set_oversized_refusal("house_draft_put", dispatch::command_error_json(commands::house_draft_too_large()));
  return app;
}

// The theme steps of the settings reach the window `main` through these.
void install_window_theme(const std::shared_ptr<platform::Window>& window) {
  settings::set_window_theme_hooks({
      .set_app_theme =
          [window](settings::AppTheme theme) {
            window->set_theme(theme == settings::AppTheme::Light  ? platform::Theme::Light
                              : theme == settings::AppTheme::Dark ? platform::Theme::Dark
                                                                  : platform::Theme::FollowSystem);
          },
      .main_window_dark = [window] { return window->is_dark(); },
      .clear_main_window_effects = [] {},  // GTK windows have no material effects
      .set_main_window_background = [window](settings::Rgb c) { return window->set_background({c.r, c.g, c.b}); },
      .set_main_webview_background = [window](settings::Rgb c) { window->set_webview_background({c.r, c.g, c.b}); },
  });
}

// Reads the settings, applies their theme and starts the MCP server if on.
void run_setup_step(const Commands& app) { run_setup(*app); }
void shut_down_step(const Commands& app) { shut_down(*app); }

int run_mcp_relay(const std::vector<std::string_view>& args) {
  const std::vector<std::string> owned(args.begin() + 1, args.end());
  return mcp::mcp_stdio_bridge(owned);
}

#else

// Without the command libraries every command is "not found".
using Commands = int;
Commands install_commands(shell::Server& server) {
  server.set_command_handler([](shell::Call, shell::Responder) { return false; });
  return 0;
}
void install_window_theme(const std::shared_ptr<platform::Window>&) {}
void run_setup_step(const Commands&) {}
void shut_down_step(const Commands&) {}
int run_mcp_relay(const std::vector<std::string_view>&) {
  std::fprintf(stderr, "tarnwick: the MCP relay (--mcp) is not available in this build\n");
  return 2;
}

#endif

int run_headless(shell::Server& server, const Commands& commands) {
  server.set_facility_handler(shell::make_facility_handler(nullptr));
  run_setup_step(commands);
  std::printf("%s\n", server.page_address(kMainWindowLabel).c_str());
  std::fflush(stdout);
  platform::wait_for_termination();
  server.stop();
  shut_down_step(commands);
  return 0;
}

int run_desktop(shell::Server& server, const Commands& commands) {
  platform::WindowConfig config;
  config.label = std::string(kMainWindowLabel);
  config.title = std::string(kProductName);
  config.url = server.page_address(kMainWindowLabel);
  // The window manager's close reaches the page first, so that it saves.
  auto closes = std::make_shared<shell::CloseRequests>(server.events());
  config.on_close_requested = [closes](std::string_view label) { return closes->ask(label); };
  config.on_page_load_started = [closes](std::string_view label) { closes->page_answers(label, false); };

  platform::run_window(config, [&](std::shared_ptr<platform::Window> opened) {
    closes->attach(config.label, opened);
    shell::FacilityWindows windows;
    windows.main = opened;
    windows.closes = closes;
    windows.open = [](const platform::WindowConfig& c) { return platform::open_window(c); };
    windows.page_address = [&server](std::string_view label) { return server.page_address(label); };
    windows.events = server.events();
    server.set_facility_handler(shell::make_facility_handler(std::move(windows)));
    install_window_theme(opened);
    run_setup_step(commands);
    // Ctrl+C or a termination request closes the window like its Close
    // button; the thread ends with the process.
    std::thread([opened] {
      platform::set_current_thread_name("tw-signals");
      platform::wait_for_termination();
      opened->close();
    }).detach();
  });
  server.stop();
  shut_down_step(commands);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The page's token is a secret of this process: before any thread exists,
  // it leaves the environment every child program inherits.
  const std::optional<std::string> page_token = tw::core::platform::take_environment_variable("TW_PAGE_TOKEN");
  const std::vector<std::string_view> args(argv, argv + argc);
  // An agent client starts the relay with arguments of its own choosing: in
  // this mode every argument is the relay's to read.
  if (has_argument(args, "--mcp")) return run_mcp_relay(args);
  if (has_argument(args, "--help") || has_argument(args, "-h")) {
    print_usage(stdout);
    return 0;
  }
  if (std::string_view unknown; !known_arguments(args, unknown)) {
    std::fprintf(stderr, "tarnwick: unknown option '%.*s'\n\n", static_cast<int>(unknown.size()), unknown.data());
    print_usage(stderr);
    return 2;
  }
  const bool headless = has_argument(args, "--headless") || !display_available();

  platform::catch_termination_signals();
  if (!headless) {
    // Before any thread of ours exists: the toolkit is started on the
    // thread that will run the window.
    std::string error;
    if (!platform::start_windowing(error)) fail(error);
  }

  shell::ServerOptions options;
  options.assets = shell::embedded_assets();
  if (headless) {
    if (auto refused = page_address_from_environment(options, page_token)) fail(*refused);
  }
  auto server = shell::Server::start(std::move(options));
  if (!server) fail(server.error());
  const Commands commands = install_commands(**server);

  return headless ? run_headless(**server, commands) : run_desktop(**server, commands);
}
