#include "tw-core/movie/frame_cache.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

namespace tw::core::movie {
namespace {

using namespace std::chrono_literals;

const disc::DiscKey kDisc{{}, 1};
const disc::DiscKey kOtherDisc{{}, 2};

StrMovie movie_of(std::uint32_t frames) {
  StrMovie m;
  m.frames.resize(frames);
  return m;
}

SharedBytes bytes_of(std::size_t n, std::uint8_t fill) { return std::make_shared<const Bytes>(Bytes(n, fill)); }

// A decoder that records the frames it was asked for and, while held, waits
// (at most a minute) before answering.
class Decoder {
 public:
  MovieFrameCache::FrameDecoder fn() {
    return [this](const MovieSource&, const StrMovie&, std::uint32_t frame) -> MovieResult<Bytes> {
      std::unique_lock lock(mutex_);
      asked_.push_back(frame);
      changed_.notify_all();
      changed_.wait_for(lock, 60s, [&] { return !held_; });
      if (frame == failing_) return std::unexpected(MovieError::missing_chunk(frame, 1));
      return Bytes(8, static_cast<std::uint8_t>(frame));
    };
  }
  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      held_ = false;
    }
    changed_.notify_all();
  }
  // Waits (at most a minute) until `n` frames were asked for.
  bool wait_asked(std::size_t n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 60s, [&] { return asked_.size() >= n; });
  }
  std::vector<std::uint32_t> asked() {
    std::lock_guard lock(mutex_);
    return asked_;
  }
  std::uint32_t failing_ = 0xFFFFFFFF;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::uint32_t> asked_;
  bool held_ = false;
};

TEST(MovieFrameCache, FramesLeaveLeastRecentlyUsedFirstByCountAndBytes) {
  MovieFrameCache cache({.frames = 4, .bytes = 1000});
  const MovieKey key{150};
  for (std::uint32_t f = 0; f < 4; ++f) cache.store_movie_frame(kDisc, key, f, bytes_of(10, 1));
  EXPECT_NE(cache.lookup_movie_frame(kDisc, key, 0), nullptr);  // 0 is now the newest use
  cache.store_movie_frame(kDisc, key, 4, bytes_of(10, 1));
  EXPECT_EQ(cache.lookup_movie_frame(kDisc, key, 1), nullptr);
  EXPECT_NE(cache.lookup_movie_frame(kDisc, key, 0), nullptr);
  EXPECT_EQ(cache.counts().frames, 4u);
  EXPECT_EQ(cache.counts().bytes, 40u);
  // Storing a frame again replaces it and its bytes.
  cache.store_movie_frame(kDisc, key, 4, bytes_of(30, 2));
  EXPECT_EQ(cache.counts().bytes, 60u);
  EXPECT_EQ(cache.lookup_movie_frame(kDisc, key, 4)->front(), 2);

  // Large frames are held to the byte limit, the newest always kept.
  MovieFrameCache small({.frames = 160, .bytes = 100});
  for (std::uint32_t f = 0; f < 5; ++f) small.store_movie_frame(kDisc, key, f, bytes_of(40, 1));
  EXPECT_EQ(small.counts().frames, 2u);
  EXPECT_NE(small.lookup_movie_frame(kDisc, key, 4), nullptr);
  small.store_movie_frame(kDisc, key, 9, bytes_of(500, 1));
  EXPECT_EQ(small.counts().frames, 1u);
}

TEST(MovieFrameCache, SoundsMoviesAndDiscs) {
  MovieFrameCache cache;
  const MovieKey a{100}, b{200}, c{300};
  cache.store_movie_audio(kDisc, a, bytes_of(1, 1));
  cache.store_movie_audio(kDisc, b, bytes_of(1, 2));
  cache.store_movie_audio(kDisc, a, bytes_of(1, 3));  // a moves to the newest place
  cache.store_movie_audio(kDisc, c, bytes_of(1, 4));  // b, now the oldest, goes
  EXPECT_EQ(cache.lookup_movie_audio(kDisc, b), nullptr);
  EXPECT_EQ(cache.lookup_movie_audio(kDisc, a)->front(), 3);
  EXPECT_EQ(cache.lookup_movie_audio(kDisc, c)->front(), 4);

  // A staged copy gets its own key; a newer staged copy makes the older stale.
  const MovieKey disc_copy{500}, staged1{500, true, 7}, staged2{500, true, 9};
  cache.store_movie(kDisc, disc_copy, movie_of(3));
  cache.store_movie(kDisc, staged1, movie_of(4));
  EXPECT_EQ(cache.find_movie(kDisc, staged1)->frames.size(), 4u);
  cache.store_movie(kDisc, staged2, movie_of(5));
  EXPECT_EQ(cache.find_movie(kDisc, staged1), nullptr);
  EXPECT_EQ(cache.find_movie(kDisc, disc_copy)->frames.size(), 3u);
  EXPECT_EQ(cache.counts().movies, 2u);
  // Staged keys differ in the whole LBA and stamp, not their low bits.
  EXPECT_NE((MovieKey{500, true, 0x10009}), staged2);
  EXPECT_NE((MovieKey{500 + 0x8000, true, 9}), staged2);

  // Another disc empties everything; the same disc again does not.
  cache.store_movie_frame(kDisc, a, 0, bytes_of(8, 0));
  EXPECT_NE(cache.lookup_movie_frame(disc::DiscKey{{}, 1}, a, 0), nullptr);
  EXPECT_EQ(cache.lookup_movie_frame(kOtherDisc, a, 0), nullptr);
  EXPECT_EQ(cache.lookup_movie_frame(kDisc, a, 0), nullptr);
  const auto n = cache.counts();
  EXPECT_EQ(n.movies + n.frames + n.sounds, 0u);
}

