/*
 * Carries stereo samples from the machine's thread to the sound device. audio_push_samples
 * resamples a batch and writes it to the ring in AudioShared; AudioCallback::run takes it out on
 * the audio thread, applies the gain and converts it. Push alone stores write_index and the
 * callback alone stores read_index, so reset_audio asks for a flush by flag instead of moving an
 * index itself. Playback waits for primed, which push sets once enough is queued. The AudioSlot
 * functions sit above this: they open the output, keep the last error and reopen when the device
 * changes or fails.
 */
#include "host/audio.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace tw::host {

float AudioSettingsCells::volume() const { return std::bit_cast<float>(volume_bits.load(std::memory_order_relaxed)); }
// Stores the value as given, without clamping; a caller passes it through clamp_volume first, as
// new_audio_settings does. The float travels as its bit pattern, so a NaN survives the round trip.
void AudioSettingsCells::set_volume(float v) {
  volume_bits.store(std::bit_cast<std::uint32_t>(v), std::memory_order_relaxed);
}

float clamp_volume(float v) {
  // Without this return a NaN would come out as 0, because std::max(0.0f, v) yields its first
  // argument when the comparison is false. Other values are bounded: 1.7 gives 1 and -0.2 gives 0.
  if (std::isnan(v)) return v;
  return std::min(std::max(0.0f, v), 1.0f);
}

AudioSettings new_audio_settings(float volume, bool muted) {
  auto s = std::make_shared<AudioSettingsCells>();
  s->set_volume(clamp_volume(volume));
  s->muted.store(muted, std::memory_order_relaxed);
  return s;
}

bool audio_is_muted(const AudioSettings& settings) { return settings->muted.load(std::memory_order_relaxed); }
void set_audio_muted(const AudioSettings& settings, bool muted) {
  settings->muted.store(muted, std::memory_order_relaxed);
}

std::string_view sample_format_name(SampleFormat format) {
  switch (format) {
    case SampleFormat::I8: return "i8";
    case SampleFormat::I16: return "i16";
    case SampleFormat::I32: return "i32";
    case SampleFormat::I64: return "i64";
    case SampleFormat::U8: return "u8";
    case SampleFormat::U16: return "u16";
    case SampleFormat::U32: return "u32";
    case SampleFormat::U64: return "u64";
    case SampleFormat::F32: return "f32";
    case SampleFormat::F64: return "f64";
  }
  return "?";
}

