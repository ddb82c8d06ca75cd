#pragma once
// Root counters, event and thread control blocks, the kernel configuration
// and the deferred event queue (native calls deliver queued events by running
// the kernel's deliver_event once per event before they return). All state
// is guest RAM.

#include <array>
#include <cstdint>
#include <optional>

namespace corvane {

struct Bus;

// How an event or counter call ends.
struct EventCallResult {
    enum class How : std::uint8_t { Return, Jump, Blocked } how = How::Return;
    std::uint32_t value = 0;  // v0 for Return, the address for Jump
};

// B(02h)-B(06h), B(08h)-B(10h); nothing when `function` is none of them.
[[nodiscard]] std::optional<EventCallResult> hle_event_call_b(Bus& bus, std::uint8_t function,
                                                              std::array<std::uint32_t, 32>& regs);
// C(04h), C(05h), C(0Ah).
[[nodiscard]] std::optional<EventCallResult> hle_event_call_c(Bus& bus, std::uint8_t function,
                                                              std::array<std::uint32_t, 32>& regs);
// A(9Ch) SetConf and A(9Dh) GetConf.
void hle_set_conf(Bus& bus, std::uint32_t events, std::uint32_t threads, std::uint32_t stack);
void hle_get_conf(Bus& bus, std::uint32_t a0, std::uint32_t a1, std::uint32_t a2);
// K(04h)-K(07h) for counter n (3: VBLANK).
[[nodiscard]] EventCallResult kernel_timer_irq(Bus& bus, std::uint32_t n);

// Appends an event to the queue at 0x0C00 (at most 8; false when full).
bool queue_event(Bus& bus, std::uint32_t event_class, std::uint32_t spec);
// Starts delivering the queued events: nothing when the queue is empty;
// else saves the return address and result and answers the Jump of the
// first delivery step.
[[nodiscard]] std::optional<EventCallResult> deliver_queued_events(Bus& bus, std::array<std::uint32_t, 32>& regs,
                                                                   std::uint32_t return_address,
                                                                   std::uint32_t result);
// K(3Eh): the next delivery step.
[[nodiscard]] EventCallResult kernel_event_next(Bus& bus, std::array<std::uint32_t, 32>& regs);

}  // namespace corvane
