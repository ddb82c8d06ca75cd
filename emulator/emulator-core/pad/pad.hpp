#pragma once
// A controller behind the serial port: answers one byte per byte received,
// digital (ID 0x41), analog (0x73) or configuration (0xF3) mode.

#include <array>
#include <cstdint>

namespace corvane {

enum class PadMode : std::uint8_t { Digital = 0, Analog = 1, Config = 2 };

struct Pad {
    // Saved with the machine, in this order.
    std::uint16_t buttons = 0;  // bit set = pressed; the wire carries the complement
    bool analog_capable = true; // answers the configuration commands
    std::array<std::uint8_t, 4> analog{0x80, 0x80, 0x80, 0x80};  // stick bytes, as sent
    PadMode mode = PadMode::Digital;
    PadMode mode_after_config = PadMode::Digital;  // also the analog LED state
    std::uint8_t command = 0;     // command byte of the current exchange
    std::uint8_t byte_index = 0;  // bytes answered after the address byte
    // Which poll byte (2-7) drives which motor: 0x00 small, 0x01 large.
    std::array<std::uint8_t, 6> motor_map{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::uint8_t command_argument = 0;  // first parameter of 0x46, 0x47, 0x4C
    bool mode_locked = false;           // set by 0x44; stored only
    bool small_motor_on = false;
    std::uint8_t large_motor = 0;
    // Not saved: 0x42 exchanges that ran to their last byte, saturating.
    std::uint64_t completed_polls = 0;
};

struct ByteReply {
    std::uint8_t value = 0xFF;
    bool ack = false;
};

[[nodiscard]] Pad new_pad() noexcept;

// Forget the exchange in progress (command, index, parameter).
void pad_release(Pad& pad) noexcept;

// One byte after the address byte 0x01; the last byte of a command is
// answered without acknowledge and ends the exchange.
[[nodiscard]] ByteReply pad_exchange(Pad& pad, std::uint8_t byte) noexcept;

[[nodiscard]] std::uint8_t pad_id(const Pad& pad) noexcept;

}  // namespace corvane
