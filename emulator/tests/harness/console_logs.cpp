/*
 * Turns the printed logs of console test programs into typed rows that keep the line they came
 * from. Every parser cuts the text with lines_of, trims a line, tells its form by a prefix or by
 * its brackets and colon, and converts the fields through number and the helpers built on it.
 * Lines of no known form are passed over, while a recognised line with a bad required field ends
 * the parse with an error that quotes it through bad. A table or block header opens an entry in
 * the result and later lines join the last entry, so the order of lines matters.
 */
#include "harness/console_logs.hpp"

#include <charconv>
#include <fstream>
#include <iterator>
#include <system_error>

namespace corvane::testing {

namespace {

// Also drops a '\r' at the end, so logs with CRLF line ends parse like those with LF. The result
// is a view into the caller's text and must not outlive it.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// On a match s is shortened to what follows the prefix; otherwise s stays as it was, so a parser
// can try one form after another on the same view.
bool take(std::string_view& s, std::string_view prefix) {
    if (!s.starts_with(prefix)) return false;
    s.remove_prefix(prefix.size());
    return true;
}

// A whole token as a number: "0x" and hex digits, or decimal digits.
std::optional<std::uint32_t> number(std::string_view s) {
    int base = 10;
    // from_chars accepts no "0x" of its own in base 16, so the prefix has to be removed first.
    if (take(s, "0x")) base = 16;
    std::uint32_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    // The end pointer must reach the end of the token: "12ab" stops after 12 and is refused. A
    // value above 32 bits is refused through ec, and so is a bare "0x", which leaves nothing to
    // convert.
    if (s.empty() || ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// Keeps empty pieces: "1, 2," gives "1", "2" and "", and an empty s gives one empty piece, so the
// result always has at least one element. number_list needs the empty last piece to see the
// closing comma.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    while (true) {
        const std::size_t at = s.find(sep);
        out.push_back(trim(s.substr(0, at)));
        if (at == std::string_view::npos) return out;
        s.remove_prefix(at + 1);
    }
}

// A run of blanks splits into empty pieces, which are dropped here, so column padding does not
// matter. A tab inside a piece does not separate words.
std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    for (std::string_view w : split(s, ' ')) {
        if (!w.empty()) out.push_back(w);
    }
    return out;
}

// Counts blank lines as well, so the numbers match the log. A final '\n' adds no empty line:
// "a\nb\n" gives two lines. Each LogLine owns a copy of its text.
std::vector<LogLine> lines_of(std::string_view text) {
    std::vector<LogLine> out;
    std::size_t n = 0;
    while (!text.empty()) {
        const std::size_t lf = text.find('\n');
        out.push_back({++n, std::string(text.substr(0, lf))});
        if (lf == std::string_view::npos) break;
        text.remove_prefix(lf + 1);
    }
    return out;
}

std::string bad(const LogLine& l, std::string_view what) {
    return "line " + std::to_string(l.number) + ": " + std::string(what) + ": " + l.text;
}

// "NAME       (0x1f801080)" at the start of a table row: the name and the
// address, and the rest of the line after ")".
bool segment_head(std::string_view s, std::string& name, std::uint32_t& address, std::string_view& rest) {
    const std::size_t open = s.find('(');
    const std::size_t close = s.find(')');
    // With close before open the length close - open - 1 would wrap around, so that order is
    // refused together with a missing bracket.
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return false;
    const auto a = number(trim(s.substr(open + 1, close - open - 1)));
    if (!a) return false;
    name = std::string(trim(s.substr(0, open)));
    address = *a;
    rest = s.substr(close + 1);
    // The outputs are already written when an empty name is refused, so callers may use them only
    // after true.
    return !name.empty();
}

// A list of comma-separated numbers, the last one followed by a comma too.
std::optional<std::vector<std::uint32_t>> number_list(std::string_view s) {
    std::vector<std::uint32_t> out;
    auto parts = split(s, ',');
    // The piece after the last comma must be empty and is then removed: "1, 2," gives {1, 2},
    // while "1, 2" is refused as cut short. An empty s gives an empty list, not nullopt.
    if (parts.empty() || !parts.back().empty()) return std::nullopt;
    parts.pop_back();
    for (std::string_view p : parts) {
        const auto v = number(p);
        if (!v) return std::nullopt;
        out.push_back(*v);
    }
    return out;
}

}  // namespace

std::filesystem::path console_results_copy_dir() { return EMU_CONSOLE_RESULTS_COPY; }

