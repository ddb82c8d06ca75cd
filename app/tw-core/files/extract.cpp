#include "tw-core/files/extract.hpp"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "tw-core/files/names.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/json/writer.hpp"

namespace tw::core::files {
namespace {

namespace progress = core::progress;

}  // namespace

std::string indent_json(std::string_view compact) { return json::indent_text(compact); }

std::string extract_index_text(const ExtractIndex& index) { return indent_json(json::to_text(index)); }

CommandResult<ExtractResult> extract_files(const fs::OpenDisc& disc, const ExtractJob& job,
                                           const std::atomic<bool>& cancel, const progress::ProgressSink& sink) {
  auto send = [&](progress::DownloadEvent event) {
    if (sink) sink(event);
  };
  const std::filesystem::path dir(job.dir);
  std::error_code made;
  // An empty folder name would put the files wherever the editor runs.
  if (job.dir.empty()) made = std::make_error_code(std::errc::no_such_file_or_directory);
  if (!made) std::filesystem::create_directories(dir, made);
  if (made) return std::unexpected(CommandError{"IO", "could not create " + job.dir + ": " + made.message()});

  const std::uint64_t n = job.items.size();
  send(progress::Started{job.title ? *job.title : fmt::format("Extracting {} files", n),
                         {"Extract files", "Write index.json"}});

  OutputNames names;
  ExtractResult result;
  result.dir = job.dir;
  for (std::uint64_t i = 0; i < n; ++i) {
    if (cancel.load()) {
      result.cancelled = true;
      break;
    }
    const ExtractJobItem& item = job.items[i];
    const std::string name = names.next(item.name, item.id);
    send(progress::Progress{0, i, n, name});
    auto read = read_export_bytes(disc, item.id, item.staged);
    if (!read) {
      result.failed.push_back(item.id + ": " + read.error().message);
      continue;
    }
    if (auto written = write_export_file(disc, dir / name, read->bytes); !written) {
      result.failed.push_back(item.id + ": " + written.error().message);
      continue;
    }
    result.files.push_back(ExportedFile::of(item.id, name, *read));
    result.bytes += read->bytes.size();
  }

  const std::uint64_t written = result.files.size();
  send(progress::Progress{0, written, n, std::nullopt});
  send(progress::StepDone{0, fmt::format("{} files", written)});

  const ExtractIndex index{"Tarnwick", display_path(disc.image.path().filename()), job.version, result.cancelled,
                           result.files};
  const std::filesystem::path index_path = dir / kIndexFileName;
  const std::string text = extract_index_text(index);
  if (auto w = write_export_file(disc, index_path, ByteSpan(reinterpret_cast<const std::uint8_t*>(text.data()),
                                                            text.size()));
      !w) {
    return std::unexpected(std::move(w.error()));
  }
  result.index = index_path.string();
  send(progress::StepDone{1, std::nullopt});
  if (result.cancelled) {
    send(progress::Failed{"CANCELLED", fmt::format("Stopped after {} of {} files", written, n)});
  } else {
    send(progress::Finished{});
  }
  return result;
}

}  // namespace tw::core::files
