/*
 * Builds a word list in one pass, putting each separator before its part.
 */
#include "tw-core/error/words.hpp"

namespace tw::core {

std::string joined_words(const std::vector<std::string>& parts, std::string_view last) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) {
      // Reached only from the second part on, so a lone part gets no separator.
      if (i + 1 == parts.size()) {
        out += ' ';
        out += last;
        out += ' ';
      } else {
        out += ", ";
      }
    }
    out += parts[i];
  }
  return out;
}

}  // namespace tw::core
