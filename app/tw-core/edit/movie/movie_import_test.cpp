/*
 * Runs both import roads and their helpers on small movies built in memory. A 32×32 old movie
 * gives the picture size and subheaders; frames imported against it give an STR that decodes,
 * which the STR tests then repackage or spoil. Messages are compared in full where the import code
 * sets the wording, and by their start or code where another layer adds its own reason. One test
 * hands the result to FFmpeg as an outside decoder and is skipped where that is not set up.
 */
#include "tw-core/edit/movie/movie_import.hpp"

#include <cmath>
#include <functional>
#include <fstream>
#include <memory>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tw-core/edit/area/chunk_png.hpp"
#include "tw-core/movie/str.hpp"
#include "tw-core/testing/audio_banks.hpp"
#include "tw-core/testing/file_bytes.hpp"
#include "tw-core/testing/run_program.hpp"
#include "tw-core/testing/str_runs.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::edit::movie {
namespace {

namespace cm = tw::core::movie;
namespace ct = tw::core::testing;

// A picture whose red follows x, green follows y and blue is fixed.
Bytes ramp_picture(std::uint32_t w, std::uint32_t h, std::uint8_t blue) {
  Bytes p(static_cast<std::size_t>(w) * h * 4);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* px = p.data() + (static_cast<std::size_t>(y) * w + x) * 4;
      // Red wraps after 255, so x = 319 gives 63; the 320-wide test reads green and blue instead,
      // and 240 rows fit a byte.
      px[0] = static_cast<std::uint8_t>(x & 0xFF);
      px[1] = static_cast<std::uint8_t>(y & 0xFF);
      px[2] = blue;
      px[3] = 255;
    }
  return p;
}

// The movie being replaced: one 32×32 video frame (file 1, channel 1, an end
// bit set in its submode) and an 18.9 kHz mono XA sector of file 2, channel 3.
struct OldMovie {
  SharedBytes stored;
  cm::StrMovie movie;
};
OldMovie old_movie_32() {
  std::vector<Bytes> sectors = ct::str_frame_sectors(1, Bytes(600, 0x11), 32, 32);
  // Bytes 2 and 6 are the two copies of the submode; 0x81 sets the end-of-record and end-of-file
  // bits, which the import has to clear.
  sectors[0][2] |= 0x81;
  sectors[0][6] |= 0x81;
  // Coding info 0x04 says 18.9 kHz mono, unlike what the encoder writes, so a byte merely copied
  // over would show.
  sectors.push_back(ct::str_audio_sector(2, 3, 0x04));
  for (int i = 0; i < 8; ++i) sectors.push_back(ct::str_padding_sector());
  OldMovie m;
  m.stored = std::make_shared<const Bytes>(ct::str_run(sectors));
  const auto count = static_cast<std::uint32_t>(m.stored->size() / cm::kStoredSectorBytes);
  auto parsed = cm::parse_str_movie([s = m.stored](std::uint32_t j) { return cm::expand_str_sector(*s, j); }, 0, count);
  // EXPECT and not ASSERT, because ASSERT returns without a value and this function has one to
  // return.
  EXPECT_TRUE(parsed);
  m.movie = std::move(*parsed);
  return m;
}

Bytes png_of(std::uint32_t w, std::uint32_t h, std::uint8_t blue) {
  return *encode_png_rgba(w, h, ramp_picture(w, h, blue));
}

const std::uint8_t* stored_sector(const Bytes& b, std::size_t i) { return b.data() + i * cm::kStoredSectorBytes; }

