/*
 * Finds the memory-card image inside a file and reads the directory and the game's saves from it.
 * The container check comes first and fixes the file's exact size, which the cutting of the image
 * relies on. The save reader goes through the decoded directory and hands matching blocks to the
 * game-save decoder, while the single-save cut works on the image alone.
 */
#include "tw-core/save/card.hpp"

#include <algorithm>
#include <string_view>

namespace tw::core::save {
namespace {

bool begins_with(ByteSpan bytes, std::string_view text) {
  return bytes.size() >= text.size() &&
         std::equal(text.begin(), text.end(), bytes.begin(),
                    [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

// The length is spelled out because the text starts with a zero byte; without it the view would be
// empty and match any file.
constexpr std::string_view kVmpMagic{"\x00PMV", 4};
constexpr std::string_view kGmeMagic = "123-456-STD";

}  // namespace

std::optional<CardContainer> card_container(ByteSpan file) {
  if (file.size() == kCardBytes) return CardContainer::Raw;
  if (file.size() == kVmpBytes && begins_with(file, kVmpMagic)) return CardContainer::Vmp;
  if (file.size() == kGmeBytes && begins_with(file, kGmeMagic)) return CardContainer::Gme;
  return std::nullopt;
}

std::optional<Bytes> card_image_of(ByteSpan file) {
  const auto container = card_container(file);
  if (!container) return std::nullopt;
  // Each offset plus the image size is the whole file, 128 + 131072 = 131200 for Vmp, so the cut
  // below stays in range.
  const std::size_t at = *container == CardContainer::Vmp   ? kVmpImageOffset
                         : *container == CardContainer::Gme ? kGmeImageOffset
                                                            : 0;
  const ByteSpan image = file.subspan(at, kCardBytes);
  return Bytes(image.begin(), image.end());
}

std::vector<DirEntry> decode_directory(ByteSpan image) {
  std::vector<DirEntry> entries;
  if (image.size() < 16 * kFrameBytes) return entries;
  // Frame 0 is the card's header, so block n is entry n - 1.
  for (std::uint32_t n = 1; n <= 15; ++n) {
    const ByteSpan frame = image.subspan(kFrameBytes * n, kFrameBytes);
    std::uint8_t x = 0;
    // The sum is the XOR of bytes 0 to 126, held in byte 127. A mismatch is only recorded; the
    // entry is still listed.
    for (std::size_t i = 0; i < 127; ++i) x ^= frame[i];
    DirEntry e;
    e.block = n;
    e.state = load_u32le(frame.data());
    e.size = load_u32le(frame.data() + 4);
    e.name = name_field_text(frame.subspan(10, 21));
    e.checksum = frame[127];
    e.checksum_ok = x == frame[127];
    entries.push_back(std::move(e));
  }
  return entries;
}

std::optional<CardInfo> decode_card_saves(ByteSpan image, release::ReleaseId release, std::uint32_t flag_count) {
  if (image.size() != kCardBytes) return std::nullopt;
  CardInfo info;
  info.header_ok = image[0] == 'M' && image[1] == 'C';
  info.directory = decode_directory(image);
  const std::string_view prefix = release::release_info(release).save_name;
  for (const DirEntry& e : info.directory) {
    if (e.state != kStateFirstBlock || !e.name.starts_with(prefix)) continue;
    auto s = decode_game_save(e.block, e.name, image.subspan(kBlockBytes * e.block, kBlockBytes), flag_count);
    // A block that does not decode stays in the directory but adds no save.
    if (s) info.saves.push_back(std::move(*s));
  }
  return info;
}

std::optional<Bytes> extract_single_save(ByteSpan image, std::uint32_t block) {
  // Block 0 is allowed and gives the header frame and the first block.
  if (image.size() != kCardBytes || block > 15) return std::nullopt;
  Bytes out;
  out.reserve(kSingleSaveBytes);
  const ByteSpan frame = image.subspan(kFrameBytes * block, kFrameBytes);
  const ByteSpan body = image.subspan(kBlockBytes * block, kBlockBytes);
  out.insert(out.end(), frame.begin(), frame.end());
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

}  // namespace tw::core::save
