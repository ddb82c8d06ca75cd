/*
 * Finds a file on the disc by path, following the ISO 9660 directory structure. The path is cut
 * into upper-case components; the volume descriptor then gives the root directory's extent, and
 * one component is looked up per level, with each directory loaded whole before it is searched.
 * The result is the file's position and size, not its contents, which read_extent can load.
 * Failures travel up as BootError values that can be turned into text. The UTF-8 helpers let names
 * and paths with invalid bytes be compared and printed.
 */
#include "emulator-core/cdrom/disc_files.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace corvane {

namespace {

constexpr std::uint32_t kMaxPrefetch = 1024;

std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// One code point of UTF-8 at `i`: its value and length, or U+FFFD over the
// longest invalid prefix (at least one byte).
struct CodePoint {
    char32_t value;
    std::size_t length;
    bool valid;
};

// Needs i < s.size(). The length is at least 1 on every path, so loops that advance by it end.
CodePoint decode_at(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        return {b0, 1, true};
    }
    std::size_t need = 0;
    char32_t cp = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        // The second byte has tighter limits after some lead bytes: E0 and F0 exclude overlong
        // forms, ED excludes surrogates and F4 excludes values above U+10FFFF. C0 and C1 could
        // only start overlong forms, so they fall to the last branch.
        lo = b0 == 0xE0 ? 0xA0 : 0x80;
        hi = b0 == 0xED ? 0x9F : 0xBF;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        lo = b0 == 0xF0 ? 0x90 : 0x80;
        hi = b0 == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {0xFFFD, 1, false};
    }
    std::size_t n = 1;
    for (std::size_t k = 0; k < need; ++k) {
        if (i + n >= s.size()) {
            return {0xFFFD, n, false};
        }
        const auto b = static_cast<unsigned char>(s[i + n]);
        if (b < lo || b > hi) {
            // n stops before the offending byte, which is then decoded as a new start: E2 82 41
            // gives one invalid unit of 2 bytes, then the letter A.
            return {0xFFFD, n, false};
        }
        lo = 0x80;
        hi = 0xBF;
        cp = (cp << 6) | (b & 0x3F);
        ++n;
    }
    return {cp, n, true};
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

// Each invalid unit becomes one U+FFFD, three bytes in UTF-8, so the result can be longer than the
// input.
std::string lossy_utf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const CodePoint c = decode_at(s, i);
        if (c.valid) {
            out.append(s.substr(i, c.length));
        } else {
            append_utf8(out, 0xFFFD);
        }
        i += c.length;
    }
    return out;
}

static bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Returns a view into the caller's bytes. Invalid bytes count as non-space and are kept.
std::string_view trim_space(std::string_view s) {
    // Leading.
    while (!s.empty()) {
        const CodePoint c = decode_at(s, 0);
        if (!c.valid || !is_unicode_space(c.value)) {
            break;
        }
        s.remove_prefix(c.length);
    }
    // Trailing: walk the code points and keep the end of the last non-space.
    std::size_t end = 0;
    for (std::size_t i = 0; i < s.size();) {
        const CodePoint c = decode_at(s, i);
        i += c.length;
        if (!c.valid || !is_unicode_space(c.value)) {
            end = i;
        }
    }
    return s.substr(0, end);
}

namespace {

// Bytes from 0x80 up pass unchanged, so multi-byte UTF-8 stays intact, and the locale plays no
// part.
char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string_view before_semicolon(std::string_view s) { return s.substr(0, std::min(s.find(';'), s.size())); }

// The first LBA past the last sector any track can supply.
std::uint64_t disc_end(const Disc& disc) {
    std::uint64_t end = 0;
    for (const Track& t : disc.tracks) {
        if (!t.source) {
            continue;
        }
        const std::uint64_t sectors = t.source->length() / kRawSectorBytes;
        // The source's end is translated to an LBA by the mapping the sector readers use: in track
        // 1, 1000 source sectors with start 0 and source_offset 150 end at LBA 850.
        std::uint64_t by_source = 0;
        if (t.number == 1) {
            by_source = sectors > t.source_offset ? std::uint64_t{t.start} + (sectors - t.source_offset) : 0;
        } else {
            by_source = std::uint64_t{t.start > t.source_offset ? t.start - t.source_offset : 0} + sectors;
        }
        end = std::max(end, std::min(std::uint64_t{t.start} + t.length, by_source));
    }
    return end;
}

BootError simple(BootError::Kind k) { return BootError{k, {}, 0, 0, {}}; }
BootError with_text(BootError::Kind k, std::string_view text) { return BootError{k, std::string(text), 0, 0, {}}; }

std::string quoted(std::string_view s) {
    std::string out = "\"";
    for (std::size_t i = 0; i < s.size();) {
        const CodePoint c = decode_at(s, i);
        if (!c.valid) {
            append_utf8(out, 0xFFFD);
        } else if (c.value == '\\' || c.value == '"') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c.value));
        } else if (c.value == '\t') {
            out += "\\t";
        } else if (c.value == '\r') {
            out += "\\r";
        } else if (c.value == '\n') {
            out += "\\n";
        } else if (c.value == 0) {
            out += "\\0";
        } else if (c.value < 0x20 || (c.value >= 0x7F && c.value <= 0x9F)) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c.value));
            out += buf;
        } else {
            out.append(s.substr(i, c.length));
        }
        i += c.length;
    }
    out.push_back('"');
    return out;
}

}  // namespace

