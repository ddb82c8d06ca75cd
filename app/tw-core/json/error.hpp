#pragma once
// The failure of a JSON reading: the reader's sentence and where it stopped.

#include <cstddef>
#include <string>

namespace tw::core::json {

struct Error {
  std::string message;
  // 1-based line and the bytes consumed on that line. Line 0 means no place:
  // the record was read from a value tree, not from text.
  std::size_t line = 0;
  std::size_t column = 0;

  // The message followed by " at line L column C" when there is a place.
  std::string to_string() const;

  friend bool operator==(const Error&, const Error&) = default;
};

}  // namespace tw::core::json
