/*
 * Finds the output device through SDL, reads its configuration and opens streams on it, turning
 * refusals into sentences a caller can show. SdlBackend looks the device up afresh for each
 * request, so a query and the opening that follows it may see different devices. The stream it
 * builds is handed to SDL as user data; SDL then calls back on its audio thread, where the byte
 * count becomes a sample count for the data callback. A stream opens paused and makes no sound
 * until it is played.
 */
#include "host/audio_sdl.hpp"

#include <SDL.h>

#include <cstring>
#include <initializer_list>

#include <fmt/format.h>

namespace tw::host {
namespace {

// The SYS constants are the machine's own byte order, so a device reporting 16- or 32-bit samples
// in the opposite order gets nullopt, which default_config turns into an error.
std::optional<SampleFormat> from_sdl(SDL_AudioFormat f) {
  switch (f) {
    case AUDIO_S8: return SampleFormat::I8;
    case AUDIO_U8: return SampleFormat::U8;
    case AUDIO_S16SYS: return SampleFormat::I16;
    case AUDIO_U16SYS: return SampleFormat::U16;
    case AUDIO_S32SYS: return SampleFormat::I32;
    case AUDIO_F32SYS: return SampleFormat::F32;
    default: return std::nullopt;
  }
}

// Formats without a case here are opened as 32-bit float. sample_bytes has to agree with this
// table: a case added here for another width needs its size there too.
SDL_AudioFormat to_sdl(SampleFormat f) {
  switch (f) {
    case SampleFormat::I16: return AUDIO_S16SYS;
    case SampleFormat::U16: return AUDIO_U16SYS;
    case SampleFormat::I32: return AUDIO_S32SYS;
    default: return AUDIO_F32SYS;
  }
}

// The 4 covers both I32 and the formats that to_sdl falls back to float for.
std::size_t sample_bytes(SampleFormat f) {
  return f == SampleFormat::I16 || f == SampleFormat::U16 ? 2 : 4;
}

constexpr std::string_view kDeviceGone = "The requested device is no longer available. For example, it has been unplugged.";

// Only the text is lowered, and only its ASCII letters, so a word holding a capital would never
// match.
bool mentions(std::string_view text, std::string_view word) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  if (word.size() > text.size()) return false;
  for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < word.size() && lower(text[i + k]) == word[k]) ++k;
    if (k == word.size()) return true;
  }
  return false;
}

}  // namespace

std::string sdl_stream_error(std::string_view sdl_text, SdlStep step) {
  // A stream that stopped as it was started has lost its device, whatever
  // SDL's text (often none) says.
  if (step == SdlStep::Start) {
    constexpr std::string_view gone = "the device associated with the stream is no longer available";
    return sdl_text.empty() ? std::string(gone) : fmt::format("{} ({})", gone, sdl_text);
  }
  // SDL gives its causes as texts only; these are the words it and the
  // drivers beneath it use for each (words in lower case). A format it
  // can't take is the stream's type; other refused settings (channels,
  // rate) its configuration.
  struct Cause {
    std::initializer_list<std::string_view> words;
    std::string_view sentence;
  };
  // The order decides, as the first match wins. "Unsupported audio format" holds both "audio
  // format" and "unsupported"; the format row stands earlier, so it is reported as a stream type
  // and not as a configuration.
  static const Cause causes[] = {
      {{"too many open audio devices"}, "Adding a new stream ID would cause an overflow"},
      {{"audio format", "sample format"}, "The requested stream type is not supported by the device."},
      {{"invalid argument", "is invalid"},
       "The requested device does not support this capability (invalid argument)"},
      {{"no such device", "no such audio device", "invalid audio device", "device not found", "disconnected",
        "unplugged"},
       kDeviceGone},
      {{"unsupported", "not supported"},
       "The requested stream configuration is not supported by the device."},
  };
  for (const Cause& c : causes) {
    for (std::string_view w : c.words) {
      if (mentions(sdl_text, w)) return fmt::format("{} ({})", c.sentence, sdl_text);
    }
  }
  return fmt::format("A backend-specific error has occurred: {}", sdl_text);
}