std::string boot_error_debug(const BootError& e) {
    using K = BootError::Kind;
    switch (e.kind) {
        case K::MissingPrimaryVolumeDescriptor:
            return "MissingPrimaryVolumeDescriptor";
        case K::BadPrimaryVolumeDescriptor:
            return "BadPrimaryVolumeDescriptor";
        case K::BadRootDirectoryRecord:
            return "BadRootDirectoryRecord";
        case K::DirectoryExtentUnreadable:
            return "DirectoryExtentUnreadable { extent_lba: " + std::to_string(e.extent_lba) +
                   ", size: " + std::to_string(e.size) + " }";
        case K::BadDirectoryRecord:
            return "BadDirectoryRecord";
        case K::FileNotFound:
            return "FileNotFound(" + quoted(e.text) + ")";
        case K::NotDirectory:
            return "NotDirectory(" + quoted(e.text) + ")";
        case K::MissingBootPath:
            return "MissingBootPath";
        case K::Exe:
            break;
    }
    // Kind::Exe is the case that breaks out of the switch. Both tests must come before std::get,
    // which throws if the variant holds another alternative.
    if (std::holds_alternative<ExeTooShort>(e.exe)) {
        return "Exe(TooShort)";
    }
    if (std::holds_alternative<ExeBadMagic>(e.exe)) {
        return "Exe(BadMagic)";
    }
    const auto& t = std::get<ExeTruncatedPayload>(e.exe);
    return "Exe(TruncatedPayload { expected: " + std::to_string(t.expected) + ", actual: " + std::to_string(t.actual) +
           " })";
}

// Turns "cdrom:\bin/main.exe" into "BIN;1" and "MAIN.EXE;1". A blank path, or one with only a
// device prefix and separators, gives an empty list.
std::vector<std::string> normalise_disc_path(std::string_view path) {
    std::string_view s = trim_space(path);
    while (!s.empty() && s.front() == '\0') {
        s.remove_prefix(1);
    }
    while (!s.empty() && s.back() == '\0') {
        s.remove_suffix(1);
    }
    // Removing the NULs may expose more spaces, as when a name is followed by a space and then a
    // NUL.
    s = trim_space(s);
    std::string up(s);
    std::transform(up.begin(), up.end(), up.begin(), ascii_upper);
    std::string_view rest = up;
    if (rest.starts_with("CDROM0:")) {
        rest.remove_prefix(7);
    } else if (rest.starts_with("CDROM:")) {
        rest.remove_prefix(6);
    }
    std::vector<std::string> parts;
    std::size_t i = 0;
    // With no separator left j is rest.size(), so i ends one past it and the loop stops. Empty
    // pieces from leading or doubled separators are dropped.
    while (i <= rest.size()) {
        const std::size_t j = std::min(rest.find_first_of("\\/", i), rest.size());
        if (j > i) {
            std::string piece(rest.substr(i, j - i));
            if (piece.find(';') == std::string::npos) {
                piece += ";1";
            }
            parts.push_back(std::move(piece));
        }
        i = j + 1;
    }
    return parts;
}

std::expected<std::vector<std::uint8_t>, BootError> read_extent(const Disc& disc, std::uint32_t lba,
                                                                std::uint32_t size) {
    // Rounds up without computing size + 2047, which would wrap for sizes near 4 GiB.
    const std::uint32_t count = size / kUserDataBytes + (size % kUserDataBytes != 0 ? 1 : 0);
    const BootError unreadable{BootError::Kind::DirectoryExtentUnreadable, {}, lba, size, {}};
    // The size comes from the disc (up to 4 GiB): an extent that runs past
    // the last sector the disc has fails here, before anything is allocated.
    if (count != 0 && std::uint64_t{lba} + count > disc_end(disc)) {
        return std::unexpected(unreadable);
    }
    disc_prefetch(disc, lba, std::min(count, kMaxPrefetch));
    std::vector<std::uint8_t> out;
    out.reserve(std::size_t{count} * kUserDataBytes);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t at = lba > std::numeric_limits<std::uint32_t>::max() - i
                                     ? std::numeric_limits<std::uint32_t>::max()
                                     : lba + i;
        const auto sector = locate_sector(disc, at);
        if (!sector) {
            return std::unexpected(unreadable);
        }
        out.insert(out.end(), sector->begin(), sector->end());
    }
    // Cuts the padding of the last sector: size 3000 reads two sectors, 4096 bytes, and keeps
    // 3000.
    out.resize(size);
    return out;
}

