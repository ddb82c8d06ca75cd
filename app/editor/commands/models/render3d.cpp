/*
 * Answers the 3D view's commands with binary blobs of meshes and poses, made from the disc's files
 * with the project's staged versions read first. A typical command takes the open disc and the
 * change stamp, looks for a finished reply in the cache, reads what it needs, gets a texture
 * memory image, builds the blob on the blocking pool, stores it and returns a copy. The stamp has
 * to be taken before the reads, so that a reply made while an edit lands is filed under the old
 * state. Model, chunk and pose replies share one bounded list, actors and characters use another,
 * and the texture images and the overworld have slots of their own. The preview jobs near the end
 * work on chunks in memory and don't use the cache.
 */
#include "editor/commands/models/render3d.hpp"

#include <utility>

#include <fmt/format.h>

#include "editor/commands/common/errors.hpp"
#include "editor/commands/scripts/events.hpp"
#include "editor/commands/scripts/pack_road.hpp"
#include "editor/state/base_read.hpp"
#include "editor/world/serving.hpp"
#include "tw-core/edit/area/chunk_ops.hpp"
#include "tw-core/edit/text/pack_edits.hpp"
#include "tw-core/fs/file_table.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/kit/place.hpp"
#include "tw-core/model/anim/pose_block.hpp"
#include "tw-core/model/mesh/atlas.hpp"
#include "tw-core/model/mesh/blob.hpp"
#include "tw-core/model/mesh/posed_mesh.hpp"
#include "tw-core/model/mesh/view_mesh.hpp"
#include "tw-core/world/chunk_summary.hpp"
#include "tw-core/world/chunk_geometry.hpp"
#include "tw-core/world/map/overworld.hpp"
#include "tw-core/world/map/world_index.hpp"
#include "tw-core/world/map/worldmap.hpp"
#include "tw-core/npc/freeable_blocks.hpp"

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

// Scans from the oldest entry and returns null on a miss. If a key was stored twice, the older
// reply is the one found; both were built for the same disc and stamp.
SharedBytes find_in(const ReplyList& list, const std::string& key) {
  for (const auto& [k, bytes] : list) {
    if (k == key) return bytes;
  }
  return nullptr;
}

// Evicts by age of insertion, not by last use, since a hit doesn't move an entry. With a bound of
// 2, adding c to {a, b} leaves {b, c}. The list may exceed the bound by one entry inside this
// call.
void append_bounded(ReplyList& list, std::string key, SharedBytes reply, std::size_t bound) {
  list.emplace_back(std::move(key), std::move(reply));
  while (list.size() > bound) list.pop_front();
}

