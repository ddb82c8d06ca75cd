#pragma once
// The memory-card file device ("bu"): the routines the kernel's file calls
// reach through the device's function table (K(21h)-K(27h), K(2Ah)-K(2Ch)):
// open and create, whole-frame reads and writes, close, erase, undelete,
// directory listing, format and rename, on the card file system. Each
// routine takes the file control block in a0 and answers not finished
// while a card request is under way (the guest re-enters the stub with the
// same registers). One operation block in guest RAM (0x3BA8-0x3BBC) serves
// both ports.

#include <array>
#include <cstdint>

#include "emulator-core/hle/hle_card_fs.hpp"

namespace corvane {

struct Bus;

namespace card_op {
inline constexpr std::uint32_t state = 0x3BA8;
inline constexpr std::uint32_t frames_done = 0x3BAC;
inline constexpr std::uint32_t frames = 0x3BB0;  // also the first slot of a file being created
inline constexpr std::uint32_t spare = 0x3BB4;
inline constexpr std::uint32_t find_mode = 0x3BC4;
inline constexpr std::uint32_t list_slot = 0x3BC8;
inline constexpr std::uint32_t pattern = 0x4160;  // 20 bytes and a NUL
}  // namespace card_op

// Error codes the device leaves in the file control block.
namespace card_error {
inline constexpr std::uint32_t no_such_file = 2;
inline constexpr std::uint32_t busy = 16;
inline constexpr std::uint32_t exists = 17;
inline constexpr std::uint32_t invalid = 22;
inline constexpr std::uint32_t no_space = 28;
}  // namespace card_error

// 0x3BA8-0x3BB8 := 0, the last slot := 255.
void card_reset_operation(Bus& bus);
// A port is busy while it has a pending card call operation or a driver
// request, or while a transfer of the device runs on either port.
[[nodiscard]] bool card_port_busy(const Bus& bus, std::uint32_t p);

// The device routine behind kernel routine `kernel_fn` (0x21-0x27,
// 0x2A-0x2C) with the call's registers a0-a3.
[[nodiscard]] CardStep dev_card_call(Bus& bus, std::uint8_t kernel_fn, const std::array<std::uint32_t, 32>& regs);

}  // namespace corvane
