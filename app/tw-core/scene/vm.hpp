#pragma once
// The scene preview machine: one actor's event program run frame by frame
// over a SceneWorld, with the text box and the tasks that hold it, writing
// what a scene report needs (trace lines with notes, questions and answers,
// presses, cues, flags cleared while unset, the first ending).

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/scene/world.hpp"

namespace tw::core::scene {

inline constexpr int kStepsPerFrameMost = 4097;
inline constexpr int kBlockScanMost = 65537;

struct TextRequest {
  std::uint64_t offset = 0;
  std::uint16_t source = 0;  // 0 the data section, n the n-th extra text
};

struct Glyph {
  std::int16_t x = 0, y = 0;
  std::uint16_t glyph = 0;
  friend bool operator==(const Glyph&, const Glyph&) = default;
};

struct BoxRect {
  std::uint16_t shown = 0, x = 0, y = 0, width = 0, height = 0;
};

struct BoxMark {
  std::uint16_t shown = 0, x = 0, y = 0;
};

namespace box_state {
inline constexpr std::uint8_t revealing = 0, kept_open = 1, closed = 2, closed_at_once = 3, waiting = 6;
}

struct SceneTextBox {
  std::vector<Glyph> glyphs;
  BoxRect window;
  BoxMark bubble;
  BoxMark cursor;
  std::uint8_t style = 0;
  std::uint32_t plate_shown = 0, plate_frames = 0;
  std::uint8_t plate_phase = 0;
  std::int32_t blink = 0;
  std::uint32_t cursor_frames = 0;
  std::uint8_t cursor_phase = 2;
  std::uint32_t frames = 0;
  std::uint16_t page_start = 0;
  std::uint16_t origin_x = 52, origin_y = 164;
  std::uint16_t bits = 0;
  std::uint8_t box_number = 1;
  std::uint8_t animation = 0;  // 0 none, 1 opening, 2 closing
  std::int8_t size_step = 0;
  std::uint8_t state = box_state::closed;
  std::uint16_t reveal = 0;
  std::uint8_t say_variant = 1;
};

enum class TaskKind : std::uint8_t { Walk, Turn, KnightAway, Question, ChestOpen, Music, Helper, Cutscene };

struct SceneTask {
  TaskKind kind = TaskKind::Music;
  std::uint64_t actor = 0;   // Walk, Turn, ChestOpen; KnightAway's running actor; Helper's id
  std::uint64_t offset = 0;  // Walk: the walk data
  std::uint32_t frame = 0;
  std::uint8_t phase = 0;
  bool about = false;  // Turn
  std::uint32_t counter = 0;  // KnightAway's turn counter
  std::vector<std::string> answers;  // Question
  std::uint8_t chosen = 1;
  std::uint8_t highlighted = 0;
  bool stop = false;  // Helper
  std::uint16_t type = 0;  // Cutscene
  std::array<std::int32_t, 2> stage_counters{};
  std::uint8_t stage = 0;
  std::array<std::int32_t, 3> saved{};  // a cutscene's stored goal or start
};

struct TraceLine {
  std::string note;
  std::string name;
  std::uint32_t frame = 0;
  std::uint32_t at = 0;
  std::uint8_t op = 0;
  friend bool operator==(const TraceLine&, const TraceLine&) = default;
};

struct MenuRecord {
  std::vector<std::string> entries;
  std::uint32_t frame = 0;
  std::uint8_t answer = 1;
  friend bool operator==(const MenuRecord&, const MenuRecord&) = default;
};

struct LoopSnapshot {
  std::vector<std::uint16_t> flags;
  std::uint64_t target = 0;
  std::vector<Position> positions;
};

struct LightPillar {
  std::uint16_t shown = 0;
  std::int16_t x = 0, z = 0, ground = 0, bottom = 0, radius = 0, spin = 0;
  std::uint16_t dim = 0;
  std::uint8_t sparkles = 0, swirl = 0;
};

namespace end_kind {
inline constexpr std::uint16_t end = 0, warp = 1, battle = 2, inn = 3, task = 4, frame_limit = 5, loop = 6, hang = 7,
                               none = 0xFFFF;
}

struct EndRecord {
  std::uint32_t frame = 0;
  std::uint16_t kind = end_kind::none;
  std::array<std::uint16_t, 4> values{};
  friend bool operator==(const EndRecord&, const EndRecord&) = default;
};

namespace vm_flag {
inline constexpr std::uint32_t walked_baby = 0x0010, hold_after_end = 0x0040, waiting = 0x2000, asking = 0x4000,
                               text_shown = 0x8000;
}

struct SceneVm {
  std::optional<TextRequest> text_request;
  std::optional<std::uint16_t> speaker;
  std::optional<std::uint64_t> last_traced;
  SceneTextBox box;
  std::vector<SceneTask> tasks;
  std::vector<std::uint64_t> asked;
  std::vector<LoopSnapshot> loops;
  std::vector<TraceLine> trace;
  std::vector<MenuRecord> menus;
  std::vector<std::uint32_t> presses;
  std::vector<std::uint64_t> helpers;
  std::vector<std::uint16_t> box_sounds;
  std::vector<std::uint64_t> used_actors;
  std::vector<std::uint16_t> cleared_unset;
  std::string objective;
  std::optional<std::vector<std::string>> menu;
  std::uint8_t menu_highlight = 0;
  LightPillar pillar;
  bool finishing = false;
  std::uint32_t finish_frame = 0;
  EndRecord end;
  std::uint64_t running_actor = 0;
  std::uint64_t pc = 0;
  std::uint64_t answer_index = 0;
  std::uint32_t flags = 0;
  std::uint32_t frame_count = 0;
  std::uint32_t wait_result = 0;
  std::uint32_t press_wait = 0, menu_wait = 0;
  std::uint16_t focus_actor = 0;
  std::int16_t counter = 0;
  std::uint16_t shake_x = 0, shake_y = 0, shake_frames = 0;
  std::uint8_t state = 0;  // 0 running, 7 ended, 8 holding after the end
  // Internal: tasks started during this frame's steps, the last step's answer.
  std::vector<SceneTask> started;
  int last_result = 0;
};

// What a frame needs beside the machine and the world.
struct SceneInputs {
  std::vector<Bytes>* sources = nullptr;         // extra text sources; source n is (*sources)[n - 1]
  std::span<const std::uint8_t> answers;         // the given answers, in order
  std::array<std::uint16_t, 8> party_sources{};  // source numbers of the party names A..H
  std::function<std::uint32_t(std::uint32_t)> hold_frames;  // glyphs (or answer bytes) -> frames
};

// A machine for actor `actor`'s program (pc at its program offset).
SceneVm new_scene_vm(const SceneWorld& world, std::uint64_t actor);

void scene_vm_frame(SceneVm& m, SceneWorld& w, const SceneInputs& in);
int scene_vm_step(SceneVm& m, SceneWorld& w, const SceneInputs& in);
std::uint64_t skip_to_marker(ByteSpan data, std::uint64_t from, std::uint8_t opcode);
void push_trace_line(SceneVm& m, std::uint32_t frame, std::uint8_t op, std::string note);

// Appends a 0 when the bytes don't end with one; the new source's number.
std::uint16_t add_text_source(std::vector<Bytes>& sources, Bytes bytes);
std::vector<std::string> split_answers(ByteSpan text, std::size_t most);
bool step_task(SceneVm& m, SceneTask& task, SceneWorld& w, const SceneInputs& in);
void step_text_box(SceneVm& m, SceneWorld& w, const SceneInputs& in, bool press);

}  // namespace tw::core::scene