// Turns a failed read into "none", for files the picture can do without. Where the file is
// essential, the callers read it directly and pass the error on.
std::optional<Bytes> read_or_none(state::AppState& app, const state::DiscHandle& disc, const std::string& id) {
  auto bytes = app.read_file_overlay_first(*disc, id);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

// The span points into the caller's buffer, so the optional must outlive each use of the result.
std::optional<ByteSpan> span_of(const std::optional<Bytes>& bytes) {
  if (!bytes) return std::nullopt;
  return ByteSpan(*bytes);
}

// `subspan` doesn't check its arguments: the range must come from parsing this same file, as the
// ranges from `locate_model_parts` do here.
ByteSpan slice(ByteSpan file, const cm::ByteRange& r) { return file.subspan(r.offset, r.size); }

// An NPC pack's model table as the posing reads it.
class PackModels final : public cm::NpcPackModels {
 public:
  PackModels(const npc::NpcPackHeader& header, ByteSpan pack) : header_(header), pack_(pack) {}
  std::size_t entry_count() const override { return header_.offsets.size(); }
  // A count that can't be read becomes 0, because the interface has no way to report an error.
  std::size_t stored_model_count() const override { return npc::npc_pack_model_count(header_, pack_).value_or(0); }
  std::optional<ByteSpan> entry_bytes(std::size_t i) const override {
    return npc::npc_pack_entry_bytes(header_, pack_, i);
  }

 private:
  // Held by reference, and the pack as a span, so this object is a view: the header and the bytes
  // must both outlive it.
  const npc::NpcPackHeader& header_;
  ByteSpan pack_;
};

// The model as the pack's actors show it: the entry's pose of its pose set,
// its lid raised when it is a chest's.
cm::ActorModelRequest entry_request(const npc::ModelEntry& entry) {
  // The pose fields are set only when an actor gives the model a pose set; otherwise the request
  // keeps its default values. A set without a chosen pose starts at pose 0.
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
  // The list of entries is local to this call, so the wanted one is moved out before the list goes
  // away.
  auto entries = npc::pack_model_entries(pack.header, pack.bytes);
  if (ref.model >= entries.size()) return std::unexpected(model_range(ref.pack, ref.model));
  return std::move(entries[ref.model]);
}

CommandResult<Bytes> npc_model_job(const ProjectNpcPack& pack, const npc::ModelEntry& entry, const std::string& id,
                                   const cv::MarkedVram& image) {
  // The PackModels adapter is a temporary that lives for this call alone. The mesh comes back
  // already posed, so the atlas and the blob are both made from the posed shape.
  auto mesh = cm::npc_model_mesh(PackModels(pack.header, pack.bytes), entry_request(entry));
  if (!mesh) return std::unexpected(CommandError{"TMD_BAD", fmt::format("{} is not a TMD", id)});
  const cm::MeshAtlas atlas = cm::build_mesh_atlas(*mesh, image);
  return cm::write_mesh_blob(*mesh, atlas);
}

CommandResult<Bytes> model_file_job(ByteSpan file, cm::ModelFileKind kind, bool effect, const std::string& id,
                                    const cv::MarkedVram& image) {
  // The failures are told apart in order: a file without a section header is CONTAINER_BAD, a
  // missing effect model is NO_EFFECT_MODEL, and a main model that is missing, or either model
  // when it doesn't decode, is TMD_BAD.
  const auto parts = cm::locate_model_parts(static_cast<std::uint8_t>(kind), file);
  if (!parts) return std::unexpected(container_bad(id));
  const std::optional<cm::ByteRange> part = effect ? parts->effect_model : parts->model;
  if (!part) {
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
  // Loaded after the copy is made and before the atlas, since the atlas takes its pixels from this
  // image. A file without a texture is drawn from the shared image's content alone.
  if (parts->texture) cv::load_tim_into_vram_marked(copy, slice(file, *parts->texture));
  const cm::MeshAtlas atlas = cm::build_mesh_atlas(*mesh, copy);
  return cm::write_mesh_blob(*mesh, atlas);
}

// Runs a reply job on the blocking pool, folding its panic into the answer.
template <class Job>
CommandResult<Bytes> run_job(dispatch::CallContext& ctx, Job&& job) {
  // There are two layers of failure: the outer one means the job didn't complete, the inner one is
  // the job's own answer, which is returned as it is. The result is in hand before this function
  // goes on, which is why the jobs can capture the caller's locals by reference.
  auto done = ctx.blocking(std::forward<Job>(job));
  if (!done) return std::unexpected(done.error());
  return std::move(*done);
}

// The cached bytes are shared and constant, so the reply gets its own copy to give away. The
// pointer must not be null.
dispatch::BinaryReply copy_of(const SharedBytes& reply) { return dispatch::BinaryReply{Bytes(*reply)}; }

// The vertex count a pose reply carries: the model's, 0 when it does not decode.
std::uint32_t model_vertex_count(std::optional<ByteSpan> model) {
  const auto mesh = model ? cm::decode_tmd_mesh(*model) : std::nullopt;
  return mesh ? static_cast<std::uint32_t>(mesh->vertices.size()) : 0;
}

// "Some(n)" or "None", as the actor keys write a model or pose-block number.
std::string actor_key_number(std::optional<std::uint8_t> n) {
  return n ? fmt::format("Some({})", *n) : std::string("None");
}

// Pack records mark "no model" or "no pose set" with a reserved byte; turning it into an empty
// optional here keeps it from being used as an index.
std::optional<std::uint8_t> named_index(std::uint8_t n) {
  if (n == npc::kNoIndex) return std::nullopt;
  return n;
}

// The frames of pose entry p and the pose its set starts with, when both exist.
std::optional<std::pair<std::vector<cm::Pose>, std::uint8_t>> pack_pose_frames(const npc::NpcPackHeader& header,
                                                                               ByteSpan pack, std::uint8_t p) {
  const auto block = npc::npc_pack_second_table_entry(header, pack, p);
  if (!block) return std::nullopt;
  auto frames = cm::parse_pose_block(*block);
  // Both parts are needed: frames without a first pose, or the reverse, count as no poses at all,
  // and the callers then draw the model at rest.
  const auto first = npc::pose_set_first_pose(header, pack, p);
  if (!frames || !first) return std::nullopt;
  return std::pair{std::move(*frames), *first};
}

// What the actor job needs of the record.
struct ActorLook {
  std::uint8_t model = 0;
  std::optional<std::uint8_t> poses;
  bool raised = false;  // kind 3: group 1 lifted
  bool posed = false;
  // Chooses how the first pose is put on the mesh, settled or applied as a frame. It has an effect
  // only when `posed` is also set.
  bool preview = false;
};

CommandError actor_model_bad(std::uint32_t slot, std::uint32_t pack, std::string_view inner) {
  return {"ACTOR_MODEL_BAD", fmt::format("Actor {} of {}: {}", slot, npc_pack_id(pack), inner)};
}

// The pack model of an actor in slot 2 or above, posed as the look says.
CommandResult<Bytes> pack_actor_job(const ProjectNpcPack& pack, std::uint32_t pack_no, std::uint32_t slot,
                                    const ActorLook& look, const cv::MarkedVram& image) {
  const auto model = npc::npc_pack_first_table_entry(pack.header, pack.bytes, look.model);
  if (!model) return std::unexpected(actor_model_bad(slot, pack_no, fmt::format("no model {}", look.model)));
  auto mesh = cm::decode_tmd_mesh(*model);
  if (!mesh) return std::unexpected(actor_model_bad(slot, pack_no, fmt::format("model {} is not a TMD", look.model)));
  // Missing or unreadable poses are no error here: the model is drawn in its rest shape. A missing
  // or unreadable model, by contrast, ends the job above.
  if (look.posed && look.poses) {
    if (const auto frames = pack_pose_frames(pack.header, pack.bytes, *look.poses)) {
      if (look.preview) {
        cm::settle_pose(*mesh, frames->first, frames->second);
      } else {
        mesh->vertices = cm::apply_pose_frames(mesh->vertices, frames->first, frames->second, 256, 0, 0);
      }
    }
  }
  // The lift comes after the pose, so it moves group 1 from where the pose has put it.
  if (look.raised) cm::shift_group_height(*mesh, 1, -40);
  return cm::write_mesh_blob(*mesh, cm::build_mesh_atlas(*mesh, image));
}

// The Knight (slot 0) or the Baby (slot 1) from sys/6.
CommandResult<Bytes> party_actor_job(ByteSpan sys6, std::uint32_t pack_no, std::uint32_t slot,
                                     const cv::MarkedVram& image) {
  // The caller must pass slot 0 or 1, as anything but 0 is taken as the Baby. No pose is applied,
  // so the view's `posed` and `preview` flags change nothing for these two.
  const auto kind = slot == 0 ? cm::ModelFileKind::Sys6Knight : cm::ModelFileKind::Sys6Baby;
  const auto parts = cm::locate_model_parts(static_cast<std::uint8_t>(kind), sys6);
  if (!parts) return std::unexpected(actor_model_bad(slot, pack_no, "sys/6 has no section header"));
  auto mesh = parts->model ? cm::decode_tmd_mesh(slice(sys6, *parts->model)) : std::nullopt;
  if (!mesh) return std::unexpected(actor_model_bad(slot, pack_no, "the sys/6 model is not a TMD"));
  return cm::write_mesh_blob(*mesh, cm::build_mesh_atlas(*mesh, image));
}

CommandResult<SharedBytes> actor_reply(dispatch::CallContext& ctx, state::AppState& app, Render3dCache& cache,
                                       std::uint32_t chunk, std::uint32_t pack_no, std::uint32_t slot, bool posed,
                                       bool preview) {
  if (auto range = core::world::check_chunk_id(chunk); !range) return std::unexpected(range.error());
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  // Taken before the pack is read. If an edit lands during the work, the reply is stored under the
  // older stamp, and a later call with the new stamp doesn't find it.
  const std::uint64_t stamp = app.change_stamp();
  auto pack = read_project_npc_pack(app, disc, pack_no);
  if (!pack) return std::unexpected(std::move(pack.error()));
  // The check covers slots 0 and 1 too, although their models come from sys/6: a pack with a
  // single actor record refuses slot 1.
  if (slot >= pack->header.actors.size()) {
    return std::unexpected(CommandError{"ACTOR_RANGE", fmt::format("{} has no actor {}", npc_pack_id(pack_no), slot)});
  }
  const npc::ActorRecord& record = pack->header.actors[slot];
  const bool party = slot < 2;
  // The low four bits of the look byte give the kind, so 0x13 counts as kind 3 and is raised, just
  // like 0x03.
  ActorLook look{record.model(), named_index(record.pose_set()), (record.look_kind() & 0x0F) == 3, posed, preview};
  std::string key;
  if (party) {
    // The pack, the pose flag and the preview flag are left out because they don't affect the
    // party's picture. Two packs shown in one chunk can therefore share the reply.
    key = fmt::format("actor/{}/{}", chunk, slot == 0 ? "knight" : "baby");
  } else {
    const auto model = named_index(record.model());
    // Tested before the cache lookup, so an actor that isn't drawn gets NOT_DRAWN each time and no
    // reply is stored for it.
    if (!actor_model_is_drawn(model, record.look_kind(), posed, preview)) {
      return std::unexpected(CommandError{
          "NOT_DRAWN", fmt::format("Actor {} of {} has no model the field draws", slot, npc_pack_id(pack_no))});
    }
    // The preview settles the pose where the plain view does not, so it is
    // part of the key.
    key = fmt::format("actor/{}/{}/{}/{}/{}/{}/{}", chunk, npc_pack_id(pack_no), actor_key_number(model),
                      actor_key_number(look.poses), look.raised, posed, preview);
  }
  if (SharedBytes hit = cached_actor_reply(cache, disc, stamp, key)) return hit;
  // Read for the party slots alone, and filled before the job starts, since the job dereferences
  // it without a check.
  std::optional<Bytes> sys6;
  if (party) {
    auto read = app.read_file_overlay_first(*disc, "sys/6");
    if (!read) return std::unexpected(std::move(read.error()));
    sys6 = std::move(*read);
  }
  auto image = chunk_view_image(ctx, cache, app, disc, stamp, chunk);
  if (!image) return std::unexpected(std::move(image.error()));
  auto reply = run_job(ctx, [&] {
    return party ? party_actor_job(*sys6, pack_no, slot, **image) : pack_actor_job(*pack, pack_no, slot, look, **image);
  });
  if (!reply) return std::unexpected(std::move(reply.error()));
  auto shared = std::make_shared<const Bytes>(std::move(*reply));
  store_actor_reply(cache, disc, stamp, key, shared);
  return shared;
}

// Unlike `pack_model_poses`, this treats missing or unreadable poses as normal and answers with an
// empty list; the vertex count is 0 when there is no usable model. The errors left are a missing
// disc, a file that can't be read or parsed, and a slot out of range. The result isn't cached.
CommandResult<Bytes> actor_poses(state::AppState& app, std::uint32_t pack_no, std::uint32_t slot) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  std::vector<cm::Pose> frames;
  std::uint32_t vertices = 0;
  // The pack is opened for slots 2 and up. Slots 0 and 1 ignore `pack_no` altogether and read the
  // party's models from sys/6.
  if (slot >= 2) {
    auto pack = read_project_npc_pack(app, disc, pack_no);
    if (!pack) return std::unexpected(std::move(pack.error()));
    if (slot >= pack->header.actors.size()) {
      return std::unexpected(
          CommandError{"ACTOR_RANGE", fmt::format("{} has no actor {}", npc_pack_id(pack_no), slot)});
    }
    const npc::ActorRecord& record = pack->header.actors[slot];
    if (const auto m = named_index(record.model())) {
      vertices = model_vertex_count(npc::npc_pack_first_table_entry(pack->header, pack->bytes, *m));
    }
    if (const auto p = named_index(record.pose_set())) {
      if (const auto block = npc::npc_pack_second_table_entry(pack->header, pack->bytes, *p)) {
        if (auto parsed = cm::parse_pose_block(*block)) frames = std::move(*parsed);
      }
    }
  } else {
    auto sys6 = app.read_file_overlay_first(*disc, "sys/6");
    if (!sys6) return std::unexpected(std::move(sys6.error()));
    const ByteSpan file(*sys6);
    const auto kind = slot == 0 ? cm::ModelFileKind::Sys6Knight : cm::ModelFileKind::Sys6Baby;
    const auto parts = cm::locate_model_parts(static_cast<std::uint8_t>(kind), file);
    if (!parts) return std::unexpected(container_bad("sys/6"));
    if (parts->model) vertices = model_vertex_count(slice(file, *parts->model));
    if (parts->pose_block) {
      if (auto parsed = cm::parse_pose_block(slice(file, *parts->pose_block))) frames = std::move(*parsed);
    }
  }
  return cm::write_pose_blob(frames, vertices);
}

CommandError character_model_bad(std::uint32_t index, std::uint32_t pack, std::string_view inner) {
  return {"ACTOR_MODEL_BAD", fmt::format("Character {} of {}: {}", index, npc_pack_id(pack), inner)};
}

// A brought character's model in the project's pack, always settled.
CommandResult<Bytes> character_job(ByteSpan project, std::uint32_t pack_no, std::uint32_t index, std::uint32_t word,
                                   const cv::MarkedVram& image) {
  const auto header = npc::parse_npc_pack_header(project);
  if (!header) return std::unexpected(CommandError{"NPC_BAD", fmt::format("{} did not parse", npc_pack_id(pack_no))});
  // The word packs the model in bits 0-7, the pose set in bits 8-15 and the flags above them, as
  // `added_character_slots` writes it. For example 0x0300040A means model 10 and pose set 4, and
  // the 3 in the low half of its top byte raises group 1.
  const std::uint8_t m = word & 0xFF;
  const std::uint8_t p = (word >> 8) & 0xFF;
  const auto model = npc::npc_pack_first_table_entry(*header, project, m);
  if (!model) return std::unexpected(character_model_bad(index, pack_no, fmt::format("no model {}", m)));
  auto mesh = cm::decode_tmd_mesh(*model);
  if (!mesh) return std::unexpected(character_model_bad(index, pack_no, fmt::format("model {} is not a TMD", m)));
  // The marker byte means the character has no poses. A pose set that can't be read is passed over
  // as well, and the character keeps its rest shape.
  if (p != npc::kNoIndex) {
    if (const auto frames = pack_pose_frames(*header, project, p)) cm::settle_pose(*mesh, frames->first, frames->second);
  }
  if (((word >> 24) & 0x0F) == 3) cm::shift_group_height(*mesh, 1, -40);
  return cm::write_mesh_blob(*mesh, cm::build_mesh_atlas(*mesh, image));
}

}  // namespace

