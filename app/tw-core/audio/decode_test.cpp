// decode_audio_file on files the `ffmpeg` program makes at test time, and
// read_wav against it on WAVs of every sample format.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include <fmt/format.h>
#include <iterator>

#include "tw-core/audio/decode.hpp"
#include "tw-core/audio/wav.hpp"
#include "tw-core/testing/temp_dir.hpp"

extern "C" {
#include <libavutil/log.h>
}

namespace tw::core::audio {
namespace {

bool ffmpeg_on_path() { return std::system("command -v ffmpeg >/dev/null 2>&1") == 0; }

// Different tones on the two sides let the tests notice channels that are swapped or mixed.
const std::string kStereo =
    "-f lavfi -i 'sine=f=440:r=44100:d=0.5' -f lavfi -i 'sine=f=660:r=44100:d=0.5' "
    "-filter_complex '[0:a][1:a]amerge=inputs=2[a]' -map '[a]'";
// The same on six channels: 440 Hz on 0, 2, 4 and 660 Hz on 1, 3, 5.
const std::string kSurround =
    "-f lavfi -i 'sine=f=440:r=44100:d=0.5' -f lavfi -i 'sine=f=660:r=44100:d=0.5' "
    "-filter_complex '[0:a][1:a]amerge=inputs=2,pan=5.1|c0=c0|c1=c1|c2=c0|c3=c1|c4=c0|c5=c1[a]' -map '[a]'";

class DecodeAudio : public ::testing::Test {
 protected:
  // A skip in SetUp also skips the test body, so every test on this fixture needs the ffmpeg
  // program, while the plain title test runs without it.
  void SetUp() override {
    if (!ffmpeg_on_path()) GTEST_SKIP() << "ffmpeg is not installed";
  }

