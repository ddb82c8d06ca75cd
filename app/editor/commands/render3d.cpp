/*
 * Answers the 3D view with binary blobs: a model's textured mesh, or its poses with a vertex
 * count. An id names either a slot in an NPC pack or a file whose layout the model reader knows.
 * Both routes read files through the project's overlay; the mesh route also needs a video memory
 * image, from which the mesh's atlas is cut. Replies and images are kept in Render3dCache under
 * the disc and change stamp read at the start of a request, so any difference in either empties
 * the cache. Cached bytes are shared and copied only for the final reply.
 */
#include "editor/commands/render3d.hpp"

#include <utility>

#include <fmt/format.h>

#include "editor/commands/errors.hpp"
#include "editor/commands/events.hpp"
#include "editor/world/serving.hpp"
#include "tw-core/fs/file_table.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/model/anim/pose_block.hpp"
#include "tw-core/model/mesh/atlas.hpp"
#include "tw-core/model/mesh/blob.hpp"
#include "tw-core/model/mesh/posed_mesh.hpp"
#include "tw-core/model/mesh/view_mesh.hpp"
#include "tw-core/world/chunk_summary.hpp"
#include "tw-core/world/map/world_index.hpp"
#include "tw-core/world/map/worldmap.hpp"

namespace tw::editor::commands {
namespace {

using core::Bytes;
using core::ByteSpan;
using core::CommandError;
using core::CommandResult;
using core::SharedBytes;
namespace cm = core::model;
namespace cv = core::vram;
namespace npc = core::npc;

using ReplyList = std::deque<std::pair<std::string, SharedBytes>>;

// Null means a miss. If two requests missed together and both stored the same key, the older entry
// is found; both were made for the same disc and stamp.
SharedBytes find_in(const ReplyList& list, const std::string& key) {
  for (const auto& [k, bytes] : list) {
    if (k == key) return bytes;
  }
  return nullptr;
}

// The oldest entry goes first, by time of storing: with a bound of 2, adding c to a, b drops a. A
// hit doesn't move an entry back, so a much-used reply is dropped in its turn as well.
void append_bounded(ReplyList& list, std::string key, SharedBytes reply, std::size_t bound) {
  list.emplace_back(std::move(key), std::move(reply));
  while (list.size() > bound) list.pop_front();
}

// Folds every read failure into none, for files the view can do without. Files it needs are read
// directly, so that their error reaches the caller.
std::optional<Bytes> read_or_none(state::AppState& app, const state::DiscHandle& disc, const std::string& id) {
  auto bytes = app.read_file_overlay_first(*disc, id);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

// The span points into the optional's own bytes, which must stay alive and unmoved while it is
// used.
std::optional<ByteSpan> span_of(const std::optional<Bytes>& bytes) {
  if (!bytes) return std::nullopt;
  return ByteSpan(*bytes);
}

// The range isn't checked here: it must come from locate_model_parts run on this same file.
ByteSpan slice(ByteSpan file, const cm::ByteRange& r) { return file.subspan(r.offset, r.size); }

// An NPC pack's model table as the posing reads it.
class PackModels final : public cm::NpcPackModels {
 public:
  // Keeps a reference to the header and a view of the bytes, not copies, so the pack they come
  // from must outlive this object.
  PackModels(const npc::NpcPackHeader& header, ByteSpan pack) : header_(header), pack_(pack) {}
  std::size_t entry_count() const override { return header_.offsets.size(); }
  // A pack whose count can't be read is treated as storing no models.
  std::size_t stored_model_count() const override { return npc::npc_pack_model_count(header_, pack_).value_or(0); }
  std::optional<ByteSpan> entry_bytes(std::size_t i) const override {
    return npc::npc_pack_entry_bytes(header_, pack_, i);
  }

 private:
  const npc::NpcPackHeader& header_;
  ByteSpan pack_;
};

// The model as the pack's actors show it: the entry's pose of its pose set,
// its lid raised when it is a chest's.
cm::ActorModelRequest entry_request(const npc::ModelEntry& entry) {
  // Without a pose set the pose fields keep the request's defaults. With a set but no pose the
  // first is used: set 3 alone gives pose_block 3 and pose_index 0.
  cm::ActorModelRequest r;
  r.model = entry.index;
  if (entry.set) {
    r.pose_mode = 1;
    r.pose_switch = 1;
    r.pose_block = *entry.set;
    r.pose_index = entry.pose.value_or(0);
  }
  r.lift = entry.lid ? 1 : 0;
  return r;
}

// An NPC model reference, or none when the text is not one.
std::optional<PackSlotRef> npc_reference(const std::string& id) { return parse_pack_slot_ref(id); }

CommandError model_range(std::uint32_t pack, std::uint64_t model) {
  return {"MODEL_RANGE", fmt::format("npc/{} has no model {}", pack, model)};
}

CommandError container_bad(const std::string& id) {
  return {"CONTAINER_BAD", fmt::format("{} has no section header", id)};
}

// The model-table entry M of a pack, or MODEL_RANGE.
CommandResult<npc::ModelEntry> pack_entry(const ProjectNpcPack& pack, const PackSlotRef& ref) {
  // The reference counts from 0, so a pack with five entries accepts 0 to 4 and answers
  // MODEL_RANGE for 5.
  auto entries = npc::pack_model_entries(pack.header, pack.bytes);
  if (ref.model >= entries.size()) return std::unexpected(model_range(ref.pack, ref.model));
  return std::move(entries[ref.model]);
}

CommandResult<Bytes> npc_model_job(const ProjectNpcPack& pack, const npc::ModelEntry& entry, const std::string& id,
                                   const cv::MarkedVram& image) {
  // The temporary model table lives until the end of this statement, long enough to build the
  // mesh; the header and bytes it refers to belong to the pack. The shared image is only read, so
  // no copy is needed here.
  auto mesh = cm::npc_model_mesh(PackModels(pack.header, pack.bytes), entry_request(entry));
  if (!mesh) return std::unexpected(CommandError{"TMD_BAD", fmt::format("{} is not a TMD", id)});
  const cm::MeshAtlas atlas = cm::build_mesh_atlas(*mesh, image);
  return cm::write_mesh_blob(*mesh, atlas);
}

CommandResult<Bytes> model_file_job(ByteSpan file, cm::ModelFileKind kind, bool effect, const std::string& id,
                                    const cv::MarkedVram& image) {
  const auto parts = cm::locate_model_parts(static_cast<std::uint8_t>(kind), file);
  if (!parts) return std::unexpected(container_bad(id));
  const std::optional<cm::ByteRange> part = effect ? parts->effect_model : parts->model;
  if (!part) {
    // A missing effect model is an answer of its own, since a file may have none. A missing main
    // model is reported as a bad TMD.
    if (effect) return std::unexpected(CommandError{"NO_EFFECT_MODEL", fmt::format("{} has no effect model", id)});
    return std::unexpected(CommandError{"TMD_BAD", fmt::format("{} main model is not a TMD", id)});
  }
  auto mesh = cm::decode_tmd_mesh(slice(file, *part));
  if (!mesh) {
    return std::unexpected(
        CommandError{"TMD_BAD", fmt::format("{} {} model is not a TMD", id, effect ? "effect" : "main")});
  }
  // The file's own texture goes over a private copy; the shared image stays.
  cv::MarkedVram copy = image;
  // The file's texture is painted whichever of the two models is asked for, and before the atlas
  // is built, because the atlas takes its pixels from this copy.
  if (parts->texture) cv::load_tim_into_vram_marked(copy, slice(file, *parts->texture));
  const cm::MeshAtlas atlas = cm::build_mesh_atlas(*mesh, copy);
  return cm::write_mesh_blob(*mesh, atlas);
}

// Runs a reply job on the blocking pool, folding its panic into the answer.
template <class Job>
CommandResult<Bytes> run_job(dispatch::CallContext& ctx, Job&& job) {
  // Two results are nested here: the outer one tells whether the job ran to its end, the inner one
  // is the job's own answer. Callers get a single result. The jobs capture the caller's locals by
  // reference, which holds because the finished answer is waited for here.
  auto done = ctx.blocking(std::forward<Job>(job));
  if (!done) return std::unexpected(done.error());
  return std::move(*done);
}

// The reply gets bytes of its own, since the cached ones are const and may be handed to several
// requests.
dispatch::BinaryReply copy_of(const SharedBytes& reply) { return dispatch::BinaryReply{Bytes(*reply)}; }

}  // namespace

// Empties all lists and images together, so that what is cached belongs to a single disc and
// stamp. Any difference counts, not just a newer stamp: a call with stamp 4 also clears what was
// kept for stamp 5.
void Render3dCache::check_identity(Render3dContent& content, const state::DiscHandle& disc, std::uint64_t stamp) {
  std::optional<std::filesystem::path> path;
  // Without a disc the path stays empty, which is an identity of its own and differs from that of
  // any open disc.
  if (disc) path = disc->image.path();
  if (content.disc_path != path || content.stamp != stamp) {
    // The reset comes first because it wipes the path and stamp too; set earlier, they would be
    // lost and the next call would clear the cache again.
    content = Render3dContent{};
    content.disc_path = std::move(path);
    content.stamp = stamp;
  }
}

// Null when nothing is kept for this key. A hit is a shared pointer, so the bytes stay valid even
// if the entry is dropped while the caller uses them.
SharedBytes cached_reply(Render3dCache& cache, const state::DiscHandle& disc, std::uint64_t stamp,
                         const std::string& key) {
  return cache.with(disc, stamp, [&](Render3dContent& c) { return find_in(c.replies, key); });
}

// Actor replies have a list and a bound of their own, so many of them can't push out the model
// replies, nor the other way round.
SharedBytes cached_actor_reply(Render3dCache& cache, const state::DiscHandle& disc, std::uint64_t stamp,
                               const std::string& key) {
  return cache.with(disc, stamp, [&](Render3dContent& c) { return find_in(c.actor_replies, key); });
}

// The stamp has to be the one read before the reply's files were, or bytes built from older files
// would pass as current.
void store_reply(Render3dCache& cache, const state::DiscHandle& disc, std::uint64_t stamp, std::string key,
                 SharedBytes reply) {
  cache.with(disc, stamp, [&](Render3dContent& c) {
    append_bounded(c.replies, std::move(key), std::move(reply), kReplySlots);
  });
}

void store_actor_reply(Render3dCache& cache, const state::DiscHandle& disc, std::uint64_t stamp, std::string key,
                       SharedBytes reply) {
  cache.with(disc, stamp, [&](Render3dContent& c) {
    append_bounded(c.actor_replies, std::move(key), std::move(reply), kActorReplySlots);
  });
}

// Looks in the cache, builds outside the cache call and then stores, so the cache isn't occupied
// while files are read. Two requests that miss together may both build, and the later one's image
// stays. The field and battle images have separate slots.
SharedVram model_view_image(Render3dCache& cache, state::AppState& app, const state::DiscHandle& disc,
                            std::uint64_t stamp, bool field) {
  if (SharedVram image =
          cache.with(disc, stamp, [&](Render3dContent& c) { return field ? c.field_image : c.battle_image; })) {
    return image;
  }
  // A system file that can't be read is passed on as absent, so this function has no error to
  // return, only an image with less painted on it.
  const auto sys2 = read_or_none(app, disc, "sys/2");
  SharedVram image;
  if (field) {
    const auto sys7 = read_or_none(app, disc, "sys/7");
    image = cv::vram_from_two_tims(span_of(sys2), span_of(sys7));
  } else {
    const auto sys4 = read_or_none(app, disc, "sys/4");
    const auto sys19 = read_or_none(app, disc, "sys/19");
    image = cv::system_texture_vram(span_of(sys2), span_of(sys4), span_of(sys19));
  }
  // The conditional yields the slot itself, not a copy, so the assignment lands in the image that
  // was asked for.
  cache.with(disc, stamp, [&](Render3dContent& c) { (field ? c.field_image : c.battle_image) = image; });
  return image;
}

// Only the chunk's own file is required. The group, sys/7 and the fe file are left out when they
// can't be read.
CommandResult<ChunkFiles> load_chunk_files(const state::DiscHandle& disc, state::AppState& app, std::uint32_t id) {
  auto chunk = app.read_file_overlay_first(*disc, fmt::format("chunk/{}", id));
  if (!chunk) return std::unexpected(std::move(chunk.error()));
  ChunkFiles files{std::move(*chunk), {}, std::nullopt, std::nullopt};
  const world::StateSource held = world::state_source(app, disc);
  const auto places = core::world::read_texture_set_table(held.source().exe);
  if (id >= core::world::kFirstInterior) {
    // Clearing the two low bits gives the first of a run of four: 402 becomes 400, so the others
    // are 400, 401 and 403. The chunk itself and numbers that aren't chunk ids are skipped below.
    const std::uint32_t first = id & ~3u;
    for (std::uint32_t other = first; other < first + 4; ++other) {
      if (other == id || !core::fs::is_chunk_id(other)) continue;
      if (auto bytes = read_or_none(app, disc, fmt::format("chunk/{}", other))) files.group.push_back(std::move(*bytes));
    }
  }
  files.sys7 = read_or_none(app, disc, "sys/7");
  // The table holds 16-bit ids, so a larger one isn't looked up: cut to 16 bits, 65576 would
  // wrongly match 40. Such an id, or a table that can't be read, gives position 0 and so fe/0.
  const std::uint32_t place =
      places && id <= 0xFFFF ? core::world::find_u16_position(*places, static_cast<std::uint16_t>(id)) : 0;
  files.fe = read_or_none(app, disc, fmt::format("fe/{}", place));
  return files;
}

// The cache holds the image of one chunk at a time, with its number: viewing 39, 40 and 39 again
// builds three times. The files are read on the calling thread and the job only paints.
CommandResult<SharedVram> chunk_view_image(dispatch::CallContext& ctx, Render3dCache& cache, state::AppState& app,
                                           const state::DiscHandle& disc, std::uint64_t stamp, std::uint32_t chunk) {
  if (SharedVram cached = cache.with(disc, stamp, [&](Render3dContent& c) {
        return c.chunk_image && c.chunk_image->first == chunk ? c.chunk_image->second : nullptr;
      })) {
    return cached;
  }
  auto files = load_chunk_files(disc, app, chunk);
  if (!files) return std::unexpected(std::move(files.error()));
  const auto sys2 = read_or_none(app, disc, "sys/2");
  auto built = ctx.blocking([&]() -> SharedVram {
    // These spans view the bytes held in files, which stays in this function's frame until the job
    // has answered.
    std::vector<ByteSpan> group(files->group.begin(), files->group.end());
    std::unique_ptr<cv::MarkedVram> image =
        cv::chunk_view_vram_for_meshes(span_of(files->sys7), span_of(files->fe), group, ByteSpan(files->chunk));
    // Painted last, so that sys/2 wins wherever it overlaps what the chunk's files have put there.
    if (sys2) cv::load_tim_into_vram_marked(*image, *sys2);
    return SharedVram(std::move(image));
  });
  if (!built) return std::unexpected(built.error());
  // Reached only after a successful build; a failed one leaves the kept image as it was.
  cache.with(disc, stamp, [&](Render3dContent& c) { c.chunk_image = std::make_pair(chunk, *built); });
  return *built;
}

// Picks the textures the model would be seen with: the chunk the entry names, else the first chunk
// the pack table pairs with this pack, else the plain field image.
CommandResult<SharedVram> npc_model_view_image(dispatch::CallContext& ctx, Render3dCache& cache,
                                               state::AppState& app, const state::DiscHandle& disc,
                                               std::uint64_t stamp, std::uint32_t pack,
                                               const npc::ModelEntry& entry) {
  std::optional<std::uint32_t> chunk;
  if (entry.chunk) {
    chunk = *entry.chunk;
  } else {
    for (const core::container::ChunkPack& pair : project_chunk_pack_table(app, disc)) {
      // The first valid pair in table order wins, even if the pack serves several chunks. A pair
      // whose number isn't a chunk id is passed over, because loading it would fail the request
      // instead of falling back to the field image.
      if (pair.pack == pack && core::fs::is_chunk_id(pair.chunk)) {
        chunk = pair.chunk;
        break;
      }
    }
  }
  // Once a chunk is found, its failure is returned and not covered up by the field image.
  if (chunk) return chunk_view_image(ctx, cache, app, disc, stamp, *chunk);
  return model_view_image(cache, app, disc, stamp, true);
}

// The first half of the pair is the file to read, the second tells locate_model_parts how that
// file is laid out.
CommandResult<std::pair<std::string, cm::ModelFileKind>> resolve_view_model_id(const std::string& id) {
  auto parsed = cm::parse_model_id(id);
  if (!parsed) return std::unexpected(CommandError{"MODEL_UNKNOWN", fmt::format("{} has no 3D model reader", id)});
  return std::move(*parsed);
}

CommandResult<ProjectNpcPack> read_project_npc_pack(state::AppState& app, const state::DiscHandle& disc,
                                                    std::uint32_t pack) {
  auto bytes = app.read_file_overlay_first(*disc, fmt::format("npc/{}", pack));
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto header = npc::parse_npc_pack_header(*bytes);
  if (!header) return std::unexpected(CommandError{"NPC_BAD", fmt::format("npc/{} did not parse", pack)});
  // Bytes and header travel together, because the header's offsets have meaning only for these
  // bytes. The header is parsed before the bytes are moved.
  return ProjectNpcPack{std::move(*bytes), std::move(*header)};
}

std::vector<core::container::ChunkPack> project_chunk_pack_table(state::AppState& app, const state::DiscHandle& disc) {
  // Kept in a named local so that what source() lends stays alive while the table is read.
  const world::StateSource held = world::state_source(app, disc);
  return core::world::load_chunk_pack_table(held.source());
}

// Tries the cache, then takes the pack route or the file route to a mesh blob, and stores the
// result. The route is chosen by whether the id reads as a pack slot.
CommandResult<SharedBytes> render_model_reply(dispatch::CallContext& ctx, state::AppState& app, Render3dCache& cache,
                                              const std::string& id, bool effect) {
  // The handle is held for the whole request, so every read is from the same disc even if another
  // one is opened meanwhile.
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  // Read before any file. If an edit lands during the work, the reply is stored under the old
  // stamp and isn't served to requests that carry the new one.
  const std::uint64_t stamp = app.change_stamp();
  // The suffix keeps replies for one id apart in the shared list: toy/3@model, toy/3@fx and, from
  // pack_model_poses, toy/3@poses.
  const std::string key = fmt::format("{}@{}", id, effect ? "fx" : "model");
  if (SharedBytes hit = cached_reply(cache, disc, stamp, key)) return hit;

  CommandResult<Bytes> reply;
  if (const auto ref = npc_reference(id)) {
    // Refused before the pack is read, since a pack slot has no effect model to look for.
    if (effect) return std::unexpected(CommandError{"NO_EFFECT_MODEL", fmt::format("{} has no effect model", id)});
    auto pack = read_project_npc_pack(app, disc, ref->pack);
    if (!pack) return std::unexpected(std::move(pack.error()));
    auto entry = pack_entry(*pack, *ref);
    if (!entry) return std::unexpected(std::move(entry.error()));
    // Needs the entry first, because the entry may name the chunk whose textures apply. The
    // returned pointer keeps the image alive during the job even if the cache drops it.
    auto image = npc_model_view_image(ctx, cache, app, disc, stamp, ref->pack, *entry);
    if (!image) return std::unexpected(std::move(image.error()));
    reply = run_job(ctx, [&] { return npc_model_job(*pack, *entry, id, **image); });
  } else {
    auto resolved = resolve_view_model_id(id);
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    const auto [file_id, kind] = *resolved;
    auto file = app.read_file_overlay_first(*disc, file_id);
    if (!file) return std::unexpected(std::move(file.error()));
    // These two kinds are shown with the field image; the other file kinds take the battle image.
    const bool field = kind == cm::ModelFileKind::Sys6Knight || kind == cm::ModelFileKind::Sys6Baby;
    const SharedVram image = model_view_image(cache, app, disc, stamp, field);
    reply = run_job(ctx, [&] { return model_file_job(*file, kind, effect, id, *image); });
  }
  // Errors leave before the store, so a failure isn't cached and the next request tries afresh.
  if (!reply) return std::unexpected(std::move(reply.error()));
  auto shared = std::make_shared<const Bytes>(std::move(*reply));
  store_reply(cache, disc, stamp, key, shared);
  return shared;
}

// Finds the pose block, in the pack's second table or inside the model file, and writes its poses
// with the vertex count of the model they belong to. It takes no call context, so the work is done
// on the calling thread.
CommandResult<SharedBytes> pack_model_poses(state::AppState& app, Render3dCache& cache, const std::string& id) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  const std::uint64_t stamp = app.change_stamp();
  const std::string key = fmt::format("{}@poses", id);
  if (SharedBytes hit = cached_reply(cache, disc, stamp, key)) return hit;

