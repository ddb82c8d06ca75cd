/*
 * Fills in a play request's name inserts and text hold, and measures the playback document.
 * playback_size_error takes its figure from playback_bytes, so the limit check and the space
 * write_playback reserves share one formula. The functions keep no state and need no call order.
 */
#include "tw-core/scene/play.hpp"

#include <limits>

namespace tw::core::scene {

std::array<std::string, 5> name_inserts(const PlayRequest& request) {
  if (request.names) return *request.names;
  std::array<std::string, 5> out;
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = std::string(kDefaultNameInserts[i]);
  return out;
}

TextHold text_hold(const PlayRequest& request) { return {request.hold_base, request.hold_per_glyph}; }

std::uint64_t playback_bytes(std::uint64_t report_bytes, std::uint64_t frames, std::uint64_t actors) {
  // Held at the largest value rather than wrapping, whatever the counts.
  std::uint64_t frame = 0, all = 0, out = 0;
  // The fixed head counts three bytes of padding, so the result may exceed the written size by up
  // to three.
  if (__builtin_mul_overflow(kPlaybackActorRecord, actors, &frame) ||
      __builtin_add_overflow(frame, kPlaybackFrameHeader, &frame) || __builtin_mul_overflow(frames, frame, &all) ||
      __builtin_add_overflow(all, report_bytes, &out) || __builtin_add_overflow(out, kPlaybackHead, &out)) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return out;
}

std::optional<CommandError> playback_size_error(std::uint64_t report_bytes, std::uint64_t frames,
                                                std::uint64_t actors) {
  const std::uint64_t bytes = playback_bytes(report_bytes, frames, actors);
  if (bytes <= kPlaybackMostBytes) return std::nullopt;
  // Rounded up: 9000 frames of 612 actors with an empty report come to 67,122,031 bytes, and the
  // message says 65 MiB.
  const std::uint64_t mib = (bytes + (1u << 20) - 1) >> 20;
  return CommandError{"SCENE_TOO_LARGE", "This scene's playback would take " + std::to_string(mib) + " MiB with " +
                                             std::to_string(actors) + " actors, more than the 64 MiB a playback may use."};
}

}  // namespace tw::core::scene
