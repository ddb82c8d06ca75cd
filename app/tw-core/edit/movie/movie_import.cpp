/*
 * Builds the sectors that replace an old movie, along one of two roads, with figures on the
 * result. PNG frames are fitted to the old picture size and encoded under the old sectors'
 * subheaders, then the output is parsed again and its middle frame decoded and compared with what
 * went in. A ready STR file is brought to 2336-byte sectors, parsed, checked for order and size,
 * and decoded frame by frame. Both roads hold the sectors behind a shared pointer, because the
 * parser's reader keeps a share of them. Player records are patched separately.
 */
#include "tw-core/edit/movie/movie_import.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <system_error>

#include "tw-core/audio/decode.hpp"
#include "tw-core/audio/resample.hpp"
#include "tw-core/audio/wav.hpp"
#include "tw-core/edit/teximport/tim_png.hpp"
#include "tw-core/movie/encode.hpp"
#include "tw-core/movie/frame_read.hpp"
#include "tw-core/movie/player_table.hpp"
#include "tw-core/order/natural.hpp"

namespace tw::core::edit::movie {

namespace cm = tw::core::movie;

namespace {

// Ten sectors at 15 frames a second make 150 a second, the double-speed CD rate. The reported
// sector count is worked out from this, so it has to agree with the encoder's layout.
constexpr std::uint32_t kImportSectorsPerFrame = 10;
constexpr double kImportFps = 15.0;
constexpr std::uint32_t kMovieAudioRate = 37800;
// XA coding info of what the encoder writes: stereo, 37.8 kHz, 4-bit.
constexpr std::uint8_t kStereo4BitCoding = 0x01;
constexpr std::uint32_t kLastFrameField = 8;
constexpr char kCancelledText[] = "The import was cancelled.";

// Only ASCII letters are folded, so the locale plays no part. The extension includes its dot:
// "Frame3.PNG" gives ".PNG" and passes, "image.pngx" fails on its length.
bool has_png_extension(const std::filesystem::path& p) {
  const std::string ext = p.extension().string();
  if (ext.size() != 4 || ext[0] != '.') return false;
  std::string low;
  for (char c : ext.substr(1)) low.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
  return low == "png";
}

// 1.0 becomes 32767 and -1.0 becomes -32767. The clamp comes before the cast, because converting a
// value outside the 16-bit range is undefined; 1.2 ends at 32767.
std::int16_t pcm_from_float(float v) {
  const double s = std::round(static_cast<double>(v) * 32767.0);
  return static_cast<std::int16_t>(std::clamp(s, -32768.0, 32767.0));
}

// fx weighs towards the right-hand column (p01, p11) and fy towards the lower row (p10, p11). With
// p00 = 0, p01 = 100, fx = 0.25 and fy = 0 the result is 25.
std::uint8_t bilinear_channel(double p00, double p01, double p10, double p11, double fx, double fy) {
  const double v = (p11 * fx + p10 * (1 - fx)) * fy + (p01 * fx + p00 * (1 - fx)) * (1 - fy);
  return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0, 255.0));
}

// Sample position, lower index and weight along one axis; none outside.
struct AxisSample {
  std::uint32_t i0 = 0;
  std::uint32_t i1 = 0;
  double f = 0;
};
// Maps the centre of output pixel t back to source coordinates, where whole numbers are pixel
// centres. Two pixels scaled to 4 from start 0: t = 1 gives 1.5 / 4 * 2 - 0.5 = 0.25, so pixels 0
// and 1 at weight 0.25. n must be above zero, or n - 1 wraps; fit_frame_to_size returns early on
// an empty source.
std::optional<AxisSample> fit_axis_sample(std::uint32_t t, double start, double scaled, std::uint32_t n) {
  const double s = (static_cast<double>(t) + 0.5 - start) / scaled * n - 0.5;
  // Half a pixel beyond the outer centres is still picture. The test is written as a negation so
  // that a NaN is turned away too.
  if (!(s >= -0.5 && s <= n - 0.5)) return std::nullopt;
  const double lo = std::clamp(std::floor(s), 0.0, static_cast<double>(n - 1));
  AxisSample a;
  a.i0 = static_cast<std::uint32_t>(lo);
  a.f = std::clamp(s - lo, 0.0, 1.0);
  a.i1 = std::min(a.i0 + 1, n - 1);
  return a;
}

