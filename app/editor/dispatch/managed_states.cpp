/*
 * Stops the program with std::abort, so ManagedStates::manage never goes on to store a second
 * object of a type.
 */
#include "editor/dispatch/managed_states.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tw::editor::dispatch {

void state_registered_twice(std::string_view type) {
  const std::string line = "state " + std::string(type) + " is registered twice\n";
  std::fputs(line.c_str(), stderr);
  std::abort();
}

}  // namespace tw::editor::dispatch
