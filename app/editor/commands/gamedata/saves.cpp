#include "editor/commands/gamedata/saves.hpp"

#include <algorithm>
#include <system_error>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "editor/commands/common/errors.hpp"
#include "editor/state/named_mutex.hpp"
#include "editor/state/output_path.hpp"
#include "tw-core/disc/image.hpp"
#include "tw-core/engine/engine_profile.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/platform/file.hpp"
#include "tw-core/project/leftovers.hpp"

namespace tw::editor::commands {
namespace {

namespace fs = std::filesystem;
using core::CommandError;

std::unexpected<CommandError> fail(std::string code, std::string message) {
  return std::unexpected(CommandError{std::move(code), std::move(message)});
}

std::unexpected<CommandError> read_failed(const fs::path& path, const std::string& why) {
  return fail("IO", fmt::format("could not read {}: {}", path.string(), why));
}

std::unexpected<CommandError> not_a_card(const fs::path& path) {
  return fail("CARD_BAD",
              fmt::format("{} is not a PlayStation memory card image (raw 128 KB, .gme or .vmp)", path.string()));
}

std::uint32_t active_flag_count() { return core::engine::engine_profile()->flag_count; }

// The whole file when its size is one a card container can have; a file of
// any other size is answered by its size alone (none), never read whole.
core::CommandResult<std::optional<core::Bytes>> read_card_sized_file(const fs::path& path) {
  auto file = core::platform::RandomAccessFile::open(path);
  if (!file) return read_failed(path, file.error().message());
  auto size = file->size();
  if (!size) return read_failed(path, size.error().message());
  if (*size != core::save::kCardBytes && *size != core::save::kVmpBytes && *size != core::save::kGmeBytes) {
    return std::optional<core::Bytes>();
  }
  core::Bytes bytes(*size);
  if (auto r = file->read_at(0, bytes); !r) {
    return read_failed(path, r.error().end_of_file ? std::string("unexpected end of file") : r.error().error.message());
  }
  return std::optional<core::Bytes>(std::move(bytes));
}

bool all_digits(std::string_view s, std::size_t count) {
  return s.size() == count && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A backup's name: the card's, the mark, then "YYYYMMDD-HHMMSS".
constexpr std::string_view kBackupMark = ".bak-";
constexpr std::size_t kBackupTimeSize = 15;
// A backup is written whole under this name beside it, then renamed.
constexpr std::string_view kTempMark = ".tmp-";
fs::path backup_temp_path(const fs::path& backup, std::string_view stamp) {
  fs::path temp = backup;
  temp += kTempMark;
  temp += stamp;
  return temp;
}

// Card writes of this editor one at a time: none clears a temporary file
// another is still writing.
state::NamedMutex<std::monostate>& card_writes() {
  static state::NamedMutex<std::monostate> lock{"card writes lock"};
  return lock;
}

}  // namespace

bool is_card_temporary(const fs::path& card, std::string_view name) {
  if (!core::project::is_temp_file_name(name)) return false;
  const std::size_t mark = name.rfind(kTempMark);
  const std::string_view stamp = name.substr(mark + kTempMark.size());
  // The card's own atomic write: its extension replaced by the mark.
  if (core::disc::atomic_temp_path(card, stamp).filename() == fs::path(name)) return true;
  // A backup's: the name card_backup_path gives for the time the name holds,
  // perhaps numbered, under backup_temp_path.
  const std::string_view before = name.substr(0, mark);
  const std::string prefix = card.filename().string() + std::string(kBackupMark);
  if (!before.starts_with(prefix)) return false;
  const std::string_view when = before.substr(prefix.size(), kBackupTimeSize);
  const std::string_view number = before.substr(prefix.size() + when.size());
  if (!number.empty() && !(number.size() >= 2 && number[0] == '-' && all_digits(number.substr(1), number.size() - 1))) {
    return false;
  }
  fs::path backup = card_backup_path(card, when);
  backup += number;
  return backup_temp_path(backup, stamp).filename() == fs::path(name);
}

void clear_card_temporaries(const fs::path& card) {
  const fs::path folder = card.parent_path();
  std::error_code ec;
  std::vector<fs::path> found;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (is_card_temporary(card, it->path().filename().native())) found.push_back(it->path());
  }
  // Only what no writer holds any more goes: a write in progress keeps its file.
  for (const fs::path& path : found) core::platform::remove_abandoned_file(path);
}

core::CommandResult<core::Bytes> read_card_image(const fs::path& path) {
  auto file = read_card_sized_file(path);
  if (!file) return std::unexpected(std::move(file.error()));
  if (!*file) return not_a_card(path);
  auto image = core::save::card_image_of(**file);
  if (!image) return not_a_card(path);
  return std::move(*image);
}

fs::path card_backup_path(const fs::path& card, std::string_view now_iso8601) {
  std::string digits;
  for (char c : now_iso8601) {
    if (c >= '0' && c <= '9' && digits.size() < 14) digits.push_back(c);
  }
  digits.resize(14, '0');
  fs::path out = card;
  out += fmt::format("{}{}-{}", kBackupMark, digits.substr(0, 8), digits.substr(8));
  return out;
}

core::CommandResult<fs::path> write_new_backup(const fs::path& base, core::ByteSpan bytes) {
  auto write_failed = [](const fs::path& path, const std::error_code& e) {
    return std::unexpected(io_write_error(std::unexpected(e), path.string()).error());
  };
  // Written whole beside the backup first, then given a name no file holds
  // yet: a backup made earlier in the same second is never replaced.
  const fs::path temp = backup_temp_path(base, core::disc::atomic_temp_stamp());
  if (auto w = core::platform::write_file_durable(temp, bytes); !w) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return write_failed(base, w.error());
  }
  for (unsigned n = 1;; ++n) {
    fs::path path = base;
    if (n > 1) path += fmt::format("-{}", n);
    auto renamed = core::platform::rename_no_replace(temp, path);
    if (renamed) return path;
    if (renamed.error() == std::errc::file_exists && n < 10000) continue;
    std::error_code ignored;
    fs::remove(temp, ignored);
    return write_failed(path, renamed.error());
  }
}

