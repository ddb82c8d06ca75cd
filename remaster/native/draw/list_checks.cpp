/*
 * Reduces each list precondition to one bool and passes it through a shared reporter, which prints
 * the broken rule and aborts in debug builds and returns the answer in release. Ranges are tested
 * by subtracting from the bound, so huge inputs cannot wrap into a pass.
 */
#include "native/draw/list_checks.hpp"

#include <cstdio>
#include <cstdlib>

namespace tw::remaster::draw {

bool list_check(bool ok, [[maybe_unused]] const char* what) {
#ifndef NDEBUG
    if (!ok) {
        std::fprintf(stderr, "draw list check failed: %s\n", what);
        std::abort();
    }
#endif
    return ok;
}

bool check_corner_range(std::uint64_t first, std::uint64_t count, std::uint64_t total) {
    return list_check(first <= total && count <= total - first, "a group's corner range lies inside its mesh");
}

bool check_entry_count(std::size_t entries, std::size_t corners) {
    return list_check(entries == corners, "a per-corner cache holds one entry per corner");
}

bool check_element_indices(std::span<const std::size_t> indices, std::size_t extent) {
    bool ok = true;
    for (const std::size_t i : indices) ok = ok && i < extent;
    return list_check(ok, "element indices lie inside their array");
}

bool check_buffer_reads(std::size_t position, std::span<const std::size_t> offsets, std::size_t length,
                        std::size_t size) {
    bool ok = true;
    for (const std::size_t offset : offsets) {
        // The order matters: each comparison keeps the next subtraction from going below zero.
        // With size 16, position 4 and offset 10, exactly 2 bytes remain.
        ok = ok && position <= size && offset <= size - position && length <= size - position - offset;
    }
    return list_check(ok, "buffer reads lie inside their buffer");
}

}  // namespace tw::remaster::draw
