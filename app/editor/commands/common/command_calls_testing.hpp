#pragma once
// What the command tests do over and over: one call through the command
// handler, answered or not, and a file put into the state's overlay.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "editor/commands/startup.hpp"
#include "editor/dispatch/app.hpp"
#include "editor/dispatch/test_link.hpp"
#include "editor/project/project_store.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/bytes/bytes.hpp"

namespace tw::editor::commands::testing {

// The answer of one call (empty when none came within a minute).
inline dispatch::testing::Answer call_command(const shell::CommandHandler& handler, const std::string& command,
                                              std::string args) {
  auto link = std::make_shared<dispatch::testing::TestLink>();
  EXPECT_TRUE(handler(dispatch::testing::json_call(link, command, std::move(args)), shell::Responder(link, 1)));
  auto a = link->wait(1);
  EXPECT_TRUE(a.has_value()) << command << " was not answered";
  return a.value_or(dispatch::testing::Answer{});
}

// A command handler as the pages reach it, on `from`'s disc and project,
// which move over to its state.
struct PageClient {
  std::shared_ptr<dispatch::App> editor;
  state::AppState* state = nullptr;
  shell::CommandHandler handler;
};
inline PageClient page_client_from(state::AppState& from) {
  PageClient client;
  client.editor = make_app({});
  client.state = &*client.editor->states.find<state::AppState>();
  client.state->set_disc(from.current_disc());
  *client.state->project().lock() = std::move(*from.project().lock());
  EXPECT_TRUE(project::reload_overlay(*client.state));
  client.handler = make_command_handler(client.editor);
  return client;
}

// Serves `bytes` as the file `id` from the overlay, as a staging does.
inline void put_in_overlay(state::AppState& app, const std::string& id, core::Bytes bytes) {
  state::Overlay files = app.overlay_file_source()->files;
  files[id] = std::make_shared<const core::Bytes>(std::move(bytes));
  app.replace_overlay(std::move(files));
}

}  // namespace tw::editor::commands::testing
