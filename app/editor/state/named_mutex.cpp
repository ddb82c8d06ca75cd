/*
 * Writes the lock's name and flushes it before aborting, since abort need not flush open streams.
 */
#include "editor/state/named_mutex.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tw::editor::state {

void lock_poisoned(std::string_view name) {
  const std::string line = "lock poisoned: " + std::string(name) + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  std::abort();
}

}  // namespace tw::editor::state
