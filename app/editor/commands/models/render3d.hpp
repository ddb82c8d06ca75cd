#pragma once
// The 3D view commands: a model file's main or effect model, a toy, an NPC
// pack's model and their poses, answered as finished `TW3D` and `TWPS`
// replies, and the cache that keeps those replies and the texture images they
// were drawn against for as long as the open disc and the staged files stay
// the same.
//
// Locks: "render3d cache lock" is held for one identity check plus one lookup
// or store, never while files are read, images assembled or meshes built;
// the state's own locks are taken inside its readers only.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "editor/dispatch/call_context.hpp"
#include "editor/dispatch/command_table.hpp"
#include "editor/dispatch/glue.hpp"
#include "editor/state/app_state.hpp"
#include "editor/state/named_mutex.hpp"
#include "tw-core/bytes/bytes.hpp"
#include "tw-core/container/pack_tables.hpp"
#include "tw-core/disc/image.hpp"
#include "tw-core/edit/area/chunk_model.hpp"
#include "tw-core/edit/character/characters.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/house/design.hpp"
#include "tw-core/house/styles.hpp"
#include "tw-core/house/yard.hpp"
#include "tw-core/kit/prefab.hpp"
#include "tw-core/model/model/model_file.hpp"
#include "tw-core/npc/pack_header.hpp"
#include "tw-core/npc/views/pack_views.hpp"
#include "tw-core/vram/vram.hpp"

namespace tw::editor::commands {

using SharedVram = std::shared_ptr<const core::vram::MarkedVram>;

inline constexpr std::size_t kReplySlots = 24;
inline constexpr std::size_t kActorReplySlots = 96;

// What the cache holds for one (disc, overlay change stamp).
struct Render3dContent {
  std::optional<core::disc::DiscKey> disc;
  std::uint64_t stamp = 0;
  std::deque<std::pair<std::string, core::SharedBytes>> replies;        // oldest first
  std::deque<std::pair<std::string, core::SharedBytes>> actor_replies;  // oldest first
  SharedVram battle_image;
  SharedVram field_image;
  core::SharedBytes overworld_reply;
  std::optional<std::pair<std::uint32_t, SharedVram>> chunk_image;
};

class Render3dCache {
 public:
  // Runs `use` on the content for this disc and stamp under the lock, the
  // content emptied first when either differs from what it holds.
  template <class F>
  decltype(auto) with(const state::DiscHandle& disc, std::uint64_t stamp, F&& use) {
    auto guard = content_.lock();
    check_identity(*guard, disc, stamp);
    return use(*guard);
  }

