/*
 * Converts chunk bytes into named export files in memory and, as a separate step, writes such a
 * list to a folder. Writing resolves all target paths first, then replaces files one by one while
 * tracking which are new, so that a failure can take those back. The baked-heights block shares
 * the chunk parser but touches no files.
 */
#include "tw-core/world/map/chunk_export.hpp"

#include <system_error>

#include <fmt/format.h>

#include "tw-core/disc/image.hpp"
#include "tw-core/edit/area/chunk_model.hpp"
#include "tw-core/edit/area/chunk_ops.hpp"
#include "tw-core/edit/area/obj_export.hpp"

namespace tw::core::world {
namespace {

EditError write_failed(const std::filesystem::path& folder, std::string_view reason) {
  return {"IO", fmt::format("could not write {}: {}", folder.string(), reason)};
}

}  // namespace

std::string chunk_export_folder_name(std::uint32_t id) { return fmt::format("chunk-{:03}", id); }

EditResult<std::vector<std::pair<std::string, Bytes>>> chunk_export_files(ByteSpan chunk, std::uint32_t id) {
  auto model = edit::parse_chunk(chunk);
  if (!model) return std::unexpected(model.error());
  edit::ChunkObjExport made = edit::export_chunk_obj(*model, id);
  const auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
  std::vector<std::pair<std::string, Bytes>> files;
  files.emplace_back("map.obj", text(made.obj));
  files.emplace_back("map.mtl", text(made.mtl));
  files.emplace_back("meta.json", text(made.meta));
  for (auto& picture : made.pictures) files.push_back(std::move(picture));
  return files;
}

EditResult<ChunkExportReply> write_chunk_export(const std::filesystem::path& folder,
                                                const std::vector<std::pair<std::string, Bytes>>& files,
                                                const ExportFileCheck& check) {
  // Every file is checked before the first is written.
  std::vector<std::filesystem::path> targets;
  // Kept parallel to the files: targets[i] is the path the check returned for files[i], which may
  // differ from the one asked about.
  targets.reserve(files.size());
  for (const auto& file : files) {
    auto target = check(folder / file.first);
    if (!target) return std::unexpected(std::move(target.error()));
    targets.push_back(std::move(*target));
  }
  std::error_code ec;
  // A folder that already exists is not an error here.
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected(write_failed(folder, ec.message()));
  ChunkExportReply reply{folder.string(), {}};
  std::vector<std::filesystem::path> created;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::filesystem::path& target = targets[i];
    // Must be asked before the write, after which the target would exist either way.
    // symlink_status does not follow links, so a dangling link counts as existing.
    const bool existed = std::filesystem::exists(std::filesystem::symlink_status(target, ec));
    if (auto written = disc::write_file_atomic(target, files[i].second); !written) {
      // What this export made goes again; the writer names its file, the
      // export its folder.
      for (const std::filesystem::path& made : created) std::filesystem::remove(made, ec);
      std::string_view reason = written.error().message();
      const std::string own = fmt::format("could not write {}: ", target.string());
      // Without this the message would say "could not write" twice, once for the file and once for
      // the folder.
      if (reason.starts_with(own)) reason.remove_prefix(own.size());
      return std::unexpected(write_failed(folder, reason));
    }
    // Files that were there before stay out of the rollback list, so a later failure does not
    // delete them, though those already replaced keep their new bytes.
    if (!existed) created.push_back(target);
    reply.files.push_back(files[i].first);
  }
  return reply;
}

EditResult<Bytes> baked_heights_pair(ByteSpan current, ByteSpan retail) {
  Bytes out;
  // Two chunks of 16384 cells at two bytes each.
  out.reserve(2 * 2 * 16384);
  for (const ByteSpan bytes : {current, retail}) {
    auto model = edit::parse_chunk(bytes);
    // A failure on the second chunk also drops the heights already gathered from the first.
    if (!model) return std::unexpected(model.error());
    for (const std::int16_t h : edit::bake_walk_heights(*model)) {
      // Low byte first: -2 is 0xFFFE and is stored as FE, FF.
      out.push_back(static_cast<std::uint8_t>(h));
      out.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(h) >> 8));
    }
  }
  return out;
}

}  // namespace tw::core::world