TEST(ListFramePngs, NaturalOrderAndOnlyPngs) {
  ct::TempDir dir;
  // Natural order puts 2 before 10, and the capital F must not part Frame3 from its neighbours.
  // The other three miss on the extension: one letter too many, none at all, one too few.
  for (const char* name : {"frame10.png", "frame2.png", "Frame3.PNG", "image.pngx", "noext", "a.pn"})
    std::ofstream(dir / name) << "x";
  const auto listed = list_frame_pngs(dir.path());
  ASSERT_TRUE(listed) << listed.error().message;
  std::vector<std::string> names;
  for (const auto& p : *listed) names.push_back(p.filename().string());
  EXPECT_EQ(names, (std::vector<std::string>{"frame2.png", "Frame3.PNG", "frame10.png"}));

  ct::TempDir empty;
  std::ofstream(empty / "notes.txt") << "x";
  EXPECT_EQ(list_frame_pngs(empty.path()).error(),
            (EditError{"MOVIE_NO_FRAMES", empty.path().string() + " has no PNG frames."}));
  // The rest of the message is the system's own wording, so only its start is fixed.
  const auto missing = list_frame_pngs(empty / "gone");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, "IO");
  EXPECT_TRUE(missing.error().message.starts_with((empty / "gone").string() + ": "));
}

TEST(FitFrameToSize, ContainCoverStretch) {
  // 320×240 into 320×176: contain scales by 176/240 (about 234.7 wide, bars
  // left and right), cover keeps the width and crops 32 rows top and bottom.
  const Bytes src = ramp_picture(320, 240, 77);
  struct Case {
    FitMode fit;
    std::uint32_t x, y;
    bool black;
    int green;  // -1: not checked
  };
  // Contain puts the picture between x = 42.67 and 277.33, and a pixel belongs to it when its
  // centre does: 42.5 is outside, 43.5 and 276.5 inside, 277.5 outside. Cover has top = -32, so
  // rows 0 and 175 show source rows 32 and 207. Stretch samples row 175 at 175.5 / 176 * 240 - 0.5
  // = 238.8, which rounds to 239.
  const Case cases[] = {
      {FitMode::Contain, 0, 88, true, -1},    {FitMode::Contain, 42, 88, true, -1},
      {FitMode::Contain, 43, 88, false, -1},  {FitMode::Contain, 276, 88, false, -1},
      {FitMode::Contain, 277, 88, true, -1},  {FitMode::Contain, 160, 0, false, 0},
      {FitMode::Cover, 0, 0, false, 32},      {FitMode::Cover, 319, 175, false, 207},
      {FitMode::Stretch, 0, 0, false, 0},     {FitMode::Stretch, 319, 175, false, 239},
  };
  for (FitMode fit : {FitMode::Contain, FitMode::Cover, FitMode::Stretch}) {
    const Bytes out = fit_frame_to_size(src, 320, 240, 320, 176, fit);
    ASSERT_EQ(out.size(), 320u * 176 * 4);
    for (const Case& c : cases) {
      if (c.fit != fit) continue;
      const std::uint8_t* px = out.data() + (static_cast<std::size_t>(c.y) * 320 + c.x) * 4;
      SCOPED_TRACE(::testing::Message() << static_cast<int>(fit) << " at " << c.x << "," << c.y);
      EXPECT_EQ(px[3], 255);
      if (c.black) {
        EXPECT_EQ((std::array<int, 3>{px[0], px[1], px[2]}), (std::array<int, 3>{0, 0, 0}));
      } else {
        EXPECT_EQ(px[2], 77);
      }
      if (c.green >= 0) {
        EXPECT_EQ(px[1], c.green);
      }
    }
  }
}

TEST(FramePsnr, IdenticalAndDifferent) {
  const Bytes a = ramp_picture(8, 8, 10);
  // No difference leaves the mean at its floor of 0.000000001, and 10 * log10(65025 / 0.000000001)
  // is 138.13.
  EXPECT_NEAR(frame_psnr(a, a), 138.1, 0.05);
  Bytes b = a;
  for (std::size_t i = 0; i < b.size(); i += 4) b[i] = static_cast<std::uint8_t>(b[i] + 3);
  // Mean squared error 9 over R (every pixel) and 0 over G, B: 3.
  EXPECT_NEAR(frame_psnr(a, b), 10 * std::log10(65025.0 / 3.0), 1e-9);
  // Alpha is not compared.
  Bytes c = a;
  for (std::size_t i = 3; i < c.size(); i += 4) c[i] = 0;
  EXPECT_NEAR(frame_psnr(a, c), 138.1, 0.05);
}

