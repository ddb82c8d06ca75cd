#include "tw-core/platform/beneath.hpp"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <optional>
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

bool plain_name(std::string_view name) {
  return !name.empty() && name.find('/') == std::string_view::npos && name != "." && name != "..";
}

// Tests walk the components even where the kernel could check the path.
std::atomic<bool> walk_forced = false;
// Set once the kernel has said it has no openat2 (or a sandbox refuses it).
std::atomic<bool> kernel_check_missing = false;

// Where the first link among names[0, count) below `base` is, if one is
// there now: only looked at to say what a refusal met, never to decide.
std::optional<std::size_t> link_position(int base, std::span<const std::string> names) {
  Fd held;
  int dir = base;
  for (std::size_t i = 0; i < names.size(); ++i) {
    struct stat st {};
    if (::fstatat(dir, names[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    if (S_ISLNK(st.st_mode)) return i;
    if (i + 1 == names.size() || !S_ISDIR(st.st_mode)) return std::nullopt;
    Fd next(open_retrying(dir, names[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW));
    if (next.get() < 0) return std::nullopt;
    held = std::move(next);
    dir = held.get();
  }
  return std::nullopt;
}

// The error of a failed open below `base`: a link on the way or at the end
// explains it better than the ELOOP or ENOTDIR the kernel gives.
std::error_code open_error(int base, std::span<const std::string> names) {
  const std::error_code ec = last_error();
  if (ec.value() != ELOOP && ec.value() != ENOTDIR && ec.value() != EXDEV) return ec;
  const auto at = link_position(base, names);
  if (!at) return ec.value() == EXDEV ? make_error_code(BeneathError::outside) : ec;
  return make_error_code(*at + 1 == names.size() ? BeneathError::symbolic_link : BeneathError::through_symbolic_link);
}

int open_checked_by_kernel(int base, const std::string& path, int flags, mode_t mode) {
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC | O_NOFOLLOW);
  how.mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  long fd;
  do {
    fd = ::syscall(SYS_openat2, base, path.c_str(), &how, sizeof how);
  } while (fd < 0 && (errno == EINTR || errno == EAGAIN));
  return static_cast<int>(fd);
}

// The one way to a file or folder below a folder already held: names[0,
// count) opened in turn, the last with `flags`, and no symbolic link
// followed on the way or at the end. The kernel checks the whole path
// (openat2 with RESOLVE_BENEATH and RESOLVE_NO_SYMLINKS); where it can't, each
// component is opened from its parent's descriptor with O_NOFOLLOW. A link
// met is "is a symbolic link" at the end, "passes through a symbolic link"
// on the way.
std::expected<Fd, std::error_code> open_below(int base, std::span<const std::string> names, int flags,
                                              mode_t mode = 0) {
  if (names.empty()) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  for (const std::string& name : names) {
    if (!plain_name(name)) return std::unexpected(make_error_code(BeneathError::outside));
  }
  if (!walk_forced.load(std::memory_order_relaxed) && !kernel_check_missing.load(std::memory_order_relaxed)) {
    std::string path;
    for (const std::string& name : names) {
      if (!path.empty()) path += '/';
      path += name;
    }
    const int fd = open_checked_by_kernel(base, path, flags, mode);
    if (fd >= 0) return Fd(fd);
    // No openat2 here (an older kernel), or a sandbox that refuses calls it
    // doesn't know (EPERM, which an honest refusal of the file gives the
    // walk below again): the components are walked.
    if (errno != ENOSYS && errno != EPERM && errno != E2BIG) return std::unexpected(open_error(base, names));
    if (errno != EPERM) kernel_check_missing = true;
  }
  Fd held;
  int dir = base;
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    Fd next(open_retrying(dir, names[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    if (next.get() < 0) return std::unexpected(open_error(base, names));
    held = std::move(next);
    dir = held.get();
  }
  const int fd = open_retrying(dir, names.back().c_str(), flags | O_NOFOLLOW, mode);
  if (fd < 0) return std::unexpected(open_error(base, names));
  return Fd(fd);
}

std::expected<Fd, std::error_code> open_below(int base, const std::string& name, int flags, mode_t mode = 0) {
  return open_below(base, std::span<const std::string>(&name, 1), flags, mode);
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

// Opens the folders names[0, count) below the root, none of them a link;
// missing ones are made when `create`, each flushed into its parent.
// `last_is_target`: the last folder is what was asked for, not a step on the
// way to it (a link there "is a symbolic link").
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
  if (!dir || count == 0) return dir;
  const std::span<const std::string> path(names.data(), count);
  const auto as_asked = [&](std::error_code ec) {
    return !last_is_target && ec == BeneathError::symbolic_link ? make_error_code(BeneathError::through_symbolic_link)
                                                                : ec;
  };
  auto whole = open_below(dir->get(), path, O_RDONLY | O_DIRECTORY);
  if (whole) return whole;
  if (!create || whole.error() != std::errc::no_such_file_or_directory) return std::unexpected(as_asked(whole.error()));
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& name = names[i];
    if (::mkdirat(dir->get(), name.c_str(), 0777) == 0) {
      // The new folder's name lives in its parent: flushed, so what is
      // written into it next is never left without a way to reach it.
      if (const std::error_code ec = sync_fd(dir->get())) return std::unexpected(ec);
    } else if (errno != EEXIST) {
      return std::unexpected(last_error());
    }
    auto next = open_below(dir->get(), name, O_RDONLY | O_DIRECTORY);
    if (!next) {
      const bool on_the_way = i + 1 < count && next.error() == BeneathError::symbolic_link;
      return std::unexpected(on_the_way ? make_error_code(BeneathError::through_symbolic_link) : as_asked(next.error()));
    }
    *dir = std::move(*next);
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

// The file `rel` below the root, opened with `flags` in one step of open_below.
std::expected<Fd, std::error_code> open_file(const std::filesystem::path& root, const std::filesystem::path& rel,
                                             int flags, mode_t mode = 0) {
  auto names = components(rel);
  if (!names) return std::unexpected(names.error());
  if (names->empty()) return std::unexpected(std::make_error_code(std::errc::is_a_directory));
  auto dir = open_root(root);
  if (!dir) return std::unexpected(dir.error());
  return open_below(dir->get(), *names, flags, mode);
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

std::optional<std::filesystem::path> link_beneath(const std::filesystem::path& root,
                                                  const std::filesystem::path& rel) {
  auto names = components(rel);
  if (!names || names->empty()) return std::nullopt;
  auto dir = open_root(root);
  if (!dir) return std::nullopt;
  const auto at = link_position(dir->get(), *names);
  if (!at) return std::nullopt;
  std::filesystem::path out;
  for (std::size_t i = 0; i <= *at; ++i) out /= (*names)[i];
  return out;
}

bool kernel_checks_paths() {
  if (walk_forced.load() || kernel_check_missing.load()) return false;
  auto dir = open_root("/");
  if (!dir) return false;
  const int fd = open_checked_by_kernel(dir->get(), ".", O_RDONLY | O_DIRECTORY, 0);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  return false;
}

void walk_components_for_testing(bool walk) { walk_forced = walk; }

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
  // Not blocking in the open: a pipe planted there would wait for a writer.
  auto file = open_file(root, rel, O_RDONLY | O_NONBLOCK);
  if (!file) return std::unexpected(file.error());
  struct stat st {};
  if (::fstat(file->get(), &st) != 0) return std::unexpected(last_error());
  if (S_ISDIR(st.st_mode)) return std::unexpected(std::make_error_code(std::errc::is_a_directory));
  if (!S_ISREG(st.st_mode)) return std::unexpected(make_error_code(FileError::not_regular));
  return FileBeneath(file->release());
}

std::expected<void, ReplaceFailure> replace_file_beneath(const std::filesystem::path& root,
                                                         const std::filesystem::path& rel, std::string_view temp_name,
                                                         std::span<const std::uint8_t> bytes) {
  auto parent = open_parent(root, rel);
  if (!parent) return std::unexpected(ReplaceFailure{parent.error(), false});
  const int dir = parent->dir.get();
  if (is_link(dir, parent->name)) return std::unexpected(ReplaceFailure{make_error_code(BeneathError::symbolic_link)});
  const std::string temp(temp_name);
  if (!plain_name(temp)) return std::unexpected(ReplaceFailure{make_error_code(BeneathError::outside), true});

  // O_EXCL: a link planted under the temporary name is never written through.
  auto file = open_below(dir, temp, O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (!file) return std::unexpected(ReplaceFailure{file.error(), true});
  if (auto w = posix::write_durably_and_close(file->release(), bytes); !w) {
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
  if (!plain_name(child)) return std::unexpected(make_error_code(BeneathError::outside));
  bool made = false;
  if (create) {
    if (::mkdirat(fd_, child.c_str(), 0777) == 0) {
      made = true;
    } else if (errno != EEXIST) {
      return std::unexpected(last_error());
    }
  }
  auto opened = open_below(fd_, child, O_RDONLY | O_DIRECTORY);
  if (!opened) {
    const bool link = opened.error() == BeneathError::symbolic_link;
    return std::unexpected(link ? make_error_code(BeneathError::through_symbolic_link) : opened.error());
  }
  return HeldFolder(opened->release(), made);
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
  if (!plain_name(target) || !plain_name(temp)) return std::unexpected(make_error_code(BeneathError::outside));
  Fd dir(::fcntl(folder.descriptor(), F_DUPFD_CLOEXEC, 0));
  if (dir.get() < 0) return std::unexpected(last_error());
  auto file = open_below(dir.get(), temp, O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (!file) return std::unexpected(file.error());
  if (auto w = posix::write_all(file->get(), bytes); !w) {
    ::unlinkat(dir.get(), temp.c_str(), 0);
    return std::unexpected(w.error());
  }
  return PendingFile(dir.release(), file->release(), target, temp);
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
  if (!plain_name(file)) return std::unexpected(make_error_code(BeneathError::outside));
  if (fds_.size() >= kFlushBatchHeld) {
    if (auto flushed = run(); !flushed) return flushed;
    for (const int held : fds_) ::close(held);
    fds_.clear();
  }
  fds_.reserve(fds_.size() + 1);
  auto opened = open_below(folder.descriptor(), file, O_RDONLY);
  if (!opened) return std::unexpected(opened.error());
  fds_.push_back(opened->release());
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
  auto opened = open_file(root, rel, O_WRONLY | O_APPEND | O_CREAT, 0666);
  if (!opened) return std::unexpected(opened.error());
  Fd file = std::move(*opened);
  if (auto w = posix::write_all(file.get(), bytes); !w) return w;
  if (::close(file.release()) != 0 && errno != EINTR) return std::unexpected(last_error());
  return {};
}

std::expected<void, std::error_code> append_line_beneath(const std::filesystem::path& root,
                                                         const std::filesystem::path& rel,
                                                         std::span<const std::uint8_t> line, bool durable) {
  auto opened = open_file(root, rel, O_RDWR | O_APPEND | O_CREAT, 0666);
  if (!opened) return std::unexpected(opened.error());
  Fd file = std::move(*opened);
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
