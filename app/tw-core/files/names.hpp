#pragma once
// Output file names of an extraction: one plain file name per item, made from
// the name the page shows and never able to leave the extraction folder, and
// kept distinct from each other and from the folder's index.json.

#include <set>
#include <string>
#include <string_view>

namespace tw::core::files {

inline constexpr std::string_view kIndexFileName = "index.json";

// The item's name reduced to a safe file name: its last path component,
// trimmed, every character other than ASCII letters, digits, "-", "." and "_"
// made "_". A name with nothing left but dots and underscores falls back to
// id_file_part(id) followed by ".bin".
std::string extract_file_name(std::string_view name, std::string_view id);

// The id as part of a file name: "/" and ":" made "_", and any other character
// a file name should not hold ("\", NUL, controls...) made "_" too.
std::string id_file_part(std::string_view id);

// The names used so far in one extraction folder, compared in ASCII lower
// case. index.json is taken from the start.
class OutputNames {
 public:
  OutputNames();
  // The name for the next item: extract_file_name when free; else its stem,
  // "_", the id part, "." and its extension ("bin" when it has no "."); when
  // that is taken too, a counter "_2", "_3"... after the id part.
  std::string next(std::string_view name, std::string_view id);

 private:
  bool take(const std::string& name);
  std::set<std::string> used_;
};

}  // namespace tw::core::files
