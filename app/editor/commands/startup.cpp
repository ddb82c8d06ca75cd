/*
 * Assembles a running editor from its parts. make_app creates the App, hands it the shared state
 * objects, ties the in-process game to disc and project changes, and registers the agents' tools.
 * make_command_handler fills a command table and joins it with that App in a dispatcher. run_setup
 * then applies what the user saved, and shut_down ends the games the editor started. The App comes
 * first because the other steps work on it and find its states by type.
 */
#include "editor/commands/startup.hpp"

#include "editor/commands/audio/audio.hpp"
#include "editor/commands/bases/base_fetch.hpp"
#include "editor/commands/disc/bases.hpp"
#include "editor/commands/build/build.hpp"
#include "editor/commands/story/catalogue.hpp"
#include "editor/commands/scripts/chars.hpp"
#include "editor/commands/gamedata/data_tools.hpp"
#include "editor/commands/world/area_tools.hpp"
#include "editor/commands/houses/house_tools.hpp"
#include "editor/commands/audio/audio_tools.hpp"
#include "editor/commands/redux/emu_tools.hpp"
#include "editor/commands/play/play_tools.hpp"
#include "editor/commands/build/build_tools.hpp"
#include "editor/commands/text/dialogue_tools.hpp"
#include "editor/commands/scripts/pack_tools.hpp"
#include "editor/commands/disc/disc.hpp"
#include "editor/commands/scripts/edits.hpp"
#include "editor/commands/redux/emu.hpp"
#include "editor/commands/world/blank.hpp"
#include "editor/commands/world/chunk_import.hpp"
#include "editor/commands/world/doors.hpp"
#include "editor/commands/world/journal.hpp"
#include "editor/commands/world/layers.hpp"
#include "editor/commands/world/new_area.hpp"
#include "editor/commands/world/pack_records.hpp"
#include "editor/commands/world/spots.hpp"
#include "editor/commands/world/variants.hpp"
#include "editor/commands/scripts/npc.hpp"
#include "editor/commands/text/text.hpp"
#include "editor/commands/scripts/events.hpp"
#include "editor/commands/disc/files.hpp"
#include "editor/commands/gamedata/gamedata.hpp"
#include "editor/commands/houses/house_inside.hpp"
#include "editor/commands/play/inproc.hpp"
#include "editor/commands/houses/house.hpp"
#include "editor/commands/kit/kit.hpp"
#include "editor/commands/kit/kit_run.hpp"
#include "editor/commands/audio/movies.hpp"
#include "editor/commands/bases/packs.hpp"
#include "editor/commands/build/patcher.hpp"
#include "editor/commands/models/render3d.hpp"
#include "editor/commands/play/play_start.hpp"
#include "editor/commands/gamedata/saves.hpp"
#include "editor/commands/story/scene.hpp"
#include "editor/commands/audio/music.hpp"
#include "editor/commands/audio/sounds.hpp"
#include "editor/commands/story/story.hpp"
#include "editor/commands/scripts/script_tools.hpp"
#include "editor/commands/story/story_tools.hpp"
#include "editor/commands/models/textures.hpp"
#include "editor/commands/models/anim.hpp"
#include "editor/commands/models/model.hpp"
#include "editor/commands/project/trash.hpp"
#include "editor/commands/updates/updates.hpp"
#include "editor/commands/world/world.hpp"
#include "editor/commands/gamedata/start.hpp"
#include "editor/commands/gamedata/walk.hpp"
#include "editor/commands/audio/audio_area.hpp"
#include "editor/commands/bases/bases_area.hpp"
#include "editor/commands/build/build_area.hpp"
#include "editor/commands/disc/disc_area.hpp"
#include "editor/commands/gamedata/gamedata_area.hpp"
#include "editor/commands/houses/houses_area.hpp"
#include "editor/commands/kit/kit_area.hpp"
#include "editor/commands/models/models_area.hpp"
#include "editor/commands/play/play_area.hpp"
#include "editor/commands/project/project_area.hpp"
#include "editor/commands/redux/redux_area.hpp"
#include "editor/commands/scripts/scripts_area.hpp"
#include "editor/commands/story/story_area.hpp"
#include "editor/commands/text/text_area.hpp"
#include "editor/commands/updates/updates_area.hpp"
#include "editor/commands/world/world_area.hpp"
#include "editor/dispatch/dev_commands.hpp"
#include "editor/dispatch/dispatcher.hpp"
#include "editor/mcp/lifecycle.hpp"
#include "editor/mcp/state.hpp"
#include "editor/mcp/status.hpp"
#include "editor/project/project_commands.hpp"
#include "editor/redux/records.hpp"
#include "editor/settings/settings.hpp"
#include "editor/settings/settings_commands.hpp"
#include "editor/settings/theme.hpp"
#include "editor/state/app_state.hpp"
#include "editor/state/files_jobs.hpp"
#include "editor/world/world_cache.hpp"

