// decode_export_path on arbitrary header bytes: the path is always valid
// UTF-8 and no longer than three bytes for each byte of the header; escaping
// every byte of it again decodes to the same path; and an extension found in
// it is valid text with no capital, dot or slash.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "tw-core/audio/export_path.hpp"
#include "tw-core/disc/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view header(reinterpret_cast<const char*>(data), size);
  const std::string path = tw::core::audio::decode_export_path(header);
  if (!tw::core::disc::is_valid_utf8(path)) __builtin_trap();
  if (path.size() > 3 * size) __builtin_trap();
  if (header.find('%') == std::string_view::npos && tw::core::disc::is_valid_utf8(header) && path != header) {
    __builtin_trap();
  }
  std::string escaped;
  for (const char c : path) escaped += fmt::format("%{:02X}", static_cast<unsigned char>(c));
  if (tw::core::audio::decode_export_path(escaped) != path) __builtin_trap();
  if (const auto ext = tw::core::audio::export_extension(path)) {
    if (!tw::core::disc::is_valid_utf8(*ext)) __builtin_trap();
    for (const char c : *ext) {
      if ((c >= 'A' && c <= 'Z') || c == '.' || c == '/') __builtin_trap();
    }
  }
  return 0;
}