// Empties the whole cache content as soon as the disc or the stamp differs, so entries of two
// states never mix. No disc gives an empty key, which is a state of its own. A slow call arriving
// with an older stamp clears newer content too; that costs a rebuild but can't return a reply from
// the wrong state.
void Render3dCache::check_identity(Render3dContent& content, const state::DiscHandle& disc, std::uint64_t stamp) {
  std::optional<core::disc::DiscKey> key;
  if (disc) key = core::fs::disc_key(*disc);
  if (content.disc != key || content.stamp != stamp) {
    content = Render3dContent{};
    content.disc = std::move(key);
    content.stamp = stamp;
  }
}

SharedBytes cached_reply(Render3dCache& cache, const state::DiscHandle& disc, std::uint64_t stamp,
                         const std::string& key) {
  return cache.with(disc, stamp, [&](Render3dContent& c) { return find_in(c.replies, key); });
}

// Actors have their own list, so browsing many of them doesn't push out the model and chunk
// replies.
SharedBytes cached_actor_reply(Render3dCache& cache, const state::DiscHandle& disc, std::uint64_t stamp,
                               const std::string& key) {
  return cache.with(disc, stamp, [&](Render3dContent& c) { return find_in(c.actor_replies, key); });
}

// The disc and stamp must be the ones taken at the start of the command, not fresh ones, or an
// outdated reply would be filed as current.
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