// Gives the largest 32-bit value when there is no video sector, which the caller has to test for.
// Negative entries are passed over.
std::uint32_t first_video_sector(const cm::StrMovie& m) {
  std::uint32_t best = std::numeric_limits<std::uint32_t>::max();
  for (const auto& f : m.frames)
    for (std::int32_t s : f.chunk_sectors)
      if (s >= 0) best = std::min(best, static_cast<std::uint32_t>(s));
  return best;
}

// The reader captures the shared pointer by value, so the bytes live as long as any copy of the
// reader does.
cm::MovieResult<cm::StrMovie> parse_stored(const SharedBytes& stored) {
  const auto count = static_cast<std::uint32_t>(stored->size() / cm::kStoredSectorBytes);
  return cm::parse_str_movie([stored](std::uint32_t j) { return cm::expand_str_sector(*stored, j); }, 0, count);
}

// Where the video sectors of stored 2336-byte sectors stop following one
// another: each frame's sectors carry its parts 1 to n in order under one
// frame number and one part count, and each frame's number is one more
// than the last. A file whose headers repeat a frame number or skip a part
// would read as fewer frames than it holds, and play as such.
std::optional<std::string> str_sector_order_problem(ByteSpan stored) {
  // Offsets in a stored sector: the subheader's submode, the video header.
  constexpr std::size_t kSubmode = 2;
  constexpr std::size_t kVideoHeader = 8;
  const std::size_t count = stored.size() / cm::kStoredSectorBytes;
  std::optional<cm::StrSectorHeader> last;
  std::size_t last_sector = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const ByteSpan sector = stored.subspan(i * cm::kStoredSectorBytes, cm::kStoredSectorBytes);
    if (sector[kSubmode] & 0x24) continue;  // sound, or Form 2 data
    const auto h = cm::parse_str_sector_header(sector.subspan(kVideoHeader));
    if (!h) continue;
    // A frame's data is what its sectors carry after their headers.
    const std::uint64_t carried = std::uint64_t{h->chunk_count} * cm::kFrameDataPerSector;
    // Filling the sectors exactly is allowed: with 9 parts of 2016 bytes, 18144 passes and 18145
    // is refused.
    if (h->frame_size > carried) {
      return fmt::format("sector {} gives frame {} {} bytes, more than the {} its {} {} carry", i, h->frame_number,
                         h->frame_size, carried, h->chunk_count, h->chunk_count == 1 ? "sector" : "sectors");
    }
    // Part indexes count from 0, so index 8 of 9 closes a frame and the next video sector must
    // open another. When this is false `last` is set, which the else branch relies on.
    const bool starts = !last || last->chunk_index + 1 == last->chunk_count;
    if (starts) {
      if (h->chunk_index != 0) {
        return fmt::format("sector {} holds part {} of {} of frame {}, where a frame's first part belongs", i,
                           h->chunk_index + 1, h->chunk_count, h->frame_number);
      }
      // Has to come before the next test, where 4294967295 + 1 would wrap to 0 and let a frame 0
      // pass as the follower.
      if (last && last->frame_number == std::numeric_limits<std::uint32_t>::max()) {
        return fmt::format("sector {} starts frame {} after frame {}, the highest number a frame can have", i,
                           h->frame_number, last->frame_number);
      }
      if (last && h->frame_number != last->frame_number + 1) {
        return fmt::format("sector {} starts frame {}, where frame {} follows frame {}", i, h->frame_number,
                           last->frame_number + 1, last->frame_number);
      }
    } else {
      // Number, part count and part index are compared in this order, and the first that departs
      // is reported. Parts are told counting from 1: after index 3, part 3 + 2 = 5 belongs.
      if (h->frame_number != last->frame_number) {
        return fmt::format("sector {} holds frame {}, where part {} of {} of frame {} belongs", i, h->frame_number,
                           last->chunk_index + 2, last->chunk_count, last->frame_number);
      }
      if (h->chunk_count != last->chunk_count) {
        return fmt::format("sector {} gives frame {} {} parts, where sector {} gave it {}", i, h->frame_number,
                           h->chunk_count, last_sector, last->chunk_count);
      }
      if (h->chunk_index != last->chunk_index + 1) {
        return fmt::format("sector {} holds part {} of {} of frame {}, where part {} belongs", i, h->chunk_index + 1,
                           h->chunk_count, h->frame_number, last->chunk_index + 2);
      }
    }
    last = h;
    last_sector = i;
  }
  // A file can also stop inside a frame, which no later sector would reveal. Without any video
  // sector `last` is empty and nothing is reported here.
  if (last && last->chunk_index + 1 != last->chunk_count) {
    return fmt::format("it ends after part {} of {} of frame {}, at sector {}", last->chunk_index + 1,
                       last->chunk_count, last->frame_number, last_sector);
  }
  return std::nullopt;
}

}  // namespace

