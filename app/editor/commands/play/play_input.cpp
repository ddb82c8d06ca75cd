/*
 * Handles the player's side of a running game: scripted presses, button mappings, sound, pause and
 * reset. Mappings and sound also work with no game, since they live in the settings and in
 * `InProc`; the other commands first take a copy of the running session and fail without one.
 * Requests go to the host before the session's own flags change, so a refused request leaves those
 * flags as they were. The host commands finish with a fresh `session_status`.
 */
#include "editor/commands/play/play_input.hpp"
#include "editor/commands/common/errors.hpp"
#include "editor/commands/play/slots.hpp"

#include <algorithm>
#include <cmath>

#include "editor/settings/settings.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/json/writer.hpp"

namespace tw::editor::commands {

namespace {

bool is_play_button(const std::string& name) {
  return std::ranges::any_of(emu::kPlayButtons, [&](const emu::PlayButton& b) { return b.name == name; });
}

// Letters and digits only, so "KeyX" passes while "", "Key X" and a code longer than
// `kKeyCodeLimit` don't.
bool plain_key_code(const std::string& code) {
  return !code.empty() && code.size() <= kKeyCodeLimit && std::ranges::all_of(code, [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
}

void write_pairs(std::string& out, const std::vector<std::pair<std::string, std::string>>& pairs) {
  out += '{';
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i != 0) out += ',';
    core::json::append_quoted(out, pairs[i].first);
    out += ':';
    core::json::append_quoted(out, pairs[i].second);
  }
  out += '}';
}

// The keys come from `loaded`, with the built-in key for a button that has no override. The
// gamepad mapping comes from the live gamepads instead, so a new mapping must be set there before
// this is called.
InputInfo input_info(InProc& inproc, const settings::Settings& loaded) {
  InputInfo info;
  for (const auto& b : emu::kPlayButtons) {
    const auto stored = loaded.inproc.keys.find(std::string(b.name));
    info.keys.emplace_back(b.name, stored != loaded.inproc.keys.end() ? stored->second : std::string(b.key));
  }
  emu::Gamepads& pads = inproc.gamepads();
  for (const auto& [play, standard] : emu::mapping_pairs(pads.current_mapping())) {
    info.gamepad.emplace_back(play, standard);
  }
  for (const auto& pad : pads.connected_pads()) info.pads.push_back(pad_info_record(pad));
  info.held = pads.current_pad_word();
  return info;
}


}  // namespace

std::string input_info_json(const InputInfo& info) {
  std::string out = R"({"keys":)";
  write_pairs(out, info.keys);
  out += R"(,"gamepad":)";
  write_pairs(out, info.gamepad);
  out += R"(,"pads":)" + core::json::to_text(info.pads) + R"(,"held":)" + std::to_string(info.held) + "}";
  return out;
}

// Walks the known buttons rather than the input, so unknown names drop out. Default and malformed
// codes are dropped too, without an error, and `input_info` shows the default for them.
std::map<std::string, std::string> kept_key_overrides(const std::map<std::string, std::string>& keys) {
  std::map<std::string, std::string> kept;
  for (const auto& b : emu::kPlayButtons) {
    const auto given = keys.find(std::string(b.name));
    if (given == keys.end() || given->second == b.key || !plain_key_code(given->second)) continue;
    kept.insert(*given);
  }
  return kept;
}

std::map<std::string, std::string> kept_gamepad_overrides(const std::map<std::string, std::string>& gamepad) {
  std::map<std::string, std::string> kept;
  for (const auto& b : emu::kPlayButtons) {
    const auto given = gamepad.find(std::string(b.name));
    if (given == gamepad.end()) continue;
    // Compares the parsed button, not its spelling. Since circle is east by default,
    // {"circle":"east"} is dropped, while {"cross":"east"} is kept as an override.
    const auto standard = emu::parse_button_name(given->second);
    if (!standard || *standard == b.standard) continue;
    kept.insert(*given);
  }
  return kept;
}

// Allows a pace of 30 frames a second plus 3 seconds of slack, in whole seconds: 1 frame gives 0 +
// 3 = 3 s, 600 give 20 + 3 = 23 s.
std::chrono::seconds press_limit(std::uint32_t frames) { return std::chrono::seconds(frames / 30 + 3); }

core::CommandResult<PlayStatus> inproc_press(dispatch::CallContext&, InProc& inproc, std::vector<std::string> buttons,
                                             std::uint32_t frames) {
  // Checked before the game is looked up, so a bad name is INPROC_BUTTON even when no game runs.
  auto word = press_word(buttons);
  if (!word) return std::unexpected(std::move(word.error()));
  const std::uint32_t n = press_frames(frames);
  auto running = inproc.running_session();
  if (!running) return std::unexpected(std::move(running.error()));
  if (running->session->paused.load()) {
    return std::unexpected(core::CommandError{"INPROC_PAUSED", "Resume the game first."});
  }
  auto got = running->host.call(protocol::request::Advance{*word, n}, press_limit(n));
  if (!got) {
    return std::unexpected(
        core::CommandError{"INPROC_PRESS_TIMEOUT", "The game didn't run the frames: " + std::move(got.error())});
  }
  if (!std::holds_alternative<protocol::reply::Frame>(got->value)) return std::unexpected(inproc_failed(emu::unexpected_answer(*got)));
  return session_status(inproc);
}

dispatch::JsonText inproc_input(dispatch::CallContext&, InProc& inproc) {
  return {input_info_json(input_info(inproc, settings::load_settings()))};
}

core::CommandResult<dispatch::JsonText> inproc_input_set(dispatch::CallContext& ctx, InProc& inproc,
                                                         std::optional<std::map<std::string, std::string>> keys,
                                                         std::optional<std::map<std::string, std::string>> gamepad) {
  settings::Settings saved;
  auto written = settings::update_settings([&](settings::Settings& s) {
    // Replaces the whole stored map: a button left out goes back to its default, and an empty map
    // resets them all. Only an absent argument leaves the map alone.
    if (keys) s.inproc.keys = kept_key_overrides(*keys);
    if (gamepad) {
      s.inproc.gamepad = kept_gamepad_overrides(*gamepad);
      inproc.gamepads().set_mapping(emu::pad_mapping_from_settings(s.inproc.gamepad));
    }
    // Copied inside the update, so the answer and the event show what this call stored, not a
    // later change.
    saved = s;
  });
  if (!written) return std::unexpected(std::move(written.error()));
  std::string text = input_info_json(input_info(inproc, saved));
  ctx.events().emit(kInputEvent, text);
  return dispatch::JsonText{std::move(text)};
}

core::CommandResult<PlayStatus> inproc_audio(dispatch::CallContext&, InProc& inproc, std::optional<float> volume,
                                             std::optional<bool> muted) {
  // Held to the end, host call included. Without it, a volume change and a mute could both read
  // the old `PlaySound`, and the later store would undo the earlier one.
  const auto audio_lock = inproc.lock_audio_changes();
  PlaySound sound = inproc.sound_state();
  // NaN keeps the present volume and is tested first because std::clamp would pass it through; 1.5
  // becomes 1.
  if (volume) sound.volume = std::isnan(*volume) ? sound.volume : std::clamp(*volume, 0.0f, 1.0f);
  if (muted) sound.muted = *muted;
  inproc.set_sound_state(sound);
  auto written = settings::update_settings([&](settings::Settings& s) {
    if (volume) s.inproc.volume = sound.volume;
    if (muted) s.inproc.muted = sound.muted;
  });
  if (!written) return std::unexpected(std::move(written.error()));
  // No running game is no error here: the sound is already kept in `InProc` and in the settings.
  if (auto running = inproc.running_session()) {
    auto ok = running->host.call_expect_ok(protocol::request::SetVolume{sound.volume, sound.muted});
    if (!ok) return std::unexpected(inproc_failed(std::move(ok.error())));
  }
  return session_status(inproc);
}

core::CommandResult<PlayStatus> inproc_pause(dispatch::CallContext&, InProc& inproc, bool paused) {
  auto running = inproc.running_session();
  if (!running) return std::unexpected(std::move(running.error()));
  auto ok = paused ? running->host.call_expect_ok(protocol::request::Pause{})
                   : running->host.call_expect_ok(protocol::request::Resume{});
  if (!ok) return std::unexpected(inproc_failed(std::move(ok.error())));
  // The host's silence is counted from the resume on.
  if (!paused) running->session->last_report_ns = std::chrono::steady_clock::now().time_since_epoch().count();
  // Changed only after the host agreed, and after the report time above. In the other order a
  // reader could see the game unpaused with a report time from before the pause.
  running->session->paused = paused;
  return session_status(inproc);
}

core::CommandResult<PlayStatus> inproc_reset(dispatch::CallContext&, InProc& inproc) {
  auto running = inproc.running_session();
  if (!running) return std::unexpected(std::move(running.error()));
  if (auto idle = refuse_while_booting(*running->session); !idle) return std::unexpected(idle.error());
  auto ok = running->host.call_expect_ok(protocol::request::Reset{});
  if (!ok) return std::unexpected(inproc_failed(std::move(ok.error())));
  {
    // The old error goes only once the host has accepted the reset. The inner scope releases the
    // mutex before `session_status` runs.
    const std::lock_guard lock(running->session->error_mutex);
    running->session->error.reset();
  }
  return session_status(inproc);
}

// The four commands that wait for the host's answer are asynchronous; the two input commands make
// no host call and run inline.
void register_play_input_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  using Names = std::map<std::string, std::string>;
  constexpr auto inproc = dispatch::state<InProc>("inproc");
  table.add_async("inproc_press", &inproc_press, inproc, arg<std::vector<std::string>>("buttons"),
                  arg<std::uint32_t>("frames"));
  table.add_inline("inproc_input", &inproc_input, inproc);
  table.add_inline("inproc_input_set", &inproc_input_set, inproc, arg<std::optional<Names>>("keys"),
                   arg<std::optional<Names>>("gamepad"));
  table.add_async("inproc_audio", &inproc_audio, inproc, arg<std::optional<float>>("volume"),
                  arg<std::optional<bool>>("muted"));
  table.add_async("inproc_pause", &inproc_pause, inproc, arg<bool>("paused"));
  table.add_async("inproc_reset", &inproc_reset, inproc);
}

}  // namespace tw::editor::commands
