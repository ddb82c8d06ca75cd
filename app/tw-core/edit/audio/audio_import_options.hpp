#pragma once
// The `options` of the MIDI import (`ImportOptions`) and of the streamed-song
// import (`StreamOptions`). Every field has a default, so {} and [] are whole
// records; no field takes null.

#include <cstdint>
#include <map>
#include <variant>

#include "tw-core/json/fields.hpp"

namespace tw::core::edit {

struct ImportOptions {
  std::map<std::uint8_t, std::uint8_t> programs;  // MIDI program -> sample slot
  std::int8_t transpose = 0;                       // semitones
  bool no_loop = false;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ImportOptions>("ImportOptions", field("programs", &ImportOptions::programs, defaulted),
                                 field("transpose", &ImportOptions::transpose, defaulted),
                                 field("noLoop", &ImportOptions::no_loop, defaulted));
  }
  friend bool operator==(const ImportOptions&, const ImportOptions&) = default;
};

// How a streamed song loops: {"kind": "whole"}, {"kind": "off"} or
// {"kind": "from", "at": seconds}; also ["from", 12.5].
namespace stream_loop {
struct Whole {
  friend bool operator==(const Whole&, const Whole&) = default;
};
struct Off {
  friend bool operator==(const Off&, const Off&) = default;
};
struct From {
  double at = 0;  // seconds into the source audio
  static constexpr auto json_content = &From::at;
  friend bool operator==(const From&, const From&) = default;
};
}  // namespace stream_loop

struct StreamLoop {
  std::variant<stream_loop::Whole, stream_loop::Off, stream_loop::From> value;

  static constexpr auto json_adjacent() {
    return json::adjacent<StreamLoop>("StreamLoop", "kind", "at", &StreamLoop::value, "whole", "off", "from");
  }
  friend bool operator==(const StreamLoop&, const StreamLoop&) = default;
};

struct StreamOptions {
  std::uint32_t rate = 22050;
  bool stereo = true;
  StreamLoop looping;
  float volume = 0.8f;
  bool normalize = true;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<StreamOptions>("StreamOptions", field("rate", &StreamOptions::rate, defaulted),
                                 field("stereo", &StreamOptions::stereo, defaulted),
                                 field("looping", &StreamOptions::looping, defaulted),
                                 field("volume", &StreamOptions::volume, defaulted),
                                 field("normalize", &StreamOptions::normalize, defaulted));
  }
  friend bool operator==(const StreamOptions&, const StreamOptions&) = default;
};

}  // namespace tw::core::edit