TEST(LoadWavForMovie, BecomesStereoAt37800) {
  struct Case {
    std::uint16_t channels;
    std::uint32_t rate;
  };
  for (const Case c : {Case{1, 44100}, Case{2, 44100}, Case{2, 37800}}) {
    std::vector<std::int16_t> in;
    // A tenth of a second, so about 3780 sample pairs come out whatever the input rate. In stereo
    // the channels have opposite signs, which would show a swap.
    for (std::uint32_t i = 0; i < c.rate / 10; ++i)
      for (std::uint16_t ch = 0; ch < c.channels; ++ch) in.push_back(static_cast<std::int16_t>(ch == 0 ? 9000 : -9000));
    const auto pcm = load_wav_for_movie(ct::wav_pcm16(in, c.channels, c.rate));
    ASSERT_TRUE(pcm) << pcm.error();
    SCOPED_TRACE(c.rate);
    EXPECT_NEAR(static_cast<double>(pcm->size() / 2), 3780.0, 40.0);
    ASSERT_EQ(pcm->size() % 2, 0u);
    // The middle keeps clear of the resampler's edges, and clearing the low bit lands on an even
    // index, a left sample: 3781 becomes 3780.
    const std::size_t mid = pcm->size() / 2 & ~std::size_t{1};
    EXPECT_NEAR((*pcm)[mid], 9000, 2);
    EXPECT_NEAR((*pcm)[mid + 1], c.channels == 1 ? 9000 : -9000, 2);
  }
  EXPECT_FALSE(load_wav_for_movie(Bytes(40, 0x20)));
  // 1201 samples at 1 Hz: over 20 minutes, refused before any is resampled.
  EXPECT_EQ(load_wav_for_movie(ct::wav_pcm16(std::vector<std::int16_t>(1201, 5), 1, 1)).error(),
            "The file is longer than 20 minutes.");
}

TEST(CheckMovieImport, SectorFormsAndRefusals) {
  const OldMovie old = old_movie_32();
  // The headers are in order but the frame is given no data, so parsing succeeds and decoding is
  // what fails.
  const Bytes good = ct::str_run(ct::str_frame_sectors(1, Bytes(0), 32, 32));
  // A decodable frame comes from the frames road; its stored sectors feed the STR road.
  const auto made = import_movie_frames(old.movie, old.stored, std::vector<Bytes>{png_of(32, 32, 50)}, std::nullopt,
                                        FitMode::Contain);
  ASSERT_TRUE(made) << made.error().message;
  const Bytes& stored = made->new_sectors;
  Bytes raw;
  for (std::uint32_t i = 0; i < stored.size() / cm::kStoredSectorBytes; ++i) {
    const Bytes one(stored_sector(stored, i), stored_sector(stored, i) + cm::kStoredSectorBytes);
    const Bytes r = ct::str_raw_sector(one, 1000 + i);
    raw.insert(raw.end(), r.begin(), r.end());
  }
  // 147 stored sectors are also 146 whole 2352-byte ones; without sync they stay 2336-byte sectors.
  Bytes both = stored;
  // 147 × 2336 = 343392 = 146 × 2352, so the length fits both forms. Padding holds no picture, so
  // the movie stays at one frame.
  while (both.size() < 147 * cm::kStoredSectorBytes) {
    const Bytes pad = ct::str_padding_sector();
    both.insert(both.end(), pad.begin(), pad.end());
  }
  ASSERT_EQ(both.size() % cm::kRawSectorBytes, 0u);

  struct Case {
    const char* name;
    Bytes file;
    std::string code;
    std::uint32_t sectors;
  };
  // A row with an empty code is to be accepted, and `sectors` counts only there; one encoded frame
  // fills 10. The user-data row has 6144 bytes, 1472 more than two sectors of 2336.
  const Case cases[] = {
      {"stored", stored, "", 10},
      {"raw with sync", raw, "", 10},
      {"both lengths, no sync", both, "", 147},
      {"user data only", Bytes(2048 * 3, 0), "MOVIE_STR_SECTORS", 0},
      {"no video", ct::str_run({ct::str_padding_sector()}), "MOVIE_STR_BAD", 0},
      {"undecodable first frame", good, "MOVIE_STR_BAD", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = check_movie_import(old.movie, c.file);
    if (!c.code.empty()) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().code, c.code);
      continue;
    }
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->figures.source, "str");
    EXPECT_EQ(r->figures.sectors, c.sectors);
    EXPECT_EQ(r->new_sectors.size(), c.sectors * cm::kStoredSectorBytes);
    EXPECT_EQ(r->figures.frames, 1u);
    EXPECT_EQ(r->figures.sectors_before, old.movie.sector_count);
    EXPECT_FALSE(r->figures.psnr);
    EXPECT_EQ(r->figures.moves, c.sectors > old.movie.sector_count);
  }
  EXPECT_EQ(check_movie_import(old.movie, Bytes(2048 * 3, 0)).error().message,
            "The STR file isn't whole CD sectors (2352 bytes with sync, or 2336 without). Save it as raw Mode 2 "
            "sectors, not 2048-byte user data.");
  EXPECT_TRUE(check_movie_import(old.movie, good).error().message.starts_with("Its first frame doesn't decode: "));
  // A frame past the first that doesn't decode is refused too, not staged.
  Bytes later = stored;
  // Numbered 2 to follow the encoder's frame 1, so the order check lets it through and the refusal
  // comes from decoding.
  const Bytes broken = ct::str_run(ct::str_frame_sectors(2, Bytes(0), 32, 32));
  later.insert(later.end(), broken.begin(), broken.end());
  const auto second = check_movie_import(old.movie, later);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().code, "MOVIE_STR_BAD");
  EXPECT_TRUE(second.error().message.starts_with("Frame 2 of 2 doesn't decode: ")) << second.error().message;
  EXPECT_TRUE(check_movie_import(old.movie, ct::str_run({ct::str_padding_sector()}))
                  .error()
                  .message.starts_with("The STR file doesn't read as a movie: "));

  // Only the old movie's size is changed; the file is the one accepted above, so the size test
  // alone can refuse it.
  cm::StrMovie wider = old.movie;
  wider.info.width = 48;
  wider.info.height = 16;
  EXPECT_EQ(check_movie_import(wider, stored).error(),
            (EditError{"MOVIE_SIZE", "The STR is 32×32; this movie plays at 48×16."}));
}

