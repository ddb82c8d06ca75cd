// Scene play end to end over built packs: the set-up, the frames, the
// endings, the inference pass and the playback document (read back by an
// independent Python reader).

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tw-core/json/record.hpp"
#include "tw-core/scene/play.hpp"
#include "tw-core/scene/scene_fixture_test.hpp"
#include "tw-core/testing/byte_reads.hpp"
#include "tw-core/script/instruction_set.hpp"
#include "tw-core/testing/chunks.hpp"
#include "tw-core/testing/pack_builder.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::scene {
namespace {

using testing::BuiltPack;
using testing::PackActor;
using testing::PackSpec;

Bytes text_op(std::uint8_t code, std::uint32_t at) {
  return {code, static_cast<std::uint8_t>(at), static_cast<std::uint8_t>(at >> 8)};
}

Bytes joined(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Waits of 255 frames, `count` of them, then the end.
Bytes long_wait(std::size_t count) {
  Bytes out;
  for (std::size_t i = 0; i < count; ++i) out.insert(out.end(), {0x27, 0xFF});
  out.push_back(0x00);
  return out;
}

// Actors: 0 and 1 the party, 2 runs `program` (texts "Bob", "Hello there"
// at text_at 0 and 1), 3 a torch flame, 4 has no program.
struct PlayPack {
  BuiltPack built;
  npc::NpcPackHeader header;
};

PlayPack play_pack(const std::function<Bytes(const BuiltPack&)>& program, std::size_t length) {
  PackSpec spec;
  spec.texts = {Bytes{'B', 'o', 'b'}, Bytes{'H', 'e', 'l', 'l', 'o', ' ', 't', 'h', 'e', 'r', 'e'}};
  spec.programs = {Bytes(length, 0)};
  PackActor person;
  person.home = 5;
  person.program = 0;
  PackActor torch = person;
  torch.d = 0x0400;
  PackActor idle;
  idle.home = 5;
  spec.actors = {person, person, person, torch, idle};
  spec.table2_place = testing::Table2Place::None;
  PlayPack out{testing::build_with_programs(spec, [&](const BuiltPack& first) {
                 return std::vector<Bytes>{program(first)};
               }),
               {}};
  out.header = *npc::parse_npc_pack_header(out.built.bytes);
  return out;
}

PlaySetup setup_for(const PlayPack& p, std::uint32_t slot) {
  PlaySetup s;
  s.names = name_inserts(PlayRequest{});
  s.tables = test::exe_tables();
  s.header = p.header;
  s.pack = p.built.bytes;
  s.slot = slot;
  s.chunk = 5;
  return s;
}

Bytes say_program(const BuiltPack& b) {
  return joined({text_op(0x1F, b.text_at[0]), text_op(0x01, b.text_at[1]), text_op(0x01, b.text_at[1]), {0x00}});
}

std::int16_t frame_i16(const PlayReport& r, std::size_t frame, std::size_t at) {
  const std::size_t size = kPlaybackFrameHeader + kPlaybackActorRecord * r.actors.size();
  const std::size_t i = frame * size + at;
  return static_cast<std::int16_t>(load_u16le(r.frame_bytes.data() + i));
}

TEST(ScenePlayRun, ATalkSceneShowsItsLinesAndEnds) {
  const PlayPack p = play_pack(say_program, 10);
  const PlayReport r = play_scene(setup_for(p, 2));
  ASSERT_GT(r.frames, 1u);
  EXPECT_EQ(r.frame_bytes.size(), r.frames * (kPlaybackFrameHeader + kPlaybackActorRecord * r.actors.size()));
  EXPECT_EQ(r.ending, PlayEnding{ending::End{}});
  EXPECT_EQ(r.ending_frame, r.frames - 1);
  EXPECT_TRUE(r.notes.empty());
  EXPECT_EQ(r.speakers, (std::vector<std::string>{"Bob"}));
  // The same line twice is one page.
  ASSERT_EQ(r.pages.size(), 1u);
  EXPECT_EQ(r.pages[0].size(), 10u);  // the blank draws no glyph
  EXPECT_EQ(r.presses.size(), 2u);
  EXPECT_EQ(r.script, p.built.program_at[0]);
  // The torch is no actor of the world; the party and the two others are.
  ASSERT_EQ(r.actors.size(), 4u);
  EXPECT_EQ(r.actors[0], (PlayActor{0, 0, true, "Knight", true}));
  EXPECT_EQ(r.actors[3].record_number, 4u);
  EXPECT_EQ(r.actors[3].name, "Actor 04");

  // The Knight 72 units in front of the actor facing one of eight
  // directions, the Baby 48 units behind him.
  const std::size_t rec = kPlaybackFrameHeader;
  const std::int32_t kx = frame_i16(r, 0, rec), kz = frame_i16(r, 0, rec + 4);
  const std::int32_t ax = frame_i16(r, 0, rec + 24), az = frame_i16(r, 0, rec + 28);
  const auto facing = static_cast<std::uint16_t>(frame_i16(r, 0, rec + 6));
  EXPECT_NEAR(std::hypot(kx - ax, kz - az), 72.0, 1.5);
  EXPECT_EQ(facing % 512, 0);
  const std::int32_t bx = frame_i16(r, 0, rec + 12), bz = frame_i16(r, 0, rec + 16);
  EXPECT_NEAR(std::hypot(kx - bx, kz - bz), 48.0, 1.5);
  // A frame showing the box has its window and a page.
  bool shown = false;
  for (std::uint32_t f = 0; f < r.frames && !shown; ++f) shown = frame_i16(r, f, 80) == 0;
  EXPECT_TRUE(shown);

  PlaySetup alone = setup_for(p, 2);
  alone.baby = false;
  const PlayReport without = play_scene(alone);
  for (std::uint32_t f = 0; f < without.frames; ++f) {
    const std::size_t size = kPlaybackFrameHeader + kPlaybackActorRecord * without.actors.size();
    ASSERT_EQ(without.frame_bytes[f * size + rec + 12 + 11] & 0x01, 0) << "frame " << f;
  }
}

TEST(ScenePlayRun, ScenesThatCannotRunOrDoNotEnd) {
  const PlayPack p = play_pack([](const BuiltPack&) { return long_wait(36); }, 73);
  const PlayReport timeout = play_scene(setup_for(p, 2));
  EXPECT_EQ(timeout.frames, 9000u);
  EXPECT_EQ(timeout.ending, PlayEnding{ending::Timeout{}});
  EXPECT_EQ(timeout.ending_frame, 8999u);
  EXPECT_EQ(timeout.notes, (std::vector<std::string>{"Stopped after 9000 frames without reaching END."}));

  struct Case {
    std::uint32_t slot;
    std::string_view note;
  };
  for (const Case& c : {Case{3, kTorchNote}, Case{4, kNoScriptNote}, Case{40, kTorchNote}}) {
    SCOPED_TRACE(c.slot);
    const PlayReport r = play_scene(setup_for(p, c.slot));
    EXPECT_EQ(r.frames, 0u);
    EXPECT_TRUE(r.frame_bytes.empty());
    EXPECT_EQ(r.ending, PlayEnding{ending::Hang{0}});
    EXPECT_EQ(r.notes, (std::vector<std::string>{std::string(c.note)}));
    EXPECT_EQ(r.slot, c.slot);
    EXPECT_TRUE(r.actors.empty());
  }

  // A program that ends at once still gives a frame.
  const PlayPack quick = play_pack([](const BuiltPack&) { return Bytes{0x00}; }, 1);
  const PlayReport ends = play_scene(setup_for(quick, 2));
  EXPECT_GE(ends.frames, 1u);
  EXPECT_EQ(ends.ending, PlayEnding{ending::End{}});
}

TEST(ScenePlayRun, TheInferencePassAddsTheFlagsTheSceneClears) {
  // clear 0x040, end
  const PlayPack p = play_pack([](const BuiltPack&) { return Bytes{0x05, 0x40, 0x00, 0x00}; }, 4);
  const PlaySetup s = setup_for(p, 2);
  const PlayReport inferred = play_scene_report(s, {});
  EXPECT_EQ(inferred.inferred, (std::vector<InferredFlag>{{64, "the scene clears it"}}));
  EXPECT_EQ(inferred.flags_before, (std::vector<std::uint16_t>{64}));
  EXPECT_TRUE(inferred.flags_after.empty());

  EXPECT_TRUE(play_scene_report(s, {64}).inferred.empty());
  EXPECT_TRUE(play_scene_report(s, {64}).flags_before.empty());
  EXPECT_TRUE(play_scene(s).inferred.empty());

  // Flag 248 is never set; flags past the world's count are dropped.
  PlaySetup flagged = s;
  flagged.flags = {248, 0x123, 5000};
  EXPECT_EQ(play_scene(flagged).flags_before, (std::vector<std::uint16_t>{0x123}));
}

// Actor 3 stands in the area only while flag 5 is set (its ladder's one
// conditional rung places it, the last leaves it out); the scene's program
// points the camera at it.
TEST(ScenePlayRun, TheInferencePassAddsTheFlagThatPlacesAnAbsentActor) {
  PackSpec spec;
  spec.texts = {Bytes{'S', 'a', 'm'}};
  Bytes program{0x26, 3};
  program.resize(script::instruction_length(0x26), 0);
  program.push_back(0x00);
  spec.programs = {program};
  spec.ladders = {{0xA005, 100, 0, 200, 7, 0xA000, 0x7FFF}};
  PackActor person;
  person.home = 5;
  person.program = 0;
  PackActor placed = person;
  placed.ladder = 0;
  spec.actors = {person, person, person, placed};
  spec.table2_place = testing::Table2Place::None;
  PlayPack p{testing::build_npc_pack(spec), {}};
  p.header = *npc::parse_npc_pack_header(p.built.bytes);
  const PlaySetup s = setup_for(p, 2);
  const PlayReport r = play_scene_report(s, {});
  EXPECT_EQ(r.inferred, (std::vector<InferredFlag>{{5, "places Actor 03"}}));
  EXPECT_EQ(r.flags_before, (std::vector<std::uint16_t>{5}));
  EXPECT_TRUE(play_scene_report(s, {5}).inferred.empty());
}

// The job: the trigger's flag joins the request's, the names and holds come
// from the request, and the area music is read from the table of sys/9.
TEST(ScenePlayRun, TheJobSetsTheTriggersFlagAndReadsTheAreaMusic) {
  const PlayPack p = play_pack(say_program, 10);
  const auto exe = test::scene_exe(*test::make_tables()).build();
  Bytes sys9(40 + 700, 0);
  sys9[32] = 40;  // the table starts at byte 40
  sys9[40 + 651] = 6;  // zone 0
  ScenePlayInputs in;
  in.exe = exe.exe;
  in.load_address = exe.load_address;
  in.request = *json::from_text<PlayRequest>(R"({"pack":3,"slot":2,"flags":[65]})");
  in.header = p.header;
  in.pack = p.built.bytes;
  in.chunk = 5;
  in.flag = 0x123;
  in.x = 40;
  in.z = -40;
  in.start = SceneStart::Trigger;
  in.sys9 = ByteSpan(sys9);
  const auto doc = scene_play_job(in);
  ASSERT_TRUE(doc.has_value()) << doc.error().message;
  const std::string report(doc->begin() + 12, doc->begin() + 12 + testing::u32_at(*doc, 8));
  EXPECT_NE(report.find(R"("flagsBefore":[65,291])"), std::string::npos) << report;
  EXPECT_NE(report.find(R"("areaBgm":6,)"), std::string::npos) << report;
  // The Knight starts on the trigger's spot.
  const std::size_t frames = 12 + report.size() + (4 - report.size() % 4) % 4 + 16;
  EXPECT_EQ(static_cast<std::int16_t>(load_u16le(doc->data() + frames + kPlaybackFrameHeader)), 40);
  EXPECT_EQ(static_cast<std::int16_t>(load_u16le(doc->data() + frames + kPlaybackFrameHeader + 4)), -40);

  in.sys9 = ByteSpan(sys9).first(35);  // too short for its table: no music
  const auto quiet = scene_play_job(in);
  ASSERT_TRUE(quiet.has_value());
  EXPECT_NE(std::string(quiet->begin(), quiet->end()).find(R"("areaBgm":null,)"), std::string::npos);
}

// A spot past the chunk's edge: the Knight stands at height 0 and the zone
// comes from the nearest cell; a trigger scene of the Knight's own record
// starts him facing 0. A page shown again after another is stored again.
TEST(ScenePlayRun, SpotsPastTheEdgeAndPagesShownAgain) {
  const PlayPack p = play_pack(
      [](const BuiltPack& b) {
        return joined({text_op(0x01, b.text_at[1]), text_op(0x01, b.text_at[0]), text_op(0x01, b.text_at[1]), {0x00}});
      },
      10);
  testing::ChunkSpec chunk;
  chunk.heights.assign(world::kCells, 50);
  chunk.zones[127 * 128 + 127] = 9;
  const Bytes chunk_bytes = testing::chunk_file(chunk);
  PlaySetup s = setup_for(p, 2);
  s.chunk_file = chunk_bytes;
  s.start = SceneStart::Trigger;
  s.x = 3000;
  s.z = 3000;
  const PlayReport far = play_scene(s);
  EXPECT_EQ(far.attr, 9);
  EXPECT_EQ(frame_i16(far, 0, kPlaybackFrameHeader + 2), 0) << "the Knight's height";
  EXPECT_NE(frame_i16(far, 0, kPlaybackFrameHeader + 6), 0) << "he faces the actor";
  ASSERT_EQ(far.pages.size(), 3u);
  EXPECT_EQ(far.pages[0], far.pages[2]);
  EXPECT_NE(far.pages[0], far.pages[1]);

  s.slot = 0;
  s.x = 100;
  s.z = 100;
  const PlayReport own = play_scene(s);
  ASSERT_GT(own.frames, 0u);
  EXPECT_EQ(frame_i16(own, 0, kPlaybackFrameHeader + 6), 0);
  EXPECT_EQ(frame_i16(own, 0, kPlaybackFrameHeader + 2), 50);
}

TEST(ScenePlayRun, AreaMusicOfTheZone) {
  Bytes table(820, 0);
  table[651 + 13 * 3] = 9;
  table[651 + 13 * 12] = 7;
  struct Case {
    std::uint8_t zone;
    std::vector<std::uint16_t> flags;
    std::optional<std::uint16_t> music;
  };
  for (const Case& c : {Case{3, {}, 9}, Case{3, {186}, std::nullopt}, Case{12, {}, 7}, Case{12, {240}, 3},
                        Case{14, {240}, std::nullopt} /* past the table */, Case{0, {}, std::nullopt}}) {
    SCOPED_TRACE(int{c.zone});
    EXPECT_EQ(area_music_for_zone(table, c.zone, c.flags), c.music);
  }
  Bytes longer(900, 0);
  EXPECT_EQ(area_music_for_zone(longer, 14, {240}), 3);
}

// Python's struct module walks the document on its own and prints what it found.
std::string read_with_python(const Bytes& doc) {
  const testing::TempDir dir;
  const std::filesystem::path file = dir / "scene_playback.twsc", script = dir / "scene_playback_read.py";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(doc.data()),
                                              static_cast<std::streamsize>(doc.size()));
  std::ofstream(script) << "import json, struct, sys\n"
                           "b = open(sys.argv[1], 'rb').read()\n"
                           "magic, version, n = struct.unpack_from('<4sII', b, 0)\n"
                           "report = json.loads(b[12:12 + n].decode('utf-8'))\n"
                           "at = 12 + n + (-n % 4)\n"
                           "frames, actors, head, rec = struct.unpack_from('<IIII', b, at)\n"
                           "at += 16\n"
                           "assert head == 114 and rec == 12\n"
                           "pages = 0\n"
                           "for f in range(frames):\n"
                           "    h = struct.unpack_from('<9f3f3ff2hBB4hBBhH2h2hhhBB6hHBB', b, at)\n"
                           "    if h[26] >= 0: pages += 1\n"
                           "    at += head\n"
                           "    for a in range(actors):\n"
                           "        struct.unpack_from('<4h4B', b, at)\n"
                           "        at += rec\n"
                           "assert at == len(b), (at, len(b))\n"
                           "print(magic.decode(), version, frames, actors, report['frames'], report['ending']['kind'],"
                           " pages, report['endingFrame'])\n";
  FILE* py = popen(("/usr/bin/python3 '" + script.string() + "' '" + file.string() + "' 2>&1").c_str(), "r");
  if (py == nullptr) return "popen failed";
  std::string out;
  char buf[256];
  while (fgets(buf, sizeof buf, py) != nullptr) out += buf;
  pclose(py);
  return out;
}

TEST(ScenePlayRun, PythonWalksThePlaybackDocument) {
  const PlayPack p = play_pack(say_program, 10);
  const PlayReport r = play_scene(setup_for(p, 2));
  std::size_t with_page = 0;
  for (std::uint32_t f = 0; f < r.frames; ++f) with_page += frame_i16(r, f, 80) >= 0 ? 1 : 0;
  const auto doc = write_playback(r);
  ASSERT_TRUE(doc.has_value());
  EXPECT_EQ(read_with_python(*doc), "TWSC 1 " + std::to_string(r.frames) + " 4 " + std::to_string(r.frames) +
                                        " end " + std::to_string(with_page) + " " + std::to_string(r.ending_frame) +
                                        "\n");
  // A failure report: no frames and no actors.
  const auto failed = write_playback(scene_failure_report(3, 5, std::string(kTorchNote)));
  ASSERT_TRUE(failed.has_value());
  EXPECT_EQ(read_with_python(*failed), "TWSC 1 0 0 0 hang 0 0\n");
}

TEST(ScenePlayRun, ReportTextLengthsPadToFour) {
  // Notes of lengths 0..3 more move the JSON text through every remainder.
  for (std::size_t extra = 0; extra < 4; ++extra) {
    PlayReport r = scene_failure_report(3, 5, std::string(extra, 'x'));
    const std::string json = json::to_text(r);
    const auto doc = write_playback(r);
    ASSERT_TRUE(doc.has_value());
    const std::size_t counts = 12 + json.size() + (4 - json.size() % 4) % 4;
    ASSERT_EQ(doc->size(), counts + 16);
    EXPECT_EQ(testing::u32_at(*doc, 8), json.size());
    EXPECT_EQ(testing::u32_at(*doc, counts + 8), 114u);
    for (std::size_t i = 12 + json.size(); i < counts; ++i) EXPECT_EQ((*doc)[i], 0);
  }
  const std::string text = json::to_text(scene_failure_report(3, 5, "n"));
  EXPECT_EQ(text,
            R"({"frames":0,"chunk":5,"slot":3,"script":0,"actors":[],"pages":[],"speakers":[],"menus":[],"events":[],)"
            R"("cues":[],"presses":[],"choices":[],"ending":{"kind":"hang","at":0},"endingFrame":0,"objective":null,)"
            R"("flagsBefore":[],"flagsAfter":[],"inferred":[],"attr":0,"areaBgm":null,"notes":["n"],"removed":false})");
}

}  // namespace
}  // namespace tw::core::scene
