#pragma once
// Orders that read digit runs as numbers, so "frame2" comes before "frame10".

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw::core::order {

// Runs of ASCII digits are left-padded with "0" to 12 characters (longer runs
// stay as they are); everything else is kept. Comparing two keys byte by byte
// gives the natural order, letter case included.
std::string natural_sort_key(std::string_view text);
bool natural_less(std::string_view a, std::string_view b);

// (text before a digit run, the run's value) pairs; ASCII letters lowered,
// values saturating at the largest 64-bit number. A text that does not end in
// digits closes with (rest, 0).
using SortParts = std::vector<std::pair<std::string, std::uint64_t>>;
SortParts natural_sort_parts(std::string_view text);

// The parts of the path's file name (empty when it has none); folders do not count.
SortParts file_name_sort_parts(const std::filesystem::path& path);
// Whether a's file name sorts before b's: the order of a folder's frame
// pictures (a stable sort keeps names of equal keys in listing order).
bool natural_frame_order(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace tw::core::order
