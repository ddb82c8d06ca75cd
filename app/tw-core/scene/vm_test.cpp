/*
 * Checks the scene machine with hand-written byte programs: the tests build a world from the
 * bytes, run whole frames or single steps, then read the trace, cues, ending and actors that the
 * machine leaves behind. Scene owns the world, the machine and the inputs, and BoxRun adds the
 * window widths for the text box tests. Frame numbers count from 0 and a program's first
 * instruction runs in frame 1, so a task started there is first stepped in frame 2. Operands are
 * little-endian: the bytes 0x10, 0x00 name data offset 0x0010.
 */
#include "tw-core/scene/vm.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tw-core/scene/scene_fixture_test.hpp"
#include "tw-core/testing/pack_builder.hpp"

namespace tw::core::scene {
namespace {

using test::make_world;

// Takes ints so that opcodes and computed operands such as type >> 8 can share one braced list;
// the cast keeps the low 8 bits.
Bytes bytes(std::initializer_list<int> values) {
  Bytes out;
  for (const int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

// Adds the characters without a closing 0 and returns the same buffer, so a caller can chain
// push_back(0) where the text needs its end.
Bytes& append(Bytes& to, std::string_view text) {
  to.insert(to.end(), text.begin(), text.end());
  return to;
}

// Actor 2 (or the last actor when there are fewer) runs the program at D
// offset 0; frames are numbered from 0.
struct Scene {
  SceneWorld w;
  SceneVm m;
  std::vector<Bytes> sources;
  std::vector<std::uint8_t> answers;
  SceneInputs in;
  bool world_moves = false;

  explicit Scene(Bytes data, std::size_t actors = 3) : w(make_world(std::move(data), actors)) {
    // An actor count of 1 gives runner 0. A count of 0 would wrap the subtraction, so at least one
    // actor is needed.
    const std::size_t runner = std::min<std::size_t>(2, w.actors.size() - 1);
    w.actors[runner].program_offset = 0;
    m = new_scene_vm(w, runner);
    // Points at this object's own member, so a Scene must stay where it was built: a copy would
    // still use the first one's sources.
    in.sources = &sources;
    // Holds are two frames whatever the text length, so the frame counts expected below don't
    // depend on the words shown.
    in.hold_frames = [](std::uint32_t) { return 2u; };
  }
  void frame() {
    // The span is renewed here because tests fill answers after construction, which can move the
    // vector's storage. step() doesn't renew it.
    in.answers = answers;
    if (world_moves) update_actors(w);
    scene_vm_frame(m, w, in);
    // Counted after the machine has run, so the first call sees frame 0.
    ++w.frame;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // Frames until the machine has finished (or `most`).
  void play(int most = 2000) {
    // finish_frame can lie ahead of the frame that set it: with 4, frames 0 to 3 run and w.frame
    // stops at 4. The cap bounds a program that doesn't finish.
    for (int i = 0; i < most && !(m.finishing && m.finish_frame <= w.frame); ++i) frame();
  }
  // Runs one instruction and leaves w.frame alone: -1 means that it holds its place, 0 that it is
  // done.
  int step() { return scene_vm_step(m, w, in); }
};

// WAIT 3 holds for three steps and completes on the fourth, then pc moves past the opcode and its
// operand to 2.
TEST(SceneVmSteps, WaitCountsFramesWithOneTraceLine) {
  Scene r(bytes({0x27, 3, 0x00}));
  EXPECT_EQ(r.step(), -1);
  EXPECT_EQ(r.step(), -1);
  EXPECT_EQ(r.step(), -1);
  EXPECT_EQ(r.step(), 0);
  ASSERT_EQ(r.m.trace.size(), 1u);
  EXPECT_EQ(r.m.trace[0], (TraceLine{"3 frames", "WAIT", 0, 0, 0x27}));
  EXPECT_EQ(r.m.pc, 2u);
}

// The last two rows start outside the values that the other rows use (40 for to black, 51 for from
// black) and still end at 31 and 0 after the same 31 waits.
TEST(SceneVmSteps, FadesTakeTheirFrames) {
  struct Case {
    int opcode;
    std::uint8_t from;
    int waits;
    std::uint8_t to;
    std::string_view note;
  };
  const Case cases[] = {{0x29, 0, 31, 31, "to black"},   {0x2A, 31, 31, 0, "from black"},
                        {0x2B, 0, 31, 63, "to white"},   {0x2C, 63, 31, 32, "from white"},
                        {0x29, 40, 31, 31, "to black"},  {0x2A, 31 + 20, 31, 0, "from black"}};
  for (const Case& c : cases) {
    Scene r(bytes({c.opcode, 0}));
    r.w.fade = c.from;
    // The cap of 100 turns a fade that doesn't end into a wrong count instead of an endless loop.
    int waits = 0;
    while (r.step() == -1 && waits < 100) ++waits;
    EXPECT_EQ(waits, c.waits) << c.note;
    EXPECT_EQ(r.w.fade, c.to) << c.note;
    EXPECT_EQ(r.m.trace.at(0).note, c.note);
  }
}

// Flags 1 to 63 start set. Setting 0x0FD wipes them and doesn't stay in the list itself, which
// leaves 0x081. Clearing 0x082, which was unset, is still traced and also goes into cleared_unset.
TEST(SceneVmSteps, FlagsAndTheScratchWipe) {
  Scene r(bytes({0x04, 0x81, 0x00, 0x05, 0x82, 0x00, 0x04, 0xFD, 0x00, 0x00}));
  for (std::uint32_t f = 1; f < 64; ++f) flag_set(r.w, f);
  EXPECT_EQ(r.step(), 0);
  EXPECT_EQ(r.step(), 0);
  EXPECT_EQ(r.step(), 0);
  EXPECT_EQ(list_set_flags(r.w, 0, 512), (std::vector<std::uint16_t>{0x81}));
  EXPECT_EQ(r.m.cleared_unset, (std::vector<std::uint16_t>{0x82}));
  ASSERT_EQ(r.m.trace.size(), 3u);
  EXPECT_EQ(r.m.trace[0].note, "0x081");
  EXPECT_EQ(r.m.trace[1].note, "0x082");
  EXPECT_EQ(r.m.trace[2].note, "0x0FD");
  EXPECT_EQ(r.m.trace[2].name, "SET");
}

// Opcode 0x1A takes one byte, so the failing instruction sits at offset 1, and that offset is the
// ending's first value. A hang has no delay: finish_frame is the ending's own frame.
TEST(SceneVmSteps, HangsOnABadOpcodeOrACutInstruction) {
  {
    Scene r(bytes({0x1A, 0x4B}));
    r.frames(2);
    EXPECT_EQ(r.m.end, (EndRecord{1, end_kind::hang, {1, 0, 0, 0}}));
    EXPECT_EQ(r.m.state, 7);
    EXPECT_TRUE(r.m.finishing);
    EXPECT_EQ(r.m.finish_frame, 1u);
  }
  {
    Scene r(bytes({0x1A, 0x04, 0x01}));  // a SET without its second operand byte
    r.frames(2);
    EXPECT_EQ(r.m.end.kind, end_kind::hang);
    EXPECT_EQ(r.m.end.values[0], 1);
  }
  {
    // The first jump goes to offset 3 and the second back to 0 with no wait between them, so the
    // repeat has to be found within one frame's steps.
    Scene r(bytes({0x2F, 0x03, 0x00, 0x2F, 0x00, 0x00}));  // forward then back, every pass alike
    r.frames(2);
    EXPECT_EQ(r.m.end.kind, end_kind::loop);
  }
}

// Here the wait puts a frame between the passes. The ending's first value is the jump target, 0,
// and the run finishes one frame after the ending.
TEST(SceneVmFrames, ALoopThatChangesNothingEndsTheNextFrame) {
  Scene r(bytes({0x27, 1, 0x2F, 0x00, 0x00}));
  r.play(100);
  EXPECT_EQ(r.m.end.kind, end_kind::loop);
  EXPECT_EQ(r.m.end.values[0], 0);
  EXPECT_EQ(r.m.finish_frame, r.m.end.frame + 1);
  EXPECT_EQ(r.m.trace.back().note, "back to D+0000 again: stops here");

  // An NPC walking meanwhile changes the positions every pass: the loop runs on.
  Bytes data = bytes({0x27, 1, 0x2F, 0x00, 0x00, 0x00});
  // The two bytes form the word 0x2FFF: kind 2, count 0xFFF. The extra 0 at the end of the program
  // puts it at offset 6, where walk_pointer looks.
  data.insert(data.end(), {0xFF, 0x2F});  // walk 4095 steps
  Scene moving(data, 4);
  // Without this, frame() doesn't move the actors, and the loop would end as in the first half.
  moving.world_moves = true;
  moving.w.actors[3].walk_pointer = 6;
  moving.w.actors[3].speed = 3;
  moving.w.actors[3].x = 900;
  moving.frames(60);
  EXPECT_EQ(moving.m.end.kind, end_kind::none);
  EXPECT_GT(moving.w.actors[3].z, 40);
}

// The values are unsigned 16-bit, so x -5 is compared as 65531, while the trace note prints it
// signed. The fourth value, 0, matches the facing and not the flags word 0x8000.
TEST(SceneVmFrames, WarpRecordsItsEndingAndFinishesThreeFramesLater) {
  // facing 0, chunk 40000, x -5, z 7, flags 0x8000
  Scene r(bytes({0x19, 0x00, 0x00, 0x40, 0x9C, 0xFB, 0xFF, 0x07, 0x00, 0x00, 0x80, 0x00}));
  r.w.bits |= world_bit::scene_running;
  r.play();
  EXPECT_EQ(r.m.end, (EndRecord{1, end_kind::warp, {40000, static_cast<std::uint16_t>(-5), 7, 0}}));
  EXPECT_EQ(r.m.finish_frame, 4u);
  EXPECT_EQ(r.w.frame, 4u);
  EXPECT_EQ(r.m.trace.at(0).note, "chunk 40000 (-5, 7)");
  EXPECT_EQ(r.w.bits & world_bit::scene_running, 0);
  EXPECT_EQ(r.w.cues.at(0), (Cue{1, 0, 14}));
}

// After the flag 0x0090 comes the item number: 0x03ED is 1005, written into the text as ~05 (1005
// - 1000), while 7 is written as #007. The stored source keeps these codes; the text box puts in
// the names later.
TEST(SceneVmFrames, ChestTexts) {
  struct Case {
    int lo, hi;
    std::string_view text;
    std::string_view note;
  };
  const Case cases[] = {{0xED, 0x03, "You get a Zazizi Ruz:\x07~05.", "item 1005"},
                        {0x07, 0x00, "You get an item:\x07#007.", "item 7"}};
  for (const Case& c : cases) {
    Scene r(bytes({0x28, 0x90, 0x00, c.lo, c.hi, 0x00}));
    r.frames(3);
    ASSERT_EQ(r.sources.size(), 1u) << c.note;
    // Built as bytes because the prefix holds a 0, where a C string would stop.
    Bytes want = bytes({5, 5, 0});
    append(want, c.text).push_back(0);
    EXPECT_EQ(r.sources[0], want);
    EXPECT_TRUE(flag_test(r.w, 0x90));
    EXPECT_EQ(r.m.trace.at(0).note, c.note);
    ASSERT_TRUE(r.m.text_request);
    EXPECT_EQ(r.m.text_request->source, 1);
    EXPECT_NE(std::find(r.w.cues.begin(), r.w.cues.end(), Cue{2, 0, 4}), r.w.cues.end());
  }
  // Opened before: the empty chest.
  Scene r(bytes({0x28, 0x90, 0x00, 0x07, 0x00, 0x00}));
  // The same program as in the second row; with its flag already set, the text and the note change
  // and no item is named.
  flag_set(r.w, 0x90);
  r.frames(2);
  Bytes want = bytes({5, 5, 0});
  append(want, "An empty treasure chest.").push_back(0);
  ASSERT_EQ(r.sources.size(), 1u);
  EXPECT_EQ(r.sources[0], want);
  EXPECT_EQ(r.m.trace.at(0).note, "empty");
}

TEST(SceneVmFrames, MusicNotesAndHoldsTenFrames) {
  Scene r(bytes({0x22, 0xFF, 0x00, 0x00}));
  r.play();
  EXPECT_EQ(r.m.trace.at(0).note, "bgm/0 (slot 1)");
  EXPECT_EQ(r.w.cues.at(0), (Cue{1, 1, 255}));
  // Started in frame 1, stepped in frames 2..11, released in frame 12, on in 13.
  EXPECT_EQ(r.m.trace.at(1).name, "END");
  EXPECT_EQ(r.m.trace.at(1).frame, 13u);
}

// The camera instruction stays at pc 0 while it eases toward actor 3, so it runs again frame after
// frame. Neither the trace nor used_actors may grow with those repeats.
TEST(SceneVmFrames, ARepeatedInstructionTracesOnce) {
  Scene r(bytes({0x26, 0x03, 0x00}), 4);
  r.w.actors[3].x = 400;
  r.frames(5);
  EXPECT_EQ(r.m.trace.size(), 1u);
  EXPECT_EQ(r.m.trace[0].note, "actor 3");
  EXPECT_EQ(r.m.used_actors, (std::vector<std::uint64_t>{3}));
  EXPECT_EQ(r.m.pc, 0u) << "the camera is still easing";
}

// The first say (0x03) releases its wait with the box still open, so the second has to clear the
// old request in one frame and show its own text in the next.
TEST(SceneVmFrames, SayThenSayDropsTheOpenTextFirst) {
  Bytes data = bytes({0x03, 0x10, 0x00, 0x01, 0x20, 0x00, 0x00});
  data.resize(0x10);
  append(data, "Hi").push_back(0);
  data.resize(0x20);
  append(data, "Yo").push_back(0);
  Scene r(data);
  r.w.free_roam = 0;
  int dropped_at = -1, shown_again = -1;
  for (int f = 0; f < 200 && shown_again < 0; ++f) {
    r.frame();
    // pc 3 is the second say, so an empty request there is the drop itself and not the time before
    // the first text.
    if (r.m.pc == 3 && !r.m.text_request && dropped_at < 0) dropped_at = f;
    if (r.m.text_request && r.m.text_request->offset == 0x20) shown_again = f;
  }
  ASSERT_GE(dropped_at, 0);
  EXPECT_EQ(shown_again, dropped_at + 1);
  EXPECT_EQ(r.m.trace.at(0).note, "Hi");
  EXPECT_EQ(r.m.trace.at(1).note, "Yo");
  EXPECT_EQ(r.m.trace.size(), 2u) << "the drop frame adds no line";
}

// The turn takes 12 frames of 64 units, 768 in all. 0x36 goes from 100 to 868; 0x37 first flips by
// half a turn, 100 ^ 0x800 = 2148, then turns the other way to 1380.
TEST(SceneVmTasks, TurnAndAbout) {
  for (const bool about : {false, true}) {
    Scene r(bytes({about ? 0x37 : 0x36, 0x03, 0x00}), 4);
    r.w.actors[3].facing_target = 100;
    r.frame();
    r.frame();  // started
    EXPECT_EQ(r.m.tasks.size(), 1u);
    r.frames(12);
    EXPECT_TRUE(r.m.tasks.empty());
    const std::uint16_t want = about ? static_cast<std::uint16_t>((100 ^ 0x800) - 768) : 100 + 768;
    EXPECT_EQ(r.w.actors[3].facing_target, want);
    EXPECT_EQ(r.w.cues.at(0).id, 17);
  }
}

// Actor 200 isn't among the three, and offset 200 lies beyond the four data bytes. Such a task
// must still release the program, or it would never reach its end.
TEST(SceneVmTasks, ATaskNamingNoActorFinishesWithResultTwo) {
  for (const int opcode : {0x36, 0x1C}) {  // turn actor 200; walk (the Knight) whose data lies past the end
    Scene r(bytes({opcode, 0xC8, 0x00, 0x00}), opcode == 0x36 ? 3 : 1);
    r.frames(3);
    EXPECT_TRUE(r.m.tasks.empty());
    r.frames(2);
    EXPECT_EQ(r.m.state, 7) << "released and ended";
  }
}

// Answer 5 exceeds the two entries and is recorded as 2, the last one. menu_highlight counts from
// 0, so the same choice is 1 there.
TEST(SceneVmTasks, QuestionsTakeTheGivenAnswer) {
  // choice ; begin ; nop1a ; else ; nop1a ; endif ; end
  Bytes data = bytes({0x3A, 0x10, 0x00, 0x0D, 0x1A, 0x0E, 0x1A, 0x0F, 0x00});
  data.resize(0x10);
  append(data, "Left\x07Right").push_back(0);
  Scene r(data);
  r.answers = {5};
  r.frames(2);
  ASSERT_EQ(r.m.menus.size(), 1u);
  EXPECT_EQ(r.m.menus[0], (MenuRecord{{"Left", "Right"}, 1, 2}));
  EXPECT_EQ(r.m.trace.at(0).note, "Left / Right");
  r.frames(2);  // the task's first frame shows nothing
  ASSERT_TRUE(r.m.menu);
  EXPECT_EQ(*r.m.menu, (std::vector<std::string>{"Left", "Right"}));
  EXPECT_EQ(r.m.menu_highlight, 1);
  r.frames(2);  // shown in frames 3 and 4, confirmed once the wait passes two frames
  EXPECT_EQ(r.m.wait_result, 2u);
  EXPECT_EQ(r.m.presses, (std::vector<std::uint32_t>{5}));
  r.frame();
  ASSERT_EQ(r.m.trace.size(), 3u);
  // The choice is at 0, BEGIN at 3, the then lane at 4 and ELSE at 5, so 6 is the else lane's
  // step. The block markers add no trace lines, which leaves three in all.
  EXPECT_EQ(r.m.trace[1].at, 6u) << "answer 2 goes on after the ELSE";
  EXPECT_EQ(r.m.trace[2].name, "END");
  // Answer 2 skips the then lane: the scan runs from choice's end for an ELSE.
}

// finish_frame equals the ending's frame here, unlike a warp, which finishes three frames after
// its ending.
TEST(SceneVmTasks, CutsceneTenEndsTheRunTheNextFrame) {
  Scene r(bytes({0x23, 0x0A, 0x00, 0x00}));
  r.play();
  // Started in frame 1, its first frame is 2, the ending comes in frame 3.
  EXPECT_EQ(r.m.end, (EndRecord{3, end_kind::task, {10, 0, 0, 0}}));
  EXPECT_EQ(r.m.finish_frame, 3u);
  EXPECT_EQ(r.m.trace.at(0).note, "task 10");
}

// With the flag clear, the scan passes over the block to the 0x2E at offset 4 and goes on at 7,
// past its two operand bytes. Resuming at 5 would read 0xFF as an opcode.
TEST(SceneVmSteps, IfFlag2ResumesAfterTheWholeGoto2) {
  // if_flag2 0x090 (clear) ; begin ; goto2 0x00FF ; set 0x081 ; end
  Scene r(bytes({0x2D, 0x90, 0x00, 0x0D, 0x2E, 0xFF, 0x00, 0x04, 0x81, 0x00, 0x00}));
  EXPECT_EQ(r.step(), 0);
  EXPECT_EQ(r.m.pc, 7u);
  EXPECT_EQ(r.m.trace.at(0).note, "flag 0x090 clear");
}

// From 0, the ELSE at 1 belongs to the block opened at 0 and is passed over, and the 0x0E at 4 is
// an operand of 0x80, so the match is at 6. A scan from 1 starts outside that block and matches at
// once.
TEST(SceneVmSteps, SkipToMarkerCountsBlocks) {
  const Bytes data = bytes({0x0D, 0x0E, 0x0F, 0x80, 0x0E, 0x50, 0x0E});
  EXPECT_EQ(skip_to_marker(data, 0, 0x0E), 6u) << "0x80 takes two bytes, 0x50 one";
  EXPECT_EQ(skip_to_marker(data, 1, 0x0E), 1u);
  EXPECT_EQ(skip_to_marker(data, 0, 0x42), 7u) << "stops at the end";
}

}  // namespace
}  // namespace tw::core::scene

namespace tw::core::scene {
namespace {

// Plays one say instruction with a two-letter text. An index into widths is a frame number as long
// as until() is called once on a fresh run; press is the frame of the first press, or -1.
struct BoxRun {
  Scene r;
  std::vector<std::uint16_t> widths;  // the window drawn each frame (0: none)
  int press = -1;
  // program() is static because it runs before r exists.
  explicit BoxRun(int say_op) : r(program(say_op)) { r.w.free_roam = 0; }
  static Bytes program(int say_op) {
    Bytes data = bytes({say_op, 0x10, 0x00, 0x00});
    // Zeros fill the gap after the END, so the text starts at the offset that the operand names.
    data.resize(0x10);
    append(data, "Hi").push_back(0);
    return data;
  }
  // Frames until the wait result reaches `want` (or 100 frames); the frame it did.
  int until(std::uint32_t want) {
    for (int f = 0; f < 100; ++f) {
      r.frame();
      widths.push_back(r.m.box.window.shown != 0 ? r.m.box.window.width : 0);
      // Testing press < 0 keeps the first press, since presses stays filled in later frames.
      if (press < 0 && !r.m.presses.empty()) press = f;
      if (r.m.wait_result == want) return f;
    }
    return -1;
  }
};

// The say opcodes differ in when they release the program and with what result: 0x01 gives 2 once
// the box has closed, 0x02 gives 3 at the press, and 0x03 gives 1 at the press.
TEST(SceneTextBox, OpensRevealsAndCloses) {
  BoxRun say(0x01);
  const int released = say.until(2);
  ASSERT_GE(say.press, 0);
  // Frames 2..8 open the window, frame 8 at full size; the text is laid out from then on.
  EXPECT_EQ(std::vector<std::uint16_t>(say.widths.begin() + 1, say.widths.begin() + 9),
            (std::vector<std::uint16_t>{0, 0, 0, 38, 76, 114, 152, 232}));
  EXPECT_EQ(say.r.w.cues.at(0), (Cue{2, 0, 8})) << "the opening sound";
  // Seven closing sizes from the press, the result on the eighth frame.
  EXPECT_EQ(released, say.press + 7);
  EXPECT_EQ(std::vector<std::uint16_t>(say.widths.begin() + say.press, say.widths.begin() + say.press + 7),
            (std::vector<std::uint16_t>{228, 190, 152, 114, 76, 38, 0}));
  EXPECT_NE(say.r.w.actors[0].flags & actor_flag::busy, 0) << "a text makes the Knight busy";

  BoxRun say2(0x02);
  EXPECT_EQ(say2.until(3), say2.press) << "say2 releases in the frame of the press";
  BoxRun say3(0x03);
  EXPECT_EQ(say3.until(1), say3.press) << "say3 keeps the box open";
}

TEST(SceneTextBox, PagesAndGlyphs) {
  Bytes data = bytes({0x01, 0x10, 0x00, 0x00});
  data.resize(0x10);
  // The literals are split because C and D are hex digits: written together, \x07C would be read
  // as a single escape.
  append(data, "A B\x07" "C\x06" "D").push_back(0);
  Scene r(data);
  r.w.free_roam = 0;
  std::vector<Glyph> first_page;
  for (int f = 0; f < 60 && r.m.presses.empty(); ++f) {
    r.frame();
    // Copied while the box waits and before the press, since the next page has its own glyphs.
    if (r.m.box.state == box_state::waiting && r.m.presses.empty()) first_page = r.m.box.glyphs;
  }
  EXPECT_EQ(first_page, (std::vector<Glyph>{{72, 172, 'A'}, {88, 172, 'B'}, {72, 184, 'C'}}));
  for (int f = 0; f < 30 && r.m.presses.size() < 2; ++f) r.frame();
  ASSERT_TRUE(r.m.text_request);
  // A, space, B, 0x07, C and 0x06 make six bytes, so D is at 0x16.
  EXPECT_EQ(r.m.text_request->offset, 0x10u + 6) << "the second page starts after the wait code";
}

// #007 becomes Herb and ~05 becomes Ball. $C is the third party name, index 2, whose source number
// 1 leads to the Jo in sources[0].
TEST(SceneTextBox, NamesAreReadInPlace) {
  Bytes data = bytes({0x01, 0x10, 0x00, 0x00});
  data.resize(0x10);
  append(data, "<#007~05$C>").push_back(0);
  Scene r(data);
  r.w.free_roam = 0;
  r.sources.push_back(Bytes{'J', 'o', 0});
  r.in.party_sources[2] = 1;
  std::string shown;
  for (int f = 0; f < 80 && r.m.presses.empty(); ++f) {
    r.frame();
    if (r.m.box.state == box_state::waiting && r.m.presses.empty()) {
      // Cleared in each waiting frame, so the string holds the page once and not several copies
      // joined.
      shown.clear();
      for (const Glyph& g : r.m.box.glyphs) shown += static_cast<char>(g.glyph);
    }
  }
  EXPECT_EQ(shown, "<HerbBallJo>");  // item 7, toy 5, party name C
}

}  // namespace
}  // namespace tw::core::scene

namespace tw::core::scene {
namespace {

TEST(SceneFromAPack, ThePacksProgramTextAndLadder) {
  testing::PackSpec spec;
  spec.texts = {Bytes{'H', 'e', 'l', 'l', 'o'}};
  spec.ladders = {{0xA000, 120, 7, static_cast<std::uint16_t>(-40), 1024, 0xB000}};
  spec.actors = {testing::PackActor{.home = 5, .model = 0, .program = 0, .ladder = 0}};
  // The text's D offset is known once the pack is laid out; the program keeps its length.
  spec.programs = {bytes({0x01, 0x00, 0x00, 0x04, 0x81, 0x00, 0x00})};
  // The first build has a placeholder operand and yields the text's offset. Patching two bytes
  // changes no length, so the second build puts the text at the same place, which the assert below
  // confirms.
  const std::uint32_t text_at = testing::build_npc_pack(spec).text_at.at(0);
  spec.programs[0][1] = static_cast<std::uint8_t>(text_at);
  spec.programs[0][2] = static_cast<std::uint8_t>(text_at >> 8);
  const testing::BuiltPack pack = testing::build_npc_pack(spec);
  ASSERT_EQ(pack.text_at.at(0), text_at);

  // Program, text and ladder offsets count from the D section, so the world gets the pack's bytes
  // from there on.
  Bytes section(pack.bytes.begin() + pack.d, pack.bytes.end());
  SceneWorld w = make_world(std::move(section), 3);
  SceneActor& npc = w.actors[2];
  npc.model = 0;
  npc.program_offset = pack.program_at.at(0);
  npc.ladder_offset = pack.ladder_at.at(0);
  // The ladder's -40 is stored as an unsigned word and has to come back negative.
  EXPECT_EQ(place_by_ladder(w, 2, -1), 0);
  EXPECT_EQ(std::make_tuple(npc.x, npc.y, npc.z, npc.facing), std::make_tuple(120, 7, -40, 1024));

  SceneVm m = new_scene_vm(w, 2);
  std::vector<Bytes> sources;
  SceneInputs in;
  in.sources = &sources;
  in.hold_frames = [](std::uint32_t) { return 3u; };
  w.free_roam = 0;
  // The same stop rule as Scene::play; w.frame is the loop counter because the caller advances it.
  for (w.frame = 0; w.frame < 200 && !(m.finishing && m.finish_frame <= w.frame); ++w.frame) {
    scene_vm_frame(m, w, in);
  }
  ASSERT_EQ(m.trace.size(), 3u);
  EXPECT_EQ(m.trace[0].note, "Hello");
  EXPECT_EQ(m.trace[1].note, "0x081");
  EXPECT_EQ(m.trace[2].name, "END");
  EXPECT_TRUE(flag_test(w, 0x81));
  EXPECT_EQ(m.end.kind, end_kind::end);
  EXPECT_EQ(m.presses.size(), 1u);
}

}  // namespace
}  // namespace tw::core::scene

namespace tw::core::scene {
namespace {

// Frames from the cutscene's first frame until its task leaves the list (-1: still there after 600).
int cutscene_frames(std::uint16_t type, std::size_t actors = 23) {
  // Splits the type into two operand bytes, low first: 300 gives 0x2C, 0x01.
  Scene r(bytes({0x23, type & 0xFF, type >> 8, 0x00}), actors);
  // The remainder keeps the index in range: 22 with 23 actors, 1 with three.
  r.w.actors[22 % actors].x = 480;
  r.frames(2);  // started in frame 1
  for (int n = 0; n < 600; ++n) {
    r.frame();
    // A result of 0 means that the task was gone in the cutscene's first frame, frame 2.
    if (r.m.tasks.empty()) return n;
  }
  return -1;
}

TEST(SceneVmTasks, EveryCutsceneTypeRunsItsLength) {
  const std::pair<std::uint16_t, int> cases[] = {{0, 49},  {1, 51},  {2, 0},  {4, 0},  {5, 0},   {6, 30},
                                                 {7, 2},   {8, 2},   {12, 2}, {16, 0}, {300, 0}, {15, -1},
                                                 {3, -1},  {9, -1},  {10, -1}};
  // Type 10 gives -1 because it ends the run, and a finished machine steps no tasks, so its task
  // stays listed.
  for (const auto& [type, frames] : cases) EXPECT_EQ(cutscene_frames(type), frames) << "type " << type;
  EXPECT_EQ(cutscene_frames(0, 3), 0) << "type 0 without its actor finishes at once";
}

// The jump sets its world bit while it runs and moves the Knight 4 a frame, 204 in z. Type 11
// walks him from (305, -80) to within 8 units of (-17, -8) on both axes, so he need not stand
// exactly on the goal.
TEST(SceneVmTasks, CutsceneJumpAndWaypoints) {
  Scene jump(bytes({0x23, 0x01, 0x00, 0x00}));
  jump.frames(3);
  EXPECT_NE(jump.w.bits & world_bit::jump_holds, 0);
  jump.frames(60);
  EXPECT_EQ(jump.w.bits & world_bit::jump_holds, 0);
  EXPECT_EQ(jump.w.actors[0].z, 4 * 51);

  Scene walk(bytes({0x23, 0x0B, 0x00, 0x00}));
  walk.w.actors[0].x = 305;
  walk.w.actors[0].z = -80;
  walk.frames(400);
  EXPECT_TRUE(walk.m.tasks.empty());
  EXPECT_LE(std::abs(walk.w.actors[0].x + 17), 8);
  EXPECT_LE(std::abs(walk.w.actors[0].z + 8), 8);
}

// Five words come before the walk words and hold the start place, here z 40. The task first brings
// the Knight there and then follows 0x2002, two steps, up to the 0.
TEST(SceneVmTasks, TheKnightWalksToTheStartThenFollowsTheWords) {
  Bytes data = bytes({0x1C, 0x10, 0x00, 0x00});
  data.resize(0x10);
  const std::uint16_t walk[] = {0, 0, 0, 40, 0, 0x2002, 0};  // ?, x, h, z, dir, walk 2, end
  for (const std::uint16_t v : walk) {
    data.push_back(static_cast<std::uint8_t>(v));
    data.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  Scene r(data);
  r.frames(2);
  ASSERT_EQ(r.m.tasks.size(), 1u);
  EXPECT_EQ(r.m.trace.at(0).note, "D+0x0010");
  for (int i = 0; i < 40 && !r.m.tasks.empty(); ++i) r.frame();
  EXPECT_TRUE(r.m.tasks.empty());
  EXPECT_EQ(r.w.actors[0].z, 40);
  EXPECT_EQ(r.w.actors[0].walk_count, 0) << "both steps were counted and the word passed";
  r.frames(2);
  EXPECT_EQ(r.m.state, 7) << "released: the program ended";
}

// Two actors take part: the one running the program turns by 12 * 64 = 768, then the Knight gets
// facing 0x800 and speed 4.
TEST(SceneVmTasks, KnightAwayTurnsThenSendsTheKnightOff) {
  Scene r(bytes({0x18, 0x00}));
  r.w.actors[2].facing_target = 0;
  r.frames(2);
  int frames = 0;
  while (!r.m.tasks.empty() && frames < 50) {
    r.frame();
    ++frames;
  }
  EXPECT_EQ(frames, 18) << "12 turning frames, the send-off, four frames, the last";
  EXPECT_EQ(r.w.actors[2].facing_target, 12 * 64);
  EXPECT_EQ(r.w.actors[0].facing_target, 0x800);
  EXPECT_EQ(r.w.actors[0].speed, 4);
  EXPECT_NE(r.w.actors[0].flags & actor_flag::keeps_speed, 0);
}

// The last wait of 40 outlasts the helper's 17 counted frames; a shorter one would let the program
// end first and leave the helper listed.
TEST(SceneVmTasks, HelpersRunUntilStoppedAndSeventeenFrames) {
  // helper on actor 4 ; wait 5 ; kill_helper 4 ; wait 40 ; end (a finished machine steps no tasks)
  Scene r(bytes({0x42, 0x04, 0x00, 0x00, 0x00, 0x27, 5, 0x43, 0x04, 0x00, 0x27, 40, 0x00}));
  r.frames(3);
  EXPECT_EQ(r.m.helpers, (std::vector<std::uint64_t>{4}));
  int frames = 0;
  while (!r.m.helpers.empty() && frames < 100) {
    r.frame();
    ++frames;
  }
  EXPECT_TRUE(r.m.helpers.empty());
  // The wait ends in frame 6, where kill_helper stops it; it counts 1 to 17 in frames 6 to 22.
  EXPECT_EQ(r.w.frame, 23u);
  EXPECT_EQ(frames, 20);
}

}  // namespace
}  // namespace tw::core::scene

namespace tw::core::scene {
namespace {

// The runner is made kind 3 so that opening it starts a task; it becomes kind 15 and must keep
// that in later frames. Since the task stays, an empty task list is no sign of a finished run.
TEST(SceneVmTasks, AChestOpensShowsItsItemAndHoldsAfterTheEnd) {
  Scene r(bytes({0x28, 0x90, 0x00, 0x07, 0x00, 0x00}));
  r.w.actors[2].kind = 3;
  r.w.free_roam = 0;
  int opened = -1;
  // The loop of play() is written out to look at the kind after each frame.
  for (int f = 0; f < 400 && !(r.m.finishing && r.m.finish_frame <= r.w.frame); ++f) {
    r.frame();
    if (opened < 0 && r.w.actors[2].kind == 15) opened = f;
    if (opened >= 0) {
      ASSERT_EQ(r.w.actors[2].kind, 15) << "frame " << f;
    }
  }
  ASSERT_GE(opened, 0);
  EXPECT_EQ(r.w.cues.at(0), (Cue{2, 0, 19})) << "the lid's sound in the task's first frame";
  ASSERT_EQ(r.sources.size(), 1u);
  EXPECT_TRUE(flag_test(r.w, 0x90));
  EXPECT_EQ(r.m.tasks.size(), 1u) << "the opening task never ends by itself";
  EXPECT_EQ(r.m.end.kind, end_kind::end);
  const std::uint32_t ended = r.m.trace.back().frame;
  EXPECT_EQ(r.m.trace.back().name, "END");
  // The 16 held frames follow the frame of the END line, and the ending is recorded in the next
  // one, hence 17.
  EXPECT_EQ(r.m.end.frame, ended + 17) << "held for 16 frames after the end";
}

}  // namespace
}  // namespace tw::core::scene
