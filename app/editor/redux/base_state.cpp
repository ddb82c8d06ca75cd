/*
 * Works out which disc image PCSX-Redux runs by comparing its boot executable and sector count
 * with the mounted base's, and loads the base's boot save state into it. A load reads the state,
 * classifies the running image, writes the state beside the base's image, hands it over by script
 * or upload, resumes a paused game and polls until the saved chunk is current. Nothing is kept
 * between calls, and the calls block on the network and on sleeps. Failures of the HTTP layer
 * arrive as plain text and leave here as command errors with a code.
 */
#include "editor/redux/base_state.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <thread>
#include <utility>

#include "editor/redux/attach.hpp"
#include "editor/redux/records.hpp"
#include "editor/state/app_state.hpp"
#include "editor/state/mounted_base.hpp"
#include "tw-core/base/base_manifest.hpp"
#include "tw-core/base/loaded_base.hpp"
#include "tw-core/disc/image.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/savestate/field_state.hpp"
#include "tw-core/savestate/redux_state.hpp"

namespace tw::editor::redux {

namespace {

using core::CommandError;
using Clock = std::chrono::steady_clock;

// The boot executable of the USA release, which bases are made from.
constexpr std::string_view kBootExeName = "SLUS_008.11";

// Spans of different lengths are unequal. Two empty spans are equal, so callers test `base.retail`
// before they compare with its EXE.
bool same_bytes(core::ByteSpan a, core::ByteSpan b) { return std::ranges::equal(a, b); }

std::string retail_message(std::string_view key) {
  return fmt::format(
      "Redux runs the retail disc, not {}'s image. The state holds the base's code and RAM, which would read "
      "retail's files.",
      key);
}

}  // namespace

std::string image_size_text(std::optional<std::uint32_t> sectors) {
  if (!sectors) return "an image";
  const std::string digits = std::to_string(*sectors);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in front of a digit when the digits from it to the end are a multiple of three.
    // For 330000 that is i = 3, with three digits left; i = 0 also fits but would start the text
    // with a comma.
    if (i != 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out + " sectors";
}

core::CommandResult<ImageCheck> classify_redux_image(Port port, const state::MountedBase& base,
                                                     core::ByteSpan base_exe) {
  auto info = read_cd_info(port);
  if (!info) return std::unexpected(redux_unreachable_error(info.error()));
  const std::optional<std::uint32_t> n = redux_image_sectors(*info);
  // The name is asked with the ISO 9660 version suffix first, then bare. An empty optional means
  // the disc has no such file, which is an answer and not a failure.
  auto running = read_cd_file(port, std::string(kBootExeName) + ";1");
  if (!running) return std::unexpected(redux_unreachable_error(running.error()));
  if (!*running) {
    running = read_cd_file(port, kBootExeName);
    if (!running) return std::unexpected(redux_unreachable_error(running.error()));
  }
  const std::string key = core::base::base_key(base.manifest);
  const std::uint32_t c = base.image.sectors;
  ImageCheck check{"", n, c, ""};
  const std::string image = image_size_text(n);
  const core::ByteSpan retail_exe = base.retail ? core::ByteSpan(base.retail->exe.bytes) : core::ByteSpan();
  // A raw sector holds 2352 bytes, so an image of 705,600,000 bytes counts 300,000 sectors.
  const std::optional<std::uint64_t> retail_sectors =
      base.retail ? std::optional<std::uint64_t>(base.retail->image.size() / 2352) : std::nullopt;
  if (!*running) {
    check.kind = "other";
    check.message = "Redux's disc has no SLUS_008.11.";
  } else if (const core::ByteSpan r = **running; !same_bytes(r, base_exe)) {
    // The EXE differs from the base's here, so matching retail's bytes is enough and the sector
    // count isn't asked.
    if (base.retail && same_bytes(r, retail_exe)) {
      check.kind = "retail";
      check.message = retail_message(key);
    } else {
      check.kind = "other";
      check.message = fmt::format(
          "Redux runs {} whose EXE isn't {}'s (another base, or a build that changed the EXE). The state's code and "
          "file table wouldn't match its files.",
          image, key);
    }
  } else if (n && *n == c) {
    // The EXE matches, so size decides. This test precedes the one against retail's size, so a
    // base that shares both EXE and sector count with retail is reported as the base.
    check.kind = "base";
    check.message = fmt::format("Redux runs {}'s image ({}).", key, image);
  } else if (base.retail && same_bytes(base_exe, retail_exe) && n && retail_sectors && *n == *retail_sectors) {
    // A base that kept the retail EXE can only be told from retail by size: with 330,000 sectors
    // in the base and 300,000 in retail, a count of 300,000 means retail.
    check.kind = "retail";
    check.message = retail_message(key);
  } else {
    // An unknown sector count passes both size tests by and ends here too, so the EXE alone is
    // enough for a build.
    check.kind = "build";
    check.message = fmt::format("Redux runs {} with {}'s EXE: a build on the base.", image, key);
  }
  return check;
}

core::CommandResult<ImageCheck> check_redux_image(Port port, const state::MountedBase& base, core::ByteSpan base_exe) {
  // The classification doesn't check the game itself, so whoever calls it directly has to do this
  // first, as the load does.
  if (auto game = check_redux_game(port, core::release::ReleaseId::Usa); !game) {
    return std::unexpected(std::move(game.error()));
  }
  return classify_redux_image(port, base, base_exe);
}

core::CommandResult<BaseStateLoad> load_base_state_into_redux(Port port, const state::MountedBase& base,
                                                              core::ByteSpan base_exe, bool force,
                                                              const ArrivalWait& wait) {
  // `ms` counts from here and so covers reading the state and every request, while the wait limit
  // counts only from `waiting`.
  const Clock::time_point started = Clock::now();
  const std::string key = core::base::base_key(base.manifest);
  const core::base::LoadedBase loaded{base.project_base_dir, base.manifest, std::nullopt};
  // Read before the emulator is asked anything, so a base without a state is refused even when
  // nothing answers on the port.
  auto read = core::base::load_base_savestate(loaded);
  if (!read) return std::unexpected(std::move(read.error()));
  if (!*read) {
    return std::unexpected(CommandError{"BASE_NO_SAVESTATE", key + " doesn't ship a boot save state."});
  }
  const core::savestate::ReduxSaveState& state = **read;

  if (auto game = check_redux_game(port, core::release::ReleaseId::Usa); !game) {
    return std::unexpected(std::move(game.error()));
  }
  auto check = classify_redux_image(port, base, base_exe);
  if (!check) return std::unexpected(std::move(check.error()));
  // `force` lifts only this refusal. A failed game check or an unreadable image has already
  // returned.
  if (!force && check->kind != "base" && check->kind != "build") {
    return std::unexpected(CommandError{
        "EMU_IMAGE_MISMATCH", fmt::format("{} Open {} in Redux first.", check->message, base.image.cue)});
  }
  // Asked before the load, because the decision to resume further down goes by what the game did
  // before it.
  auto running = read_execution_flow(port);
  if (!running) return std::unexpected(redux_unreachable_error(running.error()));

  // Only the file name changes: "x/base.bin" gives "x/boot-state.raw". The file is written even if
  // the upload route ends up being used, since that is known only once the handler has been tried.
  const std::filesystem::path raw = std::filesystem::path(base.image.image).replace_filename("boot-state.raw");
  if (auto written = core::disc::write_file_atomic(raw, state.bytes); !written) {
    std::string reason = written.error().message();
    const std::string prefix = "could not write " + raw.string() + ": ";
    // The path is put in front below, so a message that already starts with it loses that part and
    // names the path once.
    if (reason.starts_with(prefix)) reason.erase(0, prefix.size());
    return std::unexpected(CommandError{"BASE_IO", raw.string() + ": " + reason});
  }

  BaseStateLoad out;
  out.image = std::move(*check);
  // Only the path travels in this request, so the file has to be complete before the call.
  auto loaded_by_script = lua_load_state(port, raw.string());
  if (!loaded_by_script) return std::unexpected(redux_unreachable_error(loaded_by_script.error()));
  switch (*loaded_by_script) {
    case LoadState::Loaded:
      out.route = "lua";
      break;
    case LoadState::NotLoaded:
      // The handler exists but refused the file. The upload isn't tried in that case, only when
      // there is no handler.
      return std::unexpected(
          CommandError{"EMU_STATE_FILE", fmt::format("PCSX-Redux couldn't open {}.", raw.string())});
    case LoadState::NoHandler: {
      auto taken = post_state_raw(port, state.bytes);
      if (!taken) return std::unexpected(redux_unreachable_error(taken.error()));
      if (!*taken) {
        return std::unexpected(CommandError{
            "EMU_NO_STATE_RAW",
            "This PCSX-Redux runs without tarnwick-redux.lua. Start it with the command from the emulator chip (Copy "
            "Redux command), or load the state from Redux's own menu."});
      }
      out.route = "state-raw";
      break;
    }
  }
  // Resumed after the state is in, so that the game can run on to the chunk the loop below waits
  // for.
  if (!*running) {
    if (auto resumed = resume_execution(port); !resumed) {
      return std::unexpected(redux_unreachable_error(resumed.error()));
    }
  }

  const std::uint32_t target = core::savestate::save_state_chunk(state);
  const Clock::time_point waiting = Clock::now();
  for (;;) {
    // The first reading comes before the limit is tested, so even a limit of zero gets one.
    auto reply = read_field_state(port);
    if (!reply) {
      return std::unexpected(CommandError{
          "EMU_UNREACHABLE", "PCSX-Redux stopped answering after the state loaded: " + reply.error()});
    }
    const auto field = *reply ? core::savestate::parse_field_state(**reply) : std::nullopt;
    // No reply or an unreadable one ends the wait without an error. The load itself succeeded, so
    // the result is returned with `verified` false.
    if (!field) break;
    // Stored on every round, so a wait that runs out reports the last chunk seen.
    out.chunk = field->cur;
    if (field->cur == target) {
      out.verified = true;
      break;
    }
    if (Clock::now() - waiting >= wait.limit) break;
    std::this_thread::sleep_for(wait.step);
  }
  out.ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count());
  return out;
}

core::CommandResult<BaseStateInputs> base_state_inputs(state::AppState& app, EmuConnection& connection) {
  BaseStateInputs in;
  in.base = app.current_base();
  if (!in.base) return std::unexpected(CommandError{"BASE_NONE", "This project isn't built on a base."});
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(CommandError{"NO_DISC", "No disc is open."});
  auto port = connected_redux_port(connection);
  if (!port) return std::unexpected(std::move(port.error()));
  // The span points into the disc's own bytes, so the handle on the next line has to travel with
  // it.
  in.exe = disc->exe.bytes;
  in.disc = disc;
  in.port = *port;
  return in;
}

}  // namespace tw::editor::redux
