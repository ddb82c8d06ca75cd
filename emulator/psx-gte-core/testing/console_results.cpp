/*
 * Reads the recorded console log into a list of cases and counts failures per command. The loader
 * reads the whole file and passes its text to the parser, which works line by line. A section
 * header sets the current group, a "Test" line opens a case, and the lines after it fill that case
 * in a fixed order: register writes, at most one command, then the read-back. The first line that
 * does not fit ends parsing with an error, so a caller gets either every case or none.
 */
#include "psx-gte-core/testing/console_results.hpp"

#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>

namespace corvane::gte_testing {
namespace {

// Skips `prefix` when `s` starts with it.
bool take(std::string_view& s, std::string_view prefix) {
    // On a mismatch the view is left as it was, so a caller can go on to try another prefix.
    if (!s.starts_with(prefix)) return false;
    s.remove_prefix(prefix.size());
    return true;
}

// Reads a number in `base` at the start of `s` and skips it.
bool number(std::string_view& s, std::uint32_t& out, int base) {
    // from_chars accepts no leading blanks, plus sign or "0x", and reports a value beyond 32 bits
    // as an error; callers therefore take any "0x" off first.
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out, base);
    if (ec != std::errc{}) return false;
    s.remove_prefix(static_cast<std::size_t>(end - s.data()));
    return true;
}

// "r[N] = 0xV" after the direction mark.
bool register_line(std::string_view s, ConsoleRegister& out) {
    // The length test before the number and the emptiness test after it together demand exactly
    // eight hex digits: "0000001g" has the length but leaves the "g" over.
    return take(s, "r[") && number(s, out.index, 10) && out.index < kConsoleRegisters && take(s, "] = 0x") &&
           s.size() == 8 && number(s, out.value, 16) && s.empty();
}

// "0xNN NAME (sf=A, lm=B, tx=C, vx=D, mx=E)" after "GTE ": the command word.
bool command_line(std::string_view s, std::string_view group, std::uint32_t& word) {
    std::uint32_t function = 0;
    if (!take(s, "0x") || !number(s, function, 16) || function > 0x3F || !take(s, " ")) return false;
    // The name must match the section header above it, so a command listed under another command's
    // header is refused.
    if (!take(s, group) || !take(s, " (")) return false;
    // Field name and its bit position in the command word.
    constexpr std::pair<std::string_view, int> kFields[] = {
        {"sf=", 19}, {", lm=", 10}, {", tx=", 13}, {", vx=", 15}, {", mx=", 17}};
    word = function;
    for (const auto& [name, shift] : kFields) {
        std::uint32_t v = 0;
        // sf and lm are one bit wide, the others two. A larger value would spill into the
        // neighbouring field: tx=4 would set the lowest bit of vx.
        if (!take(s, name) || !number(s, v, 10) || v > (shift == 19 || shift == 10 ? 1u : 3u)) return false;
        word |= v << shift;
    }
    return s == ")";
}

// "-------------- GTE 0xNN NAME (seed = ...)": the group's name.
bool section_line(std::string_view s, std::string& group) {
    std::uint32_t function = 0;
    if (!take(s, "-------------- GTE 0x") || !number(s, function, 16) || !take(s, " ")) return false;
    // The name runs up to " (", and an empty one is refused because the parser takes an empty
    // group to mean that no header has been seen.
    const std::size_t end = s.find(" (");
    if (end == std::string_view::npos || end == 0) return false;
    group.assign(s.substr(0, end));
    return true;
}

}  // namespace

std::filesystem::path console_results_copy() { return TW_GTE_CONSOLE_RESULTS_COPY; }

std::optional<std::filesystem::path> console_results_original() {
    std::filesystem::path p = TW_GTE_CONSOLE_RESULTS_ORIGINAL;
    // With an error code argument the check does not throw; an absent or unreachable file simply
    // gives nullopt.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(p, ec)) return std::nullopt;
    return p;
}

