/*
 * Turns the bytes of a SYSTEM.CNF file into a boot configuration. The text is cut into lines, each
 * line is split at its first equals sign, and the trimmed key picks a hexadecimal number or the
 * boot path with its arguments. Unknown keys and lines without an equals sign are skipped, and a
 * repeated key replaces the earlier value.
 */
#include "emulator-core/hle/system_cnf.hpp"

#include <string_view>

#include "emulator-core/cdrom/disc_files.hpp"

namespace corvane {

namespace {

using Bytes = std::span<const std::uint8_t>;

// Quotes and NUL bytes count as blanks, so a quoted value loses its outer quotes.
bool is_trimmed(std::uint8_t b) { return b == 0x00 || b == 0x09 || b == 0x0B || b == 0x0C || b == 0x20 || b == 0x22; }

Bytes trim(Bytes s) {
    while (!s.empty() && is_trimmed(s.front())) {
        s = s.subspan(1);
    }
    while (!s.empty() && is_trimmed(s.back())) {
        s = s.first(s.size() - 1);
    }
    return s;
}

std::uint8_t lower(std::uint8_t b) { return (b >= 'A' && b <= 'Z') ? static_cast<std::uint8_t>(b + 0x20) : b; }

bool key_is(Bytes key, std::string_view name) {
    if (key.size() != name.size()) {
        return false;
    }
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (lower(key[i]) != lower(static_cast<std::uint8_t>(name[i]))) {
            return false;
        }
    }
    return true;
}

// Leading hexadecimal digits shifted in, 32 bits; anything else ends it.
std::uint32_t hex_value(Bytes s) {
    std::uint32_t v = 0;
    for (const std::uint8_t b : s) {
        std::uint32_t d;
        if (b >= '0' && b <= '9') {
            d = b - '0';
        } else if (b >= 'A' && b <= 'F') {
            d = b - 'A' + 10;
        } else if (b >= 'a' && b <= 'f') {
            d = b - 'a' + 10;
        } else {
            break;
        }
        // "10" gives 16, while "0x10" gives 0 because the x ends the number. Beyond eight digits
        // the highest ones are shifted out.
        v = (v << 4) | d;
    }
    return v;
}

void set_boot(BootConfig& cfg, Bytes value) {
    const std::string text = lossy_utf8(std::string_view(reinterpret_cast<const char*>(value.data()), value.size()));
    const std::size_t cut = text.find_first_of(" \t");
    // Without a blank, cut is npos and the whole text is the path.
    const std::string_view path = std::string_view(text).substr(0, cut);
    std::string joined;
    for (const std::string& part : normalise_disc_path(path)) {
        if (!joined.empty()) {
            joined += '\\';
        }
        joined += part;
    }
    cfg.boot_path = std::move(joined);
    // Drops the arguments of an earlier BOOT line, which must not be paired with this path.
    cfg.boot_args.reset();
    if (cut != std::string::npos) {
        const std::string_view args = trim_space(std::string_view(text).substr(cut + 1));
        if (!args.empty()) {
            cfg.boot_args.emplace(args.begin(), args.end());
        }
    }
}

}  // namespace

std::optional<BootConfig> parse_system_cnf(std::span<const std::uint8_t> bytes) {
    BootConfig cfg;
    bool boot_seen = false;
    std::size_t start = 0;
    // The last line sets start to size + 1, which ends the loop; empty input is one empty line. CR
    // LF merely yields an extra empty line.
    while (start <= bytes.size()) {
        std::size_t end = start;
        while (end < bytes.size() && bytes[end] != 0x0A && bytes[end] != 0x0D) {
            ++end;
        }
        const Bytes line = bytes.subspan(start, end - start);
        start = end + 1;
        std::size_t eq = 0;
        while (eq < line.size() && line[eq] != '=') {
            ++eq;
        }
        if (eq == line.size()) {
            continue;
        }
        const Bytes key = trim(line.first(eq));
        const Bytes value = trim(line.subspan(eq + 1));
        if (key_is(key, "TCB")) {
            cfg.tcb_count = hex_value(value);
        } else if (key_is(key, "EVENT")) {
            cfg.event_count = hex_value(value);
        } else if (key_is(key, "STACK")) {
            cfg.stack = hex_value(value);
        } else if (key_is(key, "BOOT")) {
            set_boot(cfg, value);
            boot_seen = true;
        }
    }
    // BOOT is the only required key; an empty value still counts as present.
    if (!boot_seen) {
        return std::nullopt;
    }
    return cfg;
}

}  // namespace corvane
