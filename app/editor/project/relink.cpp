#include "editor/project/relink.hpp"

#include <fmt/format.h>

#include "tw-core/disc/image.hpp"
#include "tw-core/identity/identity.hpp"
#include "tw-core/project/disc_ref.hpp"
#include "tw-core/project/document_io.hpp"
#include "tw-core/project/history.hpp"
#include "tw-core/release/open_release.hpp"
#include "tw-core/release/release.hpp"
#include "tw-core/text/ascii.hpp"

namespace tw::editor::project {

namespace cp = core::project;
using core::CommandError;
using core::to_command_error;

namespace {

// 437436720 as "437,436,720".
std::string grouped(std::uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

CommandError mismatch(std::string sentence) { return CommandError{std::string(kDiscMismatch), std::move(sentence)}; }

// Why the opened image isn't the disc `record` describes, or nothing.
core::CommandResult<void> check_image(const cp::DiscRef& record, const core::disc::DiscImage& image) {
  const std::string name = image.path().filename().string();
  auto exe = core::release::open_release(image);
  if (!exe) return std::unexpected(to_command_error(std::move(exe.error())));
  const auto& found = core::release::release_info(exe->release);
  const auto wanted = core::release::release_by_serial(record.serial);
  if (wanted ? *wanted != exe->release : found.serial != record.serial) {
    return std::unexpected(mismatch(fmt::format("The image {} is {} ({}); the project was made from {} ({}).", name, found.title,
                                                found.serial, record.title, record.serial)));
  }
  if (!record.fingerprint) return {};
  const cp::DiscFingerprint& f = *record.fingerprint;
  if (image.size() != f.bytes) {
    return std::unexpected(mismatch(fmt::format("The image {} is {} bytes; the project was made from an image of {} bytes.", name,
                                                grouped(image.size()), grouped(f.bytes))));
  }
  return {};
}

}  // namespace

core::CommandResult<void> relink_project_disc(cp::Project& project, const std::string& image) {
  auto binary = core::disc::resolve_cue_binary(image);
  if (!binary) return std::unexpected(to_command_error(std::move(binary.error())));
  auto opened = core::disc::DiscImage::open(*binary);
  if (!opened) return std::unexpected(to_command_error(std::move(opened.error())));
  const cp::DiscRef& record = project.file.disc;
  if (auto checked = check_image(record, *opened); !checked) return checked;

  cp::ProjectFile file = project.file;
  if (record.fingerprint) {
    // The same size is not the same disc: every byte is hashed.
    auto identity = core::identity::identify_disc(*opened);
    if (!identity) return std::unexpected(to_command_error(std::move(identity.error())));
    const cp::DiscFingerprint& f = *record.fingerprint;
    if (!core::text::equal_ignoring_ascii_case(identity->crc32, f.crc32) ||
        !core::text::equal_ignoring_ascii_case(identity->sha1, f.sha1)) {
      return std::unexpected(mismatch(fmt::format(
          "The image {} has CRC32 {}; the project was made from the image with CRC32 {}. Its bytes differ from the project's disc.",
          opened->path().filename().string(), identity->crc32, f.crc32)));
    }
    cp::refresh_fingerprint_time(file.disc, *identity);
  }

  cp::LocalFile local = project.local.value_or(cp::LocalFile{});
  const std::optional<std::string> before = local.disc_path;
  local.disc_path = image;
  if (auto w = cp::write_json_document(project.in_folder(cp::kLocalJson), local); !w) {
    return std::unexpected(to_command_error(std::move(w.error())));
  }
  project.local = std::move(local);
  // The fresh time only saves a later hash; a record that can't be saved stays as it was.
  if (file != project.file) {
    std::swap(project.file, file);
    if (!cp::save_project_file(project)) std::swap(project.file, file);
  }
  if (before != image) {
    cp::HistoryFields fields{{"toPath", core::json::Value(image)}};
    fields.emplace("fromPath", before ? core::json::Value(*before) : core::json::Value());
    // The relink is made; a history line that can't be written doesn't undo it.
    (void)cp::append_history(project, "disc.relinked", fields);
  }
  return {};
}

}  // namespace tw::editor::project
