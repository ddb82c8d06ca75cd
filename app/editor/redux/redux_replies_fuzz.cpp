// Whatever the emulator's web server answers, and whatever a user's emulator
// settings file or BIOS dump holds, is outside input: no reply, file or dump
// may crash its reader, and the settings written back always keep the web
// server on 127.0.0.1.

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "editor/redux/attach.hpp"
#include "editor/redux/client.hpp"
#include "editor/redux/live.hpp"
#include "editor/redux/profile.hpp"
#include "editor/redux/setup.hpp"
#include "tw-core/savestate/field_state.hpp"
#include "tw-core/json/value.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tw::editor::redux;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  (void)status_of_head(text);
  std::string lower(text);
  std::ranges::transform(lower, lower.begin(), [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  (void)content_length_of_head(lower);

  // The input as an answer arriving in pieces of a size its first byte picks.
  ResponseReader reader;
  const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 64;
  std::optional<std::expected<ReduxResponse, std::string>> done;
  for (std::size_t at = 0; at < size && !done; at += piece) done = reader.take(text.substr(at, piece));
  if (!done) {
    if (auto r = reader.at_end(size % 2 == 1)) done = std::move(*r);
  }
  if (done && done->has_value()) {
    // The body lies after the head and holds no more than the head announced.
    const std::size_t head_end = text.find("\r\n\r\n");
    if (head_end == std::string_view::npos) __builtin_trap();
    const std::size_t body = (*done)->body.size();
    if (body > size - head_end - 4) __builtin_trap();
    const auto announced = content_length_of_head(std::string_view(lower).substr(0, head_end));
    if (announced && body > *announced) __builtin_trap();
  }
  if (auto info = parse_cd_info(text)) (void)redux_image_sectors(*info);
  (void)parse_flow(text);
  (void)parse_flag_words(text, size % 40);
  (void)field_current_chunk(text);
  if (auto field = tw::core::savestate::parse_field_state(text)) {
    (void)tw::core::savestate::field_state_on_field(*field);
  }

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
