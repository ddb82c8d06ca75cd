#pragma once
// The input of the disc file lookup fuzz target: one byte giving the length
// of the path, the path, then the 2048-byte user data of the disc's sectors
// from the volume descriptor on. The split is explicit, so a path may hold
// any byte and the disc's data is never taken for part of the path.
// Header-only, like the rest of this folder.

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace corvane::testing {

struct LookupInput {
    std::string_view path;
    std::span<const std::uint8_t> user;
};

// A path longer than 255 bytes is cut to 255.
inline std::vector<std::uint8_t> make_lookup_input(std::string_view path, std::span<const std::uint8_t> user) {
    path = path.substr(0, 255);
    std::vector<std::uint8_t> out;
    out.reserve(1 + path.size() + user.size());
    out.push_back(static_cast<std::uint8_t>(path.size()));
    out.insert(out.end(), path.begin(), path.end());
    out.insert(out.end(), user.begin(), user.end());
    return out;
}

// Any bytes: a length past the input's end takes the rest as the path.
inline LookupInput split_lookup_input(std::span<const std::uint8_t> input) {
    if (input.empty()) return {};
    const std::size_t n = std::min<std::size_t>(input[0], input.size() - 1);
    return {std::string_view(reinterpret_cast<const char*>(input.data() + 1), n), input.subspan(1 + n)};
}

}  // namespace corvane::testing
