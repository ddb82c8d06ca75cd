// SPU ADPCM speed. Decoding: 1 MiB of ADPCM (about 42 s of a 44.1 kHz
// sample) made at run time, decoded by decode_spu_adpcm and by FFmpeg's
// adpcm_psx decoder over the same bytes in the same run; printed as MB/s of
// ADPCM and as our time over FFmpeg's (goal: at most 1.0), the median of
// several runs of each by turns. Encoding: the same
// PCM encoded by encode_spu_adpcm, printed as times real time at 44.1 kHz
// (goal: at least 50). Before anything is timed, the two decoders' samples
// are compared: the benchmark fails when either decodes nothing, makes
// another count of samples than the blocks hold, or their samples differ by
// more than their rounding does (kLeastAgreementDb), since a speed of a
// decoder that does no work, or the wrong work, means nothing.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "run_timing.hpp"
#include "tw-core/audio/adpcm.hpp"

namespace {

using namespace tw::core;
using Clock = std::chrono::steady_clock;

const int kRounds = tw::bench::rounds(20);

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

std::vector<std::int16_t> music(std::size_t n) {
  std::mt19937 rng(3);
  std::normal_distribution<double> noise(0, 600);
  std::vector<std::int16_t> pcm(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = double(i) / 44100;
    const double env = 0.6 + 0.4 * std::sin(2 * std::numbers::pi * 0.5 * t);
    const double v = env * (7000 * std::sin(2 * std::numbers::pi * 196 * t) + 5000 * std::sin(2 * std::numbers::pi * 587 * t) +
                            2500 * std::sin(2 * std::numbers::pi * 2349 * t)) +
                     noise(rng);
    pcm[i] = static_cast<std::int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
  }
  return pcm;
}

// FFmpeg's decoder over the blocks, 1024 blocks a packet: hands each frame
// it makes to `take`; returns the samples made.
template <class Take>
std::size_t ffmpeg_decode(const Bytes& adpcm, AVCodecContext* ctx, AVPacket* pkt, AVFrame* frame, Take&& take) {
  std::size_t samples = 0;
  constexpr std::size_t kPacket = 16 * 1024;
  for (std::size_t at = 0; at < adpcm.size(); at += kPacket) {
    pkt->data = const_cast<std::uint8_t*>(adpcm.data() + at);
    pkt->size = static_cast<int>(std::min(kPacket, adpcm.size() - at));
    if (avcodec_send_packet(ctx, pkt) < 0) break;
    while (avcodec_receive_frame(ctx, frame) == 0) {
      samples += static_cast<std::size_t>(frame->nb_samples);
      take(*frame);
      av_frame_unref(frame);
    }
  }
  return samples;
}

// Every sample FFmpeg's decoder makes of the blocks.
std::vector<std::int16_t> ffmpeg_samples(const Bytes& adpcm, AVCodecContext* ctx, AVPacket* pkt, AVFrame* frame) {
  std::vector<std::int16_t> out;
  ffmpeg_decode(adpcm, ctx, pkt, frame, [&](const AVFrame& f) {
    const auto* first = reinterpret_cast<const std::int16_t*>(f.extended_data[0]);
    out.insert(out.end(), first, first + f.nb_samples);
  });
  return out;
}

// How many samples each decoder must make of the blocks: ours decodes to the
// block that carries the end flag, FFmpeg's every whole block.
struct SampleCounts {
  std::size_t ours = 0;
  std::size_t theirs = 0;
};
SampleCounts expected_counts(const Bytes& adpcm) {
  const std::size_t whole = adpcm.size() / audio::kAdpcmBlockBytes;
  std::size_t to_end = whole;
  for (std::size_t b = 0; b < whole; ++b) {
    if (adpcm[b * audio::kAdpcmBlockBytes + 1] & audio::kAdpcmFlagEnd) {
      to_end = b + 1;
      break;
    }
  }
  return {to_end * audio::kAdpcmBlockSamples, whole * audio::kAdpcmBlockSamples};
}

// The two decoders round the filter's sum differently, and the filter carries
// the difference on (its gain reaches 64), so their samples differ by tens
// at most: 48.6 dB apart over this music. A decoder that made nothing, noise
// or samples a block out of place is far below.
constexpr double kLeastAgreementDb = 40;

// Why the two decoders' samples can't be compared for speed, or nothing.
std::optional<std::string> samples_disagree(const SampleCounts& want, const std::vector<std::int16_t>& ours,
                                            const std::vector<std::int16_t>& theirs) {
  if (ours.empty()) return "decode_spu_adpcm decoded no samples";
  if (theirs.empty()) return "FFmpeg's adpcm_psx decoded no samples";
  if (ours.size() != want.ours || theirs.size() != want.theirs) {
    return "decode_spu_adpcm made " + std::to_string(ours.size()) + " samples and FFmpeg " +
           std::to_string(theirs.size()) + ", where the blocks hold " + std::to_string(want.ours) +
           " to the end flag and " + std::to_string(want.theirs) + " in all";
  }
  double signal = 0;
  double difference = 0;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    const double d = double(ours[i]) - double(theirs[i]);
    signal += double(ours[i]) * double(ours[i]);
    difference += d * d;
  }
  if (difference == 0) return std::nullopt;
  const double db = signal > 0 ? 10 * std::log10(signal / difference) : -INFINITY;
  if (db >= kLeastAgreementDb) return std::nullopt;
  char text[160];
  std::snprintf(text, sizeof text, "their samples agree to %.1f dB only (their rounding alone leaves %.0f dB or more)", db,
                kLeastAgreementDb);
  return std::string(text);
}

}  // namespace

