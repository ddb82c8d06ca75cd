// The playback document a scene play answers, the area music of the
// Knight's zone, and the blocking job that runs a play from the command's
// gathered inputs.

#include <algorithm>
#include <utility>

#include "tw-core/json/record.hpp"
#include "tw-core/scene/play.hpp"

namespace tw::core::scene {

namespace {

constexpr std::uint16_t kNoAreaMusicFlag = 186;
constexpr std::uint16_t kZoneMusicFlag = 240;
constexpr std::size_t kMusicTableBase = 651;
constexpr std::size_t kMusicTableStride = 13;
constexpr std::size_t kSys9TableAt = 32;
constexpr std::uint32_t kPlaybackVersion = 1;

// Actors the world makes from the header: records 0 and 1, then every record
// that is no torch flame or object.
std::uint64_t world_actor_count(const npc::NpcPackHeader& header) {
  std::uint64_t n = 0;
  for (std::size_t i = 0; i < header.actors.size(); ++i) {
    if (i < 2 || !header.actors[i].is_examine_spot()) ++n;
  }
  // set_up_world pads a shorter pack to the two party actors, so a header without records still
  // counts as 2.
  return std::max<std::uint64_t>(n, 2);
}

}  // namespace

std::optional<std::uint16_t> area_music_for_zone(ByteSpan table, std::uint8_t zone,
                                                 const std::vector<std::uint16_t>& flags) {
  if (std::ranges::find(flags, kNoAreaMusicFlag) != flags.end()) return std::nullopt;
  // Zone 2 reads byte 651 + 13 × 2 = 677. The bounds test comes before the fixed answer for zones
  // 12 and 14, so a table too short for the zone gives no music whatever the flags.
  const std::size_t pos = kMusicTableBase + kMusicTableStride * zone;
  if (pos >= table.size()) return std::nullopt;
  if ((zone == 12 || zone == 14) && std::ranges::find(flags, kZoneMusicFlag) != flags.end()) return 3;
  if (table[pos] == 0) return std::nullopt;
  return table[pos];
}

CommandResult<Bytes> write_playback(const PlayReport& report) {
  const std::string json = json::to_text(report);
  const std::uint64_t actors = report.actors.size();
  // Measured again with the real JSON size and frame count, since the early test in scene_play_job
  // assumes an empty report.
  if (auto large = playback_size_error(json.size(), report.frames, actors)) return std::unexpected(*large);
  Bytes out;
  out.reserve(playback_bytes(json.size(), report.frames, actors));
  out.insert(out.end(), {'T', 'W', 'S', 'C'});
  append_u32le(out, kPlaybackVersion);
  // The length leaves out the padding. With 101 bytes of JSON the text ends at 113, three zeros
  // bring it to 116, and the frames begin after the four counts at 132.
  append_u32le(out, static_cast<std::uint32_t>(json.size()));
  out.insert(out.end(), json.begin(), json.end());
  while (out.size() % 4 != 0) out.push_back(0);
  append_u32le(out, report.frames);
  append_u32le(out, static_cast<std::uint32_t>(actors));
  append_u32le(out, kPlaybackFrameHeader);
  append_u32le(out, kPlaybackActorRecord);
  out.insert(out.end(), report.frame_bytes.begin(), report.frame_bytes.end());
  return out;
}

CommandResult<Bytes> scene_play_job(const ScenePlayInputs& in) {
  auto tables = load_exe_trig_tables(in.exe, in.load_address, in.layout);
  if (!tables) return std::unexpected(CommandError{"EXE_TABLES", std::string(tables.error().message())});
  const PlayRequest& req = in.request;
  // Refused before anything is recorded: the frames alone at the frame limit.
  if (auto large = playback_size_error(0, kPlayFrames, world_actor_count(in.header))) {
    return std::unexpected(*large);
  }
  PlaySetup setup;
  setup.flags = req.flags;
  if (in.flag != 0) setup.flags.push_back(in.flag);
  setup.answers = req.answers;
  setup.names = name_inserts(req);
  // Shared, so the second run's copy of the setup uses the same tables.
  setup.tables = std::make_shared<const SceneTables>(std::move(*tables));
  setup.header = in.header;
  // Borrowed like chunk_file below: the caller's buffers must outlive both runs that
  // play_scene_report may make.
  setup.pack = in.pack;
  setup.chunk_file = in.chunk_file;
  setup.yaw = req.yaw;
  setup.slot = req.slot;
  setup.hold = text_hold(req);
  setup.start = in.start;
  setup.x = in.x;
  setup.z = in.z;
  setup.chunk = in.chunk;
  setup.baby = req.baby;
  PlayReport report = req.infer ? play_scene_report(setup, req.exclude) : play_scene(setup);
  // Reading the offset at 32 takes 36 bytes. An offset equal to the file's size leaves an empty
  // table, for which area_music_for_zone answers none. flags_before comes from the reported run,
  // so inferred flags count too.
  if (in.sys9 && in.sys9->size() >= kSys9TableAt + 4) {
    const ByteSpan s = *in.sys9;
    const std::uint32_t off = load_u32le(s.data() + kSys9TableAt);
    if (off <= s.size()) report.area_bgm = area_music_for_zone(s.subspan(off), report.attr, report.flags_before);
  }
  report.removed = in.removed;
  return write_playback(report);
}

}  // namespace tw::core::scene
