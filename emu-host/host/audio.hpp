#pragma once
// Sound output: the machine's 44,100 Hz stereo frames resampled to the
// device's own rate with a small rate correction that keeps about 60 ms
// queued, through a lock-free single-producer single-consumer ring of f32
// samples, to a device callback that applies the volume and writes the
// device's format and channel layout. The audio layer sits behind
// `AudioBackend`: SDL2 for the programs (`audio_sdl.hpp`), a fake for tests.
//
// The producer side (push, pause, reset, stats, closing) runs on the thread
// that runs the machine; the data callback on the audio layer's thread.

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "emulator-core/spu/spu.hpp"
#include "protocol/messages.hpp"

namespace tw::host {

// The sound level, shared with every device callback. Writers keep `volume`
// within 0..1 (a NaN is stored as given); the gain is volume².
struct AudioSettingsCells {
  std::atomic<std::uint32_t> volume_bits{0};
  std::atomic<bool> muted{false};
  float volume() const;
  void set_volume(float v);
};
using AudioSettings = std::shared_ptr<AudioSettingsCells>;

// Clamps the level to 0..1.
AudioSettings new_audio_settings(float volume, bool muted);
bool audio_is_muted(const AudioSettings& settings);
void set_audio_muted(const AudioSettings& settings, bool muted);
// max(0, v), then at most 1; NaN kept.
float clamp_volume(float v);

enum class SampleFormat : std::uint8_t { I8, I16, I32, I64, U8, U16, U32, U64, F32, F64 };
std::string_view sample_format_name(SampleFormat format);

struct DeviceConfig {
  std::uint32_t rate = 0;
  std::uint16_t channels = 0;
  SampleFormat format = SampleFormat::F32;
};

struct DefaultDevice {
  std::optional<std::string> name;  // none when the layer cannot read it
};

// Called on the audio layer's thread with an interleaved buffer of `samples`
// samples in the stream's format. Must not allocate, lock or block.
using AudioDataCallback = std::function<void(void* data, std::size_t samples)>;
using AudioErrorCallback = std::function<void()>;

class AudioStream {
 public:
  // Stops the device; its callback thread has ended when this returns.
  virtual ~AudioStream() = default;
  virtual std::expected<void, std::string> play() = 0;
  virtual std::expected<void, std::string> pause() = 0;
  // The device went away while the stream was open.
  virtual bool lost() const { return false; }
};

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  virtual std::optional<DefaultDevice> default_device() = 0;
  // The default device's own configuration; an error is the layer's description.
  virtual std::expected<DeviceConfig, std::string> default_config() = 0;
  // A stream on the default device, not yet started.
  virtual std::expected<std::unique_ptr<AudioStream>, std::string> build_stream(const DeviceConfig& config,
                                                                                AudioDataCallback data,
                                                                                AudioErrorCallback error) = 0;
};

// What an open output's producer and its device callback share.
struct AudioShared {
  explicit AudioShared(std::size_t capacity) : ring(capacity) {}
  // The ring: indices run modulo 2 x capacity so full and empty differ.
  std::vector<float> ring;
  std::atomic<std::uint64_t> write_index{0};
  std::atomic<std::uint64_t> read_index{0};

  std::atomic<std::uint64_t> underrun_frames{0};
  std::atomic<std::uint64_t> device_frames{0};
  std::atomic<bool> stream_failed{false};
  std::atomic<bool> paused{false};
  std::atomic<bool> flush_pending{false};
  std::atomic<bool> primed{false};
  std::atomic<bool> consumer_started{false};

  std::size_t capacity() const { return ring.size(); }
  std::size_t occupied(std::uint64_t write, std::uint64_t read) const {
    const std::uint64_t span = 2 * ring.size();
    return static_cast<std::size_t>((span + write - read) % span);
  }
};

// The device callback's own state; works through a fixed scratch area.
class AudioCallback {
 public:
  AudioCallback(std::shared_ptr<AudioShared> shared, AudioSettings settings, std::uint16_t channels,
                SampleFormat format);
  void operator()(void* data, std::size_t samples);

 private:
  template <class T>
  void run(T* out, std::size_t samples);
  std::shared_ptr<AudioShared> shared_;
  AudioSettings settings_;
  std::uint16_t channels_;
  SampleFormat format_;
  std::unique_ptr<std::array<float, 2048>> scratch_;
};

class AudioOutput {
 public:
  AudioOutput() = default;
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;
  ~AudioOutput();

  std::unique_ptr<AudioStream> stream;
  std::string device_name;
  std::vector<float> convert_buffer;
  std::shared_ptr<AudioShared> shared;
  double resample_phase = 0;
  std::array<float, 2> last_input_frame{0, 0};
  std::uint64_t dropped_frames = 0;
  double rate_adjust = 0;
  std::uint64_t frames_in = 0;
  std::uint32_t device_rate = 0;
  std::uint16_t device_channels = 0;
};

std::expected<std::unique_ptr<AudioOutput>, std::string> open_audio_output(AudioBackend& backend,
                                                                           const AudioSettings& settings);
void audio_push_samples(AudioOutput& out, std::span<const corvane::SamplePair> frames);
bool set_audio_paused(AudioOutput& out, bool paused);
void reset_audio(AudioOutput& out);
protocol::AudioStats audio_stats(const AudioOutput& out);
std::optional<std::string> default_output_device_name(AudioBackend& backend);

using SteadyInstant = std::chrono::steady_clock::time_point;

struct AudioSlot {
  std::shared_ptr<AudioBackend> backend;
  std::unique_ptr<AudioOutput> output;
  std::optional<std::string> last_error;
  SteadyInstant last_device_check{};
  AudioSettings settings;
};

AudioSlot new_audio_slot(std::shared_ptr<AudioBackend> backend, AudioSettings settings, SteadyInstant now);
void reopen_audio_output(AudioSlot& slot);
// The device watch; true when the caller is to take now as its next frame
// deadline (the output was reopened or resumed).
bool check_audio_device(AudioSlot& slot, SteadyInstant now);

// A backend whose device, name, configuration and failures a test sets; its
// stream's callback is run by hand with `pull`.
class FakeAudioBackend : public AudioBackend {
 public:
  struct State {
    bool has_device = true;
    std::optional<std::string> name = std::string("fake device");
    DeviceConfig config{48'000, 2, SampleFormat::F32};
    std::optional<std::string> config_error;
    std::optional<std::string> build_error;
    std::optional<std::string> start_error;
    AudioDataCallback data;
    AudioErrorCallback error;
    int streams_built = 0;
    int streams_open = 0;
    bool playing = false;
  };
  std::shared_ptr<State> state = std::make_shared<State>();

  std::optional<DefaultDevice> default_device() override;
  std::expected<DeviceConfig, std::string> default_config() override;
  std::expected<std::unique_ptr<AudioStream>, std::string> build_stream(const DeviceConfig& config,
                                                                        AudioDataCallback data,
                                                                        AudioErrorCallback error) override;
  // Runs the open stream's callback over `samples` samples of type T.
  template <class T>
  std::vector<T> pull(std::size_t samples) {
    std::vector<T> out(samples);
    state->data(out.data(), samples);
    return out;
  }
};

}  // namespace tw::host
