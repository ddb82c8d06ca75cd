/*
 * Checks the assembled editor from outside: the full command table, the sequence of managed
 * states, the answer to an unknown command, and the start of the agent server from saved settings.
 * The first two compare complete lists, so an addition in startup.cpp fails here until it is
 * entered. The last test runs the set-up step twice under a private home, first with nothing saved
 * and then with agents switched on, and connects to the port to see that the server really
 * listens.
 */
#include "editor/commands/startup.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "editor/commands/audio/audio.hpp"
#include "editor/commands/scripts/events.hpp"
#include "editor/commands/gamedata/gamedata.hpp"
#include "editor/commands/play/inproc.hpp"
#include "editor/commands/audio/movies.hpp"
#include "editor/commands/models/render3d.hpp"
#include "editor/commands/story/story_tools.hpp"
#include "editor/dispatch/test_link.hpp"
#include "editor/mcp/lifecycle.hpp"
#include "editor/mcp/state.hpp"
#include "editor/platform/loopback_socket.hpp"
#include "editor/redux/records.hpp"
#include "editor/settings/settings.hpp"
#include "editor/state/app_state.hpp"
#include "editor/state/files_jobs.hpp"
#include "editor/world/world_cache.hpp"
#include "tw-core/testing/scoped_home.hpp"