namespace tw::editor {

// The states are registered in a fixed sequence that startup_test.cpp compares as a whole, so a
// state added or moved here needs the same change there. Commands later look a state up by its
// type.
std::shared_ptr<dispatch::App> make_app(shell::EventSink events) {
  auto app = std::make_shared<dispatch::App>();
  // The parameter is empty of use after this move, which is why the hooks below copy the sink from
  // app->events.
  app->events = std::move(events);
  auto files = std::make_shared<state::AppState>();
  app->states.manage(files);
  app->states.manage(std::make_shared<commands::GameDataCache>());
  app->states.manage(std::make_shared<commands::EventsCache>());
  app->states.manage(std::make_shared<commands::StoryCache>());
  app->states.manage(std::make_shared<state::FilesJobs>());
  app->states.manage(std::make_shared<mcp::McpState>());
  // Kept in a local as well, because the two hooks below need a pointer to it.
  auto inproc = std::make_shared<commands::InProc>();
  app->states.manage(inproc);
  // The game of a disc that is no longer open stops.
  files->on_disc_change([weak = std::weak_ptr<commands::InProc>(inproc), events = app->events] {
    // The hook holds only a weak pointer, so it doesn't prolong the life of the game's state.
    // While it runs, alive keeps that state from being destroyed; if the state is already gone,
    // the hook does nothing.
    if (auto alive = weak.lock()) commands::stop_for_reason(*alive, events, commands::kOtherDiscStopped);
  });
  // Separate from the disc hook so that the stop carries its own reason, kOtherProjectStopped,
  // through the same event sink.
  files->on_project_switch([weak = std::weak_ptr<commands::InProc>(inproc), events = app->events] {
    if (auto alive = weak.lock()) commands::stop_for_reason(*alive, events, commands::kOtherProjectStopped);
  });
  app->states.manage(std::make_shared<world::WorldCache>());
  app->states.manage(std::make_shared<commands::AudioCache>());
  app->states.manage(std::make_shared<commands::MovieCache>());
  app->states.manage(std::make_shared<commands::Render3dCache>());
  app->states.manage(std::make_shared<redux::Launcher>());
  app->states.manage(std::make_shared<redux::EmuConnection>());
  // The agents' tools that run these commands' bodies.
  commands::register_dialogue_tools();
  // None of these calls takes the app, so what they register lives outside it. The tests build
  // more than one app in a process, so each of these functions must bear being called again.
  commands::register_data_tools();
  commands::register_pack_tools();
  commands::register_story_tools();
  commands::register_script_tools();
  commands::register_build_tools();
  commands::register_area_tools();
  commands::register_house_tools();
  commands::register_audio_tools();
  commands::register_emu_tools();
  commands::register_play_tools();
  return app;
}

// The table is filled in place. The test PinsTheRegisteredCommands holds the full list of names
// and modes, so a command added through one of these calls also needs its row there.
void register_all_commands(dispatch::CommandTable& table) {
  commands::register_audio_area(table);
  commands::register_bases_area(table);
  commands::register_build_area(table);
  commands::register_disc_area(table);
  commands::register_gamedata_area(table);
  commands::register_houses_area(table);
  commands::register_kit_area(table);
  commands::register_models_area(table);
  commands::register_play_area(table);
  commands::register_project_area(table);
  commands::register_redux_area(table);
  commands::register_scripts_area(table);
  commands::register_story_area(table);
  commands::register_text_area(table);
  commands::register_updates_area(table);
  commands::register_world_area(table);
  project::register_project_commands(table);
  settings::register_settings_commands(table);
  dispatch::register_dev_commands(table);
  mcp::register_agents_commands(table);
}

// Each call builds a table of its own. Registration has to come before the return, where the table
// is given up to the dispatcher. The app is passed on as a shared pointer, so a caller may hand
// over a freshly made one and keep no reference, as startup_test.cpp does.
shell::CommandHandler make_command_handler(std::shared_ptr<dispatch::App> app) {
  auto table = std::make_shared<dispatch::CommandTable>();
  register_all_commands(*table);
  return dispatch::make_dispatcher(std::move(table), std::move(app));
}

void run_setup(dispatch::App& app) {
  const settings::Settings loaded = settings::load_settings();
  // Window theme hooks have to be set before this call, as the sequence in startup.hpp shows.
  settings::apply_theme(loaded.theme);
  // Gets the app and not `loaded`, so a change made to `loaded` here would not reach the agent
  // server.
  mcp::start_mcp_from_settings(app);
}

// A state that isn't registered is found as null and its step skipped. The result of stopping the
// emulator is dropped on purpose: whatever it says, the in-process session below still has to be
// stopped.
void shut_down(dispatch::App& app) {
  // The emulator the editor launched is asked to quit (killed when it stays).
  if (auto* launcher = app.states.find<redux::Launcher>()) (void)redux::stop_launched_redux(*launcher);
  // Unlike the hooks in make_app, this passes neither an event sink nor a reason.
  if (auto* inproc = app.states.find<commands::InProc>()) commands::stop_session(*inproc);
}

}  // namespace tw::editor
