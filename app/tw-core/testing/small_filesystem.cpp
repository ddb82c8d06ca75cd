/*
 * Mounts a size-limited tmpfs in a mount namespace private to a short-lived thread, runs the body
 * there, and reports after the join whether the mount succeeded.
 */
#include "tw-core/testing/small_filesystem.hpp"

#include <sched.h>
#include <sys/mount.h>

#include <string>
#include <thread>

namespace tw::core::testing {

bool with_small_filesystem(const std::filesystem::path& at, std::uint64_t bytes, const std::function<void()>& body) {
  bool mounted = false;
  std::thread([&] {
    // A mount namespace of this thread's own, whose mounts reach no other.
    if (::unshare(CLONE_NEWNS | CLONE_FS) != 0) return;
    // Makes every mount private first; with shared propagation the tmpfs could reach the original
    // namespace.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return;
    const std::string size = "size=" + std::to_string(bytes);
    if (::mount("tw-small", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, size.c_str()) != 0) return;
    mounted = true;
    body();
    ::umount2(at.c_str(), MNT_DETACH);
  }).join();
  return mounted;
}

}  // namespace tw::core::testing
