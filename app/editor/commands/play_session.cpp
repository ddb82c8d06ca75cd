/*
 * Finds the emulator host program, makes the folders a play session writes to, names the village
 * snapshot file and saves the memory card. The path functions make the folders they return or join
 * a name to, and hand a failure back as a command error. CardFile keeps the outcome of a save
 * under a different mutex from the write itself, so asking for the outcome doesn't wait for the
 * disk.
 */
#include "editor/commands/play_session.hpp"

#include <cstdlib>
#include <system_error>

#include "editor/platform/program_file.hpp"
#include "editor/project/project_store.hpp"
#include "tw-core/disc/image.hpp"
#include "tw-core/fs/open_disc.hpp"

namespace tw::editor::commands {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kHostProgram = "tw-emu-host";
// Turns an image's size into a sector count for the snapshot's name; a partial last sector is
// dropped by the integer division.
constexpr std::uint64_t kRawSectorBytes = 2352;

// The error_code overload keeps a failed lookup from throwing; such a path counts as absent and
// the search goes on.
bool file_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec) && !ec;
}

core::CommandResult<fs::path> made_folder(const fs::path& folder) {
  std::error_code ec;
  // Returns false for a folder that already exists, so `ec` is what tells a failure from a folder
  // made earlier.
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(core::CommandError{"IO", folder.string() + ": " + ec.message()});
  return folder;
}

}  // namespace

core::CommandResult<fs::path> find_emu_host_program(const char* env_value, const std::optional<fs::path>& editor_dir,
                                                    const std::optional<fs::path>& tree_program) {
  // Only null counts as unset: a set value wins without a look at the disk, ahead of the two
  // places that are checked.
  if (env_value != nullptr) return fs::path(env_value);
  if (editor_dir && file_exists(*editor_dir / kHostProgram)) return *editor_dir / kHostProgram;
  if (tree_program && file_exists(*tree_program)) return *tree_program;
  return std::unexpected(core::CommandError{
      "INPROC_NO_HOST",
      "Tarnwick's emulator program (tw-emu-host) isn't next to the app. Reinstall Tarnwick, or build it with make."});
}

core::CommandResult<fs::path> emu_host_program_path() {
  std::optional<fs::path> editor_dir;
  if (auto exe = platform::running_executable()) editor_dir = exe->parent_path();
  std::optional<fs::path> tree;
#ifdef TW_TREE_EMU_HOST
  tree = fs::path(TW_TREE_EMU_HOST);
#endif
  return find_emu_host_program(std::getenv("TW_EMU_HOST"), editor_dir, tree);
}

core::CommandResult<fs::path> play_folder(state::AppState& app) {
  std::optional<fs::path> project;
  {
    // The slot is locked just long enough to copy the path; the folders are made after it is
    // released.
    auto slot = app.project().lock();
    if (*slot) project = (*slot)->folder;
  }
  fs::path folder;
  if (project) {
    folder = *project / "emu";
  } else {
    auto data = project::app_data_dir();
    if (!data) return std::unexpected(std::move(data.error()));
    folder = *data / "emu" / "inproc" / "no-project";
  }
  // Making "states" makes its parents too, so `folder` itself exists on return.
  if (auto states = made_folder(folder / "states"); !states) return std::unexpected(std::move(states.error()));
  return folder;
}

// "Möwe 2" becomes "M_we_2": the two bytes of "ö" give one mark, the space another. A continuation
// byte with no lead byte before it gets a mark of its own.
std::string sanitise_name_part(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const bool keep = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                      byte == '-';
    out += keep ? static_cast<char>(byte) : '_';
    // One mark per character: skip the continuation bytes of a UTF-8 sequence.
    ++i;
    if (byte >= 0xC0) {
      while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    }
  }
  return out;
}

// "My Disc.bin" of 705600 bytes with identity "a1" gives "My_Disc-300-a1-village.twemu", as 705600
// / 2352 is 300.
std::string village_state_name(const fs::path& image, std::uint64_t bytes, std::string_view identity) {
  const std::string stem = image.has_stem() ? image.stem().string() : std::string("disc");
  return sanitise_name_part(stem) + "-" + std::to_string(bytes / kRawSectorBytes) + "-" +
         sanitise_name_part(identity) + "-village.twemu";
}

core::CommandResult<fs::path> village_state_path(const core::fs::OpenDisc& disc, std::string_view identity) {
  auto data = project::app_data_dir();
  if (!data) return std::unexpected(std::move(data.error()));
  auto folder = made_folder(*data / "emu" / "inproc");
  if (!folder) return folder;
  return *folder / village_state_name(disc.image.path(), disc.image.size(), identity);
}

void CardFile::save(core::ByteSpan card) {
  if (card.empty()) return;
  // Taken before `mutex_` and held to the end, so saves run one after another and the outcome
  // recorded last belongs to the card written last.
  const std::lock_guard writing(write_mutex_);
  auto written = core::disc::write_file_atomic(path_, card);
  const std::lock_guard lock(mutex_);
  if (!written) {
    // `saved_` keeps the time of the earlier good save, so both values can be set at once; the
    // next good save clears the error.
    error_ = written.error().message();  // names the card's path
    return;
  }
  saved_ = core::disc::now_utc_iso8601();
  error_.reset();
}

std::optional<std::string> CardFile::saved() {
  const std::lock_guard lock(mutex_);
  return saved_;
}

std::optional<std::string> CardFile::error() {
  const std::lock_guard lock(mutex_);
  return error_;
}

}  // namespace tw::editor::commands
