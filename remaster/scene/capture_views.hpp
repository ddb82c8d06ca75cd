#pragma once
// What the player's crowd, wide view and run statistics read of a tick's
// capture record, named once. The record keeps the game's words as the
// capture read them; these views say what each word means to the player:
//
// - the loaded chunks are the tick's chunk draws, each with its offset from
//   the camera's chunk (the draw's origin) and its own transform, one per
//   chunk id in drawing order;
// - the camera's chunk is the first loaded chunk at offset (0, 0, 0), else
//   the current area (the scratchpad's 16-bit word at 0xE8);
// - its state byte is the game mode byte the tick opened with (2 while a
//   battle runs, when there is neither crowd nor wider world);
// - the three words read at tick end are, in that order, the actor count,
//   the mode word (bit 2: a crowd may be drawn) and the hold word (while
//   nonzero the crowd's animations wait);
// - the character list is the tick's model groups, each as its owner id and
//   position (one unsigned and three signed 16-bit values).

#include <cstdint>
#include <vector>

#include "scene/capture.hpp"

namespace tw::remaster::scene {

struct LoadedChunk {
  std::uint16_t id = 0;
  FixedPoint3 offset{};  // from the camera's chunk
  FixedTransform transform;
  friend bool operator==(const LoadedChunk&, const LoadedChunk&) = default;
};

struct CharacterEntry {
  std::uint16_t id = 0;  // the model group's owner
  std::int16_t x = 0, y = 0, z = 0;
  friend bool operator==(const CharacterEntry&, const CharacterEntry&) = default;
};

inline constexpr std::uint32_t kCrowdAllowedBit = 1u << 2;

[[nodiscard]] std::vector<LoadedChunk> loaded_chunks(const CaptureRecord& record);
[[nodiscard]] std::uint16_t camera_chunk_id(const CaptureRecord& record);
[[nodiscard]] std::uint8_t camera_chunk_state(const CaptureRecord& record);
[[nodiscard]] std::uint32_t actor_count(const CaptureRecord& record);
[[nodiscard]] std::uint32_t mode_word(const CaptureRecord& record);
[[nodiscard]] std::uint32_t hold_word(const CaptureRecord& record);
[[nodiscard]] std::vector<CharacterEntry> character_list(const CaptureRecord& record);

}  // namespace tw::remaster::scene
