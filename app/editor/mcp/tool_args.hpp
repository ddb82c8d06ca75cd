#pragma once
// The argument records of the agents' tools that take more than a plain
// object of strings: read from the parsed JSON value of a call's arguments,
// as an object by its keys or as an array of the values in declaration
// order (null standing for an absent value). An optional key reads as absent
// when missing or null; a required one refuses both. In the array form every
// value must be present, except a trailing `camera` or `leave` (false).
// A reading failure is the tool's "BAD_ARGUMENTS" with the reader's words.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/error/core_error.hpp"
#include "tw-core/house/design.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/json/value.hpp"

namespace tw::editor::mcp {

using tw::core::house::HouseDesign;

// What the reader's messages call the record of every tool of the media,
// build, play, emulator and house set ("invalid length 1, expected struct A
// with 2 elements"); show_in_app's record keeps its own name, ShowArgs.
inline constexpr std::string_view kToolArgsName = "A";

// A number an agent may write as a JSON number (a whole number below 2^32),
// a hexadecimal or decimal string, or a text id ("npc/7@07A8": the part after
// the last "@"). A string is trimmed; "0x…" and any string with a letter are
// hexadecimal, and so is one of exactly four characters starting with "0"
// ("0400" is 0x400); others are decimal; one leading "+" is allowed. None
// when the value doesn't read.
std::optional<std::uint32_t> json_number_or_hex(const tw::core::json::Value& value);

// get_design: neither is refused by the tool ("Give a design's id or a preset.").
struct GetDesignArgs {
  std::optional<std::string> id;
  std::optional<std::string> preset;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<GetDesignArgs>(kToolArgsName, field("id", &GetDesignArgs::id),
                                 field("preset", &GetDesignArgs::preset));
  }
  friend bool operator==(const GetDesignArgs&, const GetDesignArgs&) = default;
};

// check_design: `camera` also tests the field camera's sight of the Knight.
struct CheckDesignArgs {
  HouseDesign design;
  bool camera = false;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<CheckDesignArgs>(kToolArgsName, field("design", &CheckDesignArgs::design),
                                   field("camera", &CheckDesignArgs::camera, defaulted));
  }
  friend bool operator==(const CheckDesignArgs&, const CheckDesignArgs&) = default;
};

// save_design: `id` names the saved design to replace; none saves a new one.
struct SaveDesignArgs {
  std::optional<std::string> id;
  HouseDesign design;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<SaveDesignArgs>(kToolArgsName, field("id", &SaveDesignArgs::id),
                                  field("design", &SaveDesignArgs::design));
  }
  friend bool operator==(const SaveDesignArgs&, const SaveDesignArgs&) = default;
};

// walk_design: unless `leave`, the tool wants `id` or `design`
// ("Give a design's id or the design.").
struct WalkDesignArgs {
  std::optional<std::string> id;
  std::optional<HouseDesign> design;
  bool leave = false;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<WalkDesignArgs>(kToolArgsName, field("id", &WalkDesignArgs::id),
                                  field("design", &WalkDesignArgs::design),
                                  field("leave", &WalkDesignArgs::leave, defaulted));
  }
  friend bool operator==(const WalkDesignArgs&, const WalkDesignArgs&) = default;
};

// place_design: `col` and `row` name the walk cell of the footprint's corner
// (the chunk's middle when absent); `rot` counts quarter turns.
struct PlaceDesignArgs {
  std::string id;
  std::uint32_t chunk = 0;
  std::optional<std::uint8_t> col;
  std::optional<std::uint8_t> row;
  std::optional<std::uint8_t> rot;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<PlaceDesignArgs>(kToolArgsName, field("id", &PlaceDesignArgs::id),
                                   field("chunk", &PlaceDesignArgs::chunk), field("col", &PlaceDesignArgs::col),
                                   field("row", &PlaceDesignArgs::row), field("rot", &PlaceDesignArgs::rot));
  }
  friend bool operator==(const PlaceDesignArgs&, const PlaceDesignArgs&) = default;
};

struct PlayPressArgs {
  std::vector<std::string> buttons;
  std::optional<std::uint32_t> frames;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<PlayPressArgs>(kToolArgsName, field("buttons", &PlayPressArgs::buttons),
                                 field("frames", &PlayPressArgs::frames));
  }
  friend bool operator==(const PlayPressArgs&, const PlayPressArgs&) = default;
};

struct PlayStartArgs {
  std::optional<std::uint32_t> build;
  std::optional<bool> village;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<PlayStartArgs>(kToolArgsName, field("build", &PlayStartArgs::build),
                                 field("village", &PlayStartArgs::village));
  }
  friend bool operator==(const PlayStartArgs&, const PlayStartArgs&) = default;
};