namespace tw::editor {
namespace {

// Every command registered so far, with its mode. A new area adds its rows here.
TEST(StartupTest, PinsTheRegisteredCommands) {
  // No App is needed for this: registering only fills the table, and no command is run.
  dispatch::CommandTable table;
  register_all_commands(table);
  std::vector<std::string> rows;
  // The mode becomes part of the row, so a command that changes between async and the other mode
  // fails the test even though its name stays. For example, emu_push is Async and gives "emu_push
  // async", while dev_log gives just "dev_log".
  for (const auto& e : table.entries()) rows.push_back(e.name + (e.mode == dispatch::Mode::Async ? " async" : ""));
  // The comparison depends on order. Rows run from shorter names to longer ones and alphabetically
  // within one length, with the " async" ending not counted: dev_log (7 letters) comes before
  // boot_get (8), and boot_get before boot_set. A new row therefore goes to the place its name
  // gives it, not to the end and not next to its area. On a mismatch the whole actual list is
  // printed, which shows where the row belongs.
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "dev_log",
                      "fs_read",
                      "boot_get",
                      "boot_set",
                      "data_set",
                      "dev_peek",
                      "emu_push async",
                      "emu_stop async",
                      "emu_warp async",
                      "fs_table",
                      "iso_root",
                      "kit_land",
                      "npc_pack",
                      "tim_info",
                      "tim_rgba",
                      "asset_toy",
                      "build_run async",
                      "data_toys",
                      "disc_open async",
                      "emu_flags async",
                      "emu_setup async",
                      "kit_scene",
                      "kit_stock",
                      "sound_add async",
                      "start_get",
                      "start_set",
                      "anim_field",
                      "audio_bank async",
                      "base_mount async",
                      "base_state async",
                      "build_list",
                      "build_plan",
                      "chars_free",
                      "data_enemy",
                      "data_items",
                      "data_shops",
                      "disc_close",
                      "emu_launch async",
                      "emu_status async",
                      "inproc_ack",
                      "inproc_pad",
                      "kit_ground",
                      "kit_pieces",
                      "kit_sculpt",
                      "music_list",
                      "npc_models async",
                      "npc_script", "pack_apply async", "pack_fetch async", "packs_list",
                      "scene_play async",
                      "sound_list",
                      "world_mesh",
                      "audio_banks async",
                      "base_cancel",
                      "blank_apply",
                      "chars_bring",
                      "chars_state",
                      "data_growth",
                      "emu_connect async",
                      "events_pack",
                      "flags_index async",
                      "inproc_pads",
                      "inproc_stop async",
                      "inproc_sync async",
                      "inproc_walk async",
                      "inproc_warp async",
                      "kit_harvest",
                      "kit_prefabs",
                      "movie_audio async",
                      "movie_frame async",
                      "movies_list async", "pack_remove",
                      "patch_apply async", "play_as_set async",
                      "story_graph async",
                      "text_glyphs",
                      "variant_new",
                      "world_chunk",
                      "world_index async",
                      "audio_sample async",
                      "base_current",
                      "base_inspect",
                      "blank_status",
                      "boot_pack_of",
                      "build_cancel",
                      "chars_remove",
                      "data_enemies",
                      "disc_summary",
                      "emu_set_path async",
                      "events_packs async",
                      "files_cancel",
                      "files_export async",
                      "files_reveal async",
                      "house_styles",
                      "inproc_audio async",
                      "inproc_flags async",
                      "inproc_input",
                      "inproc_pause async",
                      "inproc_press async",
                      "inproc_reset async",
                      "inproc_start async",
                      "model_import",
                      "movie_export async",
                      "music_import async",
                      "music_remove",
                      "npc_dialogue",
                      "patch_source",
                      "project_file",
                      "project_open",
                      "render3d_toy async",
                      "scene_create",
                      "scene_delete",
                      "settings_get",
                      "sound_remove",
                      "sound_rename",
                      "update_check async",
                      "variant_flag",
                      "variants_get",
                      "world_layers",
                      "world_roster async",
                      "agents_status",
                      "base_download async",
                      "blank_restore",
                      "chars_sources async",
                      "edits_terrain",
                      "emu_redux_lua async",
                      "files_replace async",
                      "house_designs",
                      "house_presets",
                      "inproc_script async",
                      "inproc_states async",
                      "inproc_status async",
                      "kit_object_at",
                      "kit_stock_add",
                      "movie_replace async",
                      "music_preview",
                      "patch_inspect async",
                      "project_trash async",
                      "scene_catalog async",
                      "update_status",
                      "world_topdown async",
                      "anim_sequences",
                      "edits_new_area",
                      "edits_spot_add",
                      "emu_disconnect",
                      "emu_screenshot async",
                      "inproc_reenter async",
                      "kit_group_save",
                      "kit_piece_cuts",
                      "kit_place_cost async",
                      "project_create",
                      "project_recent",
                      "project_revert",
                      "render3d_actor async",
                      "render3d_chunk async",
                      "render3d_model async",
                      "render3d_poses async",
                      "save_card_read",
                      "scene_ui_image",
                      "tex_export_png",
                      "tex_import_png",
                      "text_box_frame",
                      "update_install async",
                      "variant_remove",
                      "world_contents async",
                      "world_overview async",
                      "world_triggers async",
                      "bases_catalogue async",
                      "data_encounters",
                      "edits_actor_add async",
                      "edits_chunk_kit",
                      "edits_door_link",
                      "edits_pack_step",
                      "edits_tim_color",
                      "emu_image_check async",
                      "house_draft_get",
                      "house_draft_put",
                      "house_interiors async",
                      "inproc_flag_set async",
                      "inproc_remaster async",
                      "inproc_run_page async",
                      "inproc_walk_end async",
                      "kit_build_house",
                      "kit_piece_moves",
                      "kit_stock_thumb async",
                      "project_current",
                      "project_recover",
                      "save_card_write",
                      "scene_retrigger",
                      "world_chunk_tim",
                      "world_interiors async",
                      "world_new_areas",
                      "world_walk_path async",
                      "agents_configure",
                      "audio_export_wav async",
                      "bases_downloaded async",
                      "chars_bring_file",
                      "edits_text_stage",
                      "edits_text_state",
                      "house_design_get",
                      "house_yard_props async",
                      "inproc_input_set",
                      "inproc_view_open",
                      "kit_prefab_shape",
                      "kit_prefab_thumb",
                      "model_export_obj async",
                      "pack_flyover_set",
                      "project_manifest",
                      "project_set_base",
                      "project_snapshot",
                      "save_card_export",
                      "world_stand_spot async",
                      "anim_export_poses",
                      "anim_import_poses",
                      "anim_set_sequence",
                      "audio_import_midi async",
                      "edits_door_remove",
                      "edits_door_unlink",
                      "edits_enemy_stage",
                      "edits_place_stage",
                      "files_extract_all async",
                      "house_camera_mesh async",
                      "house_design_save async",
                      "inproc_load_state async",
                      "inproc_screenshot async",
                      "inproc_state_load async",
                      "inproc_state_save async",
                      "inproc_view_close",
                      "project_catalogue",
                      "audio_write_export async",
                      "edit_journal_clear",
                      "edits_actor_remove",
                      "edits_chunk_import",
                      "edits_chunk_layers",
                      "edits_chunk_pieces",
                      "edits_ladder_stage",
                      "edits_script_check",
                      "edits_script_stage",
                      "house_camera_sight async",
                      "house_design_check async",
                      "house_prop_preview",
                      "kit_prefab_preview",
                      "project_clear_base",
                      "project_mount_base async",
                      "project_stage_file",
                      "render3d_character async",
                      "render3d_overworld async",
                      "scene_project_list",
                      "settings_set_theme",
                      "world_chunk_export async",
                      "world_pack_budgets async",
                      "edit_journal_append",
                      "edits_door_retarget",
                      "edits_remove_actors",
                      "edits_script_source",
                      "edits_trigger_stage",
                      "emu_load_base_state async",
                      "files_replace_check async",
                      "house_design_delete",
                      "house_design_export",
                      "house_design_import async",
                      "house_room_template",
                      "inproc_boot_village async",
                      "kit_ground_swatches",
                      "project_default_dir",
                      "world_baked_heights async",
                      "world_chunk_changes",
                      "audio_replace_sample async",
                      "base_download_cancel",
                      "base_open_downloaded async",
                      "edit_journal_pending",
                      "house_design_preview async",
                      "house_finish_preview async",
                      "house_inside_preview async",
                      "inproc_remaster_show",
                      "movie_replace_cancel",
                      "render3d_actor_poses async",
                      "render3d_model_poses async",
                      "settings_window_dark",
                      "agents_clear_activity",
                      "inproc_gamepad_report",
                      "project_catalogue_set",
                      "update_set_auto_check",
                      "house_inside_catalogue",
                      "inproc_gamepad_capture async",
                      "project_catalogue_base",
                      "edits_script_check_tree",
                      "edits_script_stage_tree",})) << "registered in this order: " << fmt::format("{}", fmt::join(rows, " | "));
}

