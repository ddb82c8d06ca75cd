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
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected(write_failed(folder, ec.message()));
  ChunkExportReply reply{folder.string(), {}};
  for (const auto& [name, bytes] : files) {
    auto target = check(folder / name);
    if (!target) return std::unexpected(write_failed(folder, target.error().message));
    if (auto written = disc::write_file_atomic(*target, bytes); !written) {
      // The writer names its file; the export names its folder.
      std::string_view reason = written.error().message();
      const std::string own = fmt::format("could not write {}: ", target->string());
      if (reason.starts_with(own)) reason.remove_prefix(own.size());
      return std::unexpected(write_failed(folder, reason));
    }
    reply.files.push_back(name);
  }
  return reply;
}

EditResult<Bytes> baked_heights_pair(ByteSpan current, ByteSpan retail) {
  Bytes out;
  out.reserve(2 * 2 * 16384);
  for (const ByteSpan bytes : {current, retail}) {
    auto model = edit::parse_chunk(bytes);
    if (!model) return std::unexpected(model.error());
    for (const std::int16_t h : edit::bake_walk_heights(*model)) {
      out.push_back(static_cast<std::uint8_t>(h));
      out.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(h) >> 8));
    }
  }
  return out;
}

}  // namespace tw::core::world
