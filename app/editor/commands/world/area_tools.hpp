#pragma once
// The agents' area tools over the world editor's bodies:
//
//   list_areas    which pack serves which chunk in a story state, with the
//                 places' names, and the project's new areas
//   get_area      one chunk's roster (its actors only) and its triggers
//   new_area      a new chunk past the end of the disc, a copy or flat ground
//   link_door     a checked pair of doors between two places
//   remove_door   an added door taken out, with the door back unless told not to
//   add_actor     a copy of an actor standing on a walk cell of a chunk
//   remove_actor  an added actor taken out again
//
// Each runs the page command's body, which holds the project's edit lock
// from its first read to its one staging, and answers the body's values with
// the project summary under `project`.
// Handed to the agent server by register_area_tools at startup.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editor/mcp/catalogue.hpp"
#include "tw-core/edit/area/area_requests.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::editor::commands {

struct ListAreasArgs {
  std::optional<std::string> query;
  std::optional<std::uint32_t> pack;
  std::optional<std::vector<std::uint16_t>> flags;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ListAreasArgs>("ListAreasArgs", field("query", &ListAreasArgs::query),
                                 field("pack", &ListAreasArgs::pack), field("flags", &ListAreasArgs::flags));
  }
  friend bool operator==(const ListAreasArgs&, const ListAreasArgs&) = default;
};

struct GetAreaArgs {
  std::uint32_t chunk = 0;
  std::optional<std::vector<std::uint16_t>> flags;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<GetAreaArgs>("GetAreaArgs", field("chunk", &GetAreaArgs::chunk), field("flags", &GetAreaArgs::flags));
  }
  friend bool operator==(const GetAreaArgs&, const GetAreaArgs&) = default;
};

struct NewAreaArgs {
  std::optional<std::uint32_t> from;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<NewAreaArgs>("NewAreaArgs", field("from", &NewAreaArgs::from));
  }
  friend bool operator==(const NewAreaArgs&, const NewAreaArgs&) = default;
};

struct LinkDoorArgs {
  core::edit::DoorEnd from;
  core::edit::DoorEnd to;
  std::optional<std::vector<std::uint16_t>> flags;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<LinkDoorArgs>("LinkDoorArgs", field("from", &LinkDoorArgs::from), field("to", &LinkDoorArgs::to),
                                field("flags", &LinkDoorArgs::flags));
  }
  friend bool operator==(const LinkDoorArgs&, const LinkDoorArgs&) = default;
};

// `partner` absent or null: the door back goes too.
struct RemoveDoorArgs {
  std::uint32_t pack = 0;
  std::uint32_t index = 0;
  std::optional<bool> partner;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<RemoveDoorArgs>("RemoveDoorArgs", field("pack", &RemoveDoorArgs::pack),
                                  field("index", &RemoveDoorArgs::index), field("partner", &RemoveDoorArgs::partner));
  }
  friend bool operator==(const RemoveDoorArgs&, const RemoveDoorArgs&) = default;
};

// `dir` absent or null faces the actor 0.
struct AddActorArgs {
  std::uint32_t chunk = 0;
  std::uint32_t from = 0;
  std::uint32_t col = 0;
  std::uint32_t row = 0;
  std::optional<std::uint16_t> dir;
  std::optional<std::vector<std::uint16_t>> flags;
  std::optional<std::uint16_t> character;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<AddActorArgs>("AddActorArgs", field("chunk", &AddActorArgs::chunk),
                                field("from", &AddActorArgs::from), field("col", &AddActorArgs::col),
                                field("row", &AddActorArgs::row), field("dir", &AddActorArgs::dir),
                                field("flags", &AddActorArgs::flags), field("character", &AddActorArgs::character));
  }
  friend bool operator==(const AddActorArgs&, const AddActorArgs&) = default;
};

struct RemoveActorArgs {
  std::uint32_t pack = 0;
  std::uint32_t slot = 0;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<RemoveActorArgs>("RemoveActorArgs", field("pack", &RemoveActorArgs::pack),
                                   field("slot", &RemoveActorArgs::slot));
  }
  friend bool operator==(const RemoveActorArgs&, const RemoveActorArgs&) = default;
};

core::CommandResult<mcp::ToolOutput> list_areas_tool(dispatch::App& app, const core::json::Value& arguments);
core::CommandResult<mcp::ToolOutput> get_area_tool(dispatch::App& app, const core::json::Value& arguments);
core::CommandResult<mcp::ToolOutput> new_area_tool(dispatch::App& app, const core::json::Value& arguments);
core::CommandResult<mcp::ToolOutput> link_door_tool(dispatch::App& app, const core::json::Value& arguments);
core::CommandResult<mcp::ToolOutput> remove_door_tool(dispatch::App& app, const core::json::Value& arguments);
core::CommandResult<mcp::ToolOutput> add_actor_tool(dispatch::App& app, const core::json::Value& arguments);
core::CommandResult<mcp::ToolOutput> remove_actor_tool(dispatch::App& app, const core::json::Value& arguments);

void register_area_tools();

}  // namespace tw::editor::commands
