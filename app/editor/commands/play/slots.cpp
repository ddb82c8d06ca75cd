/*
 * Saves the running game into a slot, loads a slot or the village snapshot back, and lists the
 * slots with or without a game. Slot saves and loads start in slot_session, which checks the
 * number, the running game and the boot run; both kinds of load then go through load_state_file,
 * which reads the file, sends it to the host and clears the session's error. After a load, the
 * digest of the session's patched sectors helps decide whether reenter_after_load makes the game
 * read its chunk again. Saves of one slot exclude each other through a mutex.
 */
#include "editor/commands/play/slots.hpp"

#include <algorithm>
#include <mutex>
#include <span>
#include <utility>

#include <fmt/format.h>

#include "editor/commands/common/errors.hpp"
#include "editor/commands/play/warp.hpp"
#include "editor/commands/play/play_picture.hpp"
#include "editor/mcp/call.hpp"
#include "tw-core/bytes/bytes.hpp"
#include "tw-core/digest/digest.hpp"
#include "tw-core/disc/image.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/json/writer.hpp"
#include "tw-core/platform/beneath.hpp"
#include "tw-emu/state_container.hpp"

namespace tw::editor::commands {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kThumbWidth = 160;
constexpr std::uint32_t kThumbHeight = 120;

const core::CommandError kNoSlot{"INPROC_SLOT", "Slots are 1\u20138."};

core::CommandError io_error(const core::CoreError& e) { return core::to_command_error(e); }

// One save of a slot at a time, whichever session or command asks.
std::mutex& slot_save_mutex(std::uint8_t slot) {
  static std::array<std::mutex, kSlotCount> mutexes;
  // Slot 1 takes index 0, so `slot` must already be known to lie in 1 to kSlotCount; slot_session
  // sees to that before inproc_state_save gets here.
  return mutexes[slot - 1];
}

// The game enters its chunk again with every loaded chunk read afresh, so
// that a state saved over other sectors shows the sectors laid over now. A
// game on no field map reads them when it next enters one.
void reenter_after_load(const emu::HostClient& host) {
  // Both a failed query and a game on no field map end here quietly: the state is already loaded
  // by now, and the load still counts as done.
  auto field = field_map_state(host);
  if (!field || !*field) return;
  std::vector<std::uint32_t> reload;
  for (std::size_t i = 0; i < 4; ++i) {
    // Entries equal to 0xFFFF are left out, so `reload` holds at most four ids and may be empty.
    if ((*field)->ids[i] != 0xFFFF) reload.push_back((*field)->ids[i]);
  }
  (void)warp_and_wait(host, std::nullopt, reload);
}

// The running game for a command on slot n, with the slot's paths; a slot
// out of range is refused first, a boot run under way last.
struct SlotSession {
  RunningSession running;
  SlotPaths paths;
};
core::CommandResult<SlotSession> slot_session(InProc& inproc, std::uint8_t slot) {
  // Tested before the running game is looked up, so a wrong number gets the same answer with or
  // without a game.
  if (slot < 1 || slot > kSlotCount) return std::unexpected(kNoSlot);
  auto running = inproc.running_session();
  if (!running) return std::unexpected(std::move(running.error()));
  if (auto ok = refuse_while_booting(*running->session); !ok) return std::unexpected(ok.error());
  return SlotSession{*running, slot_paths(running->session->states_dir, slot)};
}

}  // namespace

std::optional<std::string> patches_digest(const std::map<std::uint32_t, core::cdrom::RawSector>& patches) {
  // None rather than the digest of no data, so that a session without patches compares equal to a
  // record that has no `patches`.
  if (patches.empty()) return std::nullopt;
  core::digest::Sha1 sha;
  // The map is walked in ascending sector number, so equal sets of sectors give equal digests in
  // whatever order they were added.
  for (const auto& [lba, sector] : patches) {
    // The sector number goes in as four bytes, lowest first (0x00012345 as 45 23 01 00), ahead of
    // its data, so that the same data laid at another place changes the digest.
    const std::array<std::uint8_t, 4> at{static_cast<std::uint8_t>(lba), static_cast<std::uint8_t>(lba >> 8),
                                         static_cast<std::uint8_t>(lba >> 16), static_cast<std::uint8_t>(lba >> 24)};
    sha.update(at);
    sha.update(sector);
  }
  return core::digest::to_hex(sha.finish());
}

std::optional<std::string> session_patches_digest(PlaySession& session) {
  // Held through the hashing, since the map is read in place and not copied.
  const std::lock_guard lock(session.patches_mutex);
  return patches_digest(session.patches);
}

namespace {

// Sends a read state to the host and clears the session's error.
std::expected<void, std::string> load_state_request(const emu::HostClient& host, PlaySession& session,
                                                    protocol::request::LoadState load) {
  // A load the host refuses returns before the reset below, so an error the session already
  // carries stays.
  if (auto ok = host.call_expect_ok(std::move(load)); !ok) return std::unexpected(std::move(ok.error()));
  const std::lock_guard lock(session.error_mutex);
  session.error.reset();
  return {};
}

}  // namespace

