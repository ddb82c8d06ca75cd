/*
 * Turns a cue sheet's text into a file path, a byte offset and a sector size, stopping at the
 * first match. read_cue_sheet loads the sheet and hands it, with its folder, to
 * cue_first_data_track, which walks the lines once and carries two things between them: the file
 * of the latest FILE line and the sector size of the latest TRACK line. An INDEX line completes
 * the answer, so FILE, TRACK and INDEX must come in that order. The helpers work on views into the
 * text, and the named file is not opened here.
 */
#include "cue_sheet.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <optional>

namespace corvane::testing {

namespace {

constexpr std::uint64_t kMaxCueBytes = 64 * 1024;

// The casts to unsigned char matter: std::isspace is undefined for negative values, which a plain
// char above 127 can give. The carriage return of a CRLF line counts as a space and goes here too.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

std::string upper(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

// The first word (or quoted string) of `s`, and the rest after it.
std::string_view next_word(std::string_view& s) {
    // The caller's view is moved past the word, so repeated calls walk along a line. An exhausted
    // line gives empty words, not an error.
    s = trim(s);
    std::string_view word;
    if (!s.empty() && s.front() == '"') {
        const std::size_t close = s.find('"', 1);
        // Without a closing quote the word runs to the end of the line and nothing is left over.
        word = s.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
        s = close == std::string_view::npos ? std::string_view{} : s.substr(close + 1);
        return word;
    }
    // npos is the largest size_t, so min picks whichever blank exists, and stays npos when there
    // is neither.
    const std::size_t end = std::min(s.find(' '), s.find('\t'));
    word = s.substr(0, end);
    s = end == std::string_view::npos ? std::string_view{} : s.substr(end);
    return word;
}

// "mm:ss:ff" as a sector count (75 frames a second).
std::optional<std::uint64_t> msf(std::string_view s) {
    std::uint64_t parts[3];
    for (int i = 0; i < 3; ++i) {
        // The last part takes all that remains, so a fourth field such as "00:00:00:00" leaves a
        // colon among the digits and fails the check below.
        const std::size_t colon = i < 2 ? s.find(':') : s.size();
        if (colon == std::string_view::npos) return std::nullopt;
        const std::string_view digits = s.substr(0, colon);
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), parts[i]);
        // from_chars stops quietly at the first non-digit, so the end pointer must be compared to
        // refuse "12x".
        if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
        s = i < 2 ? s.substr(colon + 1) : std::string_view{};
    }
    if (parts[1] > 59 || parts[2] > 74) return std::nullopt;
    return (parts[0] * 60 + parts[1]) * 75 + parts[2];
}

// The file a FILE line names, when it stays inside the sheet's folder.
std::optional<std::filesystem::path> file_beside(std::string_view name, const std::filesystem::path& folder) {
    // Normalising first folds inner steps: "a/../b.bin" becomes "b.bin" and passes, while
    // "a/../../b.bin" becomes "../b.bin" and is refused below.
    const std::filesystem::path p = std::filesystem::path(std::string(name)).lexically_normal();
    if (name.empty() || p.is_absolute() || p.has_root_name() || p.has_root_directory()) return std::nullopt;
    for (const auto& part : p) {
        if (part == "..") return std::nullopt;
    }
    return folder / p;
}

}  // namespace

bool is_cue_sheet(const std::filesystem::path& path) { return upper(path.extension().string()) == ".CUE"; }

std::expected<CueDataTrack, std::string> cue_first_data_track(std::string_view text,
                                                             const std::filesystem::path& folder) {
    std::optional<std::filesystem::path> file;
    std::uint32_t track_bytes = 0;  // the current data track's sector size, 0 outside one
    std::size_t line_no = 0;
    while (!text.empty()) {
        const std::size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        text = lf == std::string_view::npos ? std::string_view{} : text.substr(lf + 1);
        ++line_no;
        const std::string where = "line " + std::to_string(line_no) + " of the cue sheet";
        const std::string keyword = upper(next_word(line));
        if (keyword == "FILE") {
            // A quoted name, or everything before the last word (the type).
            std::string_view name = trim(line);
            if (!name.empty() && name.front() == '"') {
                name = next_word(line);
            } else {
                // A lone word has no blank, so find_last_of gives npos and the whole word is kept
                // as the name.
                name = trim(name.substr(0, name.find_last_of(" \t")));
            }
            file = file_beside(name, folder);
            if (!file) {
                return std::unexpected(where + " names a file outside the sheet's folder: " + std::string(name));
            }
            // A new file ends the track before it; an INDEX line is ignored until another data
            // TRACK line follows.
            track_bytes = 0;
        } else if (keyword == "TRACK") {
            // The track number is skipped unread; the mode comes after it.
            next_word(line);
            const std::string mode = upper(next_word(line));
            if (!file) return std::unexpected(where + " starts a track before any FILE line");
            if (mode == "MODE2/2352" || mode == "MODE1/2352") {
                track_bytes = 2352;
            } else if (mode == "MODE2/2048" || mode == "MODE1/2048") {
                track_bytes = 2048;
            } else if (mode == "AUDIO") {
                track_bytes = 0;
            } else {
                return std::unexpected(where + " has a track mode this reader does not take: " + mode);
            }
        } else if (keyword == "INDEX" && track_bytes != 0) {
            const std::string_view number = next_word(line);
            // Other indexes, such as the pregap's 00, do not mark the start, so the search goes
            // on.
            if (number != "01" && number != "1") continue;
            const auto at = msf(next_word(line));
            if (!at) return std::unexpected(where + " has no mm:ss:ff position");
            // For 00:12:05 in a 2352-byte track: 12 * 75 + 5 = 905 sectors, so the offset is 905 *
            // 2352 = 2,128,560.
            return CueDataTrack{*file, *at * track_bytes, track_bytes};
        }
    }
    return std::unexpected(std::string("the cue sheet has no data track with an INDEX 01"));
}

std::expected<CueDataTrack, std::string> read_cue_sheet(const std::filesystem::path& cue) {
    std::ifstream in(cue, std::ios::binary);
    if (!in) return std::unexpected("cannot open " + cue.string());
    // One byte more than the limit is asked for: a sheet of exactly 64 KiB passes, and a longer
    // one shows itself without being read whole.
    std::string text(kMaxCueBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxCueBytes) return std::unexpected(cue.string() + " is too large for a cue sheet");
    // A bare name such as "disc.cue" has an empty parent, so the current folder stands in for it.
    const std::filesystem::path folder = cue.has_parent_path() ? cue.parent_path() : std::filesystem::path(".");
    return cue_first_data_track(text, folder);
}

}  // namespace corvane::testing