int main() {
  const std::size_t blocks = 65536 - 2;  // with the encoder's leading block and silent loop block: 1 MiB
  const auto pcm = music(blocks * 28);

  auto t = Clock::now();
  Bytes adpcm;
  for (int r = 0; r < 2; ++r) adpcm = audio::encode_spu_adpcm(pcm, false, 0);
  const double enc = seconds_since(t) / 2;
  const double audio_seconds = double(pcm.size()) / 44100;

  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_ADPCM_PSX);
  AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
  if (!ctx) {
    std::printf("FFmpeg has no adpcm_psx decoder\n");
    return 1;
  }
  ctx->sample_rate = 44100;
  av_channel_layout_default(&ctx->ch_layout, 1);
  ctx->block_align = 16;
  if (avcodec_open2(ctx, codec, nullptr) < 0) {
    std::printf("FFmpeg's adpcm_psx decoder didn't open\n");
    return 1;
  }
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();

  const SampleCounts want = expected_counts(adpcm);
  if (auto why = samples_disagree(want, audio::decode_spu_adpcm(adpcm).pcm, ffmpeg_samples(adpcm, ctx, pkt, frame))) {
    std::fprintf(stderr, "The two decoders can't be compared: %s.\n", why->c_str());
    return 1;
  }

  // Each side timed over kRounds decodes, by turns, several times: the
  // figures are the best and the median of those runs.
  std::size_t ours_samples = 0;
  std::size_t theirs_samples = 0;
  std::vector<double> ours_s;
  std::vector<double> theirs_s;
  std::vector<double> ratios;
  for (int run = 0; run < tw::bench::rounds(7); ++run) {
    t = Clock::now();
    for (int r = 0; r < kRounds; ++r) ours_samples = audio::decode_spu_adpcm(adpcm).pcm.size();
    ours_s.push_back(seconds_since(t) / kRounds);
    t = Clock::now();
    for (int r = 0; r < kRounds; ++r) theirs_samples = ffmpeg_decode(adpcm, ctx, pkt, frame, [](const AVFrame&) {});
    theirs_s.push_back(seconds_since(t) / kRounds);
    ratios.push_back(ours_s.back() / theirs_s.back());
  }
  // Each timed decode made as many samples as the compared one.
  if (ours_samples != want.ours || theirs_samples != want.theirs) {
    std::fprintf(stderr, "The timed decodes made %zu samples (ours) and %zu (FFmpeg's), not the %zu and %zu compared.\n",
                 ours_samples, theirs_samples, want.ours, want.theirs);
    return 1;
  }
  for (auto* v : {&ours_s, &theirs_s, &ratios}) std::sort(v->begin(), v->end());
  const auto median = [](const std::vector<double>& v) { return v[v.size() / 2]; };

  const double mb = double(adpcm.size()) / 1e6;
  std::printf("ADPCM bytes: %zu (%zu samples; ours decoded %zu, FFmpeg %zu a round)\n", adpcm.size(), pcm.size(),
              ours_samples, theirs_samples);
  std::printf("decode_spu_adpcm: %8.1f MB/s best, %8.1f MB/s median\n", mb / ours_s.front(), mb / median(ours_s));
  std::printf("FFmpeg adpcm_psx: %8.1f MB/s best, %8.1f MB/s median\n", mb / theirs_s.front(), mb / median(theirs_s));
  std::printf("adpcm decode %.2f x FFmpeg (median of %zu runs by turns; best %.2f x; goal <= 1.0)\n", median(ratios),
              ratios.size(), ratios.front());
  tw::bench::judge_goal(median(ratios) <= 1.0, "ADPCM decode no slower than FFmpeg");
  std::printf("encode_spu_adpcm: %.1f x real time at 44.1 kHz (goal >= 50)\n", audio_seconds / enc);
  tw::bench::judge_goal(audio_seconds / enc >= 50, "ADPCM encode at least 50 x real time");

  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
  return 0;
}
