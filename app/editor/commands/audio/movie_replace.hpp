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

struct MovieReport {
  std::string source;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint32_t frames = 0;
  std::uint32_t sectors = 0;
  std::uint32_t sectors_before = 0;
  double seconds = 0;
  std::optional<double> audio_seconds;
  std::uint16_t qscale_min = 0;
  std::uint16_t qscale_max = 0;
  std::uint32_t frame_bytes = 0;
  std::optional<double> psnr;
  std::vector<std::uint16_t> entries;
  std::uint32_t last_frame_before = 0;
  bool moves = false;
  static constexpr auto json_record() {
    using namespace core::json;
    using S = MovieReport;
    return record<S>("MovieReport", field("source", &S::source), field("width", &S::width),
                     field("height", &S::height), field("frames", &S::frames), field("sectors", &S::sectors),
                     field("sectorsBefore", &S::sectors_before), field("seconds", &S::seconds),
                     field("audioSeconds", &S::audio_seconds), field("qscaleMin", &S::qscale_min),
                     field("qscaleMax", &S::qscale_max), field("frameBytes", &S::frame_bytes),
                     field("psnr", &S::psnr), field("entries", &S::entries),
                     field("lastFrameBefore", &S::last_frame_before), field("moves", &S::moves));
  }
};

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