SharedVram model_view_image(Render3dCache& cache, state::AppState& app, const state::DiscHandle& disc,
                            std::uint64_t stamp, bool field) {
  // The field and battle images have separate slots, so switching between the two kinds of model
  // doesn't rebuild either one.
  if (SharedVram image =
          cache.with(disc, stamp, [&](Render3dContent& c) { return field ? c.field_image : c.battle_image; })) {
    return image;
  }
  // The files are read and the image is built between two visits to the cache. Two callers that
  // both miss may both do the work; they build from the same state, and the later one's image
  // stays in the slot.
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
  cache.with(disc, stamp, [&](Render3dContent& c) { (field ? c.field_image : c.battle_image) = image; });
  return image;
}

CommandResult<ChunkFiles> load_chunk_files(const state::DiscHandle& disc, state::AppState& app, std::uint32_t id) {
  // The chunk itself is the one file that must be readable. The neighbours, sys/7 and the fe file
  // are optional and just leave their parts of the image unfilled.
  auto chunk = app.read_file_overlay_first(*disc, fmt::format("chunk/{}", id));
  if (!chunk) return std::unexpected(std::move(chunk.error()));
  ChunkFiles files{std::move(*chunk), {}, std::nullopt, std::nullopt};
  const world::StateSource held = world::state_source(app, disc);
  const auto places = core::world::read_texture_set_table(held.source().exe);
  if (!core::world::is_overworld_chunk(id)) {
    // Clearing the two low bits finds the start of a block of four ids. For id 14 that is 12, so
    // the files read are 12, 13 and 15; the chunk itself is skipped because it is already loaded.
    // Ids that name no chunk are left out.
    const std::uint32_t first = id & ~3u;
    for (std::uint32_t other = first; other < first + 4; ++other) {
      if (other == id || !core::fs::is_chunk_id(other)) continue;
      if (auto bytes = read_or_none(app, disc, fmt::format("chunk/{}", other))) files.group.push_back(std::move(*bytes));
    }
  }
  files.sys7 = read_or_none(app, disc, "sys/7");
  // The fe file's number is the position of the chunk id in the table. Without a table, or for an
  // id that doesn't fit in 16 bits, it falls back to 0; the bound also keeps the cast from cutting
  // the id short.
  const std::uint32_t place =
      places && id <= 0xFFFF ? core::world::find_u16_position(*places, static_cast<std::uint16_t>(id)) : 0;
  files.fe = read_or_none(app, disc, fmt::format("fe/{}", place));
  return files;
}

// Returns the texture image for one chunk, shared by its actors, characters and pack models. The
// cache holds a single chunk image, so asking for another chunk replaces it, while callers that
// still hold the old pointer keep a valid image.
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
    // These spans point into `files->group`, which must stay unchanged until the image is built.
    // It lives in the enclosing function, which waits for the job.
    std::vector<ByteSpan> group(files->group.begin(), files->group.end());
    std::unique_ptr<cv::MarkedVram> image =
        cv::chunk_view_vram_for_meshes(span_of(files->sys7), span_of(files->fe), group, ByteSpan(files->chunk));
    // Loaded last, so where sys/2 covers the same area as the chunk's textures, sys/2 wins.
    if (sys2) cv::load_tim_into_vram_marked(*image, *sys2);
    return SharedVram(std::move(image));
  });
  if (!built) return std::unexpected(built.error());
  cache.with(disc, stamp, [&](Render3dContent& c) { c.chunk_image = std::make_pair(chunk, *built); });
  return *built;
}

// Picks the image by the best chunk known: the entry's own, else the first valid chunk the table
// pairs with this pack, else the general field image. Order matters in the table, because a pack
// listed for several chunks takes the first.
CommandResult<SharedVram> npc_model_view_image(dispatch::CallContext& ctx, Render3dCache& cache,
                                               state::AppState& app, const state::DiscHandle& disc,
                                               std::uint64_t stamp, std::uint32_t pack,
                                               const npc::ModelEntry& entry) {
  std::optional<std::uint32_t> chunk;
  if (entry.chunk) {
    chunk = *entry.chunk;
  } else {
    for (const core::container::ChunkPack& pair : project_chunk_pack_table(app, disc)) {
      if (pair.pack == pack && core::fs::is_chunk_id(pair.chunk)) {
        chunk = pair.chunk;
        break;
      }
    }
  }
  if (chunk) return chunk_view_image(ctx, cache, app, disc, stamp, *chunk);
  return model_view_image(cache, app, disc, stamp, true);
}

