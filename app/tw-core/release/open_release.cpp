/*
 * Locates the boot executable in the root directory of an ISO 9660 disc and loads it. The volume
 * descriptor leads to the root directory, whose SYSTEM.CNF names the boot file; without such a
 * name, the known executable names are looked for instead. The entry found gives the sector and
 * size to read, and the bytes then go to parse_boot_exe.
 */
#include "tw-core/release/open_release.hpp"

#include <algorithm>
#include <vector>

namespace tw::core::release {

namespace {

bool iequals_ascii(std::string_view a, std::string_view b) {
  auto up = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return up(x) == up(y); });
}

// The pointer refers into `root`, so it holds only while that vector lives unchanged.
const iso9660::IsoDirEntry* find_root_file(const std::vector<iso9660::IsoDirEntry>& root, std::string_view name) {
  for (const auto& e : root) {
    if (!e.is_dir && iequals_ascii(e.name, name)) return &e;
  }
  return nullptr;
}

// The boot name SYSTEM.CNF gives; none when it is missing, unreadable or names nothing.
std::optional<std::string> boot_name(const disc::DiscImage& image, const std::vector<iso9660::IsoDirEntry>& root) {
  const iso9660::IsoDirEntry* cnf = find_root_file(root, kSystemCnfName);
  if (cnf == nullptr) return std::nullopt;
  // Reads at most one sector of user data, so a BOOT line further on isn't seen.
  auto bytes = image.read_sectors(cnf->lba, 0, std::min<std::uint32_t>(cnf->size, disc::kUserDataSize));
  if (!bytes) return std::nullopt;
  return parse_boot_line(*bytes);
}

}  // namespace

std::optional<std::string> read_boot_name(const disc::DiscImage& image) {
  auto volume = iso9660::read_pvd(image);
  if (!volume) return std::nullopt;
  auto root = iso9660::read_iso_directory(image, volume->root_lba, volume->root_size);
  if (!root) return std::nullopt;
  return boot_name(image, *root);
}

Result<iso9660::IsoDirEntry> identify_release(const disc::DiscImage& image) {
  auto volume = iso9660::read_pvd(image);
  if (!volume) return std::unexpected(volume.error());
  auto root = iso9660::read_iso_directory(image, volume->root_lba, volume->root_size);
  if (!root) return std::unexpected(root.error());

  // A name from SYSTEM.CNF is final: the known names are not tried after it. It is checked before
  // the file is looked up, so another game's disc gives DISC_OTHER_GAME even when its executable
  // is absent.
  if (auto boot = boot_name(image, *root)) {
    if (!release_by_exe_name(*boot)) return std::unexpected(CoreError::disc_other_game(*boot));
    const iso9660::IsoDirEntry* exe = find_root_file(*root, *boot);
    if (exe == nullptr) return std::unexpected(CoreError::disc_file_not_found(*boot));
    return *exe;
  }

  // Collects the names for the error, in record order.
  std::string tried;
  for (const ReleaseInfo& r : kReleases) {
    if (const iso9660::IsoDirEntry* exe = find_root_file(*root, r.exe_name)) return *exe;
    if (!tried.empty()) tried += ", ";
    tried += r.exe_name;
  }
  return std::unexpected(CoreError::disc_file_not_found(tried));
}

Result<BootExe> open_release(const disc::DiscImage& image) {
  auto entry = identify_release(image);
  if (!entry) return std::unexpected(entry.error());
  auto bytes = image.read_sectors(entry->lba, 0, entry->size);
  if (!bytes) return std::unexpected(bytes.error());
  return parse_boot_exe(entry->lba, std::move(*bytes));
}

}  // namespace tw::core::release