// Compares types and their sequence together, so swapping two manage calls in make_app fails as
// surely as leaving one out. The sequence starts at AppState, whose disc and project hooks act on
// InProc, and ends with the two emulator states.
TEST(StartupTest, RegistersTheManagedStatesInOrder) {
  // An empty event sink is enough here, because make_app only stores it and copies it into the
  // hooks, and this test changes neither disc nor project.
  auto app = make_app({});
  EXPECT_EQ(app->states.types(),
            (std::vector<std::type_index>{typeid(state::AppState), typeid(commands::GameDataCache),
                                          typeid(commands::EventsCache), typeid(commands::StoryCache),
                                          typeid(state::FilesJobs), typeid(mcp::McpState),
                                          typeid(commands::InProc),
                                          typeid(world::WorldCache), typeid(commands::AudioCache),
                                          typeid(commands::MovieCache), typeid(commands::Render3dCache),
                                          typeid(redux::Launcher), typeid(redux::EmuConnection)}));
}

// An unknown name must be turned down by the handler's return value alone. The handler gets a
// freshly made app that nobody else holds, so it also has to keep that app alive for the call.
TEST(StartupTest, CommandsOfLaterAreasAreNotFound) {
  auto handler = make_command_handler(make_app({}));
  auto link = std::make_shared<dispatch::testing::TestLink>();
  // One letter away from movies_list, which is registered, so this also shows that names must
  // match exactly.
  for (const char* name : {"movie_list"}) {
    // The 1 given to the Responder is the same number that answer_count asks about below. It ties
    // the two checks together: the call is reported as not handled, and nothing was answered under
    // that number.
    EXPECT_FALSE(handler(dispatch::testing::json_call(link, name, "{}"), shell::Responder(link, 1))) << name;
  }
  // Without this check, a handler that returned false but had already sent an answer would pass.
  EXPECT_EQ(link->answer_count(1), 0u);
}

