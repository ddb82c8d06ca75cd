#pragma once
// Consistency checks a list build runs once per list, before it computes
// any element: that the corner range of a group lies in its mesh, that a
// cache holds one entry per corner, that element indices lie inside their
// arrays and buffer reads inside their buffers. A failed check is a
// programming error: it stops a debug build, and a release build skips the
// group (the check answers false) instead of reading out of bounds.

#include <cstddef>
#include <cstdint>
#include <span>

namespace tw::remaster::draw {

// `ok`, asserting it in a debug build.
[[nodiscard]] bool list_check(bool ok, const char* what);

// [first, first + count) inside [0, total), computed without wrapping.
[[nodiscard]] bool check_corner_range(std::uint64_t first, std::uint64_t count, std::uint64_t total);

// A per-corner cache of `entries` entries serving `corners` corners.
[[nodiscard]] bool check_entry_count(std::size_t entries, std::size_t corners);

// Every index below `extent`.
[[nodiscard]] bool check_element_indices(std::span<const std::size_t> indices, std::size_t extent);

// A read of `length` bytes at `position + offset` for every offset, inside a
// buffer of `size` bytes.
[[nodiscard]] bool check_buffer_reads(std::size_t position, std::span<const std::size_t> offsets, std::size_t length,
                                      std::size_t size);

}  // namespace tw::remaster::draw
