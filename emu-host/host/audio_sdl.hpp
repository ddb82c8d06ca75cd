#pragma once
// The SDL2 audio layer behind `AudioBackend`: the default output device
// (`SDL_GetDefaultAudioInfo`, else the first output device), its own
// configuration, and a stream whose callback runs on SDL's audio thread.
// `SDL_AUDIODRIVER` picks the driver as usual (`disk` writes to a file).

#include <memory>
#include <string>
#include <string_view>

#include "host/audio.hpp"

namespace tw::host {

// Where a stream was refused: opened (its device and settings), or started.
enum class SdlStep { Open, Start };

// What a refused stream says, from SDL's own error text: for a cause the
// output names (a stream type or a configuration the device doesn't take,
// an invalid argument, a device gone, no stream id left) its sentence with
// SDL's text in brackets after it, else "A backend-specific error has
// occurred: " and SDL's text. A stream that stops as it is started has lost
// its device: "the device associated with the stream is no longer
// available", SDL's text (if any) in brackets after it.
std::string sdl_stream_error(std::string_view sdl_text, SdlStep step = SdlStep::Open);

// Initialises SDL's audio subsystem; a backend whose initialisation failed
// reports no device.
std::shared_ptr<AudioBackend> new_sdl_audio_backend();

}  // namespace tw::host
