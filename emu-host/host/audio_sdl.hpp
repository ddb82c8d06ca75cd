#pragma once
// The SDL2 audio layer behind `AudioBackend`: the default output device
// (`SDL_GetDefaultAudioInfo`, else the first output device), its own
// configuration, and a stream whose callback runs on SDL's audio thread.
// `SDL_AUDIODRIVER` picks the driver as usual (`disk` writes to a file).

#include <memory>

#include "host/audio.hpp"

namespace tw::host {

// Initialises SDL's audio subsystem; a backend whose initialisation failed
// reports no device.
std::shared_ptr<AudioBackend> new_sdl_audio_backend();

}  // namespace tw::host