 private:
  static void check_identity(Render3dContent& content, const state::DiscHandle& disc, std::uint64_t stamp);
  state::NamedMutex<Render3dContent> content_{"render3d cache lock"};
};

// A reply list's first entry with this key, or null.
core::SharedBytes cached_reply(Render3dCache& cache, const state::DiscHandle& disc, std::uint64_t stamp,
                               const std::string& key);
core::SharedBytes cached_actor_reply(Render3dCache& cache, const state::DiscHandle& disc, std::uint64_t stamp,
                                     const std::string& key);
// Appends at the newest end and drops the oldest past the list's bound.
void store_reply(Render3dCache& cache, const state::DiscHandle& disc, std::uint64_t stamp, std::string key,
                 core::SharedBytes reply);
void store_actor_reply(Render3dCache& cache, const state::DiscHandle& disc, std::uint64_t stamp, std::string key,
                       core::SharedBytes reply);

// The field image (sys/2, then sys/7) or the battle image (sys/2, the TIM sys/4
// points at, sys/19); a file that can't be read is left out. Never fails.
SharedVram model_view_image(Render3dCache& cache, state::AppState& app, const state::DiscHandle& disc,
                            std::uint64_t stamp, bool field);

// The files a chunk's view image is assembled from.
struct ChunkFiles {
  core::Bytes chunk;
  std::vector<core::Bytes> group;  // the other readable chunks of its group of four, id 324 and up
  std::optional<core::Bytes> sys7;
  std::optional<core::Bytes> fe;  // "fe/{n}", n the chunk's 1-based place in the texture-set table, else 0
};
// The chunk file's read error is the only failure.
core::CommandResult<ChunkFiles> load_chunk_files(const state::DiscHandle& disc, state::AppState& app, std::uint32_t id);

// The chunk's own image, sys/2 on top; the chunk's read error, JOB_PANICKED.
core::CommandResult<SharedVram> chunk_view_image(dispatch::CallContext& ctx, Render3dCache& cache,
                                                 state::AppState& app, const state::DiscHandle& disc,
                                                 std::uint64_t stamp, std::uint32_t chunk);
// The image of the chunk the entry names, else of the first game chunk the
// chunk-to-pack table gives the pack, else the field image.
core::CommandResult<SharedVram> npc_model_view_image(dispatch::CallContext& ctx, Render3dCache& cache,
                                                     state::AppState& app, const state::DiscHandle& disc,
                                                     std::uint64_t stamp, std::uint32_t pack,
                                                     const core::npc::ModelEntry& entry);

// Model S of pack P ("npc/P#S") as its TMD and the image the 3D views draw
// it with: the pack's read error, NPC_BAD, MODEL_RANGE "npc/{P} has no model
// {S}", TMD_BAD "{id} is not a TMD" or the TMD parser's, JOB_PANICKED.
struct PackModelView {
  core::model::TmdModel model;
  SharedVram image;
};
core::CommandResult<PackModelView> pack_model_view(dispatch::CallContext& ctx, Render3dCache& cache,
                                                   state::AppState& app, const std::string& id);

// (game file, kind), or MODEL_UNKNOWN "{id} has no 3D model reader".
core::CommandResult<std::pair<std::string, core::model::ModelFileKind>> resolve_view_model_id(const std::string& id);

struct ProjectNpcPack {
  core::Bytes bytes;
  core::npc::NpcPackHeader header;
};
// "npc/{pack}" as the project has it: its read error, NPC_BAD "npc/{} did not parse".
core::CommandResult<ProjectNpcPack> read_project_npc_pack(state::AppState& app, const state::DiscHandle& disc,
                                                          std::uint32_t pack);
// The (chunk, pack) pairs of ovr/2 as the project has it; none when it can't be read.
std::vector<core::container::ChunkPack> project_chunk_pack_table(state::AppState& app,
                                                                 const state::DiscHandle& disc);

// The bodies. The argument `model` selects the effect model only when it is
// exactly "effect".
core::CommandResult<core::SharedBytes> render_model_reply(dispatch::CallContext& ctx, state::AppState& app,
                                                          Render3dCache& cache, const std::string& id, bool effect);
core::CommandResult<core::SharedBytes> pack_model_poses(state::AppState& app, Render3dCache& cache,
                                                        const std::string& id);

// The TW3D reply of a chunk file drawn over A, B and the other chunks' pages
// (its own page last); none when its geometry does not decode.
std::optional<core::Bytes> chunk_mesh_reply(core::ByteSpan chunk, std::optional<core::ByteSpan> a,
                                            std::optional<core::ByteSpan> b, const std::vector<core::Bytes>& others);

// The house previews' mesh jobs, run on the blocking pool: an area built in
// memory is encoded and answered as a chunk-kind TW3D reply over its own
// texture page alone (no other TIM or chunk; texels elsewhere show the
// not-loaded placeholder), never cached. A model that doesn't encode answers
// the encoder's code and sentence; encoded bytes that don't decode answer
// CHUNK_BAD with the job's own sentence.
enum class PreviewMesh : std::uint8_t { Camera, Design, Inside };
core::CommandResult<core::Bytes> preview_mesh_reply(core::ByteSpan chunk, PreviewMesh kind);
// The field camera's scene, shared with the camera cache and only read. Its
// reused tiles point into the video memory of the chunk it was built on:
// `textures` are that chunk's files (the scene's own page still goes last).
core::CommandResult<core::Bytes> camera_mesh_job(const std::shared_ptr<const core::edit::ChunkModel>& chunk,
                                                 const ChunkFiles& textures = {});
// One storey of a built inside.
core::CommandResult<core::Bytes> inside_preview_job(const core::edit::ChunkModel& chunk);
// A flat chequered ground three modules wider than the footprint (walk
// cells from column, row, width by depth) on every side, in a blank new
// area with its texture page normalised: (width / 4 + 6) by (depth / 4 + 6)
// squares of 128 units, one draw group per row, the first vertex at
// x = 32 column - 2432, z = 32 row - 2432.
core::edit::ChunkModel build_preview_ground(std::uint8_t column, std::uint8_t row, std::uint8_t width,
                                            std::uint8_t depth);
// The prefab on its preview ground: a footprint of w by d cells (in 8 bits)
// stands unturned at column 64 - (w >> 1), row 64 - (d >> 1), its base at
// height 0; the placement's error (PREFAB_OUT_OF_CHUNK past cell 127) as it is.
core::CommandResult<core::edit::ChunkModel> house_preview_chunk(const core::kit::Prefab& prefab);
// The design built as one prefab with the look inputs the command gathered,
// on its preview ground; the build's error as it is.
core::CommandResult<core::Bytes> design_preview_job(const core::house::HouseDesign& design,
                                                    const core::house::StylePages& pages,
                                                    const core::house::YardStock& stock);

// CHUNK_RANGE before NO_DISC; the chunk's read error; CHUNK_BAD "chunk/{} did not parse".
core::CommandResult<dispatch::BinaryReply> render3d_chunk(dispatch::CallContext& ctx, state::AppState& app,
                                                          Render3dCache& cache, std::uint32_t id);
// Chunks 0 to 323 as the project has them, as one TWOW reply; NO_DISC.
core::CommandResult<dispatch::BinaryReply> render3d_overworld(dispatch::CallContext& ctx, state::AppState& app,
                                                              Render3dCache& cache);

core::CommandResult<dispatch::BinaryReply> render3d_model(dispatch::CallContext& ctx, state::AppState& app,
                                                          Render3dCache& cache, std::string id,
                                                          std::optional<std::string> model);
core::CommandResult<dispatch::BinaryReply> render3d_toy(dispatch::CallContext& ctx, state::AppState& app,
                                                        Render3dCache& cache, std::uint32_t index,
                                                        std::optional<std::string> model);
core::CommandResult<dispatch::BinaryReply> render3d_model_poses(dispatch::CallContext& ctx, state::AppState& app,
                                                                Render3dCache& cache, std::string id);
core::CommandResult<dispatch::BinaryReply> render3d_poses(dispatch::CallContext& ctx, state::AppState& app,
                                                          Render3dCache& cache, std::uint32_t index);

// Whether the field draws the model of an actor in slot 2 or above with this
// model number (none: 0xFF) and type byte: the preview's test, the posed
// test, or the plain one.
bool actor_model_is_drawn(std::optional<std::uint8_t> model, std::uint8_t type, bool posed, bool preview);

// One word per character the project brought into a pack, in layer order:
// bits 0-7 its model entry (254 at most), bits 8-15 its pose entry (0xFF for
// none, counted on from the base's pose count in 8 bits), bits 16-31 its
// type word. NPC_BAD_HEADER when the base pack has no header.
core::EditResult<std::vector<std::uint32_t>> added_character_slots(
    core::ByteSpan base, const std::vector<core::edit::character::AddedCharacter>& characters);

// The model of the actor in one slot of a pack, textured from the chunk it
// stands in: slots 0 and 1 the Knight and the Baby from sys/6, never posed;
// others posed with the pack's frame unless `posed` is false, settled when
// `preview` is set. Missing or null flags: posed, no preview. CHUNK_RANGE,
// NO_DISC, the reads' errors, NPC_BAD, ACTOR_RANGE, NOT_DRAWN,
// ACTOR_MODEL_BAD, JOB_PANICKED.
core::CommandResult<dispatch::BinaryReply> render3d_actor(dispatch::CallContext& ctx, state::AppState& app,
                                                          Render3dCache& cache, std::uint32_t chunk,
                                                          std::uint32_t pack, std::uint32_t slot,
                                                          std::optional<bool> posed, std::optional<bool> preview);
// That actor's pose block as a TWPS reply (no poses when it has none).
// NO_DISC, the reads' errors, NPC_BAD, ACTOR_RANGE, CONTAINER_BAD.
core::CommandResult<dispatch::BinaryReply> render3d_actor_poses(dispatch::CallContext& ctx, state::AppState& app,
                                                                std::uint32_t pack, std::uint32_t slot);
// A character the project brought into the pack, settled in its pose.
// CHUNK_RANGE, NO_DISC, the reads' and the pack diff's errors,
// NPC_BAD_HEADER, CHARACTER_UNKNOWN, NPC_BAD, ACTOR_MODEL_BAD, JOB_PANICKED.
core::CommandResult<dispatch::BinaryReply> render3d_character(dispatch::CallContext& ctx, state::AppState& app,
                                                              Render3dCache& cache, std::uint32_t chunk,
                                                              std::uint32_t pack, std::uint32_t index);

void register_render3d_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
