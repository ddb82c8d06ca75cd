/*
 * Turns the limit switches into a Limits record and applies that record while a machine runs. Raw
 * text passes through the list, number and range-file parsers, and the first failure travels back
 * as text until limits_from_env prints it and ends the process. At run time
 * limits_check_activation moves the requested bits into force, and limits_enter_step decides for
 * one instruction whether the clock is held. range_at relies on the sorted, disjoint lists that
 * parse_range_file builds.
 */
#include "emulator-core/limits/limits.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/bus/debug_port.hpp"

namespace corvane {

namespace {

constexpr const char* kEmptyNumber = "cannot parse integer from empty string";
constexpr const char* kInvalidDigit = "invalid digit found in string";
constexpr const char* kTooLarge = "number too large to fit in target type";

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The value of one digit, or -1 when it does not exist in this radix: 'a' is 10 in radix 16 but -1
// in radix 10.
int digit_value(char c, unsigned radix) {
    int v;
    if (c >= '0' && c <= '9') {
        v = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        v = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        v = c - 'A' + 10;
    } else {
        return -1;
    }
    return v < static_cast<int>(radix) ? v : -1;
}

// An unsigned number of at most `max`: one leading '+' allowed (a lone '+'
// or '-' is an invalid digit); digits are read left to right and the first
// bad digit or the first overflow decides the failure.
std::expected<std::uint64_t, const char*> parse_unsigned(std::string_view s, unsigned radix, std::uint64_t max) {
    if (s.empty()) {
        return std::unexpected(kEmptyNumber);
    }
    // The size test leaves a lone '+' for the loop, which rejects it as a digit; without it "+"
    // would read as 0.
    if (s.size() > 1 && s.front() == '+') {
        s.remove_prefix(1);
    }
    std::uint64_t v = 0;
    for (char c : s) {
        const int d = digit_value(c, radix);
        if (d < 0) {
            return std::unexpected(kInvalidDigit);
        }
        // Tests before multiplying, so v itself never wraps. With max 0xFFFFFFFF and radix 16, v =
        // 0x10000000 and d = 0 give the bound 0x0FFFFFFF and fail. The subtraction needs max to be
        // at least as large as a digit, which holds for both callers.
        if (v > (max - static_cast<std::uint64_t>(d)) / radix) {
            return std::unexpected(kTooLarge);
        }
        v = v * radix + static_cast<std::uint64_t>(d);
    }
    return v;
}

// The fields are views into the storage behind `s`, so that text must outlive the result. Runs of
// blanks, and blanks at either end, yield no empty fields.
std::vector<std::string_view> split_blanks(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && is_blank(s[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < s.size() && !is_blank(s[i])) {
            ++i;
        }
        if (i > start) {
            out.push_back(s.substr(start, i - start));
        }
    }
    return out;
}

std::string hex8(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08x", v);
    return buf;
}

std::expected<std::vector<LimitRange>, std::string> read_range_file(const std::string& path) {
    auto failed = [&](int err) { return std::unexpected("read " + path + ": " + std::strerror(err)); };
    // Cleared so that an error left by some earlier call is not reported as the reason here.
    errno = 0;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return failed(errno != 0 ? errno : ENOENT);
    }
    std::string text;
    char buf[65536];
    for (;;) {
        const std::size_t n = std::fread(buf, 1, sizeof buf, f);
        text.append(buf, n);
        // A short read means end of file or an error; ferror tells them apart afterwards. A file
        // of exactly 65536 bytes takes a second read that returns 0.
        if (n < sizeof buf) {
            break;
        }
    }
    // A directory opens but does not read.
    const int err = std::ferror(f) ? (errno != 0 ? errno : EIO) : 0;
    // The error was saved first because fclose may change errno.
    std::fclose(f);
    if (err != 0) {
        return failed(err);
    }
    // The whole text is checked before parsing, so bad bytes fail the file even inside a comment.
    if (!switches::is_valid_text(text)) {
        return std::unexpected("read " + path + ": stream did not contain valid UTF-8");
    }
    auto ranges = parse_range_file(text);
    if (!ranges) {
        return std::unexpected(path + ": " + ranges.error());
    }
    return std::move(*ranges);
}

}  // namespace

