/*
 * Keeps the parsed movies, frame replies and sounds of one disc at a time, and decodes upcoming
 * frames on a background thread. Lookups and stores first call bind, which empties everything when
 * the disc differs from the last one. post_movie_prefetch leaves a single pending request that run
 * picks up, starting the thread on first use. One mutex guards the shared state and is released
 * while a frame decodes; generation_ tells the worker afterwards whether its result is still
 * wanted.
 */
#include "tw-core/movie/frame_cache.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

namespace tw::core::movie {

namespace {

// Lowest byte first: 320 becomes 40 01 00 00 in hex. The caller must have sized out to at least at
// + 4.
void put_u32le(Bytes& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

// Width and height take 4 bytes each ahead of the pixels, so a 16 × 16 frame gives 8 + 1024 = 1032
// bytes.
Bytes movie_frame_reply(const DecodedFrame& frame) {
  Bytes out(8 + frame.rgba.size());
  put_u32le(out, 0, frame.width);
  put_u32le(out, 4, frame.height);
  std::ranges::copy(frame.rgba, out.begin() + 8);
  return out;
}

MovieFrameCache::MovieFrameCache(FrameCacheLimits limits, FrameDecoder decode, std::function<void()> on_thread)
    : limits_(limits), decode_(std::move(decode)), on_thread_(std::move(on_thread)) {
  if (!decode_) {
    decode_ = [](const MovieSource& source, const StrMovie& movie, std::uint32_t index) -> MovieResult<Bytes> {
      auto frame = decode_movie_frame(source, movie, index);
      if (!frame) return std::unexpected(std::move(frame.error()));
      return movie_frame_reply(*frame);
    };
  }
}

// The join waits for a frame still being decoded, since the worker uses this object's members. If
// no prefetch was ever posted, there is no thread to join.
MovieFrameCache::~MovieFrameCache() {
  stop();
  if (worker_.joinable()) worker_.join();
}

// Does not wait: a decode under way runs on, and its result is dropped when the worker takes the
// lock again.
void MovieFrameCache::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    ++generation_;
    pending_.reset();
  }
  wake_.notify_all();
}

// The caller must hold mutex_. Even a lookup for another disc discards what is cached.
void MovieFrameCache::bind(const disc::DiscKey& disc) {
  if (disc_ == disc) return;
  disc_ = disc;
  movies_.clear();
  frames_.clear();
  frame_bytes_ = 0;
  sounds_.clear();
  use_ = 0;
  ++generation_;  // the work under way is for the other disc
  pending_.reset();
}

std::shared_ptr<const StrMovie> MovieFrameCache::find_movie(const disc::DiscKey& disc, const MovieKey& key) {
  std::lock_guard lock(mutex_);
  bind(disc);
  auto it = movies_.find(key);
  return it == movies_.end() ? nullptr : it->second;
}

std::shared_ptr<const StrMovie> MovieFrameCache::store_movie(const disc::DiscKey& disc, const MovieKey& key,
                                                             StrMovie movie) {
  // Built before locking, so that moving the movie does not hold up other threads.
  auto shared = std::make_shared<const StrMovie>(std::move(movie));
  std::lock_guard lock(mutex_);
  bind(disc);
  // A new staged movie replaces any staged one at the same lba, whatever the rest of its key;
  // unstaged entries stay.
  if (key.staged) {
    std::erase_if(movies_, [&](const auto& m) { return m.first.staged && m.first.lba == key.lba; });
  }
  movies_[key] = shared;
  return shared;
}

SharedBytes MovieFrameCache::lookup_movie_frame(const disc::DiscKey& disc, const MovieKey& key, std::uint32_t frame) {
  std::lock_guard lock(mutex_);
  bind(disc);
  // use_ serves as a clock: a hit stamps the entry with it, and eviction takes the lowest stamp.
  ++use_;
  auto it = frames_.find({key, frame});
  if (it == frames_.end()) return nullptr;
  it->second.used = use_;
  return it->second.reply;
}

// The caller must hold mutex_ and have bound the disc. An entry under the same key is taken out
// first, so that its bytes are not counted twice.
void MovieFrameCache::insert_frame(const MovieKey& key, std::uint32_t frame, SharedBytes reply) {
  const auto size_of = [](const SharedBytes& b) { return b ? b->size() : std::size_t{0}; };
  const FrameKey at{key, frame};
  if (auto old = frames_.find(at); old != frames_.end()) {
    frame_bytes_ -= size_of(old->second.reply);
    frames_.erase(old);
  }
  frame_bytes_ += size_of(reply);
  frames_.emplace(at, FrameEntry{++use_, std::move(reply)});
  // The new entry has the highest stamp, so it goes last. The byte limit spares a lone entry: with
  // a limit of 10 MB, a third 4 MB frame pushes out the oldest, but a single 12 MB frame stays.
  while (frames_.size() > limits_.frames || (frame_bytes_ > limits_.bytes && frames_.size() > 1)) {
    auto oldest = std::ranges::min_element(frames_, {}, [](const auto& e) { return e.second.used; });
    frame_bytes_ -= size_of(oldest->second.reply);
    frames_.erase(oldest);
  }
}

void MovieFrameCache::store_movie_frame(const disc::DiscKey& disc, const MovieKey& key, std::uint32_t frame,
                                  SharedBytes reply) {
  std::lock_guard lock(mutex_);
  bind(disc);
  insert_frame(key, frame, std::move(reply));
}

SharedBytes MovieFrameCache::lookup_movie_audio(const disc::DiscKey& disc, const MovieKey& key) {
  std::lock_guard lock(mutex_);
  bind(disc);
  for (const auto& [k, sound] : sounds_) {
    if (k == key) return sound;
  }
  return nullptr;
}

void MovieFrameCache::store_movie_audio(const disc::DiscKey& disc, const MovieKey& key, SharedBytes sound) {
  std::lock_guard lock(mutex_);
  bind(disc);
  // Storing a key again moves it to the back. Sounds leave in the order they were stored, as
  // lookups do not reorder them.
  std::erase_if(sounds_, [&](const auto& s) { return s.first == key; });
  sounds_.emplace_back(key, std::move(sound));
  while (sounds_.size() > limits_.sounds) sounds_.erase(sounds_.begin());
}

// Takes no lock and stores nothing. It can run at the same time as the worker's decode, so decode_
// must allow concurrent calls.
MovieResult<Bytes> MovieFrameCache::decode(const MovieSource& source, const StrMovie& movie,
                                           std::uint32_t frame) const {
  return decode_(source, movie, frame);
}

// A new request replaces a waiting one and, through generation_, makes the worker abandon the
// current one. keep is never read: holding it in the request keeps its object alive while the
// source is in use.
void MovieFrameCache::post_movie_prefetch(const disc::DiscKey& disc, MovieSource source, std::shared_ptr<const void> keep,
                                 std::shared_ptr<const StrMovie> movie, const MovieKey& key, std::uint32_t first) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    bind(disc);
    ++generation_;
    pending_ = Request{disc, std::move(source), std::move(keep), std::move(movie), key, first};
    if (!worker_.joinable()) {
      try {
        worker_ = std::thread([this] { run(); });
      } catch (const std::system_error&) {
        pending_.reset();  // the next request tries again
        return;
      }
    }
  }
  wake_.notify_all();
}

