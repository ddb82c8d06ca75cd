/*
 * Answers a console's controller commands one byte at a time, with all state in the caller's Pad.
 * pad_exchange latches the command at index 0, sends the ID and 0x5A, and from index 2 on asks
 * answer for the value, which may also change mode, motors or motor map. last_index decides where
 * the command ends, and pad_release then readies the pad for the next one. Mode changes take two
 * steps: 0x44 only records the choice, and leaving configuration through 0x43 applies it.
 */
#include "emulator-core/pad/pad.hpp"

#include "emulator-core/common/types.hpp"

namespace corvane {

namespace {

constexpr std::uint8_t kPadReadCommand = 0x42;
constexpr std::uint8_t kConfigCommand = 0x43;
constexpr std::uint8_t kSetModeCommand = 0x44;
constexpr std::uint8_t kStatusCommand = 0x45;
constexpr std::uint8_t kConstant46 = 0x46;
constexpr std::uint8_t kConstant47 = 0x47;
constexpr std::uint8_t kConstant4C = 0x4C;
constexpr std::uint8_t kMotorMapCommand = 0x4D;

// Answers of a poll for byte n >= 2: buttons (complemented, low byte first),
// then the four stick bytes.
std::uint8_t poll_answer(const Pad& pad, unsigned n) noexcept {
    switch (n) {
        // The complement is computed as an int, so the mask strips the extra high bits: buttons
        // 0x0008 answer 0xF7 here and 0xFF as the high byte.
        case 2: return static_cast<std::uint8_t>(~pad.buttons & 0xFF);
        case 3: return static_cast<std::uint8_t>((~pad.buttons >> 8) & 0xFF);
        case 4:
        case 5:
        case 6:
        case 7: return pad.analog[n - 4];
        default: return 0xFF;
    }
}

unsigned last_index(const Pad& pad, std::uint8_t command) noexcept {
    switch (command) {
        // Configuration mode counts as long here: its polls carry the stick bytes too.
        case kPadReadCommand: return pad.mode == PadMode::Digital ? 3 : 7;
        case kConfigCommand:
        case kSetModeCommand:
        case kStatusCommand:
        case kConstant46:
        case kConstant47:
        case kConstant4C:
        case kMotorMapCommand: return 7;
        // An unknown command ends at its first data byte, after ID, 0x5A and a single 0xFF.
        default: return 2;
    }
}

// Expects n >= 2, since pad_exchange handles 0 and 1 itself; the `n - 2` below would wrap around
// for less.
std::uint8_t answer(Pad& pad, std::uint8_t command, unsigned n, std::uint8_t byte) noexcept {
    switch (command) {
        case kPadReadCommand:
            // Motors follow polls in analog mode only. Byte n looks up map entry n - 2, and a
            // value other than 0x00 or 0x01, such as the initial 0xFF, drives neither motor.
            if (pad.mode == PadMode::Analog && n >= 2 && n <= 7) {
                const std::uint8_t map = pad.motor_map[n - 2];
                if (map == 0x01) {
                    pad.large_motor = byte;
                } else if (map == 0x00) {
                    // Only bit 0 counts: 0x03 switches the motor on and 0x02 off, while the large
                    // motor takes the whole byte.
                    pad.small_motor_on = (byte & 1) != 0;
                }
            }
            return poll_answer(pad, n);
        case kConfigCommand:
            if (n == 2) {
                if (byte == 0x01) {
                    // Entering twice must not save Config as the mode to return to, or 0x43 0x00
                    // could no longer leave it.
                    if (pad.mode != PadMode::Config) {
                        pad.mode_after_config = pad.mode;
                    }
                    pad.mode = PadMode::Config;
                } else if (byte == 0x00 && pad.mode == PadMode::Config) {
                    pad.mode = pad.mode_after_config;
                }
            }
            return poll_answer(pad, n);
        case kSetModeCommand:
            if (pad.mode == PadMode::Config) {
                if (n == 2 && byte <= 0x01) {
                    pad.mode_after_config = byte == 0x01 ? PadMode::Analog : PadMode::Digital;
                } else if (n == 3 && (byte == 0x02 || byte == 0x03)) {
                    pad.mode_locked = byte == 0x03;
                }
            }
            return 0x00;
        case kStatusCommand: {
            static constexpr std::uint8_t kStatus[] = {0x01, 0x02, 0x00, 0x02, 0x01};
            // This byte reports the mode chosen for after configuration, so it shows a 0x44 choice
            // before that choice takes effect.
            if (n == 4) {
                return pad.mode_after_config == PadMode::Analog ? 1 : 0;
            }
            return n - 2 < 5 ? kStatus[n - 2] : 0x00;
        }
        case kConstant46: {
            if (n == 2) {
                // Kept because the answers that depend on it start at n = 4, two exchanges later.
                pad.command_argument = byte;
                return 0x00;
            }
            static constexpr std::uint8_t kArg0[] = {0x01, 0x02, 0x00, 0x0A};
            static constexpr std::uint8_t kArg1[] = {0x01, 0x01, 0x01, 0x14};
            if (n >= 4 && n <= 7) {
                if (pad.command_argument == 0) {
                    return kArg0[n - 4];
                }
                if (pad.command_argument == 1) {
                    return kArg1[n - 4];
                }
            }
            return 0x00;
        }
        case kConstant47: {
            if (n == 2) {
                pad.command_argument = byte;
                return 0x00;
            }
            static constexpr std::uint8_t kArg0[] = {0x02, 0x00, 0x01, 0x00};
            if (n >= 4 && n <= 7 && pad.command_argument == 0) {
                return kArg0[n - 4];
            }
            return 0x00;
        }
        case kConstant4C:
            if (n == 2) {
                pad.command_argument = byte;
                return 0x00;
            }
            if (n == 5) {
                return pad.command_argument == 0 ? 0x04 : pad.command_argument == 1 ? 0x07 : 0x00;
            }
            return 0x00;
        case kMotorMapCommand:
            if (n >= 2 && n <= 7) {
                // The old entry goes back as the new one is stored, so a host can read the map
                // only by writing it.
                const std::uint8_t old = pad.motor_map[n - 2];
                pad.motor_map[n - 2] = byte;
                return old;
            }
            return 0x00;
        default:
            return 0xFF;
    }
}

}  // namespace

Pad new_pad() noexcept {
    return Pad{};
}

// Mode, motor map, motor states and buttons survive; they belong to the pad, not to one exchange.
void pad_release(Pad& pad) noexcept {
    pad.command = 0;
    pad.byte_index = 0;
    pad.command_argument = 0;
}

std::uint8_t pad_id(const Pad& pad) noexcept {
    switch (pad.mode) {
        case PadMode::Analog: return 0x73;
        case PadMode::Config: return 0xF3;
        case PadMode::Digital: break;
    }
    return 0x41;
}

ByteReply pad_exchange(Pad& pad, std::uint8_t byte) noexcept {
    const unsigned n = pad.byte_index;
    if (n == 0) {
        pad.command = byte;
        pad.byte_index = 1;
        return {pad_id(pad), true};
    }
    if (n == 1) {
        pad.byte_index = 2;
        return {0x5A, true};
    }
    // A pad without the configuration commands treats every command as a poll.
    const std::uint8_t command = pad.analog_capable ? pad.command : kPadReadCommand;
    // Must run before pad_release, which clears the command_argument that some answers read.
    const std::uint8_t value = answer(pad, command, n, byte);
    // `>=` rather than `==` so a restored index past the end still ends the
    // exchange instead of running on.
    if (n >= last_index(pad, command)) {
        if (command == kPadReadCommand) {
            // Polls cut short by pad_release are not counted. On a pad that is not analog_capable,
            // any command that runs to its end counts, because it was answered as a poll.
            pad.completed_polls = sat_add(pad.completed_polls, std::uint64_t{1});
        }
        pad_release(pad);
        return {value, false};
    }
    pad.byte_index = static_cast<std::uint8_t>(n + 1);
    return {value, true};
}

}  // namespace corvane