EditResult<std::vector<std::filesystem::path>> list_frame_pngs(const std::filesystem::path& folder) {
  std::error_code ec;
  std::vector<std::filesystem::path> out;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return edit_error("IO", "{}: {}", folder.string(), ec.message());
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (has_png_extension(it->path())) out.push_back(it->path());
  }
  // A failed increment turns the iterator into the end one, so the loop stops as if the folder
  // were done; without this test a partly read folder would pass for a complete one.
  if (ec) return edit_error("IO", "{}: {}", folder.string(), ec.message());
  if (out.empty()) return edit_error("MOVIE_NO_FRAMES", "{} has no PNG frames.", folder.string());
  std::stable_sort(out.begin(), out.end(), order::natural_frame_order);
  return out;
}

// Goes from each output pixel back to the source, with the scaled picture centred on the target.
// 320×240 into 320×176 by contain scales by 0.733 to 234.7×176 with left = 42.7; by cover it
// scales by 1 with top = -32, so output row 0 shows source row 32.
Bytes fit_frame_to_size(ByteSpan rgba, std::uint32_t w, std::uint32_t h, std::uint32_t tw, std::uint32_t th,
                        FitMode fit) {
  Bytes out(static_cast<std::size_t>(tw) * th * 4, 0);
  // Opaque black is laid down first: the bars are the pixels left unwritten below, and an empty or
  // short source gives a black picture of the target size.
  for (std::size_t i = 3; i < out.size(); i += 4) out[i] = 255;
  if (w == 0 || h == 0 || rgba.size() < static_cast<std::size_t>(w) * h * 4) return out;
  const double sx_ratio = static_cast<double>(tw) / w, sy_ratio = static_cast<double>(th) / h;
  double sw = tw, sh = th;
  if (fit != FitMode::Stretch) {
    double s = 0;
    if (fit == FitMode::Contain) s = std::min(sx_ratio, sy_ratio);
    else s = std::isnan(sy_ratio) ? sx_ratio : std::max(sx_ratio, sy_ratio);
    sw = s * w;
    sh = s * h;
  }
  const double left = (tw - sw) / 2, top = (th - sh) / 2;
  std::vector<std::optional<AxisSample>> cols(tw);
  for (std::uint32_t j = 0; j < tw; ++j) cols[j] = fit_axis_sample(j, left, sw, w);
  for (std::uint32_t i = 0; i < th; ++i) {
    const auto row = fit_axis_sample(i, top, sh, h);
    if (!row) continue;
    const std::uint8_t* r0 = rgba.data() + static_cast<std::size_t>(row->i0) * w * 4;
    const std::uint8_t* r1 = rgba.data() + static_cast<std::size_t>(row->i1) * w * 4;
    for (std::uint32_t j = 0; j < tw; ++j) {
      if (!cols[j]) continue;
      const auto& c = *cols[j];
      std::uint8_t* px = out.data() + (static_cast<std::size_t>(i) * tw + j) * 4;
      for (int k = 0; k < 3; ++k)
        px[k] = bilinear_channel(r0[c.i0 * 4 + k], r0[c.i1 * 4 + k], r1[c.i0 * 4 + k], r1[c.i1 * 4 + k], c.f, row->f);
    }
  }
  return out;
}

