// Seeds for the dialogue edit set target: sets the Text page sends and the
// refusals around them.

#include "fuzz_seeds.hpp"

using tw::fuzz_seeds::text_seed;

TW_FUZZ_SEEDS(text_edits) {
  return {
      text_seed("two-lines", R"({"112":"{box:3}Yes{nl}indeed","116":"Bye"})"),
      text_seed("empty", "{}"),
      text_seed("repeated", R"({"8":"a","8":"b"})"),
      text_seed("not-decimal", R"({"0x10":"a","-1":"b","4294967296":"c"})"),
      text_seed("not-a-string", R"({"8":3})"),
  };
}
