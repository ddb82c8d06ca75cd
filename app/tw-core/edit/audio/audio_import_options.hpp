#pragma once
// The `options` of the audio imports: the sample replacement
// (`ReplaceOptions`), the MIDI import (`ImportOptions`), the sound-effect add
// (`SoundOptions`) and the streamed-song import (`StreamOptions`). Every field
// has a default, so {} and [] are whole records; only the optional fields
// take null (meaning the default). The records hold the values as given; the
// audio library clamps them.

#include <cstdint>
#include <map>
#include <optional>
#include <variant>

#include "tw-core/json/fields.hpp"

namespace tw::core::edit {

// How a replaced sample loops: {"kind": "keep"} (as the old sample did),
// {"kind": "off"} or {"kind": "from", "at": sample index}; also ["off", null].
namespace looping {
struct Keep {
  friend bool operator==(const Keep&, const Keep&) = default;
};
struct Off {
  friend bool operator==(const Off&, const Off&) = default;
};
struct From {
  std::uint64_t at = 0;  // in samples of the resampled sound
  static constexpr auto json_content = &From::at;
  friend bool operator==(const From&, const From&) = default;
};
}  // namespace looping

struct Looping {
  std::variant<looping::Keep, looping::Off, looping::From> value;

  static constexpr auto json_adjacent() {
    return json::pair_array(json::adjacent<Looping>("Looping", "kind", "at", &Looping::value, "keep", "off", "from"));
  }
  friend bool operator==(const Looping&, const Looping&) = default;
};

struct ReplaceOptions {
  std::optional<std::uint32_t> rate;  // Hz; 22050 when none
  Looping looping;
  std::optional<float> gain;  // 1.0 when none

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using O = ReplaceOptions;
    return record<O>("ReplaceOptions", field("rate", &O::rate, defaulted), field("looping", &O::looping, defaulted),
                     field("gain", &O::gain, defaulted));
  }
  friend bool operator==(const ReplaceOptions&, const ReplaceOptions&) = default;
};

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

struct SoundOptions {
  std::optional<std::uint32_t> rate;  // Hz; 22050 when none
  std::optional<float> volume;        // 0 to 1; 0.5 when none
  bool looping = false;
  bool keep_silence = false;
  bool no_normalize = false;
  bool reverb = false;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using O = SoundOptions;
    return record<O>("SoundOptions", field("rate", &O::rate, defaulted), field("volume", &O::volume, defaulted),
                     field("looping", &O::looping, defaulted), field("keepSilence", &O::keep_silence, defaulted),
                     field("noNormalize", &O::no_normalize, defaulted), field("reverb", &O::reverb, defaulted));
  }
  friend bool operator==(const SoundOptions&, const SoundOptions&) = default;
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
    return json::pair_array(
        json::adjacent<StreamLoop>("StreamLoop", "kind", "at", &StreamLoop::value, "whole", "off", "from"));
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
