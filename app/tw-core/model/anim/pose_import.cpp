/*
 * Makes poses from edited meshes and puts a pose list into a model file. Picked files are sorted
 * into pose order and read, then go to one of two makers: OBJ frames hold absolute positions
 * matched by index, while shape keys hold offsets matched by rest position. Both flip the sign of
 * y, store components through a shared counter that fills the report, and trim the result. Old
 * poses beyond the new ones are appended afterwards. Replacement is a separate step that checks
 * the list against the model, the battle sequences and the size budgets before it returns a file.
 */
#include "tw-core/model/anim/pose_import.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "tw-core/edit/meshin/mesh_file.hpp"
#include "tw-core/model/anim/sequences.hpp"
#include "tw-core/order/natural.hpp"

namespace tw::core::model {
namespace {

namespace mi = edit::meshin;

// Delta components as an import stores them: rounded half away from zero,
// counted when cut to the i16 range.
struct DeltaCounter {
  // Held by reference, so the report must outlive the counter; both makers declare their result
  // first.
  PoseImportReport& report;

  // A value that isn't a number moves nothing.
  std::int16_t store(double value) {
    if (std::isnan(value)) return 0;
    const double rounded = std::round(value);
    if (std::fabs(rounded) > 32767.0) ++report.clamped;
    // The clamp has to come before the cast, since converting an out-of-range double to an integer
    // is undefined. 40000 is stored as 32767 and counted once.
    const double cut = std::clamp(rounded, -32768.0, 32767.0);
    const auto stored = static_cast<std::int16_t>(cut);
    const auto magnitude = static_cast<std::uint16_t>(std::abs(int{stored}));
    report.maxDelta = std::max(report.maxDelta, magnitude);
    return stored;
  }
  // A shape key's component: the range test is made before rounding.
  std::int16_t store_offset(double value) {
    if (std::isnan(value)) return 0;
    // 32767.4 counts as clamped here although it rounds to 32767; store() would not count it.
    if (std::fabs(value) > 32767.0) ++report.clamped;
    const double cut = std::clamp(std::round(value), -32768.0, 32767.0);
    const auto stored = static_cast<std::int16_t>(cut);
    report.maxDelta = std::max(report.maxDelta, static_cast<std::uint16_t>(std::abs(int{stored})));
    return stored;
  }
};

// Also true for a pose without deltas. Follow-on records are not looked at.
bool moves_nothing(const Pose& pose) {
  return std::ranges::all_of(pose.deltas, [](const Delta& d) { return d == Delta{0, 0, 0}; });
}

// The old pose's deltas over a zeroed list of the model's vertices.
std::vector<Delta> spread_pose(const Pose& pose, std::size_t vertices) {
  std::vector<Delta> out(vertices, Delta{0, 0, 0});
  for (std::size_t k = 0; k < pose.deltas.size(); ++k) {
    // Added in 64 bits, so a first vertex near the u32 limit can't wrap to a low index. Deltas
    // past the model's vertices are dropped.
    const std::uint64_t at = std::uint64_t{pose.first} + k;
    if (at < vertices) out[at] = pose.deltas[k];
  }
  return out;
}

std::int16_t to_i16(float value) {
  if (std::isnan(value)) return 0;
  return static_cast<std::int16_t>(std::clamp(static_cast<double>(std::round(value)), -32768.0, 32767.0));
}

// Folds ASCII capitals in the path only, so the tails passed in must be lower case.
bool ends_with_glb_or_gltf(std::string_view path) {
  auto ends = [&](std::string_view tail) {
    if (path.size() < tail.size()) return false;
    const std::string_view end = path.substr(path.size() - tail.size());
    return std::ranges::equal(end, tail, [](char a, char b) {
      return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
  };
  return ends(".gltf") || ends(".glb");
}

}  // namespace

// A model without objects gives an empty list.
std::vector<RestVertex> rest_vertices(const TmdModel& model) {
  std::vector<RestVertex> out;
  if (model.objects.empty()) return out;
  out.reserve(model.objects[0].vertices.size());
  for (const TmdRecord& v : model.objects[0].vertices) out.push_back({v[0], v[1], v[2]});
  return out;
}

EditResult<MadePoses> poses_from_obj_frames(std::span<const RestVertex> rest, std::span<const mi::ImportedMesh> frames,
                                            float scale, std::span<const Pose> existing) {
  MadePoses out;
  DeltaCounter counter{out.report};
  for (std::size_t f = 0; f < frames.size(); ++f) {
    const mi::ImportedMesh& frame = frames[f];
    if (!frame.keep_vertex_order) {
      return edit_error("POSE_FRAME_FORMAT", "Frame {} isn't an OBJ: frames must keep the model's vertex order.", f + 1);
    }
    // Vertices are paired by index alone, so a different count would put deltas on the wrong
    // vertices.
    if (frame.positions.size() != rest.size()) {
      return edit_error("POSE_FRAME_VERTICES", "Frame {} has {} vertices; the model has {}. Export frames from the same mesh.",
                        f + 1, frame.positions.size(), rest.size());
    }
    std::vector<Delta> deltas(rest.size());
    for (std::size_t i = 0; i < rest.size(); ++i) {
      const mi::Vec3& p = frame.positions[i];
      const double target[3] = {double{p[0]} * scale, -double{p[1]} * scale, double{p[2]} * scale};
      // The target is rounded before the rest position is subtracted, so that rest plus delta
      // lands on the rounded target. Target 0.5 over rest 1 gives 1 - 1 = 0, where rounding the
      // difference -0.5 would give -1.
      for (int c = 0; c < 3; ++c) deltas[i][c] = counter.store(std::round(target[c]) - rest[i][c]);
    }
    Pose pose;
    // Compared in spread form, because the same movement can be stored with a different first
    // vertex or with zero deltas at its ends. Keeping the old pose also keeps its follow-on
    // records, which a trimmed pose lacks.
    if (f < existing.size() && spread_pose(existing[f], rest.size()) == deltas) {
      pose = existing[f];
    } else {
      pose = trim_zero_anim_records(deltas);
    }
    if (moves_nothing(pose)) ++out.report.still;
    out.poses.push_back(std::move(pose));
  }
  out.report.poses = static_cast<std::uint32_t>(out.poses.size());
  return out;
}

EditResult<MadePoses> poses_from_shape_keys(std::span<const RestVertex> rest, const mi::ImportedMesh& mesh,
                                            float scale) {
  if (mesh.shape_keys.empty()) return edit_error("POSE_NO_SHAPE_KEYS", "The glTF has no shape keys (morph targets).");
  MadePoses out;
  DeltaCounter counter{out.report};
  std::map<RestVertex, std::size_t> first_at;
  for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
    const mi::Vec3& p = mesh.positions[i];
    // A position that isn't a number stands for no vertex of the model.
    if (!std::isfinite(p[0] * scale) || !std::isfinite(p[1] * scale) || !std::isfinite(p[2] * scale)) continue;
    // Keys are brought to the model's integer coordinates and y sign to be comparable with rest.
    // try_emplace keeps the lowest index when several mesh vertices share a position, as happens
    // where a glTF splits vertices at seams.
    first_at.try_emplace(RestVertex{to_i16(p[0] * scale), to_i16(-p[1] * scale), to_i16(p[2] * scale)}, i);
  }
  std::vector<std::optional<std::size_t>> matched(rest.size());
  for (std::size_t v = 0; v < rest.size(); ++v) {
    // Model vertices at the same rest position all match the same mesh vertex, so they move
    // together.
    if (auto it = first_at.find(rest[v]); it != first_at.end()) {
      matched[v] = it->second;
    } else {
      ++out.unmatched;
    }
  }
  for (const std::vector<mi::Vec3>& key : mesh.shape_keys) {
    std::vector<Delta> deltas(rest.size(), Delta{0, 0, 0});
    for (std::size_t v = 0; v < rest.size(); ++v) {
      // An unmatched vertex, or one past the end of a short key, keeps its zero delta.
      if (!matched[v] || *matched[v] >= key.size()) continue;
      const mi::Vec3& d = key[*matched[v]];
      // A shape key already holds offsets, so no rest position is subtracted: a y offset of 3
      // becomes a delta of -3.
      const double offset[3] = {double{d[0]} * scale, -double{d[1]} * scale, double{d[2]} * scale};
      for (int c = 0; c < 3; ++c) deltas[v][c] = counter.store_offset(offset[c]);
    }
    Pose pose = trim_zero_anim_records(deltas);
    if (moves_nothing(pose)) ++out.report.still;
    out.poses.push_back(std::move(pose));
  }
  out.report.poses = static_cast<std::uint32_t>(out.poses.size());
  return out;
}

std::vector<Pose> keep_poses_behind(std::vector<Pose> made, std::span<const Pose> old) {
  // With 2 made and 5 old poses, old entries 2 to 4 follow, so each keeps its pose number.
  for (std::size_t i = made.size(); i < old.size(); ++i) made.push_back(old[i]);
  return made;
}

std::vector<std::string> pose_file_order(std::vector<std::string> paths) {
  std::vector<std::pair<std::string, std::string>> keyed;
  keyed.reserve(paths.size());
  // std::move is just a cast here; the string is moved from when the pair is built, after the key
  // has been computed from it.
  for (std::string& p : paths) keyed.emplace_back(order::natural_sort_key(p), std::move(p));
  std::ranges::stable_sort(keyed, {}, &std::pair<std::string, std::string>::first);
  std::vector<std::string> out;
  out.reserve(keyed.size());
  for (auto& [key, path] : keyed) out.push_back(std::move(path));
  return out;
}

EditResult<PoseFiles> poses_from_files(std::span<const RestVertex> rest, std::vector<std::string> paths,
                                       std::span<const Pose> old) {
  if (paths.empty()) return edit_error("POSE_NO_FILES", "Pick OBJ frames or one glTF with shape keys.");
  PoseFiles out;
  out.order = pose_file_order(std::move(paths));
  const bool any_gltf = std::ranges::any_of(out.order, [](const std::string& p) { return ends_with_glb_or_gltf(p); });
  // Two glTF files are refused as well, not just a glTF among OBJ frames.
  if (any_gltf && out.order.size() >= 2) {
    return edit_error("POSE_MIXED", "Pick either OBJ frames or a single glTF, not both.");
  }
  if (any_gltf) {
    auto mesh = mi::read_mesh_file(std::filesystem::path(out.order[0]));
    if (!mesh) return std::unexpected(std::move(mesh.error()));
    auto made = poses_from_shape_keys(rest, *mesh, 1.0f);
    if (!made) return std::unexpected(std::move(made.error()));
    out.made = std::move(*made);
  } else {
    std::vector<mi::ImportedMesh> frames;
    frames.reserve(out.order.size());
    // Read in sorted order, since a frame's place in this list decides its pose number. The first
    // file that fails to read ends the import.
    for (const std::string& p : out.order) {
      auto mesh = mi::read_mesh_file(std::filesystem::path(p));
      if (!mesh) return std::unexpected(std::move(mesh.error()));
      frames.push_back(std::move(*mesh));
    }
    auto made = poses_from_obj_frames(rest, frames, 1.0f, old);
    if (!made) return std::unexpected(std::move(made.error()));
    out.made = std::move(*made);
  }
  // The report was filled before this, so its pose count covers the made poses and not the old
  // ones kept behind them.
  out.made.poses = keep_poses_behind(std::move(out.made.poses), old);
  return out;
}

EditResult<PoseReplace> replace_pose_block(ModelFileKind kind, ByteSpan file, const std::vector<Pose>& poses,
                                           std::uint32_t base_size) {
  auto loaded = read_model_file(kind, file);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  auto old = read_pose_block(kind, file);
  if (!old) return std::unexpected(std::move(old.error()));
  const std::uint64_t vertices = loaded->model.objects.empty() ? 0 : loaded->model.objects[0].vertices.size();
  for (std::size_t i = 0; i < poses.size(); ++i) {
    const Pose& p = poses[i];
    // One past the last vertex moved: first 5 with 2 deltas reaches 7 and needs a model of at
    // least 7 vertices.
    const std::uint64_t reach = std::uint64_t{p.first} + p.deltas.size();
    if (reach <= vertices) continue;
    // A pose that was already out of range in the file may stay as it is; otherwise such a file
    // could not be edited at all.
    const bool unchanged = i < old->size() && (*old)[i].first == p.first && (*old)[i].deltas == p.deltas;
    if (!unchanged) return edit_error("POSE_RANGE", "Pose {} reaches vertex {}; the model has {}.", i + 1, reach, vertices);
  }
  // Stricter than the parser, which accepts 256, so a full block can be read but not written back
  // through here.
  if (poses.size() > kMaxImportedPoses) {
    return edit_error("POSE_COUNT", "{} poses; sequences address 255 at most.", poses.size());
  }
  PoseReplaceReport report;
  report.poses = static_cast<std::uint32_t>(poses.size());
  report.posesBefore = static_cast<std::uint32_t>(old->size());
  // Without a readable sequence table highestUsed stays 0 and the check below passes.
  if (auto table = read_sequence_table(kind, file)) {
    for (const SequenceSlot& slot : table->slots) {
      for (const SequencePair& pair : slot.pairs) {
        // A loop marker is not a pose number and would otherwise count as the highest pose.
        if (pair[0] != kLoopMarker) report.highestUsed = std::max<std::uint32_t>(report.highestUsed, pair[0]);
      }
    }
  }
  // Entries are numbered from 1, so 12 poses are enough for a sequence that stands on pose 12.
  if (report.poses < report.highestUsed) {
    return edit_error("POSE_COUNT", "A battle sequence stands on pose {}, but only {} poses would be left.",
                      report.highestUsed, report.poses);
  }
  const Bytes block = write_pose_block(poses);
  report.blockBytes = static_cast<std::uint32_t>(block.size());
  auto rebuilt = replace_model_part(kind, file, ModelPart::PoseBlock, block);
  if (!rebuilt) return std::unexpected(std::move(rebuilt.error()));
  report.fileBytes = static_cast<std::uint32_t>(rebuilt->size());
  // Budgets are measured on the rebuilt file, so they can be checked only after the replacement.
  // Using exactly the cap is allowed.
  auto budgets = model_file_budgets(kind, *rebuilt, base_size);
  if (!budgets) return std::unexpected(std::move(budgets.error()));
  for (const Budget& b : *budgets) {
    if (b.used > b.cap) return edit_error("POSE_BUDGET", "{}: {} B used, the game stops at {} B.", b.what, b.used, b.cap);
  }
  report.budgets = std::move(*budgets);
  return PoseReplace{std::move(*rebuilt), std::move(report)};
}

}  // namespace tw::core::model
