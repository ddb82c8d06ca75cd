#pragma once

// Forward declaration of the open project, for headers that only hold it by
// pointer (the editor state).
namespace tw::core::project {
struct Project;
}  // namespace tw::core::project