std::optional<std::filesystem::path> console_results_original_dir() {
    const std::filesystem::path dir = EMU_CONSOLE_RESULTS_ORIGINAL;
    std::error_code ec;
    // With ec passed in, a path that cannot be examined gives false instead of an exception, so it
    // counts as absent.
    if (!std::filesystem::is_directory(dir, ec)) return std::nullopt;
    return dir;
}

std::expected<std::string, std::string> read_console_log(std::string_view name) {
    const auto path = console_results_copy_dir() / std::string(name);
    // Binary mode leaves any '\r' in the text; trim takes it off when the lines are parsed.
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected("cannot open " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::expected<std::vector<WidthTable>, std::string> parse_io_width_log(std::string_view text) {
    std::vector<WidthTable> tables;
    for (const LogLine& l : lines_of(text)) {
        std::string_view s = trim(l.text);
        if (take(s, "Reading as ")) {
            const std::size_t bits = s.find("bit");
            const auto v = number(s.substr(0, bits));
            // When "bit" is missing, substr(0, npos) yields the whole rest, which could still read
            // as a number, so the position is tested as well. "Reading as 16bit" gives "16" and
            // opens a table of width 16.
            if (bits == std::string_view::npos || !v) return std::unexpected(bad(l, "no read width"));
            tables.push_back({*v, {}});
            continue;
        }
        WidthRow row;
        std::string_view rest;
        // Rows before the first "Reading as" line are skipped, so tables.back() below always has a
        // table. Title rows go by their first word before segment_head is tried.
        if (tables.empty() || s.starts_with("SEGMENT") || !segment_head(s, row.segment, row.address, rest)) continue;
        row.line = l;
        for (std::string_view w : words(rest)) {
            WidthCell cell;
            if (w == "--CRASH--") {
                // The value stays 0 in a crashed cell, so readers must test crashed before they
                // use it.
                cell.crashed = true;
            } else if (const auto v = number(w)) {
                cell.value = *v;
            } else {
                return std::unexpected(bad(l, "not a value"));
            }
            row.cells.push_back(cell);
        }
        tables.back().rows.push_back(std::move(row));
    }
    // A log that is empty or cut off before its third table is refused here; the number of rows in
    // a table is not checked.
    if (tables.size() != 3) return std::unexpected("expected three tables, found " + std::to_string(tables.size()));
    return tables;
}

std::expected<std::vector<AccessTimeRow>, std::string> parse_access_time_log(std::string_view text) {
    std::vector<AccessTimeRow> rows;
    for (const LogLine& l : lines_of(text)) {
        AccessTimeRow row;
        std::string_view rest;
        const std::string_view s = trim(l.text);
        if (s.starts_with("SEGMENT") || !segment_head(s, row.segment, row.address, rest)) continue;
        row.line = l;
        const auto w = words(rest);
        if (w.size() != 3) return std::unexpected(bad(l, "expected three times"));
        for (std::size_t i = 0; i < 3; ++i) {
            const std::size_t dot = w[i].find('.');
            const auto whole = number(w[i].substr(0, dot));
            // The digits after the dot are taken as a number of hundredths: "5.25" gives 5 * 100 +
            // 25 = 525, and "5.3" gives 503. Without a dot the fraction is 0; the npos test is
            // needed because npos + 1 wraps to 0 and would read the whole word again. A fraction
            // above 99 would spill into the whole cycles and is refused.
            const auto frac = dot == std::string_view::npos ? std::optional<std::uint32_t>(0) : number(w[i].substr(dot + 1));
            if (!whole || !frac || *frac > 99) return std::unexpected(bad(l, "not a time"));
            row.hundredths[i] = *whole * 100 + *frac;
        }
        rows.push_back(std::move(row));
    }
    // No rows at all is not an error here, so a caller that needs some must check for them.
    return rows;
}

std::expected<std::vector<PassLine>, std::string> parse_pass_log(std::string_view text) {
    std::vector<PassLine> out;
    for (const LogLine& l : lines_of(text)) {
        std::string_view s = trim(l.text);
        PassLine p;
        if (take(s, "pass - ")) {
            // A "fail - " line is kept too, with passed left at false; take has already cut s down
            // to the name in both cases.
            p.passed = true;
        } else if (!take(s, "fail - ")) {
            continue;
        }
        p.line = l;
        p.name = std::string(s);
        out.push_back(std::move(p));
    }
    return out;
}

std::expected<TimersLog, std::string> parse_timers_log(std::string_view text) {
    TimersLog log;
    // The forms are tried from strict to loose. The answer form, a colon followed by a number,
    // would fit other lines as well, so it comes last and only counts once a "counter ==" line has
    // been seen.
    for (const LogLine& l : lines_of(text)) {
        std::string_view s = trim(l.text);
        if (take(s, "Testing Timer")) {
            // "Testing TimerN sync modes (clock source = X, 100 delay cycles[, resolution = WxH, ...], ...)"
            TimerSyncBlock b;
            b.header = l;
            if (s.empty() || s[0] < '0' || s[0] > '2') return std::unexpected(bad(l, "no timer"));
            b.timer = static_cast<unsigned>(s[0] - '0');
            const std::size_t open = s.find('(');
            // Searching from the right finds the last bracket, so a bracketed remark inside the
            // conditions does not end them early.
            const std::size_t close = s.rfind(')');
            if (open == std::string_view::npos || close == std::string_view::npos) {
                return std::unexpected(bad(l, "no conditions"));
            }
            for (std::string_view part : split(s.substr(open + 1, close - open - 1), ',')) {
                if (take(part, "clock source = ")) {
                    b.source = std::string(part);
                } else if (take(part, "resolution = ")) {
                    // "resolution = 320x240" gives 320. A width that does not read as a number
                    // leaves the optional empty and is not an error, unlike a missing clock
                    // source.
                    b.width = number(part.substr(0, part.find('x')));
                }
            }
            if (b.source.empty()) return std::unexpected(bad(l, "no clock source"));
            log.sync_blocks.push_back(std::move(b));
            continue;
        }
        if (s.starts_with("Timer") && s.size() > 5) {
            // "TimerN, clock: <source>, <delay> delay: v, ..."
            TimerRateLine r;
            r.line = l;
            // The cast makes a character below '0' a huge value, so the single test r.timer > 2
            // refuses characters on both sides of 0 to 2.
            r.timer = static_cast<unsigned>(s[5] - '0');
            const std::size_t clock = s.find("clock:");
            const std::size_t delay = s.find(" delay:");
            if (r.timer > 2 || clock == std::string_view::npos || delay == std::string_view::npos) {
                return std::unexpected(bad(l, "not a rate line"));
            }
            // The 6 skips "clock:". From "Timer0, clock: System clock, 1000 cycles delay: 7, 8,"
            // this cuts " System clock, 1000 cycles", which must split into exactly source and
            // delay; the values start 7 characters after " delay:" was found.
            const auto head = split(s.substr(clock + 6, delay - clock - 6), ',');
            if (head.size() != 2) return std::unexpected(bad(l, "not a rate line"));
            r.source = std::string(head[0]);
            r.delay = std::string(head[1]);
            const auto values = number_list(s.substr(delay + 7));
            if (!values) return std::unexpected(bad(l, "not a value list"));
            r.values = *values;
            log.rates.push_back(std::move(r));
            continue;
        }
        // A mode line belongs to the block opened last, so without a block it is not taken as one.
        // The size test comes first and covers the characters read after it.
        if (s.size() > 4 && s[0] >= '0' && s[0] <= '3' && s.substr(1, 3) == " = " && !log.sync_blocks.empty()) {
            // "M = <description>   v, v, ..."
            TimerSyncLine m;
            m.line = l;
            m.mode = static_cast<unsigned>(s[0] - '0');
            // The description is padded with blanks up to the values.
            const std::size_t gap = s.find("  ");
            // Only two blanks in a row end the description, so single blanks inside it do no harm.
            // In "1 = Reset   12, 13," the gap is at 9 and the values start at 12. A line without
            // a gap carries npos through to the error.
            const std::size_t first = gap == std::string_view::npos ? gap : s.find_first_not_of(' ', gap);
            const auto values = first == std::string_view::npos ? std::nullopt : number_list(s.substr(first));
            if (!values) return std::unexpected(bad(l, "not a value list"));
            m.values = *values;
            log.sync_blocks.back().modes.push_back(std::move(m));
            continue;
        }
        if (take(s, "counter ==")) {
            // "counter == N,  T ticks  [comment]"
            const auto parts = split(s, ',');
            // Two parts are the minimum, since a comment after the ticks may hold commas of its
            // own. For " 100,  2000 ticks" the counter is 100 and the first word of the second
            // part gives 2000.
            const auto counter = parts.size() >= 2 ? number(parts[0]) : std::nullopt;
            const auto ticks_words = parts.size() >= 2 ? words(parts[1]) : std::vector<std::string_view>{};
            const auto ticks = ticks_words.empty() ? std::nullopt : number(ticks_words[0]);
            if (!counter || !ticks) return std::unexpected(bad(l, "not a target count"));
            log.target_counts.push_back({l, *counter, *ticks});
            continue;
        }
        if (!log.target_counts.empty()) {
            // "Question:     N (ok)"
            const std::size_t colon = s.find(':');
            if (colon == std::string_view::npos) continue;
            const auto w = words(s.substr(colon + 1));
            const auto v = w.empty() ? std::nullopt : number(w[0]);
            // This form is loose, so a line that has no number after its colon is taken for other
            // text and skipped, not reported.
            if (!v) continue;
            log.target_answers.push_back({l, std::string(s.substr(0, colon)), *v});
        }
    }
    return log;
}

namespace {

// The number after `label` in `s` ("min 69456," gives 69456 for "min").
std::optional<std::uint32_t> labelled(std::string_view s, std::string_view label) {
    // Works whether the figures are parted by commas, as in "min 10, max 20", or only by blanks,
    // as in "min 10 max 20 avg 15 ticks". Labels match whole words and the first match decides; a
    // label with no word after it in its part is not found.
    for (std::string_view part : split(s, ',')) {
        const auto w = words(part);
        for (std::size_t i = 0; i + 1 < w.size(); ++i) {
            if (w[i] == label) return number(w[i + 1]);
        }
    }
    return std::nullopt;
}

// The number after "<label> = " in a read line's part.
std::optional<std::uint32_t> assigned(std::string_view part, std::string_view label) {
    std::string_view s = trim(part);
    // The part must begin with the label followed by exactly " = ", so fields in another order
    // fail. Words after the number, such as "ticks", are ignored.
    if (!take(s, label) || !take(s, " = ")) return std::nullopt;
    const auto w = words(s);
    return w.empty() ? std::nullopt : number(w[0]);
}

}  // namespace

std::expected<CdromTimingLog, std::string> parse_cdrom_timing_log(std::string_view text) {
    CdromTimingLog log;
    for (const LogLine& l : lines_of(text)) {
        std::string_view s = trim(l.text);
        const bool single = s.starts_with("single-speed timing:");
        if (single || s.starts_with("double-speed timing:")) {
            s.remove_prefix(s.find(':') + 1);
            // "Setloc ACK = N ticks, ReadN ACK = N ticks, First Sector = N,
            // Remaining Sectors = min N max N avg N ticks, Pause ACK = N
            // ticks, Pause Complete = N ticks"
            const auto parts = split(s, ',');
            CdromReadRun r;
            r.line = l;
            r.double_speed = !single;
            std::optional<std::uint32_t> v[8];
            // The three figures of "Remaining Sectors" have no commas between them and so count as
            // one part, which makes six. With any other count every v stays empty and the loop
            // below refuses the line.
            if (parts.size() == 6) {
                v[0] = assigned(parts[0], "Setloc ACK");
                v[1] = assigned(parts[1], "ReadN ACK");
                v[2] = assigned(parts[2], "First Sector");
                const std::string_view rest = trim(parts[3]);
                if (rest.starts_with("Remaining Sectors = ")) {
                    const std::string_view figures = rest.substr(std::string_view("Remaining Sectors = ").size());
                    v[3] = labelled(figures, "min");
                    v[4] = labelled(figures, "max");
                    v[5] = labelled(figures, "avg");
                }
                v[6] = assigned(parts[4], "Pause ACK");
                v[7] = assigned(parts[5], "Pause Complete");
            }
            for (const auto& x : v) {
                if (!x) return std::unexpected(bad(l, "not a read run"));
            }
            r.setloc_ack = *v[0];
            r.readn_ack = *v[1];
            r.first_sector = *v[2];
            r.sector_min = *v[3];
            r.sector_max = *v[4];
            r.sector_average = *v[5];
            r.pause_ack = *v[6];
            r.pause_complete = *v[7];
            log.reads.push_back(r);
            continue;
        }
        const std::size_t colon = s.find(':');
        // Other lines with a colon are passed over; only " min " directly after the first colon
        // marks a time figure. From there on all three labels are required, with "average" spelled
        // out where the read lines have "avg".
        if (colon == std::string_view::npos || !s.substr(colon + 1).starts_with(" min ")) continue;
        const std::string_view rest = s.substr(colon + 1);
        const auto lo = labelled(rest, "min");
        const auto hi = labelled(rest, "max");
        const auto average = labelled(rest, "average");
        if (!lo || !hi || !average) return std::unexpected(bad(l, "not a time figure"));
        log.figures.push_back({l, std::string(s.substr(0, colon)), *lo, *hi, *average});
    }
    return log;
}

}  // namespace corvane::testing
