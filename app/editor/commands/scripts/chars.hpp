#pragma once
// The character commands: the characters other packs offer, what a pack of
// the project has brought and freed, and bringing, freeing and taking out
// characters. Every change holds the edit lock from its first read to its one
// staging, and its reply is read from the rebuilt bytes before they are
// staged.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editor/dispatch/command_table.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/edit/character/footprint.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/project/documents.hpp"

namespace tw::editor::commands {

// The largest pack the game loads: 98 sectors.
inline constexpr std::uint32_t kPackCapBytes = 0x31000;

struct CharacterSource {
  std::uint32_t pack = 0;
  std::uint32_t slot = 0;
  std::optional<std::string> name;
  std::uint32_t bytes = 0;  // model and pose block
  bool posed = false;
  bool portable = false;
  std::uint32_t built = 0;  // the model's build size; 4294967295 when it doesn't parse

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using S = CharacterSource;
    return record<S>("CharacterSource", field("pack", &S::pack), field("slot", &S::slot), field("name", &S::name),
                     field("bytes", &S::bytes), field("posed", &S::posed), field("portable", &S::portable),
                     field("built", &S::built));
  }
  friend bool operator==(const CharacterSource&, const CharacterSource&) = default;
};

struct AddedCharacterRow {
  std::uint32_t index = 0;
  std::string label;
  std::uint32_t bytes = 0;
  bool posed = false;
  bool portable = false;
  std::uint32_t users = 0;  // added actors wearing it

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = AddedCharacterRow;
    return record<R>("AddedCharacterRow", field("index", &R::index), field("label", &R::label),
                     field("bytes", &R::bytes), field("posed", &R::posed), field("portable", &R::portable),
                     field("users", &R::users));
  }
  friend bool operator==(const AddedCharacterRow&, const AddedCharacterRow&) = default;
};

struct CharacterBlockSet {
  std::vector<std::uint8_t> models;
  std::vector<std::uint8_t> poses;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<CharacterBlockSet>("CharacterBlockSet", field("models", &CharacterBlockSet::models),
                                     field("poses", &CharacterBlockSet::poses));
  }
  friend bool operator==(const CharacterBlockSet&, const CharacterBlockSet&) = default;
};

struct PackCharactersState {
  std::uint32_t pack = 0;
  std::vector<AddedCharacterRow> characters;
  std::uint32_t used_bytes = 0;
  std::uint32_t cap_bytes = kPackCapBytes;
  CharacterBlockSet freeable;
  std::uint32_t freeable_bytes = 0;
  CharacterBlockSet freed;
  std::uint32_t freed_bytes = 0;
  std::uint32_t model_room = 0;
  std::uint32_t pose_room = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using S = PackCharactersState;
    return record<S>("PackCharactersState", field("pack", &S::pack), field("characters", &S::characters),
                     field("usedBytes", &S::used_bytes), field("capBytes", &S::cap_bytes),
                     field("freeable", &S::freeable), field("freeableBytes", &S::freeable_bytes),
                     field("freed", &S::freed), field("freedBytes", &S::freed_bytes),
                     field("modelRoom", &S::model_room), field("poseRoom", &S::pose_room));
  }
  friend bool operator==(const PackCharactersState&, const PackCharactersState&) = default;
};

struct CharacterEditResult {
  std::optional<core::project::ProjectSummary> project;  // null when nothing was staged
  std::optional<std::uint32_t> index;                    // the brought character
  PackCharactersState state;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = CharacterEditResult;
    return record<R>("CharacterEditResult", field("project", &R::project), field("index", &R::index),
                     field("state", &R::state));
  }
};

// The image rectangles of sys/2 and sys/7, each read staged copy first.
core::CommandResult<std::vector<core::edit::character::VramRect>> read_system_vram_rects(
    state::AppState& app, const core::fs::OpenDisc& disc);
// The state of `bytes` as pack N of the project.
core::CommandResult<PackCharactersState> pack_characters_state(state::AppState& app, const core::fs::OpenDisc& disc,
                                                              std::uint32_t pack, core::ByteSpan bytes);

core::CommandResult<std::vector<CharacterSource>> chars_sources(state::AppState& app);
core::CommandResult<PackCharactersState> chars_state(state::AppState& app, std::uint32_t pack);
core::CommandResult<CharacterEditResult> chars_bring(state::AppState& app, std::uint32_t pack, std::uint32_t source,
                                                     std::uint32_t slot, bool free);
// A character file's textures are painted into sys/7 or sys/2 in memory
// first; the pack and the painted files are then staged in one write.
core::CommandResult<CharacterEditResult> chars_bring_file(state::AppState& app, std::uint32_t pack,
                                                          const std::string& path, bool free);
core::CommandResult<CharacterEditResult> chars_free(state::AppState& app, std::uint32_t pack, bool on);
core::CommandResult<CharacterEditResult> chars_remove(state::AppState& app, std::uint32_t pack, std::uint32_t index);

void register_chars_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
