#include "tw-core/fs/cut_short.hpp"

#include "tw-core/fs/file_table.hpp"
#include "tw-core/release/open_release.hpp"

namespace tw::core::fs {

std::optional<CoreError> cut_short_error(const disc::DiscImage& image, const CoreError* failure) {
  auto entry = release::identify_release(image);
  if (!entry) return std::nullopt;
  const auto id = release::release_by_exe_name(entry->name);
  if (!id) return std::nullopt;
  const release::ReleaseInfo& info = release::release_info(*id);
  if (image.sector_count() >= info.sectors) return std::nullopt;
  const CoreError cut = CoreError::disc_short(info.title, info.sectors - image.sector_count());
  if (failure == nullptr) return cut;

  const std::uint64_t exe_end =
      std::uint64_t{entry->lba} + (std::uint64_t{entry->size} + disc::kUserDataSize - 1) / disc::kUserDataSize;
  if (exe_end > image.sector_count()) {
    return failure->kind() == CoreErrorKind::SectorOutOfRange && exe_end <= info.sectors ? std::optional(cut)
                                                                                          : std::nullopt;
  }
  if (failure->kind() != CoreErrorKind::TableOutOfBounds) return std::nullopt;
  auto exe = release::open_release(image);
  if (!exe || !read_file_table(*exe, info.sectors)) return std::nullopt;
  return cut;
}

Result<disc::DiscImage> open_game_image(const std::filesystem::path& path) {
  auto image = disc::DiscImage::open(path);
  if (image || image.error().kind() != CoreErrorKind::DiscNotRaw) return image;
  if (auto cut = disc::DiscImage::open_cut_raw(path)) {
    if (auto short_disc = cut_short_error(*cut, nullptr)) return std::unexpected(std::move(*short_disc));
  }
  return image;
}

}  // namespace tw::core::fs
