/*
 * Checks a chosen disc image against the disc a project records, then points the project at it.
 * The check goes from cheap to costly: it opens the image, compares the release, then the size,
 * and hashes only when the record can't vouch for the file. Its result carries the hash, if one
 * was made, into the recording step, so the image isn't hashed again there. Errors on the image
 * and errors on the project's own files keep different codes.
 */
#include "editor/project/relink.hpp"

#include <fmt/format.h>

#include "editor/project/project_store.hpp"
#include "tw-core/disc/image.hpp"
#include "tw-core/fs/cut_short.hpp"
#include "tw-core/project/disc_ref.hpp"
#include "tw-core/project/document_io.hpp"
#include "tw-core/project/history.hpp"
#include "tw-core/release/open_release.hpp"
#include "tw-core/release/release.hpp"
#include "tw-core/text/digits.hpp"

namespace tw::editor::project {

namespace cp = core::project;
using core::CommandError;
using core::text::with_commas;

namespace {

CommandError mismatch(std::string sentence) { return CommandError{std::string(kDiscMismatch), std::move(sentence)}; }

// An error of reading the chosen image; its IO is told apart from the project's own.
CommandError image_error(core::CoreError e) {
  CommandError out = core::to_command_error(std::move(e));
  if (out.code == "IO") out.code = std::string(kDiscUnreadable);
  return out;
}

}  // namespace

core::CommandResult<CheckedImage> check_relink_image(const cp::DiscRef& record, const std::string& image) {
  // A chosen cue sheet is followed to its binary, and the later steps read that file.
  auto binary = core::disc::resolve_cue_binary(image);
  if (!binary) return std::unexpected(image_error(std::move(binary.error())));
  auto opened = core::fs::open_game_image(*binary);
  if (!opened) return std::unexpected(image_error(std::move(opened.error())));
  const std::string name = opened->path().filename().string();
  auto exe = core::release::open_release(*opened);
  if (!exe) {
    // A truncated image can fail here as an unreadable executable, so when the image proves cut
    // short, that error replaces the release one.
    auto short_disc = core::fs::cut_short_error(*opened, &exe.error());
    return std::unexpected(image_error(short_disc ? std::move(*short_disc) : std::move(exe.error())));
  }
  const auto& found = core::release::release_info(exe->release);
  const auto wanted = core::release::release_by_serial(record.serial);
  // A recorded serial that the release table lacks is compared as text, so such a project can
  // still be checked.
  if (wanted ? *wanted != exe->release : found.serial != record.serial) {
    return std::unexpected(mismatch(fmt::format("The image {} is {} ({}); the project was made from {} ({}).", name, found.title,
                                                found.serial, record.title, record.serial)));
  }
  // The path stays as chosen, so for a cue sheet the project stores the cue sheet, not the binary.
  CheckedImage checked{image, record, std::nullopt};
  // Without a fingerprint the matching release is all that can be asked.
  if (!record.fingerprint) return checked;
  const cp::DiscFingerprint& f = *record.fingerprint;
  if (opened->size() != f.bytes) {
    return std::unexpected(mismatch(fmt::format("The image {} is {} bytes; the project was made from an image of {} bytes.", name,
                                                with_commas(opened->size()), with_commas(f.bytes))));
  }
  // The file the record was hashed from, unchanged, is that disc.
  if (cp::reuse_verified_fingerprint(record, *binary)) return checked;
  // The same size is not the same disc: every byte is hashed.
  auto identity = core::identity::identify_disc(*opened);
  if (!identity) return std::unexpected(image_error(std::move(identity.error())));
  if (!cp::fingerprint_matches(f, *identity)) {
    return std::unexpected(mismatch(fmt::format(
        "The image {} has CRC32 {}; the project was made from the image with CRC32 {}. Its bytes differ from the project's disc.",
        name, identity->crc32, f.crc32)));
  }
  checked.hashed = std::move(*identity);
  return checked;
}

core::CommandResult<void> record_relink(cp::Project& project, const CheckedImage& checked) {
  // Starting from the present settings keeps the other local fields as they were.
  cp::LocalFile local = project.local.value_or(cp::LocalFile{});
  const std::optional<std::string> before = local.disc_path;
  local.disc_path = checked.path;
  // The file is written before the project in memory changes, so a failed write leaves both the
  // old path and the history as they were.
  if (auto w = cp::write_json_document(project.in_folder(cp::kLocalJson), local); !w) {
    return std::unexpected(core::to_command_error(std::move(w.error())));
  }
  project.local = std::move(local);
  // The fresh time only saves a later hash.
  if (checked.hashed) refresh_disc_record(project, *checked.hashed);
  // Choosing the path already stored adds no history line; a first path differs from the empty
  // optional and does.
  if (before != checked.path) {
    cp::HistoryFields fields{{"toPath", core::json::Value(checked.path)}};
    fields.emplace("fromPath", before ? core::json::Value(*before) : core::json::Value());
    // The relink is made; a history line that can't be written doesn't undo it.
    (void)cp::append_history(project, "disc.relinked", fields);
  }
  return {};
}

}  // namespace tw::editor::project