struct PlaySyncArgs {
  std::optional<bool> reload;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<PlaySyncArgs>(kToolArgsName, field("reload", &PlaySyncArgs::reload));
  }
  friend bool operator==(const PlaySyncArgs&, const PlaySyncArgs&) = default;
};

// play_warp and emulator_warp; the tools refuse one of x and z without the
// other ("Give both x and z, or neither.").
struct WarpArgs {
  std::uint32_t chunk = 0;
  std::optional<std::int16_t> x;
  std::optional<std::int16_t> z;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<WarpArgs>(kToolArgsName, field("chunk", &WarpArgs::chunk), field("x", &WarpArgs::x),
                            field("z", &WarpArgs::z));
  }
  friend bool operator==(const WarpArgs&, const WarpArgs&) = default;
};

struct BuildImageArgs {
  std::optional<std::string> name;
  std::optional<bool> bps;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<BuildImageArgs>(kToolArgsName, field("name", &BuildImageArgs::name),
                                  field("bps", &BuildImageArgs::bps));
  }
  friend bool operator==(const BuildImageArgs&, const BuildImageArgs&) = default;
};

struct EmulatorConnectArgs {
  std::uint16_t port = 0;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<EmulatorConnectArgs>(kToolArgsName, field("port", &EmulatorConnectArgs::port));
  }
  friend bool operator==(const EmulatorConnectArgs&, const EmulatorConnectArgs&) = default;
};

struct EmulatorLaunchArgs {
  std::optional<std::uint32_t> build;
  std::optional<bool> boot_state;
  std::optional<bool> headless;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<EmulatorLaunchArgs>(kToolArgsName, field("build", &EmulatorLaunchArgs::build),
                                      field("bootState", &EmulatorLaunchArgs::boot_state),
                                      field("headless", &EmulatorLaunchArgs::headless));
  }
  friend bool operator==(const EmulatorLaunchArgs&, const EmulatorLaunchArgs&) = default;
};

struct EmulatorLoadBaseStateArgs {
  std::optional<bool> force;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<EmulatorLoadBaseStateArgs>(kToolArgsName,
                                             field("force", &EmulatorLoadBaseStateArgs::force));
  }
  friend bool operator==(const EmulatorLoadBaseStateArgs&, const EmulatorLoadBaseStateArgs&) = default;
};

struct EmulatorPushArgs {
  std::optional<std::vector<std::string>> ids;
  std::optional<bool> reload;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<EmulatorPushArgs>(kToolArgsName, field("ids", &EmulatorPushArgs::ids),
                                    field("reload", &EmulatorPushArgs::reload));
  }
  friend bool operator==(const EmulatorPushArgs&, const EmulatorPushArgs&) = default;
};

// stream_music: `loopFrom` missing reads as 0; null means the song plays once.
struct StreamMusicArgs {
  std::uint8_t bgm = 0;
  std::uint8_t cue = 0;
  std::string path;
  std::optional<std::uint32_t> rate;
  std::optional<bool> stereo;
  std::optional<double> loop_from = 0.0;
  std::optional<float> volume;
  std::optional<bool> dry_run;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<StreamMusicArgs>(kToolArgsName, field("bgm", &StreamMusicArgs::bgm), field("cue", &StreamMusicArgs::cue),
        field("path", &StreamMusicArgs::path), field("rate", &StreamMusicArgs::rate),
        field("stereo", &StreamMusicArgs::stereo), field("loopFrom", &StreamMusicArgs::loop_from, defaulted),
        field("volume", &StreamMusicArgs::volume), field("dryRun", &StreamMusicArgs::dry_run));
  }
  friend bool operator==(const StreamMusicArgs&, const StreamMusicArgs&) = default;
};

struct RemoveMusicArgs {
  std::uint8_t bgm = 0;
  std::uint8_t cue = 0;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<RemoveMusicArgs>(kToolArgsName, field("bgm", &RemoveMusicArgs::bgm),
                                   field("cue", &RemoveMusicArgs::cue));
  }
  friend bool operator==(const RemoveMusicArgs&, const RemoveMusicArgs&) = default;
};

struct AddSoundArgs {
  std::string bank;
  std::string path;
  std::optional<std::string> name;
  std::optional<std::uint32_t> rate;
  std::optional<float> volume;
  std::optional<bool> loop;
  std::optional<bool> dry_run;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<AddSoundArgs>(kToolArgsName, field("bank", &AddSoundArgs::bank),
                                field("path", &AddSoundArgs::path), field("name", &AddSoundArgs::name),
                                field("rate", &AddSoundArgs::rate), field("volume", &AddSoundArgs::volume),
                                field("loop", &AddSoundArgs::loop), field("dryRun", &AddSoundArgs::dry_run));
  }
  friend bool operator==(const AddSoundArgs&, const AddSoundArgs&) = default;
};