std::expected<std::vector<std::int16_t>, std::string> load_wav_for_movie(ByteSpan wav) {
  auto audio = audio::read_wav(wav);
  if (!audio) return std::unexpected(audio.error());
  // A tiny declared rate would make a few bytes hours of sound at 37.8 kHz:
  // the sound is bounded by its length, as decoded audio files are.
  const std::size_t frames = std::max(audio->left.size(), audio->right.size());
  if (frames > std::uint64_t{audio->rate} * 60 * audio::kDecodeMaxMinutes)
    return std::unexpected(fmt::format("The file is longer than {} minutes.", audio::kDecodeMaxMinutes));
  const auto left = audio::resample_hann(audio->left, audio->rate, kMovieAudioRate);
  const auto right = audio::resample_hann(audio->right, audio->rate, kMovieAudioRate);
  const std::size_t n = std::min(left.size(), right.size());
  std::vector<std::int16_t> pcm;
  pcm.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    pcm.push_back(pcm_from_float(left[i]));
    pcm.push_back(pcm_from_float(right[i]));
  }
  return pcm;
}

double frame_psnr(ByteSpan a, ByteSpan b) {
  const std::size_t len = std::min(a.size(), b.size());
  double sum = 0;
  for (std::size_t i = 0; i < len; ++i) {
    if (i % 4 == 3) continue;
    const double d = static_cast<double>(a[i]) - static_cast<double>(b[i]);
    sum += d * d;
  }
  // Three of four bytes count, so a 256-byte picture divides by 192. The floor of 1 keeps empty
  // input from dividing by zero.
  const std::size_t count = 3 * len < 4 ? 1 : 3 * len / 4;
  const double mean = sum / static_cast<double>(count);
  // 65025 is 255 squared, the peak. The floor under the mean keeps identical pictures finite, at
  // about 138.1 dB.
  return 10.0 * std::log10(65025.0 / std::max(mean, 0.000000001));
}

Bytes strip_sector_sync(ByteSpan raw) {
  Bytes out;
  out.reserve(raw.size() / cm::kRawSectorBytes * cm::kStoredSectorBytes);
  // The 16 bytes left out are 12 of sync and 4 of header. A partial sector at the end is not
  // copied.
  for (std::size_t at = 0; at + cm::kRawSectorBytes <= raw.size(); at += cm::kRawSectorBytes)
    out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at + 16),
               raw.begin() + static_cast<std::ptrdiff_t>(at + cm::kRawSectorBytes));
  return out;
}

std::optional<std::array<std::uint8_t, 4>> read_sector_subheader(const cm::MovieSource& source,
                                                                 const cm::StrMovie& movie, std::uint32_t sector) {
  const auto raw = cm::read_movie_sector(source, movie.first_sector + sector);
  // The subheader follows sync and header: file, channel, submode, coding info. Byte 19 is read,
  // hence at least 20.
  if (!raw || raw->size() < 20) return std::nullopt;
  return std::array<std::uint8_t, 4>{(*raw)[16], (*raw)[17], (*raw)[18], (*raw)[19]};
}

