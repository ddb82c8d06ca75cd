#pragma once
// An actor the project appended to a pack after its retail actors: what the
// pack readers need of it so far (its look and what it copies).

#include <cstdint>
#include <optional>

namespace tw::core::npc {

struct AddedActor {
  std::optional<std::uint16_t> character;  // an added character whose look it takes
  std::uint32_t source = 0;                // slot of the retail actor it copies; 0 for a spot with its own program
  bool hidden = false;                     // a hidden copy
  bool spot = false;                       // an examine spot
  friend bool operator==(const AddedActor&, const AddedActor&) = default;
};

}  // namespace tw::core::npc
