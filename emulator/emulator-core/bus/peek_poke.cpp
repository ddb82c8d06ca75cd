/*
 * Reads and writes guest memory directly in the bus's arrays, so no cycles are charged and no
 * device reacts. Single bytes and words go through peek_byte and poke_byte, which pick the region
 * from the masked address, while bulk fills and copies share write_wrapped. RAM writes on both
 * paths also bump page generations, which any new write path must do too.
 */
#include "emulator-core/bus/peek_poke.hpp"

#include <algorithm>
#include <cstring>

#include "emulator-core/bus/bus.hpp"

namespace corvane {

std::optional<std::uint8_t> peek_byte(const Bus& bus, std::uint32_t address) noexcept {
    const std::uint32_t phys = address & kPhysMask;
    if (phys < kRamWindowEnd) {
        return bus.ram[phys & kRamMask];
    }
    if (phys >= kScratchpadBase && phys < kScratchpadBase + kScratchpadBytes) {
        return bus.scratchpad[phys - kScratchpadBase];
    }
    if (is_bios(phys)) {
        return bus.bios[phys - kBiosBase];
    }
    if (is_io_page(phys)) {
        return bus.io_mirror[phys - kIoBase];
    }
    if ((phys >= kExpansion1Base && phys <= kExpansion1End) || (phys >= kExpansion2Base && phys <= kExpansion2End) ||
        (phys >= kExpansion3Base && phys <= kExpansion3End)) {
        return 0xFF;
    }
    return std::nullopt;
}

// The bytes are looked up one by one, so the address may be unaligned or straddle two regions.
std::uint32_t peek_word(const Bus& bus, std::uint32_t address) noexcept {
    std::uint32_t v = 0;
    for (std::uint32_t i = 0; i < 4; ++i) {
        v |= static_cast<std::uint32_t>(peek_byte(bus, address + i).value_or(0)) << (8 * i);
    }
    return v;
}

bool poke_byte(Bus& bus, std::uint32_t address, std::uint8_t value) noexcept {
    const std::uint32_t phys = address & kPhysMask;
    if (phys < kRamWindowEnd) {
        bus.ram[phys & kRamMask] = value;
        bump_page(bus, phys);
        return true;
    }
    if (phys >= kScratchpadBase && phys < kScratchpadBase + kScratchpadBytes) {
        bus.scratchpad[phys - kScratchpadBase] = value;
        return true;
    }
    return false;
}

// Results of poke_byte are dropped, so a word that runs past the end of a writable region is
// written in part.
void poke_word(Bus& bus, std::uint32_t address, std::uint32_t value) noexcept {
    for (std::uint32_t i = 0; i < 4; ++i) {
        poke_byte(bus, address + i, static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

namespace {

void bump_pages(Bus& bus, std::uint32_t offset, std::uint32_t length) {
    // Without this, offset 0 and length 0 would wrap to 0xFFFFFFFF and run far past the page
    // table.
    if (length == 0) {
        return;
    }
    // Uses the last byte written, not the end: 2 bytes at 0x1FFE touch page 1, 4 bytes touch pages
    // 1 and 2.
    for (std::uint32_t p = offset >> 12; p <= (offset + length - 1) >> 12; ++p) {
        ++bus.page_generations[p];
    }
}

// Writes `length` bytes produced by `put(dst, src_offset, n)` from RAM offset
// `start`, in at most two contiguous pieces.
template <class Put>
void write_wrapped(Bus& bus, std::uint32_t start, std::uint32_t length, Put put) {
    // Needs start below kRamBytes and length at most kRamBytes. Starting at 0x1FFFF0 with 0x20
    // bytes, 0x10 go to the end of RAM and 0x10 to offset 0.
    const std::uint32_t first = std::min(length, kRamBytes - start);
    put(&bus.ram[start], 0u, first);
    bump_pages(bus, start, first);
    if (length > first) {
        put(&bus.ram[0], first, length - first);
        bump_pages(bus, 0, length - first);
    }
}

}  // namespace

void ram_fill_zero(Bus& bus, std::uint32_t address, std::uint32_t length) noexcept {
    length = std::min(length, kRamBytes);
    if (length == 0) {
        return;
    }
    write_wrapped(bus, address & kRamMask, length,
                  [](std::uint8_t* dst, std::uint32_t, std::uint32_t n) { std::memset(dst, 0, n); });
}

void ram_copy_in(Bus& bus, std::uint32_t address, std::span<const std::uint8_t> bytes) noexcept {
    std::uint32_t skipped = 0;
    if (bytes.size() > kRamBytes) {
        skipped = static_cast<std::uint32_t>(bytes.size() - kRamBytes);
        bytes = bytes.subspan(skipped);
    }
    if (bytes.empty()) {
        return;
    }
    const auto length = static_cast<std::uint32_t>(bytes.size());
    // Moving the start by the skipped bytes puts the rest where a full wrapping copy would have
    // left them.
    write_wrapped(bus, (address + skipped) & kRamMask, length,
                  [&](std::uint8_t* dst, std::uint32_t from, std::uint32_t n) { std::memcpy(dst, bytes.data() + from, n); });
}

std::string guest_text_at(const Bus& bus, std::uint32_t base, std::uint32_t start, std::uint32_t end) {
    // The bounds come from guest memory: cap the text so a stray pair of
    // words cannot ask for gigabytes.
    constexpr std::uint32_t kMaxText = 0x10000;
    std::string out;
    // Testing end > start first keeps the subtraction from wrapping; a reversed pair gives an
    // empty string.
    if (end > start && end - start > kMaxText) {
        end = start + kMaxText;
    }
    for (std::uint32_t i = start; i < end; ++i) {
        // A zero byte does not end the text; it is appended like any other.
        const std::uint8_t b = peek_byte(bus, base + 0x3221 + i).value_or(0);
        // Latin-1 to UTF-8.
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
        } else {
            // 0xE9 becomes 0xC3 0xA9, so the result can be twice as long as the guest text.
            out.push_back(static_cast<char>(0xC0 | (b >> 6)));
            out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return out;
}

}  // namespace corvane
