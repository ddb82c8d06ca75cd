#pragma once
// The failure of a JSON reading: the reader's sentence, where it stopped, and
// as data where in the value the fault is and what kind of fault it is.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tw::core::json {

// What kind of fault stopped a reading.
enum class Fault : std::uint8_t {
  Syntax,     // the text is no JSON, or nests past the reader's limit
  Type,       // a value of another kind ("invalid type: …")
  Value,      // a value of the right kind that doesn't fit ("invalid value: …"), or a codec's own refusal
  Choice,     // a name no choice of an enum or tagged record has ("unknown variant …")
  Missing,    // a required key left out
  Duplicate,  // a key given twice in one record
  Length,     // an array of a length the record doesn't take
};

struct Error {
  std::string message;
  // 1-based line and the bytes consumed on that line. Line 0 means no place:
  // the record was read from a value tree, not from text.
  std::size_t line = 0;
  std::size_t column = 0;
  // Where in the value read the fault is: member names joined by ".", array
  // elements as "[i]" ("index", "lines[0].text", "[2]"); a record given as an
  // array of its fields names the field. A missing or repeated key is the
  // path of that key. Empty when the fault is in the value as a whole.
  std::string path;
  Fault fault = Fault::Syntax;
  // What the reader wanted there, by its own name: "u16", "f32", "a string",
  // "a boolean", "a sequence", "struct A"; empty when it has no one name.
  std::string expected;

  // The message followed by " at line L column C" when there is a place.
  std::string to_string() const;

  friend bool operator==(const Error&, const Error&) = default;
};

}  // namespace tw::core::json
