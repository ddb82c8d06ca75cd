#pragma once
// An actor the project appended to a pack after its retail actors: a copy of
// a retail actor standing somewhere else, or an examine spot. It lives only in
// the project's pack (its record and placement blob) and is read back from
// there by every edit.

#include <cstdint>
#include <optional>
#include <vector>

#include "tw-core/script/tree.hpp"

namespace tw::core::npc {

// One branch of a placement ladder: its 12-bit condition (0 holds always) and
// its body words as the game reads them.
struct LadderRung {
  std::uint16_t cond = 0;
  std::vector<std::uint16_t> words;
  friend bool operator==(const LadderRung&, const LadderRung&) = default;
};

struct AddedActor {
  std::vector<LadderRung> rungs{};          // conditional branches tried before its spot; 0 to 15
  std::vector<std::uint16_t> walk{};        // walk words from its spot; empty = it stands still
  std::optional<script::Statements> program{};  // a program of its own; none: it runs its source's
  std::optional<std::uint16_t> character{}; // an added character whose look it takes
  std::optional<std::uint16_t> note{};      // a caller's value kept after the source slot
  std::uint32_t source = 0;                 // slot of the retail actor it copies; 0 for a spot with its own program
  std::uint16_t chunk = 0;
  std::int16_t x = 0;
  std::int16_t h = 0;
  std::int16_t z = 0;
  std::uint16_t dir = 0;                    // 0 to 4095, a full turn is 4096
  bool hidden = false;                      // a hidden copy
  bool spot = false;                        // an examine spot
  bool smoke = false;                       // a spot drawn as chimney smoke (look kind 5)
  bool hidden_otherwise = false;            // hidden when none of its rungs holds
  friend bool operator==(const AddedActor&, const AddedActor&) = default;
};

}  // namespace tw::core::npc