CommandResult<std::pair<std::string, cm::ModelFileKind>> resolve_view_model_id(const std::string& id) {
  auto parsed = cm::parse_model_id(id);
  if (!parsed) return std::unexpected(CommandError{"MODEL_UNKNOWN", fmt::format("{} has no 3D model reader", id)});
  return std::move(*parsed);
}

// Reads the staged version of the pack when there is one. The bytes and the header are returned
// together because the lookups in the pack's tables take both.
CommandResult<ProjectNpcPack> read_project_npc_pack(state::AppState& app, const state::DiscHandle& disc,
                                                    std::uint32_t pack) {
  auto bytes = app.read_file_overlay_first(*disc, npc_pack_id(pack));
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto header = npc::parse_npc_pack_header(*bytes);
  if (!header) return std::unexpected(CommandError{"NPC_BAD", fmt::format("npc/{} did not parse", pack)});
  return ProjectNpcPack{std::move(*bytes), std::move(*header)};
}

std::vector<core::container::ChunkPack> project_chunk_pack_table(state::AppState& app, const state::DiscHandle& disc) {
  const world::StateSource held = world::state_source(app, disc);
  return core::world::load_chunk_pack_table(held.source());
}

CommandResult<PackModelView> pack_model_view(dispatch::CallContext& ctx, Render3dCache& cache, state::AppState& app,
                                             const std::string& id) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  const auto ref = npc_reference(id);
  if (!ref) return std::unexpected(CommandError{"MODEL_UNKNOWN", fmt::format("{} has no model reader", id)});
  const std::uint64_t stamp = app.change_stamp();
  auto pack = read_project_npc_pack(app, disc, ref->pack);
  if (!pack) return std::unexpected(std::move(pack.error()));
  // The entry is needed for its chunk, which chooses the image below. It also rejects a model
  // number past the table before the bytes are looked up.
  auto entry = pack_entry(*pack, *ref);
  if (!entry) return std::unexpected(std::move(entry.error()));
  const auto bytes = npc::npc_pack_first_table_entry(pack->header, pack->bytes, ref->model);
  if (!bytes) return std::unexpected(CommandError{"TMD_BAD", fmt::format("{} is not a TMD", id)});
  // The parsed model is returned in its own form and not as a mesh, so no pose or lift is applied.
  // The result itself isn't cached; only the image comes from the cache.
  auto model = cm::parse_tmd(*bytes);
  if (!model) return std::unexpected(core::to_command_error(std::move(model.error())));
  auto image = npc_model_view_image(ctx, cache, app, disc, stamp, ref->pack, *entry);
  if (!image) return std::unexpected(std::move(image.error()));
  return PackModelView{std::move(*model), std::move(*image)};
}

CommandResult<SharedBytes> render_model_reply(dispatch::CallContext& ctx, state::AppState& app, Render3dCache& cache,
                                              const std::string& id, bool effect) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  const std::uint64_t stamp = app.change_stamp();
  // The suffix separates the replies made for one id: toy/3 is stored as "toy/3@model" or
  // "toy/3@fx", and its poses as "toy/3@poses" in the same list.
  const std::string key = fmt::format("{}@{}", id, effect ? "fx" : "model");
  if (SharedBytes hit = cached_reply(cache, disc, stamp, key)) return hit;

  CommandResult<Bytes> reply;
  // Pack references are tried first, because they name a table entry inside a file and take their
  // textures from a chunk. Other ids must resolve to a model file of a known kind.
  if (const auto ref = npc_reference(id)) {
    if (effect) return std::unexpected(CommandError{"NO_EFFECT_MODEL", fmt::format("{} has no effect model", id)});
    auto pack = read_project_npc_pack(app, disc, ref->pack);
    if (!pack) return std::unexpected(std::move(pack.error()));
    auto entry = pack_entry(*pack, *ref);
    if (!entry) return std::unexpected(std::move(entry.error()));
    auto image = npc_model_view_image(ctx, cache, app, disc, stamp, ref->pack, *entry);
    if (!image) return std::unexpected(std::move(image.error()));
    reply = run_job(ctx, [&] { return npc_model_job(*pack, *entry, id, **image); });
  } else {
    auto resolved = resolve_view_model_id(id);
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    const auto [file_id, kind] = *resolved;
    auto file = app.read_file_overlay_first(*disc, file_id);
    if (!file) return std::unexpected(std::move(file.error()));
    // The two models in sys/6 are drawn with the field textures, while the remaining kinds get the
    // battle set.
    const bool field = kind == cm::ModelFileKind::Sys6Knight || kind == cm::ModelFileKind::Sys6Baby;
    const SharedVram image = model_view_image(cache, app, disc, stamp, field);
    reply = run_job(ctx, [&] { return model_file_job(*file, kind, effect, id, *image); });
  }
  // Both branches meet here, and errors leave before the store. A failed build is therefore tried
  // again on the next call instead of being remembered.
  if (!reply) return std::unexpected(std::move(reply.error()));
  auto shared = std::make_shared<const Bytes>(std::move(*reply));
  store_reply(cache, disc, stamp, key, shared);
  return shared;
}

