// Seeds for the emulator replies target: answer heads, disc info, flow,
// field states, flag words, a version text and settings documents.

#include "fuzz_seeds.hpp"

TW_FUZZ_SEEDS(redux_replies) {
  using tw::fuzz_seeds::text_seed;
  return {
      text_seed("head", "HTTP/1.1 200 OK\r\nCONTENT-LENGTH:  7 \r\n\r\n1234567890"),
      text_seed("cd-info", R"({"iso":{"TD":[{"m":73,"s":22,"f":0}]},"id":"SLUS00811","label":"GC"})"),
      text_seed("flow", R"({"running":true})"),
      text_seed("field", "39 36,37,38,39 1,1,1,1 0 0 1"),
      text_seed("flags", "0000000a FFFFFFFF +00000001"),
      text_seed("bios-text", std::string("System ROM Version 4.1 12/16/97 E") + '\0'),
      text_seed("settings", R"({"zeta":1,"emulator":{"8Megs":true,"Debug":{"WebServerBindAddress":"0.0.0.0"}}})"),
      text_seed("settings-odd", R"({"emulator":"x"})"),
  };
}
