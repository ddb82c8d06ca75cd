#pragma once
// The built-in address maps as the JSON texts the program carries.

#include <string_view>

namespace tw::core::layout {

extern const std::string_view kEuropeMapJson;
extern const std::string_view kJapanMapJson;

}  // namespace tw::core::layout
