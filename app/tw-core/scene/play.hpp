#pragma once
// Scene play's request and limits: what the page asks for (`PlayRequest`),
// how long a finished text box or a shown menu is held before the preview
// presses confirm (`TextHold`), and the size of the playback document, which
// is measured before anything is recorded so that a crafted pack cannot make
// the editor hold hundreds of megabytes.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/npc/pack_header.hpp"
#include "tw-core/script/actor_info.hpp"
#include "tw-core/scene/scaled_index.hpp"
#include "tw-core/scene/tables.hpp"

namespace tw::core::layout {
struct Layout;
}

namespace tw::core::scene {

// Five minutes at 30 frames a second.
inline constexpr std::uint32_t kPlayFrames = 9000;
// The playback document: its fixed head, each frame's header and each
// actor's record in a frame.
inline constexpr std::uint64_t kPlaybackHead = 12 + 3 + 16;  // magic, version, length; padding; counts
inline constexpr std::uint32_t kPlaybackFrameHeader = 114;
inline constexpr std::uint32_t kPlaybackActorRecord = 12;
inline constexpr std::uint64_t kPlaybackMostBytes = 64ull << 20;

// The texts of the name inserts $A to $E when the request gives none.
inline constexpr std::array<std::string_view, 5> kDefaultNameInserts = {"Knight", "Baby", "Nehani", "K-Knight",
                                                                        "Bonik"};

struct TextHold {
  std::uint32_t base = 20;
  float per_glyph = 1.0f;
};

// The frames a text box of n glyphs is held: base + n × per_glyph through
// scaled_index_value, in 32-bit float arithmetic.
inline ScaledIndex hold_frames(const TextHold& hold) { return {hold.base, hold.per_glyph}; }

struct PlayRequest {
  std::uint32_t pack = 0;
  std::uint32_t slot = 0;
  std::vector<std::uint16_t> flags;
  std::vector<std::uint8_t> answers;
  bool baby = true;
  std::optional<std::int16_t> yaw;
  std::uint32_t hold_base = 20;
  float hold_per_glyph = 1.0f;
  std::optional<std::array<std::string, 5>> names;
  bool infer = true;
  std::vector<std::uint16_t> exclude;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = PlayRequest;
    return record<R>("PlayRequest", field("pack", &R::pack), field("slot", &R::slot), field("flags", &R::flags),
                     field("answers", &R::answers, defaulted), field("baby", &R::baby, defaulted),
                     field("yaw", &R::yaw), field("holdBase", &R::hold_base, defaulted),
                     field("holdPerGlyph", &R::hold_per_glyph, defaulted), field("names", &R::names),
                     field("infer", &R::infer, defaulted), field("exclude", &R::exclude, defaulted));
  }
  friend bool operator==(const PlayRequest&, const PlayRequest&) = default;
};

// The request's name inserts, or the defaults.
std::array<std::string, 5> name_inserts(const PlayRequest& request);
TextHold text_hold(const PlayRequest& request);

// Bytes of a playback document with a report of `report_bytes` and
// `frames` frames of `actors` actors.
std::uint64_t playback_bytes(std::uint64_t report_bytes, std::uint64_t frames, std::uint64_t actors);
// SCENE_TOO_LARGE when such a document would pass 64 MiB; none otherwise.
std::optional<CommandError> playback_size_error(std::uint64_t report_bytes, std::uint64_t frames,
                                                std::uint64_t actors);

// --- One run.

enum class SceneStart : std::uint8_t { Trigger = 0, Talk = 1 };

// What a run is given; the bytes are borrowed for the run.
struct PlaySetup {
  std::vector<std::uint16_t> flags;  // set before the scene starts
  std::vector<std::uint8_t> answers;
  std::array<std::string, 5> names;
  std::shared_ptr<const SceneTables> tables;
  npc::NpcPackHeader header;
  ByteSpan pack;
  ByteSpan chunk_file;
  std::optional<std::int16_t> yaw;
  std::uint32_t slot = 0;  // actor record number
  TextHold hold;
  std::uint32_t frame_limit = kPlayFrames;
  SceneStart start = SceneStart::Talk;
  std::int16_t x = 0, z = 0;  // the trigger spot
  std::uint16_t chunk = 0;
  bool baby = true;
};