// Gives an error for an unreadable extent or a record running past its end, an empty optional when
// no name matches, and otherwise the first match. The component must already be upper case, since
// only the names on disc are folded here.
std::expected<std::optional<DirectoryEntry>, BootError> find_directory_entry(const Disc& disc, std::uint32_t dir_lba,
                                                                             std::uint32_t dir_size,
                                                                             std::string_view component) {
    const std::string_view wanted = before_semicolon(component);
    auto extent = read_extent(disc, dir_lba, dir_size);
    if (!extent) {
        return std::unexpected(extent.error());
    }
    const std::vector<std::uint8_t>& d = *extent;
    const std::size_t e = d.size();
    std::size_t o = 0;
    while (o < e) {
        const std::size_t l = d[o];
        if (l == 0) {
            // A zero length byte marks the unused rest of a sector, since records do not cross
            // sector boundaries: o = 2000 moves to 2048.
            o = (o / kUserDataBytes) * kUserDataBytes + kUserDataBytes;
            continue;
        }
        const std::size_t next = o + l;
        // Checked before any other field is read, so the rest of the record stays inside d.
        if (next > e) {
            return std::unexpected(simple(BootError::Kind::BadDirectoryRecord));
        }
        // A record shorter than its fixed part has no name to read.
        const std::size_t n = l > 32 ? d[o + 32] : 0;
        // Requires a name that fits in its record; records that fail this are stepped over, not
        // reported.
        if (l > 33 && l >= 33 + n) {
            const std::string_view raw(reinterpret_cast<const char*>(d.data() + o + 33), n);
            std::string name = lossy_utf8(raw);
            std::transform(name.begin(), name.end(), name.begin(), ascii_upper);
            // Versions are ignored, so "MAIN.EXE;1" matches both "MAIN.EXE" and "MAIN.EXE;2".
            if (before_semicolon(name) == wanted) {
                // ISO 9660 stores the extent LBA and size in both byte orders, little-endian half
                // first, so le32 can read them at 2 and 10. Byte 25 holds the flags.
                return DirectoryEntry{le32(&d[o + 2]), le32(&d[o + 10]), d[o + 25]};
            }
        }
        o = next;
    }
    return std::optional<DirectoryEntry>{};
}

std::expected<DiscFile, BootError> find_disc_file(const Disc& disc, std::string_view path) {
    const std::vector<std::string> parts = normalise_disc_path(path);
    if (parts.empty()) {
        return std::unexpected(with_text(BootError::Kind::FileNotFound, path));
    }
    const auto pvd = locate_sector(disc, 16);
    if (!pvd) {
        return std::unexpected(simple(BootError::Kind::MissingPrimaryVolumeDescriptor));
    }
    const UserDataBytes& v = *pvd;
    if (v[0] != 1 || v[1] != 'C' || v[2] != 'D' || v[3] != '0' || v[4] != '0' || v[5] != '1' || v[6] != 1) {
        return std::unexpected(simple(BootError::Kind::BadPrimaryVolumeDescriptor));
    }
    // The root directory record is embedded at byte 156, and 34 bytes is the shortest a record can
    // be. Its LBA and size sit at record offsets 2 and 10, hence 158 and 166.
    if (v[156] < 34) {
        return std::unexpected(simple(BootError::Kind::BadRootDirectoryRecord));
    }
    std::uint32_t dir_lba = le32(&v[158]);
    std::uint32_t dir_size = le32(&v[166]);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        auto entry = find_directory_entry(disc, dir_lba, dir_size, parts[i]);
        if (!entry) {
            return std::unexpected(entry.error());
        }
        if (!*entry) {
            return std::unexpected(with_text(BootError::Kind::FileNotFound, path));
        }
        const DirectoryEntry& found = **entry;
        if (i + 1 == parts.size()) {
            return DiscFile{found.lba, found.size};
        }
        // Bit 0x02 marks a directory. It is tested only when there is another component to descend
        // into. The error names the normalised component, while FileNotFound carries the caller's
        // path.
        if (!(found.flags & 0x02)) {
            return std::unexpected(with_text(BootError::Kind::NotDirectory, parts[i]));
        }
        dir_lba = found.lba;
        dir_size = found.size;
    }
    // parts is not empty, so the loop returns before this point.
    return std::unexpected(with_text(BootError::Kind::FileNotFound, path));
}

}  // namespace corvane
