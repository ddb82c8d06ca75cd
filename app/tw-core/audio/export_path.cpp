#include "tw-core/audio/export_path.hpp"

#include <cstdint>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/disc/utf8.hpp"

namespace tw::core::audio {

namespace {

int export_hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string decode_export_path(std::string_view header) {
  Bytes bytes;
  bytes.reserve(header.size());
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (header[i] == '%' && i + 2 < header.size() && export_hex_digit(header[i + 1]) >= 0 &&
        export_hex_digit(header[i + 2]) >= 0) {
      bytes.push_back(static_cast<std::uint8_t>(export_hex_digit(header[i + 1]) * 16 + export_hex_digit(header[i + 2])));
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
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  std::string ext(name.substr(dot + 1));
  if (!disc::is_valid_utf8(ext)) return std::nullopt;
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

}  // namespace tw::core::audio
