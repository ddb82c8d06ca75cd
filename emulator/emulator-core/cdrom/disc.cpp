/*
 * Maps disc addresses to bytes in the tracks' sector sources, and parses PS-X EXE images. The
 * sector readers pick a track whose range holds the LBA, turn the LBA into a sector index in that
 * track's source, and check that the whole sector is there before reading it. The availability and
 * prefetch scans follow the same path but pass over sectors with no data behind them. The EXE
 * parser is independent of the disc code and works on bytes already in memory.
 */
#include "emulator-core/cdrom/disc.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include "emulator-core/common/types.hpp"

namespace corvane {

namespace {

// Invalid BCD counts as 255 rather than failing, so callers that care test is_bcd first.
std::uint32_t bcd_value(std::uint8_t v) noexcept { return is_bcd(v) ? (v >> 4) * 10u + (v & 15u) : 255u; }

std::uint32_t sat_add32(std::uint32_t a, std::uint32_t b) noexcept { return a > kU32Max - b ? kU32Max : a + b; }

// A track after the first also owns its pregap, so start 1000 with pregap 150 begins at 850. A
// pregap longer than start clamps to 0 rather than wrapping.
std::uint32_t lower_bound_of(const Track& t) noexcept {
    return t.number == 1 ? t.start : (t.start > t.pregap ? t.start - t.pregap : 0);
}

bool holds(const Track& t, std::uint32_t lba) noexcept {
    return lower_bound_of(t) <= lba && lba < sat_add32(t.start, t.length);
}

// The source sector of `lba` in `t`, when the track maps it.
std::optional<std::uint64_t> source_index(const Track& t, std::uint32_t lba) noexcept {
    if (t.number == 1) {
        if (lba < t.start) {
            return std::nullopt;
        }
        // With start 0 and source_offset 150, LBA 0 is source sector 150.
        const std::uint64_t i = std::uint64_t{lba} - t.start + t.source_offset;
        if (i > kU32Max) {
            return std::nullopt;
        }
        return i;
    }
    // base is the LBA of source sector 0, so a pregap stored ahead of start can be read: start
    // 1000 and source_offset 150 put LBA 850 at index 0.
    const std::uint32_t base = t.start > t.source_offset ? t.start - t.source_offset : 0;
    if (lba < base) {
        return std::nullopt;
    }
    return std::uint64_t{lba} - base;
}

// The whole raw sector must fit, so a partial one at the end counts as missing.
bool source_has(const Track& t, std::uint64_t index) {
    return t.source && t.source->length() >= (index + 1) * kRawSectorBytes;
}

}  // namespace

bool MemorySectorSource::read(std::uint64_t offset, std::span<std::uint8_t> out) {
    if (offset > bytes_.size() || out.size() > bytes_.size() - offset) {
        return false;
    }
    std::memcpy(out.data(), bytes_.data() + offset, out.size());
    return true;
}

bool is_bcd(std::uint8_t v) noexcept { return v < 0xA0 && (v & 15) <= 9; }

std::uint8_t bcd_from_binary(std::uint8_t v) noexcept {
    // Clamping to 99 keeps the result valid BCD. Adding 6 per ten skips the hex digits A to F: 42
    // + 4 * 6 = 66, which is 0x42.
    v = std::min<std::uint8_t>(v, 99);
    return static_cast<std::uint8_t>(v + (v / 10) * 6);
}

std::uint32_t msf_to_lba(std::uint8_t minute, std::uint8_t second, std::uint8_t frame) noexcept {
    // 0x00, 0x02, 0x16 gives 2 * 75 + 16 = 166, so LBA 16. Addresses before 00:02:00 clamp to 0.
    const std::uint32_t x = (bcd_value(minute) * 60 + bcd_value(second)) * 75 + bcd_value(frame);
    return x >= 150 ? x - 150 : 0;
}

Disc disc_from_sector_source(std::shared_ptr<SectorSource> source) {
    std::uint32_t a = 0;
    RawSectorBytes first{};
    if (source && source->read(0, first)) {
        static constexpr std::array<std::uint8_t, 12> kSync{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
        if (std::equal(kSync.begin(), kSync.end(), first.begin()) && is_bcd(first[12]) && is_bcd(first[13]) &&
            is_bcd(first[14])) {
            // The header address tells where the image begins: 00:00:00 gives e = 0 and skips 150
            // sectors, 00:02:00 gives e = 150 and skips none.
            const std::uint32_t e = bcd_value(first[12]) * 4500 + bcd_value(first[13]) * 75 + bcd_value(first[14]);
            a = e >= 150 ? 0 : 150 - e;
        }
    }
    // The length has to be taken before source is moved into the track. The division drops a
    // trailing partial sector.
    const std::uint64_t sectors = source ? source->length() / kRawSectorBytes : 0;
    const std::uint64_t len = sectors > a ? sectors - a : 0;
    Track t;
    t.source = std::move(source);
    t.start = 0;
    t.length = static_cast<std::uint32_t>(std::min<std::uint64_t>(len, kU32Max));
    t.pregap = a;
    t.source_offset = a;
    t.number = 1;
    t.audio = false;
    Disc d;
    d.tracks.push_back(std::move(t));
    return d;
}

const Track* find_track(const Disc& disc, std::uint32_t lba) noexcept {
    // The first match in table order wins when ranges overlap. The pointer refers into disc.tracks
    // and lasts only until that vector changes.
    for (const Track& t : disc.tracks) {
        if (holds(t, lba)) {
            return &t;
        }
    }
    return nullptr;
}

std::optional<std::uint32_t> track_start(const Disc& disc, std::uint8_t number) noexcept {
    for (const Track& t : disc.tracks) {
        if (t.number == number) {
            return t.start;
        }
    }
    return std::nullopt;
}

bool sectors_available(const Disc& disc, std::uint32_t lba, std::uint32_t count) {
    const std::uint32_t end = sat_add32(lba, count);
    for (std::uint32_t l = lba; l < end; ++l) {
        const Track* t = find_track(disc, l);
        // Sectors without data do not hold the range back; only one the source has but cannot
        // deliver yet makes the answer false.
        if (t == nullptr) {
            continue;
        }
        const auto i = source_index(*t, l);
        if (!i || !source_has(*t, *i)) {
            continue;
        }
        if (!t->source->ready(*i * kRawSectorBytes, kRawSectorBytes)) {
            return false;
        }
    }
    return true;
}

std::optional<RawSectorBytes> disc_read_sector(const Disc& disc, std::uint32_t lba) {
    // Unlike find_track, the search goes on past a track that covers the LBA without having its
    // data, so a later overlapping track can supply it. A failed read ends the search.
    for (const Track& t : disc.tracks) {
        if (!holds(t, lba)) {
            continue;
        }
        const auto i = source_index(t, lba);
        if (!i || !source_has(t, *i)) {
            continue;
        }
        RawSectorBytes out{};
        if (!t.source->read(*i * kRawSectorBytes, out)) {
            return std::nullopt;
        }
        return out;
    }
    return std::nullopt;
}

std::optional<RawSectorBytes> disc_read_audio_sector(const Disc& disc, std::uint32_t lba) {
    const Track* t = find_track(disc, lba);
    if (t == nullptr || !t->audio || lba < t->start) {
        return std::nullopt;
    }
    return disc_read_sector(disc, lba);
}

std::optional<UserDataBytes> locate_sector(const Disc& disc, std::uint32_t lba) {
    const auto raw = disc_read_sector(disc, lba);
    if (!raw) {
        return std::nullopt;
    }
    // Byte 15 is the mode: mode 1 data follows the 16-byte sync and header, while other modes are
    // read past an 8-byte subheader.
    const std::size_t from = (*raw)[15] == 1 ? 16 : 24;
    UserDataBytes out{};
    std::copy_n(raw->begin() + static_cast<std::ptrdiff_t>(from), kUserDataBytes, out.begin());
    return out;
}

std::optional<std::array<std::uint8_t, 8>> disc_read_header(const Disc& disc, std::uint32_t lba) {
    const Track* t = find_track(disc, lba);
    if (t == nullptr) {
        return std::nullopt;
    }
    const auto i = source_index(*t, lba);
    if (!i || !source_has(*t, *i)) {
        return std::nullopt;
    }
    std::array<std::uint8_t, 8> out{};
    if (!t->source->read(*i * kRawSectorBytes + 12, out)) {
        return std::nullopt;
    }
    return out;
}

std::optional<DiscPosition> disc_position(const Disc& disc, std::uint32_t lba) {
    const Track* t = find_track(disc, lba);
    if (t == nullptr) {
        return std::nullopt;
    }
    DiscPosition p;
    p.track = t->number;
    std::uint32_t rel = 0;
    if (t->number == 1 || lba >= t->start) {
        p.index = 1;
        rel = lba > t->start ? lba - t->start : 0;
    } else {
        p.index = 0;
        // The pregap counts down to 0 at the sector just before start: start 1000 and LBA 850 give
        // 149, or 00:01:74.
        rel = t->start - lba - 1;
    }
    // Widened so that adding 150 cannot wrap. The fields below are plain binary, not BCD.
    const std::uint64_t abs = std::uint64_t{lba} + 150;
    p.rel_minute = static_cast<std::uint8_t>(rel / 4500);
    p.rel_second = static_cast<std::uint8_t>((rel / 75) % 60);
    p.rel_frame = static_cast<std::uint8_t>(rel % 75);
    p.abs_minute = static_cast<std::uint8_t>(abs / 4500);
    p.abs_second = static_cast<std::uint8_t>((abs / 75) % 60);
    p.abs_frame = static_cast<std::uint8_t>(abs % 75);
    return p;
}

void disc_prefetch(const Disc& disc, std::uint32_t lba, std::uint32_t count) {
    const std::uint32_t end = sat_add32(lba, count);
    // Neighbouring sectors are merged into one run, so three consecutive sectors of a track become
    // a single hint of 7056 bytes.
    const Track* run_track = nullptr;
    std::uint64_t run_first = 0;
    std::uint64_t run_len = 0;
    auto flush = [&] {
        if (run_track != nullptr && run_len != 0) {
            run_track->source->prefetch(run_first * kRawSectorBytes, run_len * kRawSectorBytes);
        }
        run_track = nullptr;
        run_len = 0;
    };
    for (std::uint32_t l = lba; l < end; ++l) {
        const Track* t = find_track(disc, l);
        const auto i = t != nullptr ? source_index(*t, l) : std::nullopt;
        if (t == nullptr || !i || !source_has(*t, *i)) {
            flush();
            continue;
        }
        if (t != run_track || *i != run_first + run_len) {
            flush();
            run_track = t;
            run_first = *i;
        }
        ++run_len;
    }
    // The loop issues a run only when something breaks it, so the last one is still pending here.
    flush();
}

std::expected<PsxExe, ExeError> parse_psx_exe(std::span<const std::uint8_t> image) {
    if (image.size() < 2048) {
        return std::unexpected(ExeError{ExeTooShort{}});
    }
    static constexpr std::array<std::uint8_t, 8> kMagic{'P', 'S', '-', 'X', ' ', 'E', 'X', 'E'};
    if (!std::equal(kMagic.begin(), kMagic.end(), image.begin())) {
        return std::unexpected(ExeError{ExeBadMagic{}});
    }
    auto word = [&](std::size_t at) {
        return static_cast<std::uint32_t>(image[at]) | (static_cast<std::uint32_t>(image[at + 1]) << 8) |
               (static_cast<std::uint32_t>(image[at + 2]) << 16) | (static_cast<std::uint32_t>(image[at + 3]) << 24);
    };
    const std::uint32_t t_size = word(0x1C);
    const std::uint64_t body = image.size() - 2048;
    // A shortfall is tolerated when t_size is a multiple of 2048 and less than one such block is
    // missing: t_size 4096 passes with 3000 body bytes and fails with 2048. The first test keeps
    // t_size - body from wrapping.
    const bool accepted = body >= t_size || (t_size % 2048 == 0 && t_size - body < 2048);
    if (!accepted) {
        return std::unexpected(ExeError{ExeTruncatedPayload{t_size, body}});
    }
    PsxExe exe;
    exe.pc = word(0x10);
    exe.gp = word(0x14);
    exe.t_addr = word(0x18);
    exe.b_addr = word(0x28);
    exe.b_size = word(0x2C);
    exe.s_addr = word(0x30);
    exe.s_size = word(0x34);
    // Zero fill comes first so that a tolerated shortfall reads as zeros; body bytes past t_size
    // are dropped.
    exe.text.assign(t_size, 0);
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(body, t_size));
    std::copy_n(image.begin() + 2048, take, exe.text.begin());
    return exe;
}

}  // namespace corvane