  std::vector<cm::Pose> poses;
  std::uint32_t vertex_count = 0;
  // A model that is missing or doesn't decode counts as 0 vertices and isn't an error, so the
  // poses are still answered.
  const auto count_vertices = [](std::optional<ByteSpan> model) -> std::uint32_t {
    if (!model) return 0;
    const auto mesh = cm::decode_tmd_mesh(*model);
    return mesh ? static_cast<std::uint32_t>(mesh->vertices.size()) : 0;
  };
  if (const auto ref = npc_reference(id)) {
    auto pack = read_project_npc_pack(app, disc, ref->pack);
    if (!pack) return std::unexpected(std::move(pack.error()));
    auto entry = pack_entry(*pack, *ref);
    if (!entry) return std::unexpected(std::move(entry.error()));
    // The set comes from the entry found for the model. Without one there is no way to tell which
    // pose block fits, hence NO_POSES.
    if (!entry->set) {
      return std::unexpected(CommandError{"NO_POSES", fmt::format("No actor gives {} a pose set", id)});
    }
    const std::uint8_t set = *entry->set;
    // The pack's second table is indexed by pose set and its first by model: the set picks the
    // poses here, and ref->model picks the mesh to count below.
    const auto block = npc::npc_pack_second_table_entry(pack->header, pack->bytes, set);
    if (!block) {
      return std::unexpected(CommandError{"NO_POSES", fmt::format("npc/{} has no pose block {}", ref->pack, set)});
    }
    auto parsed = cm::parse_pose_block(*block);
    if (!parsed) {
      return std::unexpected(
          CommandError{"POSES_BAD", fmt::format("npc/{} pose block {} did not parse", ref->pack, set)});
    }
    poses = std::move(*parsed);
    vertex_count = count_vertices(npc::npc_pack_first_table_entry(pack->header, pack->bytes, ref->model));
  } else {
    auto resolved = resolve_view_model_id(id);
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    auto file = app.read_file_overlay_first(*disc, resolved->first);
    if (!file) return std::unexpected(std::move(file.error()));
    const ByteSpan bytes(*file);
    const auto parts = cm::locate_model_parts(static_cast<std::uint8_t>(resolved->second), bytes);
    if (!parts) return std::unexpected(container_bad(id));
    // No pose block at all is NO_POSES; one that is there but can't be parsed is POSES_BAD.
    if (!parts->pose_block) {
      return std::unexpected(CommandError{"NO_POSES", fmt::format("{} has no pose block", id)});
    }
    auto parsed = cm::parse_pose_block(slice(bytes, *parts->pose_block));
    if (!parsed) return std::unexpected(CommandError{"POSES_BAD", fmt::format("{} pose block did not parse", id)});
    poses = std::move(*parsed);
    // Counted from the main model, not the effect model. Without a main model the count stays 0.
    if (parts->model) vertex_count = count_vertices(slice(bytes, *parts->model));
  }
  auto shared = std::make_shared<const Bytes>(cm::write_pose_blob(poses, vertex_count));
  store_reply(cache, disc, stamp, key, shared);
  return shared;
}

CommandResult<dispatch::BinaryReply> render3d_model(dispatch::CallContext& ctx, state::AppState& app,
                                                    Render3dCache& cache, std::string id,
                                                    std::optional<std::string> model) {
  // Only the exact text "effect" selects the effect model. An absent model, or other text such as
  // "Effect", gives the main one.
  auto reply = render_model_reply(ctx, app, cache, id, model && *model == "effect");
  if (!reply) return std::unexpected(std::move(reply.error()));
  return copy_of(*reply);
}

CommandResult<dispatch::BinaryReply> render3d_toy(dispatch::CallContext& ctx, state::AppState& app,
                                                  Render3dCache& cache, std::uint32_t index,
                                                  std::optional<std::string> model) {
  // Index 5 becomes the id toy/5, so this command shares its cached replies with render3d_model.
  return render3d_model(ctx, app, cache, fmt::format("toy/{}", index), std::move(model));
}

// The context is accepted but unused, since pack_model_poses has no work for the blocking pool.
CommandResult<dispatch::BinaryReply> render3d_model_poses(dispatch::CallContext&, state::AppState& app,
                                                          Render3dCache& cache, std::string id) {
  auto reply = pack_model_poses(app, cache, id);
  if (!reply) return std::unexpected(std::move(reply.error()));
  return copy_of(*reply);
}

CommandResult<dispatch::BinaryReply> render3d_poses(dispatch::CallContext& ctx, state::AppState& app,
                                                    Render3dCache& cache, std::uint32_t index) {
  return render3d_model_poses(ctx, app, cache, fmt::format("toy/{}", index));
}

// After each function come the sources of its parameters in their order, following the call
// context: the two states, then the named arguments. A changed signature needs its line here
// changed with it.
void register_render3d_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  constexpr auto app = dispatch::state<state::AppState>("state");
  constexpr auto cache = dispatch::state<Render3dCache>("render3d");
  // model is registered as an optional, in step with the parameter's type, where none means the
  // main model.
  table.add_async("render3d_model", &render3d_model, app, cache, arg<std::string>("id"),
                  arg<std::optional<std::string>>("model"));
  table.add_async("render3d_toy", &render3d_toy, app, cache, arg<std::uint32_t>("index"),
                  arg<std::optional<std::string>>("model"));
  table.add_async("render3d_model_poses", &render3d_model_poses, app, cache, arg<std::string>("id"));
  table.add_async("render3d_poses", &render3d_poses, app, cache, arg<std::uint32_t>("index"));
}

}  // namespace tw::editor::commands
