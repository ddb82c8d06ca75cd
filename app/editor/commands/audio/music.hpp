#pragma once
// Streamed songs on a base with the music player: the executable's stream
// table maps a (music bank, cue) pair to a spare file `new/N` holding the
// song, which the game streams instead of playing the cue's sequence.
//
// music_list and music_preview read; music_import and music_remove change
// the project. An import decodes and encodes without any lock, then takes
// the edit lock, reads the executable and the bank again, redoes the table
// write, the bank rebuild and the re-laying of the bank's other songs on
// them (so edits staged meanwhile stay) and stages every file in one write.
// A removal holds the edit lock from its first read to its one staging.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/dispatch/command_table.hpp"
#include "editor/dispatch/glue.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/audio/music_edit.hpp"
#include "tw-core/audio/stream.hpp"
#include "tw-core/edit/audio/audio_import_options.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/project/documents.hpp"

namespace tw::editor::commands {

// One used entry of the stream table and the song its spare file holds.
struct StreamedSong {
  std::uint32_t bgm = 0;
  std::uint32_t cue = 0;
  std::string file;  // new/N
  std::optional<std::string> title;
  std::optional<core::audio::Head> head;  // none: not a stream file
  double seconds = 0;
  double rate = 0;
  std::optional<double> loop_seconds;
  std::uint32_t bytes = 0;
  bool borrows_bank2 = false;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = StreamedSong;
    return record<R>("StreamedSong", field("bgm", &R::bgm), field("cue", &R::cue), field("file", &R::file),
                     field("title", &R::title), field("head", &R::head), field("seconds", &R::seconds),
                     field("rate", &R::rate), field("loopSeconds", &R::loop_seconds), field("bytes", &R::bytes),
                     field("borrowsBank2", &R::borrows_bank2));
  }
};

struct MusicList {
  bool supported = false;  // the executable has the music player
  std::uint32_t capacity = 0;
  std::uint32_t spare_files = 0;
  std::uint32_t free_files = 0;
  std::vector<StreamedSong> tracks;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = MusicList;
    return record<R>("MusicList", field("supported", &R::supported), field("capacity", &R::capacity),
                     field("spareFiles", &R::spare_files), field("freeFiles", &R::free_files),
                     field("tracks", &R::tracks));
  }
};

struct MusicImportRequest {
  std::uint8_t bgm = 0;
  std::uint8_t cue = 0;
  std::string path;  // an audio file on this computer
  core::edit::StreamOptions options;
  bool dry_run = true;
};

struct MusicImportReply {
  std::optional<core::project::ProjectSummary> project;  // null on a dry run
  core::audio::StreamReport info;
  std::string file;  // new/N
  std::uint32_t bgm = 0;
  std::uint32_t cue = 0;
  std::vector<std::string> files;  // staged, in order
  std::vector<std::string> warnings;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = MusicImportReply;
    return record<R>("MusicImportReply", field("project", &R::project), field("info", &R::info),
                     field("file", &R::file), field("bgm", &R::bgm), field("cue", &R::cue), field("files", &R::files),
                     field("warnings", &R::warnings));
  }
};

struct MusicRemoveReply {
  std::optional<core::project::ProjectSummary> project;
  std::vector<std::string> files;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<MusicRemoveReply>("MusicRemoveReply", field("project", &MusicRemoveReply::project),
                                    field("files", &MusicRemoveReply::files));
  }
};

// The stream options as the encoder takes them.
core::audio::StreamOptions stream_encoder_options(const core::edit::StreamOptions& options);
// The warnings of an import, in order: little buffered, a changed tempo,
// clipping, bgm/0 borrowing the area music bank.
std::vector<std::string> stream_import_warnings(const core::audio::StreamReport& report, std::uint32_t bgm);

// NO_DISC; the executable's read error.
core::CommandResult<MusicList> music_list_run(state::AppState& app);
// The song of (bgm, cue) as a WAV with `again` seconds (4 when none, 0 to 60)
// past its loop point. NO_DISC, MUSIC_NOT_STREAMED, MUSIC_BAD_STREAM.
core::CommandResult<core::Bytes> music_preview_run(state::AppState& app, std::uint32_t bgm, std::uint32_t cue,
                                                   std::optional<double> again);
// NO_DISC, NO_PROJECT (not on a dry run), MUSIC_NEEDS_BRIMVALE, the bank's
// checks, MUSIC_NO_FILES, MUSIC_BANK, IO, MUSIC_ENCODE, MUSIC_FULL, staging.
core::CommandResult<MusicImportReply> music_import_run(state::AppState& app, const MusicImportRequest& request);
// The `music_import` command: music_import_run on the blocking pool, the
// options' defaults when none are given; MUSIC_ENCODE when the job itself fails.
core::CommandResult<MusicImportReply> music_import_command(dispatch::CallContext& ctx, state::AppState& app,
                                                           std::uint8_t bgm, std::uint8_t cue, std::string path,
                                                           std::optional<core::edit::StreamOptions> options,
                                                           bool dry_run);
// NO_DISC, NO_PROJECT, MUSIC_NEEDS_BRIMVALE, MUSIC_NOT_STREAMED, the disc's
// read errors (the spare file's own bytes among them), MUSIC_BANK, staging.
core::CommandResult<MusicRemoveReply> music_remove_run(state::AppState& app, std::uint32_t bgm, std::uint32_t cue);

void register_music_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