// Points the settings at a fresh home for one test and back after it.
class SetUpStep : public ::testing::Test {
 private:
  // Never used by name: its lifetime does the work. GoogleTest builds a new fixture object for
  // each test, so the home is switched before the body runs and restored after the body's own
  // variables are gone. The test below saves settings, which would otherwise land in the settings
  // of whoever runs it.
  core::testing::ScopedHome home_;
};

// Gives the port of the app's agent server, or nullopt when none is running. The App must have an
// McpState registered, as one from make_app does, because the result of find is used without a
// null check.
std::optional<std::uint16_t> running_port(dispatch::App& app) {
  // The lock is held until the function returns, so the server can't be replaced between the test
  // for one and the reading of its port. The port leaves as a plain copy and stays valid
  // afterwards.
  auto server = app.states.find<mcp::McpState>()->server.lock();
  return *server ? std::optional<std::uint16_t>((*server)->port) : std::nullopt;
}

// Goes through both outcomes in one home, and the order matters: the case without a settings file
// has to run before update_settings writes one.
TEST_F(SetUpStep, StartsTheAgentServerOnlyWhenTheSavedSettingsSaySo) {
  // No settings file: agents are off.
  auto fresh = make_app({});
  run_setup(*fresh);
  // run_setup returns nothing, so whether a server was started can only be seen in the state it
  // leaves behind.
  EXPECT_EQ(running_port(*fresh), std::nullopt);

  // Port 0 asks the system to pick a free port. The settings need a definite number, so the test
  // opens a listener, notes the port it was given and saves that one, which avoids a fixed number
  // that might be taken on some machine.
  auto probe = platform::listen_loopback(0);
  ASSERT_TRUE(probe.has_value());
  const std::uint16_t port = probe->port;
  // The probe has to let go of the port before run_setup. While it still listened there, the
  // server couldn't take the port, and the checks below would find an error where they expect
  // none.
  platform::close_socket(probe->fd);
  // The values are what the checks below look for: agents on, the probed port, and no edits
  // allowed. The ASSERT ends the test if saving fails, since the rest would then only examine an
  // app without saved settings.
  ASSERT_TRUE(settings::update_settings([&](settings::Settings& s) { s.agents = {true, port, false}; }).has_value());

  // A second app rather than `fresh`, so that nothing from the first set-up can carry over and the
  // saved file is what starts the server.
  auto app = make_app({});
  run_setup(*app);
  mcp::McpState& state = *app->states.find<mcp::McpState>();
  // Holds only when a server is running and its port is the saved one; a nullopt doesn't equal any
  // port.
  EXPECT_EQ(running_port(*app), port);
  // Shows that the third saved value reaches the live state, and that a running server doesn't by
  // itself mean agents may edit.
  EXPECT_FALSE(state.allow_edits.load());
  // A failed start doesn't stop run_setup; it is kept as text in the state. This check therefore
  // tells a server that started properly from one that left an error behind.
  EXPECT_FALSE(state.error.lock()->has_value());
  // A recorded port alone doesn't prove that anything listens, so the test opens a real
  // connection. The 60 seconds are an upper limit for a slow machine; a working server is reached
  // well before that.
  auto client = platform::connect_loopback(port, std::chrono::seconds(60));
  EXPECT_TRUE(client.has_value());
  // The check above is an EXPECT, so a failed connection doesn't end the test and the server below
  // is still stopped. The socket is closed only if there is one.
  if (client) platform::close_socket(*client);
  // shut_down has no step for the agent server, so the test stops it directly. It does so while
  // `app` still owns the state, before the locals and then the temporary home are torn down.
  mcp::mcp_server_stop(state);
}

}  // namespace
}  // namespace tw::editor
