// Seeds for the game-text target: markup of every code, and the bytes the
// encoder makes of it (the same input is read both as bytes and as markup).

#include "fuzz_seeds.hpp"
#include "tw-core/text/markup.hpp"

TW_FUZZ_SEEDS(text) {
  const std::vector<std::string> markups = {
      "Hi{nl}there{wait}{brk}", "{box:3}Well, #007~05$C{brk:3}", "{81}{40}{0a}a}b$a$I{box:255}", "Go north.{nl}{box:0}",
  };
  tw::fuzz_seeds::Seeds seeds;
  for (std::size_t i = 0; i < markups.size(); ++i) {
    seeds.push_back(tw::fuzz_seeds::text_seed("markup-" + std::to_string(i), markups[i]));
    if (auto bytes = tw::core::text::encode_game_text(markups[i])) {
      bytes->push_back(0x00);
      seeds.push_back({"bytes-" + std::to_string(i), *bytes});
    }
  }
  return seeds;
}
