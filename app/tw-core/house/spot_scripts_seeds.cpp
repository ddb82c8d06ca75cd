// Seeds for the spot scripts: one of each kind, a quoted line, markup and a
// never-set flag.

#include <string>

#include "fuzz_seeds.hpp"

TW_FUZZ_SEEDS(spot_scripts) {
  using tw::fuzz_seeds::text_seed;
  tw::fuzz_seeds::Seeds seeds;
  seeds.push_back(text_seed("bed", std::string("\x04\xD8\xFF\x60\x00", 5)));
  seeds.push_back(text_seed("sign", std::string("\x01\x00\x00\x00\x00", 5) + "Say \"hi\" \\ {nl}bye $A."));
  seeds.push_back(text_seed("chest", std::string("\x02\x0C\x00\x1A\x00", 5)));
  seeds.push_back(text_seed("chest-never", std::string("\x02\x0C\x00\xF8\x00", 5)));
  seeds.push_back(text_seed("shop", std::string("\x03\x04\x00\x00\x00", 5) + "Welcome!"));
  seeds.push_back(text_seed("shop-blank", std::string("\x03\x04\x00\x00\x00", 5) + " \n\t"));
  return seeds;
}
