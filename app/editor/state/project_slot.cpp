// The open project is held by a pointer to a type the state's header only
// declares; it is destroyed here, where the project store's definition is seen.

#include "editor/state/app_state.hpp"
#include "tw-core/project/project.hpp"

namespace tw::editor::state {

void ProjectDeleter::operator()(core::project::Project* project) const noexcept { delete project; }

}  // namespace tw::editor::state