std::expected<protocol::request::LoadState, StateFileFailure> read_state_file(const fs::path& file,
                                                                              std::string_view identity) {
  // Failures to open, size or read the file carry `unreadable` = true, which the commands report
  // as an empty slot or a missing snapshot; refusals of the content carry false and their own
  // text.
  const auto unreadable = [](const std::error_code& e) {
    return std::unexpected(StateFileFailure{true, e.message()});
  };
  auto opened = core::platform::FileBeneath::open(file.parent_path(), file.filename());
  if (!opened) return unreadable(opened.error());
  auto size = opened->size();
  if (!size) return unreadable(size.error());
  // Checked before the buffers are sized from the file, which bounds what is allocated below.
  if (*size > emu::kLargestStateFileBytes) {
    return std::unexpected(StateFileFailure{
        false, fmt::format("the file holds {} bytes, more than any state the emulator writes", *size)});
  }
  // The magic and the identity's length, then the identity and the frame:
  // the header alone is checked, and the machine state read straight into
  // the request.
  constexpr std::size_t kLengthEnd = emu::kStateMagicSize + 4;
  // A file shorter than the magic and length gives a shorter header, which skips the second read
  // and is left to read_state_header to refuse.
  core::Bytes header(static_cast<std::size_t>(std::min<std::uint64_t>(*size, kLengthEnd)));
  if (auto r = opened->read_at(0, header); !r) return unreadable(r.error().error);
  if (header.size() == kLengthEnd) {
    // Widened to 64 bits so that a stored length near 0xFFFFFFFF can't wrap when the other sizes
    // are added.
    const std::uint64_t length = core::load_le<std::uint32_t>(header.data() + emu::kStateMagicSize);
    const std::uint64_t frame_end = kLengthEnd + length + sizeof(std::uint64_t);
    // Cut to the file's size, so a false length asks for no more than the file holds. With an
    // 8-byte magic and a 27-byte identity, the header is 8 + 4 + 27 + 8 = 47 bytes.
    header.resize(static_cast<std::size_t>(std::min<std::uint64_t>(*size, frame_end)));
    // resize kept the bytes already read, so only those from kLengthEnd on are fetched.
    if (auto r = opened->read_at(kLengthEnd, std::span(header).subspan(kLengthEnd)); !r) {
      return unreadable(r.error().error);
    }
  }
  auto contents = emu::read_state_header(header, identity);
  if (!contents) return std::unexpected(StateFileFailure{false, std::move(contents.error())});
  // The header is no longer than the file, so the subtraction can't go below zero: a 5047-byte
  // file with a 47-byte header leaves 5000 bytes of state, none being allowed.
  protocol::request::LoadState load{contents->frame, protocol::Bytes(static_cast<std::size_t>(*size - header.size()))};
  if (auto r = opened->read_at(header.size(), load.state); !r) return unreadable(r.error().error);
  return load;
}

std::expected<void, StateFileFailure> load_state_file(const emu::HostClient& host, PlaySession& session,
                                                      const fs::path& file) {
  auto load = read_state_file(file, session.state_identity);
  if (!load) return std::unexpected(std::move(load.error()));
  if (auto ok = load_state_request(host, session, std::move(*load)); !ok) {
    // The host's refusal isn't `unreadable`: the file was there and read well, so the slot must
    // not be reported as empty.
    return std::unexpected(StateFileFailure{false, std::move(ok.error())});
  }
  return {};
}

core::CommandResult<void> refuse_while_booting(const PlaySession& session) {
  if (session.booting.load()) {
    return std::unexpected(core::CommandError{"INPROC_BOOTING", "Wait for Boot to village to finish."});
  }
  return {};
}

core::CommandResult<std::vector<StateSlot>> inproc_states(dispatch::CallContext&, state::AppState& app,
                                                          InProc& inproc) {
  if (auto running = inproc.running_session()) {
    return list_slots(running->session->states_dir, running->session->state_identity);
  }
  auto folder = play_folder(app);
  // With no session to ask, the folder is worked out from the app's state and the slots are listed
  // without a session identity to match.
  if (!folder) return std::unexpected(std::move(folder.error()));
  return list_slots(*folder / "states", "");
}