  // Runs ffmpeg over a generated 0.5 s source (440 Hz left, 660 Hz right)
  // and returns the file's bytes; `args` go before the output name.
  Bytes make(const std::string& name, const std::string& args, const std::string& source = kStereo) {
    const auto out = dir_ / name;
    const std::string& src = source;
    // The order matters to ffmpeg: inputs come first, and options placed before the output name
    // apply to the output.
    const std::string cmd =
        "ffmpeg -v error -nostdin -y " + src + " " + args + " '" + out.string() + "' >/dev/null 2>&1";
    // A failed run doesn't stop here; the caller gets the bytes of whatever file is there, or
    // none, and the printed command shows what went wrong.
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream in(out, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }

  testing::TempDir dir_;
};

// Normalised similarity over samples from to from + n - 1: 1 for the same shape at any volume,
// near 0 for unrelated tones. Both vectors must reach that far, and a silent stretch gives 0 / 0.
double correlation(const std::vector<float>& a, const std::vector<float>& b, std::size_t from, std::size_t n) {
  double ab = 0, aa = 0, bb = 0;
  for (std::size_t i = from; i < from + n; ++i) {
    ab += double(a[i]) * b[i];
    aa += double(a[i]) * a[i];
    bb += double(b[i]) * b[i];
  }
  return ab / std::sqrt(aa * bb);
}

TEST_F(DecodeAudio, WavOfEveryFormatAgreesWithReadWav) {
  for (const std::string codec : {"pcm_u8", "pcm_s16le", "pcm_s24le", "pcm_s32le", "pcm_f32le"}) {
    const Bytes file = make(codec + ".wav", "-c:a " + codec);
    const auto ours = read_wav(file);
    const auto theirs = decode_audio_file(file, "wav");
    ASSERT_TRUE(ours) << codec << ": " << ours.error();
    ASSERT_TRUE(theirs) << codec << ": " << theirs.error();
    // The sizes must match before the loop below indexes both results with one counter.
    ASSERT_EQ(ours->left.size(), theirs->left.size()) << codec;
    EXPECT_EQ(ours->rate, theirs->rate);
    EXPECT_EQ(ours->channels, theirs->channels);
    for (std::size_t i = 0; i < ours->left.size(); ++i) {
      ASSERT_NEAR(ours->left[i], theirs->left[i], 1e-6) << codec << " at " << i;
      ASSERT_NEAR(ours->right[i], theirs->right[i], 1e-6) << codec << " at " << i;
    }
  }
  // The extensible header (more than two channels): left and right are channels 0 and 1.
  const Bytes wide = make("wide.wav", "-c:a pcm_s16le", kSurround);
  const auto ours = read_wav(wide);
  // No extension is passed, so the format has to be recognised from the bytes alone.
  const auto theirs = decode_audio_file(wide);
  ASSERT_TRUE(ours) << ours.error();
  ASSERT_TRUE(theirs) << theirs.error();
  EXPECT_EQ(ours->channels, 6);
  // 16-bit samples divided by 32768 fit a float exactly, so no tolerance is needed.
  EXPECT_EQ(ours->left, theirs->left);
  EXPECT_EQ(ours->right, theirs->right);
}

TEST_F(DecodeAudio, CompressedFormats) {
  const Bytes reference_wav = make("ref.wav", "-c:a pcm_f32le");
  const auto reference = read_wav(reference_wav);
  ASSERT_TRUE(reference);
  struct Case {
    std::string name;
    std::string args;
    bool lossless;
  };
  // The MP3 title carries extra spaces, yet the same trimmed title is expected from every case.
  const std::vector<Case> cases = {
      {"a.mp3", "-c:a libmp3lame -b:a 192k -metadata title='  Night Song '", false},
      {"a.ogg", "-c:a libvorbis -q:a 6 -metadata title='Night Song'", false},
      {"a.flac", "-c:a flac -metadata title='Night Song'", true},
      {"a.aiff", "-c:a pcm_s16be -write_id3v2 1 -metadata title='Night Song'", true},
      {"a.m4a", "-c:a aac -b:a 192k -metadata title='Night Song'", false},
  };
  for (const auto& c : cases) {
    const Bytes file = make(c.name, c.args);
    // Drops the leading "a.", leaving the extension as the probing hint.
    const auto ext = c.name.substr(2);
    const auto d = decode_audio_file(file, ext);
    ASSERT_TRUE(d) << c.name << ": " << d.error();
    EXPECT_EQ(d->rate, 44100u) << c.name;
    EXPECT_EQ(d->channels, 2) << c.name;
    EXPECT_EQ(d->left.size(), d->right.size());
    EXPECT_NEAR(double(d->left.size()), 22050.0, 2200.0) << c.name;  // encoder padding allowed
    EXPECT_EQ(d->title, "Night Song") << c.name;
    if (c.lossless) {
      ASSERT_EQ(d->left.size(), reference->left.size());
      // The reference is float while the AIFF holds 16-bit samples, so two 16-bit steps of
      // difference are allowed. Every 37th sample is enough to spot a shift or a wrong scale.
      for (std::size_t i = 0; i < d->left.size(); i += 37) EXPECT_NEAR(d->left[i], reference->left[i], 1.0 / 16384) << c.name;
    } else {
      // Lossy codecs delay the signal; find the best lag and require a close match.
      double best = 0;
      // The bound on the lag keeps samples 4000 to 11999 inside the shifted copy. Starting at 4000
      // also stays clear of the codec's start.
      for (std::size_t lag = 0; lag < 3000 && lag + 12000 < d->left.size(); ++lag) {
        std::vector<float> shifted(d->left.begin() + static_cast<std::ptrdiff_t>(lag), d->left.end());
        best = std::max(best, correlation(shifted, reference->left, 4000, 8000));
        if (best > 0.99) break;
      }
      EXPECT_GT(best, 0.99) << c.name;
    }
    // Channels stay apart: 440 Hz on the left, 660 Hz on the right.
    EXPECT_LT(std::abs(correlation(d->left, d->right, 4000, 8000)), 0.2) << c.name;
  }
}

TEST_F(DecodeAudio, MonoAndSurround) {
  const Bytes mono = make("m.flac", "-c:a flac", "-f lavfi -i 'sine=f=300:r=22050:d=0.3'");
  // The upper-case hint goes through the lower-casing of the extension.
  const auto m = decode_audio_file(mono, "FLAC");
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->channels, 1);
  EXPECT_EQ(m->rate, 22050u);
  // A single channel fills both sides.
  EXPECT_EQ(m->left, m->right);
  EXPECT_FALSE(m->title);

