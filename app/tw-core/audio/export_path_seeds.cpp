// Seeds for the export path target: escaped and plain paths, a lone "%4",
// escaped bytes that are not UTF-8, and names with and without extensions.

#include "fuzz_seeds.hpp"

TW_FUZZ_SEEDS(export_path) {
  using tw::fuzz_seeds::text_seed;
  return {
      text_seed("escaped", "/home/me/m%C3%BAsica/cue%206.WAV"),
      text_seed("lone", "/tmp/a%4"),
      text_seed("latin1", "/tmp/%E9t%E9.midi"),
      text_seed("dotfile", "/tmp/.wav"),
      text_seed("plain", "/tmp/song.mid"),
  };
}