core::CommandResult<std::vector<StateSlot>> inproc_state_save(dispatch::CallContext&, InProc& inproc,
                                                              std::uint8_t slot) {
  auto found = slot_session(inproc, slot);
  if (!found) return std::unexpected(std::move(found.error()));
  const RunningSession* running = &found->running;
  PlaySession& session = *running->session;
  const SlotPaths& paths = found->paths;
  // Held until the return, so that two saves of one slot can't mix their files; saves of different
  // slots don't wait for each other.
  const std::lock_guard saving(slot_save_mutex(slot));

  // The state, picture and chunk are all fetched before anything is written, so a failure in any
  // of them leaves the slot's files as they were.
  auto got = running->host.call(protocol::request::SaveState{}, emu::kCallLimit);
  if (!got) return std::unexpected(inproc_failed(std::move(got.error())));
  auto* state = std::get_if<protocol::reply::State>(&got->value);
  if (state == nullptr) return std::unexpected(inproc_failed(emu::unexpected_answer(*got)));
  auto picture = current_picture(running->host);
  if (!picture) return std::unexpected(std::move(picture.error()));
  auto field = field_map_state(running->host);
  if (!field) return std::unexpected(std::move(field.error()));

  const auto container = emu::write_state_header(session.state_identity, state->frame, state->state);
  const auto png = picture_png(*picture, kThumbWidth, kThumbHeight);
  StateSlot record;
  record.slot = slot;
  record.saved_at = core::disc::now_utc_iso8601();
  record.frame = state->frame;
  // On no field map `chunk` stays none, and the save goes on.
  if (*field) record.chunk = (*field)->cur;
  record.tag = session.state_identity;
  record.compatible = true;
  record.patches = session_patches_digest(session);
  const std::string text = slot_record_text(record);
  // The three files flushed together; the record, which describes the
  // others, goes into place last.
  std::vector<core::disc::FileToWrite> files{{paths.state, container}};
  // A thumbnail is optional: when picture_png gives none, the state and the record are still
  // written.
  if (png) files.push_back({paths.thumb, *png});
  files.push_back({paths.record, core::ByteSpan(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())});
  if (auto w = core::disc::write_files_atomic(files); !w) return std::unexpected(io_error(w.error()));
  return list_slots(session.states_dir, session.state_identity);
}

core::CommandResult<PlayStatus> inproc_state_load(dispatch::CallContext&, InProc& inproc, std::uint8_t slot) {
  auto found = slot_session(inproc, slot);
  if (!found) return std::unexpected(std::move(found.error()));
  const RunningSession* running = &found->running;
  PlaySession& session = *running->session;
  const SlotPaths& paths = found->paths;
  // The state file alone decides whether the slot loads; the record is read afterwards, and only
  // for its digest.
  if (auto loaded = load_state_file(running->host, session, paths.state); !loaded) {
    if (loaded.error().unreadable) {
      return std::unexpected(core::CommandError{"INPROC_NO_STATE", fmt::format("Slot {} is empty.", slot)});
    }
    return std::unexpected(
        core::CommandError{"INPROC_STATE_STALE", fmt::format("Slot {} can't load: {}.", slot, loaded.error().text)});
  }
  // Stays none when the record is missing, too big or doesn't parse, which then counts as a save
  // over no patches: a session with patches enters its chunk again, one without doesn't.
  std::optional<std::string> saved_over;
  if (auto text = read_slot_file(paths.record, kSlotRecordCap)) {
    if (auto record = parse_slot_record(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()))) {
      saved_over = record->patches;
    }
  }
  // Must follow the load, as the chunk to enter is the one the loaded state stands in.
  if (saved_over != session_patches_digest(session)) reenter_after_load(running->host);
  return session_status(inproc);
}

core::CommandResult<PlayStatus> inproc_load_state(dispatch::CallContext&, InProc& inproc) {
  auto running = inproc.running_session();
  if (!running) return std::unexpected(std::move(running.error()));
  PlaySession& session = *running->session;
  if (auto ok = refuse_while_booting(session); !ok) return std::unexpected(ok.error());
  if (auto loaded = load_state_file(running->host, session, session.state_file); !loaded) {
    if (loaded.error().unreadable) {
      return std::unexpected(
          core::CommandError{"INPROC_NO_STATE", "No village snapshot yet: run Boot to village once."});
    }
    return std::unexpected(inproc_failed(std::move(loaded.error().text)));
  }
  // The snapshot was made from the disc alone: a game running the project's
  // sectors reads its chunk again.
  if (session_patches_digest(session)) reenter_after_load(running->host);
  return session_status(inproc);
}

// Two names are easily swapped: inproc_state_load loads a numbered slot, inproc_load_state the
// village snapshot. The bindings after each function follow the order of its parameters past the
// call context.
void register_slot_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  constexpr auto inproc = dispatch::state<InProc>("inproc");
  table.add_async("inproc_states", &inproc_states, dispatch::state<state::AppState>("state"), inproc);
  table.add_async("inproc_state_save", &inproc_state_save, inproc, arg<std::uint8_t>("slot"));
  table.add_async("inproc_state_load", &inproc_state_load, inproc, arg<std::uint8_t>("slot"));
  table.add_async("inproc_load_state", &inproc_load_state, inproc);
}

}  // namespace tw::editor::commands