// A three-frame movie whose sector headers are made not to follow: every
// such file is refused with the sector named, never read as fewer frames.
TEST(CheckMovieImport, SectorHeadersThatDontFollowAreRefused) {
  const OldMovie old = old_movie_32();
  std::vector<Bytes> pngs;
  for (std::uint8_t i = 0; i < 3; ++i) pngs.push_back(png_of(32, 32, static_cast<std::uint8_t>(60 * i)));
  const auto made = import_movie_frames(old.movie, old.stored, pngs, std::nullopt, FitMode::Contain);
  ASSERT_TRUE(made) << made.error().message;
  const Bytes& stored = made->new_sectors;
  // Makes sure that each refusal below comes from the spoiling and not from the file itself.
  ASSERT_TRUE(check_movie_import(old.movie, stored)) << "the file as the encoder wrote it is taken";
  // The video sectors in file order, and their header fields (from stored
  // offset 8: a 4-byte marker, then the part and the parts as u16, the
  // frame number as u32).
  std::vector<std::size_t> video;
  for (std::size_t i = 0; i < stored.size() / cm::kStoredSectorBytes; ++i) {
    if (cm::parse_str_sector_header(ByteSpan(stored_sector(stored, i) + 8, cm::kStoredSectorBytes - 8)))
      video.push_back(i);
  }
  // Three frames of 9 video sectors: indexes 0 to 8, 9 to 17 and 18 to 26 in `video`. The cases
  // below rely on this split.
  ASSERT_EQ(video.size(), 27u);
  // Writes a little-endian u16 at offset `at` of the video header; a u32 field takes two calls,
  // one for each half.
  const auto put16 = [](Bytes& b, std::size_t sector, std::size_t at, std::uint16_t v) {
    b[sector * cm::kStoredSectorBytes + 8 + at] = static_cast<std::uint8_t>(v);
    b[sector * cm::kStoredSectorBytes + 8 + at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  const auto frame_of = [](const Bytes& b, std::size_t sector) {
    const std::uint8_t* h = stored_sector(b, sector) + 16;
    return static_cast<std::uint32_t>(h[0] | h[1] << 8 | h[2] << 16 | h[3] << 24);
  };
  const std::uint32_t first = frame_of(stored, video[0]);
  struct Case {
    const char* what;
    std::function<void(Bytes&)> spoil;
    std::string told;
  };
  // Each case names the sector where str_sector_order_problem must stop, the first that breaks a
  // rule. In the last one the cut at video[24] leaves sectors 18 to 23 of the list, parts 1 to 6
  // of the third frame, so the fault shows only at the end of the file.
  const Case cases[] = {
      {"every sector carries the first frame's number",
       [&](Bytes& b) {
         // Parts still run 1 to 9 in each frame, so nothing shows until the second frame opens at
         // video[9] with the number of the first.
         for (std::size_t v : video) {
           put16(b, v, 8, static_cast<std::uint16_t>(first));
           put16(b, v, 10, static_cast<std::uint16_t>(first >> 16));
         }
       },
       fmt::format("sector {} starts frame {}, where frame {} follows frame {}", video[9], first, first + 1, first)},
      {"a frame number skipped",
       [&](Bytes& b) {
         // The third frame gets first + 5 where first + 2 belongs; its nine sectors agree, so the
         // jump between frames is the only thing wrong.
         for (std::size_t k = 18; k < 27; ++k) put16(b, video[k], 8, static_cast<std::uint16_t>(first + 5));
       },
       fmt::format("sector {} starts frame {}, where frame {} follows frame {}", video[18], first + 5, first + 2,
                   first + 1)},
      {"a sector of the next frame inside a frame",
       [&](Bytes& b) { put16(b, video[4], 8, static_cast<std::uint16_t>(first + 1)); },
       fmt::format("sector {} holds frame {}, where part 5 of 9 of frame {} belongs", video[4], first + 1, first)},
      {"a part given twice",
       [&](Bytes& b) { put16(b, video[3], 4, 1); },
       fmt::format("sector {} holds part 2 of 9 of frame {}, where part 4 belongs", video[3], first)},
      {"a frame whose parts disagree on their count",
       [&](Bytes& b) { put16(b, video[12], 6, 12); },
       fmt::format("sector {} gives frame {} 12 parts, where sector {} gave it 9", video[12], first + 1, video[11])},
      {"a frame that starts with its second part",
       [&](Bytes& b) {
         // With 10 parts declared, the indexes 1 to 9 stay below the count and the run ends on its
         // last part; what is missing is index 0. The frame still fits, as 10 × 2016 = 20160 bytes
         // is more room than nine sectors gave.
         for (std::size_t k = 9; k < 18; ++k) put16(b, video[k], 6, 10);
         for (std::size_t k = 9; k < 18; ++k) put16(b, video[k], 4, static_cast<std::uint16_t>(k - 8));
       },
       fmt::format("sector {} holds part 2 of 10 of frame {}, where a frame's first part belongs", video[9],
                   first + 1)},
      {"every sector gives its frame more bytes than a field holds",
       [&](Bytes& b) {
         for (std::size_t v : video) {
           // Header offsets 12 and 14 are the two halves of the frame size. Filled with ones it is
           // the highest u32, refused at the very first video sector.
           put16(b, v, 12, 0xFFFF);
           put16(b, v, 14, 0xFFFF);
         }
       },
       fmt::format("sector {} gives frame {} 4294967295 bytes, more than the 18144 its 9 sectors carry", video[0],
                   first)},
      {"a frame one byte longer than its sectors carry",
       [&](Bytes& b) {
         // 9 × 2016 = 18144 is the most that nine sectors hold, so 18145 is the smallest size
         // refused. The first frame is left whole, which moves the refusal to video[9].
         for (std::size_t k = 9; k < 18; ++k) {
           put16(b, video[k], 12, static_cast<std::uint16_t>(18145 & 0xFFFF));
           put16(b, video[k], 14, 0);
         }
       },
       fmt::format("sector {} gives frame {} 18145 bytes, more than the 18144 its 9 sectors carry", video[9],
                   first + 1)},
      {"every sector numbers its frame 4294967295",
       [&](Bytes& b) {
         // The first frame is accepted with this number, since nothing comes before it. The second
         // would need 4294967295 + 1, which wraps to 0 in 32 bits, so the limit has its own
         // sentence.
         for (std::size_t v : video) {
           put16(b, v, 8, 0xFFFF);
           put16(b, v, 10, 0xFFFF);
         }
       },
       fmt::format("sector {} starts frame 4294967295 after frame 4294967295, the highest number a frame can have",
                   video[9])},
      {"the last frame cut short",
       [&](Bytes& b) { b.resize(video[24] * cm::kStoredSectorBytes); },
       fmt::format("it ends after part 6 of 9 of frame {}, at sector {}", first + 2, video[23])},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes file = stored;
    c.spoil(file);
    const auto r = check_movie_import(old.movie, file);
    if (r) {
      ADD_FAILURE() << "taken as " << r->figures.frames << " frames";
      continue;
    }
    EXPECT_EQ(r.error().code, "MOVIE_STR_BAD");
    EXPECT_EQ(r.error().message, "The STR file doesn't read as a movie: " + c.told + ".");
  }
}

TEST(ImportMovieFrames, EncodesChecksAndCopiesSubheaders) {
  const OldMovie old = old_movie_32();
  std::vector<Bytes> pngs;
  // Frame index 2 is twice as wide as the movie and is also the middle one, 5 / 2 = 2, so the
  // closeness figure is measured on a picture that went through fit_frame_to_size.
  for (std::uint8_t i = 0; i < 5; ++i) pngs.push_back(png_of(i == 2 ? 64 : 32, 32, static_cast<std::uint8_t>(40 * i)));
  std::vector<std::int16_t> tone;
  for (int i = 0; i < 44100 / 2; ++i) tone.push_back(static_cast<std::int16_t>(6000 * std::sin(i / 20.0)));
  const Bytes wav = ct::wav_pcm16(tone, 1, 44100);
  const auto r = import_movie_frames(old.movie, old.stored, pngs, ByteSpan(wav), FitMode::Cover);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->figures.source, "frames");
  EXPECT_EQ(r->figures.width, 32);
  EXPECT_EQ(r->figures.height, 32);
  EXPECT_EQ(r->figures.frames, 5u);
  EXPECT_EQ(r->figures.sectors, 50u);
  EXPECT_EQ(r->new_sectors.size(), 50 * cm::kStoredSectorBytes);
  EXPECT_DOUBLE_EQ(r->figures.seconds, 5 / 15.0);
  ASSERT_TRUE(r->figures.audio_seconds);
  EXPECT_NEAR(*r->figures.audio_seconds, 0.5, 0.01);
  ASSERT_TRUE(r->figures.psnr);
  EXPECT_GT(*r->figures.psnr, 25.0);
  EXPECT_LE(r->figures.qscale_min, r->figures.qscale_max);
  EXPECT_GT(r->figures.frame_bytes, 0u);
  EXPECT_EQ(r->figures.moves, 50 > old.movie.sector_count);
  // Video sectors keep file and channel with the submode's end bits cleared;
  // audio sectors keep file and channel and say 4-bit stereo at 37.8 kHz.
  bool saw_audio = false;
  for (std::size_t i = 0; i < 50; ++i) {
    const std::uint8_t* s = stored_sector(r->new_sectors, i);
    SCOPED_TRACE(i);
    // Bit 2 of the submode marks sound. File 2 and channel 3 come from the old audio sector; the
    // coding info is 0x01, though that sector said 0x04. The mask leaves the two end bits out of
    // the comparison.
    if (s[2] & 0x04) {
      saw_audio = true;
      EXPECT_EQ((std::array<int, 4>{s[0], s[1], s[2] & 0x7E, s[3]}), (std::array<int, 4>{2, 3, 0x64, 0x01}));
    } else if (s[2] & 0x02) {
      EXPECT_EQ((std::array<int, 4>{s[0], s[1], s[2] & 0x7E, s[3]}), (std::array<int, 4>{1, 1, 0x48, 0x00}));
    }
  }
  // Without this the loop would pass on a movie that had lost its sound.
  EXPECT_TRUE(saw_audio);

  const auto no_wav = import_movie_frames(old.movie, old.stored, pngs, std::nullopt, FitMode::Contain);
  ASSERT_TRUE(no_wav);
  EXPECT_FALSE(no_wav->figures.audio_seconds);
}

// FFmpeg's psxstr reader, given the imported movie with each sector's sync
// and header put back, sees the frames that went in.
TEST(ImportMovieFrames, FfmpegDecodesTheImportedFrames) {
#ifndef TW_FFMPEG
  GTEST_SKIP() << "ffmpeg is not installed (tools/deps.sh)";
#else
  constexpr std::uint16_t kW = 64, kH = 48;
  std::vector<Bytes> sectors = ct::str_frame_sectors(1, Bytes(600, 0x11), kW, kH);
  for (int i = 0; i < 9; ++i) sectors.push_back(ct::str_padding_sector());
  const auto stored = std::make_shared<const Bytes>(ct::str_run(sectors));
  const auto old = cm::parse_str_movie([&](std::uint32_t j) { return cm::expand_str_sector(*stored, j); }, 0,
                                       static_cast<std::uint32_t>(sectors.size()));
  ASSERT_TRUE(old);
  // Each frame: the ramp with a bright square moving right, from a picture
  // twice the movie's size that the import brings down.
  std::vector<Bytes> pictures, pngs;
  constexpr std::uint32_t kFrames = 8;
  for (std::uint32_t f = 0; f < kFrames; ++f) {
    // Blue rises by 30 a frame, to 210 at the last, and the square moves by 8 pixels, so each
    // frame differs from its neighbour. At the furthest the square ends before x = 86 of 128.
    Bytes big = ramp_picture(2 * kW, 2 * kH, static_cast<std::uint8_t>(30 * f));
    for (std::uint32_t y = 30; y < 60; ++y)
      for (std::uint32_t x = 8 * f; x < 8 * f + 30; ++x) {
        std::uint8_t* px = big.data() + (static_cast<std::size_t>(y) * 2 * kW + x) * 4;
        px[0] = 240, px[1] = 220, px[2] = 40;
      }
    pngs.push_back(*encode_png_rgba(2 * kW, 2 * kH, big));
    // The same fit that the import applies gives the reference. At half size each output pixel is
    // the mean of a 2×2 block: output 0 samples at 0.5 / 64 * 128 - 0.5 = 0.5.
    pictures.push_back(fit_frame_to_size(big, 2 * kW, 2 * kH, kW, kH, FitMode::Stretch));
  }
  const auto r = import_movie_frames(*old, stored, pngs, std::nullopt, FitMode::Stretch);
  ASSERT_TRUE(r) << r.error().message;

  ct::TempDir dir;
  {
    // The stream lives in its own block so that the file is flushed and closed before FFmpeg opens
    // it.
    std::ofstream out(dir / "movie.str", std::ios::binary);
    for (std::uint32_t i = 0; i < r->figures.sectors; ++i) {
      const auto raw = cm::expand_str_sector(r->new_sectors, i);
      ASSERT_TRUE(raw);
      out.write(reinterpret_cast<const char*>(raw->data()), static_cast<std::streamsize>(raw->size()));
    }
  }
  // Passthrough keeps FFmpeg from doubling or dropping frames to hold a rate, so the output has
  // one picture for each frame decoded.
  ASSERT_EQ(ct::run_program_quietly({TW_FFMPEG, "-nostdin", "-v", "error", "-f", "psxstr", "-i",
                                     (dir / "movie.str").string(), "-map", "0:v:0", "-fps_mode", "passthrough", "-f",
                                     "rawvideo", "-pix_fmt", "rgba", (dir / "frames.rgba").string()}),
            0);
  const Bytes theirs = ct::file_bytes(dir / "frames.rgba");
  const std::size_t frame_bytes = std::size_t{kW} * kH * 4;
  ASSERT_EQ(theirs.size(), frame_bytes * kFrames);
  for (std::uint32_t f = 0; f < kFrames; ++f) {
    // A frame out of place or decoded wrong is far below this (about 10 dB).
    const double psnr = frame_psnr(pictures[f], ByteSpan(theirs).subspan(f * frame_bytes, frame_bytes));
    EXPECT_GE(psnr, 24.0) << "frame " << f;
    if (f > 0) {
      // A picture that came out one frame late would match the one before it better than its own.
      EXPECT_LT(frame_psnr(pictures[f - 1], ByteSpan(theirs).subspan(f * frame_bytes, frame_bytes)), psnr);
    }
  }
#endif
}

TEST(ImportMovieFrames, Failures) {
  const OldMovie old = old_movie_32();
  // The second item is no PNG. Its error rises from the loader through the encoder, hence
  // MOVIE_ENCODE, and frames are counted from 1.
  const std::vector<Bytes> broken{png_of(32, 32, 1), Bytes{1, 2, 3}, png_of(32, 32, 2)};
  const auto bad_png = import_movie_frames(old.movie, old.stored, broken, std::nullopt, FitMode::Contain);
  ASSERT_FALSE(bad_png);
  EXPECT_EQ(bad_png.error().code, "MOVIE_ENCODE");
  EXPECT_TRUE(bad_png.error().message.starts_with("Frame 2: ")) << bad_png.error().message;

  EXPECT_EQ(import_movie_frames(old.movie, old.stored, {}, std::nullopt, FitMode::Contain).error(),
            (EditError{"MOVIE_NO_FRAMES", "Pick a folder with PNG frames (frame0001.png, …)."}));
  // The picture is good, so the refusal comes from the sound, which is read before any frame.
  const Bytes not_wav(64, 0x33);
  EXPECT_EQ(import_movie_frames(old.movie, old.stored, std::vector<Bytes>{png_of(32, 32, 1)}, ByteSpan(not_wav),
                                FitMode::Contain)
                .error()
                .code,
            "WAV_BAD");

  std::uint32_t calls = 0;
  const auto cancelled =
      import_movie_frames(old.movie, old.stored, std::vector<Bytes>(3, png_of(32, 32, 9)), std::nullopt,
                          FitMode::Contain, [&](std::uint32_t, std::uint32_t total) {
                            EXPECT_EQ(total, 3u);
                            // The first call already gives 1 < 1, which is false, so the import is
                            // stopped before a single PNG is decoded.
                            return ++calls < 1;
                          });
  EXPECT_EQ(cancelled.error(), (EditError{"CANCELLED", "The import was cancelled."}));
}

TEST(SetMoviePlayerRecords, LastFrameOfEachRecord) {
  // Without a layout the table is at 15200 and a record takes 28 bytes: 15200 + 5 * 28 + 8 =
  // 15348, so the 4-byte field ends at 15352. One byte less is refused and exactly that many is
  // enough.
  const std::uint16_t five[] = {5};
  EXPECT_EQ(set_movie_player_records(Bytes(15351, 0), five, 7, nullptr).error(),
            (EditError{"MOVIE_SETTINGS", "OVR01 has no player record 5."}));
  const auto ok = set_movie_player_records(Bytes(15352, 0), five, 0x01020304, nullptr);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->size(), 15352u);
  EXPECT_EQ(load_u32le(ok->data() + 15348), 0x01020304u);

  const std::uint16_t two[] = {0, 3};
  const auto both = set_movie_player_records(Bytes(16000, 0xEE), two, 301, nullptr);
  ASSERT_TRUE(both);
  EXPECT_EQ(load_u32le(both->data() + 15208), 301u);
  EXPECT_EQ(load_u32le(both->data() + 15208 + 3 * 28), 301u);
  // Bytes 15207 and 15212 are the neighbours of record 0's field; they keep their fill, so the
  // write stayed within its four bytes.
  EXPECT_EQ((*both)[15207], 0xEE);
  EXPECT_EQ((*both)[15212], 0xEE);
}

}  // namespace
}  // namespace tw::core::edit::movie
