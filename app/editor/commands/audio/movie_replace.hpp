#pragma once
// movie_replace: a game movie replaced by a folder of PNG frames (with an
// optional WAV) or by a ready STR file, as a dry run that reports what would
// change or for real, staging the movie and the player records of ovr/1 in
// one write; movie_replace_cancel stops the real runs going on.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "editor/dispatch/command_table.hpp"
#include "editor/project/project_store.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/edit/movie/movie_import.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/progress/download_event.hpp"

namespace tw::core::edit::movie {
constexpr auto json_enum_names(FitMode) {
  return std::to_array<tw::core::json::EnumName<FitMode>>(
      {{FitMode::Contain, "contain"}, {FitMode::Cover, "cover"}, {FitMode::Stretch, "stretch"}});
}
}  // namespace tw::core::edit::movie

namespace tw::editor::commands {

struct MovieFramesInput {
  std::string dir;
  std::optional<std::string> wav;
  static constexpr auto json_record() {
    using namespace core::json;
    using S = MovieFramesInput;
    return record<S>("Frames", field("dir", &S::dir), field("wav", &S::wav));
  }
};
struct MovieStrInput {
  std::string path;
  static constexpr auto json_record() {
    using namespace core::json;
    return record<MovieStrInput>("Str", field("path", &MovieStrInput::path));
  }
};
struct MovieInput {
  std::variant<MovieFramesInput, MovieStrInput> value;
  static constexpr auto json_tagged() {
    return core::json::tagged<MovieInput>("MovieInput", "kind", &MovieInput::value, "frames", "str");
  }
};

struct MovieOptions {
  core::edit::movie::FitMode fit = core::edit::movie::FitMode::Contain;
  static constexpr auto json_record() {
    using namespace core::json;
    return record<MovieOptions>("MovieOptions", field("fit", &MovieOptions::fit, defaulted));
  }
};

// The report of one run: the import's figures with the movie table's
// entries and the frame the game stopped at before.
using MovieReport = core::edit::movie::MovieFigures;

struct MovieReplaceReply {
  std::optional<project::ProjectSummary> project;
  MovieReport report;
  std::vector<std::string> files;
  static constexpr auto json_record() {
    using namespace core::json;
    using S = MovieReplaceReply;
    return record<S>("MovieReplaceReply", field("project", &S::project), field("report", &S::report),
                     field("files", &S::files));
  }
};

struct MovieReplaceRequest {
  std::uint16_t id = 0;
  MovieInput input;
  MovieOptions options;
  bool dry_run = true;
};

// The cancel flags of the real runs going on; cancel_all sets each.
class MovieReplaceCancels {
 public:
  std::shared_ptr<std::atomic<bool>> add();
  void remove(const std::shared_ptr<std::atomic<bool>>& flag);
  void cancel_all();

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<std::atomic<bool>>> flags_;
};
MovieReplaceCancels& movie_replace_cancels();

// NO_DISC; NO_PROJECT (real runs); MOVIE_UNKNOWN; reading ovr/1; the disc
// movie's parse errors; IO "{path}: {reason}"; the import's errors;
// CANCELLED (nothing staged); staging errors; MOVIE_SETTINGS. A real run
// holds the edit lock from reading ovr/1 to its one staging write and sends
// frames done as progress records on `sink`.
core::CommandResult<MovieReplaceReply> movie_replace(state::AppState& app, const MovieReplaceRequest& request,
                                                     const core::progress::ProgressSink& sink,
                                                     const std::atomic<bool>& cancelled);

void register_movie_replace_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
