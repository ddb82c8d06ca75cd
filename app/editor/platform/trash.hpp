#pragma once
// Moving a file or folder to the desktop's trash in the freedesktop.org
// layout: the item goes into "files" of the user's
// trash ($XDG_DATA_HOME/Trash, else ~/.local/share/Trash) beside a
// ".trashinfo" record in "info" holding its original path and the time, so
// the file manager can put it back.

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>

namespace tw::editor::platform {

// The user's trash folder from the environment's XDG_DATA_HOME and HOME;
// empty when neither names an absolute folder.
std::filesystem::path home_trash_folder();

// Moves `item` (an absolute path) into the trash at `trash` and answers the
// name it has there. Nothing is copied: an item on another file system than
// the trash is refused with the reason, and so is an item that is missing or
// a link. A failure leaves the item where it was and no record behind.
std::expected<std::string, std::string> move_to_trash(const std::filesystem::path& item,
                                                       const std::filesystem::path& trash,
                                                       std::chrono::system_clock::time_point when);

// The ".trashinfo" text for `original` deleted at `when` (local time):
// the path percent-encoded except for unreserved characters and "/".
std::string trash_info_text(const std::filesystem::path& original, std::chrono::system_clock::time_point when);

}  // namespace tw::editor::platform