std::expected<std::vector<ConsoleCase>, std::string> parse_console_results(std::string_view text) {
    std::vector<ConsoleCase> cases;
    std::string group;
    int line_number = 0;
    auto fail = [&](std::string_view why) {
        return std::unexpected("line " + std::to_string(line_number) + ": " + std::string(why));
    };
    // Checks the newest case for 64 writes and 64 reads. It runs when the next test begins and
    // once more at the end of the text, because nothing else marks the end of a case.
    auto finish = [&]() -> std::optional<std::string> {
        if (cases.empty()) return std::nullopt;
        const ConsoleCase& c = cases.back();
        if (c.writes.size() != kConsoleRegisters || c.reads.size() != kConsoleRegisters) {
            return "Test " + std::to_string(c.number) + " does not write and read all 64 registers";
        }
        return std::nullopt;
    };
    while (!text.empty()) {
        ++line_number;
        const std::size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        // A last line without a newline needs its own branch: npos + 1 wraps to 0, nothing would
        // be removed and the loop would never end.
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);

        if (line.empty() || line.starts_with("====")) continue;
        if (line.starts_with("--------------")) {
            if (!section_line(line, group)) return fail("unreadable section header");
            continue;
        }
        if (take(line, "Test ")) {
            if (auto bad = finish()) return fail(*bad);
            std::uint32_t n = 0;
            if (!number(line, n, 10) || !line.empty()) return fail("unreadable test number");
            if (group.empty()) return fail("test before any section header");
            // The case starts without a command and stays that way if no "GTE" line follows, which
            // is how a moves-only case is represented.
            cases.push_back({static_cast<int>(n), group, std::nullopt, {}, {}});
            continue;
        }
        if (cases.empty()) return fail("line outside a test");
        ConsoleCase& c = cases.back();
        if (take(line, "GTE ")) {
            std::uint32_t word = 0;
            // A second command, or one after the first read-back line, is refused, since the reads
            // must show the state after the command.
            if (c.command || !c.reads.empty() || !command_line(line, group, word)) {
                return fail("unreadable or misplaced command line");
            }
            c.command = word;
            continue;
        }
        const bool write = take(line, "> ");
        if (!write && !take(line, "< ")) return fail("unrecognised line");
        ConsoleRegister r;
        if (!register_line(line, r)) return fail("unreadable register line");
        if (write && !c.reads.empty()) return fail("register write after the read-back");
        (write ? c.writes : c.reads).push_back(r);
    }
    // The last case has no "Test" line after it, so a log cut off in its middle is caught here.
    // Empty text passes and gives an empty list.
    if (auto bad = finish()) return fail(*bad);
    return cases;
}

std::expected<std::vector<ConsoleCase>, std::string> load_console_results(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected("cannot open " + path.string());
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return std::unexpected("cannot read " + path.string());
    auto cases = parse_console_results(text);
    if (!cases) return std::unexpected(path.string() + ": " + cases.error());
    return cases;
}

void FailureTally::add(const ConsoleCase& c, bool failed) {
    auto it = groups_.begin();
    while (it != groups_.end() && it->name != c.group) ++it;
    // A new group goes at the end, so the summary follows the order in which groups first appear.
    // insert returns the new entry, which the counting below then uses.
    if (it == groups_.end()) it = groups_.insert(it, Group{c.group});
    ++it->total;
    if (failed) {
        ++it->failed;
        ++failed_;
    }
}

std::string FailureTally::summary() const {
    std::ostringstream out;
    for (const Group& g : groups_) {
        // Groups without failures are left out, so the text is empty when everything passed. Three
        // failures in 25 NCLIP cases give "NCLIP 3/25".
        if (g.failed != 0) out << g.name << ' ' << g.failed << '/' << g.total << '\n';
    }
    return out.str();
}

}  // namespace corvane::gte_testing
