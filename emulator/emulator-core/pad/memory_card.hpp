#pragma once
// A 128 KiB memory card: 1024 sectors of 128 bytes, read and written one
// sector per command through the serial port. The card answers each byte
// with the reply it prepared at the previous exchange.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "emulator-core/pad/pad.hpp"

namespace corvane {

inline constexpr std::size_t kMemoryCardBytes = 131'072;
inline constexpr std::size_t kMemoryCardSectorBytes = 128;
inline constexpr std::uint32_t kMemoryCardLastSector = 0x3FF;

enum class CardState : std::uint8_t { Idle, Addressed, Read, Write, GetId };

struct MemoryCard {
    // Always exactly kMemoryCardBytes; allocated once when the card is made.
    std::vector<std::uint8_t> image;
    CardState state = CardState::Idle;
    std::uint8_t step = 0;        // position within the command
    std::uint8_t byte_index = 0;  // data byte within the sector
    std::uint8_t sector_high = 0;
    std::uint8_t sector_low = 0;
    std::uint8_t checksum = 0;    // running XOR
    std::uint8_t next_reply = 0xFF;
    std::array<std::uint8_t, kMemoryCardSectorBytes> write_buffer{};
    bool fresh = false;    // FLAG reads 0x08 until the first good write
    bool changed = false;  // a good write happened since the image was last taken
};

// A freshly formatted card: directory frames marked free, "MC" header.
[[nodiscard]] MemoryCard format_memory_card();
// A card over a copy of `image`, which must be exactly 131,072 bytes
// (throws std::invalid_argument "memcard buffer must be 128 KiB" otherwise).
[[nodiscard]] MemoryCard memory_card_from_image(std::span<const std::uint8_t> image);

// Back to idle after the port released the card's slot.
void card_release(MemoryCard& card) noexcept;

// One byte of an exchange (the first being the address byte 0x81).
[[nodiscard]] ByteReply card_exchange(MemoryCard& card, std::uint8_t byte) noexcept;

[[nodiscard]] inline std::uint8_t card_flag(const MemoryCard& card) noexcept {
    return card.fresh ? 0x08 : 0x00;
}

}  // namespace corvane
