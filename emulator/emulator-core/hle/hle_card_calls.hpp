#pragma once
// The memory-card BIOS calls that run in the background and report through
// events (class 0xF4000001): _bu_init, _card_info, _card_load, the
// asynchronous reads and writes of the card device, bufs_cb_0..4 and
// UnDeliverEvent; plus the dispatcher's entry for every card row (the port
// driver's B calls and kernel routines, the device routines K(21h)-K(2Ch)).
// State is guest RAM: the per-port pending operation at 0x3BCC + 4p and one
// asynchronous transfer at 0x3BD4-0x3BE4.

#include <array>
#include <cstdint>
#include <optional>

#include "emulator-core/hle/hle_files.hpp"

namespace corvane {

struct Bus;

namespace card_async {
inline constexpr std::uint32_t bu_init_port = 0x3BC0;
inline constexpr std::uint32_t pending = 0x3BCC;  // + 4p
inline constexpr std::uint32_t file_block = 0x3BD4;
inline constexpr std::uint32_t done = 0x3BD8;
inline constexpr std::uint32_t total = 0x3BDC;
inline constexpr std::uint32_t buffer = 0x3BE0;
inline constexpr std::uint32_t in_flight = 0x3BE4;

inline constexpr std::uint32_t kProbe = 1;
inline constexpr std::uint32_t kLoad = 2;
inline constexpr std::uint32_t kRead = 3;
inline constexpr std::uint32_t kWrite = 4;
inline constexpr std::uint32_t kClosingProbe = 5;
}  // namespace card_async

inline constexpr std::uint32_t kCardCallEventClass = 0xF4000001;

// The event spec of a card result code: 1 -> 0x0004, 2 -> 0x0100,
// 3 -> 0x2000, anything else 0x8000.
[[nodiscard]] std::uint32_t card_event_spec(std::uint32_t result);

// Whether a transfer of the card device (pending operation 3, 4 or 5) runs
// on either port. The transfer words exist once, so while one runs the
// device treats both ports as busy.
[[nodiscard]] bool card_async_transfer_running(const Bus& bus);

// Re-arms delivered events (status 0x4000 -> 0x2000) of the given class and
// spec whose mode is 0x2000; every matching block changes.
void undeliver_event(Bus& bus, std::uint32_t event_class, std::uint32_t spec);

// Starts an asynchronous transfer of `frames` frames for the file control
// block `fcb_addr` on port p (the device's checks have passed).
void card_async_start(Bus& bus, std::uint32_t p, std::uint32_t fcb_addr, std::uint32_t frames,
                      std::uint32_t guest_buffer, bool write);
// The completion step, run by the port driver after it stored a finished
// request's result for port p.
void card_async_step(Bus& bus, std::uint32_t p);

// The card rows of the dispatch table: A(55h), A(70h), A(A7h)-A(ACh),
// A(AEh); B(20h), B(4Ah)-B(4Fh), B(5Dh); K(21h)-K(27h), K(2Ah)-K(2Ch),
// K(32h)-K(34h). Nothing for any other call (table 3 is the kernel).
[[nodiscard]] std::optional<HleCallResult> hle_card_call(Bus& bus, std::uint8_t table, std::uint8_t function,
                                                         std::array<std::uint32_t, 32>& regs);

}  // namespace corvane
