// Tool arguments are whatever an agent sends: reading them into a record and
// summarising a call must take any JSON value.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <fmt/format.h>

#include "editor/mcp/call.hpp"
#include "editor/mcp/catalogue.hpp"
#include "editor/mcp/replies.hpp"
#include "editor/mcp/show_tool.hpp"
#include "editor/mcp/tool_args.hpp"

namespace {

struct Args {
  std::string id;
  std::optional<std::int64_t> index;
  std::optional<bool> dry_run;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Args>("Args", field("id", &Args::id), field("index", &Args::index), field("dryRun", &Args::dry_run));
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tw::editor::mcp;
  auto value = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!value) return 0;
  auto args = read_arguments<Args>(*value);
  if (!args && args.error().code != "BAD_ARGUMENTS") __builtin_trap();
  // The records of the enemy and game table tools, and the merge of given fields.
  const auto refused_plainly = [](const auto& read) { return read || read.error().code == "BAD_ARGUMENTS"; };
  if (!refused_plainly(read_arguments<ListEnemiesArgs>(*value))) __builtin_trap();
  if (!refused_plainly(read_arguments<GetEnemyArgs>(*value))) __builtin_trap();
  if (!refused_plainly(read_arguments<GetGameDataArgs>(*value))) __builtin_trap();
  if (auto e = read_arguments<EditEnemyArgs>(*value); !refused_plainly(e)) __builtin_trap();
  // The records of the story and script tools.
  if (!refused_plainly(read_arguments<GetStoryArgs>(*value))) __builtin_trap();
  if (!refused_plainly(read_arguments<GetPageArgs>(*value))) __builtin_trap();
  if (auto uses = read_arguments<StoryUsesArgs>(*value); uses) {
    (void)json_number_or_hex(uses->id);
  } else if (uses.error().code != "BAD_ARGUMENTS") {
    __builtin_trap();
  }
  if (auto found = read_arguments<FindFlagsArgs>(*value); found && found->flag) {
    (void)json_number_or_hex(*found->flag);
  } else if (!refused_plainly(found)) {
    __builtin_trap();
  }
  if (!refused_plainly(read_arguments<ScriptArgs>(*value))) __builtin_trap();
  // The records of the pack and dialogue tools; each line's offset reads as
  // json_number_or_hex reads it.
  if (!refused_plainly(read_arguments<GetPackArgs>(*value))) __builtin_trap();
  if (!refused_plainly(read_arguments<GetDialogueArgs>(*value))) __builtin_trap();
  if (auto lines = read_arguments<EditDialogueArgs>(*value); lines) {
    for (const DialogueLineArg& line : lines->lines) (void)json_number_or_hex(line.offset);
  } else if (lines.error().code != "BAD_ARGUMENTS") {
    __builtin_trap();
  }
  if (auto e = read_arguments<EditGameDataArgs>(*value); e) {
    if (auto given = object_argument(e->fields, "fields"); given) {
      // Merged over itself: every key is known, and the record comes back whole.
      auto same = apply_given_fields(*given, *given);
      if (!same || !(*same == *given)) __builtin_trap();
      (void)apply_given_fields(json::Object{}, *given);
    }
  } else if (e.error().code != "BAD_ARGUMENTS") {
    __builtin_trap();
  }
  // Every record of the media, build, play, emulator, house and show tools:
  // a record read comes back the same from its own compact text.
  const auto round_trips = [&]<class T>(std::type_identity<T>) {
    auto read = read_arguments<T>(*value);
    if (!read) {
      if (read.error().code != "BAD_ARGUMENTS" || read.error().message.empty()) __builtin_trap();
      return;
    }
    auto again = json::from_text<T>(json::to_text(*read));
    if (!again || !(*again == *read)) __builtin_trap();
  };
  round_trips(std::type_identity<GetDesignArgs>{});
  round_trips(std::type_identity<CheckDesignArgs>{});
  round_trips(std::type_identity<SaveDesignArgs>{});
  round_trips(std::type_identity<WalkDesignArgs>{});
  round_trips(std::type_identity<PlaceDesignArgs>{});
  round_trips(std::type_identity<PlayPressArgs>{});
  round_trips(std::type_identity<PlayStartArgs>{});
  round_trips(std::type_identity<PlaySyncArgs>{});
  round_trips(std::type_identity<WarpArgs>{});
  round_trips(std::type_identity<BuildImageArgs>{});
  round_trips(std::type_identity<EmulatorConnectArgs>{});
  round_trips(std::type_identity<EmulatorLaunchArgs>{});
  round_trips(std::type_identity<EmulatorLoadBaseStateArgs>{});
  round_trips(std::type_identity<EmulatorPushArgs>{});
  round_trips(std::type_identity<StreamMusicArgs>{});
  round_trips(std::type_identity<RemoveMusicArgs>{});
  round_trips(std::type_identity<AddSoundArgs>{});
  round_trips(std::type_identity<RemoveSoundArgs>{});
  round_trips(std::type_identity<ShowArgs>{});
  // A route is "/p/" and a path; its query holds only encoded values, so an
  // argument never adds a key or cuts the route.
  if (auto show = read_arguments<ShowArgs>(*value)) {
    auto route = show_route(*show);
    if (route) {
      if (!route->starts_with("/p/") || route->find('#') != std::string::npos) __builtin_trap();
      const auto query = route->find('?');
      if (query != std::string::npos) {
        std::size_t keys = 1;
        for (char c : route->substr(query)) keys += c == '&';
        if (keys > 3 || route->find_first_of(" \"\n", query) != std::string::npos) __builtin_trap();
      }
    } else if (route.error().code != "BAD_ARGUMENTS") {
      __builtin_trap();
    }
  }
  if (const json::Array* items = value->as_array()) {
    for (const json::Value& item : *items) (void)json_number_or_hex(item);
  }
  // A number read from any value reads the same from its decimal JSON number
  // and from its "0x" text.
  if (const auto n = json_number_or_hex(*value)) {
    if (json_number_or_hex(json::Value(*n)) != n) __builtin_trap();
    if (json_number_or_hex(json::Value(fmt::format("0x{:X}", *n))) != n) __builtin_trap();
  }
  for (const McpTool& tool : tool_catalogue()) (void)tool_summary(tool.name, *value, *value);
  (void)percent_encode(json::to_text(*value));
  return 0;
}
