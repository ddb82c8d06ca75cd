// Movie codec speed against anchors measured in the same run, on the same
// bytes: XA decoding and MDEC decoding against FFmpeg's adpcm_xa and mdec
// (through its psxstr demuxer), XA encoding against real time, and the
// budgeted MDEC encoder against FFmpeg's intra-only mpeg1video.
//
// FFmpeg runs as the `ffmpeg` program found on PATH; its start-up time,
// measured on a one-frame input, is taken off its figures. An FFmpeg that
// can't run leaves its goals unjudged, so each is listed as missed and the
// benchmark fails, naming what went wrong.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cmath>
#include <numbers>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run_timing.hpp"
#include "tw-core/movie/encode.hpp"
#include "tw-core/movie/frame_read.hpp"
#include "tw-core/movie/mdec.hpp"
#include "tw-core/movie/mdec_encode.hpp"
#include "tw-core/movie/str.hpp"
#include "tw-core/movie/xa.hpp"
#include "tw-core/testing/temp_dir.hpp"

extern char** environ;

using namespace tw::core;
using namespace tw::core::movie;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// What went wrong the first time ffmpeg couldn't run, or nothing.
std::string ffmpeg_failure;

void note_ffmpeg_failure(std::string what) {
  if (ffmpeg_failure.empty()) ffmpeg_failure = std::move(what);
}

// Wall time of one ffmpeg run, or a negative value when it cannot run.
double time_ffmpeg(std::vector<std::string> args) {
  args.insert(args.begin(), {"ffmpeg", "-nostdin", "-v", "error", "-threads", "1"});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto t = Clock::now();
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    note_ffmpeg_failure("it could not be started: " + std::string(std::strerror(rc)));
    return -1;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const double s = seconds_since(t);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return s;
  note_ffmpeg_failure(WIFEXITED(status) ? "it exited with status " + std::to_string(WEXITSTATUS(status))
                                        : "it ended on signal " + std::to_string(WTERMSIG(status)));
  return -1;
}

double best_of(int n, const std::function<double()>& f) {
  double best = 1e30;
  for (int i = 0; i < tw::bench::rounds(n); ++i) best = std::min(best, f());
  return best;
}

Bytes picture(std::uint16_t w, std::uint16_t h, std::uint32_t f) {
  Bytes p(static_cast<std::size_t>(w) * h * 4);
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      std::uint8_t* px = p.data() + (y * w + x) * 4;
      const double dx = static_cast<double>(x) - w / 2.0 - f * 3.0, dy = static_cast<double>(y) - h / 2.0;
      px[0] = static_cast<std::uint8_t>(dx * dx + dy * dy < 2500 ? 220 : (x + f) * 255 / (w + f));
      px[1] = static_cast<std::uint8_t>(y * 255 / h);
      px[2] = static_cast<std::uint8_t>(128 + 100 * std::sin(static_cast<double>(x * y + f * 50) / 900.0));
      px[3] = 255;
    }
  return p;
}