// The sound is loaded before the encoder runs, so a bad WAV fails before any picture is decoded.
// Old sectors that can't be read are no error: the default subheaders of the settings stay.
EditResult<MovieImport> import_movie_frames(const cm::StrMovie& old_movie, const cm::MovieSource& source,
                                            std::span<const Bytes> pngs, std::optional<ByteSpan> wav, FitMode fit,
                                            const FrameProgress& progress) {
  const auto n = static_cast<std::uint32_t>(pngs.size());
  if (n == 0) return edit_error("MOVIE_NO_FRAMES", "Pick a folder with PNG frames (frame0001.png, …).");
  cm::StrEncodeSettings settings;
  settings.width = old_movie.info.width;
  settings.height = old_movie.info.height;
  if (const std::uint32_t v = first_video_sector(old_movie); v != std::numeric_limits<std::uint32_t>::max()) {
    // The mask 0x7E clears bit 0, end of record, and bit 7, end of file, which belonged to the old
    // sector's place: 0xC9 becomes 0x48.
    if (const auto sh = read_sector_subheader(source, old_movie, v))
      settings.video_subheader = {(*sh)[0], (*sh)[1], static_cast<std::uint8_t>((*sh)[2] & 0x7E), 0};
  }
  if (!old_movie.audio_sectors.empty()) {
    // The sound is always written as 4-bit stereo at 37.8 kHz, so the coding
    // info says so whatever the old movie's said.
    if (const auto sh = read_sector_subheader(source, old_movie, old_movie.audio_sectors.front()))
      settings.audio_subheader = {(*sh)[0], (*sh)[1], static_cast<std::uint8_t>((*sh)[2] & 0x7E), kStereo4BitCoding};
  }
  std::optional<std::vector<std::int16_t>> pcm;
  if (wav) {
    auto loaded = load_wav_for_movie(*wav);
    if (!loaded) return edit_error("WAV_BAD", "{}", loaded.error());
    pcm = std::move(*loaded);
  }
  // The middle frame is the one compared, index 2 of 5 and 0 of 1, so it exists for any n above
  // zero.
  const std::uint32_t check = n / 2;
  Bytes kept;
  // A cancel leaves the loader as an error like a bad PNG does; this flag tells the two apart
  // afterwards.
  bool cancelled = false;
  // Delivers frames `begin` up to but not including `end`; `begin` is also the number already
  // done, which progress is told. It captures locals by reference, so it must not outlive this
  // call.
  const auto loader = [&](std::uint32_t begin, std::uint32_t end) -> std::expected<std::vector<Bytes>, std::string> {
    if (progress && !progress(begin, n)) {
      cancelled = true;
      return std::unexpected(std::string(kCancelledText));
    }
    std::vector<Bytes> out;
    for (std::uint32_t i = begin; i < end; ++i) {
      auto png = teximport::decode_png_rgba(pngs[i]);
      if (!png) return std::unexpected(fmt::format("Frame {}: {}", i + 1, png.error().message));
      Bytes pic = png->width == settings.width && png->height == settings.height
                      ? std::move(png->rgba)
                      : fit_frame_to_size(png->rgba, png->width, png->height, settings.width, settings.height, fit);
      // Copied here because the next line moves `pic` away.
      if (i == check) kept = pic;
      out.push_back(std::move(pic));
    }
    return out;
  };
  std::optional<std::span<const std::int16_t>> pcm_span;
  if (pcm) pcm_span = std::span<const std::int16_t>(*pcm);
  auto encoded = cm::encode_str_movie(settings, n, loader, pcm_span);
  // Looked at before `encoded`, otherwise a cancel would be reported as MOVIE_ENCODE.
  if (cancelled) return edit_error("CANCELLED", "{}", kCancelledText);
  if (!encoded) return edit_error("MOVIE_ENCODE", "{}", encoded.error());
  if (progress && !progress(n, n)) return edit_error("CANCELLED", "{}", kCancelledText);

  const auto stored = std::make_shared<const Bytes>(std::move(encoded->sectors));
  const auto parsed = parse_stored(stored);
  if (!parsed) return edit_error("MOVIE_VERIFY", "{}", parsed.error().text());
  if (parsed->frames.size() != n)
    return edit_error("MOVIE_VERIFY", "{} frames went in, {} read back.", n, parsed->frames.size());
  const auto decoded = cm::decode_staged_movie_frame(*stored, *parsed, check);
  if (!decoded) return edit_error("MOVIE_VERIFY", "{}", decoded.error().text());

  MovieImport r;
  r.new_sectors = *stored;
  r.figures.source = "frames";
  r.figures.width = settings.width;
  r.figures.height = settings.height;
  r.figures.frames = n;
  r.figures.sectors = kImportSectorsPerFrame * n;
  r.figures.sectors_before = old_movie.sector_count;
  r.figures.seconds = n / kImportFps;
  if (pcm) r.figures.audio_seconds = static_cast<double>(pcm->size() / 2) / kMovieAudioRate;
  r.figures.qscale_min = encoded->stats.smallest_scale;
  r.figures.qscale_max = encoded->stats.largest_scale;
  r.figures.frame_bytes = encoded->stats.frame_bytes;
  r.figures.psnr = frame_psnr(kept, decoded->rgba);
  r.figures.moves = r.figures.sectors > r.figures.sectors_before;
  return r;
}

