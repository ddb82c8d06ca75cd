#pragma once
// The running editor as commands see it: the managed states, the async
// runtime and the events every window receives.

#include "editor/dispatch/managed_states.hpp"
#include "editor/dispatch/runtime.hpp"
#include "editor/shell/ipc.hpp"

namespace tw::editor::dispatch {

struct App {
  ManagedStates states;
  Runtime runtime;
  shell::EventSink events;
};

}  // namespace tw::editor::dispatch