std::expected<std::uint32_t, std::string> parse_oracle_list(std::string_view text) {
    std::uint32_t bits = 0;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = text.find(',', from);
        const std::string_view piece =
            switches::trim(text.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
        if (!piece.empty()) {
            if (piece == "all") {
                bits |= kAllOracles;
            } else {
                const auto it = std::find_if(kLimitOracleTable.begin(), kLimitOracleTable.end(),
                                             [&](const LimitOracleName& o) { return o.name == piece; });
                if (it == kLimitOracleTable.end()) {
                    return std::unexpected("unknown oracle " + std::string(piece));
                }
                bits |= it->bit;
            }
        }
        // Tested after the piece is handled, so the last piece counts too. After a trailing comma
        // `from` equals the text's size, which substr accepts, and the empty piece is skipped.
        if (comma == std::string_view::npos) {
            return bits;
        }
        from = comma + 1;
    }
}

std::expected<std::uint64_t, std::string> parse_limit_number(std::string_view short_name, std::string_view value) {
    auto v = parse_unsigned(switches::trim(value), 10, UINT64_MAX);
    if (!v) {
        // The message quotes the value untrimmed, as it was given.
        return std::unexpected(std::string(short_name) + " " + std::string(value) + ": " + v.error());
    }
    return *v;
}

std::expected<std::vector<LimitRange>, std::string> parse_range_file(std::string_view text) {
    std::vector<LimitRange> ranges;
    std::size_t line_no = 0;
    std::size_t from = 0;
    // After a final newline `from` equals text.size() and one empty line is read and skipped. When
    // no newline is left, `from` becomes size + 1 and the loop ends.
    while (from <= text.size()) {
        const std::size_t nl = text.find('\n', from);
        std::string_view line = text.substr(from, nl == std::string_view::npos ? std::string_view::npos : nl - from);
        from = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        ++line_no;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) {
            line = line.substr(0, hash);
        }
        const std::vector<std::string_view> fields = split_blanks(line);
        if (fields.empty()) {
            continue;
        }
        // Blank and comment lines have been counted too, so the number matches the line in the
        // file.
        const std::string prefix = "line " + std::to_string(line_no) + ": ";
        if (fields.size() < 2) {
            return std::unexpected(prefix + "missing field");
        }
        std::uint32_t bounds[2];
        for (int k = 0; k < 2; ++k) {
            std::string_view digits = fields[k];
            // Repeated lowercase prefixes all go, so "0x0x20" is 0x20, and a bare "0x" fails as an
            // empty number. The sign is handled later, in parse_unsigned: "+30" is 0x30, but
            // "+0x10" keeps its prefix and fails at the x.
            while (digits.starts_with("0x")) {
                digits.remove_prefix(2);
            }
            auto v = parse_unsigned(digits, 16, 0xFFFFFFFFu);
            if (!v) {
                return std::unexpected(prefix + std::string(fields[k]) + ": " + v.error());
            }
            bounds[k] = static_cast<std::uint32_t>(*v);
        }
        LimitRange r;
        r.start = bounds[0];
        r.end = bounds[1];
        r.name = fields.size() >= 3 ? std::string(fields[2]) : hex8(r.start);
        // Reached after both bounds have parsed, so a malformed line fails the file even if its
        // range would have been dropped.
        if (r.start < r.end) {
            ranges.push_back(std::move(r));
        }
    }
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const LimitRange& a, const LimitRange& b) { return a.start < b.start; });
    std::vector<LimitRange> kept;
    kept.reserve(ranges.size());
    // Comparing with the last kept range is enough, because starts ascend and kept ranges do not
    // overlap. Of 100-200, 180-300 and 200-300 the second is dropped whole, and the third stays
    // because it starts where the first ends.
    for (LimitRange& r : ranges) {
        if (kept.empty() || r.start >= kept.back().end) {
            kept.push_back(std::move(r));
        }
    }
    return kept;
}

// Switches are taken in a fixed order: oracles, poll, cycle, then the free, wait and profile
// files. The first failure is returned alone, with no partly filled record.
std::expected<Limits, std::string> limits_from_switches(const switches::LimitSwitches& sw) {
    Limits limits;
    if (sw.oracles) {
        auto bits = parse_oracle_list(*sw.oracles);
        if (!bits) {
            return std::unexpected(bits.error());
        }
        limits.requested = *bits;
    }
    if (sw.from_poll) {
        auto v = parse_limit_number("FROM_POLL", *sw.from_poll);
        if (!v) {
            return std::unexpected(v.error());
        }
        limits.from_poll = *v;
    }
    if (sw.from_cycle) {
        auto v = parse_limit_number("FROM_CYCLE", *sw.from_cycle);
        if (!v) {
            return std::unexpected(v.error());
        }
        limits.from_cycle = *v;
    }
    const std::pair<const std::optional<std::string>*, std::vector<LimitRange>*> files[] = {
        {&sw.free_path, &limits.free_ranges},
        {&sw.wait_path, &limits.wait_ranges},
        {&sw.profile_path, &limits.profile_ranges},
    };
    for (const auto& [path, list] : files) {
        // Tests whether the path is set, not whether it has text: an empty path is still opened
        // and its failure reported.
        if (*path) {
            auto ranges = read_range_file(**path);
            if (!ranges) {
                return std::unexpected(ranges.error());
            }
            *list = std::move(*ranges);
        }
    }
    limits.has_ranges = !limits.free_ranges.empty() || !limits.wait_ranges.empty() || !limits.profile_ranges.empty();
    // An activation point alone leaves this false, since there would be nothing to activate.
    limits.waiting = limits.requested != 0 || limits.has_ranges;
    return limits;
}