struct PlayActor {
  std::uint32_t slot = 0;
  std::uint32_t record_number = 0;
  bool party = false;
  std::string name;
  bool model = false;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = PlayActor;
    return record<R>("PlayActor", field("slot", &R::slot), field("record", &R::record_number), field("party", &R::party),
                     field("name", &R::name), field("model", &R::model));
  }
  friend bool operator==(const PlayActor&, const PlayActor&) = default;
};

struct PlayEvent {
  std::uint32_t frame = 0;
  std::uint32_t at = 0;
  std::uint8_t op = 0;
  std::string name;
  std::string note;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = PlayEvent;
    return record<R>("PlayEvent", field("frame", &R::frame), field("at", &R::at), field("op", &R::op),
                     field("name", &R::name), field("note", &R::note));
  }
  friend bool operator==(const PlayEvent&, const PlayEvent&) = default;
};

// A sound cue: "sfx" and "bgmFade" carry `id`, "bgmLoad" the music `file`.
struct PlayCue {
  std::uint32_t frame = 0;
  std::string kind;
  std::optional<std::uint16_t> id;
  std::optional<std::uint16_t> file;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = PlayCue;
    return record<R>("PlayCue", field("frame", &R::frame), field("kind", &R::kind), field("id", &R::id, omit_none),
                     field("file", &R::file, omit_none));
  }
  friend bool operator==(const PlayCue&, const PlayCue&) = default;
};

struct PlayChoice {
  std::uint32_t frame = 0;
  std::vector<std::string> entries;
  std::uint8_t answer = 1;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = PlayChoice;
    return record<R>("PlayChoice", field("frame", &R::frame), field("entries", &R::entries),
                     field("answer", &R::answer));
  }
  friend bool operator==(const PlayChoice&, const PlayChoice&) = default;
};

namespace ending {
struct End {
  static constexpr auto json_record() { return json::record<End>("End"); }
  friend bool operator==(const End&, const End&) = default;
};
struct Warp {
  std::uint16_t chunk = 0;
  std::int16_t x = 0, z = 0;
  std::uint16_t facing = 0;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Warp>("Warp", field("chunk", &Warp::chunk), field("x", &Warp::x), field("z", &Warp::z),
                        field("facing", &Warp::facing));
  }
  friend bool operator==(const Warp&, const Warp&) = default;
};
struct Battle {
  std::uint16_t id = 0;
  static constexpr auto json_record() { return json::record<Battle>("Battle", json::field("id", &Battle::id)); }
  friend bool operator==(const Battle&, const Battle&) = default;
};
struct Inn {
  static constexpr auto json_record() { return json::record<Inn>("Inn"); }
  friend bool operator==(const Inn&, const Inn&) = default;
};
struct Mode {
  std::uint16_t task = 0;
  static constexpr auto json_record() { return json::record<Mode>("Mode", json::field("task", &Mode::task)); }
  friend bool operator==(const Mode&, const Mode&) = default;
};
struct Timeout {
  static constexpr auto json_record() { return json::record<Timeout>("Timeout"); }
  friend bool operator==(const Timeout&, const Timeout&) = default;
};
struct Loop {
  std::uint32_t at = 0;
  static constexpr auto json_record() { return json::record<Loop>("Loop", json::field("at", &Loop::at)); }
  friend bool operator==(const Loop&, const Loop&) = default;
};
struct Hang {
  std::uint32_t at = 0;
  static constexpr auto json_record() { return json::record<Hang>("Hang", json::field("at", &Hang::at)); }
  friend bool operator==(const Hang&, const Hang&) = default;
};
}  // namespace ending

struct PlayEnding {
  std::variant<ending::End, ending::Warp, ending::Battle, ending::Inn, ending::Mode, ending::Timeout, ending::Loop,
               ending::Hang>
      value;
  static constexpr auto json_tagged() {
    return json::tagged<PlayEnding>("PlayEnding", "kind", &PlayEnding::value, "end", "warp", "battle", "inn", "mode",
                                    "timeout", "loop", "hang");
  }
  friend bool operator==(const PlayEnding&, const PlayEnding&) = default;
};

struct InferredFlag {
  std::uint16_t flag = 0;
  std::string why;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<InferredFlag>("InferredFlag", field("flag", &InferredFlag::flag), field("why", &InferredFlag::why));
  }
  friend bool operator==(const InferredFlag&, const InferredFlag&) = default;
};

