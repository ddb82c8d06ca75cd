#include "tw-core/platform/beneath.hpp"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <system_error>
#include <thread>
#include <utility>

#include "tw-core/platform/posix_io.hpp"

namespace tw::core::platform {

namespace {

class BeneathCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "beneath"; }
  std::string message(int value) const override {
    switch (static_cast<BeneathError>(value)) {
      case BeneathError::symbolic_link: return "is a symbolic link";
      case BeneathError::through_symbolic_link: return "passes through a symbolic link";
      case BeneathError::outside: return "leads outside its folder";
    }
    return "refused";
  }
};

using posix::last_error;

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

int open_retrying(int dir, const char* name, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::openat(dir, name, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Flushes an open folder's entries to the disk.
std::error_code sync_fd(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return last_error();
  }
  return {};
}

bool is_link(int dir, const std::string& name) {
  struct stat st {};
  return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// The error of a failed open of `name` in `dir`: a link there explains it
// better than the ELOOP or ENOTDIR the kernel gives.
std::error_code open_error(int dir, const std::string& name, BeneathError if_link) {
  const std::error_code ec = last_error();
  if ((ec.value() == ELOOP || ec.value() == ENOTDIR) && is_link(dir, name)) return make_error_code(if_link);
  return ec;
}

// The components of `rel`; "." is dropped, an absolute path or ".." refused.
std::expected<std::vector<std::string>, std::error_code> components(const std::filesystem::path& rel) {
  if (rel.has_root_path()) return std::unexpected(make_error_code(BeneathError::outside));
  std::vector<std::string> out;
  for (const auto& part : rel) {
    const std::string name = part.string();
    if (name.empty() || name == ".") continue;
    if (name == "..") return std::unexpected(make_error_code(BeneathError::outside));
    out.push_back(name);
  }
  return out;
}

// The root itself is trusted and may be reached through links.
std::expected<Fd, std::error_code> open_root(const std::filesystem::path& root) {
  const int fd = open_retrying(AT_FDCWD, root.empty() ? "." : root.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return std::unexpected(last_error());
  return Fd(fd);
}

// Opens the folders names[0, count) below the root in turn, none of them a
// link; missing ones are made when `create`. `last_is_target`: the last
// folder is what was asked for, not a step on the way to it.
std::expected<Fd, std::error_code> open_folders(const std::filesystem::path& root,
                                                const std::vector<std::string>& names, std::size_t count,
                                                bool create, bool last_is_target = false) {
  auto dir = open_root(root);
  if (!dir && create && dir.error() == std::errc::no_such_file_or_directory) {
    std::error_code ec;
    std::filesystem::create_directories(root, ec);
    if (ec) return std::unexpected(ec);
    dir = open_root(root);
  }
  if (!dir) return dir;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& name = names[i];
    if (create) {
      if (::mkdirat(dir->get(), name.c_str(), 0777) == 0) {
        // The new folder's name lives in its parent: flushed, so what is
        // written into it next is never left without a way to reach it.
        if (const std::error_code ec = sync_fd(dir->get())) return std::unexpected(ec);
      } else if (errno != EEXIST) {
        return std::unexpected(last_error());
      }
    }
    const int fd = open_retrying(dir->get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd < 0) {
      const bool target = last_is_target && i + 1 == count;
      return std::unexpected(
          open_error(dir->get(), name, target ? BeneathError::symbolic_link : BeneathError::through_symbolic_link));
    }
    *dir = Fd(fd);
  }
  return dir;
}

struct Parent {
  Fd dir;
  std::string name;
};

// The folder that holds the last component of `rel`, and that component.
std::expected<Parent, std::error_code> open_parent(const std::filesystem::path& root,
                                                   const std::filesystem::path& rel) {
  auto names = components(rel);
  if (!names) return std::unexpected(names.error());
  if (names->empty()) return std::unexpected(std::make_error_code(std::errc::is_a_directory));
  auto dir = open_folders(root, *names, names->size() - 1, false);
  if (!dir) return std::unexpected(dir.error());
  return Parent{std::move(*dir), std::move(names->back())};
}

EntryKind kind_of(mode_t mode) {
  if (S_ISLNK(mode)) return EntryKind::symbolic_link;
  if (S_ISREG(mode)) return EntryKind::file;
  if (S_ISDIR(mode)) return EntryKind::folder;
  return EntryKind::other;
}

}  // namespace

const std::error_category& beneath_category() {
  static const BeneathCategory category;
  return category;
}

std::error_code make_error_code(BeneathError e) { return {static_cast<int>(e), beneath_category()}; }

std::expected<EntryInfo, std::error_code> entry_beneath(const std::filesystem::path& root,
                                                        const std::filesystem::path& rel) {
  auto names = components(rel);
  if (!names) return std::unexpected(names.error());
  struct stat st {};
  if (names->empty()) {
    auto dir = open_root(root);
    if (!dir && dir.error() == std::errc::no_such_file_or_directory) return EntryInfo{};
    if (!dir) return std::unexpected(dir.error());
    if (::fstat(dir->get(), &st) != 0) return std::unexpected(last_error());
  } else {
    auto dir = open_folders(root, *names, names->size() - 1, false);
    if (!dir) {
      if (dir.error() == std::errc::no_such_file_or_directory) return EntryInfo{};
      return std::unexpected(dir.error());
    }
    if (::fstatat(dir->get(), names->back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) return EntryInfo{};
      return std::unexpected(last_error());
    }
  }
  return EntryInfo{kind_of(st.st_mode), static_cast<std::uint64_t>(st.st_size),
                   static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

std::expected<FileBeneath, std::error_code> FileBeneath::open(const std::filesystem::path& root,
                                                              const std::filesystem::path& rel) {
  auto parent = open_parent(root, rel);
  if (!parent) return std::unexpected(parent.error());
  const int fd = open_retrying(parent->dir.get(), parent->name.c_str(), O_RDONLY | O_NOFOLLOW);
  if (fd < 0) return std::unexpected(open_error(parent->dir.get(), parent->name, BeneathError::symbolic_link));
  return FileBeneath(fd);
}

std::expected<void, ReplaceFailure> replace_file_beneath(const std::filesystem::path& root,
                                                         const std::filesystem::path& rel, std::string_view temp_name,
                                                         std::span<const std::uint8_t> bytes) {
  auto parent = open_parent(root, rel);
  if (!parent) return std::unexpected(ReplaceFailure{parent.error(), false});
  const int dir = parent->dir.get();
  if (is_link(dir, parent->name)) return std::unexpected(ReplaceFailure{make_error_code(BeneathError::symbolic_link)});
  const std::string temp(temp_name);
  if (temp.empty() || temp.find('/') != std::string::npos || temp == "." || temp == "..") {
    return std::unexpected(ReplaceFailure{make_error_code(BeneathError::outside), true});
  }

  // O_EXCL: a link planted under the temporary name is never written through.
  Fd file(open_retrying(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666));
  if (file.get() < 0) return std::unexpected(ReplaceFailure{last_error(), true});
  if (auto w = posix::write_durably_and_close(file.release(), bytes); !w) {
    ::unlinkat(dir, temp.c_str(), 0);
    return std::unexpected(ReplaceFailure{w.error(), true});
  }
  // Both names are looked up in the one folder already opened; rename never
  // follows a link at the target, it replaces the entry.
  if (::renameat(dir, temp.c_str(), dir, parent->name.c_str()) != 0) {
    const std::error_code ec = last_error();
    ::unlinkat(dir, temp.c_str(), 0);  // a failed replacement leaves nothing behind
    return std::unexpected(ReplaceFailure{ec, false});
  }
  // The rename is only kept through a power cut once the folder is flushed.
  if (const std::error_code ec = sync_fd(dir)) return std::unexpected(ReplaceFailure{ec, false});
  return {};
}

std::expected<HeldFolder, std::error_code> HeldFolder::open(const std::filesystem::path& root,
                                                           const std::filesystem::path& rel, bool create) {
  auto names = components(rel);
  if (!names) return std::unexpected(names.error());
  auto dir = open_folders(root, *names, names->size(), create, true);
  if (!dir) return std::unexpected(dir.error());
  return HeldFolder(dir->release(), false);
}

std::expected<HeldFolder, std::error_code> HeldFolder::open_child(std::string_view name, bool create) const {
  const std::string child(name);
  if (child.empty() || child.find('/') != std::string::npos || child == "." || child == "..") {
    return std::unexpected(make_error_code(BeneathError::outside));
  }
  bool made = false;
  if (create) {
    if (::mkdirat(fd_, child.c_str(), 0777) == 0) {
      made = true;
    } else if (errno != EEXIST) {
      return std::unexpected(last_error());
    }
  }
  const int fd = open_retrying(fd_, child.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0) return std::unexpected(open_error(fd_, child, BeneathError::through_symbolic_link));
  return HeldFolder(fd, made);
}

HeldFolder::HeldFolder(HeldFolder&& other) noexcept :
    fd_(std::exchange(other.fd_, -1)), made_(other.made_) {}

HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    made_ = other.made_;
  }
  return *this;
}

HeldFolder::~HeldFolder() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<PendingFile, std::error_code> PendingFile::write(const HeldFolder& folder, std::string_view name,
                                                               std::string_view temp_name,
                                                               std::span<const std::uint8_t> bytes) {
  const std::string target(name);
  const std::string temp(temp_name);
  for (const std::string& n : {target, temp}) {
    if (n.empty() || n.find('/') != std::string::npos || n == "." || n == "..") {
      return std::unexpected(make_error_code(BeneathError::outside));
    }
  }
  Fd dir(::fcntl(folder.descriptor(), F_DUPFD_CLOEXEC, 0));
  if (dir.get() < 0) return std::unexpected(last_error());
  Fd file(open_retrying(dir.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666));
  if (file.get() < 0) return std::unexpected(last_error());
  if (auto w = posix::write_all(file.get(), bytes); !w) {
    ::unlinkat(dir.get(), temp.c_str(), 0);
    return std::unexpected(w.error());
  }
  return PendingFile(dir.release(), file.release(), target, temp);
}

std::expected<void, std::error_code> PendingFile::put_in_place() {
  if (in_place_) return {};
  if (is_link(dir_, name_)) return std::unexpected(make_error_code(BeneathError::symbolic_link));
  if (::renameat(dir_, temp_.c_str(), dir_, name_.c_str()) != 0) return std::unexpected(last_error());
  in_place_ = true;
  return {};
}

PendingFile::PendingFile(PendingFile&& other) noexcept :
    dir_(std::exchange(other.dir_, -1)),
    fd_(std::exchange(other.fd_, -1)),
    name_(std::move(other.name_)),
    temp_(std::move(other.temp_)),
    in_place_(other.in_place_) {}

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept {
  if (this != &other) {
    reset();
    dir_ = std::exchange(other.dir_, -1);
    fd_ = std::exchange(other.fd_, -1);
    name_ = std::move(other.name_);
    temp_ = std::move(other.temp_);
    in_place_ = other.in_place_;
  }
  return *this;
}

PendingFile::~PendingFile() { reset(); }

void PendingFile::reset() {
  if (dir_ >= 0 && !in_place_) ::unlinkat(dir_, temp_.c_str(), 0);
  if (fd_ >= 0) ::close(fd_);
  if (dir_ >= 0) ::close(dir_);
  fd_ = -1;
  dir_ = -1;
}

FlushBatch::FlushBatch() = default;
FlushBatch::FlushBatch(FlushBatch&& other) noexcept = default;
FlushBatch& FlushBatch::operator=(FlushBatch&& other) noexcept {
  if (this != &other) {
    for (const int fd : fds_) ::close(fd);
    fds_ = std::move(other.fds_);
  }
  return *this;
}

FlushBatch::~FlushBatch() {
  for (const int fd : fds_) ::close(fd);
}

std::expected<void, std::error_code> FlushBatch::hold(int fd) {
  // A long batch is flushed as it grows, so it never holds more than a
  // bounded number of descriptors: flushing early is only sooner on the disk.
  if (fds_.size() >= kFlushBatchHeld) {
    if (auto flushed = run(); !flushed) return flushed;
    for (const int held : fds_) ::close(held);
    fds_.clear();
  }
  fds_.reserve(fds_.size() + 1);
  const int held = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (held < 0) return std::unexpected(last_error());
  fds_.push_back(held);
  return {};
}

std::expected<void, std::error_code> FlushBatch::add(const HeldFolder& folder) { return hold(folder.descriptor()); }

std::expected<void, std::error_code> FlushBatch::add(const PendingFile& file) { return hold(file.descriptor()); }

std::expected<void, std::error_code> FlushBatch::add_file(const HeldFolder& folder, std::string_view name) {
  const std::string file(name);
  if (file.empty() || file.find('/') != std::string::npos || file == "." || file == "..") {
    return std::unexpected(make_error_code(BeneathError::outside));
  }
  if (fds_.size() >= kFlushBatchHeld) {
    if (auto flushed = run(); !flushed) return flushed;
    for (const int held : fds_) ::close(held);
    fds_.clear();
  }
  fds_.reserve(fds_.size() + 1);
  const int fd = open_retrying(folder.descriptor(), file.c_str(), O_RDONLY | O_NOFOLLOW);
  if (fd < 0) return std::unexpected(open_error(folder.descriptor(), file, BeneathError::symbolic_link));
  fds_.push_back(fd);
  return {};
}

std::expected<void, std::error_code> FlushBatch::run() const {
  const std::size_t n = fds_.size();
  std::vector<std::error_code> errors(n);
  // A few threads take the descriptors in turn, this one among them; a
  // thread that can't be started leaves its share to the others.
  std::atomic<std::size_t> next = 0;
  auto work = [&] {
    for (std::size_t i = next++; i < n; i = next++) errors[i] = sync_fd(fds_[i]);
  };
  std::vector<std::thread> threads;
  const std::size_t helpers = std::min<std::size_t>(n > 0 ? n - 1 : 0, kFlushBatchThreads - 1);
  threads.reserve(helpers);
  for (std::size_t t = 0; t < helpers; ++t) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  work();
  for (std::thread& t : threads) t.join();
  for (const std::error_code& ec : errors) {
    if (ec) return std::unexpected(ec);
  }
  return {};
}

std::expected<void, std::error_code> append_file_beneath(const std::filesystem::path& root,
                                                         const std::filesystem::path& rel,
                                                         std::span<const std::uint8_t> bytes) {
  auto parent = open_parent(root, rel);
  if (!parent) return std::unexpected(parent.error());
  Fd file(open_retrying(parent->dir.get(), parent->name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, 0666));
  if (file.get() < 0) return std::unexpected(open_error(parent->dir.get(), parent->name, BeneathError::symbolic_link));
  if (auto w = posix::write_all(file.get(), bytes); !w) return w;
  if (::close(file.release()) != 0 && errno != EINTR) return std::unexpected(last_error());
  return {};
}

std::expected<void, std::error_code> append_line_beneath(const std::filesystem::path& root,
                                                         const std::filesystem::path& rel,
                                                         std::span<const std::uint8_t> line, bool durable) {
  auto parent = open_parent(root, rel);
  if (!parent) return std::unexpected(parent.error());
  Fd file(open_retrying(parent->dir.get(), parent->name.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW, 0666));
  if (file.get() < 0) return std::unexpected(open_error(parent->dir.get(), parent->name, BeneathError::symbolic_link));
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) return std::unexpected(last_error());
  if (!S_ISREG(st.st_mode)) return std::unexpected(make_error_code(FileError::not_regular));
  // One appender at a time, threads and processes alike (the lock is the
  // open file's, dropped when it closes): a long line may take several
  // writes, which another appender's would otherwise split.
  while (::flock(file.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return std::unexpected(last_error());
  }
  if (::fstat(file.get(), &st) != 0) return std::unexpected(last_error());
  // A writer killed mid-line left a last line without its line feed; ending
  // it first keeps this line from being glued onto the torn one.
  bool torn = false;
  if (st.st_size > 0) {
    std::uint8_t last = 0;
    auto r = posix::read_full_at(file.get(), static_cast<std::uint64_t>(st.st_size) - 1, std::span(&last, 1));
    if (!r) return std::unexpected(r.error().end_of_file ? std::make_error_code(std::errc::io_error) : r.error().error);
    torn = last != '\n';
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(line.size() + 1);
  if (torn) bytes.push_back('\n');
  bytes.insert(bytes.end(), line.begin(), line.end());
  if (durable) return posix::write_durably_and_close(file.release(), bytes);
  if (auto w = posix::write_all(file.get(), bytes); !w) return w;
  if (::close(file.release()) != 0 && errno != EINTR) return std::unexpected(last_error());
  return {};
}

std::expected<void, std::error_code> remove_file_beneath(const std::filesystem::path& root,
                                                         const std::filesystem::path& rel) {
  auto parent = open_parent(root, rel);
  if (!parent) return std::unexpected(parent.error());
  if (::unlinkat(parent->dir.get(), parent->name.c_str(), 0) != 0) return std::unexpected(last_error());
  return {};
}

std::expected<void, std::error_code> remove_empty_folder_beneath(const std::filesystem::path& root,
                                                                 const std::filesystem::path& rel) {
  auto parent = open_parent(root, rel);
  if (!parent) return std::unexpected(parent.error());
  if (::unlinkat(parent->dir.get(), parent->name.c_str(), AT_REMOVEDIR) != 0) return std::unexpected(last_error());
  return {};
}

std::expected<void, std::error_code> make_folders_beneath(const std::filesystem::path& root,
                                                          const std::filesystem::path& rel) {
  auto names = components(rel);
  if (!names) return std::unexpected(names.error());
  auto dir = open_folders(root, *names, names->size(), true, true);
  if (!dir) return std::unexpected(dir.error());
  return {};
}

std::expected<std::vector<std::string>, std::error_code> list_folder_beneath(const std::filesystem::path& root,
                                                                             const std::filesystem::path& rel) {
  auto names = components(rel);
  if (!names) return std::unexpected(names.error());
  auto dir = open_folders(root, *names, names->size(), false, true);
  if (!dir) return std::unexpected(dir.error());
  DIR* listing = ::fdopendir(dir->get());
  if (listing == nullptr) return std::unexpected(last_error());
  dir->release();  // closedir closes it
  std::vector<std::string> out;
  errno = 0;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") out.emplace_back(name);
    errno = 0;
  }
  const std::error_code ec = errno != 0 ? last_error() : std::error_code();
  ::closedir(listing);
  if (ec) return std::unexpected(ec);
  return out;
}

}  // namespace tw::core::platform
