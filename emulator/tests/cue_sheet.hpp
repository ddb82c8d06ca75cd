#pragma once
// A small cue-sheet reader for the emulator's own tools: where the first
// data track of a disc image lies. It reads FILE, TRACK and INDEX lines and
// ignores the rest (REM, CATALOG, PREGAP, ...).
//
// A FILE names a file beside the sheet: its name must stay inside the
// sheet's folder (no absolute path, no "..", no drive or root part).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace corvane::testing {

struct CueDataTrack {
    std::filesystem::path file;   // the file holding the track
    std::uint64_t offset = 0;     // byte offset of its INDEX 01 in that file
    std::uint32_t sector_bytes = 2352;  // 2352 (raw) or 2048 (user data only)
};

// From the sheet's text; `folder` is where the sheet lies. Failures are
// one sentence naming the line.
[[nodiscard]] std::expected<CueDataTrack, std::string> cue_first_data_track(std::string_view text,
                                                                           const std::filesystem::path& folder);

// Reads the sheet (at most 64 KiB) and finds its first data track.
[[nodiscard]] std::expected<CueDataTrack, std::string> read_cue_sheet(const std::filesystem::path& cue);

// Whether the path names a cue sheet (".cue" in any case).
[[nodiscard]] bool is_cue_sheet(const std::filesystem::path& path);

}  // namespace corvane::testing