namespace {

// Has to match the cases in AudioCallback::operator(). A format accepted here without a case there
// would leave the device's buffer unwritten.
bool supported(SampleFormat f) {
  return f == SampleFormat::F32 || f == SampleFormat::I16 || f == SampleFormat::I32 || f == SampleFormat::U16;
}

template <class T>
T convert(float s);
template <>
float convert<float>(float s) {
  return s;
}
template <>
std::int16_t convert<std::int16_t>(float s) {
  if (std::isnan(s)) return 0;  // a NaN volume plays silence rather than an undefined conversion
  // Full scale 1.0 becomes 32768, one more than the type holds, and is clamped to 32767. 0.5 gives
  // 16384, and fractions are cut towards zero.
  return static_cast<std::int16_t>(std::clamp(s * 32768.0f, -32768.0f, 32767.0f));
}
template <>
std::uint16_t convert<std::uint16_t>(float s) {
  // Flipping the top bit moves the signed range up by 32768: -1.0 gives 0, 0 gives 32768 and 1.0
  // gives 65535.
  return static_cast<std::uint16_t>(static_cast<std::uint16_t>(convert<std::int16_t>(s)) ^ 0x8000u);
}
template <>
std::int32_t convert<std::int32_t>(float s) {
  if (std::isnan(s)) return 0;
  // Works in double because a float can't hold 2147483647: it would round up to 2147483648, and
  // casting that to 32 bits is undefined. The two comparisons below catch both ends before the
  // cast.
  const double v = static_cast<double>(s) * 2147483648.0;
  if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

// Unsigned samples rest at the midpoint, the same value convert gives for 0. A zero there would be
// full negative level.
template <class T>
constexpr T silence() {
  if constexpr (std::is_same_v<T, std::uint16_t>) {
    return 32768;
  } else {
    return T{};
  }
}

}  // namespace

AudioCallback::AudioCallback(std::shared_ptr<AudioShared> shared, AudioSettings settings, std::uint16_t channels,
                             SampleFormat format)
    : shared_(std::move(shared)),
      settings_(std::move(settings)),
      channels_(channels),
      format_(format),
      scratch_(std::make_unique<std::array<float, 2048>>()) {
  // The scratch area is allocated here so that the callback itself never has to allocate. It holds
  // 1024 stereo frames, the most that run handles in one pass.
  scratch_->fill(0);
}

void AudioCallback::operator()(void* data, std::size_t samples) {
  switch (format_) {
    case SampleFormat::F32: return run(static_cast<float*>(data), samples);
    case SampleFormat::I16: return run(static_cast<std::int16_t*>(data), samples);
    case SampleFormat::I32: return run(static_cast<std::int32_t*>(data), samples);
    case SampleFormat::U16: return run(static_cast<std::uint16_t*>(data), samples);
    default: return;
  }
}

template <class T>
void AudioCallback::run(T* out, std::size_t samples) {
  AudioShared& sh = *shared_;
  // Empties the ring by moving the read index up to the write index. Doing it here keeps the
  // callback the sole writer of read_index.
  if (sh.flush_pending.exchange(false)) {
    sh.read_index.store(sh.write_index.load(std::memory_order_acquire), std::memory_order_release);
  }
  const bool paused = sh.paused.load(std::memory_order_relaxed);
  const float volume = settings_->volume();
  // A NaN level (stored as given) plays silence rather than NaN samples.
  const float gain =
      settings_->muted.load(std::memory_order_relaxed) || std::isnan(volume) ? 0.0f : volume * volume;
  const std::size_t channels = channels_;
  const std::size_t frames = channels == 0 ? 0 : samples / channels;
  const std::size_t cap = sh.capacity();
  // Indices count to twice the capacity and are reduced again for a ring position. With capacity
  // 24000, write 1000 and read 47000 the queue holds (48000 + 1000 - 47000) % 48000 = 2000
  // samples.
  const std::uint64_t span = 2 * static_cast<std::uint64_t>(cap);
  std::uint64_t silent = 0;
  float* scratch = scratch_->data();
  for (std::size_t done = 0; done < frames;) {
    // The 1024 limit keeps 2 * n within the 2048 floats of scratch.
    const std::size_t n = std::min<std::size_t>(1024, frames - done);
    std::size_t k = 0;
    if (!paused && sh.primed.load(std::memory_order_relaxed)) {
      const std::uint64_t read = sh.read_index.load(std::memory_order_relaxed);
      const std::uint64_t write = sh.write_index.load(std::memory_order_acquire);
      const std::size_t take = std::min<std::size_t>(sh.occupied(write, read), 2 * n);
      const std::size_t at = static_cast<std::size_t>(read % cap);
      // The samples may wrap past the end of the ring. With capacity 24000, read 23900 and take
      // 2048, the first copy takes 100 samples and the second takes 1948 from the start.
      const std::size_t first = std::min(take, cap - at);
      std::copy_n(sh.ring.data() + at, first, scratch);
      std::copy_n(sh.ring.data(), take - first, scratch + first);
      // Stored with release after both copies, so the producer can't reuse these slots while they
      // are still being read.
      sh.read_index.store((read + take) % span, std::memory_order_release);
      // Capacity and pushes are even numbers of samples, so left and right stay paired across
      // passes. The flag set here also doubles the queue limit in audio_push_samples.
      if (take >= 2) {
        sh.consumer_started.store(true, std::memory_order_relaxed);
        k = take / 2;
      }
    }
    for (std::size_t i = 0; i < n; ++i) {
      T* frame = out + (done + i) * channels;
      if (i < k) {
        const float l = scratch[2 * i] * gain;
        const float r = scratch[2 * i + 1] * gain;
        // A mono device gets the average of both sides. With more than two channels, left and
        // right go to the first two and the rest are silent.
        if (channels == 1) {
          frame[0] = convert<T>((l + r) * 0.5f);
        } else {
          frame[0] = convert<T>(l);
          frame[1] = convert<T>(r);
          for (std::size_t c = 2; c < channels; ++c) frame[c] = silence<T>();
        }
      } else {
        for (std::size_t c = 0; c < channels; ++c) frame[c] = silence<T>();
      }
    }
    silent += n - k;
    done += n;
  }
  sh.device_frames.fetch_add(frames, std::memory_order_relaxed);
  // Silence counts as an underrun only while playing and primed, so waiting for the first fill
  // isn't counted. An underrun leaves primed set, and playback goes on with whatever arrives next.
  if (!sh.paused.load(std::memory_order_relaxed) && sh.primed.load(std::memory_order_relaxed)) {
    sh.underrun_frames.fetch_add(silent, std::memory_order_relaxed);
  }
}

AudioOutput::~AudioOutput() {
  stream.reset();  // stops the device and joins its thread before the ring goes
}

std::expected<std::unique_ptr<AudioOutput>, std::string> open_audio_output(AudioBackend& backend,
                                                                           const AudioSettings& settings) {
  const auto device = backend.default_device();
  if (!device) return std::unexpected(std::string("no sound output device"));
  const std::string name = device->name.value_or("output");
  const auto config = backend.default_config();
  if (!config) return std::unexpected(fmt::format("{}: {}", name, config.error()));
  // Room for 250 ms of stereo: 48000 Hz gives 12000 frames, or 24000 floats. Doubling after the
  // cut to whole frames keeps the capacity even, as the ring needs. A rate below 4 Hz gives 0 and
  // is refused.
  const std::size_t capacity = 2 * static_cast<std::size_t>(static_cast<double>(config->rate) * 250.0 / 1000.0);
  // A device reporting no usable rate or no channel would give an empty ring.
  if (capacity < 2) return std::unexpected(fmt::format("{}: sample rate {} Hz is too low", name, config->rate));
  if (config->channels == 0) return std::unexpected(fmt::format("{}: the device has no channels", name));
  auto shared = std::make_shared<AudioShared>(capacity);
  if (!supported(config->format)) {
    return std::unexpected(fmt::format("{}: sample format {} isn't supported", name, sample_format_name(config->format)));
  }
  // Held by shared_ptr because std::function needs a copyable target and AudioCallback owns its
  // scratch through a unique_ptr.
  auto callback = std::make_shared<AudioCallback>(shared, settings, config->channels, config->format);
  auto stream = backend.build_stream(
      *config, [callback](void* data, std::size_t samples) { (*callback)(data, samples); },
      [shared] { shared->stream_failed.store(true, std::memory_order_relaxed); });
  if (!stream) return std::unexpected(fmt::format("{}: {}", name, stream.error()));
  // The device may call back before the first push; primed is still false then, so it gets
  // silence.
  if (auto started = (*stream)->play(); !started) {
    return std::unexpected(fmt::format("{}: {}", name, started.error()));
  }
  auto out = std::make_unique<AudioOutput>();
  out->stream = std::move(*stream);
  out->device_name = name;
  out->convert_buffer.reserve(4096);
  out->shared = std::move(shared);
  out->device_rate = config->rate;
  out->device_channels = config->channels;
  return out;
}

void audio_push_samples(AudioOutput& out, std::span<const corvane::SamplePair> frames) {
  if (frames.empty()) return;
  AudioShared& sh = *out.shared;
  out.frames_in += frames.size();
  // The target is 60 ms, 2880 frames at 48000 Hz. Until the callback has taken something, a batch
  // is refused once that much is queued; afterwards the limit is 5760, which leaves room for the
  // rate correction to work.
  const double target = static_cast<double>(out.device_rate) * 60.0 / 1000.0;
  const double limit = sh.consumer_started.load(std::memory_order_relaxed) ? 2 * target : target;
  const std::uint64_t write = sh.write_index.load(std::memory_order_relaxed);
  const double buffered =
      static_cast<double>(sh.occupied(write, sh.read_index.load(std::memory_order_acquire)) / 2);
  if (buffered >= limit) {
    out.dropped_frames += frames.size();
    return;
  }
  // The correction runs from +0.5 % with an empty queue, through 0 at the target, to -0.5 % at
  // twice the target. With 1440 of 2880 frames queued, m is 0.0025. A positive m shortens the
  // step, so each input frame yields more output and the queue grows.
  const double m = std::clamp((target - buffered) / target, -1.0, 1.0) * 0.005;
  out.rate_adjust = m;
  const double step = 44'100.0 / ((1.0 + m) * static_cast<double>(out.device_rate));
  out.convert_buffer.clear();
  for (const auto& f : frames) {
    const std::array<float, 2> cur{static_cast<float>(f.left) / 32768.0f, static_cast<float>(f.right) / 32768.0f};
    // The phase is the position between the previous input frame (0) and this one (1). At 48000 Hz
    // and m 0 the step is 0.91875: starting at 0, output falls at 0 and 0.91875, then 1.8375
    // carries over as 0.8375. A step above 1 can pass over an input frame without output. Phase
    // and last frame persist, so batches join without a break.
    while (out.resample_phase < 1.0) {
      const float p = static_cast<float>(out.resample_phase);
      out.convert_buffer.push_back(out.last_input_frame[0] + (cur[0] - out.last_input_frame[0]) * p);
      out.convert_buffer.push_back(out.last_input_frame[1] + (cur[1] - out.last_input_frame[1]) * p);
      out.resample_phase += step;
    }
    out.resample_phase -= 1.0;
    out.last_input_frame = cur;
  }
  const std::size_t cap = sh.capacity();
  const std::uint64_t span = 2 * static_cast<std::uint64_t>(cap);
  // Reads the index afresh, since the callback may have made room during resampling. What still
  // doesn't fit is cut from the end of the batch and counted as dropped.
  const std::size_t free = cap - sh.occupied(write, sh.read_index.load(std::memory_order_acquire));
  const std::size_t n = std::min(free, out.convert_buffer.size());
  const std::size_t at = static_cast<std::size_t>(write % cap);
  const std::size_t first = std::min(n, cap - at);
  std::copy_n(out.convert_buffer.data(), first, sh.ring.data() + at);
  std::copy_n(out.convert_buffer.data() + first, n - first, sh.ring.data());
  const std::uint64_t new_write = (write + n) % span;
  // The release store follows the copies, so a callback that sees the new index also sees the
  // samples before it.
  sh.write_index.store(new_write, std::memory_order_release);
  out.dropped_frames += (out.convert_buffer.size() - n) / 2;
  if (static_cast<double>(sh.occupied(new_write, sh.read_index.load(std::memory_order_acquire)) / 2) >= target) {
    sh.primed.store(true, std::memory_order_relaxed);
  }
}

// Old samples stay in the ring, and count as queued, until the next callback acts on the flag.
// Clearing primed makes playback wait for a full target again, and the resampler restarts from a
// silent frame.
void reset_audio(AudioOutput& out) {
  out.shared->flush_pending.store(true, std::memory_order_relaxed);
  out.shared->primed.store(false, std::memory_order_relaxed);
  out.shared->consumer_started.store(false, std::memory_order_relaxed);
  out.resample_phase = 0;
  out.last_input_frame = {0, 0};
}

// Returns false and resets nothing when the state is already as asked. The flag is set before the
// stream is told to pause, so a callback still running writes silence. Both directions reset,
// which keeps sound from before the pause out of the resume.
bool set_audio_paused(AudioOutput& out, bool paused) {
  if (out.shared->paused.load(std::memory_order_relaxed) == paused) return false;
  out.shared->paused.store(paused, std::memory_order_relaxed);
  reset_audio(out);
  if (paused) {
    (void)out.stream->pause();
  } else {
    (void)out.stream->play();
  }
  return true;
}

protocol::AudioStats audio_stats(const AudioOutput& out) {
  const AudioShared& sh = *out.shared;
  const std::size_t buffered =
      sh.occupied(sh.write_index.load(std::memory_order_acquire), sh.read_index.load(std::memory_order_acquire)) / 2;
  protocol::AudioStats s;
  s.device = out.device_name;
  s.rate = out.device_rate;
  s.channels = out.device_channels;
  // 2880 queued frames at 48000 Hz give 60 ms. The rate can't be zero, because open_audio_output
  // refuses such a device.
  s.queuedMs = static_cast<double>(buffered) * 1000.0 / static_cast<double>(out.device_rate);
  s.underruns = sh.underrun_frames.load(std::memory_order_relaxed);
  s.overruns = out.dropped_frames;
  s.adjustPpm = out.rate_adjust * 1'000'000.0;
  // Counts input frames at 44,100 Hz, dropped ones included, while played counts frames at the
  // device's rate, silence included. The two aren't directly comparable.
  s.fed = out.frames_in;
  s.played = sh.device_frames.load(std::memory_order_relaxed);
  return s;
}

// Returns nothing both when there is no device and when its name can't be read.
std::optional<std::string> default_output_device_name(AudioBackend& backend) {
  auto device = backend.default_device();
  if (!device) return std::nullopt;
  return device->name;
}

AudioSlot new_audio_slot(std::shared_ptr<AudioBackend> backend, AudioSettings settings, SteadyInstant now) {
  AudioSlot slot;
  slot.backend = std::move(backend);
  slot.settings = std::move(settings);
  // Opening counts as a look at the device, so the first check comes two seconds later. A failed
  // open still returns a usable slot, with last_error set.
  slot.last_device_check = now;
  reopen_audio_output(slot);
  return slot;
}

void reopen_audio_output(AudioSlot& slot) {
  // The old output closes before a new one opens, so two streams never overlap. If the open fails,
  // the slot is left without an output. A new output starts with zeroed counters and unpaused.
  slot.output.reset();
  if (!slot.backend) {
    slot.last_error = "no sound output device";
    return;
  }
  auto opened = open_audio_output(*slot.backend, slot.settings);
  if (opened) {
    slot.output = std::move(*opened);
    slot.last_error.reset();
  } else {
    slot.last_error = std::move(opened.error());
  }
}

bool check_audio_device(AudioSlot& slot, SteadyInstant now) {
  // Looks at the device at most once every two seconds. With no output, each look that finds a
  // device tries again, so a failed open is retried. The result is true after a reopen attempt
  // even if it failed.
  if (now - slot.last_device_check >= std::chrono::seconds(2)) {
    slot.last_device_check = now;
    const auto device = slot.backend ? slot.backend->default_device() : std::nullopt;
    bool reopen = false;
    if (slot.output) {
      const bool failed = slot.output->shared->stream_failed.load(std::memory_order_relaxed) ||
                          slot.output->stream->lost();
      // A name that cannot be read is "output" here as at the open, so such a
      // device is not reopened at every look.
      reopen = failed || !device || device->name.value_or("output") != slot.output->device_name;
    } else {
      reopen = device.has_value();
    }
    if (reopen) {
      reopen_audio_output(slot);
      return true;
    }
  }
  // Runs on each call that didn't reopen, outside the two-second limit. Calling this function
  // therefore resumes a paused output, so a caller that wants it to stay paused must not call it.
  if (slot.output && slot.output->shared->paused.load(std::memory_order_relaxed)) {
    set_audio_paused(*slot.output, false);
    return true;
  }
  return false;
}

// ---- The fake backend --------------------------------------------------------

namespace {

class FakeStream : public AudioStream {
 public:
  explicit FakeStream(std::shared_ptr<FakeAudioBackend::State> state) : state_(std::move(state)) {
    ++state_->streams_open;
  }
  // Clears the callbacks in the shared state, whichever stream set them. An old stream must
  // therefore be gone before a new one is built, or it would wipe the new one's callbacks;
  // reopen_audio_output keeps that order.
  ~FakeStream() override {
    --state_->streams_open;
    state_->playing = false;
    state_->data = nullptr;
    state_->error = nullptr;
  }
  std::expected<void, std::string> play() override {
    if (state_->start_error) return std::unexpected(*state_->start_error);
    state_->playing = true;
    return {};
  }
  std::expected<void, std::string> pause() override {
    state_->playing = false;
    return {};
  }

 private:
  std::shared_ptr<FakeAudioBackend::State> state_;
};

}  // namespace

std::optional<DefaultDevice> FakeAudioBackend::default_device() {
  if (!state->has_device) return std::nullopt;
  return DefaultDevice{state->name};
}

std::expected<DeviceConfig, std::string> FakeAudioBackend::default_config() {
  if (state->config_error) return std::unexpected(*state->config_error);
  return state->config;
}

std::expected<std::unique_ptr<AudioStream>, std::string> FakeAudioBackend::build_stream(const DeviceConfig&,
                                                                                        AudioDataCallback data,
                                                                                        AudioErrorCallback error) {
  // A refused build returns before the counter and the callbacks change, so streams_built counts
  // successful builds.
  if (state->build_error) return std::unexpected(*state->build_error);
  ++state->streams_built;
  state->data = std::move(data);
  state->error = std::move(error);
  return std::make_unique<FakeStream>(state);
}

}  // namespace tw::host
