#pragma once
// The project's sounds.json: an object whose `sounds` maps a bank's cue
// ("bgm/5#12") to the name the user gave it. Keys other than `sounds` belong
// to others and are kept when the names are written back.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "tw-core/json/value.hpp"

namespace tw::core::audio {

using SoundNames = std::map<std::string, std::string>;

// The document and its names when `text` is a JSON object whose `sounds`,
// when present, is an object of strings; none otherwise.
std::optional<std::pair<json::Object, SoundNames>> parse_sound_registry(std::string_view text);

// `doc` with `names` as its `sounds`, as pretty JSON text.
std::string sound_registry_text(json::Object doc, const SoundNames& names);

}  // namespace tw::core::audio