std::expected<Limits, std::string> limits_from_env_checked() {
    auto limits = limits_from_switches(switches::read_limit_switches());
    if (!limits) {
        return std::unexpected("CORVANE_LIMIT_*: " + limits.error());
    }
    return limits;
}

Limits limits_from_env() {
    auto limits = limits_from_env_checked();
    if (!limits) {
        std::fprintf(stderr, "%s\n", limits.error().c_str());
        std::fflush(stderr);
        std::exit(1);
    }
    return std::move(*limits);
}

// The result points into `ranges` and is valid while that storage is unchanged. With 0x1000-0x1100
// and 0x2000-0x2004, pc 0x1100 picks the first range, fails its end test and gives null.
const LimitRange* range_at(std::span<const LimitRange> ranges, std::uint32_t pc) noexcept {
    // The last range starting at or below pc.
    auto it = std::upper_bound(ranges.begin(), ranges.end(), pc,
                               [](std::uint32_t p, const LimitRange& r) { return p < r.start; });
    if (it == ranges.begin()) {
        return nullptr;
    }
    --it;
    return pc < it->end ? &*it : nullptr;
}

std::string limits_activation_line(std::uint64_t polls, std::uint64_t cycle, std::uint32_t oracles) {
    std::string names;
    for (std::string_view n : active_oracle_names(kLimitOracleTable, oracles)) {
        if (!names.empty()) {
            names += ',';
        }
        names += n;
    }
    return "[limits] active at poll " + std::to_string(polls) + " cycle " + std::to_string(cycle) + " oracles=[" +
           names + "]";
}

void limits_check_activation(Bus& bus) {
    // Done before the early returns, so the horizon drops to 0 even when nothing is activated.
    bus.device_horizon = 0;
    Limits& l = bus.limits;
    if (!l.waiting) {
        return;
    }
    // An empty port counts as 0 polls, so a nonzero from_poll is not met until a controller is
    // there.
    const auto& controller = bus.sio0.ports[0].controller;
    const std::uint64_t polls = controller ? controller->completed_polls : 0;
    if (polls < l.from_poll || bus.cycle < l.from_cycle) {
        return;
    }
    // Clearing this makes later calls return early, so the line below is printed once. The bits
    // must be copied before l.on() is asked about the GPU, because on() reads `oracles`, not
    // `requested`.
    l.waiting = false;
    l.oracles = l.requested;
    l.active = true;
    // The CD-ROM drive's timing oracle is `limits.on(kOracleCd)`; the GPU
    // keeps its own flag beside its busy counters.
    bus.gpu.timing_free = l.on(kOracleGpu);
    if (bus.gpu.timing_free) {
        bus.gpu.busy_cycles = 0;
        bus.gpu.ready_delay_cycles = 0;
        bus.gpu.dma_busy_cycles = 0;
    }
    const std::string line = limits_activation_line(polls, bus.cycle, l.oracles);
    std::fprintf(stderr, "%s\n", line.c_str());
}

// Sets `batching` but does not clear it, so limits_leave_step must follow the instruction;
// otherwise the flag would stay set after the pc leaves the range. The run is counted over the
// whole list: jumping from one FREE range straight into another continues it.
void limits_enter_step(Limits& limits, std::uint32_t pc) noexcept {
    if (range_at(limits.free_ranges, pc) == nullptr) {
        limits.free_run = 0;
        limits.free_overrun = false;
        return;
    }
    if (limits.free_overrun) {
        return;
    }
    ++limits.free_run;
    // The count is raised first, so instruction number 0x1000000 of a run is still free and the
    // next one is timed.
    if (limits.free_run > kFreeRunLimit) {
        // Latched because free_run returns to 0: without the flag the next instruction in the
        // range would start a new free run.
        limits.free_overrun = true;
        limits.free_run = 0;
        return;
    }
    limits.batching = true;
}

}  // namespace corvane
