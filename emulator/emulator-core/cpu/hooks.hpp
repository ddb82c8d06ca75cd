#pragma once
// Code hooks: native handlers attached to guest routines. The frame loop
// stops at a hooked RAM address, runs the handlers of its entries, and either
// replaces the routine (returning to its caller) or lets it run once.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corvane {

struct Cpu;
struct Bus;

struct HookEntry {
    std::optional<std::uint32_t> guard;  // the RAM word at the hooked address must equal it
    bool replaces_function = false;
    std::uint64_t identity = 0;          // handed to the handler
    // Counted by the frame loop.
    std::uint64_t hits = 0;
    std::uint64_t guard_mismatches = 0;
    std::uint64_t replacements = 0;
    // The entry's label for messages and reports, and the hooked address.
    std::string name{};
    std::uint32_t address = 0;
};

struct HookTable {
    // RAM word index ((address >> 2) & 0x7FFFF) -> entry indices, in order.
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> by_word;
    std::vector<HookEntry> entries;
};

// A guest write a handler asks for; applied byte by byte after the handlers.
struct QueuedWrite {
    std::uint32_t address = 0;
    std::vector<std::uint8_t> bytes;
};

struct HookContext {
    std::uint64_t identity = 0;
    std::uint32_t entry_index = 0;
    std::uint32_t address = 0;
    Cpu& cpu;
    Bus& bus;
    std::vector<QueuedWrite>& writes;
    std::string_view name{};  // the firing entry's name
};

enum class HookAction : std::uint8_t { Return = 0, ReturnValue = 1, Continue = 2, ReturnWith = ReturnValue };

struct HookAnswer {
    HookAction action = HookAction::Continue;
    std::uint32_t value = 0;
};

// Handlers are numbered like the entries; entries past the last have none.
using HookHandler = std::function<HookAnswer(HookContext&)>;

}  // namespace corvane