EditResult<MovieImport> check_movie_import(const cm::StrMovie& old_movie, ByteSpan file) {
  static constexpr std::uint8_t kSync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
  Bytes sectors;
  // Length alone can't tell the forms apart: 343392 bytes are 147 sectors of 2336 and also 146 of
  // 2352. The sync pattern decides, and the size test keeps the comparison inside an empty file's
  // bounds.
  if (file.size() % cm::kRawSectorBytes == 0 && file.size() >= 12 && std::equal(kSync, kSync + 12, file.begin())) {
    sectors = strip_sector_sync(file);
  } else if (file.size() % cm::kStoredSectorBytes != 0) {
    return edit_error("MOVIE_STR_SECTORS",
                      "The STR file isn't whole CD sectors (2352 bytes with sync, or 2336 without). Save it as raw "
                      "Mode 2 sectors, not 2048-byte user data.");
  } else {
    sectors.assign(file.begin(), file.end());
  }
  const auto stored = std::make_shared<const Bytes>(std::move(sectors));
  const auto parsed = parse_stored(stored);
  if (!parsed) return edit_error("MOVIE_STR_BAD", "The STR file doesn't read as a movie: {}.", parsed.error().text());
  if (auto problem = str_sector_order_problem(*stored)) {
    return edit_error("MOVIE_STR_BAD", "The STR file doesn't read as a movie: {}.", *problem);
  }
  const auto& info = parsed->info;
  if (info.width != old_movie.info.width || info.height != old_movie.info.height)
    return edit_error("MOVIE_SIZE", "The STR is {}×{}; this movie plays at {}×{}.", info.width, info.height,
                      old_movie.info.width, old_movie.info.height);
  // Every frame is decoded, a dry run's too: what is staged plays.
  for (std::size_t i = 0; i < parsed->frames.size(); ++i) {
    const auto frame = cm::decode_staged_movie_frame(*stored, *parsed, static_cast<std::uint32_t>(i));
    if (frame) continue;
    if (i == 0) return edit_error("MOVIE_STR_BAD", "Its first frame doesn't decode: {}.", frame.error().text());
    return edit_error("MOVIE_STR_BAD", "Frame {} of {} doesn't decode: {}.", i + 1, parsed->frames.size(),
                      frame.error().text());
  }
  std::uint64_t total = 0;
  for (const auto& f : parsed->frames) total += f.frame_size;
  MovieImport r;
  r.new_sectors = *stored;
  r.figures.source = "str";
  r.figures.width = info.width;
  r.figures.height = info.height;
  r.figures.frames = info.frames;
  r.figures.sectors = static_cast<std::uint32_t>(stored->size() / cm::kStoredSectorBytes);
  r.figures.sectors_before = old_movie.sector_count;
  r.figures.seconds = info.duration;
  if (info.audio) r.figures.audio_seconds = info.audio->seconds;
  r.figures.qscale_min = info.qscale_min;
  r.figures.qscale_max = info.qscale_max;
  // Mean frame size, rounded down; the divisor is at least 1, so no frames can't mean a division
  // by zero.
  r.figures.frame_bytes = static_cast<std::uint32_t>(total / std::max<std::size_t>(parsed->frames.size(), 1));
  r.figures.moves = r.figures.sectors > r.figures.sectors_before;
  return r;
}

// Writes into a copy, so an error on a later record returns no half-patched overlay.
EditResult<Bytes> set_movie_player_records(ByteSpan ovr1, std::span<const std::uint16_t> records,
                                           std::uint32_t value, const layout::Layout* layout) {
  Bytes out(ovr1.begin(), ovr1.end());
  const std::uint64_t table = cm::player_table_offset(layout);
  for (std::uint16_t k : records) {
    // With the table at 15200 and 28-byte records, record 5 has its field at 15200 + 140 + 8 =
    // 15348. The check below covers the 4 bytes of the field, not the rest of the record.
    const std::uint64_t at = table + std::uint64_t{cm::kPlayerRecordBytes} * k + kLastFrameField;
    if (!fits(out.size(), at, 4)) return edit_error("MOVIE_SETTINGS", "OVR01 has no player record {}.", k);
    store_u32le(out.data() + at, value);
  }
  return out;
}

}  // namespace tw::core::edit::movie
