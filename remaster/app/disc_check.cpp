/*
 * Decides whether a disc can be drawn from and words each refusal. An image passes through
 * identification, then the release test, then a digest of its boot executable, and the first step
 * that fails supplies the message. A path is opened into an image first, and a running disc is
 * wrapped in a reader so that it becomes an image too. The digest given at start-up sits in one
 * process-wide string, which callers fetch and pass in as the expected value.
 */
#include "app/disc_check.hpp"

#include <fmt/format.h>

#include "tw-core/digest/digest.hpp"
#include "tw-core/layout/registry.hpp"
#include "tw-core/release/open_release.hpp"

namespace tw::remaster {

namespace {

constexpr std::string_view kUsaName = "Guardian's Crusade (USA)";
constexpr std::string_view kUsaExe = "SLUS_008.11";

// Shares ownership of the disc, so an image built on this reader stays readable after the caller
// lets go of its own pointer.
class RunningDiscReader final : public core::disc::SharedReader {
 public:
  explicit RunningDiscReader(std::shared_ptr<const host::RawDisc> disc) : disc_(std::move(disc)) {}
  bool read_exact_at(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    return disc_->read_disc_bytes(offset, out, false);
  }

 private:
  std::shared_ptr<const host::RawDisc> disc_;
};

// True when a test build of the player also takes this executable as the
// retail one.
bool taken_by_test_build(std::string_view digest) {
  // The table function is a weak symbol, whose address is null when no linked object defines it.
  // This test must come before the call, which would otherwise jump to address zero.
  if (test_build_exe_sha1s == nullptr) return false;
  for (std::string_view d : test_build_exe_sha1s()) {
    if (d == digest) return true;
  }
  return false;
}

}  // namespace

// Written once by main before any thread starts, then only read.
std::string& seen_usa_exe_sha1_slot() {
  static std::string digest;
  return digest;
}

void set_seen_usa_exe_sha1(std::string digest) { seen_usa_exe_sha1_slot() = std::move(digest); }

// The view points into the static string, so setting the digest again would leave earlier views
// dangling. An empty string counts as not given.
std::optional<std::string_view> configured_usa_exe_sha1() {
  const std::string& digest = seen_usa_exe_sha1_slot();
  if (digest.empty()) return std::nullopt;
  return std::string_view(digest);
}

std::expected<std::string, std::string> check_game_disc(const core::disc::DiscImage& source, std::string_view label,
                                                        std::optional<std::string_view> expected_exe_sha1) {
  using core::release::ReleaseId;
  auto entry = core::release::identify_release(source);
  if (!entry) {
    if (entry.error().kind() == core::CoreErrorKind::DiscOtherGame) {
      // A boot name that can't be read becomes empty text, so the refusal is still reported.
      const std::string boot = core::release::read_boot_name(source).value_or("");
      return std::unexpected(fmt::format(
          "{} is another game (it boots {}). The remaster needs Guardian's Crusade (USA).", label, boot));
    }
    return std::unexpected(fmt::format("{} isn't Guardian's Crusade: {}", label, entry.error().message()));
  }
  const auto release = core::release::release_by_exe_name(entry->name);
  if (!release) {
    return std::unexpected(fmt::format(
        "{} is another game (it boots {}). The remaster needs Guardian's Crusade (USA).", label, entry->name));
  }
  if (*release != ReleaseId::Usa) {
    return std::unexpected(fmt::format("{} is {}. The remaster plays the USA release (SLUS-00811) for now.", label,
                                       core::release::release_info(*release).title));
  }
  // The digest covers the whole executable, so all of it is read, from the place and size that
  // identification found.
  auto exe = source.read_sectors(entry->lba, 0, entry->size);
  if (!exe) return std::unexpected(fmt::format("reading {}: {}", kUsaExe, exe.error().message()));
  const std::string digest = core::digest::sha1_hex(*exe);
  // Must come before the retail test, which could refuse a synthetic executable.
  if (taken_by_test_build(digest)) return std::string(kUsaName);
  if (auto refusal = core::layout::retail_exe_refusal(digest, expected_exe_sha1.value_or(""))) {
    return std::unexpected(fmt::format("{} can't be drawn: {}", label, *refusal));
  }
  return std::string(kUsaName);
}

std::expected<std::string, std::string> open_and_check_disc(const std::filesystem::path& path,
                                                            std::optional<std::string_view> expected_exe_sha1) {
  const std::string shown = path.string();
  auto image = core::disc::DiscImage::open(path);
  if (!image) {
    return std::unexpected(fmt::format("{} isn't a disc image this can read: {}", shown, image.error().message()));
  }
  return check_game_disc(*image, shown, expected_exe_sha1);
}

core::Result<core::disc::DiscImage> running_disc_image(std::shared_ptr<const host::RawDisc> disc) {
  // Read before the call below because argument order is unspecified: the pointer might already
  // have been moved from when the size was asked for.
  const std::uint64_t size = disc->size_bytes();
  return core::disc::DiscImage::from_reader("the game's disc", std::make_shared<RunningDiscReader>(std::move(disc)),
                                            size);
}

}  // namespace tw::remaster