TEST(MovieFrameCache, ReadsAheadFromTheFrameAfterTheOneAskedFor) {
  Decoder d;
  MovieFrameCache cache({.ahead = 15}, d.fn());
  auto movie = std::make_shared<const StrMovie>(movie_of(20));
  const MovieKey key{150};
  d.failing_ = 8;
  cache.store_movie_frame(kDisc, key, 3, bytes_of(8, 99));  // already kept: not decoded again
  cache.post_movie_prefetch(kDisc, SharedBytes{}, nullptr, movie, key, 1);
  ASSERT_TRUE(cache.wait_until_idle(60s));
  std::vector<std::uint32_t> want;
  for (std::uint32_t f = 1; f < 16; ++f) {
    if (f != 3) want.push_back(f);
  }
  EXPECT_EQ(d.asked(), want);
  EXPECT_EQ(cache.lookup_movie_frame(kDisc, key, 3)->front(), 99);
  EXPECT_EQ(cache.lookup_movie_frame(kDisc, key, 8), nullptr);  // its error was dropped
  EXPECT_EQ(cache.lookup_movie_frame(kDisc, key, 15)->front(), 15);
  EXPECT_EQ(cache.counts().ahead_decoded, 13u);
  // The range stops at the last frame.
  cache.post_movie_prefetch(kDisc, SharedBytes{}, nullptr, movie, key, 18);
  ASSERT_TRUE(cache.wait_until_idle(60s));
  EXPECT_EQ(d.asked().back(), 19u);
}

TEST(MovieFrameCache, NewestRequestWinsAfterAtMostOneFrame) {
  Decoder d;
  MovieFrameCache cache({}, d.fn());
  auto movie = std::make_shared<const StrMovie>(movie_of(300));
  const MovieKey key{150};
  d.hold();
  cache.post_movie_prefetch(kDisc, SharedBytes{}, nullptr, movie, key, 1);
  ASSERT_TRUE(d.wait_asked(1));
  cache.post_movie_prefetch(kDisc, SharedBytes{}, nullptr, movie, key, 2);
  cache.post_movie_prefetch(kDisc, SharedBytes{}, nullptr, movie, key, 100);
  d.release();
  ASSERT_TRUE(cache.wait_until_idle(60s));
  const auto asked = d.asked();
  ASSERT_EQ(asked.size(), 16u);
  EXPECT_EQ(asked[0], 1u);
  EXPECT_EQ(asked[1], 100u);
  EXPECT_EQ(asked.back(), 114u);
  // The frame decoded for the dropped request is not kept.
  EXPECT_EQ(cache.lookup_movie_frame(kDisc, key, 1), nullptr);

  // Another disc abandons the work under way after its frame.
  d.hold();
  cache.post_movie_prefetch(kDisc, SharedBytes{}, nullptr, movie, key, 200);
  ASSERT_TRUE(d.wait_asked(17));
  EXPECT_EQ(cache.lookup_movie_frame(kOtherDisc, key, 0), nullptr);
  d.release();
  ASSERT_TRUE(cache.wait_until_idle(60s));
  EXPECT_EQ(d.asked().size(), 17u);
}

TEST(MovieFrameCache, StopsAfterTheFrameUnderWay) {
  Decoder d;
  auto movie = std::make_shared<const StrMovie>(movie_of(300));
  {
    MovieFrameCache cache({}, d.fn());
    d.hold();
    cache.post_movie_prefetch(kDisc, SharedBytes{}, nullptr, movie, MovieKey{150}, 0);
    ASSERT_TRUE(d.wait_asked(1));
    cache.stop();
    d.release();
    ASSERT_TRUE(cache.wait_until_idle(60s));
    cache.post_movie_prefetch(kDisc, SharedBytes{}, nullptr, movie, MovieKey{150}, 0);  // dropped
  }
  EXPECT_EQ(d.asked().size(), 1u);
}

TEST(MovieFrameCache, FrameReplyHeader) {
  DecodedFrame f;
  f.width = 320;
  f.height = 0x1F0;
  f.rgba = Bytes(320 * 0x1F0 * 4, 7);
  const Bytes r = movie_frame_reply(f);
  ASSERT_EQ(r.size(), 8 + f.rgba.size());
  EXPECT_EQ((Bytes(r.begin(), r.begin() + 8)), (Bytes{0x40, 0x01, 0, 0, 0xF0, 0x01, 0, 0}));
  EXPECT_EQ(r[8], 7);
}

}  // namespace
}  // namespace tw::core::movie