// Returns a model's frames with its vertex count. NO_POSES means there is nothing to show,
// POSES_BAD that a block exists but can't be parsed. A model that doesn't decode is no error: its
// vertex count is 0.
CommandResult<SharedBytes> pack_model_poses(state::AppState& app, Render3dCache& cache, const std::string& id) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  const std::uint64_t stamp = app.change_stamp();
  const std::string key = fmt::format("{}@poses", id);
  if (SharedBytes hit = cached_reply(cache, disc, stamp, key)) return hit;

  std::vector<cm::Pose> poses;
  std::uint32_t vertex_count = 0;
  if (const auto ref = npc_reference(id)) {
    auto pack = read_project_npc_pack(app, disc, ref->pack);
    if (!pack) return std::unexpected(std::move(pack.error()));
    auto entry = pack_entry(*pack, *ref);
    if (!entry) return std::unexpected(std::move(entry.error()));
    // A pack model has no poses of its own; the set is known through an actor that uses the model.
    // Without such an actor the answer is NO_POSES, even if the pack holds pose blocks.
    if (!entry->set) {
      return std::unexpected(CommandError{"NO_POSES", fmt::format("No actor gives {} a pose set", id)});
    }
    const std::uint8_t set = *entry->set;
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
    vertex_count = model_vertex_count(npc::npc_pack_first_table_entry(pack->header, pack->bytes, ref->model));
  } else {
    auto resolved = resolve_view_model_id(id);
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    auto file = app.read_file_overlay_first(*disc, resolved->first);
    if (!file) return std::unexpected(std::move(file.error()));
    const ByteSpan bytes(*file);
    const auto parts = cm::locate_model_parts(static_cast<std::uint8_t>(resolved->second), bytes);
    if (!parts) return std::unexpected(container_bad(id));
    if (!parts->pose_block) {
      return std::unexpected(CommandError{"NO_POSES", fmt::format("{} has no pose block", id)});
    }
    auto parsed = cm::parse_pose_block(slice(bytes, *parts->pose_block));
    if (!parsed) return std::unexpected(CommandError{"POSES_BAD", fmt::format("{} pose block did not parse", id)});
    poses = std::move(*parsed);
    if (parts->model) vertex_count = model_vertex_count(slice(bytes, *parts->model));
  }
  auto shared = std::make_shared<const Bytes>(cm::write_pose_blob(poses, vertex_count));
  store_reply(cache, disc, stamp, key, shared);
  return shared;
}

// Makes a chunk's mesh blob from bytes alone, with no cache or app state, so a job can run it. `a`
// and `b` are the sys/7 and fe textures in the calls here and may be absent. An empty result means
// that the geometry didn't parse, and each caller turns that into its own message.
std::optional<Bytes> chunk_mesh_reply(ByteSpan chunk, std::optional<ByteSpan> a, std::optional<ByteSpan> b,
                                      const std::vector<Bytes>& others) {
  const auto geometry = core::world::decode_chunk_geometry(chunk);
  if (!geometry) return std::nullopt;
  cm::ViewMesh mesh = cm::chunk_view_mesh(*geometry);
  const std::vector<ByteSpan> pages(others.begin(), others.end());
  const auto image = cv::chunk_view_vram_for_meshes(a, b, pages, chunk);
  const cm::MeshAtlas atlas = cm::build_mesh_atlas(mesh, *image);
  return cm::write_mesh_blob(mesh, atlas);
}

CommandResult<Bytes> preview_mesh_reply(ByteSpan chunk, PreviewMesh kind) {
  // No outside textures are passed, so a preview shows the pages the chunk itself carries.
  auto reply = chunk_mesh_reply(chunk, std::nullopt, std::nullopt, {});
  if (reply) return std::move(*reply);
  const char* sentence = kind == PreviewMesh::Camera   ? "The view's chunk didn't parse."
                         : kind == PreviewMesh::Design ? "The preview chunk didn't parse."
                                                       : "The inside didn't parse.";
  return std::unexpected(CommandError{"CHUNK_BAD", sentence});
}

namespace {

// The chunk is written to bytes and read back instead of being drawn from memory. The preview thus
// takes the same path as a stored chunk, and a chunk that can't be encoded is refused here.
CommandResult<Bytes> encoded_preview(const core::edit::ChunkModel& chunk, PreviewMesh kind) {
  auto bytes = core::edit::encode_chunk(chunk);
  if (!bytes) return std::unexpected(core::to_command_error(std::move(bytes.error())));
  return preview_mesh_reply(*bytes, kind);
}

}  // namespace

CommandResult<Bytes> camera_mesh_job(const std::shared_ptr<const core::edit::ChunkModel>& chunk,
                                     const ChunkFiles& textures) {
  // The steps match `encoded_preview`, but the chunk's surrounding textures are passed in too,
  // which is why this doesn't go through `preview_mesh_reply`. The chunk pointer must not be null.
  auto bytes = core::edit::encode_chunk(*chunk);
  if (!bytes) return std::unexpected(core::to_command_error(std::move(bytes.error())));
  auto reply = chunk_mesh_reply(*bytes, span_of(textures.sys7), span_of(textures.fe), textures.group);
  if (reply) return std::move(*reply);
  return std::unexpected(CommandError{"CHUNK_BAD", "The view's chunk didn't parse."});
}

CommandResult<Bytes> inside_preview_job(const core::edit::ChunkModel& chunk) {
  return encoded_preview(chunk, PreviewMesh::Inside);
}

// Lays a flat checkerboard of 128-unit cells around the house. A tile is 32 units, so a cell
// covers four tiles, and the grid starts 384 units, or three cells, before the house's first tile.
core::edit::ChunkModel build_preview_ground(std::uint8_t column, std::uint8_t row, std::uint8_t width,
                                            std::uint8_t depth) {
  core::edit::ChunkModel model = core::edit::new_blank_chunk(1328);
  core::edit::normalise_texture_page(model);
  // The division rounds down and the 6 adds the margin. A width of 10 gives 2 + 6 = 8 cells and 9
  // corners across; from column 59 the corners run from x = -544 to 480, around a house at -160 to
  // 160.
  const int nx = width / 4 + 6, nz = depth / 4 + 6;
  for (int i = 0; i <= nz; ++i) {
    for (int j = 0; j <= nx; ++j) {
      // With byte arguments the coordinates stay inside 16 bits: the largest is 32 * 255 - 384 +
      // 128 * 69 - 2048 = 14560.
      model.vertices.push_back(core::edit::Vertex{static_cast<std::int16_t>(32 * column - 384 + 128 * j - 2048), 0,
                                                  static_cast<std::int16_t>(32 * row - 384 + 128 * i - 2048)});
    }
  }
  for (int i = 0; i < nz; ++i) {
    core::edit::DrawGroup group;
    for (int j = 0; j < nx; ++j) {
      core::edit::ChunkPolygon p;
      p.kind = 2;
      p.code = 0x28;
      p.corners = 4;
      // Corners are stored row by row with one more corner than cells, hence the nx + 1. With 8
      // cells across, the corner at row 1, column 0 is number 9.
      const auto at = [&](int r, int c) { return static_cast<std::uint16_t>(r * (nx + 1) + c); };
      // The order is the next row's pair and then this row's pair, each from left to right, and
      // not a walk around the edge. The first cell of an 8-cell row is {9, 10, 0, 1}.
      p.indices = {at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i, j + 1)};
      p.colours.fill((i + j) % 2 == 0 ? core::edit::Rgb{84, 116, 70} : core::edit::Rgb{78, 108, 64});
      group.polygons.push_back(p);
    }
    model.groups.push_back(std::move(group));
    // Done after the group is in the model, since the call finds it by index, and after the
    // vertices exist, since the polygons refer to them by number.
    core::edit::refresh_group_bounds(model, model.groups.size() - 1);
  }
  return model;
}

