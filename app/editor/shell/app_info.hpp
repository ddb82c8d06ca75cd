#pragma once
// The editor's fixed application configuration.

#include <string_view>

namespace tw::editor {

inline constexpr std::string_view kProductName = "Tarnwick";
inline constexpr std::string_view kVersion = "0.1.27";
// Names the per-user application-data folder (~/.local/share/com.tarnwick.editor).
inline constexpr std::string_view kAppIdentifier = "com.tarnwick.editor";
inline constexpr std::string_view kMainWindowLabel = "main";

}  // namespace tw::editor