core::CommandResult<core::save::CardInfo> save_card_read(dispatch::CallContext&, state::AppState& app,
                                                         std::string path) {
  core::release::ReleaseId release = core::release::ReleaseId::Usa;
  if (const state::DiscHandle disc = app.current_disc()) release = disc->exe.release;
  auto image = read_card_image(path);
  if (!image) return std::unexpected(std::move(image.error()));
  auto info = core::save::decode_card_saves(*image, release, active_flag_count());
  if (!info) return fail("CARD_BAD", fmt::format("{} is not a memory card image", path));
  return std::move(*info);
}

core::CommandResult<CardWritten> save_card_write(dispatch::CallContext&, state::AppState& app, std::string path,
                                                 std::uint32_t block, core::save::SaveEdit edit) {
  // From the read of the card to its write: a second write of the card reads
  // what this one wrote, so edits of two saves on one card are both kept.
  const auto one_at_a_time = card_writes().lock();
  // The card is written where it is: through a link, the file the link names
  // (the link stays), after the checks every output passes, made before the
  // card is read, so a target no card can be (a pipe, a device) is refused
  // in the guard's words.
  auto card = state::check_output_path(app, path, {state::kOutputRefused});
  if (!card) return std::unexpected(std::move(card.error()));
  auto file = read_card_sized_file(path);
  if (!file) return std::unexpected(std::move(file.error()));
  if (!*file || (*file)->size() != core::save::kCardBytes) {
    if (*file && core::save::card_container(**file)) {
      return fail("CARD_READ_ONLY",
                  "This card format (.gme / .vmp) opens read-only. Export it as .mcd to edit and write back.");
    }
    return fail("CARD_BAD", fmt::format("{} is not a 128 KB PlayStation memory card image", path));
  }
  const core::Bytes& original = **file;
  core::Bytes image = original;
  if (auto written = core::save::write_game_save(image, block, edit, active_flag_count()); !written) {
    return std::unexpected(core::to_command_error(std::move(written.error())));
  }
  // The answer is read from the new bytes before they are written: nothing
  // can fail once the card has changed.
  auto info = core::save::decode_card_saves(image, core::release::ReleaseId::Usa, active_flag_count());
  if (!info) return fail("CARD_BAD", fmt::format("{} is not a memory card image", path));
  clear_card_temporaries(card->path());
  auto backup = write_new_backup(card_backup_path(card->path(), core::disc::now_utc_iso8601()), original);
  if (!backup) return std::unexpected(std::move(backup.error()));
  if (auto w = state::write_output_file(*card, image); !w) {
    return std::unexpected(core::to_command_error(std::move(w.error())));
  }
  return CardWritten{std::move(*info), backup->string()};
}

core::CommandResult<std::string> save_card_export(dispatch::CallContext&, state::AppState& app, std::string path,
                                                  std::uint32_t block, std::optional<core::save::SaveEdit> edit,
                                                  std::string out, std::string format) {
  auto image = read_card_image(path);
  if (!image) return std::unexpected(std::move(image.error()));
  if (edit) {
    if (auto written = core::save::write_game_save(*image, block, *edit, active_flag_count()); !written) {
      return std::unexpected(core::to_command_error(std::move(written.error())));
    }
  }
  if (format != "mcd" && format != "mcs") return fail("SAVE_FORMAT", fmt::format("unknown export format {}", format));
  core::Bytes bytes;
  if (format == "mcd") {
    bytes = std::move(*image);
  } else {
    auto single = core::save::extract_single_save(*image, block);
    if (!single) return fail(core::save::kSaveInvalid, "not a 128 KB card or no such block");
    bytes = std::move(*single);
  }
  // The card by its spelling or by its identity (a link, another path to it).
  const state::CommandInput inputs[] = {{path, "the card being exported from"}};
  auto target = state::check_output_path(app, out,
                                         {.code = state::kOutputRefused,
                                          .inputs = inputs,
                                          .input_code = "SAVE_EXPORT_SELF",
                                          .input_sentence = "choose a different file than the open card"});
  if (!target) return std::unexpected(std::move(target.error()));
  const auto one_at_a_time = card_writes().lock();
  clear_card_temporaries(target->path());
  if (auto w = state::write_output_file(*target, bytes); !w) {
    return std::unexpected(core::to_command_error(std::move(w.error())));
  }
  return out;
}

void register_saves_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  using dispatch::read_path;
  using dispatch::write_path;
  constexpr auto app = dispatch::state<state::AppState>("state");
  table.add_inline("save_card_read", &save_card_read, app, read_path("path"));
  table.add_inline("save_card_write", &save_card_write, app, write_path("path"), arg<std::uint32_t>("block"),
                   arg<core::save::SaveEdit>("edit"));
  table.add_inline("save_card_export", &save_card_export, app, read_path("path"), arg<std::uint32_t>("block"),
                   arg<std::optional<core::save::SaveEdit>>("edit"), write_path("out"),
                   arg<std::string>("format"));
}

}  // namespace tw::editor::commands
