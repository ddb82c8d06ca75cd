// Seeds for the cue-sheet target: sheets as dumping tools write them, quoted
// and bare names, several tracks, comments and byte-order marks.

#include "fuzz_seeds.hpp"

TW_FUZZ_SEEDS(cue) {
  using tw::fuzz_seeds::text_seed;
  return {
      text_seed("single", "FILE \"game.bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n"),
      text_seed("bare", "REM comment\nFILE game.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"),
      text_seed("tracks", "\xEF\xBB\xBF" "FILE \"Game (Disc 1) [x].bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                          "  TRACK 02 AUDIO\n    INDEX 00 40:10:70\n    INDEX 01 40:12:70\n"),
      text_seed("folders", "FILE \"sub/dir\\\\naïve.BIN\" BINARY\n  TRACK 01 MODE2/2352\n"),
  };
}
