/*
 * Moves an item to the trash by a rename, after first writing its record. move_to_trash checks the
 * item and that it shares a device with the trash, then tries numbered names: reserve claims a
 * name by creating its record, and the rename follows only if nothing is found at that name in
 * "files". The record comes first because its exclusive creation settles who owns the name. A name
 * that is given up, or a rename that fails, takes its record away again.
 */
#include "editor/platform/trash.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>
#include <system_error>

#include "editor/platform/folders.hpp"

namespace tw::editor::platform {
namespace {

namespace fs = std::filesystem;

std::string reason(int error) { return std::generic_category().message(error); }

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~' || c == '/';
}

// Creates `info/<name>.trashinfo` exclusively, so two deletions never take
// one name; answers false when the name is taken.
std::expected<bool, std::string> reserve(const fs::path& record, const std::string& text) {
  const int fd = ::open(record.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    return std::unexpected("can't write to the Trash (" + reason(errno) + ")");
  }
  std::string_view rest = text;
  while (!rest.empty()) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Kept before close and unlink, which may set errno themselves.
      const int error = errno;
      ::close(fd);
      ::unlink(record.c_str());
      return std::unexpected("can't write to the Trash (" + reason(error) + ")");
    }
    // write may take just part of the text; the loop goes on with what is left.
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    ::unlink(record.c_str());
    return std::unexpected("can't write to the Trash (" + reason(errno) + ")");
  }
  return true;
}

}  // namespace

fs::path home_trash_folder() {
  // The data folder's rules ($XDG_DATA_HOME, else ~/.local/share) name the Trash too.
  auto trash = app_data_folder("Trash");
  // move_to_trash answers an empty folder with its own error, so the result can be handed straight
  // to it.
  if (!trash || !trash->is_absolute()) return {};
  return *trash;
}

std::string trash_info_text(const fs::path& original, std::chrono::system_clock::time_point when) {
  std::string encoded;
  // Byte by byte and unsigned: a signed 0xC3 would widen to a negative int and print as FFFFFFC3
  // instead of C3.
  for (const unsigned char c : original.string()) {
    if (unreserved(c)) {
      encoded += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      encoded += hex;
    }
  }
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&t, &local);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  return "[Trash Info]\nPath=" + encoded + "\nDeletionDate=" + date + "\n";
}

std::expected<std::string, std::string> move_to_trash(const fs::path& item, const fs::path& trash,
                                                       std::chrono::system_clock::time_point when) {
  // A trailing slash leaves no filename, so "/a/b/" is refused just as the relative "b" is; the
  // name is needed below for the trash.
  if (!item.is_absolute() || !item.has_filename()) return std::unexpected(item.string() + " isn't a full path");
  if (trash.empty()) return std::unexpected("there is no Trash folder (HOME isn't set)");
  struct stat about {};
  // lstat looks at the link itself; stat would follow it, and the check below could never see one.
  if (::lstat(item.c_str(), &about) != 0) return std::unexpected(item.string() + " can't be read (" + reason(errno) + ")");
  if (S_ISLNK(about.st_mode)) return std::unexpected(item.string() + " is a link, not the folder itself");

  const fs::path files = trash / "files";
  const fs::path info = trash / "info";
  std::error_code ec;
  fs::create_directories(files, ec);
  if (!ec) fs::create_directories(info, ec);
  if (ec) return std::unexpected("can't make the Trash folder " + trash.string() + " (" + ec.message() + ")");
  fs::permissions(trash, fs::perms::owner_all, fs::perm_options::replace, ec);

  // Moving only renames: an item on another drive would have to be copied.
  struct stat place {};
  if (::stat(files.c_str(), &place) != 0) return std::unexpected("can't read the Trash (" + reason(errno) + ")");
  // Compared before a record exists, so this refusal has nothing to undo.
  if (place.st_dev != about.st_dev) {
    return std::unexpected(item.string() + " is on another drive than your Trash, so it can't be moved there");
  }

  const std::string text = trash_info_text(item, when);
  const std::string stem = item.filename().string();
  for (int n = 1; n < 10000; ++n) {
    // "Mod" is tried as "Mod", "Mod 2", "Mod 3"; the number goes after any extension, as in "a.txt
    // 2".
    const std::string name = n == 1 ? stem : stem + " " + std::to_string(n);
    const fs::path record = info / (name + ".trashinfo");
    auto reserved = reserve(record, text);
    if (!reserved) return std::unexpected(reserved.error());
    if (!*reserved) continue;
    // RENAME_NOREPLACE semantics by hand: a leftover item without a record
    // keeps its place and the next name is tried.
    if (::access((files / name).c_str(), F_OK) == 0) {
      ::unlink(record.c_str());
      continue;
    }
    if (::rename(item.c_str(), (files / name).c_str()) != 0) {
      const int error = errno;
      ::unlink(record.c_str());
      // Equal device numbers don't rule this out: Linux also refuses a rename between two mounts
      // of one file system.
      if (error == EXDEV) return std::unexpected(item.string() + " is on another drive than your Trash, so it can't be moved there");
      return std::unexpected("can't move " + item.string() + " to the Trash (" + reason(error) + ")");
    }
    return name;
  }
  return std::unexpected("the Trash holds too many items named " + stem);
}

}  // namespace tw::editor::platform