  const Bytes surround = make("s.m4a", "-c:a aac", kSurround);
  const auto s = decode_audio_file(surround, "m4a");
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(s->channels, 6);
  EXPECT_LT(std::abs(correlation(s->left, s->right, 4000, 8000)), 0.2);
}

TEST_F(DecodeAudio, TwentyMinuteCap) {
  // 1 kHz 8-bit mono keeps twenty minutes small: 1,200,000 samples.
  const std::string src = "-f lavfi -i 'anullsrc=r=1000:cl=mono' -t 1200";
  const Bytes exact = make("exact.wav", "-c:a pcm_u8", src);
  // The cap at 1000 Hz is 1000 × 60 × 20 = 1,200,000 samples and only more than that is refused,
  // so this file just passes.
  const auto ok = decode_audio_file(exact, "wav");
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->left.size(), 1200000u);
  Bytes longer = exact;
  longer.push_back(0x80);  // one sample more in the data chunk
  // Offset 4 holds the RIFF size, which has to grow along with the data chunk's own size for the
  // header to match the extra byte.
  store_u32le(longer.data() + 4, load_u32le(longer.data() + 4) + 1);
  // Grow the data chunk's size: it is the last chunk.
  for (std::size_t at = 12; at + 8 <= longer.size();) {
    const std::uint32_t size = load_u32le(longer.data() + at + 4);
    if (std::equal(longer.begin() + static_cast<std::ptrdiff_t>(at), longer.begin() + static_cast<std::ptrdiff_t>(at) + 4, "data")) {
      store_u32le(longer.data() + at + 4, size + 1);
      break;
    }
    // Each chunk has an 8-byte header and is padded to an even length: a size of 35 moves on by 8
    // + 35 + 1 = 44.
    at += 8 + size + (size & 1);
  }
  const auto over = decode_audio_file(longer, "wav");
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "The file is longer than 20 minutes.");
}

TEST_F(DecodeAudio, RefusalsAndMemoryOnly) {
  const auto junk = decode_audio_file(Bytes(1000, 0x11), "mp3");
  ASSERT_FALSE(junk);
  EXPECT_TRUE(junk.error().starts_with("Not an audio file Tarnwick can read (")) << junk.error();
  EXPECT_TRUE(junk.error().ends_with("). Use MP3, OGG, FLAC, WAV, AIFF or M4A.")) << junk.error();

  // A playlist naming a readable file on disk is not opened: only the six
  // container formats are probed, and no protocol may be used.
  const Bytes wav = make("inner.wav", "-c:a pcm_s16le");
  const std::string playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n" + (dir_ / "inner.wav").string() +
                               "\n#EXT-X-ENDLIST\n";
  // The hint suggests a playlist, yet the list of allowed formats decides, so the failure is the
  // same one that junk gets.
  const auto hls = decode_audio_file(Bytes(playlist.begin(), playlist.end()), "m3u8");
  ASSERT_FALSE(hls);
  EXPECT_TRUE(hls.error().starts_with("Not an audio file Tarnwick can read (")) << hls.error();
  const std::string concat = "ffconcat version 1.0\nfile '" + (dir_ / "inner.wav").string() + "'\n";
  EXPECT_FALSE(decode_audio_file(Bytes(concat.begin(), concat.end()), "ffconcat"));

  // A video-only file has no audio track.
  const Bytes video = make("v.m4a", "-c:v mpeg4 -f mp4", "-f lavfi -i 'color=c=red:s=32x32:d=0.2'");
  // The MP4 container itself opens, so this gets past probing and fails only in the search for an
  // audio track.
  const auto novideo = decode_audio_file(video, "m4a");
  ASSERT_FALSE(novideo);
  EXPECT_EQ(novideo.error(), "The file has no audio track.");

  // A WAV whose data chunk is empty has no audio.
  const Bytes empty = make("e.wav", "-c:a pcm_s16le", "-f lavfi -i 'anullsrc=r=8000:cl=mono' -t 0");
  // The header is valid and names a PCM track, so this passes every check up to the last one, made
  // once all packets have been read.
  const auto none = decode_audio_file(empty, "wav");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "The file has no audio in it.");
}

