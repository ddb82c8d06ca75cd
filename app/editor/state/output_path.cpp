#include "editor/state/output_path.hpp"

#include <optional>
#include <system_error>
#include <utility>

#include "editor/state/mounted_base.hpp"
#include "tw-core/disc/image.hpp"
#include "tw-core/disc/utf8.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/project/project.hpp"

namespace tw::editor::state {

namespace {

namespace fs = std::filesystem;
using core::CommandError;

// Links followed at one path before it counts as a loop (the kernel's own limit).
constexpr int kMaxLinkHops = 40;

// The user's text as one line of a sentence: ill-formed UTF-8 replaced, a
// NUL shown as the symbol for it.
std::string shown(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\0') {
      out += "\xE2\x90\x80";  // U+2400
    } else {
      out.push_back(c);
    }
  }
  return core::disc::utf8_lossy(core::ByteSpan(reinterpret_cast<const std::uint8_t*>(out.data()), out.size()));
}

std::unexpected<CommandError> refuse(const OutputRefusals& refusals, std::string_view noun, std::string_view user_path,
                                     std::string_view why) {
  return std::unexpected(CommandError{std::string(refusals.code),
                                      "choose another " + std::string(noun) + ": " + shown(user_path) + " " +
                                          std::string(why)});
}

// The path a chain of symbolic links at `path` itself ends at (the folders
// above are left as they are); none for a loop or a link that can't be read.
std::optional<fs::path> follow_links(fs::path path) {
  for (int hops = 0; hops < kMaxLinkHops; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
    fs::path to = fs::read_symlink(path, ec);
    if (ec) return std::nullopt;
    path = to.is_absolute() ? to : path.parent_path() / to;
  }
  return std::nullopt;
}

// The path the user named with the links at it followed; refused when it
// holds a NUL, is not a full path or its links go round in a loop.
core::CommandResult<fs::path> followed_user_path(std::string_view user_path, const OutputRefusals& refusals,
                                                 std::string_view noun) {
  if (user_path.find('\0') != std::string_view::npos) return refuse(refusals, noun, user_path, "holds a NUL character");
  const fs::path given(user_path);
  if (!given.is_absolute()) return refuse(refusals, noun, user_path, "is not a full path");
  const auto followed = follow_links(given);
  if (!followed) {
    return refuse(refusals, noun, user_path, "is a symbolic link that never reaches a " + std::string(noun));
  }
  return *followed;
}

// Where the file system puts `path`: the folders above it resolved through
// their links as far as they exist.
fs::path landing_place(const fs::path& path) {
  std::error_code ec;
  fs::path folder = fs::weakly_canonical(path.parent_path(), ec);
  if (ec) folder = path.parent_path().lexically_normal();
  return folder / path.filename();
}

bool is_cue_name(const fs::path& path) {
  std::string ext = path.extension().string();
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext == ".cue";
}

// Whether the file to write, `target` (its links followed), is the file the
// command reads at `input`: the same file when `target` is there, else the
// same place once the folders above both are resolved.
bool is_command_input(const fs::path& target, bool target_exists, std::string_view input) {
  if (input.empty() || input.find('\0') != std::string_view::npos) return false;
  if (target_exists) return core::platform::is_same_file(target, fs::path(input));
  const auto followed = follow_links(fs::path(input));
  return followed && landing_place(target) == landing_place(*followed);
}

// Why the file `target` can't be made where it is, as the end of a sentence
// about the path: a folder above it that is a file (or anything else but a
// folder), or, when `whole` (the folders are the user's and nothing makes
// them), a folder that isn't there.
std::optional<std::string> folder_problem(const fs::path& target, bool whole) {
  const fs::path parent = target.parent_path();
  for (fs::path at = parent;; at = at.parent_path()) {
    std::error_code ec;
    const fs::file_status st = fs::status(at, ec);
    if (fs::is_directory(st)) {
      if (whole && at != parent) return "is in " + shown(parent.native()) + ", a folder that doesn't exist";
      return std::nullopt;
    }
    if (fs::exists(st)) {
      const std::string_view what = fs::is_regular_file(st) ? ", which is a file, not a folder" : ", which is not a folder";
      return "is below " + shown(at.native()) + std::string(what);
    }
    if (!at.has_relative_path()) return std::nullopt;
  }
}

// The project's documents, found by identity wherever a hard link puts them.
constexpr std::string_view kProjectDocuments[] = {"project.json", "local.json", ".lock", "history.jsonl",
                                                  "edits/manifest.json"};

}  // namespace

OutputGuard::OutputGuard(AppState& app) {
  auto keep = [](std::vector<Held>& list, const fs::path& path, std::string what, bool image) {
    if (auto id = core::platform::file_id(path)) list.push_back({*id, std::move(what), image});
  };
  if (const DiscHandle disc = app.current_disc()) keep(files_, disc->image.path(), "the open disc image", true);
  if (const BaseHandle base = app.current_base()) {
    if (base->retail) keep(files_, base->retail->image.path(), "the retail disc under the mounted base", true);
    keep(folders_, fs::path(base->image.image).parent_path(), "the mounted base's folder", false);
  }
  fs::path project;
  {
    auto slot = app.project().lock();
    if (*slot) project = (*slot)->folder;
  }
  if (!project.empty()) {
    keep(folders_, project, "the open project's folder", false);
    for (std::string_view document : kProjectDocuments) {
      keep(files_, project / document, "a file of the open project", false);
    }
  }
}

const OutputGuard::Held* OutputGuard::held_file(const fs::path& path) const {
  const auto id = core::platform::file_id(path);
  if (!id) return nullptr;
  for (const Held& h : files_) {
    if (h.id == *id) return &h;
  }
  return nullptr;
}

