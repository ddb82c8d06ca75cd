/*
 * Sorts the sectors of a movie extent by kind, gathers video chunks into frames by frame number,
 * and derives timing and audio figures from where the sectors lie. Stored 2336-byte sectors are
 * expanded to raw form first, so the parser sees one sector format. The parse makes a single pass
 * over the sectors and then works out figures that depend on each other: the audio stride sets the
 * drive speed, which sets the frame rate, the duration and the audio offset. Chunk and audio
 * positions count from the extent's first sector, not from the start of the disc.
 */
#include "tw-core/movie/str.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <unordered_map>

#include <fmt/format.h>

#include "tw-core/disc/image.hpp"

namespace tw::core::movie {

MovieError::MovieError(MovieErrorKind kind) : kind_(kind) {
  text_ = kind == MovieErrorKind::NoVideo ? "the extent holds no STR video sectors" : "the movie has no XA audio";
}

MovieError MovieError::frame_range(std::uint32_t index, std::uint32_t count) {
  return {MovieErrorKind::FrameRange, fmt::format("frame {} is past the end of the movie ({} frames)", index, count)};
}

MovieError MovieError::missing_chunk(std::uint32_t frame, std::uint16_t chunk) {
  return {MovieErrorKind::MissingChunk, fmt::format("frame {} is missing chunk {}", frame, chunk)};
}

MovieError MovieError::bad_frame(std::uint32_t frame, std::string decoder_text) {
  return {MovieErrorKind::BadFrame, fmt::format("frame {} does not decode: {}", frame, decoder_text)};
}

// The size test matters because the list may be capped: a chunk count of 9 in a 5-sector parse
// leaves 5 slots, so the frame is incomplete even with each slot filled.
bool StrFrame::complete() const {
  return chunk_sectors.size() == chunk_count &&
         std::none_of(chunk_sectors.begin(), chunk_sectors.end(), [](std::int32_t s) { return s < 0; });
}

Result<Bytes> read_movie_sector(const MovieSource& source, std::uint32_t sector) {
  if (const auto* disc = std::get_if<const disc::DiscImage*>(&source)) return (*disc)->read_raw_sector(sector);
  const SharedBytes& stored = std::get<SharedBytes>(source);
  // Null bytes are treated as an empty buffer, so the caller gets the out-of-range error and no
  // null pointer is dereferenced.
  if (!stored) return expand_str_sector({}, sector);
  return expand_str_sector(*stored, sector);
}

std::optional<StrSectorHeader> parse_str_sector_header(std::span<const std::uint8_t> d) {
  if (d.size() < 32) return std::nullopt;
  if (load_u16le(d.data()) != 0x0160 || load_u16le(d.data() + 2) != 0x8001) return std::nullopt;
  StrSectorHeader h;
  h.chunk_index = load_u16le(d.data() + 4);
  h.chunk_count = load_u16le(d.data() + 6);
  // This also rejects a chunk count of 0, so an accepted header describes at least one chunk.
  if (h.chunk_index >= h.chunk_count) return std::nullopt;
  h.frame_number = load_u32le(d.data() + 8);
  h.frame_size = load_u32le(d.data() + 12);
  h.width = load_u16le(d.data() + 16);
  h.height = load_u16le(d.data() + 18);
  h.run_length_size = load_u16le(d.data() + 20);
  h.qscale = load_u16le(d.data() + 24);
  h.version = load_u16le(d.data() + 26);
  return h;
}

Result<Bytes> expand_str_sector(std::span<const std::uint8_t> stored, std::uint32_t index) {
  // Widened before adding 1, so the largest 32-bit index cannot wrap to 0 and pass the range test.
  const std::uint64_t end = (static_cast<std::uint64_t>(index) + 1) * kStoredSectorBytes;
  if (end > stored.size()) {
    return std::unexpected(
        CoreError::sector_out_of_range(index, static_cast<std::uint32_t>(stored.size() / kStoredSectorBytes)));
  }
  Bytes raw(kRawSectorBytes);
  raw[0] = 0;
  std::fill(raw.begin() + 1, raw.begin() + 11, 0xFF);
  raw[11] = 0;
  // Sector headers hold an absolute minute, second and frame address in BCD, which starts 150
  // sectors (two seconds) before sector 0. Index 1000 gives 1150, stored as 00 15 25.
  const std::uint64_t a = static_cast<std::uint64_t>(index) + 150;
  const auto bcd = [](std::uint64_t v) { return static_cast<std::uint8_t>(((v / 10) % 10) << 4 | (v % 10)); };
  raw[12] = bcd(a / 4500);
  raw[13] = bcd((a / 75) % 60);
  raw[14] = bcd(a % 75);
  raw[15] = 2;
  std::copy_n(stored.begin() + static_cast<std::ptrdiff_t>(end - kStoredSectorBytes), kStoredSectorBytes,
              raw.begin() + 16);
  return raw;
}

std::vector<std::uint32_t> movie_frame_sectors(std::uint32_t n) {
  std::vector<std::uint32_t> out;
  const std::uint64_t base = static_cast<std::uint64_t>(n) * 10;
  for (std::uint64_t s = base; s < base + 10; ++s) {
    // Skips sectors 7, 15, 23 and so on, so a frame gets 8 or 9 of its ten: frame 0 has 0 to 6, 8
    // and 9, while frame 3 loses both 31 and 39.
    if (s % 8 != 7) out.push_back(static_cast<std::uint32_t>(s));
  }
  return out;
}

std::uint32_t most_common_step(std::span<const std::uint32_t> sectors) {
  if (sectors.size() < 2) return 0;
  std::map<std::uint32_t, std::uint32_t> counts;
  for (std::size_t i = 1; i < sectors.size(); ++i) ++counts[sectors[i] - sectors[i - 1]];
  std::uint32_t best = 0, best_count = 0;
  for (const auto& [step, c] : counts) {
    // The map runs in ascending order and the test is strict, so the smallest step wins a tie:
    // sectors 7, 15, 31 give 8, not 16.
    if (c > best_count) best = step, best_count = c;
  }
  return best;
}

std::uint32_t count_audio_slots(std::span<const std::uint32_t> sectors, std::uint32_t stride) {
  if (sectors.empty()) return 0;
  if (sectors.size() == 1) return 1;
  if (stride == 0) return static_cast<std::uint32_t>(sectors.size());
  std::uint64_t slots = 1;
  for (std::size_t i = 1; i < sectors.size(); ++i) {
    const std::uint64_t g = static_cast<std::uint32_t>(sectors[i] - sectors[i - 1]);
    // Rounds a gap to the nearest number of strides, so missing sectors still take up time: with
    // stride 8, a gap of 24 adds 3 slots and 11 adds 1. Short gaps count as 1 because rounding
    // could give 0.
    slots += g <= stride ? 1 : (g + stride / 2) / stride;
  }
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(slots, 0xFFFFFFFFu));
}

