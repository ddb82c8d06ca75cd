#pragma once
// The user heap (InitHeap, malloc, free, calloc, realloc) and the kernel heap
// (SysInitMemory, alloc_kernel_memory, free_kernel_memory): blocks with one
// header word (payload size, bit 0 set when free) kept entirely in guest
// memory, first fit, free blocks merged by the allocation that walks them.

#include <cstdint>

namespace corvane {

struct Bus;

enum class HeapIndex : std::uint32_t { User = 0, Kernel = 1 };

// Descriptor words: start at 0x0A00 + 8 x index, end 4 bytes later.
[[nodiscard]] constexpr std::uint32_t heap_descriptor(HeapIndex h) { return 0x0A00 + 8 * static_cast<std::uint32_t>(h); }

void heap_init(Bus& bus, HeapIndex heap, std::uint32_t address, std::uint32_t size);
// The payload address, or 0.
[[nodiscard]] std::uint32_t heap_alloc(Bus& bus, HeapIndex heap, std::uint32_t size);
void heap_free(Bus& bus, std::uint32_t payload);
[[nodiscard]] std::uint32_t heap_calloc(Bus& bus, std::uint32_t count, std::uint32_t size);
[[nodiscard]] std::uint32_t heap_realloc(Bus& bus, std::uint32_t payload, std::uint32_t size);

}  // namespace corvane
