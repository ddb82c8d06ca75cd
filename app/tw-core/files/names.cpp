/*
 * Turns item names and ids into plain file names that don't clash within one folder. The same
 * character filter cleans both the name and the id, so neither can bring a path separator into the
 * result. The name is tried alone, then with the id, then with a counter, and the first free one
 * is reserved at once, so the order of calls decides which item gets the plain name.
 */
#include "tw-core/files/names.hpp"

#include <fmt/format.h>

#include "tw-core/disc/utf8.hpp"
#include "tw-core/text/ascii.hpp"
#include "tw-core/text/path_text.hpp"

namespace tw::core::files {
namespace {

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_';
}

// Each character (a whole UTF-8 sequence, or one stray byte) outside the
// allowed set becomes a single "_".
std::string replace_characters(std::string_view text, bool keep_plus) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const char c = text.front();
    if (is_name_char(c) || (keep_plus && c == '+')) {
      out.push_back(c);
      text.remove_prefix(1);
      continue;
    }
    // At least one byte must go even when the decoded length is 0, or the loop would never end.
    const disc::Utf8Char ch = disc::decode_utf8_char(text);
    text.remove_prefix(ch.length == 0 ? 1 : ch.length);
    out.push_back('_');
  }
  return out;
}

}  // namespace

std::string id_file_part(std::string_view id) {
  // "+" is harmless in a file name and lba ids may carry it.
  return replace_characters(id, true);
}

std::string extract_file_name(std::string_view name, std::string_view id) {
  const std::string last = text::last_path_part(name);
  std::string out = replace_characters(disc::trim_ascii(last), false);
  // An empty string gives npos as well, so "" and ".." both take the id fallback.
  const std::size_t first = out.find_first_not_of("._");
  if (first != std::string::npos) return out;
  return id_file_part(id) + ".bin";
}

OutputNames::OutputNames() { used_.insert(std::string(kIndexFileName)); }

// Looks up and reserves in one step: a failed insert means the name is taken.
bool OutputNames::take(const std::string& name) { return used_.insert(text::ascii_lowered(name)).second; }

std::string OutputNames::next(std::string_view name, std::string_view id) {
  std::string first = extract_file_name(name, id);
  if (take(first)) return first;
  const std::size_t dot = first.rfind('.');
  const std::string stem = dot == std::string::npos ? first : first.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "bin" : first.substr(dot + 1);
  const std::string base = stem + "_" + id_file_part(id);
  std::string second = base + "." + ext;
  for (std::uint64_t n = 2; !take(second); ++n) second = fmt::format("{}_{}.{}", base, n, ext);
  return second;
}

}  // namespace tw::core::files