std::optional<std::string> OutputGuard::holder_of(const fs::path& folder, bool folder_is_target,
                                                  const fs::path& checked) const {
  fs::path at = folder;
  for (bool first = true;; first = false) {
    if (!checked.empty() && at == checked) return std::nullopt;
    if (const auto id = core::platform::file_id(at)) {
      const std::string where = first && folder_is_target ? "is " : "is inside ";
      for (const Held& h : folders_) {
        if (h.id == *id) return where + h.what;
      }
      if (core::project::is_project_folder(at)) return where + "the project folder " + shown(at.native());
    }
    if (!at.has_relative_path()) return std::nullopt;
    at = at.parent_path();
  }
}

core::CommandResult<CheckedOutputPath> OutputGuard::check_file(std::string_view user_path,
                                                               const OutputRefusals& refusals) const {
  return check_target(user_path, refusals, {});
}

core::CommandResult<CheckedOutputPath> OutputGuard::check_file_in(const CheckedOutputFolder& folder,
                                                                  std::string_view user_path,
                                                                  const OutputRefusals& refusals) const {
  return check_target(user_path, refusals, folder.path());
}

core::CommandResult<CheckedOutputPath> OutputGuard::check_target(std::string_view user_path,
                                                                 const OutputRefusals& refusals,
                                                                 const fs::path& checked) const {
  constexpr std::string_view noun = "file";
  const auto followed = followed_user_path(user_path, refusals, noun);
  if (!followed) return std::unexpected(followed.error());
  const fs::path given(user_path);
  const bool linked = *followed != given;
  const fs::path target = linked ? landing_place(*followed) : given;
  if (!target.has_filename()) return refuse(refusals, noun, user_path, "is a folder");

  std::error_code ec;
  const fs::file_status status = fs::symlink_status(target, ec);
  if (fs::is_directory(status)) return refuse(refusals, noun, user_path, "is a folder");
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    return refuse(refusals, noun, user_path, "is not a regular file");
  }
  // What the system opens at the path, its links followed as it follows
  // them: a link such as /dev/stdout that names a pipe or a terminal by no
  // path of its own.
  const fs::file_status opened = fs::status(given, ec);
  if (fs::is_directory(opened)) return refuse(refusals, noun, user_path, "is a folder");
  if (fs::exists(opened) && !fs::is_regular_file(opened)) {
    return refuse(refusals, noun, user_path, "is not a regular file");
  }
  for (const CommandInput& input : refusals.inputs) {
    if (!is_command_input(target, fs::exists(status), input.path)) continue;
    const std::string_view code = refusals.input_code.empty() ? refusals.code : refusals.input_code;
    if (!refusals.input_sentence.empty()) {
      return std::unexpected(CommandError{std::string(code), std::string(refusals.input_sentence)});
    }
    return refuse({code}, noun, user_path, "is " + std::string(input.what));
  }
  if (fs::exists(status)) {
    if (const Held* h = held_file(target)) {
      if (h->image && !refusals.image_sentence.empty()) {
        return std::unexpected(CommandError{std::string(refusals.code), std::string(refusals.image_sentence)});
      }
      return refuse(refusals, noun, user_path, "is " + h->what);
    }
    // A cue sheet goes with the image it names, wherever either lies.
    if (is_cue_name(target)) {
      if (auto named = core::disc::resolve_cue_binary(target); named) {
        if (const Held* h = held_file(*named); h != nullptr && h->image) {
          return refuse(refusals, noun, user_path, "is the cue sheet of a disc image in use");
        }
      }
    }
  }
  if (auto holder = holder_of(landing_place(target).parent_path(), false, checked)) {
    return refuse(refusals, noun, user_path, *holder);
  }
  if (auto why = folder_problem(target, checked.empty())) return refuse(refusals, noun, user_path, *why);
  return CheckedOutputPath(target);
}

core::CommandResult<CheckedOutputFolder> OutputGuard::check_folder(std::string_view user_path,
                                                                   const OutputRefusals& refusals) const {
  constexpr std::string_view noun = "folder";
  const auto followed = followed_user_path(user_path, refusals, noun);
  if (!followed) return std::unexpected(followed.error());
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(*followed, ec);
  if (fs::exists(status) && !fs::is_directory(status)) return refuse(refusals, noun, user_path, "is not a folder");
  // What the system opens at the path, its links followed as it follows
  // them (/dev/stdout, /proc/self/fd/1: a pipe or a terminal named by no
  // path of its own).
  const fs::file_status opened = fs::status(fs::path(user_path), ec);
  if (fs::exists(opened) && !fs::is_directory(opened)) return refuse(refusals, noun, user_path, "is not a folder");
  // A folder not there yet is made, but never below a file.
  if (!fs::exists(status)) {
    if (auto why = folder_problem(*followed / "x", false)) return refuse(refusals, noun, user_path, *why);
  }
  fs::path folder = fs::weakly_canonical(*followed, ec);
  if (ec) folder = followed->lexically_normal();
  if (auto holder = holder_of(folder, true)) return refuse(refusals, noun, user_path, *holder);
  return CheckedOutputFolder(std::move(folder));
}

core::CommandResult<CheckedOutputPath> check_output_path(AppState& app, std::string_view user_path,
                                                         const OutputRefusals& refusals) {
  return OutputGuard(app).check_file(user_path, refusals);
}

core::CommandResult<CheckedOutputFolder> check_output_folder(AppState& app, std::string_view user_path,
                                                             const OutputRefusals& refusals) {
  return OutputGuard(app).check_folder(user_path, refusals);
}

core::Result<void> write_output_file(const CheckedOutputPath& file, core::ByteSpan bytes) {
  return core::disc::write_file_atomic(file.path(), bytes);
}

}  // namespace tw::editor::state
