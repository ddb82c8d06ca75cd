/*
 * Turns environment variables into typed settings. A value flows from raw_env, through read_text
 * or read_present, into a function ending in _from that holds the parsing rule and the default,
 * and the wrappers and read_ functions bind those rules to variable names. Because the rules take
 * a Raw, they can be run without touching the environment. Nothing is cached here, so each wrapper
 * call looks the variable up again. Malformed values are not reported: they fall back to a default
 * or count as unset.
 */
#include "emulator-core/switches/switches.hpp"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace corvane::switches {

// An unset variable gives nullopt, while one set to nothing gives an empty view, and the presence
// switches depend on that difference. The view borrows the environment's own storage, so it must
// not be kept across a change to the environment.
Raw raw_env(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr) {
        return std::nullopt;
    }
    return std::string_view(v, std::strlen(v));
}

// Strict UTF-8 check that decodes each sequence to its code point. The bytes C3 A9 give (3 << 6) |
// 0x29 = 0xE9 and pass. Empty input is valid.
bool is_valid_text(std::string_view bytes) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        std::size_t len = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the input is refused before its missing bytes could be
        // read.
        if (i + len > n) {
            return false;
        }
        for (std::size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(bytes[i + k]);
            if ((cc & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not text.
        static constexpr std::uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        // The sequence length indexes kMin: C0 AF decodes to 0x2F, below the two-byte minimum of
        // 0x80, and is refused.
        if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += len;
    }
    return true;
}

std::string_view trim(std::string_view s) {
    auto is_space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    while (!s.empty() && is_space(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && is_space(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// Only presence counts, so a variable set to "0", to nothing or to invalid text still reads as
// true.
bool read_present(Raw raw) { return raw.has_value(); }

// Invalid UTF-8 is treated just like an unset variable.
Raw read_text(Raw raw) {
    if (!raw || !is_valid_text(*raw)) {
        return std::nullopt;
    }
    return raw;
}

namespace {

// Accepts bare digits only: an empty string, a sign, a space or a prefix gives nullopt. Callers
// strip what they allow beforehand.
std::optional<std::uint64_t> parse_digits(std::string_view s, unsigned base) {
    if (s.empty()) {
        return std::nullopt;
    }
    std::uint64_t v = 0;
    for (char c : s) {
        unsigned d;
        if (c >= '0' && c <= '9') {
            d = static_cast<unsigned>(c - '0');
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            d = static_cast<unsigned>(c - 'a' + 10);
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            d = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        // Tests for overflow before multiplying, because unsigned arithmetic would wrap silently.
        // In base 10 with v at 1844674407370955161, a digit of 5 reaches exactly the 64-bit
        // maximum and passes, while 6 is refused.
        if (v > (std::numeric_limits<std::uint64_t>::max() - d) / base) {
            return std::nullopt;
        }
        v = v * base + d;
    }
    return v;
}

// The match is exact, with no trimming or case folding, and an unset variable equals nothing.
bool text_equals(Raw raw, std::string_view want) {
    Raw t = read_text(raw);
    return t && *t == want;
}

}  // namespace

std::optional<std::uint64_t> parse_decimal_u64(std::string_view s) {
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
    }
    return parse_digits(s, 10);
}

std::optional<std::int32_t> parse_decimal_i32(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    auto v = parse_digits(s, 10);
    if (!v) {
        return std::nullopt;
    }
    if (negative) {
        // The negative range reaches one further than the positive, so "-2147483648" is accepted.
        // The negation is done in 64 bits because that magnitude does not fit in an int32_t.
        if (*v > 0x80000000ULL) {
            return std::nullopt;
        }
        return static_cast<std::int32_t>(-static_cast<std::int64_t>(*v));
    }
    if (*v > 0x7FFFFFFFULL) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(*v);
}

// Order matters: spaces go first, then the 0x prefix, then one plus sign. " 0x1F " gives 31, while
// "+0x1F" fails because the prefix is no longer in front. Values above 255 give nullopt and are
// not truncated.
std::optional<std::uint8_t> parse_byte(std::string_view s) {
    s = trim(s);
    unsigned base = 10;
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
    }
    auto v = parse_digits(s, base);
    if (!v || *v > 0xFF) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(*v);
}

// ---- Once-per-process switches ------------------------------------------

bool trace_exc_from(Raw raw) { return read_present(raw); }
bool trace_exc() { return trace_exc_from(raw_env("CORVANE_TRACE_EXC")); }
bool trace_stale() { return read_present(raw_env("CORVANE_TRACE_STALE")); }
bool trace_timers() { return read_present(raw_env("CORVANE_TRACE_TIMERS")); }
bool trace_mdec_dma() { return read_present(raw_env("CORVANE_TRACE_MDEC_DMA")); }
bool trace_hle_bios() { return read_present(raw_env("CORVANE_TRACE_HLE_BIOS")); }
bool trace_mdec_io() { return read_present(raw_env("CORVANE_TRACE_MDEC_IO")); }
bool trace_gp0_overflow() { return read_present(raw_env("CORVANE_TRACE_GP0_OVERFLOW")); }
bool trace_sector_drop() { return read_present(raw_env("CORVANE_TRACE_SECTOR_DROP")); }
bool trace_cdda_play() { return read_present(raw_env("CORVANE_TRACE_CDDA_PLAY")); }

// The text is not trimmed, so " 5" gives nullopt just as an unset variable does.
std::optional<std::int32_t> trace_mono_rect_min_area_from(Raw raw) {
    Raw t = read_text(raw);
    if (!t) {
        return std::nullopt;
    }
    return parse_decimal_i32(*t);
}
std::optional<std::int32_t> trace_mono_rect_min_area() {
    return trace_mono_rect_min_area_from(raw_env("CORVANE_TRACE_MONO_RECT_MIN_AREA"));
}

// An explicit "0" is kept as a limit of zero. The default applies only to unset or unparsable
// values.
std::uint64_t trace_mono_rect_limit_from(Raw raw) {
    Raw t = read_text(raw);
    if (!t) {
        return kDefaultMonoRectTraceLimit;
    }
    return parse_decimal_u64(*t).value_or(kDefaultMonoRectTraceLimit);
}
std::uint64_t trace_mono_rect_limit() {
    return trace_mono_rect_limit_from(raw_env("CORVANE_TRACE_MONO_RECT_LIMIT"));
}

bool wedge_gpu() { return read_present(raw_env("CORVANE_WEDGE_GPU")); }

// Zero stands for unset and unparsable values as well as an explicit 0, so callers cannot tell
// these apart.
std::uint8_t wedge_dma_from(Raw raw) {
    Raw t = read_text(raw);
    if (!t) {
        return 0;
    }
    return parse_byte(*t).value_or(0);
}
std::uint8_t wedge_dma() { return wedge_dma_from(raw_env("CORVANE_WEDGE_DMA")); }

bool wedge_cd() { return read_present(raw_env("CORVANE_WEDGE_CD")); }

// The variable works in reverse: setting it to anything, even "0", turns native code off.
bool native_code_enabled_from(Raw raw) { return !read_present(raw); }
bool native_code_enabled() { return native_code_enabled_from(raw_env("CORVANE_NO_NATIVE_CODE")); }

// ---- Machine switches ---------------------------------------------------

bool strict_gp0_fifo_from(Raw raw) { return read_present(raw); }

// On unless the value is exactly "0", so unset and invalid text both leave it on.
bool experimental_dma_fifo_from(Raw raw) { return !text_equals(raw, "0"); }

// Only an unset variable or invalid text gives nullopt. Any other value yields a fill byte, and
// "0" means a fill of 0x00, not off.
std::optional<std::uint8_t> poison_mem_from(Raw raw) {
    static constexpr std::uint8_t kDefaultPoison = 0xAA;
    Raw t = read_text(raw);
    if (!t) {
        return std::nullopt;
    }
    std::string_view v = trim(*t);
    // These words must be matched before the hex parse, which would read "1" as 0x01. To get that
    // byte, write "01" or "0x1".
    if (v.empty() || v == "1" || v == "yes" || v == "true") {
        return kDefaultPoison;
    }
    if (v.size() >= 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
        v.remove_prefix(2);
    }
    // Digits are hex even without a prefix, so "10" is 0x10, unlike in parse_byte. Bad or
    // oversized values such as "100" fall back to the default fill.
    auto value = parse_digits(v, 16);
    if (!value || *value > 0xFF) {
        return kDefaultPoison;
    }
    return static_cast<std::uint8_t>(*value);
}

// Any non-empty text other than "0" turns this on, including "false".
bool hle_strict_from(Raw raw) {
    Raw t = read_text(raw);
    return t && !t->empty() && *t != "0";
}

bool gpu_dma_overflow_drop_from(Raw raw) { return text_equals(raw, "drop"); }

bool check_gpu_ll_fifo_from(Raw raw) { return text_equals(raw, "1"); }

// Matching is case-sensitive, and an unknown word selects Off without complaint.
CcDmaCheck check_cc_dma_from(Raw raw) {
    Raw t = read_text(raw);
    if (!t) {
        return CcDmaCheck::Off;
    }
    if (*t == "1" || *t == "fail") {
        return CcDmaCheck::Fail;
    }
    if (*t == "warn") {
        return CcDmaCheck::Warn;
    }
    if (*t == "inject") {
        return CcDmaCheck::Inject;
    }
    return CcDmaCheck::Off;
}

// This one defaults to on and needs an exact "0" to disable it, whereas the stale switch below
// defaults to off and needs an exact "1".
bool gte_read_latency_from(Raw raw) { return !text_equals(raw, "0"); }

bool gte_v0x_stale_from(Raw raw) { return text_equals(raw, "1"); }

std::uint64_t gte_v0x_window_from(Raw raw) {
    Raw t = read_text(raw);
    if (!t) {
        return kDefaultV0xWindow;
    }
    return parse_decimal_u64(*t).value_or(kDefaultV0xWindow);
}

bool block_cache_enabled_from(Raw raw) { return !read_present(raw); }

BusSwitches read_bus_switches() {
    BusSwitches s;
    s.experimental_dma_fifo = experimental_dma_fifo_from(raw_env("CORVANE_EXPERIMENTAL_DMA_FIFO"));
    s.poison_mem = poison_mem_from(raw_env("CORVANE_POISON_MEM"));
    s.hle_strict = hle_strict_from(raw_env("CORVANE_HLE_STRICT"));
    s.gpu_dma_overflow_drop = gpu_dma_overflow_drop_from(raw_env("CORVANE_GPU_DMA_OVERFLOW"));
    s.check_gpu_ll_fifo = check_gpu_ll_fifo_from(raw_env("CORVANE_CHECK_GPU_LL_FIFO"));
    s.check_cc_dma = check_cc_dma_from(raw_env("CORVANE_CHECK_CC_DMA"));
    return s;
}

CpuSwitches read_cpu_switches() {
    CpuSwitches s;
    s.gte_read_latency = gte_read_latency_from(raw_env("CORVANE_GTE_READ_LATENCY"));
    s.gte_v0x_stale = gte_v0x_stale_from(raw_env("CORVANE_GTE_V0X_STALE"));
    s.gte_v0x_window = gte_v0x_window_from(raw_env("CORVANE_GTE_V0X_WINDOW"));
    // Goes through the shared reader so that the variable name and its reversed meaning stay in
    // one place.
    s.block_cache_enabled = read_block_cache_switch();
    return s;
}

bool read_block_cache_switch() {
    return block_cache_enabled_from(raw_env("CORVANE_NO_BLOCK_CACHE"));
}

LimitSwitches read_limit_switches() {
    // Copies the bytes into a string, so the returned struct does not depend on the environment's
    // storage. Unset stays nullopt, and an empty value stays an empty string.
    auto own = [](Raw raw) -> std::optional<std::string> {
        if (!raw) {
            return std::nullopt;
        }
        return std::string(*raw);
    };
    LimitSwitches s;
    s.oracles = own(read_text(raw_env("CORVANE_LIMIT_ORACLES")));
    s.from_poll = own(read_text(raw_env("CORVANE_LIMIT_FROM_POLL")));
    s.from_cycle = own(read_text(raw_env("CORVANE_LIMIT_FROM_CYCLE")));
    // The paths skip read_text, so file names that are not valid UTF-8 come through unchanged. The
    // three values above are dropped in that case.
    s.free_path = own(raw_env("CORVANE_LIMIT_FREE"));
    s.wait_path = own(raw_env("CORVANE_LIMIT_WAIT"));
    s.profile_path = own(raw_env("CORVANE_LIMIT_PROFILE"));
    return s;
}

GpuSwitches read_gpu_switches() {
    GpuSwitches s;
    s.strict_gp0_fifo = strict_gp0_fifo_from(raw_env("CORVANE_STRICT_GP0_FIFO"));
    return s;
}

}  // namespace corvane::switches