TEST_F(DecodeAudio, OnlyTheCodecsUsersBringDecode) {
  // WAV is an accepted container, so only the codec check can turn this file away.
  const Bytes adpcm = make("adpcm.wav", "-c:a adpcm_ms");
  const auto refused = decode_audio_file(adpcm, "wav");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Tarnwick can't decode this file's audio (adpcm_ms isn't a codec it reads).");
  const Bytes opus = make("a.opus", "-c:a libopus -b:a 96k -f ogg");
  const auto decoded = decode_audio_file(opus, "ogg");
  ASSERT_TRUE(decoded) << decoded.error();
  // Opus decodes at 48000 Hz whatever rate went in; the source here was 44100 Hz.
  EXPECT_EQ(decoded->rate, 48000u);
}

TEST_F(DecodeAudio, SourcesAboveFortyEightKilohertzComeDownByAWholeFactor) {
  struct Case {
    int rate;
    std::uint32_t want;
  };
  for (const Case c : {Case{96000, 48000}, Case{88200, 44100}, Case{192000, 48000}}) {
    const Bytes file = make("hi.wav", "-c:a pcm_s16le",
                            fmt::format("-f lavfi -i 'sine=f=1000:r={}:d=0.5'", c.rate));
    const auto d = decode_audio_file(file, "wav");
    ASSERT_TRUE(d) << d.error();
    EXPECT_EQ(d->rate, c.want) << c.rate;
    // Half a second at the new rate: 48000 inputs at 96 kHz become 24000 outputs, with none lost
    // at either end.
    EXPECT_EQ(d->left.size(), c.want / 2) << c.rate;
    // Still the 1 kHz tone, in time, at the new rate (ffmpeg's sine has amplitude 1/8).
    std::vector<float> tone(d->left.size());
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<float>(std::sin(2 * M_PI * 1000.0 * i / c.want) / 8);
    // The first and last 1000 samples are left out because the filter sees silence beyond the
    // ends. The limit is tight enough to catch a delay of one sample: at 48 kHz that is 7.5
    // degrees of the tone, which gives about 0.991.
    EXPECT_GT(correlation(d->left, tone, 1000, tone.size() - 2000), 0.999) << c.rate;
    double peak = 0;
    for (std::size_t i = 1000; i + 1000 < tone.size(); ++i) peak = std::max(peak, std::abs(double(d->left[i])));
    // Correlation ignores volume, so the filter's gain is checked separately through the peak.
    EXPECT_NEAR(peak, 0.125, 0.005) << c.rate;
  }
}

TEST(DecodeTitle, TagsThatArentUtf8AreReadAsLatin1) {
  struct Case {
    std::string raw, want;
  };
  // A lone 0xE9 isn't valid UTF-8, so it is read as Latin-1 and becomes two bytes, while the same
  // letter already in UTF-8 stays as it is. A tag of blanks only becomes empty.
  for (const auto& c : std::vector<Case>{{"  Night Song \n", "Night Song"},
                                         {"Caf\xE9", "Caf\xC3\xA9"},
                                         {"Caf\xC3\xA9", "Caf\xC3\xA9"},
                                         {"\xFF\xFE", "\xC3\xBF\xC3\xBE"},
                                         {" \t ", ""}}) {
    EXPECT_EQ(title_tag_text(c.raw), c.want) << c.raw;
  }
}

TEST_F(DecodeAudio, TheLibraryLogGoesToTheSinkNeverStderr) {
  std::vector<std::string> lines;
  set_decoder_log([&](std::string_view line) { lines.emplace_back(line); });
  ::testing::internal::CaptureStderr();
  ASSERT_FALSE(decode_audio_file(Bytes(1000, 0x11), "mp3"));
  // Logging directly makes sure that at least one message arrives, whatever the junk file above
  // produced, and that it is the last one kept.
  av_log(nullptr, AV_LOG_ERROR, "a decoder complaint\n");
  // Info is below the warning level, so the callback drops it before the sink sees it.
  av_log(nullptr, AV_LOG_INFO, "chatter\n");
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The sink refers to `lines`, so it is removed before a failed check below can leave the test.
  set_decoder_log(nullptr);
  EXPECT_EQ(err, "");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "a decoder complaint");
  for (const auto& l : lines) EXPECT_NE(l, "chatter");
}

}  // namespace
}  // namespace tw::core::audio