void write_raw(const Bytes& stored, const std::filesystem::path& path) {
  std::ofstream out(path, std::ios::binary);
  for (std::uint32_t i = 0; i < stored.size() / kStoredSectorBytes; ++i) {
    const Bytes raw = *expand_str_sector(stored, i);
    out.write(reinterpret_cast<const char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
  }
}

StrEncoded make_movie(std::uint16_t w, std::uint16_t h, std::uint32_t frames, const std::vector<std::int16_t>& pcm) {
  StrEncodeSettings s;
  s.width = w;
  s.height = h;
  auto r = encode_str_movie(
      s, frames,
      [&](std::uint32_t b, std::uint32_t e) {
        std::vector<Bytes> v;
        for (std::uint32_t f = b; f < e; ++f) v.push_back(picture(w, h, f));
        return std::expected<std::vector<Bytes>, std::string>(std::move(v));
      },
      std::span<const std::int16_t>(pcm));
  if (!r) {
    std::fprintf(stderr, "encode failed: %s\n", r.error().c_str());
    std::exit(1);
  }
  return std::move(*r);
}

// FFmpeg's time for a run less its start-up (both wall times from
// time_ffmpeg), or a negative value when either run failed.
double less_start_up(double run, double start_up) { return run > 0 && start_up > 0 ? run - start_up : -1; }

// Ours and FFmpeg's timed by turns `runs` times (a single timing of each
// moves with the machine's load). A pair whose FFmpeg time is not above 0
// (FFmpeg failed, or its start-up took all its time) has no anchor and is
// left out whole. Prints the best of each over the pairs kept and the median
// and best of their ratios as "<name> R x FFmpeg", and judges the median
// against `goal`; with no pair kept, our time, and the goal as missed.
void by_turns(const char* what, const char* name, int runs, const std::function<double()>& ours,
              const std::function<double()>& theirs, double goal) {
  std::vector<double> ratios;
  double best_ours = 1e30;
  double best_ours_kept = 1e30;
  double best_theirs = 1e30;
  int left_out = 0;
  for (int run = 0; run < tw::bench::rounds(runs); ++run) {
    const double o = ours();
    const double t = theirs();
    best_ours = std::min(best_ours, o);
    if (t <= 0) {
      ++left_out;
      continue;
    }
    best_ours_kept = std::min(best_ours_kept, o);
    best_theirs = std::min(best_theirs, t);
    ratios.push_back(o / t);
  }
  char missed[128];
  if (ratios.empty()) {
    std::printf("%-34s ours %.4f s   (no ffmpeg anchor)\n", what, best_ours);
    std::snprintf(missed, sizeof missed, "%s within %g x FFmpeg (FFmpeg gave no anchor)", name, goal);
    tw::bench::judge_goal(false, missed);
    return;
  }
  std::printf("%-34s ours %.4f s  ffmpeg %.4f s  ratio %.2f  (goal <= %g)\n", what, best_ours_kept, best_theirs,
              best_ours_kept / best_theirs, goal);
  std::sort(ratios.begin(), ratios.end());
  std::printf("%s %.2f x FFmpeg (median of %zu runs by turns", name, ratios[ratios.size() / 2], ratios.size());
  if (left_out > 0) std::printf(", %d left out with no anchor", left_out);
  std::printf("; best %.2f x; goal <= %g)\n", ratios.front(), goal);
  std::snprintf(missed, sizeof missed, "%s within %g x FFmpeg", name, goal);
  tw::bench::judge_goal(ratios[ratios.size() / 2] <= goal, missed);
}

}  // namespace