CommandResult<core::edit::ChunkModel> house_preview_chunk(const core::kit::Prefab& prefab) {
  // Both ends of the area are included, so columns 3 to 12 make a width of 10.
  const auto width = static_cast<std::uint8_t>(prefab.area.c1 - prefab.area.c0 + 1);
  const auto depth = static_cast<std::uint8_t>(prefab.area.r1 - prefab.area.r0 + 1);
  // Centres the house on tile 64, which lies at coordinate 0 (32 * 64 - 2048). A width of 10
  // starts at column 59. The result must fit a byte, so the width may be at most 129.
  const auto column = static_cast<std::uint8_t>(64 - (width >> 1));
  const auto row = static_cast<std::uint8_t>(64 - (depth >> 1));
  core::edit::ChunkModel ground = build_preview_ground(column, row, width, depth);
  const core::kit::PlacementSpot spot{std::int16_t{0}, 0, column, row, 0};
  // Places the house into `ground` itself, so on success the same object is returned, now holding
  // both the ground and the house.
  if (auto placed = core::kit::place_prefab_fresh_cache(ground, prefab, spot); !placed) {
    return std::unexpected(core::to_command_error(std::move(placed.error())));
  }
  return ground;
}

CommandResult<Bytes> design_preview_job(const core::house::HouseDesign& design, const core::house::StylePages& pages,
                                        const core::house::YardStock& stock) {
  // Runs from design to prefab, to a chunk on its own ground, to bytes and to the mesh. The first
  // step that fails ends the job with its own error, so the message tells where the design broke.
  auto prefab = core::house::build_house_prefab(design, pages, stock);
  if (!prefab) return std::unexpected(core::to_command_error(std::move(prefab.error())));
  auto chunk = house_preview_chunk(*prefab);
  if (!chunk) return std::unexpected(std::move(chunk.error()));
  return encoded_preview(*chunk, PreviewMesh::Design);
}

CommandResult<dispatch::BinaryReply> render3d_chunk(dispatch::CallContext& ctx, state::AppState& app,
                                                    Render3dCache& cache, std::uint32_t id) {
  if (auto range = core::world::check_chunk_id(id); !range) return std::unexpected(range.error());
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  const std::uint64_t stamp = app.change_stamp();
  const std::string key = fmt::format("chunk/{}", id);
  if (SharedBytes hit = cached_reply(cache, disc, stamp, key)) return copy_of(hit);
  auto files = load_chunk_files(disc, app, id);
  if (!files) return std::unexpected(std::move(files.error()));
  // The return type is written out because the two returns have different types, an error and the
  // bytes. The key above holds just the chunk id, which is enough: an edit to a neighbour or a
  // texture file changes the stamp.
  auto reply = run_job(ctx, [&]() -> CommandResult<Bytes> {
    auto made = chunk_mesh_reply(files->chunk, span_of(files->sys7), span_of(files->fe), files->group);
    if (!made) return std::unexpected(CommandError{"CHUNK_BAD", fmt::format("chunk/{} did not parse", id)});
    return std::move(*made);
  });
  if (!reply) return std::unexpected(std::move(reply.error()));
  auto shared = std::make_shared<const Bytes>(std::move(*reply));
  store_reply(cache, disc, stamp, key, shared);
  return copy_of(shared);
}

CommandResult<dispatch::BinaryReply> render3d_overworld(dispatch::CallContext& ctx, state::AppState& app,
                                                        Render3dCache& cache) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  const std::uint64_t stamp = app.change_stamp();
  // The overworld has a slot of its own instead of a place in the bounded list, so viewing many
  // models doesn't evict it.
  if (SharedBytes hit = cache.with(disc, stamp, [](Render3dContent& c) { return c.overworld_reply; })) {
    return copy_of(hit);
  }
  // The staged files as they are now; the job reads the rest from the disc.
  const world::StateSource held = world::state_source(app, disc);
  auto built = ctx.blocking([&] {
    const auto chunks = core::world::build_overworld_chunks(held.source());
    return std::make_shared<const Bytes>(core::world::write_overworld_blob(chunks));
  });
  if (!built) return std::unexpected(built.error());
  cache.with(disc, stamp, [&](Render3dContent& c) { c.overworld_reply = *built; });
  return copy_of(*built);
}

CommandResult<dispatch::BinaryReply> render3d_model(dispatch::CallContext& ctx, state::AppState& app,
                                                    Render3dCache& cache, std::string id,
                                                    std::optional<std::string> model) {
  // Only the exact word "effect" asks for the effect model. No value, or any other text, gives the
  // main one.
  auto reply = render_model_reply(ctx, app, cache, id, model && *model == "effect");
  if (!reply) return std::unexpected(std::move(reply.error()));
  return copy_of(*reply);
}

CommandResult<dispatch::BinaryReply> render3d_toy(dispatch::CallContext& ctx, state::AppState& app,
                                                  Render3dCache& cache, std::uint32_t index,
                                                  std::optional<std::string> model) {
  // Goes through the general command with a full id, so both commands share the cache entries for
  // a toy.
  return render3d_model(ctx, app, cache, fmt::format("toy/{}", index), std::move(model));
}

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

// Three views, three rules, and each needs a model. The preview hides kinds 4 and 5, since masking
// with 0x0E maps both to 4; the posed view hides kind 1 as well. The plain view compares the whole
// byte, so type 0x14 is drawn there but hidden in the other two.
bool actor_model_is_drawn(std::optional<std::uint8_t> model, std::uint8_t type, bool posed, bool preview) {
  const std::uint8_t kind = type & 0x0F;
  if (preview) return model && (type & 0x0E) != 4;
  if (posed) return model && kind != 1 && kind != 4 && kind != 5;
  return model && type != 4 && type != 5;
}

