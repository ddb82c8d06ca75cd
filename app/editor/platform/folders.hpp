#pragma once
// Per-user folders the editor keeps its data in and offers to the user.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tw::editor::platform {

// The editor's per-user application-data folder: the system's location for
// application data joined with the application identifier. The folder is not
// created. A failure carries the platform's reason.
std::expected<std::filesystem::path, std::string> app_data_folder(std::string_view app_identifier);

// The user's documents folder, or the platform's reason why there is none.
std::expected<std::filesystem::path, std::string> documents_folder();

}  // namespace tw::editor::platform
