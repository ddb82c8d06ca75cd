#pragma once
// Header values of raw-bytes calls: only visible ASCII and tabs are taken.

#include <algorithm>
#include <string_view>

namespace tw::editor::shell {

inline bool is_header_text(std::string_view value) {
  return std::ranges::all_of(value, [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
}

}  // namespace tw::editor::shell