// Works out the record word each added character gets. New models are numbered after the base
// pack's own, and new pose sets likewise, but a character without poses uses up no set number.
// `character_job` takes these words apart again.
core::EditResult<std::vector<std::uint32_t>> added_character_slots(
    ByteSpan base, const std::vector<core::edit::character::AddedCharacter>& characters) {
  auto counts = npc::retail_model_counts(base);
  if (!counts) return std::unexpected(std::move(counts.error()));
  std::uint8_t pose = static_cast<std::uint8_t>(counts->pose_sets);
  std::vector<std::uint32_t> out;
  out.reserve(characters.size());
  for (std::size_t i = 0; i < characters.size(); ++i) {
    const auto& c = characters[i];
    // Capped at 254, which keeps 255 from appearing as a model number.
    const std::uint64_t model = std::min<std::uint64_t>(std::uint64_t{counts->models} + i, 254);
    const std::uint32_t pose_bits = c.poses ? std::uint32_t{pose} << 8 : 0xFF00u;
    // With 10 models and 4 pose sets in the base, a first character with flags 0x0300 and poses
    // gives 0x0300040A. A second one without poses gets model 11 and 0xFF in the pose byte, and a
    // third with poses gets set 5.
    out.push_back((std::uint32_t{c.flags} << 16) | pose_bits | static_cast<std::uint32_t>(model));
    if (c.poses) ++pose;
  }
  return out;
}

CommandResult<dispatch::BinaryReply> render3d_actor(dispatch::CallContext& ctx, state::AppState& app,
                                                    Render3dCache& cache, std::uint32_t chunk, std::uint32_t pack,
                                                    std::uint32_t slot, std::optional<bool> posed,
                                                    std::optional<bool> preview) {
  // Left out, `posed` counts as true and `preview` as false, so the default picture is the actor
  // in its set's first pose.
  auto reply = actor_reply(ctx, app, cache, chunk, pack, slot, posed.value_or(true), preview.value_or(false));
  if (!reply) return std::unexpected(std::move(reply.error()));
  return copy_of(*reply);
}

CommandResult<dispatch::BinaryReply> render3d_actor_poses(dispatch::CallContext&, state::AppState& app,
                                                          std::uint32_t pack, std::uint32_t slot) {
  auto reply = actor_poses(app, pack, slot);
  if (!reply) return std::unexpected(std::move(reply.error()));
  return dispatch::BinaryReply{std::move(*reply)};
}

CommandResult<dispatch::BinaryReply> render3d_character(dispatch::CallContext& ctx, state::AppState& app,
                                                        Render3dCache& cache, std::uint32_t chunk, std::uint32_t pack,
                                                        std::uint32_t index) {
  if (auto range = core::world::check_chunk_id(chunk); !range) return std::unexpected(range.error());
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  const std::uint64_t stamp = app.change_stamp();
  const std::string id = npc_pack_id(pack);
  auto project = app.read_file_overlay_first(*disc, id);
  if (!project) return std::unexpected(std::move(project.error()));
  auto base = state::read_file_via_base(app, *disc, id);
  if (!base) return std::unexpected(std::move(base.error()));
  // The added characters aren't listed anywhere in the request; they are found by comparing the
  // project's pack with the base version. `index` therefore counts the added ones from 0 and isn't
  // an actor slot.
  auto layers = core::edit::text::diff_pack_edits(*base, *project);
  if (!layers) return std::unexpected(core::to_command_error(std::move(layers.error())));
  auto words = added_character_slots(*base, layers->characters);
  if (!words) return std::unexpected(core::to_command_error(std::move(words.error())));
  if (index >= words->size()) {
    return std::unexpected(CommandError{"CHARACTER_UNKNOWN", fmt::format("{} has no character {}", id, index)});
  }
  const std::uint32_t word = (*words)[index];
  // Built from the parts of the word and not from the index, because those parts, the chunk and
  // the pack decide the picture. Two characters with equal words share the reply.
  const std::string key =
      fmt::format("character/{}/{}/{}/{}/{}", chunk, id, word & 0xFF, (word >> 8) & 0xFF, word >> 16);
  if (SharedBytes hit = cached_actor_reply(cache, disc, stamp, key)) return copy_of(hit);
  auto image = chunk_view_image(ctx, cache, app, disc, stamp, chunk);
  if (!image) return std::unexpected(std::move(image.error()));
  auto reply = run_job(ctx, [&] { return character_job(*project, pack, index, word, **image); });
  if (!reply) return std::unexpected(std::move(reply.error()));
  auto shared = std::make_shared<const Bytes>(std::move(*reply));
  store_actor_reply(cache, disc, stamp, key, shared);
  return copy_of(shared);
}

// Binds each handler to the name it is called by. The state and argument entries must stand in the
// order of the handler's parameters after the context; `render3d_actor_poses` lists no cache
// because its handler takes none.
void register_render3d_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  constexpr auto app = dispatch::state<state::AppState>("state");
  constexpr auto cache = dispatch::state<Render3dCache>("render3d");
  table.add_async("render3d_model", &render3d_model, app, cache, arg<std::string>("id"),
                  arg<std::optional<std::string>>("model"));
  table.add_async("render3d_toy", &render3d_toy, app, cache, arg<std::uint32_t>("index"),
                  arg<std::optional<std::string>>("model"));
  table.add_async("render3d_model_poses", &render3d_model_poses, app, cache, arg<std::string>("id"));
  table.add_async("render3d_poses", &render3d_poses, app, cache, arg<std::uint32_t>("index"));
  table.add_async("render3d_chunk", &render3d_chunk, app, cache, arg<std::uint32_t>("id"));
  table.add_async("render3d_overworld", &render3d_overworld, app, cache);
  table.add_async("render3d_actor", &render3d_actor, app, cache, arg<std::uint32_t>("chunk"), arg<std::uint32_t>("pack"),
                  arg<std::uint32_t>("slot"), arg<std::optional<bool>>("posed"), arg<std::optional<bool>>("preview"));
  table.add_async("render3d_actor_poses", &render3d_actor_poses, app, arg<std::uint32_t>("pack"),
                  arg<std::uint32_t>("slot"));
  table.add_async("render3d_character", &render3d_character, app, cache, arg<std::uint32_t>("chunk"),
                  arg<std::uint32_t>("pack"), arg<std::uint32_t>("index"));
}

}  // namespace tw::editor::commands