MovieResult<StrMovie> parse_str_movie(const SectorReader& read, std::uint32_t first, std::uint32_t count) {
  StrMovie movie;
  movie.first_sector = first;
  movie.sector_count = count;
  StrInfo& info = movie.info;
  info.lba = first;
  info.sectors = count;

  std::map<std::uint32_t, StrFrame> frames;
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> streams;
  for (std::uint32_t i = 0; i < count; ++i) {
    auto raw = read(first + i);
    // A failed read ends the whole parse, whereas a short sector is merely counted as other.
    if (!raw) return std::unexpected(MovieError::core(std::move(raw.error())));
    const Bytes& s = *raw;
    if (s.size() < kRawSectorBytes) {
      ++info.other_sectors;
      continue;
    }
    const std::uint8_t submode = s[18];
    // Tested before the Form 2 bit because XA audio sectors carry that bit too and would otherwise
    // be counted as other.
    if (submode & 0x04) {
      // Packs file, channel and coding info so that comparing keys compares them in that order;
      // file 1, channel 2, coding 0x01 gives 0x010201.
      const std::uint32_t key = static_cast<std::uint32_t>(s[16]) << 16 | static_cast<std::uint32_t>(s[17]) << 8 | s[19];
      streams[key].push_back(i);
      ++info.audio_sectors;
      continue;
    }
    if (submode & 0x20) {
      ++info.other_sectors;
      continue;
    }
    const std::span<const std::uint8_t> data(s.data() + 24, 2328);
    if (const auto h = parse_str_sector_header(data)) {
      auto [it, inserted] = frames.try_emplace(h->frame_number);
      StrFrame& f = it->second;
      if (inserted) {
        f.frame_number = h->frame_number;
        f.chunk_count = h->chunk_count;
        f.chunk_sectors.assign(std::min<std::uint32_t>(h->chunk_count, count), -1);
        f.frame_size = h->frame_size;
        f.width = h->width;
        f.height = h->height;
        f.qscale = h->qscale;
        f.version = h->version;
      }
      // The first sector to carry a chunk keeps the slot; a repeat still counts as a video sector.
      if (h->chunk_index < f.chunk_sectors.size() && f.chunk_sectors[h->chunk_index] < 0) {
        f.chunk_sectors[h->chunk_index] = static_cast<std::int32_t>(i);
      }
      // Chunk 0's values win even if another chunk created the frame. The chunk count stays as
      // first seen, since the slot list was sized from it.
      if (h->chunk_index == 0) {
        f.frame_size = h->frame_size;
        f.width = h->width;
        f.height = h->height;
        f.qscale = h->qscale;
        f.version = h->version;
      }
      ++info.video_sectors;
      continue;
    }
    if (submode == 0 && std::all_of(s.begin() + 24, s.begin() + 2072, [](std::uint8_t b) { return b == 0; })) {
      ++info.empty_sectors;
    } else {
      ++info.other_sectors;
    }
  }
  // From here on there is at least one frame, which the front() and back() calls below rely on.
  if (frames.empty()) return std::unexpected(MovieError::no_video());

  movie.frames.reserve(frames.size());
  // The map yields frames in ascending number, whatever order their sectors came in. Completeness
  // is checked before the move empties the frame.
  for (auto& [number, f] : frames) {
    if (!f.complete()) ++info.incomplete_frames;
    movie.frames.push_back(std::move(f));
  }
  const auto first_filled = [](const StrFrame& f) -> std::optional<std::int32_t> {
    std::optional<std::int32_t> best;
    for (const std::int32_t s : f.chunk_sectors)
      if (s >= 0 && (!best || s < *best)) best = s;
    return best;
  };
  const auto last_filled = [](const StrFrame& f) -> std::optional<std::int32_t> {
    std::optional<std::int32_t> best;
    for (const std::int32_t s : f.chunk_sectors)
      if (s >= 0 && (!best || s > *best)) best = s;
    return best;
  };

  // The audio stream: most sectors, then smaller file, channel, coding info.
  std::optional<std::uint32_t> chosen;
  for (const auto& [key, list] : streams) {
    if (!chosen) {
      chosen = key;
      continue;
    }
    const std::size_t a = list.size(), b = streams[*chosen].size();
    // The hash map has no fixed order, so the key breaks ties to keep the choice repeatable.
    if (a > b || (a == b && key < *chosen)) chosen = key;
  }

  const std::size_t n = movie.frames.size();
  if (n == 1) {
    info.sectors_per_frame = count;
  } else {
    const std::int64_t a = first_filled(movie.frames.front()).value_or(0);
    const std::int64_t b = first_filled(movie.frames.back()).value_or(0);
    // Averages over the gaps between frames: 11 frames whose first sectors run from 0 to 100 give
    // 10. The clamp yields 0 if the last frame lies earlier than the first.
    info.sectors_per_frame = static_cast<double>(std::max<std::int64_t>(b - a, 0)) / static_cast<double>(n - 1);
  }

  std::uint32_t stride = 0;
  std::uint32_t spc = 0;
  std::uint32_t rate = 37800;
  if (chosen) {
    movie.audio_sectors = streams[*chosen];
    const std::uint8_t coding = static_cast<std::uint8_t>(*chosen);
    const bool stereo = (coding & 3) == 1;
    rate = ((coding >> 2) & 3) == 1 ? 18900 : 37800;
    const bool eight = ((coding >> 4) & 3) == 1;
    // Sample frames per sector: 4032 for 4-bit mono, halved for 8-bit and halved again for stereo.
    spc = eight ? 2016 : 4032;
    if (stereo) spc /= 2;
    stride = most_common_step(movie.audio_sectors);
  }
  if (chosen && stride != 0) {
    // The sector rate the audio needs to play without gaps: 37800 * 8 / 2016 = 150, which is
    // double speed. The threshold lies midway between 75 and 150.
    const double per_second = static_cast<double>(rate) * stride / spc;
    info.speed = per_second < 112.5 ? 1 : 2;
    info.speed_assumed = false;
  } else {
    info.speed = 2;
    info.speed_assumed = true;
  }
  // At double speed, 10 sectors per frame give 150 / 10 = 15 frames per second; a spacing of 0
  // gives 0 and avoids the division.
  info.fps = info.sectors_per_frame > 0 ? 75.0 * info.speed / info.sectors_per_frame : 0;
  info.frames = static_cast<std::uint32_t>(n);
  info.duration = info.fps > 0 ? static_cast<double>(n) / info.fps : 0;

  const StrFrame& f0 = movie.frames.front();
  info.width = f0.width;
  info.height = f0.height;
  info.first_frame = f0.frame_number;
  info.last_frame = movie.frames.back().frame_number;
  std::set<std::uint16_t> versions;
  // Seeded from the first frame, since the default of 0 would always win the minimum.
  info.qscale_min = info.qscale_max = f0.qscale;
  info.chunks_min = info.chunks_max = f0.chunk_count;
  for (const StrFrame& f : movie.frames) {
    versions.insert(f.version);
    info.qscale_min = std::min(info.qscale_min, f.qscale);
    info.qscale_max = std::max(info.qscale_max, f.qscale);
    info.chunks_min = std::min(info.chunks_min, f.chunk_count);
    info.chunks_max = std::max(info.chunks_max, f.chunk_count);
    info.max_frame_bytes = std::max(info.max_frame_bytes, f.frame_size);
  }
  info.versions.assign(versions.begin(), versions.end());

  if (chosen) {
    XaStreamInfo a;
    a.file = static_cast<std::uint8_t>(*chosen >> 16);
    a.channel = static_cast<std::uint8_t>(*chosen >> 8);
    const std::uint8_t coding = static_cast<std::uint8_t>(*chosen);
    a.rate = rate;
    a.channels = (coding & 3) == 1 ? 2 : 1;
    a.bits = ((coding >> 4) & 3) == 1 ? 8 : 4;
    a.emphasis = (coding & 0x40) != 0;
    a.sectors = static_cast<std::uint32_t>(movie.audio_sectors.size());
    a.stride = stride;
    a.first_sector = movie.audio_sectors.front();
    a.frames = static_cast<std::uint64_t>(count_audio_slots(movie.audio_sectors, stride)) * spc;
    a.seconds = static_cast<double>(a.frames) / a.rate;
    const double last0 = static_cast<double>(last_filled(f0).value_or(0));
    // Seconds from the first frame's last sector to the first audio sector, negative when audio
    // comes earlier: audio at 7 and video ending at 9 give -2 / 150 at double speed.
    a.offset = (static_cast<double>(a.first_sector) - last0) / (75.0 * info.speed);
    a.other_sectors = info.audio_sectors - a.sectors;
    info.audio = a;
  }
  return movie;
}

}  // namespace tw::core::movie
