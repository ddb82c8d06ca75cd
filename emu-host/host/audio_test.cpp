/*
 * Checks the audio output's contract with a fake backend, then the SDL layer with its disk driver.
 * Most tests push batches of frames into the ring, pull samples as a device would, and compare
 * levels, counters and flags held in the state both sides share. Device settings have to be put
 * into the fake before the output is opened. The slot tests pass in their own times, so no test
 * waits for the two-second device watch.
 */
#include "host/audio.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <thread>

#include "host/audio_sdl.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::host {
namespace {

// Every frame is the same, so resampling a batch leaves its level unchanged and the tests can
// compare single samples with exact values.
std::vector<corvane::SamplePair> batch(std::size_t n, std::int16_t left = 0, std::int16_t right = 0) {
  return std::vector<corvane::SamplePair>(n, corvane::SamplePair{left, right});
}

// The output is declared last and so destroyed first, while the backend it was opened on still
// exists. Tests that need another device or volume change backend.state and settings before
// calling open.
struct Opened {
  FakeAudioBackend backend;
  AudioSettings settings = new_audio_settings(1.0f, false);
  std::unique_ptr<AudioOutput> out;
  void open() {
    auto o = open_audio_output(backend, settings);
    ASSERT_TRUE(o) << o.error();
    out = std::move(*o);
  }
  std::size_t buffered() const {
    // The ring counts single samples, two to a frame; halving gives stereo frames.
    return out->shared->occupied(out->shared->write_index.load(), out->shared->read_index.load()) / 2;
  }
  // Pushes 735-frame batches until the output is primed.
  void prime(std::int16_t left, std::int16_t right) {
    // The bound of 20 batches, 14,700 input frames, is far above the 2,880 needed, so an output
    // that never primes fails the assertion below instead of hanging the test.
    for (int i = 0; i < 20 && !out->shared->primed.load(); ++i) audio_push_samples(*out, batch(735, left, right));
    ASSERT_TRUE(out->shared->primed.load());
  }
};

TEST(AudioOutput, FirstBatchAt48kHzRunsFastAndDoesNotPrime) {
  Opened o;
  o.open();
  EXPECT_EQ(o.out->shared->capacity(), 24'000u);
  audio_push_samples(*o.out, batch(735, 1000, -1000));
  // 735 frames stretch to 800 at 48,000 / 44,100, and the 0.5 % speed-up makes that 804.
  EXPECT_EQ(o.buffered(), 804u);
  // The ring was empty when the batch came, so the distance from the target is the whole target
  // and the correction is at its maximum.
  EXPECT_DOUBLE_EQ(o.out->rate_adjust, 0.005);
  EXPECT_EQ(o.out->frames_in, 735u);
  EXPECT_FALSE(o.out->shared->primed.load());
  // 2,880 frames (60 ms) prime it.
  while (o.buffered() < 2'880) {
    // Checked before each push, so priming at any level below 2,880 frames is caught.
    EXPECT_FALSE(o.out->shared->primed.load());
    audio_push_samples(*o.out, batch(735));
  }
  EXPECT_TRUE(o.out->shared->primed.load());
  const auto stats = audio_stats(*o.out);
  EXPECT_EQ(stats.device, "fake device");
  EXPECT_EQ(stats.rate, 48'000u);
  EXPECT_EQ(stats.fed, o.out->frames_in);
  // Frames become milliseconds at the device's rate: 2,880 frames would be 60 ms.
  EXPECT_NEAR(stats.queuedMs, static_cast<double>(o.buffered()) * 1000.0 / 48'000.0, 1e-9);
}

TEST(AudioOutput, FullRingSkipsWholeBatches) {
  Opened o;
  o.open();
  o.prime(0, 0);
  (void)o.backend.pull<float>(2);  // the callback has read: the limit doubles to 120 ms
  ASSERT_TRUE(o.out->shared->consumer_started.load());
  // Above the 60 ms target the output runs slow, by at most 0.5 %.
  const double before = static_cast<double>(o.buffered());
  // The sign checked below depends on this: at or under the target the adjustment would be zero or
  // positive.
  ASSERT_GT(before, 2'880.0);
  audio_push_samples(*o.out, batch(735));
  // The correction is proportional to the distance from the target, measured before the push:
  // 3,168 queued frames would give -288 / 2,880 * 0.005 = -0.0005.
  EXPECT_DOUBLE_EQ(o.out->rate_adjust, (2'880.0 - before) / 2'880.0 * 0.005);
  EXPECT_LT(o.out->rate_adjust, 0.0);
  while (o.buffered() < 5'760) audio_push_samples(*o.out, batch(735));
  // The loop above has filled the ring to at least 5,760 frames, the 120 ms limit, so the next
  // batch has to be refused.
  const auto dropped = o.out->dropped_frames;
  const auto write = o.out->shared->write_index.load();
  audio_push_samples(*o.out, batch(735));
  // Drops are counted in input frames, 735, and not in the 800 or so they would have become. The
  // unmoved write index below shows that no part of the batch got in.
  EXPECT_EQ(o.out->dropped_frames, dropped + 735);
  EXPECT_EQ(o.out->shared->write_index.load(), write);
}

// Each case pulls one buffer of 64 frames and looks at a single frame of it, with left at 0.5 and
// right at -0.25 before the gain.
TEST(AudioOutput, CallbackAppliesSquaredVolumeAndLayouts) {
  struct Case {
    const char* what;
    std::uint16_t channels;
    SampleFormat format;
    float volume;
    bool muted;
  };
  const std::vector<Case> cases = {
      {"stereo f32 at volume 0.5 plays gain 0.25", 2, SampleFormat::F32, 0.5f, false},
      {"mono is the mean of left and right", 1, SampleFormat::F32, 1.0f, false},
      {"six channels: the last four silent", 6, SampleFormat::F32, 1.0f, false},
      {"muted plays silence", 2, SampleFormat::F32, 1.0f, true},
  };
  for (const auto& c : cases) {
    Opened o;
    // The configuration and settings go in before open, which reads them.
    o.backend.state->config = {48'000, c.channels, c.format};
    o.settings = new_audio_settings(c.volume, c.muted);
    o.open();
    o.prime(16384, -8192);  // 0.5 and -0.25
    // pull counts samples and not frames, so 64 frames of six channels are 384.
    const auto out = o.backend.pull<float>(std::size_t{c.channels} * 64);
    // Frame 40 is well past the ramp from the silent start.
    const float* f = out.data() + 40 * c.channels;
    // The gain is the volume squared: at 0.5 it is 0.25, so the left level of 0.5 plays as 0.125.
    const float gain = c.muted ? 0.0f : c.volume * c.volume;
    if (c.channels == 1) {
      // At volume 1 the mean is (0.5 - 0.25) * 0.5 = 0.125.
      EXPECT_FLOAT_EQ(f[0], (0.5f * gain - 0.25f * gain) * 0.5f) << c.what;
    } else {
      EXPECT_FLOAT_EQ(f[0], 0.5f * gain) << c.what;
      EXPECT_FLOAT_EQ(f[1], -0.25f * gain) << c.what;
      for (std::uint16_t ch = 2; ch < c.channels; ++ch) EXPECT_EQ(f[ch], 0.0f) << c.what;
    }
    // The callback records its buffer size in frames, so the same 64 is expected whatever the
    // channel count.
    EXPECT_EQ(o.out->shared->device_frames.load(), 64u) << c.what;
  }
}

// Index 80 is the left sample of frame 40 and index 81 its right one, late enough for the ramp
// from silence to be over.
TEST(AudioOutput, IntegerFormatsConvertAndSilenceIsTheirMidpoint) {
  Opened o;
  o.backend.state->config = {48'000, 2, SampleFormat::U16};
  o.open();
  // Not primed yet: silence, which for u16 is 32768.
  for (const auto v : o.backend.pull<std::uint16_t>(8)) EXPECT_EQ(v, 32768);
  o.prime(16384, -32768);
  const auto u = o.backend.pull<std::uint16_t>(200);
  // Unsigned samples are the signed ones moved up by 32,768: 16,384 becomes 49,152 and the lowest
  // level, -32,768, becomes 0.
  EXPECT_EQ(u[80], 16384 + 32768);
  EXPECT_EQ(u[81], 0);

  Opened s;
  s.backend.state->config = {48'000, 2, SampleFormat::I16};
  s.open();
  s.prime(32767, -32768);
  const auto i16 = s.backend.pull<std::int16_t>(200);
  // Both ends of the 16-bit range have to come through at full volume without clipping, wrapping
  // or losing a step.
  EXPECT_EQ(i16[80], 32767);
  EXPECT_EQ(i16[81], -32768);

  Opened w;
  w.backend.state->config = {48'000, 2, SampleFormat::I32};
  w.open();
  w.prime(16384, -32768);
  const auto i32 = w.backend.pull<std::int32_t>(200);
  // The 16-bit level is scaled by 65,536: 16,384 gives 2 to the 30th, and -32,768 the lowest
  // 32-bit value.
  EXPECT_EQ(i32[80], 1 << 30);
  EXPECT_EQ(i32[81], INT32_MIN);

  // A NaN level is kept as given and plays silence in every format.
  for (const auto format : {SampleFormat::F32, SampleFormat::I16, SampleFormat::I32}) {
    Opened n;
    n.backend.state->config = {48'000, 2, format};
    n.settings->set_volume(std::nanf(""));
    n.open();
    n.prime(16384, 16384);
    if (format == SampleFormat::F32) {
      // NaN compares unequal to everything, so this would fail if one reached the device.
      EXPECT_EQ(n.backend.pull<float>(200)[80], 0.0f);
    } else if (format == SampleFormat::I16) {
      EXPECT_EQ(n.backend.pull<std::int16_t>(200)[80], 0);
    } else {
      EXPECT_EQ(n.backend.pull<std::int32_t>(200)[80], 0);
    }
  }
}

// An error starts with the device's name, or with "output" when the name can't be read. Only the
// case with no device at all has no prefix.
TEST(AudioOutput, OpenFailuresNameTheDevice) {
  struct Case {
    const char* what;
    std::function<void(FakeAudioBackend::State&)> setup;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"no device", [](auto& s) { s.has_device = false; }, "no sound output device"},
      {"u8 device", [](auto& s) { s.config.format = SampleFormat::U8; }, "fake device: sample format u8 isn't supported"},
      {"f64 device", [](auto& s) { s.config.format = SampleFormat::F64; },
       "fake device: sample format f64 isn't supported"},
      {"unreadable name", [](auto& s) { s.name.reset(); s.config.format = SampleFormat::I64; },
       "output: sample format i64 isn't supported"},
      {"configuration refused", [](auto& s) { s.config_error = "The requested stream type is not supported by the device."; },
       "fake device: The requested stream type is not supported by the device."},
      {"start refused", [](auto& s) { s.start_error = "the device associated with the stream is no longer available"; },
       "fake device: the device associated with the stream is no longer available"},
      {"no channels", [](auto& s) { s.config.channels = 0; }, "fake device: the device has no channels"},
  };
  for (const auto& c : cases) {
    FakeAudioBackend backend;
    c.setup(*backend.state);
    const auto opened = open_audio_output(backend, new_audio_settings(1, false));
    // The error may be read only when there is no value, so an unexpected success has to end the
    // test here.
    ASSERT_FALSE(opened) << c.what;
    EXPECT_EQ(opened.error(), c.error) << c.what;
    EXPECT_EQ(backend.state->streams_open, 0) << c.what << ": nothing half-open survives";
  }
}

TEST(AudioOutput, ResetAndPauseDiscardWhatWasQueued) {
  Opened o;
  o.open();
  o.prime(8000, 8000);
  // The reset clears the primed flag at once, but the ring is emptied by the next callback; hence
  // the pull before the buffer is checked.
  reset_audio(*o.out);
  EXPECT_FALSE(o.out->shared->primed.load());
  const auto after_reset = o.backend.pull<float>(64);
  for (const float v : after_reset) EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(o.buffered(), 0u) << "the callback flushed the ring";
  EXPECT_EQ(o.out->shared->underrun_frames.load(), 0u) << "silence while unprimed is no underrun";

  // The result tells whether anything changed: pausing a paused output gives false.
  EXPECT_TRUE(set_audio_paused(*o.out, true));
  EXPECT_FALSE(o.backend.state->playing);
  EXPECT_FALSE(set_audio_paused(*o.out, true));
  EXPECT_TRUE(set_audio_paused(*o.out, false));
  EXPECT_TRUE(o.backend.state->playing);
}

TEST(AudioOutput, UnderrunsCountOnlyWhilePrimed) {
  Opened o;
  o.open();
  o.prime(100, 100);
  // The pull below asks for 100 frames more than are queued, times two for stereo samples.
  const std::size_t queued = o.buffered();
  (void)o.backend.pull<float>(2 * (queued + 100));
  // Just the missing frames count, not the whole buffer.
  EXPECT_EQ(o.out->shared->underrun_frames.load(), 100u);
}

TEST(AudioSlot, DeviceWatchReopensOnChangeEveryTwoSeconds) {
  auto backend = std::make_shared<FakeAudioBackend>();
  auto state = backend->state;
  state->has_device = false;
  // Time is passed in by hand, so the two-second steps are exact and nothing sleeps.
  const SteadyInstant t0{};
  AudioSlot slot = new_audio_slot(backend, new_audio_settings(0.8f, false), t0);
  EXPECT_FALSE(slot.output);
  EXPECT_EQ(slot.last_error, "no sound output device");

  state->has_device = true;
  // One millisecond short of the interval: the device is back but isn't looked for yet.
  EXPECT_FALSE(check_audio_device(slot, t0 + std::chrono::milliseconds(1999)));
  EXPECT_FALSE(slot.output);
  EXPECT_TRUE(check_audio_device(slot, t0 + std::chrono::seconds(2)));
  ASSERT_TRUE(slot.output);
  EXPECT_FALSE(slot.last_error);

  state->name = "headphones";
  // The interval runs from the last look at two seconds, so the new name goes unnoticed at three
  // and is picked up at four.
  EXPECT_FALSE(check_audio_device(slot, t0 + std::chrono::seconds(3)));
  EXPECT_EQ(slot.output->device_name, "fake device");
  EXPECT_TRUE(check_audio_device(slot, t0 + std::chrono::seconds(4)));
  EXPECT_EQ(slot.output->device_name, "headphones");
  EXPECT_EQ(state->streams_built, 2);
  // Two built and one open: the stream on the old device was closed when it was replaced.
  EXPECT_EQ(state->streams_open, 1);

  // A failed stream is replaced at the next look; a paused one resumed.
  slot.output->shared->stream_failed = true;
  // The name hasn't changed here; the failure flag alone causes the reopening.
  EXPECT_TRUE(check_audio_device(slot, t0 + std::chrono::seconds(6)));
  EXPECT_EQ(state->streams_built, 3);
  set_audio_paused(*slot.output, true);
  // Only a second has passed since the last look, so resuming doesn't wait for the interval. It
  // builds no stream either, as the count of four further down shows.
  EXPECT_TRUE(check_audio_device(slot, t0 + std::chrono::seconds(7)));
  EXPECT_FALSE(slot.output->shared->paused.load());

  // A device whose name cannot be read goes by "output": a new default, then
  // kept at every later look instead of being reopened each time.
  state->name.reset();
  EXPECT_TRUE(check_audio_device(slot, t0 + std::chrono::seconds(9)));
  EXPECT_EQ(slot.output->device_name, "output");
  EXPECT_EQ(state->streams_built, 4);
  EXPECT_FALSE(check_audio_device(slot, t0 + std::chrono::seconds(11)));
  EXPECT_FALSE(check_audio_device(slot, t0 + std::chrono::seconds(13)));
  EXPECT_EQ(state->streams_built, 4);
}

TEST(AudioSdl, DiskDriverRunsTheCallbackOnItsThread) {
  core::testing::TempDir dir;
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", (dir / "out.raw").c_str(), 1);
  // SDL reads the driver's name when its audio subsystem is initialised, so the variables have to
  // be set before the backend is made.
  auto backend = new_sdl_audio_backend();
  auto opened = open_audio_output(*backend, new_audio_settings(1.0f, false));
  ::unsetenv("SDL_AUDIODRIVER");
  ASSERT_TRUE(opened) << opened.error();
  AudioOutput& out = **opened;
  EXPECT_GT(out.device_rate, 0u);
  for (int i = 0; i < 20 && !out.shared->primed.load(); ++i) audio_push_samples(out, batch(735, 1000, 1000));
  ASSERT_TRUE(out.shared->primed.load());
  // Bounded wait for the device thread; no timing is asserted.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!out.shared->consumer_started.load() && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(out.shared->consumer_started.load());
  EXPECT_GT(out.shared->device_frames.load(), 0u);
  // Closes the stream while the directory holding its file still exists. The reference out must
  // not be used after this.
  opened->reset();
}

// The table feeds texts straight to sdl_stream_error; the part after it gets a refusal from SDL
// itself, so a change in SDL's wording would show there.
TEST(AudioSdl, RefusalsSayTheCauseWithSdlsOwnText) {
  struct Case {
    const char* sdl;
    const char* said;
    SdlStep step = SdlStep::Open;
  };
  const Case cases[] = {
      {"Unsupported number of audio channels.",
       "The requested stream configuration is not supported by the device. (Unsupported number of audio channels.)"},
      // A format the device can't take is the stream's type, not its configuration.
      {"Couldn't find any hardware audio formats",
       "The requested stream type is not supported by the device. (Couldn't find any hardware audio formats)"},
      {"Unsupported audio format", "The requested stream type is not supported by the device. (Unsupported audio format)"},
      {"WASAPI: Unsupported sample format",
       "The requested stream type is not supported by the device. (WASAPI: Unsupported sample format)"},
      {"Parameter 'desired' is invalid",
       "The requested device does not support this capability (invalid argument) (Parameter 'desired' is invalid)"},
      {"ALSA: Couldn't open audio device: Invalid argument",
       "The requested device does not support this capability (invalid argument) (ALSA: Couldn't open audio device: "
       "Invalid argument)"},
      {"ALSA: Couldn't open audio device: No such device",
       "The requested device is no longer available. For example, it has been unplugged. (ALSA: Couldn't open audio "
       "device: No such device)"},
      {"Too many open audio devices", "Adding a new stream ID would cause an overflow (Too many open audio devices)"},
      {"Could not connect to PulseAudio server",
       "A backend-specific error has occurred: Could not connect to PulseAudio server"},
      {"", "A backend-specific error has occurred: "},
      // A stream that stopped as it was started lost its device, with or without SDL's word for it.
      {"", "the device associated with the stream is no longer available", SdlStep::Start},
      {"ALSA: Couldn't open audio device: No such device",
       "the device associated with the stream is no longer available (ALSA: Couldn't open audio device: No such device)",
       SdlStep::Start},
  };
  // The whole sentence is compared, SDL's text in its brackets included.
  for (const Case& c : cases) EXPECT_EQ(sdl_stream_error(c.sdl, c.step), c.said) << c.sdl;

  // SDL itself: a stream of nine channels is one no device takes.
  core::testing::TempDir dir;
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", (dir / "out.raw").c_str(), 1);
  auto backend = new_sdl_audio_backend();
  // The disk driver does offer a device, so the lookup succeeds and the refusal comes from opening
  // the stream. The empty callbacks never run.
  auto stream = backend->build_stream({48'000, 9, SampleFormat::F32}, [](void*, std::size_t) {}, [] {});
  ::unsetenv("SDL_AUDIODRIVER");
  ASSERT_FALSE(stream);
  EXPECT_EQ(stream.error(),
            "The requested stream configuration is not supported by the device. (Unsupported number of audio channels.)");
}

}  // namespace
}  // namespace tw::host
