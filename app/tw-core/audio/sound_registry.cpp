/*
 * Reads the sound names out of JSON text and writes them back; parsing hands over the whole
 * document beside the names so that the writer replaces just `sounds` in it.
 */
#include "tw-core/audio/sound_registry.hpp"

namespace tw::core::audio {

std::optional<std::pair<json::Object, SoundNames>> parse_sound_registry(std::string_view text) {
  auto doc = json::parse(text);
  if (!doc || !doc->as_object()) return std::nullopt;
  SoundNames names;
  // A document without `sounds` is accepted with an empty map, but one value that isn't a string
  // rejects it all.
  if (const json::Value* sounds = doc->find("sounds")) {
    const json::Object* o = sounds->as_object();
    if (!o) return std::nullopt;
    for (const auto& [key, value] : *o) {
      const std::string* name = value.as_string();
      if (!name) return std::nullopt;
      names.insert_or_assign(key, *name);
    }
  }
  return std::pair{*doc->as_object(), std::move(names)};
}

std::string sound_registry_text(json::Object doc, const SoundNames& names) {
  json::Object sounds;
  for (const auto& [key, name] : names) sounds.insert_or_assign(key, json::Value(name));
  doc.insert_or_assign("sounds", json::Value(std::move(sounds)));
  return json::to_pretty_text(json::Value(std::move(doc)));
}

}  // namespace tw::core::audio
