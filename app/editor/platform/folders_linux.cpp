// XDG base directories: $XDG_DATA_HOME (default ~/.local/share) for
// application data, the DOCUMENTS entry of user-dirs.dirs for documents.

#include "editor/platform/folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <vector>

namespace tw::editor::platform {
namespace {

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return std::nullopt;
  return std::string(v);
}

std::expected<std::filesystem::path, std::string> home_folder() {
  if (auto home = env("HOME")) return std::filesystem::path(*home);
  // No HOME: ask the password database, as login shells do.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] != '\0') {
    return std::filesystem::path(found->pw_dir);
  }
  return std::unexpected(std::string("the home folder is unknown: HOME is not set and the user has no home entry"));
}

// An XDG variable holding a folder counts only when it is an absolute path.
std::optional<std::filesystem::path> absolute_env(const char* name) {
  auto v = env(name);
  if (!v || (*v)[0] != '/') return std::nullopt;
  return std::filesystem::path(*v);
}

// Reads `XDG_<NAME>_DIR="$HOME/…"` from user-dirs.dirs. Only the two forms the
// format allows are accepted: "$HOME/relative" and "/absolute".
std::optional<std::filesystem::path> user_dir(const std::filesystem::path& home, std::string_view name) {
  std::filesystem::path config = absolute_env("XDG_CONFIG_HOME").value_or(home / ".config");
  std::ifstream in(config / "user-dirs.dirs");
  if (!in) return std::nullopt;
  std::string key = "XDG_" + std::string(name) + "_DIR=";
  std::optional<std::filesystem::path> result;
  for (std::string line; std::getline(in, line);) {
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
    std::string value = line.substr(start + key.size());
    if (value.size() < 2 || value.front() != '"') continue;
    std::size_t close = value.find('"', 1);
    if (close == std::string::npos) continue;
    value = value.substr(1, close - 1);
    if (value.rfind("$HOME", 0) == 0) {
      std::string rest = value.substr(5);
      if (!rest.empty() && rest[0] != '/') continue;
      // "$HOME/" alone means the user turned the folder off; it then is home.
      result = rest.size() <= 1 ? home : home / rest.substr(1);
    } else if (value[0] == '/') {
      result = std::filesystem::path(value);
    }
  }
  return result;
}

}  // namespace

std::expected<std::filesystem::path, std::string> app_data_folder(std::string_view app_identifier) {
  if (auto data = absolute_env("XDG_DATA_HOME")) return *data / std::string(app_identifier);
  auto home = home_folder();
  if (!home) return std::unexpected(home.error());
  return *home / ".local" / "share" / std::string(app_identifier);
}

std::expected<std::filesystem::path, std::string> documents_folder() {
  auto home = home_folder();
  if (!home) return std::unexpected(home.error());
  if (auto dir = user_dir(*home, "DOCUMENTS")) return *dir;
  return *home / "Documents";
}

}  // namespace tw::editor::platform
