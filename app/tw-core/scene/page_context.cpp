/*
 * Finds the slot's scene in an NPC pack, plays it once with the caller's flags plus its own
 * trigger flag, and collects that flag and the ones the play report marks as cleared. The steps
 * run in sequence and the first failure is returned.
 */
#include "tw-core/scene/page_context.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "tw-core/edit/scene/pack_scenes.hpp"
#include "tw-core/npc/pack_header.hpp"
#include "tw-core/scene/play.hpp"

namespace tw::core::scene {

namespace {

// Compared with the reason text in the play report, so the two must match exactly; otherwise
// cleared flags silently drop out of the result.
constexpr std::string_view kClearedWhy = "the scene clears it";

}  // namespace

CommandResult<std::vector<std::uint16_t>> load_page_context(const PageFileRead& read, const PageExe& exe,
                                                            std::uint16_t pack, std::uint32_t slot,
                                                            const std::vector<std::uint16_t>& start_flags,
                                                            const std::vector<std::uint16_t>& excluded) {
  const std::string id = "npc/" + std::to_string(pack);
  auto bytes = read(id);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  const std::optional<npc::NpcPackHeader> header = npc::parse_npc_pack_header(*bytes);
  if (!header) return std::unexpected(CommandError{"NPC_BAD", id + " did not parse"});
  const std::vector<edit::scene::PackScene> scenes = edit::scene::list_pack_scenes(*header, *bytes);
  const auto scene = std::ranges::find(scenes, slot, &edit::scene::PackScene::slot);
  // Returns before the chunk and the tables are read, so a slot without a scene can't fail on
  // either.
  if (scene == scenes.end()) return std::vector<std::uint16_t>{};
  auto chunk = read("chunk/" + std::to_string(scene->chunk));
  if (!chunk) return std::unexpected(std::move(chunk.error()));
  auto tables = load_exe_trig_tables(exe.exe, exe.load_address, exe.layout);
  if (!tables) return std::unexpected(CommandError{"EXE_TABLES", core_error_text(tables.error())});

  std::vector<std::uint16_t> out;
  PlaySetup setup;
  setup.flags = start_flags;
  // The flag goes into the setup as well as the result, so the scene plays with its trigger
  // already set.
  if (scene->flag != 0 && std::ranges::find(excluded, scene->flag) == excluded.end()) {
    setup.flags.push_back(scene->flag);
    out.push_back(scene->flag);
  }
  const PlayRequest defaults;
  setup.names = name_inserts(defaults);
  setup.hold = text_hold(defaults);
  setup.tables = std::make_shared<const SceneTables>(std::move(*tables));
  setup.header = *header;
  setup.pack = *bytes;
  setup.chunk_file = *chunk;
  setup.slot = slot;
  setup.frame_limit = kPlayFrames;
  setup.start = scene->kind == edit::scene::SceneKind::Talk ? SceneStart::Talk : SceneStart::Trigger;
  setup.x = scene->x;
  setup.z = scene->z;
  setup.chunk = scene->chunk;
  setup.baby = true;
  const PlayReport report = play_scene_report(setup, excluded);
  for (const InferredFlag& f : report.inferred) {
    // Flags inferred for other reasons are left out. The search keeps a flag from being listed
    // twice, for instance when the scene clears its own trigger flag.
    if (f.why == kClearedWhy && std::ranges::find(out, f.flag) == out.end()) out.push_back(f.flag);
  }
  return out;
}

}  // namespace tw::core::scene
