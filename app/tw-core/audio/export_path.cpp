/*
 * Turns the path text of an export header into UTF-8 and finds the extension of a path. Decoding
 * gathers raw bytes first and reads them as UTF-8 only at the end, because one character can span
 * several escapes, as in "%C3%BA".
 */
#include "tw-core/audio/export_path.hpp"

#include <cstdint>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/disc/utf8.hpp"
#include "tw-core/text/ascii.hpp"

namespace tw::core::audio {

std::string decode_export_path(std::string_view header) {
  Bytes bytes;
  bytes.reserve(header.size());
  for (std::size_t i = 0; i < header.size(); ++i) {
    // Both digits must lie inside the header, so the "%4" that ends "/tmp/a%4" stays as text.
    const int hi = header[i] == '%' && i + 2 < header.size() ? text::hex_digit_value(header[i + 1]) : -1;
    const int lo = hi >= 0 ? text::hex_digit_value(header[i + 2]) : -1;
    if (lo >= 0) {
      bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
      i += 2;
    } else {
      bytes.push_back(static_cast<std::uint8_t>(header[i]));
    }
  }
  return disc::utf8_lossy(bytes);
}

std::optional<std::string> export_extension(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  // A name such as "song." passes this test and gives an empty extension, not none.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  std::string ext(name.substr(dot + 1));
  if (!disc::is_valid_utf8(ext)) return std::nullopt;
  for (char& c : ext) c = text::ascii_lower(c);
  return ext;
}

}  // namespace tw::core::audio
