#pragma once
// Joining names into the words of a sentence, in one way for every layer.

#include <string>
#include <string_view>
#include <vector>

namespace tw::core {

// "a", "a or b", "a, b or c" (`last` "and" for a list of names).
std::string joined_words(const std::vector<std::string>& parts, std::string_view last);

}  // namespace tw::core