struct RemoveSoundArgs {
  std::string bank;
  std::uint8_t cue = 0;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<RemoveSoundArgs>(kToolArgsName, field("bank", &RemoveSoundArgs::bank),
                                   field("cue", &RemoveSoundArgs::cue));
  }
  friend bool operator==(const RemoveSoundArgs&, const RemoveSoundArgs&) = default;
};

struct GetPackArgs {
  std::uint16_t pack = 0;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<GetPackArgs>("GetPackArgs", field("pack", &GetPackArgs::pack));
  }
  friend bool operator==(const GetPackArgs&, const GetPackArgs&) = default;
};

struct GetEnemyArgs {
  std::uint16_t index = 0;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<GetEnemyArgs>("GetEnemyArgs", field("index", &GetEnemyArgs::index));
  }
  friend bool operator==(const GetEnemyArgs&, const GetEnemyArgs&) = default;
};

struct ListEnemiesArgs {
  std::optional<std::string> query;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ListEnemiesArgs>("ListEnemiesArgs", field("query", &ListEnemiesArgs::query));
  }
  friend bool operator==(const ListEnemiesArgs&, const ListEnemiesArgs&) = default;
};

// edit_enemy: `fields` holds only the keys to change; the tool refuses one
// that is not an object (object_argument).
struct EditEnemyArgs {
  std::uint16_t index = 0;
  tw::core::json::Value fields;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<EditEnemyArgs>("EditEnemyArgs", field("index", &EditEnemyArgs::index),
                                 field("fields", &EditEnemyArgs::fields));
  }
  friend bool operator==(const EditEnemyArgs&, const EditEnemyArgs&) = default;
};

// The game tables of the two data tools, in one list: get_game_data reads
// a whole table by its plural name, edit_game_data changes one record of a
// record table by its singular name, and each record table is read within
// one whole table. The catalogue's enums and both tools' refusals come from
// here. The record tables are those of the table edit (core::edit::Edit)
// but "behaviour", which the agents' tool leaves to the Game Data page.
inline constexpr std::array<std::string_view, 5> kGameDataTables = {"items", "toys", "shops", "encounters",
                                                                    "growth"};
inline constexpr std::array<std::string_view, 10> kGameRecordTables = {
    "item", "drop", "shop", "toy", "abilities", "species", "zone", "story", "scripted", "template"};
// The whole table each record table is read within, in kGameRecordTables' order.
inline constexpr std::array<std::string_view, 10> kGameRecordTablesWithin = {
    "items", "items", "shops", "toys", "toys", "encounters", "encounters", "encounters", "encounters", "growth"};

// BAD_ARGUMENTS for a table get_game_data doesn't read: "No table “item”:
// items, toys, shops, encounters or growth (item records are read within
// items)." (the part in brackets for a record table's name).
core::CommandError unknown_game_data_table(std::string_view name);
// BAD_ARGUMENTS for a table edit_game_data doesn't edit: "No table “items”
// to edit: item, drop, …, scripted or template (items holds item and drop
// records)." (the part in brackets for a whole table's name).
core::CommandError unknown_game_record_table(std::string_view name);
// The given `fields` of an edit that names none change nothing:
// NOTHING_TO_CHANGE "Nothing was changed: fields is empty. Give the fields to
// change: a, b, c." (the record's keys in byte order).
std::optional<core::CommandError> empty_fields_refusal(const tw::core::json::Object& current,
                                                       const tw::core::json::Object& given);

// get_game_data: `table` is any string here (the tool refuses one it doesn't know).
struct GetGameDataArgs {
  std::string table;
  std::optional<std::string> query;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<GetGameDataArgs>("GetGameDataArgs", field("table", &GetGameDataArgs::table),
                                   field("query", &GetGameDataArgs::query));
  }
  friend bool operator==(const GetGameDataArgs&, const GetGameDataArgs&) = default;
};

struct EditGameDataArgs {
  std::string table;
  std::uint64_t index = 0;
  tw::core::json::Value fields;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<EditGameDataArgs>("EditGameDataArgs", field("table", &EditGameDataArgs::table),
                                    field("index", &EditGameDataArgs::index),
                                    field("fields", &EditGameDataArgs::fields));
  }
  friend bool operator==(const EditGameDataArgs&, const EditGameDataArgs&) = default;
};

