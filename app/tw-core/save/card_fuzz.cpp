// Any bytes as a memory-card file: a container holds a card image of exactly
// 128 KiB; other bytes are laid over the start of a sample card, so short
// inputs reach the directory and the first saves. Every release's reading
// lists 15 entries, only first blocks of its own saves, and writes as JSON;
// every single save is the frame and the block.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tw-core/json/record.hpp"
#include "tw-core/save/card.hpp"
#include "tw-core/testing/save_cards.hpp"

namespace save = tw::core::save;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const tw::core::Bytes sample = tw::core::testing::sample_save_card();
  const tw::core::ByteSpan file(data, size);
  std::optional<tw::core::Bytes> image = save::card_image_of(file);
  if (image.has_value() != save::card_container(file).has_value()) std::abort();
  if (image && image->size() != save::kCardBytes) std::abort();
  if (!image) {
    image = sample;
    std::copy_n(data, std::min(size, save::kCardBytes), image->begin());
  }
  for (const auto release : tw::core::release::kAllReleases) {
    const auto info = save::decode_card_saves(*image, release, 512 + size % 200);
    if (!info || info->directory.size() != 15) std::abort();
    const std::string_view prefix = tw::core::release::release_info(release).save_name;
    for (const save::SaveInfo& s : info->saves) {
      const save::DirEntry& e = info->directory.at(s.block - 1);
      if (e.state != save::kStateFirstBlock || !e.name.starts_with(prefix) || s.slot.size() != save::kSlotBytes) {
        std::abort();
      }
    }
    (void)tw::core::json::to_text(*info);
  }
  for (std::uint32_t block = 0; block <= 16; ++block) {
    const auto mcs = save::extract_single_save(*image, block);
    if (mcs.has_value() != (block <= 15)) std::abort();
    if (mcs && (mcs->size() != save::kSingleSaveBytes ||
                !std::equal(mcs->begin() + 128, mcs->end(), image->begin() + 8192 * block))) {
      std::abort();
    }
  }
  return 0;
}
