#pragma once
// The one check every command that writes a path the user names goes
// through: file exports and extractions, patch outputs, build folders,
// memory cards, and every export to come. A user's path may name anything,
// so before a byte is written it must be
//   - a full path without a NUL character;
//   - a regular file or nothing yet (never a folder, a pipe, a device or a
//     socket); a symbolic link stands for the file it names, which is what
//     gets written, after the same checks (the link itself stays);
//   - none of the files the editor holds: the open disc image and any cue
//     sheet naming it, the retail disc under a mounted base and the base's
//     folder, the open project's folder and everything in it, and anything
//     inside any other project folder on the way from the file to the root;
//     compared by the file system's identity (device and inode) as well as by
//     path, so another spelling, a link or a hard link finds them too;
//   - none of the files the command itself reads (OutputRefusals::inputs),
//     found the same way: by identity when the output is there already, else
//     by where the file system would put both paths, folders resolved.
// A refusal is one sentence that names the user's path as given.
//
// What the guard lets through is a CheckedOutputPath (a file) or a
// CheckedOutputFolder, which nothing else can make: the writers of
// user-named paths take those, so a path the user typed can't reach them
// without the check.
//
//   auto out = state::check_output_path(app, user_path, {"FILES_OVERWRITE"});
//   if (!out) return std::unexpected(out.error());
//   write_output_file(*out, bytes);

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/state/app_state.hpp"
#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/platform/file_identity.hpp"

namespace tw::editor::state {

// A file a command reads: the path as the user gave it and what it is to the
// command, as the end of a sentence ("the patch being applied").
struct CommandInput {
  std::string_view path;
  std::string_view what;
};

// How a command words its refusals: the code they all carry and, where the
// command has a fixed sentence for a target that is a disc image in use (the
// open image, the retail disc under a base), that sentence. `inputs` are the
// files the command reads, which no output of it may be: such an output is
// refused with `code` and "choose another file: {path} is {what}", or with
// `input_code` and `input_sentence` where the command has its own.
struct OutputRefusals {
  std::string_view code;
  std::string_view image_sentence = {};  // empty: the guard's own sentence
  std::span<const CommandInput> inputs = {};
  std::string_view input_code = {};      // empty: `code`
  std::string_view input_sentence = {};  // empty: the guard's own sentence
};

class OutputGuard;

// A file the guard found free to write: the path as given, or for a symbolic
// link the file it names.
class CheckedOutputPath {
 public:
  const std::filesystem::path& path() const { return path_; }
  std::string string() const { return path_.string(); }
  friend bool operator==(const CheckedOutputPath&, const CheckedOutputPath&) = default;

 private:
  friend class OutputGuard;
  explicit CheckedOutputPath(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

// A folder the guard found free for outputs, as the file system resolves it.
class CheckedOutputFolder {
 public:
  const std::filesystem::path& path() const { return path_; }
  std::string string() const { return path_.string(); }

 private:
  friend class OutputGuard;
  explicit CheckedOutputFolder(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

// The code of refusals for commands that have none of their own.
inline constexpr std::string_view kOutputRefused = "OUTPUT_REFUSED";

// What no output may replace, taken from the state once; then any number of
// paths are checked against it, from any thread (an extraction's writers).
class OutputGuard {
 public:
  explicit OutputGuard(AppState& app);

  // The file to write for `user_path`: the path as given, or for a symbolic
  // link the file it names. Refused as described at the top of this file.
  core::CommandResult<CheckedOutputPath> check_file(std::string_view user_path,
                                                    const OutputRefusals& refusals) const;
  // A folder that outputs go into (made when missing): a full path without
  // NUL, a folder or nothing yet, neither a held folder nor a project folder
  // nor inside one. Answers the folder as the file system resolves it, for
  // check_file_in.
  core::CommandResult<CheckedOutputFolder> check_folder(std::string_view user_path,
                                                      const OutputRefusals& refusals) const;
  // As check_file, for a file inside `folder`, a folder check_folder
  // answered: the folders from `folder` up are not gone through again, only
  // those below it (and all of them for a file a link leads elsewhere).
  core::CommandResult<CheckedOutputPath> check_file_in(const CheckedOutputFolder& folder, std::string_view user_path,
                                                       const OutputRefusals& refusals) const;

 private:
  struct Held {
    core::platform::FileId id;
    std::string what;  // "the open disc image", ...
    bool image = false;
  };
  const Held* held_file(const std::filesystem::path& path) const;
  // How `folder` or a folder above it is held (a held folder or a project
  // folder), as the end of a refusal: "is {what}" for `folder` itself when
  // it is the target, else "is inside {what}"; none when nothing holds it.
  // The walk up ends before `checked`, a folder already found free.
  std::optional<std::string> holder_of(const std::filesystem::path& folder, bool folder_is_target,
                                       const std::filesystem::path& checked = {}) const;
  core::CommandResult<CheckedOutputPath> check_target(std::string_view user_path, const OutputRefusals& refusals,
                                                          const std::filesystem::path& checked) const;

  std::vector<Held> files_;
  std::vector<Held> folders_;
};

core::CommandResult<CheckedOutputPath> check_output_path(AppState& app, std::string_view user_path,
                                                         const OutputRefusals& refusals);
core::CommandResult<CheckedOutputFolder> check_output_folder(AppState& app, std::string_view user_path,
                                                             const OutputRefusals& refusals);

// Writes `bytes` whole to a checked file, through a temporary file renamed
// over it (write_file_atomic).
core::Result<void> write_output_file(const CheckedOutputPath& file, core::ByteSpan bytes);

}  // namespace tw::editor::state