void MovieFrameCache::run() {
  if (on_thread_) on_thread_();
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || pending_.has_value(); });
    if (stopping_) break;
    Request request = std::move(*pending_);
    pending_.reset();
    const std::uint64_t generation = generation_;
    busy_ = true;
    const auto count = static_cast<std::uint32_t>(request.movie->frames.size());
    // Added in 64 bits so that a large first cannot wrap. With first 30, ahead 8 and 37 frames,
    // end is 37; a first past the last frame leaves nothing to do.
    const auto end = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{request.first} + limits_.ahead, count));
    for (std::uint32_t frame = request.first; frame < end; ++frame) {
      // A newer request, another disc or the end: this work is dropped.
      if (generation_ != generation || stopping_) break;
      if (frames_.contains({request.key, frame})) continue;
      lock.unlock();
      auto reply = decode_(request.source, *request.movie, frame);
      lock.lock();
      // Checked again because the lock was released: a disc change in that time would otherwise
      // put the old disc's frame into the new cache.
      if (generation_ != generation || stopping_) break;
      if (!reply) continue;  // asked for, it is decoded again and its error answered
      insert_frame(request.key, frame, std::make_shared<const Bytes>(std::move(*reply)));
      ++ahead_decoded_;
    }
    busy_ = false;
    // With another request already waiting, the worker is not idle yet.
    if (!pending_) idle_.notify_all();
  }
  busy_ = false;
  idle_.notify_all();
}

MovieFrameCache::Counts MovieFrameCache::counts() const {
  std::lock_guard lock(mutex_);
  return {movies_.size(), frames_.size(), frame_bytes_, sounds_.size(), ahead_decoded_};
}

// Returns false on timeout. After stop it returns true even if a decode is still running.
bool MovieFrameCache::wait_until_idle(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return idle_.wait_for(lock, limit, [&] { return stopping_ || (!busy_ && !pending_); });
}

}  // namespace tw::core::movie
