#pragma once
// Pushing the project's files into the disc the attached emulator runs: each
// file, as the project has it, overwrites the sectors of its place on that
// disc inside the emulator (never an image on the user's disk), and the game
// can be made to walk into its chunk again so it reads them at once. A file
// that can't be pushed this way (the boot executable, one that grew past its
// place, one past the end of the emulator's image) is skipped with a reason.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editor/redux/client.hpp"
#include "editor/redux/live.hpp"
#include "editor/redux/records.hpp"
#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/release/release.hpp"

namespace tw::editor::state {
class AppState;
}

namespace tw::editor::redux {

struct PushedFile {
  std::string id;
  std::uint32_t lba = 0;
  std::uint32_t sectors = 0;
  bool staged = false;
  friend bool operator==(const PushedFile&, const PushedFile&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using S = PushedFile;
    return record<S>("PushedFile", field("id", &S::id), field("lba", &S::lba), field("sectors", &S::sectors),
                     field("staged", &S::staged));
  }
};

struct SkippedFile {
  std::string id;
  std::string code;
  std::string reason;
  friend bool operator==(const SkippedFile&, const SkippedFile&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using S = SkippedFile;
    return record<S>("SkippedFile", field("id", &S::id), field("code", &S::code), field("reason", &S::reason));
  }
};

struct PushReport {
  std::vector<PushedFile> pushed;
  std::vector<SkippedFile> skipped;
  std::optional<std::uint32_t> reloaded;
  std::uint64_t ms = 0;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using S = PushReport;
    return record<S>("PushReport", field("pushed", &S::pushed), field("skipped", &S::skipped),
                     field("reloaded", &S::reloaded), field("ms", &S::ms));
  }
};

// A file ready to send: its place and its bytes padded with zeros to fill it.
struct PushItem {
  PushedFile file;
  core::Bytes bytes;  // file.sectors * 2048
};

struct PushPlan {
  std::vector<PushItem> items;
  std::vector<SkippedFile> skipped;
  Port port = 0;
  bool reload = false;
  core::release::ReleaseId release = core::release::ReleaseId::Usa;
};

// Every file read and padded before anything is sent (NO_DISC,
// EMU_NOT_CONNECTED, TABLE_UNKNOWN_ENTRY, a read's own error).
core::CommandResult<PushPlan> plan_push(state::AppState& app, EmuConnection& connection,
                                        const std::vector<std::string>& ids, bool reload);

// The game check, the files past the end of the emulator's image skipped,
// the others sent in order, then the reload (EMU_UNREACHABLE,
// EMU_WRONG_DISC, EMU_RELOAD_TIMEOUT).
core::CommandResult<PushReport> send_push(const PushPlan& plan, const LiveWaits& waits = {});

}  // namespace tw::editor::redux
