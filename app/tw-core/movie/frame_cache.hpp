#pragma once
// The decoded-frame cache of the Movies page and its read-ahead thread
// ("movie-ahead"): parsed movies, the decoded sound of the two movies heard
// last and the most recently used frames, all of one disc at a time.
//
// A frame asked for makes the thread decode the frames after it (15 by
// default) into the cache; the newest request wins: the thread drops older
// work before every frame. Asking for another disc empties the cache and
// abandons the work under way; destroying the cache ends the thread after at
// most the frame it is decoding.
//
// One lock guards the maps; no movie is parsed and no frame decoded under it.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/disc/image.hpp"
#include "tw-core/movie/frame_read.hpp"
#include "tw-core/movie/str.hpp"

namespace tw::core::movie {

// Which bytes a movie was parsed from: the disc's sectors from `lba`, or the
// project's staged copy of the file at `lba` as the staged files stood at
// change stamp `stamp`.
struct MovieKey {
  std::uint32_t lba = 0;
  bool staged = false;
  std::uint64_t stamp = 0;  // staged copies only
  friend auto operator<=>(const MovieKey&, const MovieKey&) = default;
};

// A frame as the page reads it: width and height as u32 little-endian, then
// the RGBA pixels, rows top to bottom.
Bytes movie_frame_reply(const DecodedFrame& frame);

struct FrameCacheLimits {
  std::size_t frames = 160;
  std::size_t bytes = std::size_t{192} << 20;  // of frame replies together
  std::size_t sounds = 2;
  std::uint32_t ahead = 15;  // frames the thread decodes after the one asked for
};

class MovieFrameCache {
 public:
  // Frame `index` of a movie as its reply bytes.
  using FrameDecoder = std::function<MovieResult<Bytes>(const MovieSource&, const StrMovie&, std::uint32_t)>;

  // Decodes with decode_movie_frame unless told otherwise; `on_thread` runs
  // first on the read-ahead thread (to name it).
  explicit MovieFrameCache(FrameCacheLimits limits = {}, FrameDecoder decode = {},
                           std::function<void()> on_thread = {});
  ~MovieFrameCache();
  MovieFrameCache(const MovieFrameCache&) = delete;
  MovieFrameCache& operator=(const MovieFrameCache&) = delete;

  // Every call names the disc (its disc_key) it reads for: another disc
  // than the cache's empties the cache first.
  std::shared_ptr<const StrMovie> find_movie(const disc::DiscKey& disc, const MovieKey& key);
  // Keeps the movie; a staged copy replaces the older staged copies of the
  // same file, which are stale.
  std::shared_ptr<const StrMovie> store_movie(const disc::DiscKey& disc, const MovieKey& key, StrMovie movie);

  // A hit counts as a use.
  SharedBytes lookup_movie_frame(const disc::DiscKey& disc, const MovieKey& key, std::uint32_t frame);
  // Keeps the frame, then lets go of the least recently used ones beyond the
  // frame and byte limits.
  void store_movie_frame(const disc::DiscKey& disc, const MovieKey& key, std::uint32_t frame, SharedBytes reply);

  SharedBytes lookup_movie_audio(const disc::DiscKey& disc, const MovieKey& key);
  // Keeps the sound of the newest movies heard, this one newest.
  void store_movie_audio(const disc::DiscKey& disc, const MovieKey& key, SharedBytes sound);

  // Asks the thread for the frames after `first` - 1 (from `first` on);
  // `keep` holds what `source` reads from alive while the thread uses it.
  void post_movie_prefetch(const disc::DiscKey& disc, MovieSource source, std::shared_ptr<const void> keep,
                  std::shared_ptr<const StrMovie> movie, const MovieKey& key, std::uint32_t first);

  // Stops reading ahead: the work under way ends after its frame and later
  // requests are dropped. The destructor stops and waits for the thread.
  void stop();

  // Decodes one frame as the cache does.
  MovieResult<Bytes> decode(const MovieSource& source, const StrMovie& movie, std::uint32_t frame) const;

  struct Counts {
    std::size_t movies = 0;
    std::size_t frames = 0;
    std::size_t bytes = 0;
    std::size_t sounds = 0;
    std::uint64_t ahead_decoded = 0;  // frames the thread decoded and kept
  };
  Counts counts() const;
  // Waits until the thread has no work, at most `limit`; false when it still has.
  bool wait_until_idle(std::chrono::milliseconds limit);

 private:
  struct Request {
    core::disc::DiscKey disc;
    MovieSource source;
    std::shared_ptr<const void> keep;
    std::shared_ptr<const StrMovie> movie;
    MovieKey key;
    std::uint32_t first = 0;
  };
  struct FrameEntry {
    std::uint64_t used = 0;
    SharedBytes reply;
  };
  using FrameKey = std::pair<MovieKey, std::uint32_t>;

  // Under the lock: empties the maps when `disc` is not the cache's disc.
  void bind(const disc::DiscKey& disc);
  void insert_frame(const MovieKey& key, std::uint32_t frame, SharedBytes reply);
  void run();

  FrameCacheLimits limits_;
  FrameDecoder decode_;
  std::function<void()> on_thread_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::optional<disc::DiscKey> disc_;
  std::map<MovieKey, std::shared_ptr<const StrMovie>> movies_;
  std::map<FrameKey, FrameEntry> frames_;
  std::size_t frame_bytes_ = 0;
  std::vector<std::pair<MovieKey, SharedBytes>> sounds_;  // oldest first
  std::uint64_t use_ = 0;
  std::uint64_t ahead_decoded_ = 0;
  // Moves on with every request and every change of disc: the thread drops
  // work whose generation is past.
  std::uint64_t generation_ = 0;
  std::optional<Request> pending_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace tw::core::movie