// get_story: `links` entries are checked by the tool, after the story is read.
struct GetStoryArgs {
  std::optional<std::string> place;
  std::optional<bool> spots;
  std::optional<std::vector<std::string>> links;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<GetStoryArgs>("GetStoryArgs", field("place", &GetStoryArgs::place),
                                field("spots", &GetStoryArgs::spots), field("links", &GetStoryArgs::links));
  }
};

struct GetPageArgs {
  std::string id;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<GetPageArgs>("GetPageArgs", field("id", &GetPageArgs::id));
  }
};

// `id` is any JSON value: read as a number or hexadecimal text after the
// record, so that its refusal quotes the value given.
struct StoryUsesArgs {
  std::string kind;
  tw::core::json::Value id;
  std::optional<std::uint16_t> pack;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<StoryUsesArgs>("StoryUsesArgs", field("kind", &StoryUsesArgs::kind),
                                 field("id", &StoryUsesArgs::id), field("pack", &StoryUsesArgs::pack));
  }
};

struct FindFlagsArgs {
  std::optional<std::string> query;
  std::optional<tw::core::json::Value> flag;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<FindFlagsArgs>("FindFlagsArgs", field("query", &FindFlagsArgs::query),
                                 field("flag", &FindFlagsArgs::flag));
  }
};

// get_script, check_script and edit_script (get_script reads no `dsl`); the
// array form may leave `dsl` off.
struct ScriptArgs {
  std::uint16_t pack = 0;
  std::uint32_t actor = 0;
  std::optional<std::string> dsl;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ScriptArgs>("ScriptArgs", field("pack", &ScriptArgs::pack), field("actor", &ScriptArgs::actor),
                              field("dsl", &ScriptArgs::dsl, defaulted));
  }
};

struct GetDialogueArgs {
  std::uint16_t pack = 0;
  std::optional<std::string> query;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<GetDialogueArgs>("GetDialogueArgs", field("pack", &GetDialogueArgs::pack),
                                   field("query", &GetDialogueArgs::query));
  }
};

// One line of edit_dialogue. `offset` is any JSON value: read as a number or
// hexadecimal text after the record, so that its refusal quotes the value
// given. A null `text` puts the line back to retail; the call must give the
// key (the tool's schema requires it, and calls are checked against it).
struct DialogueLineArg {
  tw::core::json::Value offset;
  std::optional<std::string> text;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<DialogueLineArg>("Line", field("offset", &DialogueLineArg::offset),
                                   field("text", &DialogueLineArg::text));
  }
};

struct EditDialogueArgs {
  std::uint16_t pack = 0;
  std::vector<DialogueLineArg> lines;
  std::optional<bool> dry_run;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<EditDialogueArgs>("EditDialogueArgs", field("pack", &EditDialogueArgs::pack),
                                    field("lines", &EditDialogueArgs::lines),
                                    field("dryRun", &EditDialogueArgs::dry_run));
  }
};

// The argument `name` as an object, or BAD_ARGUMENTS in the reader's words.
core::CommandResult<tw::core::json::Object> object_argument(const tw::core::json::Value& value, std::string_view name);

// `current` with each member of `given` put in whole (a nested object or
// array replaces, never merges). A key `current` doesn't have is refused:
// BAD_ARGUMENTS "Unknown field “key”. Fields: a, b, c." (the record's keys in
// byte order). Values are not examined: the typed reader that follows does.
core::CommandResult<tw::core::json::Object> apply_given_fields(const tw::core::json::Object& current,
                                                                const tw::core::json::Object& given);

// show_in_app. `screen` is any string here (the tool refuses one it doesn't
// know); `offset`, `flag` and `at` hold whatever JSON value they were given.
struct ShowArgs {
  std::string screen;
  std::optional<std::string> id;
  std::optional<std::uint32_t> index;
  std::optional<std::uint32_t> pack;
  std::optional<tw::core::json::Value> offset;
  std::optional<std::uint32_t> chunk;
  std::optional<std::uint32_t> actor;
  std::optional<tw::core::json::Value> flag;
  std::optional<std::string> page;
  std::optional<tw::core::json::Value> at;
  std::optional<std::string> place;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ShowArgs>("ShowArgs", field("screen", &ShowArgs::screen), field("id", &ShowArgs::id),
                            field("index", &ShowArgs::index), field("pack", &ShowArgs::pack),
                            field("offset", &ShowArgs::offset), field("chunk", &ShowArgs::chunk),
                            field("actor", &ShowArgs::actor), field("flag", &ShowArgs::flag),
                            field("page", &ShowArgs::page), field("at", &ShowArgs::at),
                            field("place", &ShowArgs::place));
  }
  friend bool operator==(const ShowArgs&, const ShowArgs&) = default;
};

}  // namespace tw::editor::mcp
