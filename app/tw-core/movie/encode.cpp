/*
 * Lays a movie out in memory as fixed sector slots and fills them in two passes, video first and
 * then sound. encode_str_movie pulls pictures from the source batch by batch, has
 * encode_movie_frames compress them on several threads, then on the calling thread cuts the
 * results into chunks and writes them to the slots movie_frame_sectors names. Sound goes to the
 * slots left over, one in eight, in order, because the XA encoder carries state from sector to
 * sector. Both passes wrap their data with build_raw_sector. The end mark is set last, on bytes
 * already in place.
 */
#include "tw-core/movie/encode.hpp"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>

#include "tw-core/movie/str.hpp"
#include "tw-core/movie/xa.hpp"
#include "tw-core/platform/cores.hpp"

namespace tw::core::movie {

namespace {

constexpr std::size_t kSectorBytes = kStoredSectorBytes;

// A platform that reports 0 cores gets 4 workers; other counts are capped at 16, which also caps a
// batch at 64 pictures held in memory.
unsigned worker_count() {
  const unsigned reported = platform::usable_cores();
  if (reported == 0) return 4;
  return std::clamp(reported, 1u, 16u);
}

}  // namespace

std::uint32_t frame_video_slots(std::uint32_t f) { return static_cast<std::uint32_t>(movie_frame_sectors(f).size()); }

// The 8 subheader bytes and 2328 payload bytes fill the 2336-byte sector exactly. Longer payloads
// are cut without an error, and a 2048-byte video payload leaves the last 280 bytes zero.
Bytes build_raw_sector(std::span<const std::uint8_t, 4> subheader, std::span<const std::uint8_t> payload) {
  Bytes out(kSectorBytes, 0);
  std::copy(subheader.begin(), subheader.end(), out.begin());
  std::copy(subheader.begin(), subheader.end(), out.begin() + 4);
  const std::size_t n = std::min<std::size_t>(payload.size(), 2328);
  std::copy_n(payload.begin(), n, out.begin() + 8);
  return out;
}

// Runs on worker threads: it writes just its own part of results and reports a short picture by
// throwing, which the thread body catches. The loop ends at the shorter of the two spans.
void encode_movie_frames(const StrEncodeSettings& settings, std::uint32_t first, std::span<const Bytes> pictures,
                         std::span<std::optional<MdecEncodedFrame>> results) {
  for (std::size_t i = 0; i < pictures.size() && i < results.size(); ++i) {
    const auto f = first + static_cast<std::uint32_t>(i);
    // The budget follows the frame's place in the layout: 9 slots give 9 × 2016 = 18,144 bytes, 8
    // slots give 16,128.
    const std::size_t budget = static_cast<std::size_t>(frame_video_slots(f)) * kFrameDataPerSector;
    const Bytes& picture = pictures[i];
    if (picture.size() < static_cast<std::size_t>(settings.width) * settings.height * 4) {
      throw std::invalid_argument(fmt::format("the picture of frame {} is too short", f + 1));
    }
    results[i] = encode_frame_to_budget(picture, settings.width, settings.height, budget);
  }
}

std::expected<StrEncoded, std::string> encode_str_movie(const StrEncodeSettings& settings, std::uint32_t frames,
                                                        const FramesSource& source,
                                                        std::optional<std::span<const std::int16_t>> pcm) {
  if (frames == 0) return std::unexpected(std::string("A movie needs at least one frame."));
  // Widened before multiplying, since a 32-bit product would wrap above 429,496,729 frames.
  const std::uint64_t sector_count = static_cast<std::uint64_t>(frames) * 10;
  StrEncoded out;
  // The whole movie is allocated up front because sectors are not written in file order: a frame's
  // chunks skip the audio slots, which are filled after all video is done.
  out.sectors.assign(sector_count * kSectorBytes, 0);

  const unsigned workers = worker_count();
  const std::uint32_t batch_max = 4 * workers;
  std::uint64_t total_bytes = 0;
  std::uint16_t smallest = 63, largest = 0;

  for (std::uint32_t batch_start = 0; batch_start < frames;) {
    const std::uint32_t batch_len = std::min(frames - batch_start, batch_max);
    auto pictures = source(batch_start, batch_start + batch_len);
    if (!pictures) return std::unexpected(pictures.error());
    // Fewer pictures than asked for would make the subspan calls below run past the end; surplus
    // pictures are ignored.
    if (pictures->size() < batch_len) {
      return std::unexpected(fmt::format("The frames source gave {} pictures for {} frames.", pictures->size(), batch_len));
    }
    std::vector<std::optional<MdecEncodedFrame>> results(batch_len);
    // Both divisions round up. With 4 workers and a last batch of 5 frames, chunk is 2 and there
    // are 3 threads, taking 2, 2 and 1 frames, so failures needs 3 entries.
    const std::uint32_t chunk = (batch_len + workers - 1) / workers;
    std::vector<std::exception_ptr> failures((batch_len + chunk - 1) / chunk);
    {
      std::vector<std::jthread> threads;
      std::size_t t = 0;
      for (std::uint32_t at = 0; at < batch_len; at += chunk, ++t) {
        const std::uint32_t len = std::min(chunk, batch_len - at);
        // at, len and t are copied because the loop changes them while threads run. The rest is
        // shared by reference without a lock, as the threads write to separate elements of results
        // and failures.
        threads.emplace_back([&, at, len, t] {
          try {
            encode_movie_frames(settings, batch_start + at, std::span<const Bytes>(*pictures).subspan(at, len),
                                std::span(results).subspan(at, len));
          } catch (...) {
            // An exception that left the thread function would end the process, so it is carried
            // over to the calling thread.
            failures[t] = std::current_exception();
          }
        });
      }
    }
    // The jthreads were joined when their vector went out of scope, so the results are complete
    // here. If several chunks failed, the one with the lowest frames is reported.
    for (const std::exception_ptr& e : failures) {
      if (!e) continue;
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& ex) {
        return std::unexpected(fmt::format("A frame encoder failed: {}", ex.what()));
      } catch (...) {
        return std::unexpected(std::string("A frame encoder failed."));
      }
    }

    for (std::uint32_t i = 0; i < batch_len; ++i) {
      const std::uint32_t f = batch_start + i;
      const std::vector<std::uint32_t> slots = movie_frame_sectors(f);
      if (!results[i]) {
        return std::unexpected(fmt::format("Frame {} doesn't fit its {} sectors even at the coarsest quantisation.",
                                           f + 1, slots.size()));
      }
      const MdecEncodedFrame& e = *results[i];
      smallest = std::min(smallest, e.scale);
      largest = std::max(largest, e.scale);
      total_bytes += e.bytes.size();
      std::array<std::uint8_t, 2048> user{};
      for (std::size_t k = 0; k < slots.size(); ++k) {
        // Cleared for every chunk, or a short last chunk would keep the tail of the one before it.
        user.fill(0);
        store_u16le(user.data(), 0x0160);
        store_u16le(user.data() + 2, 0x8001);
        store_u16le(user.data() + 4, static_cast<std::uint16_t>(k));
        store_u16le(user.data() + 6, static_cast<std::uint16_t>(slots.size()));
        store_u32le(user.data() + 8, f + 1);
        store_u32le(user.data() + 12, static_cast<std::uint32_t>(e.bytes.size()));
        store_u16le(user.data() + 16, settings.width);
        store_u16le(user.data() + 18, settings.height);
        store_u16le(user.data() + 20, e.run_length_size);
        store_u16le(user.data() + 22, 0x3800);
        store_u16le(user.data() + 24, e.scale);
        store_u16le(user.data() + 26, 2);
        const std::size_t from = k * kFrameDataPerSector;
        // A frame smaller than its slots still fills them all: the chunks after its data carry the
        // header and zeros.
        if (from < e.bytes.size()) {
          const std::size_t n = std::min(kFrameDataPerSector, e.bytes.size() - from);
          std::copy_n(e.bytes.begin() + static_cast<std::ptrdiff_t>(from), n, user.begin() + 32);
        }
        const Bytes sector = build_raw_sector(settings.video_subheader, user);
        std::copy(sector.begin(), sector.end(), out.sectors.begin() + static_cast<std::ptrdiff_t>(slots[k] * kSectorBytes));
      }
    }
    batch_start += batch_len;
  }

