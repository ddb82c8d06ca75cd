/*
 * Creates the shared record and holds the two writers that take its locks themselves, so callers
 * must not already hold the lock concerned.
 */
#include "app/shared_state.hpp"

namespace tw::remaster {

std::shared_ptr<SharedState> new_shared_state(bool muted) {
  auto shared = std::make_shared<SharedState>();
  shared->sound = host::new_audio_settings(1.0f, muted);
  return shared;
}

void set_disc(SharedState& shared, std::shared_ptr<host::RawDisc> disc) {
  const std::lock_guard lock(shared.disc_lock);
  shared.disc = std::move(disc);
  shared.disc_generation.fetch_add(1);
}

void queue_picture(SharedState& shared, std::shared_ptr<const EmulatorPicture> picture) {
  const std::lock_guard lock(shared.picture_queue_lock);
  // Makes room before appending, so a slow reader loses the oldest picture and the queue never
  // passes the limit.
  if (shared.picture_queue.size() >= kPictureQueueLimit) shared.picture_queue.pop_front();
  shared.picture_queue.push_back(std::move(picture));
}

}  // namespace tw::remaster
