/*
 * Runs a scene's event program one frame at a time, with the text box, camera and longer actions
 * kept in step. scene_vm_frame drives it: scene_vm_step runs instructions until one uses up the
 * frame, then the text box is stepped, then the tasks. An instruction that takes time either is
 * run again on the next frame or starts a task or text and sets the waiting flag. Box and tasks
 * answer through wait_result, which the program stage reads on the following frame. SceneWorld
 * holds the scene being changed, SceneVm the program's position, tasks, trace and ending.
 */
#include "tw-core/scene/vm.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>

#include "tw-core/script/instruction_set.hpp"
#include "tw-core/text/game_text.hpp"

namespace tw::core::scene {

namespace {

// Opcodes by their row in the instruction table.
namespace op {
inline constexpr std::uint8_t end = 0x00, say = 0x01, say2 = 0x02, say3 = 0x03, set = 0x04, clear = 0x05, inn = 0x06,
                              shop = 0x07, battle = 0x08, nop09 = 0x09, if_yes = 0x0A, if_flag = 0x0B,
                              if_rubies = 0x0C, block_begin = 0x0D, block_else = 0x0E, block_end = 0x0F, anim = 0x10,
                              face_knight = 0x11, sfx = 0x12, cam_speaker = 0x13, cam_ease = 0x14, cam_last = 0x15,
                              give = 0x16, ret2 = 0x17, knight_away = 0x18, warp = 0x19,
                              toggle_talk = 0x1B, walk = 0x1C, if_item_alt = 0x1D, if_item = 0x1E, speaker = 0x1F,
                              no_speaker = 0x20, ret4 = 0x21, bgm = 0x22, cutscene = 0x23, actor_anim = 0x24,
                              face_actor = 0x25, cam_actor = 0x26, wait = 0x27, chest = 0x28, fade_1 = 0x29,
                              fade_2 = 0x2A, fade_3 = 0x2B, fade_4 = 0x2C, if_flag2 = 0x2D, goto2 = 0x2E, goto_ = 0x2F,
                              shake = 0x30, ending = 0x31, add_rubies = 0x33, walk_baby = 0x34,
                              nop35 = 0x35, turn = 0x36, about = 0x37, actor_f40 = 0x38, hide_self = 0x39,
                              choice = 0x3A, choice_n = 0x3B, ret_u8 = 0x3C,
                              cam_field = 0x41, helper = 0x42, kill_helper = 0x43,
                              objective = 0x44, cam_speaker_nb = 0x45, cam_set = 0x46, cam_f0 = 0x47,
                              cam_focus = 0x48, bgm_fade = 0x49, ext = 0x4A;
}  // namespace op

// What an instruction returns. kDone lets the next instruction run in the same frame; the other
// three end the frame's run. kWait leaves pc in place so the instruction runs again. kCameraMoving
// does the same and also tells scene_vm_frame not to set the camera target on that frame.
constexpr int kDone = 0, kUsed = 1, kWait = -1, kCameraMoving = 38;

std::string hex3(std::uint32_t v) { return fmt::format("{:03X}", v); }
std::string hex4(std::uint64_t v) { return fmt::format("{:04X}", v); }

// The shorter signed way round a circle of 4096 units, from -2047 to 2048. From 4000 to 100 the
// masked difference is 196 and stays 196; from 100 to 4000 it is 3900 and becomes -196.
std::int32_t wrapped(std::int32_t to, std::int32_t from) {
  const std::int32_t d = (to - from) & 0xFFF;
  return d > 2048 ? d - 4096 : d;
}

// Clamped to the goal, so a step larger than the gap lands on it exactly. Callers rely on this
// when they test for equality to know they have arrived.
std::int32_t move_toward(std::int32_t cur, std::int32_t goal, std::int32_t step) {
  if (cur < goal) return std::min(cur + step, goal);
  if (cur > goal) return std::max(cur - step, goal);
  return cur;
}

// The distance rule of the camera: by 16 while more than 32 away, then a quarter of the gap plus 1.
std::int32_t approach(std::int32_t cur, std::int32_t goal, std::int32_t far_step, std::int32_t near_gap) {
  // With a far step of 16 and a near gap of 32, a gap of 40 closes by 16, the remaining 24 by 7,
  // and the remaining 17 by 5. The plus 1 keeps a gap below 4 from standing still.
  const std::int32_t gap = std::abs(goal - cur);
  return move_toward(cur, goal, gap > near_gap ? far_step : gap / 4 + 1);
}

// The first caller fixes the last frame; later calls change nothing, so an ending already under
// way is not put off or brought forward.
void finish_at(SceneVm& m, std::uint32_t f) {
  if (!m.finishing) {
    m.finishing = true;
    m.finish_frame = f;
  }
}

// Keeps the first ending recorded. When hang has set its record, the plain end that scene_vm_frame
// adds for state 7 is dropped.
void record_end(SceneVm& m, std::uint32_t frame, std::uint16_t kind, std::array<std::uint16_t, 4> values = {}) {
  if (m.end.kind == end_kind::none) m.end = EndRecord{frame, kind, values};
}

void hang(SceneVm& m, const SceneWorld& w) {
  // The record holds 16-bit values, so pc is stored as its low half and then its high half.
  record_end(m, w.frame, end_kind::hang, {static_cast<std::uint16_t>(m.pc), static_cast<std::uint16_t>(m.pc >> 16)});
  m.state = 7;
}

// The text at a D offset made plain, as a trace note shows it.
std::string plain_text_at(const SceneWorld& w, std::uint64_t at) {
  if (at >= w.data.size()) return {};
  return text::game_text_plain_line(text::game_text_length(w.data, static_cast<std::size_t>(at)));
}

// The bounds test that comes before indexing actors with a number from the program, which can be
// larger than the list.
bool is_actor(const SceneWorld& w, std::uint64_t i) { return i < w.actors.size(); }

SceneTask task_of(TaskKind kind) {
  SceneTask t;
  t.kind = kind;
  return t;
}

ByteSpan source_bytes(const SceneWorld& w, const SceneInputs& in, std::uint16_t source) {
  // Source 0 is the scene's own data, and source n is entry n - 1 of the list, matching the number
  // add_text_source returns. An unknown source reads as empty text.
  if (source == 0) return w.data;
  if (in.sources == nullptr || source > in.sources->size()) return {};
  return (*in.sources)[source - 1];
}

}  // namespace

SceneVm new_scene_vm(const SceneWorld& world, std::uint64_t actor) {
  SceneVm m;
  m.running_actor = actor;
  // For an index outside the list, pc keeps its initial value. Instructions that change the
  // running actor then skip the change, since scene_vm_step finds no such actor.
  if (actor < world.actors.size()) m.pc = world.actors[actor].program_offset;
  return m;
}

std::uint64_t skip_to_marker(ByteSpan data, std::uint64_t from, std::uint8_t opcode) {
  // Walks whole instructions so that an operand byte equal to the opcode is not taken for it.
  // Callers start just past a block_begin, so depth 0 is that block's own level: with begin, A,
  // else, B, end, a nested block inside A raises the depth and hides its own else. When nothing is
  // found, the place where the scan stopped is returned, which can be the end of the data or
  // beyond.
  std::uint64_t pos = from;
  std::int64_t depth = 0;
  for (int n = 0; n < kBlockScanMost && pos < data.size(); ++n) {
    const std::uint8_t b = data[pos];
    // Tested before the depth changes, so a block_end that closes the starting level is itself a
    // match when it is the opcode looked for.
    if (b == opcode && depth == 0) return pos;
    if (b == op::block_begin) ++depth;
    if (b == op::block_end) --depth;
    // Bytes from 0x80 up are stepped over in pairs and other unknown bytes singly. The lower bound
    // of 1 keeps the scan moving if a table length is 0.
    if (b >= 0x80) pos += 2;
    else if (b > script::kLastOpcode) pos += 1;
    else pos += std::max<std::uint64_t>(1, script::instruction_length(b));
  }
  return pos;
}

void push_trace_line(SceneVm& m, std::uint32_t frame, std::uint8_t opcode, std::string note) {
  if (!m.trace.empty()) {
    TraceLine& last = m.trace.back();
    // scene_vm_step first pushes a line with an empty note, and the handler's own note then fills
    // that line instead of adding a second one. The match is by pc, so a handler has to write its
    // note before it moves pc.
    if (last.at == static_cast<std::uint32_t>(m.pc) && last.op == opcode && last.note.empty()) {
      last.note = std::move(note);
      return;
    }
  }
  const auto* row = script::byte_row(opcode);
  m.trace.push_back(TraceLine{std::move(note), row ? std::string(row->name) : std::string(), frame,
                              static_cast<std::uint32_t>(m.pc), opcode});
}

std::uint16_t add_text_source(std::vector<Bytes>& sources, Bytes bytes) {
  // The closing 0 is what ends the text for the readers, so it is added when the caller left it
  // out.
  if (bytes.empty() || bytes.back() != 0) bytes.push_back(0);
  sources.push_back(std::move(bytes));
  // Numbered from 1, because 0 stands for the scene data in source_bytes.
  return static_cast<std::uint16_t>(sources.size());
}

std::vector<std::string> split_answers(ByteSpan text, std::size_t most) {
  std::vector<std::string> out;
  if (most == 0) return out;
  const ByteSpan line = text::game_text_length(text, 0);
  std::size_t from = 0;
  for (std::size_t i = 0; i <= line.size(); ++i) {
    // The last allowed piece takes the rest of the line, separators included. With a limit of 3, A
    // 7 B 7 C 7 D gives A, B and one piece holding C, 7 and D.
    const bool last_piece = out.size() + 1 == most;
    if (i == line.size() || (line[i] == 7 && !last_piece)) {
      out.push_back(text::game_text_plain_line(line.subspan(from, i - from)));
      from = i + 1;
      if (i == line.size()) break;
    }
  }
  // Text with nothing in it counts as no answers, not as one blank answer.
  if (out.size() == 1 && out[0].empty()) out.clear();
  return out;
}

// ---------------------------------------------------------------- text box

namespace {

// Read at size_step - 1 after the step is raised, so steps 1 and 2 draw no window and step 3 draws
// the first one, 38 by 8.
constexpr std::array<std::pair<std::uint16_t, std::uint16_t>, 7> kOpenSizes{
    {{0, 0}, {0, 0}, {38, 8}, {76, 16}, {114, 24}, {152, 32}, {232, 52}}};
// Read at size_step before it is raised, so the first closing frame already draws 228 by 48.
constexpr std::array<std::pair<std::uint16_t, std::uint16_t>, 7> kCloseSizes{
    {{228, 48}, {190, 40}, {152, 32}, {114, 24}, {76, 16}, {38, 8}, {0, 0}}};

void draw_window(SceneTextBox& b, std::uint16_t wdt, std::uint16_t hgt) {
  // Centres the window in a width of 320 and in a 52-high band below the origin. At origin 164 a
  // window of 228 by 48 gets x 46 and y 166. The style is set here because step_text_box zeroes it
  // each frame, so a frame without a window has style 0.
  b.window = BoxRect{1, static_cast<std::uint16_t>((320 - wdt) / 2),
                     static_cast<std::uint16_t>((52 - hgt) / 2 + b.origin_y), wdt, hgt};
  b.style = b.box_number;
}

// A reader over a source with one level of insert (a name read in place).
struct TextCursor {
  ByteSpan bytes;
  std::size_t pos = 0;
  std::string insert;
  std::size_t insert_pos = 0;
  // An empty or used-up insert reports false, and reading falls back to the source without any
  // further step.
  bool in_insert() const { return insert_pos < insert.size(); }
};

}  // namespace

// Works out one frame of the box from nothing but its state: glyphs, window, bubble and cursor are
// cleared and built again. State changes come first, then opening or closing, then the page is
// laid out from the request's offset up to the number of elements revealed so far. A press counts
// only while the box is in the waiting state.
void step_text_box(SceneVm& m, SceneWorld& w, const SceneInputs& in, bool press) {
  SceneTextBox& b = m.box;
  b.glyphs.clear();
  b.window.shown = b.bubble.shown = b.cursor.shown = 0;
  b.style = 0;
  // Cleared here, after the program stage has read last frame's answer and before the tasks write
  // theirs. Were the tasks stepped first, this line would wipe their result.
  m.wait_result = 0;
  if (b.frames == 0) {
    b.origin_x = 52;
    b.origin_y = 164;
    b.box_number = 1;
    b.state = box_state::closed;
    b.size_step = 0;
    b.animation = 0;
  }
  ++b.frames;
  std::int32_t pen_x = b.origin_x + 20, pen_y = b.origin_y + 8;

  // The animation test matters while a window closes: the state is closed but the old request is
  // still there until the program sees the result, and without the test the box would open again
  // on the same text.
  if ((b.state == box_state::closed || b.state == box_state::closed_at_once) && m.text_request &&
      b.animation != 2) {
    if (!w.actors.empty()) w.actors[0].flags |= actor_flag::busy;
    b.state = box_state::revealing;
    b.reveal = 0;
    b.page_start = 1;
    if (m.speaker) {
      b.bits |= 0x0080;
      b.plate_shown = 1;
      b.plate_frames = 0;
      b.plate_phase = 0;
    }
  } else if (b.state == box_state::kept_open && !m.text_request) {
    // A kept-open text ends when the program drops its request. The window bit stays set, so the
    // next text is written into the window already on screen.
    b.state = box_state::closed_at_once;
  }
  if (!m.speaker) {
    b.bits &= static_cast<std::uint16_t>(~0x0080);
    b.plate_shown = 0;
  }

  // The page that ended with the last layout, for a press.
  const auto page_end = [&]() -> std::optional<std::size_t> {
    if (!m.text_request) return std::nullopt;
    const ByteSpan src = source_bytes(w, in, m.text_request->source);
    std::size_t p = static_cast<std::size_t>(std::min<std::uint64_t>(m.text_request->offset, src.size()));
    for (int guard = 0; p < src.size() && guard < 65536; ++guard) {
      const std::uint8_t c = src[p];
      if (c == 0 || c == 6) return p;
      // Code 5 carries a two-byte number. Both bytes are skipped, since the number 3 is stored as
      // 3, 0 and the 0 would otherwise look like the end of the text.
      if (c == 5) p += 3;
      else if (c >= 0x80) p += 2;
      else p += 1;
    }
    return p;
  };

  if (press && b.state == box_state::waiting && m.text_request) {
    b.state = box_state::revealing;
    b.page_start = 1;
    // This entry makes no sound: scene_vm_frame skips 0xFFFF when it turns box sounds into cues.
    m.box_sounds.push_back(0xFFFF);
    const ByteSpan src = source_bytes(w, in, m.text_request->source);
    const std::size_t end = page_end().value_or(src.size());
    // A 6 followed by more text starts the next page of the same request, one byte after the 6. A
    // 6 right before the closing 0, or at the end of the data, counts as the end of the text.
    if (end < src.size() && src[end] == 6 && end + 1 < src.size() && src[end + 1] != 0) {
      m.text_request->offset = end + 1;
      b.reveal = 0;
    } else if (b.say_variant == 2) {
      // Variant 2 releases the program at once and leaves the window bit set, so the window does
      // not shrink before the next text.
      b.state = box_state::closed_at_once;
      m.wait_result = 3;
    } else if (b.say_variant == 3) {
      // Result 1 lets the program run on while the request and its text stay in place.
      b.state = box_state::kept_open;
      m.wait_result = 1;
    } else {
      b.state = box_state::closed;
      if ((b.bits & 0x8000) != 0) {
        // The result is held back until the closing frames are over; the closing branch below
        // reports it. A window that is not open has nothing to close and reports at once.
        b.animation = 2;
        b.size_step = 0;
      } else {
        m.wait_result = 2;
      }
    }
  }

  // Opening and closing.
  bool laid_out_allowed = false;
  if (w.free_roam != 0) {
    laid_out_allowed = (b.bits & 0x8000) != 0 && b.animation == 0 && b.size_step == 7;
  } else if ((b.bits & 0x8000) != 0) {
    if (b.animation == 1) {
      // Bit 0x0100 remembers that the opening sound was queued, so the seven opening frames queue
      // it once. Closing clears it.
      if ((b.bits & 0x0100) == 0) {
        m.box_sounds.push_back(b.box_number == 3 ? 9 : 8);
        b.bits |= 0x0100;
      }
      b.size_step = static_cast<std::int8_t>(std::min(7, b.size_step + 1));
      const auto [wd, ht] = kOpenSizes[static_cast<std::size_t>(b.size_step - 1)];
      if (wd != 0) draw_window(b, wd, ht);
      // Step 7 is the full size, and text may be laid out in that same frame.
      if (b.size_step == 7) {
        b.animation = 0;
        laid_out_allowed = true;
      }
    } else if (b.animation == 2) {
      if (b.size_step < 7) {
        const auto [wd, ht] = kCloseSizes[static_cast<std::size_t>(b.size_step)];
        draw_window(b, wd, ht);
        ++b.size_step;
        if (b.plate_shown != 0 && b.size_step == 1) b.bubble = BoxMark{1, 51, 155};
      } else {
        // Comes on the eighth closing frame, after the seven sizes are drawn. With bit 0x8000
        // gone, the next character to be laid out opens the window afresh.
        b.bits &= static_cast<std::uint16_t>(~(0x8000 | 0x0100));
        b.animation = 0;
        b.size_step = 0;
        // A window closed because the box number changes is still revealing its text, so no result
        // is given and the program keeps waiting.
        if (b.state == box_state::closed) m.wait_result = 2;
      }
    } else {
      draw_window(b, 228, 48);
      laid_out_allowed = true;
    }
  } else {
    laid_out_allowed = true;  // the first glyph opens it
  }

  // Laying out the page.
  if (m.text_request && laid_out_allowed && b.state != box_state::closed && b.state != box_state::closed_at_once &&
      b.state != box_state::kept_open) {
    // Starts again from the request's offset each frame; the page looks as if it grows because
    // reveal lets one more element through.
    TextCursor cur{source_bytes(w, in, m.text_request->source),
                   static_cast<std::size_t>(m.text_request->offset), {}, 0};
    std::uint32_t elements = 0;
    const auto byte_at = [&](std::size_t k) -> std::uint8_t {
      if (cur.in_insert()) {
        const std::size_t i = cur.insert_pos + k;
        return i < cur.insert.size() ? static_cast<std::uint8_t>(cur.insert[i]) : 0;
      }
      const std::size_t i = cur.pos + k;
      return i < cur.bytes.size() ? cur.bytes[i] : 0;
    };
    const auto advance = [&](std::size_t n) {
      if (cur.in_insert()) cur.insert_pos += n;
      else cur.pos += n;
    };
    const auto name_of = [&](ByteSpan src) {
      std::string s;
      for (std::size_t i = 0; i < src.size() && src[i] != 0 && s.size() < 256; ++i) s += static_cast<char>(src[i]);
      return s;
    };
    for (int guard = 0; guard < 4096; ++guard) {
      // An element is a glyph, a space, a line break or a control code. With reveal at 3, four
      // elements are laid out.
      if (elements >= static_cast<std::uint32_t>(b.reveal) + 1) break;
      const bool at_end = cur.in_insert() ? false : cur.pos >= cur.bytes.size();
      const std::uint8_t c = byte_at(0);
      // Inside an inserted name the end of the source is not looked at; the name runs out first
      // and reading then returns here.
      if (!cur.in_insert() && (at_end || c == 0 || c == 6)) {
        b.state = box_state::waiting;
        break;
      }
      // The first character opens the window and is left unread, so layout meets it again once the
      // window has reached full size.
      if ((b.bits & 0x8000) == 0 && w.free_roam == 0) {
        b.bits |= 0x8000;
        b.animation = 1;
        b.size_step = 0;
        break;
      }
      if (c == 7) {
        pen_x = b.origin_x + 20;
        pen_y += 12;
        advance(1);
      } else if (c == 4 && byte_at(1) == 5) {
        if (b.reveal != 0) break;
        advance(1);
        if (b.animation == 0) {
          b.animation = 2;
          b.size_step = 0;
        }
        break;
      } else if (c == 5) {
        const std::uint16_t n = static_cast<std::uint16_t>(byte_at(1) | (byte_at(2) << 8));
        // Boxes 3 and 5 have places of their own. Going to or from one of them closes the window
        // first, as long as it is fully open.
        const bool special = n == 3 || n == 5 || b.box_number == 3 || b.box_number == 5;
        if (special && (b.bits & 0x8000) != 0 && b.animation == 0 && b.box_number != n) {
          b.animation = 2;
          b.size_step = 0;
          // Set before the window closes, so that when this code is read again the numbers agree
          // and the branch below moves the origin.
          b.box_number = static_cast<std::uint8_t>(n);
          break;
        }
        b.origin_x = 52;
        // Box 3 sits at y 16, box 5 at 90 and the others at 164.
        b.origin_y = n == 3 ? 16 : n == 5 ? 90 : 164;
        b.box_number = static_cast<std::uint8_t>(n);
        advance(3);
        // Later frames start after the code, so it is handled once. Anything on the page before it
        // is no longer laid out.
        if (!cur.in_insert()) m.text_request->offset = cur.pos;
      } else if (c == '#' && !cur.in_insert()) {
        // Turns three ASCII digits into a number; 5328 is 48 times 111. For #012 the sum is 4800 +
        // 490 + 50 - 5328 = 12.
        std::int32_t v = 100 * byte_at(1) + 10 * byte_at(2) + byte_at(3) - 5328;
        // Numbers from 500 up share the same name list: 500 becomes 198 and 516 becomes 214, the
        // last of 215 names.
        if (v >= 500) v -= 302;
        v = std::max(0, v);
        const auto& names = w.tables->item_names;
        // The marker is passed before the insert is set, because afterwards advance would move
        // inside the name and the marker would be read again.
        advance(4);
        cur.insert = static_cast<std::size_t>(v) < names.size() ? names[static_cast<std::size_t>(v)] : "";
        cur.insert_pos = 0;
        // Skips the element count, so the marker costs nothing and the name appears letter by
        // letter.
        continue;
      } else if (c == '~' && !cur.in_insert()) {
        // Two digits this time, with 528 being 48 times 11: ~07 gives 480 + 55 - 528 = 7. A number
        // past the list inserts nothing.
        const std::int32_t v = std::max(0, 10 * byte_at(1) + byte_at(2) - 528);
        const auto& names = w.tables->toy_names;
        advance(3);
        cur.insert = static_cast<std::size_t>(v) < names.size() ? names[static_cast<std::size_t>(v)] : "";
        cur.insert_pos = 0;
        continue;
      } else if (c == '$' && !cur.in_insert()) {
        // Clamped so that the index into party_sources stays between 0 and 7 whatever byte follows
        // the marker.
        const std::uint8_t letter = std::clamp<std::uint8_t>(byte_at(1), 'A', 'H');
        advance(2);
        cur.insert = name_of(source_bytes(w, in, in.party_sources[letter - 'A']));
        cur.insert_pos = 0;
        continue;
      } else if (c >= 0x80) {
        // A byte from 0x80 up and the one after it form a single glyph code, first byte high.
        b.glyphs.push_back({static_cast<std::int16_t>(pen_x), static_cast<std::int16_t>(pen_y),
                            static_cast<std::uint16_t>(c << 8 | byte_at(1))});
        pen_x += 8;
        advance(2);
      } else if (c == ' ') {
        pen_x += 8;
        advance(1);
      } else if (c >= 0x20) {
        b.glyphs.push_back({static_cast<std::int16_t>(pen_x), static_cast<std::int16_t>(pen_y), c});
        // Advance widths: 12 for ^, 3 for an apostrophe and 8 for other characters.
        pen_x += c == '^' ? 12 : c == '\'' ? 3 : 8;
        advance(1);
      } else {
        // Other control codes draw nothing but still use up one element.
        advance(1);
      }
      ++elements;
      // Gives a page that starts in an open window a head start. Reveal goes from 0 to 1 to 2
      // within the loop, so three elements show on the first frame; the line after the loop makes
      // it 3, and the next frame shows four.
      if (b.reveal <= 1 && b.page_start != 0) ++b.reveal;
    }
    if (b.state == box_state::revealing && b.reveal < 0xFFFF) ++b.reveal;
    b.page_start = 0;
  }

  // The cursor and the speaker plate.
  if (b.state == box_state::waiting) {
    ++b.cursor_frames;
    // Counts at half speed for the first 16 frames and at full speed after that. Frame 10 gives
    // phase 5 and frame 20 gives phase 4.
    const std::int32_t phase = static_cast<std::int32_t>((b.cursor_frames / (b.cursor_frames <= 16 ? 2 : 1)) % 16);
    // Folds the phase into a rise and fall between 0 and 8: phase 12 gives 4, so the cursor moves
    // back up.
    const std::int32_t bounce = phase <= 8 ? phase : 16 - phase;
    b.cursor = BoxMark{1, static_cast<std::uint16_t>(b.origin_x + 204), static_cast<std::uint16_t>(b.origin_y + 32 + bounce)};
    b.cursor_phase = 0;
  } else {
    b.cursor_frames = 0;
    b.cursor_phase = 2;
  }
  if (b.plate_shown != 0 && b.size_step > 0 && b.animation != 2) {
    if (b.plate_frames >= 1) {
      const std::int32_t n = static_cast<std::int32_t>(b.plate_frames);
      // The plate slides in over its first frames. Frame 1 puts it 20 off in both directions, at
      // 71 and 175, and from frame 6 on it rests at 51 and 155.
      const std::int32_t s = n < 6 ? 24 - 4 * n : 0;
      b.bubble = BoxMark{1, static_cast<std::uint16_t>(51 + s), static_cast<std::uint16_t>(155 + s)};
    }
    ++b.plate_frames;
  } else if (b.animation == 2) {
    b.plate_frames = 0;
  }
}

// ---------------------------------------------------------------- tasks

namespace {

// Ends a task and releases the program together: result 2 clears the waiting flag on the next
// frame, and false makes scene_vm_frame drop the task.
bool finish(SceneVm& m) {
  m.wait_result = 2;
  return false;
}

std::uint32_t answer_bytes(const std::vector<std::string>& answers) {
  std::uint32_t n = 0;
  for (const auto& a : answers) n += static_cast<std::uint32_t>(a.size());
  return n;
}

// How many frames a reader would take for n glyphs or bytes; 30 when the inputs give no rule.
std::uint32_t hold(const SceneInputs& in, std::uint32_t n) { return in.hold_frames ? in.hold_frames(n) : 30; }

// Moves an actor along a path in the scene data. Phase 0 turns it toward the first point, phase 1
// brings it there and turns it to the stored direction, and phase 2 hands over to step_walker for
// the rest of the list. An actor or path that does not exist finishes at once, so the program is
// not left waiting.
bool step_walk(SceneVm& m, SceneTask& t, SceneWorld& w) {
  if (!is_actor(w, t.actor)) return finish(m);
  SceneActor& a = w.actors[t.actor];
  if (t.frame == 0) {
    // Ten bytes cover the two before the path and the eight of its first point: x at 0, z at 4 and
    // the direction at 6, counted from walk_pointer.
    if (!data_has(w, t.offset, 10)) return finish(m);
    a.walk_pointer = t.offset + 2;
    a.flags = static_cast<std::uint8_t>((a.flags & ~actor_flag::busy) | actor_flag::walking);
    a.walk_index = a.walk_count = 0;
    a.animation = a.animation_frame = 0;
    a.pose[3] = 0;
    // Held for this first frame; phase 0 lets go on the next one.
    w.bits |= world_bit::knight_held;
    w.knight_input = 0;
    return true;
  }
  const auto s16 = [&](std::uint64_t at) { return static_cast<std::int16_t>(data_u16(w, at)); };
  const std::int32_t x0 = s16(a.walk_pointer), z0 = s16(a.walk_pointer + 4);
  if (t.phase == 0) {
    w.bits &= static_cast<std::uint16_t>(~world_bit::knight_held);
    if (a.x - x0 == z0 - a.z) {
      t.phase = 1;
    } else {
      // The mask rounds the direction down to a multiple of 256. This sets just the target; the
      // phase changes once facing has come round to it.
      a.facing_target = static_cast<std::uint16_t>(direction_toward(*w.tables, x0 - a.x, z0 - a.z) & 0xF00);
      if ((a.facing & 0xFFF) == a.facing_target) t.phase = 1;
      return true;
    }
  }
  if (t.phase == 1) {
    a.speed = 0;
    a.animation = 2;
    const std::int32_t gx = std::abs(x0 - a.x), gz = std::abs(z0 - a.z);
    const auto step_for = [](std::int32_t lead, std::int32_t other) {
      if (other == 0) return 0;
      // Slows the shorter axis while the longer one moves 7 a frame. With gaps of 100 and 30 the
      // ratio is 3, so the shorter axis moves 6 / 3 + 1 = 3. The callers pass the larger gap as
      // lead, which keeps the ratio at 1 or more and the division valid.
      return 6 / (lead / other) + 1;
    };
    const std::int32_t sx = gx >= gz ? 7 : step_for(gz, gx);
    const std::int32_t sz = gz >= gx ? 7 : step_for(gx, gz);
    a.x = static_cast<std::int16_t>(move_toward(a.x, x0, sx));
    a.z = static_cast<std::int16_t>(move_toward(a.z, z0, sz));
    // Just the Knight follows the ground here; actor 1 keeps its height through this phase.
    if (t.actor == 0) a.y = static_cast<std::int16_t>(ground_height(w, a.x, a.z, a.y));
    if (a.x == x0 && a.z == z0) {
      const std::uint16_t dir = data_u16(w, a.walk_pointer + 6);
      a.heading = a.facing_target = dir;
      if ((a.facing & 0xFFF) == dir) {
        a.flags &= static_cast<std::uint8_t>(~actor_flag::walking);
        // Past the first point's eight bytes lies the list that walk_index counts through in steps
        // of two bytes.
        a.walk_pointer += 8;
        t.phase = 2;
      }
    }
    return true;
  }
  step_walker(w, t.actor, t.actor);
  const std::uint64_t at = a.walk_pointer + 2u * a.walk_index;
  // A zero word ends the list, and so does the end of the data.
  if (!data_has(w, at, 2) || data_u16(w, at) == 0) {
    // Hands later walks back to the Knight, since op::walk picks actor 1 while this bit is set.
    w.bits &= static_cast<std::uint16_t>(~world_bit::walk_moves_baby);
    return finish(m);
  }
  return true;
}

// Turns an actor by 64 a frame for 12 frames, 768 units out of 4096. With `about` set, the target
// first flips by half a circle and the steps then run the other way.
bool step_turn(SceneVm& m, SceneTask& t, SceneWorld& w) {
  if (!is_actor(w, t.actor)) return finish(m);
  SceneActor& a = w.actors[t.actor];
  if (t.frame == 0) {
    push_cue(w, 0, 17);
    if (t.about) a.facing_target = static_cast<std::uint16_t>(a.facing_target ^ 0x800);
  }
  const std::int32_t d = t.about ? -64 : 64;
  a.facing_target = static_cast<std::uint16_t>(a.facing_target + d);
  a.heading = static_cast<std::uint16_t>(a.heading + d);
  if (t.frame + 1 >= 12) return finish(m);
  return true;
}

bool step_knight_away(SceneVm& m, SceneTask& t, SceneWorld& w) {
  if (!is_actor(w, t.actor) || w.actors.empty()) return finish(m);
  SceneActor& k = w.actors[0];
  SceneActor& r = w.actors[t.actor];
  if (t.phase == 0) {
    if (t.frame == 0) {
      // Makes the Knight face the opposite way to the running actor's target, which is half a
      // circle, 0x800, away from it.
      k.facing_target = static_cast<std::uint16_t>((r.facing_target & 0xFFF) ^ 0x800);
      push_cue(w, 0, 17);
    }
    // The running actor turns by 64 on 12 frames, 768 units in all, before the Knight starts to
    // move.
    if (t.counter < 12) {
      r.facing_target = static_cast<std::uint16_t>(r.facing_target + 64);
      r.heading = static_cast<std::uint16_t>(r.heading + 64);
      ++t.counter;
      return true;
    }
    k.speed = 4;
    k.flags |= actor_flag::keeps_speed;
    w.knight_input = knight_input_from_facing(w);
    t.phase = 1;
    t.stage = 1;
    return true;
  }
  if (t.phase == 1) {
    // Stage goes from 1 to 5, so the Knight has four frames of walking before phase 2 ends the
    // task.
    if (++t.stage >= 5) t.phase = 2;
    return true;
  }
  return finish(m);
}

bool step_question(SceneVm& m, SceneTask& t, const SceneInputs& in) {
  // The menu is first shown on the task's second step.
  if (t.frame == 0) return true;
  ++m.menu_wait;
  const std::size_t count = t.answers.size();
  // The choice is counted from 1 and the highlight from 0; both an unset choice and an empty list
  // come out as 0.
  t.highlighted = static_cast<std::uint8_t>(
      count == 0 ? 0 : std::min<std::size_t>(t.chosen == 0 ? 0 : t.chosen - 1u, count - 1));
  m.menu = t.answers;
  m.menu_highlight = t.highlighted;
  // Returning false here is the press: step_task then records it and gives the program the
  // answer's number.
  if (m.menu_wait > hold(in, answer_bytes(t.answers))) {
    return false;
  }
  return true;
}

void cue_sound(SceneWorld& w, std::uint16_t id) { push_cue(w, 0, id); }

// Runs the pillar of light for cutscene types 3 and 9 around actor 10. After a 12-frame wait the
// stages lower the bottom edge, widen the pillar, add sparkles and wind up the swirl. It returns
// true on every path, so the pillar stays on screen after the program has been released from stage
// 3.
bool step_light_pillar(SceneVm& m, SceneTask& t, SceneWorld& w) {
  const std::int32_t n = static_cast<std::int32_t>(t.frame);
  const std::int32_t mm = n - 12;
  const bool nine = t.type == 9;
  const SceneActor none{};
  // A default actor stands in when there is no actor 10, so the reference stays valid and the
  // pillar takes that actor's position.
  const SceneActor& ten = is_actor(w, 10) ? w.actors[10] : none;
  LightPillar& p = m.pillar;
  if (n == 0) {
    if (w.flag_count > 252) flag_set(w, 252);
    push_cue(w, 1, 47);
    return true;
  }
  if (n < 12) return true;
  if (n == 12) {
    if (nine && !w.actors.empty()) w.actors[0].facing = w.actors[0].facing_target = 1024;
    push_cue(w, 0, 0);
    cue_sound(w, 513);
    if (!w.actors.empty()) w.actors[0].flags |= actor_flag::busy;
    p = LightPillar{1, ten.x, ten.z, ten.y, -768, 32, 0, 256, 0, 0};
  }
  p.x = ten.x;
  p.z = ten.z;
  p.ground = ten.y;
  p.spin = static_cast<std::int16_t>(4 * mm);
  // Falls as the frames go by: 2048 / 9 = 227 at the start. Type 9 stops at 2048 / 19 = 107, type
  // 3 later, at 2048 / 29 = 70.
  if (mm >= 5 && mm <= (nine ? 15 : 25)) p.dim = static_cast<std::uint16_t>(2048 / (n - 8));
  if (mm > 3) {
    if (nine) {
      // Turns by at most 2 a frame along the shorter way round.
      w.pitch = static_cast<std::uint16_t>(w.pitch + std::clamp(wrapped(200, w.pitch), -2, 2));
      w.yaw = static_cast<std::uint16_t>(w.yaw + std::clamp(wrapped(1024, w.yaw), -2, 2));
      w.camera_distance = static_cast<std::int16_t>(approach(w.camera_distance, 1500, 32, 64));
      w.camera_offset_y = static_cast<std::int16_t>(approach(w.camera_offset_y, 60, 32, 64));
    } else {
      w.yaw = static_cast<std::uint16_t>(w.yaw + 2);
      const std::uint32_t i = w.yaw & 1023;
      // The table covers one quarter of the circle, so the second quarter is read backwards from
      // entry 1024. Having 1025 entries makes index 1024 valid.
      const std::int32_t s = (w.yaw & 0x400) != 0 ? w.tables->sine[1024 - i] : w.tables->sine[i];
      // The pitch goal follows the yaw: 500 at a sine of 0 and 172 at a sine of 4096.
      const std::int32_t goal = 500 - s * 328 / 4096;
      w.pitch = static_cast<std::uint16_t>(move_toward(static_cast<std::int16_t>(w.pitch), goal, 2));
      if (w.camera_offset_y < 60) ++w.camera_offset_y;
    }
  }
  std::int32_t& c = t.stage_counters[0];
  std::int32_t& strength = t.stage_counters[1];
  switch (t.stage) {
    case 0:
      // Rises by 2 a frame from -768 and reaches 0 at count 384, the same frame on which the stage
      // changes.
      p.bottom = static_cast<std::int16_t>(std::min(2 * mm - 768, 0));
      if (mm > 383) {
        t.stage = 1;
        c = 0;
      }
      break;
    case 1:
      // Grows by 1 a frame from 33 and reaches 112 when c is 79.
      p.radius = static_cast<std::int16_t>(std::min(c + 33, 112));
      if (++c > 80) {
        cue_sound(w, 514);
        t.stage = 2;
        c = 0;
      }
      break;
    case 2:
      p.sparkles = static_cast<std::uint8_t>(std::min(c / 10, 20));
      if (++c > 200) {
        if (is_actor(w, 10)) w.actors[10].kind &= 0xF0;
        cue_sound(w, 515);
        t.stage = 3;
        strength = 64;
        c = 0;
      }
      break;
    default:
      if (t.stage == 3) {
        // Drops by 1 every 16 frames. From 64 to 47 is 17 drops, or 272 frames, and then the
        // program may go on.
        if (++c % 16 == 0 && strength > 9) --strength;
        if (strength == 47) {
          m.wait_result = 2;
          t.stage = 4;
        }
      }
      p.swirl = static_cast<std::uint8_t>(std::clamp(72 - strength, 1, 64));
      // Waits for the screen to be fully black, the value 31 that fade_1 ends on, before the
      // dimming is taken back.
      if (t.stage == 4 && w.fade == 31) {
        p.dim = 256;
        if (!nine) flag_clear(w, 252);
        push_cue(w, 0, 0);
      }
      break;
  }
  return true;
}

// Steps a cutscene picked by its number. Types that finish release the program through finish;
// types 10, 13 and 14 end the whole scene instead, and numbers without a case finish on their
// first step so that the program does not stall.
bool step_cutscene(SceneVm& m, SceneTask& t, SceneWorld& w) {
  const std::int32_t n = static_cast<std::int32_t>(t.frame);
  switch (t.type) {
    case 0: {
      const std::size_t who = w.chunk == 346 ? 3 : 22;
      if (!is_actor(w, who) || w.actors.empty()) return finish(m);
      SceneActor& a = w.actors[who];
      const SceneActor& k = w.actors[0];
      // Remembers where the actor belongs, because its own position is overwritten on each frame
      // that follows.
      if (n == 0) t.saved = {a.x, a.y, a.z};
      const std::int32_t s = std::min(n, 48);
      // Starts at the Knight and covers the way in 48 equal steps, so a distance of 96 moves 2 a
      // frame.
      a.x = static_cast<std::int16_t>(k.x + s * ((t.saved[0] - k.x) / 48));
      a.y = static_cast<std::int16_t>(k.y + s * ((t.saved[1] - k.y) / 48));
      a.z = static_cast<std::int16_t>(k.z + s * ((t.saved[2] - k.z) / 48));
      // Builds an arc from a quarter-circle table. The index climbs to 1008 at step 24, then bit
      // 0x400 turns it round and it comes back to 32 at step 48; y differs from the straight path
      // by at most about 80.
      std::int32_t i = (42 * s) & 0x3FE;
      if (((42 * s) & 0x400) != 0) i = 1024 - i;
      a.y = static_cast<std::int16_t>(a.y - w.tables->sine[static_cast<std::size_t>(i)] * 80 / 4096);
      a.facing = static_cast<std::uint16_t>((k.facing ^ 0x800) + 255 * s);
      if (n >= 49) return finish(m);
      return true;
    }
    case 1: {
      if (w.actors.empty()) return finish(m);
      SceneActor& k = w.actors[0];
      if (n == 0) {
        t.saved = {k.z, k.y, 0};
        w.bits |= world_bit::jump_holds;
      }
      // The angle stops at 3072 from frame 8 on, while the factor (n / 2) squared plus 32 keeps
      // growing, to 657 on frame 51.
      const std::int32_t a = std::min(384 * n, 3072);
      const std::int64_t lift = std::int64_t{(n / 2) * (n / 2) + 32} * sine_of(*w.tables, static_cast<std::uint32_t>(a));
      k.z = static_cast<std::int16_t>(t.saved[0] + 4 * n);
      k.y = static_cast<std::int16_t>(t.saved[1] - (lift >> 12));
      if (n >= 51) {
        w.bits &= static_cast<std::uint16_t>(~world_bit::jump_holds);
        return finish(m);
      }
      return true;
    }
    case 3:
    case 9:
      return step_light_pillar(m, t, w);
    case 6:
      if (n == 0 && w.actors.size() > 2) w.actors[2].kind = static_cast<std::uint8_t>((w.actors[2].kind & 0xF0) | 1);
      if (n >= 30) return finish(m);
      return true;
    case 7:
    case 8:
    case 12:
      if (n >= 2) return finish(m);
      return true;
    case 10:
    case 13:
    case 14:
      if (n >= (t.type == 10 ? 1 : 3)) {
        // The task does not finish, so the program stays waiting while the scene comes to its end.
        record_end(m, w.frame, end_kind::task, {t.type});
        finish_at(m, w.frame);
      }
      return true;
    case 11: {
      if (w.actors.empty()) return finish(m);
      static constexpr std::array<std::pair<std::int32_t, std::int32_t>, 3> kWaypoints{{{305, -80}, {149, -80}, {-17, -8}}};
      SceneActor& k = w.actors[0];
      for (std::size_t i = static_cast<std::size_t>(t.stage); i < kWaypoints.size(); ++i) {
        const auto [px, pz] = kWaypoints[i];
        const auto [dx, dz] = point_along(*w.tables, direction_toward(*w.tables, px - k.x, pz - k.z), 4096);
        k.x = static_cast<std::int16_t>(k.x + (dx >> 10));
        k.z = static_cast<std::int16_t>(k.z + (dz >> 10));
        if (std::abs(px - k.x) <= 8 && std::abs(pz - k.z) <= 8 && t.stage == i) ++t.stage;
      }
      if (t.stage >= kWaypoints.size()) return finish(m);
      return true;
    }
    case 15:
      // Releases the program on the first step, yet the task stays and keeps moving the camera
      // values on each later frame.
      if (n == 0) m.wait_result = 2;
      ++w.projection_distance;
      ++w.projection_distance;
      ++w.camera_distance;
      return true;
    default:  // 2, 4, 5, 16 and above
      return finish(m);
  }
}

}  // namespace

// Steps one task by its kind and returns whether to keep it. The frame count goes up after the
// step, so each kind sees 0 on its first call and sets itself up there.
bool step_task(SceneVm& m, SceneTask& t, SceneWorld& w, const SceneInputs& in) {
  bool keep = true;
  switch (t.kind) {
    case TaskKind::Walk:
      keep = step_walk(m, t, w);
      break;
    case TaskKind::Turn:
      keep = step_turn(m, t, w);
      break;
    case TaskKind::KnightAway:
      keep = step_knight_away(m, t, w);
      break;
    case TaskKind::Question:
      keep = step_question(m, t, in);
      if (!keep) {
        m.presses.push_back(w.frame);
        push_cue(w, 0, 2);
        // Counted from 1, since 0 means that no answer has come yet.
        m.wait_result = t.highlighted + 1u;
        m.menu_wait = 0;
      }
      break;
    case TaskKind::ChestOpen: {
      if (!is_actor(w, t.actor)) return finish(m);
      SceneActor& c = w.actors[t.actor];
      if (t.frame == 0) push_cue(w, 0, 19);
      const std::uint32_t before = c.animation_frame;
      // The lid speeds up: the step is the frame number rounded down to even. Starting from 0 it
      // stands at 180 after frame 19 and passes 192 on frame 20.
      const std::uint32_t after = std::min<std::uint32_t>(255, before + (t.frame & 0xFE));
      c.animation_frame = static_cast<std::uint8_t>(after);
      // Compares the values before and after, so the program is released on the one step that
      // crosses 192, although the task itself carries on.
      if (before <= 192 && after > 192) {
        c.kind = 15;
        m.wait_result = 2;
      }
      break;
    }
    case TaskKind::Music:
      // Ten steps in all, counting from frame 0, before the program goes on after a change of
      // music.
      if (t.frame >= 9) keep = finish(m);
      break;
    case TaskKind::Helper:
      ++t.counter;
      // kill_helper sets stop and puts the counter back to 0, so the helper runs 17 more steps
      // before it leaves.
      if (t.stop && t.counter >= 17) {
        if (const auto it = std::find(m.helpers.begin(), m.helpers.end(), t.actor); it != m.helpers.end()) {
          // Removes one entry, not all that match: each helper task put in one, and two on the
          // same actor each take out their own.
          m.helpers.erase(it);
        }
        keep = false;
      }
      break;
    case TaskKind::Cutscene:
      keep = step_cutscene(m, t, w);
      break;
  }
  ++t.frame;
  return keep;
}

// ---------------------------------------------------------------- the program

namespace {

// A question: 1 with pc unchanged while it waits, 0 when it goes on.
int question(SceneVm& m, SceneWorld& w, const SceneInputs& in, std::uint8_t opcode, std::uint16_t wv) {
  // The second and later visits. The instruction runs again each frame under the asking flag, and
  // 0 means the Question task has not answered yet.
  if ((m.flags & vm_flag::asking) != 0) {
    const std::uint32_t r = m.wait_result;
    if (r == 0) return kUsed;
    m.flags &= ~vm_flag::asking;
    if (opcode == op::choice_n) {
      // Answers lead to places two bytes apart after the instruction: answer 1 goes to pc + 3 and
      // answer 2 to pc + 5.
      m.pc = m.pc + 3 + 2 * std::uint64_t{r - 1};
    } else {
      const std::uint64_t next = m.pc + (opcode == op::if_yes ? 1 : 3);
      // Answer 2 skips to the else part; any other answer enters the block. The extra 1 steps over
      // block_begin so the scan starts inside the block.
      m.pc = r == 2 ? skip_to_marker(w.data, next + 1, op::block_else) + 1 : next;
    }
    return kDone;
  }
  std::vector<std::string> answers;
  if (opcode == op::if_yes) {
    answers = {"Yes", "No"};
  } else if (wv < w.data.size()) {
    answers = split_answers(ByteSpan(w.data).subspan(wv), 3);
  }
  const auto count = static_cast<std::uint32_t>(answers.size());
  const bool asked_before = std::find(m.asked.begin(), m.asked.end(), m.pc) != m.asked.end();
  // With no answer given, the first one is taken, but the last one when this question has been
  // asked before, so a program that repeats a question until it is refused can get past it.
  std::uint32_t value = asked_before ? count : 1;
  if (m.answer_index < in.answers.size()) value = in.answers[m.answer_index];
  // Brought into the range 1 to count, with 0 read as 1. An empty list still gives 1.
  const std::uint32_t taken = value == 0 ? 1 : std::max<std::uint32_t>(1, std::min(value, count));
  ++m.answer_index;
  m.asked.push_back(m.pc);
  m.menus.push_back(MenuRecord{answers, w.frame, static_cast<std::uint8_t>(taken)});
  std::string note;
  for (std::size_t i = 0; i < answers.size(); ++i) note += (i ? " / " : "") + answers[i];
  push_trace_line(m, w.frame, opcode, note);
  SceneTask t = task_of(TaskKind::Question);
  t.answers = std::move(answers);
  t.chosen = static_cast<std::uint8_t>(taken);
  m.started.push_back(std::move(t));
  // Uses its own flag rather than the waiting flag, because the program stage has to keep calling
  // this instruction for it to read the answer.
  m.flags |= vm_flag::asking;
  return kUsed;
}

Bytes chest_text(std::string_view message) {
  // These three bytes are code 5 with the number 5, which puts the message in box 5.
  Bytes out{5, 5, 0};
  out.insert(out.end(), message.begin(), message.end());
  return out;
}

// Plays a chest over several frames, with m.counter as the step: 0 starts, 1 or 2 gives the item,
// 3 to 5 count down to a battle. It moves pc by its own 5 bytes when it is done, so the caller
// does not advance.
int chest(SceneVm& m, SceneWorld& w, const SceneInputs& in, std::uint16_t flag, std::int16_t item) {
  const auto show = [&](std::string_view message) {
    std::uint16_t source = 0;
    if (in.sources != nullptr) source = add_text_source(*in.sources, chest_text(message));
    m.text_request = TextRequest{0, source};
    m.box.say_variant = 1;
    m.flags |= vm_flag::waiting | vm_flag::text_shown;
  };
  if (flag != 0 && flag_test(w, flag)) {
    show("An empty treasure chest.");
    push_trace_line(m, w.frame, op::chest, "empty");
    m.pc += 5;
    return kUsed;
  }
  if (m.counter == 0) {
    // A running actor of kind 3 gets the lid animation, and the waiting flag holds the program
    // until ChestOpen reports. Any other goes on to the item on the next frame.
    if (is_actor(w, m.running_actor) && (w.actors[m.running_actor].kind & 0x0F) == 3) {
      SceneTask t = task_of(TaskKind::ChestOpen);
      t.actor = m.running_actor;
      m.started.push_back(std::move(t));
      m.flags |= vm_flag::waiting | vm_flag::hold_after_end;
      m.counter = 1;
    } else {
      m.counter = 2;
    }
    return kWait;
  }
  if (m.counter == 1 || m.counter == 2) {
    // This item number leads to a battle in place of a message.
    if (item == 3000) {
      m.counter = 3;
      if (!w.actors.empty()) w.actors[0].flags |= actor_flag::busy;
      return kWait;
    }
    std::string message;
    // Numbers from 1000 up are toys and are written with the ~ marker: 1007 becomes ~07. Item 12
    // becomes #012. The text box replaces both markers with the names.
    if (item > 999) {
      message = fmt::format("You get a Zazizi Ruz:\x07~{:02}.", item - 1000);
    } else {
      message = fmt::format("You get an item:\x07#{:03}.", item);
    }
    show(message);
    push_cue(w, 0, 4);
    m.counter = 0;
    flag_set(w, flag);
    push_trace_line(m, w.frame, op::chest, fmt::format("item {}", item));
    m.pc += 5;
    return kUsed;
  }
  if (m.counter < 5) {
    ++m.counter;
    return kWait;
  }
  record_end(m, w.frame, end_kind::battle, {293});
  finish_at(m, w.frame + 1);
  m.counter = 0;
  return kWait;
}

int loop_check(SceneVm& m, SceneWorld& w, std::uint8_t opcode, std::uint16_t target) {
  // Tells a loop that is getting somewhere from one that is not. Each backward target keeps the
  // flags and actor positions of its last visit; if both are the same on return, the scene ends as
  // a loop, otherwise the snapshot is renewed and the jump is made.
  LoopSnapshot now{list_set_flags(w, 0, w.flag_count), target, actor_positions(w.actors)};
  for (LoopSnapshot& s : m.loops) {
    if (s.target != target) continue;
    if (s.flags == now.flags && s.positions == now.positions) {
      push_trace_line(m, w.frame, opcode, fmt::format("back to D+{} again: stops here", hex4(target)));
      record_end(m, w.frame, end_kind::loop, {target, 0});
      finish_at(m, w.frame + 1);
      return kUsed;
    }
    s.flags = std::move(now.flags);
    s.positions = std::move(now.positions);
    m.pc = target;
    return kDone;
  }
  m.loops.push_back(std::move(now));
  m.pc = target;
  return kDone;
}

// Eases the three angles together and reports kUsed when all have arrived, so the slowest one
// decides how long the instruction lasts.
int cam_ease(SceneWorld& w, std::uint16_t p, std::uint16_t y, std::uint16_t r) {
  bool all = true;
  for (auto [cur, goal] : {std::pair<std::uint16_t*, std::uint16_t>{&w.pitch, p}, {&w.yaw, y}, {&w.roll, r}}) {
    const std::int32_t c = *cur & 0xFFF;
    const std::int32_t d = wrapped(goal, c);
    // The target may lie outside 0 to 4095 so that the move takes the short way. From 4000 to 100
    // it is 4196 and the first step gives 4032; the mask above brings a larger value back into
    // range on the next frame.
    const std::int32_t target = c + d;
    const std::int32_t step = std::abs(d) <= 64 ? std::abs(d) / 4 + 1 : 32;
    const std::int32_t next = move_toward(c, target, step);
    *cur = static_cast<std::uint16_t>(next);
    if (next != target) all = false;
  }
  return all ? kUsed : kWait;
}

}  // namespace

// Runs the instruction at pc: checks that it is whole, traces it on its first visit, then carries
// it out. A handler that sets pc itself or wants to be run again clears `advance`; otherwise pc
// moves on by the instruction's length at the end.
int scene_vm_step(SceneVm& m, SceneWorld& w, const SceneInputs& in) {
  const std::uint64_t pc = m.pc;
  const std::uint8_t opcode = data_u8(w, pc);
  if (opcode > script::kLastOpcode) {
    hang(m, w);
    return kUsed;
  }
  const std::uint64_t length = script::instruction_length(opcode);
  // Operands never read past the data: a cut instruction is the hang ending.
  if (pc < w.data.size() && !data_has(w, pc, length)) {
    hang(m, w);
    return kUsed;
  }
  // The same operand bytes are decoded in several ways up front, and each handler uses the form
  // that fits its instruction.
  const std::uint16_t wv = data_u16(w, pc + 1);
  const std::uint8_t b1 = data_u8(w, pc + 1), b2 = data_u8(w, pc + 2), b3 = data_u8(w, pc + 3);
  const auto s_at = [&](std::uint64_t k) { return static_cast<std::int16_t>(data_u16(w, pc + k)); };
  const auto u_at = [&](std::uint64_t k) { return data_u16(w, pc + k); };

  // Trace stage.
  const bool untraced = opcode == op::nop09 || opcode == op::block_begin || opcode == op::block_else ||
                        opcode == op::block_end || opcode == op::bgm || opcode == op::nop35;
  // An instruction that waits comes through here every frame; comparing pc keeps it to a single
  // trace line.
  if (!untraced && m.last_traced != pc) {
    m.last_traced = pc;
    switch (opcode) {
      case op::cam_actor: case op::turn: case op::about: case op::cam_focus: case op::actor_anim:
        m.used_actors.push_back(b1);
        break;
      case op::face_actor:
        m.used_actors.push_back(b1);
        m.used_actors.push_back(b2);
        break;
      case op::cutscene:
        if (wv == 0) m.used_actors.insert(m.used_actors.end(), {22, 3});
        if (wv == 3 || wv == 9) m.used_actors.push_back(10);
        if (wv == 6) m.used_actors.push_back(2);
        break;
      case op::clear:
        // Has to be looked at here, before the handler below clears the flag.
        if (!flag_test(w, wv)) m.cleared_unset.push_back(wv);
        break;
      default:
        break;
    }
    std::string note;
    switch (opcode) {
      case op::if_flag: case op::if_flag2:
        note = "flag 0x" + hex3(wv) + (flag_test(w, wv) ? " set" : " clear");
        break;
      case op::cam_ease: case op::cam_set:
        note = fmt::format("pitch {} yaw {} roll {}", static_cast<std::int16_t>(wv), s_at(3), s_at(5));
        break;
      case op::cam_speaker: case op::cam_speaker_nb:
        note = fmt::format("chunk {} x {} z {} h {}", wv, s_at(3), s_at(5), s_at(7));
        break;
      case op::walk: case op::walk_baby: note = "D+0x" + hex4(wv); break;
      case op::actor_anim: note = fmt::format("actor {} anim {}", b1, b2); break;
      case op::face_actor: note = fmt::format("actor {} faces actor {}", b1, b2); break;
      case op::cam_actor: case op::turn: case op::about: case op::cam_focus: note = fmt::format("actor {}", b1); break;
      case op::kill_helper: note = fmt::format("actor {}", wv); break;
      case op::wait: note = fmt::format("{} frames", b1); break;
      case op::fade_1: note = "to black"; break;
      case op::fade_2: note = "from black"; break;
      case op::fade_3: note = "to white"; break;
      case op::fade_4: note = "from white"; break;
      case op::shake: note = fmt::format("{} \u00d7 {} for {} frames", b1, b2, b3); break;
      case op::cam_field: note = fmt::format("distance {}", wv); break;
      case op::helper: note = fmt::format("sparkles on actor {}", b1); break;
      case op::cam_f0: note = fmt::format("H {}", wv); break;
      case op::bgm_fade: note = "0x" + hex3(wv); break;
      case op::sfx: note = "sfx 0x" + hex3(wv); break;
      case op::anim: note = fmt::format("anim {}", wv); break;
      case op::speaker: note = "\"" + plain_text_at(w, wv) + "\""; break;
      case op::ext:
        note = b1 != 0 ? fmt::format("EXT {} (in the game only)", b1)
                       : fmt::format("run overlay {} with {} (in the game only)", u_at(2), s_at(4));
        break;
      default:
        break;
    }
    push_trace_line(m, w.frame, opcode, std::move(note));
  }

  const auto note = [&](std::string text) { push_trace_line(m, w.frame, opcode, std::move(text)); };
  // New tasks go to m.started, not to the running list, so they take their first step on the next
  // frame. The waiting flag stops the program until one of them reports.
  const auto start = [&](SceneTask t) {
    m.started.push_back(std::move(t));
    m.flags |= vm_flag::waiting;
  };
  SceneActor* running = is_actor(w, m.running_actor) ? &w.actors[m.running_actor] : nullptr;
  SceneActor* knight = w.actors.empty() ? nullptr : &w.actors[0];
  int result = kDone;
  bool advance = true;

  switch (opcode) {
    case op::end:
      note("");
      m.state = 7;
      result = kUsed;
      break;
    case op::say: case op::say2: case op::say3:
      // Reached when a kept-open text is still showing. This visit just drops it and stays on the
      // same instruction, which gives the box a frame to leave its kept-open state; the next visit
      // then shows the new text.
      if ((m.flags & vm_flag::text_shown) != 0) {
        m.text_request.reset();
        m.flags &= ~vm_flag::text_shown;
        advance = false;
      } else {
        m.text_request = TextRequest{wv, 0};
        m.box.say_variant = opcode;
        m.flags |= vm_flag::waiting | vm_flag::text_shown;
        note(plain_text_at(w, wv));
      }
      result = kUsed;
      break;
    case op::set:
      // Flag number 253 is a command here: it clears flags 0 to 63 instead of being set.
      if (wv == 253) {
        for (std::uint32_t f = 0; f < 64; ++f) flag_clear(w, f);
      } else {
        flag_set(w, wv);
      }
      note("0x" + hex3(wv));
      break;
    case op::clear:
      flag_clear(w, wv);
      note("0x" + hex3(wv));
      break;
    case op::inn:
      note(fmt::format("rest, then chunk {}", wv));
      m.flags |= vm_flag::waiting;
      record_end(m, w.frame, end_kind::inn);
      finish_at(m, w.frame + 1);
      result = kUsed;
      break;
    case op::shop:
      note(fmt::format("shop {}", wv));
      if (knight) knight->flags &= static_cast<std::uint8_t>(~actor_flag::busy);
      result = kUsed;
      break;
    case op::battle:
      // The first visit marks the Knight as busy, and four more raise the counter from 0 to 4. The
      // visit after those records the battle. A Knight who is already busy skips the first of
      // these.
      if (knight && (knight->flags & actor_flag::busy) == 0) {
        knight->flags |= actor_flag::busy;
      } else {
        if (m.counter > 3) {
          note(fmt::format("battle {}", wv));
          record_end(m, w.frame, end_kind::battle, {wv});
          finish_at(m, w.frame + 1);
        }
        ++m.counter;
      }
      result = kWait;
      break;
    case op::if_yes: case op::choice: case op::choice_n:
      result = question(m, w, in, opcode, wv);
      advance = false;
      break;
    case op::if_flag:
      // The operand ends at pc + 3, where the block begins, and the scan starts inside it. With
      // the test at 100 and its else at 120, a clear flag resumes at 121.
      m.pc = flag_test(w, wv) ? pc + 3 : skip_to_marker(w.data, pc + 4, op::block_else) + 1;
      advance = false;
      break;
    case op::if_flag2:
      // A clear flag resumes after the whole goto2 found at depth 0.
      m.pc = flag_test(w, wv) ? pc + 3 : skip_to_marker(w.data, pc + 4, op::goto2) + 3;
      advance = false;
      break;
    case op::if_rubies:
      // Goes into the block without a test, as though there were enough rubies.
      m.pc = pc + 5;
      advance = false;
      break;
    case op::if_item_alt: case op::if_item:
      // Takes the else part without a test, as though the item were not held.
      m.pc = skip_to_marker(w.data, pc + 4, op::block_else) + 1;
      advance = false;
      break;
    case op::block_else:
      // Reached by running off the end of the first part, so the else part is skipped. Starting
      // the scan on the else itself is fine, as it does not change the depth.
      m.pc = skip_to_marker(w.data, pc, op::block_end) + 1;
      advance = false;
      break;
    case op::anim:
      if (running) running->animation = static_cast<std::uint8_t>(wv & 0xFF);
      break;
    case op::face_knight:
      if (running && knight) {
        // The mask leaves multiples of 512, which makes eight directions.
        running->facing_target =
            static_cast<std::uint16_t>(direction_toward(*w.tables, knight->x - running->x, knight->z - running->z) & 0xE00);
      }
      break;
    case op::sfx:
      push_cue(w, 0, wv);
      break;
    case op::cam_speaker:
      // Returns true while the camera is still on its way, so the instruction repeats until it
      // arrives. The operands are stored as x, z, height, and the height is passed second.
      if (ease_camera_to(w, wv, s_at(3), s_at(7), s_at(5), true)) {
        result = kWait;
        advance = false;
      } else {
        result = kUsed;
      }
      break;
    case op::cam_speaker_nb:
      ease_camera_to(w, wv, s_at(3), s_at(7), s_at(5), false);
      break;
    case op::cam_ease:
      result = cam_ease(w, wv, u_at(3), u_at(5));
      advance = result != kWait;
      break;
    case op::cam_set:
      w.pitch = wv;
      w.yaw = u_at(3);
      w.roll = u_at(5);
      break;
    case op::cam_last:
    case op::cam_actor: {
      std::uint64_t who = b1;
      if (opcode == op::cam_last) {
        // Focus on actor 0 turns off the follow step in scene_vm_frame.
        m.focus_actor = 0;
        if (knight) knight->chunk = w.chunk;
        who = 0;
      } else {
        m.focus_actor = b1;
      }
      const bool there = is_actor(w, who);
      const SceneActor none{};
      const SceneActor& a = there ? w.actors[who] : none;
      if (ease_camera_to(w, there ? a.chunk : 0, a.x, a.y, a.z, true)) {
        // This result, unlike kWait, keeps the follow step from overwriting the target that the
        // easing is working on.
        result = kCameraMoving;
        advance = false;
      } else {
        result = kUsed;
      }
      break;
    }
    case op::give:
      note(fmt::format("item {}", wv));
      break;
    case op::ret2:
      note(fmt::format("item {}", wv));
      result = kUsed;
      break;
    case op::knight_away: {
      SceneTask t = task_of(TaskKind::KnightAway);
      t.actor = m.running_actor;
      start(std::move(t));
      result = kUsed;
      break;
    }
    case op::warp: {
      const std::uint16_t chunk = u_at(3);
      const std::int16_t x = s_at(5), z = s_at(7);
      note(fmt::format("chunk {} ({}, {})", chunk, x, z));
      w.bits &= static_cast<std::uint16_t>(~world_bit::scene_running);
      if ((u_at(9) & 0x8000) != 0) push_cue(w, 0, 14);
      record_end(m, w.frame, end_kind::warp,
                 {chunk, static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(z), wv});
      // The program keeps running for the frames that are left, but the warp stays the recorded
      // ending because record_end keeps the first.
      finish_at(m, w.frame + 3);
      result = kUsed;
      break;
    }
    case op::toggle_talk:
      if (running) running->flags ^= actor_flag::busy;
      break;
    case op::walk: case op::walk_baby: {
      if (opcode == op::walk_baby) {
        w.bits |= world_bit::walk_moves_baby;
        m.flags |= vm_flag::walked_baby;
      }
      SceneTask t = task_of(TaskKind::Walk);
      // The bit may have been set by this instruction or by an earlier one; the end of the walk
      // clears it.
      t.actor = (w.bits & world_bit::walk_moves_baby) != 0 ? 1 : 0;
      t.offset = wv;
      start(std::move(t));
      result = kUsed;
      break;
    }
    case op::speaker:
      m.speaker = wv;
      break;
    case op::no_speaker:
      m.speaker.reset();
      break;
    case op::ret4:
      note(fmt::format("actor {}", wv & 0xFF));
      if (knight) knight->program_offset = 0;
      result = kUsed;
      break;
    case op::bgm: {
      const std::uint8_t b = static_cast<std::uint8_t>(wv & 0xFF);
      note(b == 57 ? "bgm/57 (slot 1)" : b == 255 ? "bgm/0 (slot 1)" : fmt::format("bgm/{}", b));
      push_cue(w, 1, b);
      start(task_of(TaskKind::Music));
      result = kUsed;
      break;
    }
    case op::cutscene: {
      note(fmt::format("task {}", wv));
      SceneTask t = task_of(TaskKind::Cutscene);
      t.type = wv;
      start(std::move(t));
      result = kUsed;
      break;
    }
    case op::actor_anim:
      if (is_actor(w, b1)) w.actors[b1].idle_animation = b2;
      break;
    case op::face_actor:
      if (is_actor(w, b1) && is_actor(w, b2)) {
        SceneActor& a = w.actors[b1];
        const SceneActor& to = w.actors[b2];
        a.heading = static_cast<std::uint16_t>(direction_toward(*w.tables, to.x - a.x, to.z - a.z) & 0xE00);
      }
      break;
    case op::wait:
      // With an operand of 3 the counter goes 0, 1, 2, 3 over three waiting frames, and the
      // program goes on in the fourth.
      if (m.counter < b1) {
        ++m.counter;
        result = kWait;
        advance = false;
      } else {
        m.counter = 0;
      }
      break;
    case op::chest:
      result = chest(m, w, in, wv, s_at(3));
      advance = false;
      break;
    case op::fade_1: case op::fade_2: case op::fade_3: case op::fade_4: {
      // One value holds both fades: 0 to 31 runs from clear to black, and 32 to 63 from clear to
      // white. A fade that finds a value from the other range first moves to its own starting end,
      // then changes by 1 a frame.
      std::uint8_t& f = w.fade;
      bool done = false;
      if (opcode == op::fade_1) {
        if (f > 31) f = 0;
        if (f == 31) done = true;
        else ++f;
      } else if (opcode == op::fade_2) {
        if (f > 31) f = 31;
        if (f == 0) done = true;
        else --f;
      } else if (opcode == op::fade_3) {
        if (f < 31) f = 32;
        if (f >= 63) done = true;
        else ++f;
      } else {
        if (f < 31) f = 63;
        // 31 counts as done as well, so a white fade-out does not start over from a value just
        // below its range.
        if (f == 31 || f == 32) done = true;
        else --f;
      }
      if (!done) {
        result = kWait;
        advance = false;
      }
      break;
    }
    case op::goto2: case op::goto_:
      // A jump forward cannot repeat by itself and is made at once. A jump back, or to itself,
      // goes through the loop check.
      if (wv > pc) {
        m.pc = wv;
      } else {
        result = loop_check(m, w, opcode, wv);
      }
      advance = false;
      break;
    case op::shake:
      m.shake_x = b1;
      m.shake_y = b2;
      m.shake_frames = data_has(w, pc + 3, 1) ? b3 : 0;
      // With a frame count the program waits out the shake and then stills the camera. With 0 the
      // program goes on and the shake lasts until another shake instruction changes it.
      if (m.shake_frames != 0) {
        if (m.counter < m.shake_frames) {
          ++m.counter;
          result = kWait;
          advance = false;
        } else {
          w.shake_x = w.shake_y = 0;
          m.counter = 0;
          m.shake_x = m.shake_y = m.shake_frames = 0;
        }
      }
      break;
    case op::ending:
      note(fmt::format("movie {}", b1));
      result = kUsed;
      break;
    case op::add_rubies:
      note(fmt::format("{}", static_cast<std::int32_t>(std::uint32_t{wv} | (std::uint32_t{u_at(3)} << 16))));
      break;
    case op::turn: case op::about: {
      SceneTask t = task_of(TaskKind::Turn);
      t.actor = b1;
      t.about = opcode == op::about;
      start(std::move(t));
      result = kUsed;
      break;
    }
    case op::actor_f40:
      if (running) running->kind |= 0x40;
      break;
    case op::hide_self:
      // Moved far away rather than taken out of the list, so the other actors keep their indices.
      if (running) running->x = 10000;
      break;
    case op::ret_u8:
      result = kUsed;
      break;
    case op::cam_field:
      if (w.camera_distance == static_cast<std::int16_t>(wv)) break;
      if (knight) knight->flags |= actor_flag::busy;
      w.camera_distance = static_cast<std::int16_t>(approach(w.camera_distance, static_cast<std::int16_t>(wv), 16, 32));
      result = kWait;
      advance = false;
      break;
    case op::helper: {
      m.helpers.push_back(b1);
      // Sets no waiting flag, so the program goes straight on while the helper runs beside it.
      SceneTask t = task_of(TaskKind::Helper);
      t.actor = b1;
      m.started.push_back(std::move(t));
      break;
    }
    case op::kill_helper: {
      const auto mark = [&](SceneTask& t) {
        // 0xFFFF stops all helpers; any other value stops those on that actor.
        if (t.kind == TaskKind::Helper && (wv == 0xFFFF || t.actor == wv)) {
          t.stop = true;
          t.counter = 0;
        }
      };
      for (SceneTask& t : m.tasks) mark(t);
      // A helper started earlier in this same frame is still in this list, so both lists are
      // searched.
      for (SceneTask& t : m.started) mark(t);
      break;
    }
    case op::objective:
      m.objective = plain_text_at(w, wv);
      note(m.objective);
      break;
    case op::cam_f0:
      w.projection_distance = wv;
      break;
    case op::cam_focus:
      // A nonzero lock turns off the follow step in scene_vm_frame, and an operand of 0 turns it
      // on again.
      w.focus_lock = b1;
      m.focus_actor = b1;
      break;
    case op::bgm_fade:
      if (m.counter < 256) {
        // Rises by 8 a frame, so from 0 it takes 32 waiting frames to reach 256.
        m.counter = static_cast<std::int16_t>(m.counter + 8);
        result = kWait;
        advance = false;
      } else {
        push_cue(w, 2, wv);
        push_cue(w, 0, 0);
      }
      break;
    default:  // nop09, block_begin, block_end, nop1a, ctx_d8, nop35, full_hp, full_mp, hurt10, rest_heal, ext
      break;
  }
  // Waiting results leave pc alone even when `advance` is still true, which is how the battle
  // instruction stays in place.
  if (advance && (result == kDone || result == kUsed)) m.pc = pc + length;
  return result;
}

// Runs one frame in a fixed order: program, ending, presses, text box, tasks. The program reads
// the result left by the frame before, and the box clears it before the tasks write a new one, so
// changing this order loses answers.
void scene_vm_frame(SceneVm& m, SceneWorld& w, const SceneInputs& in) {
  // 1. Shake.
  const auto draw = [&](std::uint16_t range) {
    w.seed = w.seed * 1103515245u + 12345u;
    const auto v = static_cast<std::int16_t>((w.seed >> 16) & 0x7FFF);
    // Gives 0 to range - 1. The range must not be 0, which the tests below make sure of before
    // each call.
    return static_cast<std::int16_t>(v % static_cast<std::int16_t>(range));
  };
  if (m.shake_x != 0) {
    w.shake_x = draw(m.shake_x);
    if (m.shake_y != 0) w.shake_y = draw(m.shake_y);
  }
  // 2. Program.
  const bool stepping = m.state <= 6 && m.frame_count != 0;
  m.last_result = 0;
  if (stepping) {
    if ((m.flags & vm_flag::waiting) != 0) {
      // Results 2 and 3 end the wait and take the text away, while 1 ends the wait and leaves the
      // text up. Either way the next instruction runs on the following frame.
      if (m.wait_result == 2 || m.wait_result == 3) {
        m.flags &= ~(vm_flag::waiting | vm_flag::text_shown);
        m.text_request.reset();
      } else if (m.wait_result == 1) {
        m.flags &= ~vm_flag::waiting;
      }
    } else {
      int steps = 0;
      int r = 0;
      do {
        r = scene_vm_step(m, w, in);
        ++steps;
      } while (r == 0 && m.state <= 6 && steps < kStepsPerFrameMost);
      m.last_result = r;
      // Every instruction up to the limit asked to go on in the same frame, so the program is
      // treated as stuck and ended.
      if (r == 0 && m.state <= 6) hang(m, w);
    }
    // 3. Camera target.
    if (m.focus_actor != 0 && m.last_result != kCameraMoving && w.focus_lock == 0 && !w.actors.empty()) {
      std::int32_t x = 0, y = 0, z = 0;
      if (is_actor(w, m.focus_actor)) {
        const SceneActor& a = w.actors[m.focus_actor];
        // Brings the position into the current chunk's coordinates first, since the target is
        // stored relative to the Knight.
        std::tie(x, z) = chunk_offset(w.chunk, a.chunk, a.x, a.z);
        y = a.y;
      }
      const SceneActor& k = w.actors[0];
      w.target_x = static_cast<std::int16_t>(x - k.x);
      w.target_y = static_cast<std::int16_t>(y - k.y);
      w.target_z = static_cast<std::int16_t>(z - k.z);
    }
  }
  // 4. End and hold.
  const auto finish_now = [&] {
    record_end(m, w.frame, end_kind::end);
    finish_at(m, w.frame);
  };
  if (m.state == 7) {
    if (!w.actors.empty()) w.actors[0].speed = 0;
    // After a chest the scene is held a little longer: the count restarts at 0 and the end comes
    // 17 frames later, when it first exceeds 16.
    if ((m.flags & vm_flag::hold_after_end) != 0) {
      m.flags |= vm_flag::waiting;
      m.state = 8;
      m.frame_count = 0;
    } else {
      finish_now();
    }
  } else if (m.state == 8 && m.frame_count > 16) {
    finish_now();
  }
  // 5, 6.
  ++m.frame_count;
  // On the last frame the text box and the tasks are not stepped, so they stay as the frame before
  // left them.
  if (m.finishing && m.finish_frame <= w.frame) return;
  // 7. Presses.
  bool press = false;
  if (m.box.state == box_state::waiting) {
    ++m.press_wait;
    // Counts frames in which the box waits and presses when the hold time has passed. With a hold
    // of 30 the press comes on the 31st, and the glyphs counted are those laid out last frame.
    if (m.press_wait > hold(in, static_cast<std::uint32_t>(m.box.glyphs.size()))) {
      m.presses.push_back(w.frame);
      press = true;
      m.press_wait = 0;
    }
  } else {
    m.press_wait = 0;
  }
  // 8. Text box.
  step_text_box(m, w, in, press);
  for (const std::uint16_t s : m.box_sounds) {
    if (s != 0xFFFF) push_cue(w, 0, s);
  }
  m.box_sounds.clear();
  // 9. The menu.
  m.menu.reset();
  // 10. Tasks.
  std::vector<SceneTask> kept;
  kept.reserve(m.tasks.size() + m.started.size());
  for (SceneTask& t : m.tasks) {
    if (step_task(m, t, w, in)) kept.push_back(std::move(t));
  }
  // Added after the loop and not stepped, so a task's frame 0 is the frame after the one that
  // started it.
  for (SceneTask& t : m.started) kept.push_back(std::move(t));
  m.started.clear();
  m.tasks = std::move(kept);
}

}  // namespace tw::core::scene