namespace {

struct Found {
  std::optional<std::string> name;
  std::optional<SDL_AudioSpec> spec;
  bool by_default = false;  // SDL_GetDefaultAudioInfo answered: open the default device
};

class SdlStream : public AudioStream {
 public:
  SdlStream(AudioDataCallback data, AudioErrorCallback error, std::size_t bytes_per_sample)
      : data_(std::move(data)), error_(std::move(error)), bytes_per_sample_(bytes_per_sample) {}
  ~SdlStream() override {
    // The destructor's body runs before the members go, and closing the device ends the callbacks,
    // so data_ outlives its last use on the audio thread.
    if (device_ != 0) SDL_CloseAudioDevice(device_);
  }
  bool open(const char* name, const SDL_AudioSpec& want, std::string& why) {
    SDL_AudioSpec have{};
    // The last 0 allows no changes: where the hardware differs SDL converts, and the callback sees
    // exactly the format, rate and channels in want. That is why have isn't read.
    device_ = SDL_OpenAudioDevice(name, 0, &want, &have, 0);
    if (device_ == 0) {
      why = sdl_stream_error(SDL_GetError());
      return false;
    }
    return true;
  }
  std::expected<void, std::string> play() override {
    // SDL keeps its last error text until it is cleared; without this an old, unrelated failure
    // could appear as the reason this start failed.
    SDL_ClearError();
    SDL_PauseAudioDevice(device_, 0);
    // SDL_PauseAudioDevice returns nothing, so the device's status is the only sign that the start
    // failed.
    if (lost()) return std::unexpected(sdl_stream_error(SDL_GetError(), SdlStep::Start));
    return {};
  }
  std::expected<void, std::string> pause() override {
    SDL_PauseAudioDevice(device_, 1);
    return {};
  }
  // A paused device has a status of its own, so pausing doesn't count as a loss.
  bool lost() const override { return SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED; }

  static void SDLCALL callback(void* user, Uint8* stream, int len) {
    auto* self = static_cast<SdlStream*>(user);
    // SDL counts bytes, the data callback samples over all channels: 1024 stereo f32 frames arrive
    // as 8192 bytes and are passed on as 2048.
    self->data_(stream, static_cast<std::size_t>(len) / self->bytes_per_sample_);
  }

 private:
  AudioDataCallback data_;
  AudioErrorCallback error_;
  std::size_t bytes_per_sample_;
  SDL_AudioDeviceID device_ = 0;
};

class SdlBackend : public AudioBackend {
 public:
  SdlBackend() { ok_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0; }
  ~SdlBackend() override {
    // SDL counts initialisations of a subsystem, so a quit is owed only for one that succeeded.
    if (ok_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  std::optional<DefaultDevice> default_device() override {
    auto found = find();
    if (!found) return std::nullopt;
    return DefaultDevice{found->name};
  }

  std::expected<DeviceConfig, std::string> default_config() override {
    auto found = find();
    if (!found) {
      return std::unexpected(std::string(kDeviceGone));
    }
    DeviceConfig c;
    // Some drivers (disk, dummy) report no configuration of their own: they
    // take whatever they are given, so the common 48 kHz stereo f32 serves.
    if (!found->spec || found->spec->freq == 0 || found->spec->format == 0) {
      return DeviceConfig{48'000, 2, SampleFormat::F32};
    }
    const auto format = from_sdl(found->spec->format);
    if (!format) return std::unexpected(std::string("The requested stream type is not supported by the device."));
    c.rate = static_cast<std::uint32_t>(found->spec->freq);
    c.channels = found->spec->channels;
    c.format = *format;
    return c;
  }

  std::expected<std::unique_ptr<AudioStream>, std::string> build_stream(const DeviceConfig& config,
                                                                        AudioDataCallback data,
                                                                        AudioErrorCallback error) override {
    auto found = find();
    if (!found) {
      return std::unexpected(std::string(kDeviceGone));
    }
    auto stream = std::make_unique<SdlStream>(std::move(data), std::move(error), sample_bytes(config.format));
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(config.rate);
    want.format = to_sdl(config.format);
    want.channels = static_cast<Uint8>(config.channels);
    want.samples = 1024;
    want.callback = &SdlStream::callback;
    // SDL holds this bare pointer while the device is open. It stays valid when the unique_ptr is
    // returned, since the object itself doesn't move.
    want.userdata = stream.get();
    std::string why;
    // A null name asks SDL for its default device; only a device taken from the list is opened by
    // name.
    const char* name = found->by_default || !found->name ? nullptr : found->name->c_str();
    if (!stream->open(name, want, why)) return std::unexpected(why);
    return stream;
  }

 private:
  std::optional<Found> find() {
    if (!ok_) return std::nullopt;
    Found f;
    char* name = nullptr;
    SDL_AudioSpec spec{};
    if (SDL_GetDefaultAudioInfo(&name, &spec, 0) == 0) {
      if (name != nullptr) {
        f.name = std::string(name);
        // SDL allocated the name for the caller, hence the copy and the free.
        SDL_free(name);
      }
      f.spec = spec;
      f.by_default = true;
      return f;
    }
    // The count is -1 when the driver can't list its devices, which is treated like having none.
    if (SDL_GetNumAudioDevices(0) <= 0) return std::nullopt;
    if (const char* first = SDL_GetAudioDeviceName(0, 0)) f.name = std::string(first);
    // A device that won't tell its settings is still returned, and default_config then falls back
    // to 48 kHz stereo.
    if (SDL_GetAudioDeviceSpec(0, 0, &spec) == 0) f.spec = spec;
    return f;
  }

  bool ok_ = false;
};

}  // namespace

std::shared_ptr<AudioBackend> new_sdl_audio_backend() { return std::make_shared<SdlBackend>(); }

}  // namespace tw::host
