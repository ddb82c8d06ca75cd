// Whatever the emulator's web server answers, and whatever a user's emulator
// settings file or BIOS dump holds, is outside input: no reply, file or dump
// may crash its reader, and the settings written back always keep the web
// server on 127.0.0.1.

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "editor/redux/attach.hpp"
#include "editor/redux/client.hpp"
#include "editor/redux/live.hpp"
#include "editor/redux/profile.hpp"
#include "editor/redux/setup.hpp"
#include "tw-core/json/value.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tw::editor::redux;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  (void)status_of_head(text);
  std::string lower(text);
  std::ranges::transform(lower, lower.begin(), [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  (void)content_length_of_head(lower);
  if (auto info = parse_cd_info(text)) (void)redux_image_sectors(*info);
  (void)parse_flow(text);
  (void)parse_flag_words(text, size % 40);
  (void)field_current_chunk(text);

  // A dump of the right size holding the input where a version text would be.
  tw::core::Bytes dump(524'288, 0);
  std::copy_n(data, std::min(size, dump.size() - 0x1000), dump.begin() + 0x1000);
  (void)identify_bios(dump);
  (void)identify_bios(tw::core::ByteSpan(data, size));

  const std::string settings = pcsx_settings_text(text);
  const auto written = tw::core::json::parse(settings);
  if (!written) __builtin_trap();
  const auto* bind = written->at_pointer("/emulator/Debug/WebServerBindAddress");
  if (bind == nullptr || bind->as_string() == nullptr || *bind->as_string() != "127.0.0.1") __builtin_trap();
  return 0;
}