  // Rounded down: 37 frames make 370 sectors and 46 audio slots, the last at 45 × 8 + 7 = 367. PCM
  // beyond these slots is dropped.
  const std::uint32_t audio_slots = static_cast<std::uint32_t>(sector_count / 8);
  XaChannelHistory history;
  const std::span<const std::int16_t> samples = pcm ? *pcm : std::span<const std::int16_t>{};
  for (std::uint32_t l = 0; l < audio_slots; ++l) {
    const std::size_t from = static_cast<std::size_t>(l) * kXaSectorValues;
    const std::span<const std::int16_t> part =
        from < samples.size() ? samples.subspan(from, std::min(kXaSectorValues, samples.size() - from))
                              : std::span<const std::int16_t>{};
    const auto payload = encode_xa_sector(history, part);
    const Bytes sector = build_raw_sector(settings.audio_subheader, payload);
    std::copy(sector.begin(), sector.end(),
              out.sectors.begin() + static_cast<std::ptrdiff_t>((8ull * l + 7) * kSectorBytes));
  }

  // The end-of-file bit goes into both subheader copies, which must stay equal. The last sector is
  // an audio slot when the frame count is a multiple of 4 (40 sectors end at 39 = 4 × 8 + 7),
  // otherwise a video one.
  const std::size_t last = (sector_count - 1) * kSectorBytes;
  out.sectors[last + 2] |= 0x80;
  out.sectors[last + 6] |= 0x80;

  out.stats.frames = frames;
  out.stats.seconds = frames / 15.0;
  out.stats.sectors = static_cast<std::uint32_t>(sector_count);
  out.stats.audio_sectors = audio_slots;
  // The mean size of a compressed frame, rounded down, without headers or padding.
  out.stats.frame_bytes = static_cast<std::uint32_t>(total_bytes / frames);
  out.stats.smallest_scale = smallest;
  out.stats.largest_scale = largest;
  return out;
}

}  // namespace tw::core::movie
