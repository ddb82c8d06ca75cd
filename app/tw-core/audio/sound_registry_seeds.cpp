// Seeds for the sounds.json target: a registry with names and another key,
// one without names, and one whose names are not all text.

#include "fuzz_seeds.hpp"

TW_FUZZ_SEEDS(sound_registry) {
  using tw::fuzz_seeds::text_seed;
  return {
      text_seed("names", R"({"sounds": {"bgm/3#7": "bell", "sys/0#40": "chime \u00e9"}, "notes": [1, 2.5, -0]})"),
      text_seed("empty", R"({"other": {"a": null}})"),
      text_seed("not-text", R"({"sounds": {"bgm/3#7": 4}})"),
  };
}
