// Seeds for the manifest target: a pack with every part, and a small one.

#include "fuzz_seeds.hpp"

// Gives the fuzzer two manifest texts to start from. One fills in the optional parts too: extra
// sources, flyover, play-as pair and executable writes. The other has just the required keys, with
// an empty file list.
TW_FUZZ_SEEDS(manifest) {
  using tw::fuzz_seeds::text_seed;
  return {
      text_seed("full", R"({"id":"seam","version":7,"title":"T","summary":"S","release":"usa","source":"here",
        "files":[{"id":"ovr/3","patch":"p.bps","patchSize":10,"patchSha256":"ab","sourceSize":1,"sourceCrc32":"00000000",
                  "targetSize":2,"targetCrc32":"00000000","extraSources":["npc/1","sys/14"]}],
        "flyover":{"file":"ovr/3","magic":"TWFY"},"playAs":{"hero":"H","partner":"P"},
        "exeWrites":[{"va":"0x801B5554","from":"00ff","to":"ff00","what":"w"}]})"),
      text_seed("small", R"({"id":"a","version":0,"title":"","summary":"","release":"jp","source":"","files":[]})"),
  };
}
