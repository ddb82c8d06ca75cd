#pragma once
// A copy of a file as the benchmarks' anchor for writing an image.

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

namespace tw::bench {

// Copies a file as cp does: 8 MiB reads and writes; then, when asked,
// flushes the copy to the disk.
inline bool copy_file(const std::filesystem::path& from, const std::filesystem::path& to, bool flush) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  bool ok = in >= 0 && out >= 0;
  std::vector<char> buf(8u << 20);
  while (ok) {
    const ssize_t n = ::read(in, buf.data(), buf.size());
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    for (ssize_t done = 0; ok && done < n;) {
      const ssize_t w = ::write(out, buf.data() + done, static_cast<std::size_t>(n - done));
      ok = w > 0;
      done += w;
    }
  }
  if (ok && flush) ok = ::fsync(out) == 0;
  if (in >= 0) ::close(in);
  if (out >= 0) ::close(out);
  return ok;
}

}  // namespace tw::bench
