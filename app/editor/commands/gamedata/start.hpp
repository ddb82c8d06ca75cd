#pragma once
// What a new game begins with on a Brimvale base: the starting levels of the
// Knight and the Baby (their party template rows in the executable) and the
// start card written at the head of the starter scene's program.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editor/commands/gamedata/gamedata.hpp"
#include "editor/dispatch/command_table.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/project/project.hpp"

namespace tw::editor::commands {

struct StartMember {
  std::string name;
  std::uint16_t level = 0;
  std::uint16_t hp = 0;  // the row's maximum HP
  std::uint16_t pp = 0;  // the row's maximum PP
  std::vector<std::array<std::uint16_t, 2>> levels;  // the base's maximum HP and PP at levels 1 to 99

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using M = StartMember;
    return record<M>("StartMember", field("name", &M::name), field("level", &M::level), field("hp", &M::hp),
                     field("pp", &M::pp), field("levels", &M::levels));
  }
  friend bool operator==(const StartMember&, const StartMember&) = default;
};

struct StartCard {
  bool supported = false;
  std::optional<std::string> reason;
  StartMember knight;
  StartMember baby_member;
  bool baby = false;
  std::optional<std::uint32_t> rubies;
  std::vector<std::uint16_t> items;
  std::vector<std::uint16_t> flags;
  std::uint32_t rubies_now = 100;
  std::optional<std::uint32_t> pack;
  std::optional<std::uint32_t> starter;
  std::uint32_t extra_ops = 0;
  std::vector<std::uint16_t> base_equipped{19, 73, 121, 127};
  std::vector<std::uint16_t> base_key_items{514, 515};
  std::uint32_t item_room = 16;
  std::uint32_t key_room = 18;
  std::uint32_t flag_count = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using C = StartCard;
    return record<C>("StartCard", field("supported", &C::supported), field("reason", &C::reason),
                     field("knight", &C::knight), field("babyMember", &C::baby_member), field("baby", &C::baby),
                     field("rubies", &C::rubies), field("items", &C::items), field("flags", &C::flags),
                     field("rubiesNow", &C::rubies_now), field("pack", &C::pack), field("starter", &C::starter),
                     field("extraOps", &C::extra_ops), field("baseEquipped", &C::base_equipped),
                     field("baseKeyItems", &C::base_key_items), field("itemRoom", &C::item_room),
                     field("keyRoom", &C::key_room), field("flagCount", &C::flag_count));
  }
  friend bool operator==(const StartCard&, const StartCard&) = default;
};

struct StartEdit {
  std::uint16_t level = 1;
  std::uint16_t baby_level = 1;
  bool baby = false;
  std::vector<std::uint16_t> items;
  std::vector<std::uint16_t> flags;
  std::optional<std::uint32_t> rubies;  // none: the card sets no rubies

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using E = StartEdit;
    return record<E>("StartEdit", field("level", &E::level), field("babyLevel", &E::baby_level),
                     field("baby", &E::baby), field("items", &E::items), field("flags", &E::flags),
                     field("rubies", &E::rubies, defaulted));
  }
  friend bool operator==(const StartEdit&, const StartEdit&) = default;
};

struct StartSetReply {
  std::optional<core::project::ProjectSummary> project;  // none when nothing was staged or in a sandbox
  StartCard info;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<StartSetReply>("StartSetReply", field("project", &StartSetReply::project),
                                 field("info", &StartSetReply::info));
  }
  friend bool operator==(const StartSetReply&, const StartSetReply&) = default;
};

// The start card as the project has it (NO_DISC).
core::CommandResult<StartCard> start_get(state::AppState& app, GameDataCache& cache);
// Sets the starting levels and the card under the edit lock, the executable
// and the start pack staged together when they changed; the reply made from
// the new bytes first. Nothing is staged on a refusal.
core::CommandResult<StartSetReply> start_set(state::AppState& app, GameDataCache& cache, const StartEdit& edit);

void register_start_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
