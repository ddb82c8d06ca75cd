#pragma once
// The places and files of a Play session: the emulator host program, the
// play folder with the memory card, the village snapshot file, and the card
// writes of a running game.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "editor/state/app_state.hpp"
#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/core_error.hpp"

namespace tw::editor::commands {

// TW_EMU_HOST when set (unchecked); else tw-emu-host beside the editor; else,
// in a developer build, the one in the build tree. INPROC_NO_HOST otherwise.
core::CommandResult<std::filesystem::path> emu_host_program_path();
// The same search from given places (tests).
core::CommandResult<std::filesystem::path> find_emu_host_program(const char* env_value,
                                                                 const std::optional<std::filesystem::path>& editor_dir,
                                                                 const std::optional<std::filesystem::path>& tree_program);

// The project folder's "emu", or the application data's emu/inproc/no-project
// without a project; its "states" folder is made. APP_DATA_DIR, IO.
core::CommandResult<std::filesystem::path> play_folder(state::AppState& app);

// ASCII letters, digits and '-' kept; every other character (not byte) '_'.
std::string sanitise_name_part(std::string_view text);
// "{stem}-{sectors}-{identity}-village.twemu" of a disc image of `bytes` bytes.
std::string village_state_name(const std::filesystem::path& image, std::uint64_t bytes, std::string_view identity);
// The application data's emu/inproc (made) joined with the name. APP_DATA_DIR, IO.
core::CommandResult<std::filesystem::path> village_state_path(const core::fs::OpenDisc& disc,
                                                              std::string_view identity);

// The running game's memory card file and the outcome of its last save. One
// lock per game keeps two writers apart from the first byte to the rename.
class CardFile {
 public:
  explicit CardFile(std::filesystem::path path) : path_(std::move(path)) {}
  const std::filesystem::path& path() const { return path_; }
  // Writes `card` (nothing when empty) through a temporary file and a rename.
  void save(core::ByteSpan card);
  std::optional<std::string> saved();  // UTC time of the last good save
  std::optional<std::string> error();  // "could not write {path}: {reason}" of the last failed one

 private:
  std::filesystem::path path_;
  std::mutex write_mutex_;
  std::mutex mutex_;
  std::optional<std::string> saved_;
  std::optional<std::string> error_;
};

}  // namespace tw::editor::commands
