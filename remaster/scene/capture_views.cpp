/*
 * Answers questions about one tick's capture record, each answer worked out afresh from the const
 * record, so no state is shared and the calls may come in any order.
 */
#include "scene/capture_views.hpp"

#include <algorithm>

namespace tw::remaster::scene {

std::vector<LoadedChunk> loaded_chunks(const CaptureRecord& record) {
  std::vector<LoadedChunk> out;
  out.reserve(record.chunks.size());
  for (const ChunkDraw& draw : record.chunks) {
    // The first draw of an id wins: a repeat is dropped whole, even if its origin or transform
    // differs.
    if (std::ranges::any_of(out, [&](const LoadedChunk& c) { return c.id == draw.chunk_id; })) continue;
    out.push_back({draw.chunk_id, draw.origin, draw.transform});
  }
  return out;
}

std::uint16_t camera_chunk_id(const CaptureRecord& record) {
  for (const ChunkDraw& draw : record.chunks) {
    if (draw.origin == Vec3i{}) return draw.chunk_id;
  }
  // Reached when the tick drew no chunks, or when no draw has all three origin components exactly
  // zero.
  return record.area_word;
}

std::uint8_t camera_chunk_state(const CaptureRecord& record) { return record.tick_start_byte; }
std::uint32_t actor_count(const CaptureRecord& record) { return record.tick_end_words[0]; }
std::uint32_t mode_word(const CaptureRecord& record) { return record.tick_end_words[1]; }
std::uint32_t hold_word(const CaptureRecord& record) { return record.tick_end_words[2]; }

std::vector<CharacterEntry> character_list(const CaptureRecord& record) {
  std::vector<CharacterEntry> out;
  out.reserve(record.model_groups.size());
  for (const ModelGroup& group : record.model_groups) out.push_back({group.owner_id, group.position[0], group.position[1], group.position[2]});
  return out;
}

}  // namespace tw::remaster::scene
