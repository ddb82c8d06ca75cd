/*
 * Replaces the model inside a game model file with an imported mesh and rebuilds the file around
 * it. The mesh is converted first, then the pose section is kept, rewritten from shape keys or
 * reset to rest, and only then are the sections joined again. Budgets are checked on the rebuilt
 * bytes, and any failure returns an error instead of a file.
 */
#include "tw-core/edit/model/model_import.hpp"

#include <algorithm>
#include <cmath>

#include "tw-core/model/anim/pose_block.hpp"

namespace tw::core::edit::model {
namespace {

namespace cm = tw::core::model;

// A section under four bytes reads as 0, so an empty pose block counts as having no poses.
std::uint32_t leading_u32(ByteSpan bytes) { return bytes.size() >= 4 ? load_u32le(bytes.data()) : 0; }

// A rest pose is a single zero delta at vertex 0, the same form shape_key_poses counts as still.
std::vector<cm::Pose> rest_poses(std::size_t n) { return std::vector<cm::Pose>(n, cm::Pose{0, {{0, 0, 0}}, 0, {}}); }

}  // namespace

// Turns each key's offsets per mesh position into deltas per object vertex, scaled and with y
// negated like the vertices. At scale 100, {0.5, 1, 0} becomes {50, -100, 0}. Vertices no position
// reaches keep a zero delta.
ShapeKeyPoses shape_key_poses(std::span<const std::vector<meshin::Vec3>> keys, std::span<const std::uint16_t> vertex_of,
                              std::size_t vertices, float scale) {
  ShapeKeyPoses out;
  auto& report = out.report;
  for (const auto& key : keys) {
    std::vector<cm::Delta> deltas(vertices, cm::Delta{0, 0, 0});
    std::vector<bool> done(vertices, false);
    const std::size_t reach = std::min(key.size(), vertex_of.size());
    for (std::size_t k = 0; k < reach; ++k) {
      const std::size_t v = vertex_of[k];
      // Merged positions share a vertex; the first one sets its delta and the rest are skipped, so
      // clamps aren't counted twice.
      if (v >= vertices || done[v]) continue;
      done[v] = true;
      const double offset[3] = {double{key[k][0]} * scale, -double{key[k][1]} * scale, double{key[k][2]} * scale};
      for (int c = 0; c < 3; ++c) {
        // Counted per component, so one vertex can add up to three; 40000 is stored as 32767.
        if (std::fabs(offset[c]) > 32767.0) ++report.clamped;
        const auto stored = static_cast<std::int16_t>(std::clamp(std::round(offset[c]), -32768.0, 32767.0));
        // Widened to int first, because the size of -32768 doesn't fit in 16 signed bits.
        report.maxDelta = std::max(report.maxDelta, static_cast<std::uint16_t>(std::abs(int{stored})));
        deltas[v][c] = stored;
      }
    }
    cm::Pose pose = cm::trim_zero_anim_records(deltas);
    if (pose.first == 0 && pose.deltas == std::vector<cm::Delta>{{0, 0, 0}}) ++report.still;
    out.poses.push_back(std::move(pose));
  }
  report.poses = static_cast<std::uint32_t>(out.poses.size());
  return out;
}

EditResult<ModelImport> import_model_into_file(cm::ModelFileKind kind, ByteSpan file, const meshin::ImportedMesh& mesh,
                                               const ImportOptions& options, std::uint32_t retail) {
  const cm::KindLayout layout = cm::model_kind_layout(kind);
  // Must come first: both optionals are dereferenced further down without another check.
  if (!layout.sections || !layout.model) {
    return edit_error("MODEL_TARGET", "{} files can't take an imported model.", cm::model_kind_name(kind));
  }
  auto loaded = cm::read_model_file(kind, file);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  ImportOptions used = options;
  // The field models are drawn without the console's lighting.
  if (kind == cm::ModelFileKind::Sys6Knight || kind == cm::ModelFileKind::Sys6Baby) used.lighting = Lighting::Prelit;
  const cm::TmdModel& old = loaded->model;
  const cm::TmdObject* old_first = old.objects.empty() ? nullptr : &old.objects[0];
  auto converted = convert_mesh_to_tmd(mesh, loaded->binding, used, old_first);
  if (!converted) return std::unexpected(std::move(converted.error()));

  ModelImport out;
  ImportResult& result = out.result;
  result.report = converted->report;
  for (const cm::TmdObject& o : old.objects) result.report.vertices_before += static_cast<std::uint32_t>(o.vertices.size());

  auto sections = cm::model_file_sections(file, *layout.sections);
  if (!sections) return std::unexpected(std::move(sections.error()));
  // Taken now because the object is moved out of converted later.
  const std::size_t new_vertices = converted->object.vertices.size();
  if (layout.pose_block) {
    // A reference into sections, so assigning to it is what puts the new block into the rebuilt
    // file.
    Bytes& pose_section = (*sections)[*layout.pose_block];
    // The old block's count sizes the new one: a count more poses than its
    // section could hold (each takes at least three words) is refused rather
    // than asking for billions of poses.
    const std::uint32_t old_poses = leading_u32(pose_section);
    if (old_poses > pose_section.size() / 12) return edit_error("POSES_BAD", "The pose block doesn't parse.");
    if (!mesh.shape_keys.empty()) {
      if (mesh.shape_keys.size() > cm::kMaxImportedPoses) {
        return edit_error("POSE_COUNT", "{} shape keys; sequences address 255 poses at most.", mesh.shape_keys.size());
      }
      // Poses are then padded with rest poses up to the old count, so the block never has fewer
      // than before: 3 keys over 10 old poses give 10.
      ShapeKeyPoses made = shape_key_poses(mesh.shape_keys, converted->vertex_of, new_vertices, used.scale);
      while (made.poses.size() < old_poses) made.poses.push_back(rest_poses(1)[0]);
      pose_section = cm::write_pose_block(made.poses);
      // Deltas address vertices by index, so the old block stays only if the file had one object
      // and the vertex count is unchanged.
      result.morphs = made.report;
    } else if (old.objects.size() == 1 && old.objects[0].vertices.size() == new_vertices) {
      result.posesKept = true;
    } else {
      // Old deltas would move the wrong vertices: every pose shows the rest shape.
      pose_section = cm::write_pose_block(rest_poses(old_poses));
    }
  }

  // Copying the old model keeps its other fields; all its objects give way to the new one, which
  // takes over the first one's scale.
  cm::TmdModel model = old;
  cm::TmdObject object = std::move(converted->object);
  object.scale = old_first ? old_first->scale : 0;
  model.objects = {std::move(object)};
  (*sections)[*layout.model] = cm::encode_tmd(model);
  auto rebuilt = cm::rebuild_model_file(file, *layout.sections, *sections);
  if (!rebuilt) return std::unexpected(std::move(rebuilt.error()));

  const std::uint32_t built = cm::tmd_model_stats(model).work_bytes;
  result.budgets = cm::model_file_budgets(kind, *rebuilt, built, retail);
  for (const cm::Budget& b : result.budgets) {
    // Using exactly the cap is allowed; the first budget over it ends the import.
    if (b.used > b.cap) {
      return edit_error("MODEL_BUDGET", "{}: {} B used, the game stops at {} B. Use fewer polygons or vertices.", b.what,
                        b.used, b.cap);
    }
  }
  result.fileBytes = static_cast<std::uint32_t>(rebuilt->size());
  result.retailBytes = retail;
  if (layout.pose_block) {
    // The pose count is read back from the rebuilt file, so it holds for all three ways the block
    // was handled.
    auto again = cm::model_file_sections(*rebuilt, *layout.sections);
    if (!again) return std::unexpected(std::move(again.error()));
    result.poses = leading_u32((*again)[*layout.pose_block]);
  }
  // Moved last, since the size, budgets and pose count are all read from it.
  out.file = std::move(*rebuilt);
  return out;
}

}  // namespace tw::core::edit::model
