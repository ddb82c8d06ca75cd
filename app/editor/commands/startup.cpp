#include "editor/commands/startup.hpp"

#include "editor/commands/audio.hpp"
#include "editor/commands/base_fetch.hpp"
#include "editor/commands/bases.hpp"
#include "editor/commands/build.hpp"
#include "editor/commands/catalogue.hpp"
#include "editor/commands/chars.hpp"
#include "editor/commands/data_tools.hpp"
#include "editor/commands/area_tools.hpp"
#include "editor/commands/house_tools.hpp"
#include "editor/commands/audio_tools.hpp"
#include "editor/commands/emu_tools.hpp"
#include "editor/commands/play_tools.hpp"
#include "editor/commands/build_tools.hpp"
#include "editor/commands/dialogue_tools.hpp"
#include "editor/commands/pack_tools.hpp"
#include "editor/commands/disc.hpp"
#include "editor/commands/edits.hpp"
#include "editor/commands/emu.hpp"
#include "editor/commands/edits/blank.hpp"
#include "editor/commands/edits/chunk_import.hpp"
#include "editor/commands/edits/doors.hpp"
#include "editor/commands/edits/journal.hpp"
#include "editor/commands/edits/layers.hpp"
#include "editor/commands/edits/new_area.hpp"
#include "editor/commands/edits/pack_records.hpp"
#include "editor/commands/edits/spots.hpp"
#include "editor/commands/edits/variants.hpp"
#include "editor/commands/npc.hpp"
#include "editor/commands/text.hpp"
#include "editor/commands/events.hpp"
#include "editor/commands/files.hpp"
#include "editor/commands/gamedata.hpp"
#include "editor/commands/house_inside.hpp"
#include "editor/commands/inproc.hpp"
#include "editor/commands/house.hpp"
#include "editor/commands/kit.hpp"
#include "editor/commands/kit_run.hpp"
#include "editor/commands/movies.hpp"
#include "editor/commands/packs.hpp"
#include "editor/commands/patcher.hpp"
#include "editor/commands/render3d.hpp"
#include "editor/commands/play_start.hpp"
#include "editor/commands/saves.hpp"
#include "editor/commands/scene.hpp"
#include "editor/commands/music.hpp"
#include "editor/commands/sounds.hpp"
#include "editor/commands/story.hpp"
#include "editor/commands/script_tools.hpp"
#include "editor/commands/story_tools.hpp"
#include "editor/commands/textures.hpp"
#include "editor/commands/anim.hpp"
#include "editor/commands/model.hpp"
#include "editor/commands/trash.hpp"
#include "editor/commands/updates.hpp"
#include "editor/commands/world.hpp"
#include "editor/commands/start.hpp"
#include "editor/commands/walk.hpp"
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

std::shared_ptr<dispatch::App> make_app(shell::EventSink events) {
  auto app = std::make_shared<dispatch::App>();
  app->events = std::move(events);
  app->states.manage(std::make_shared<state::AppState>());
  app->states.manage(std::make_shared<commands::GameDataCache>());
  app->states.manage(std::make_shared<commands::EventsCache>());
  app->states.manage(std::make_shared<commands::StoryCache>());
  app->states.manage(std::make_shared<state::FilesJobs>());
  app->states.manage(std::make_shared<mcp::McpState>());
  app->states.manage(std::make_shared<commands::InProc>());
  app->states.manage(std::make_shared<world::WorldCache>());
  app->states.manage(std::make_shared<commands::AudioCache>());
  app->states.manage(std::make_shared<commands::MovieCache>());
  app->states.manage(std::make_shared<commands::Render3dCache>());
  app->states.manage(std::make_shared<redux::Launcher>());
  app->states.manage(std::make_shared<redux::EmuConnection>());
  // The agents' tools that run these commands' bodies.
  commands::register_dialogue_tools();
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

void register_all_commands(dispatch::CommandTable& table) {
  commands::register_audio_commands(table);
  commands::register_base_fetch_commands(table);
  commands::register_bases_commands(table);
  commands::register_build_commands(table);
  commands::register_catalogue_commands(table);
  commands::register_chars_commands(table);
  commands::register_disc_commands(table);
  commands::register_edits_commands(table);
  commands::register_emu_commands(table);
  commands::edits::register_layer_commands(table);
  commands::edits::register_journal_commands(table);
  commands::edits::register_chunk_import_commands(table);
  commands::edits::register_variant_commands(table);
  commands::register_door_commands(table);
  commands::register_new_area_commands(table);
  commands::register_pack_record_commands(table);
  commands::register_spot_commands(table);
  commands::register_blank_commands(table);
  commands::register_events_commands(table);
  commands::register_files_commands(table);
  commands::register_gamedata_commands(table);
  commands::register_house_inside_commands(table);
  commands::register_inproc_commands(table);
  commands::register_house_commands(table);
  commands::register_kit_commands(table);
  commands::register_kit_run_commands(table);
  commands::register_movie_commands(table);
  commands::register_npc_commands(table);
  commands::register_packs_commands(table);
  commands::register_patcher_commands(table);
  commands::register_render3d_commands(table);
  commands::register_saves_commands(table);
  commands::register_scene_commands(table);
  commands::register_sounds_commands(table);
  commands::register_music_commands(table);
  commands::register_story_commands(table);
  commands::register_text_commands(table);
  commands::register_textures_commands(table);
  commands::register_anim_commands(table);
  commands::register_model_commands(table);
  commands::register_trash_commands(table);
  commands::register_updates_commands(table);
  commands::register_walk_commands(table);
  commands::register_start_commands(table);
  commands::register_world_commands(table);
  project::register_project_commands(table);
  settings::register_settings_commands(table);
  dispatch::register_dev_commands(table);
  mcp::register_agents_commands(table);
}

shell::CommandHandler make_command_handler(std::shared_ptr<dispatch::App> app) {
  auto table = std::make_shared<dispatch::CommandTable>();
  register_all_commands(*table);
  return dispatch::make_dispatcher(std::move(table), std::move(app));
}

void run_setup(dispatch::App& app) {
  const settings::Settings loaded = settings::load_settings();
  settings::apply_theme(loaded.theme);
  mcp::start_mcp_from_settings(app);
}

void shut_down(dispatch::App& app) {
  // The emulator the editor launched is asked to quit (killed when it stays).
  if (auto* launcher = app.states.find<redux::Launcher>()) (void)redux::stop_launched_redux(*launcher);
  if (auto* inproc = app.states.find<commands::InProc>()) commands::stop_session(*inproc);
}

}  // namespace tw::editor
