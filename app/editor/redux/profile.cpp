/*
 * Lays out the emulator's folder and fills it before a launch. prepare_redux_profile runs the
 * steps in order: both folders are made private first, then the script is installed, an old
 * bootstrap.lua is dropped, and pcsx.json is rewritten from its former text. Both files are
 * written by replace_in_folder, and system error codes travel up until prepare_redux_profile turns
 * them into one message.
 */
#include "editor/redux/profile.hpp"

#include <fmt/format.h>

#include "editor/platform/folders.hpp"
#include "editor/shell/app_info.hpp"
#include "tw-core/json/value.hpp"
#include "tw-core/platform/beneath.hpp"
#include "tw-core/platform/capped_read.hpp"

namespace tw::editor::redux {

namespace {

namespace fsys = std::filesystem;

// pcsx.json and the script are small; a larger file is taken as unreadable.
constexpr std::uint64_t kProfileFileCap = 16 * 1024 * 1024;

// Makes the folder (and its missing ancestors) and keeps it private to the
// user; a symbolic link in its place is refused.
std::expected<void, std::error_code> make_private_folder(const fsys::path& folder) {
  std::error_code ec;
  fsys::create_directories(folder, ec);
  if (ec) return std::unexpected(ec);
  // The status is that of the name itself, not of what a link points to, so a link to a folder
  // fails the directory test below.
  const auto kind = fsys::symlink_status(folder, ec);
  if (ec) return std::unexpected(ec);
  if (!fsys::is_directory(kind)) return std::unexpected(std::make_error_code(std::errc::not_a_directory));
  // Set on a folder that already existed too: one left at 0777 comes out at 0700. Ancestors made
  // on the way keep their default mode.
  fsys::permissions(folder, fsys::perms::owner_all, fsys::perm_options::replace, ec);
  if (ec) return std::unexpected(ec);
  return {};
}

// Replaces `name` in `folder` through `name` + ".tw-tmp", made afresh.
std::expected<void, std::error_code> replace_in_folder(const fsys::path& folder, const std::string& name,
                                                       std::string_view text) {
  // A temporary left by an interrupted run is removed first; the result is ignored, as there is
  // usually none.
  const std::string temp = name + ".tw-tmp";
  (void)core::platform::remove_file_beneath(folder, temp);
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  auto replaced = core::platform::replace_file_beneath(folder, name, temp, bytes);
  if (!replaced) return std::unexpected(replaced.error().error);
  return {};
}

// Gives the object under the key, putting an empty one in place of a missing member or one of
// another type, so "emulator":[true] becomes {}. The reference points into the parent, so finish
// the parent's own inserts before taking it, as pcsx_settings_text does with Debug.
core::json::Object& member_object(core::json::Object& parent, std::string_view key) {
  core::json::Value* member = parent.find(key);
  if (member == nullptr || member->as_object() == nullptr) {
    member = &parent.insert_or_assign(std::string(key), core::json::Object{});
  }
  return *member->as_object();
}

}  // namespace

ReduxProfilePaths redux_profile_paths(const fsys::path& emu_folder) {
  const fsys::path profile = emu_folder / "profile";
  // The values follow the order of the struct's fields. All are paths, so two swapped by mistake
  // would still compile.
  return {profile,
          emu_folder / "tarnwick-redux.lua",
          profile / "card1.mcd",
          profile / "card2.mcd",
          profile / "redux-output.log",
          profile / "redux.log"};
}

core::CommandResult<fsys::path> emu_dir() {
  auto folder = platform::app_data_folder(kAppIdentifier);
  if (!folder) return std::unexpected(core::CommandError{"APP_DATA_DIR", folder.error()});
  return *folder / "emu";
}

std::expected<void, std::error_code> install_redux_script(const fsys::path& script) {
  // A script that can't be read, for whatever reason, is treated like one that differs and is
  // written again.
  if (auto current = core::platform::read_file_capped(script, kProfileFileCap)) {
    // Returning here leaves the folder's permissions as they are; prepare_redux_profile sets them
    // itself beforehand.
    if (std::string_view(reinterpret_cast<const char*>(current->data()), current->size()) == kReduxScript) return {};
  }
  if (auto made = make_private_folder(script.parent_path()); !made) return made;
  return replace_in_folder(script.parent_path(), script.filename().string(), kReduxScript);
}

std::string pcsx_settings_text(std::optional<std::string_view> old_text) {
  core::json::Object document;
  if (old_text) {
    if (auto parsed = core::json::parse(*old_text); parsed && parsed->as_object() != nullptr) {
      document = std::move(*parsed->as_object());
    }
  }
  core::json::Object& emulator = member_object(document, "emulator");
  emulator.insert_or_assign("8Megs", false);
  emulator.insert_or_assign("ShownAutoUpdateConfig", true);
  emulator.insert_or_assign("AutoUpdate", false);
  core::json::Object& debug = member_object(emulator, "Debug");
  debug.insert_or_assign("WebServer", true);
  debug.insert_or_assign("WebServerBindAddress", "127.0.0.1");
  return core::json::to_pretty_text(core::json::Value(std::move(document)));
}

std::expected<void, std::string> prepare_redux_profile(const ReduxProfilePaths& paths) {
  const auto failed = [&](const std::error_code& ec) {
    return std::unexpected(
        fmt::format("Couldn't prepare the Redux profile in {}: {}", paths.profile.string(), ec.message()));
  };
  // The outer folder comes first: made only as an ancestor of the profile, it would get the
  // default permissions.
  if (auto made = make_private_folder(paths.script.parent_path()); !made) return failed(made.error());
  if (auto made = make_private_folder(paths.profile); !made) return failed(made.error());
  if (auto installed = install_redux_script(paths.script); !installed) return failed(installed.error());
  // A bootstrap.lua that is missing or can't be removed doesn't stop the launch.
  std::error_code ignored;
  fsys::remove(paths.script.parent_path() / "bootstrap.lua", ignored);

  std::optional<std::string> old_text;
  // When the read fails, old_text stays empty and the settings start from an empty document.
  if (auto read = core::platform::read_file_beneath(paths.profile, "pcsx.json", kProfileFileCap)) {
    old_text.emplace(read->begin(), read->end());
  }
  if (auto written = replace_in_folder(paths.profile, "pcsx.json", pcsx_settings_text(old_text)); !written) {
    return failed(written.error());
  }
  return {};
}

}  // namespace tw::editor::redux