using PlayGlyph = std::array<std::int16_t, 3>;  // x, y, glyph

struct PlayReport {
  std::uint32_t frames = 0;
  std::uint16_t chunk = 0;
  std::uint32_t slot = 0;
  std::uint32_t script = 0;
  std::vector<PlayActor> actors;
  std::vector<std::vector<PlayGlyph>> pages;
  std::vector<std::string> speakers;
  std::vector<std::vector<std::string>> menus;
  std::vector<PlayEvent> events;
  std::vector<PlayCue> cues;
  std::vector<std::uint32_t> presses;
  std::vector<PlayChoice> choices;
  PlayEnding ending;
  std::uint32_t ending_frame = 0;
  std::optional<std::string> objective;
  std::vector<std::uint16_t> flags_before;
  std::vector<std::uint16_t> flags_after;
  std::vector<InferredFlag> inferred;
  std::uint8_t attr = 0;
  std::optional<std::uint16_t> area_bgm;
  std::vector<std::string> notes;
  bool removed = false;

  // Not written: the frames as the document lays them out, and what the
  // inference pass reads.
  Bytes frame_bytes;
  std::vector<std::uint64_t> used_actors;
  std::vector<std::uint16_t> cleared_unset;
  std::vector<std::uint8_t> absent;  // per actor: not in the area when the scene started
  std::vector<script::LadderCondition> conditions;
  std::size_t scene_actor = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = PlayReport;
    return record<R>("PlayReport", field("frames", &R::frames), field("chunk", &R::chunk), field("slot", &R::slot),
                     field("script", &R::script), field("actors", &R::actors), field("pages", &R::pages),
                     field("speakers", &R::speakers), field("menus", &R::menus), field("events", &R::events),
                     field("cues", &R::cues), field("presses", &R::presses), field("choices", &R::choices),
                     field("ending", &R::ending), field("endingFrame", &R::ending_frame),
                     field("objective", &R::objective), field("flagsBefore", &R::flags_before),
                     field("flagsAfter", &R::flags_after), field("inferred", &R::inferred), field("attr", &R::attr),
                     field("areaBgm", &R::area_bgm), field("notes", &R::notes), field("removed", &R::removed));
  }
};

inline constexpr std::string_view kTorchNote = "That record is a torch flame or object, not an actor.";
inline constexpr std::string_view kNoScriptNote = "The actor has no script.";
// "Stopped after 9000 frames without reaching END."
std::string timeout_note(std::uint32_t frame_limit);

// A scene that cannot run: no frames, ending "hang" at 0, the one note.
PlayReport scene_failure_report(std::uint32_t slot, std::uint16_t chunk, std::string note);
// One run, no inference.
PlayReport play_scene(const PlaySetup& setup);
// One run; then the flags the scene clears while unset and the flags that
// place the absent actors it uses (none of `exclude`) are added and the scene
// runs once more.
PlayReport play_scene_report(const PlaySetup& setup, const std::vector<std::uint16_t>& exclude);

// The area's music for a zone from the table of sys/9, given the flags set.
std::optional<std::uint16_t> area_music_for_zone(ByteSpan table, std::uint8_t zone,
                                                 const std::vector<std::uint16_t>& flags);

// The playback document: "TWSC", version 1, the report's JSON, padding to 4,
// the counts and the frames (SCENE_TOO_LARGE past 64 MiB).
CommandResult<Bytes> write_playback(const PlayReport& report);

// What the scene_play command gathers before the run.
struct ScenePlayInputs {
  ByteSpan exe;
  std::uint32_t load_address = 0;
  const layout::Layout* layout = nullptr;
  PlayRequest request;
  npc::NpcPackHeader header;
  ByteSpan pack;
  ByteSpan chunk_file;
  std::uint16_t chunk = 0;
  std::uint16_t flag = 0;  // the trigger's flag, 0 for none
  std::int16_t x = 0, z = 0;
  SceneStart start = SceneStart::Talk;
  bool removed = false;
  std::optional<ByteSpan> sys9;
};

// The blocking job: tables (EXE_TABLES), set-up, run, area music, document.
CommandResult<Bytes> scene_play_job(const ScenePlayInputs& in);

}  // namespace tw::core::scene