int main() {
  const std::uint16_t w = 320, h = 240;
  const std::uint32_t frames = tw::bench::sized<std::uint32_t>(900, 30);  // 60 seconds
  std::vector<std::int16_t> pcm;
  for (std::size_t i = 0; i < static_cast<std::size_t>(frames) * 10 / 8 * kXaSectorValues; ++i) {
    const double t = static_cast<double>(i / 2) / 37800.0;
    pcm.push_back(static_cast<std::int16_t>(12000 * std::sin(2 * std::numbers::pi * 330 * t) + 4000 * std::sin(2 * std::numbers::pi * 2900 * t)));
  }
  const StrEncoded big = make_movie(w, h, frames, pcm);
  const StrEncoded tiny = make_movie(w, h, 1, {});
  tw::core::testing::TempDir dir;
  write_raw(big.sectors, dir / "big.str");
  write_raw(tiny.sectors, dir / "tiny.str");
  const auto stored = std::make_shared<const Bytes>(big.sectors);
  const auto parsed = parse_str_movie([&](std::uint32_t j) { return expand_str_sector(*stored, j); }, 0,
                                      big.stats.sectors);
  if (!parsed) return 1;

  // XA decode: the movie's audio sectors 16 times over, alone in one file,
  // so that FFmpeg's start-up is small beside its decoding.
  const int kAudioRepeats = tw::bench::sized(16, 1);
  std::vector<const std::uint8_t*> payloads;
  {
    std::ofstream out(dir / "audio.str", std::ios::binary);
    for (int rep = 0; rep < kAudioRepeats; ++rep) {
      for (const std::uint32_t s : parsed->audio_sectors) {
        payloads.push_back(stored->data() + s * kStoredSectorBytes + 8);
        const Bytes raw = *expand_str_sector(std::span<const std::uint8_t>(stored->data() + s * kStoredSectorBytes,
                                                                           kStoredSectorBytes), 0);
        out.write(reinterpret_cast<const char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
      }
    }
  }
  const auto ff = [&](std::vector<std::string> a, const char* file) {
    std::vector<std::string> args{"-f", "psxstr", "-i", (dir / file).string()};
    args.insert(args.end(), a.begin(), a.end());
    return time_ffmpeg(args);
  };
  const double start_a = best_of(3, [&] { return ff({"-map", "0:a:0", "-f", "null", "-"}, "tiny.str"); });
  double xa_ours = 1e30;
  by_turns(
      "XA decode time (best of each)", "XA decode", 5,
      [&] {
        const auto t = Clock::now();
        XaChannelHistory hist;
        std::vector<std::int16_t> out;
        std::uint64_t checksum = 0;
        // Sector by sector into one reused buffer, as a player streams it.
        for (const std::uint8_t* p : payloads) {
          out.clear();
          decode_xa_sound_group(hist, {p, kXaPayloadBytes}, {4, true}, out);
          checksum += static_cast<std::uint16_t>(out[100]);
        }
        if (checksum == 1) std::printf(" ");
        const double seconds = seconds_since(t);
        xa_ours = std::min(xa_ours, seconds);
        return seconds;
      },
      [&] { return less_start_up(ff({"-map", "0:a:0", "-f", "null", "-"}, "audio.str"), start_a); }, 1);
  const double mb = static_cast<double>(payloads.size() * kXaPayloadBytes) / 1e6;
  std::printf("XA decode: %.1f MB/s\n", mb / xa_ours);

  // MDEC decode of every frame. Both sides end with RGBA pictures.
  const std::vector<std::string> to_rgba{"-map", "0:v:0", "-pix_fmt", "rgba", "-f", "null", "-"};
  const double start_v = best_of(3, [&] { return ff(to_rgba, "tiny.str"); });
  by_turns(
      "MDEC decode time (best of each)", "MDEC decode", 7,
      [&] {
        const auto t = Clock::now();
        for (std::uint32_t f = 0; f < parsed->frames.size(); ++f) (void)decode_movie_frame(MovieSource(stored), *parsed, f);
        return seconds_since(t);
      },
      [&] { return less_start_up(ff(to_rgba, "big.str"), start_v); }, 1.5);

  // XA encode against real time.
  const double xa_enc = best_of(2, [&] {
    const auto t = Clock::now();
    XaChannelHistory hist;
    for (std::size_t at = 0; at < pcm.size(); at += kXaSectorValues) {
      (void)encode_xa_sector(hist, std::span<const std::int16_t>(pcm).subspan(at, kXaSectorValues));
    }
    return seconds_since(t);
  });
  const double sound_seconds = static_cast<double>(pcm.size() / 2) / 37800.0;
  std::printf("%-34s %.1f x real time  (goal >= 20)\n", "XA encode speed", sound_seconds / xa_enc);
  tw::bench::judge_goal(sound_seconds / xa_enc >= 20, "XA encode at least 20 x real time");

  // Budgeted MDEC encoding, one thread, against intra-only mpeg1video.
  {
    std::ofstream raw(dir / "frames.rgba", std::ios::binary);
    for (std::uint32_t f = 0; f < 240; ++f) {
      const Bytes p = picture(w, h, f % 60);
      raw.write(reinterpret_cast<const char*>(p.data()), static_cast<std::streamsize>(p.size()));
    }
    std::ofstream one(dir / "one.rgba", std::ios::binary);
    const Bytes p = picture(w, h, 0);
    one.write(reinterpret_cast<const char*>(p.data()), static_cast<std::streamsize>(p.size()));
  }
  std::vector<Bytes> pictures;
  for (std::uint32_t f = 0; f < 60; ++f) pictures.push_back(picture(w, h, f));
  const auto mpeg = [&](const char* file) {
    return time_ffmpeg({"-f", "rawvideo", "-pix_fmt", "rgba", "-s", "320x240", "-r", "25", "-i", (dir / file).string(),
                        "-c:v", "mpeg1video", "-g", "1", "-q:v", "4", "-f", "null", "-"});
  };
  const double start_m = best_of(3, [&] { return mpeg("one.rgba"); });
  by_turns(
      "encode_frame_to_budget time", "MDEC encode", 5,
      [&] {
        const auto t = Clock::now();
        for (std::uint32_t f = 0; f < 240; ++f) (void)encode_frame_to_budget(pictures[f % 60], w, h, 16128);
        return seconds_since(t);
      },
      [&] { return less_start_up(mpeg("frames.rgba"), start_m); }, 6);
  if (!ffmpeg_failure.empty()) {
    std::fprintf(stderr, "FFmpeg, the anchor of three goals, could not run (%s), so they were not judged.\n",
                 ffmpeg_failure.c_str());
    return 1;
  }
  return 0;
}
