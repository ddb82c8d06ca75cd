#pragma once
// PlayStation memory-card images: the 128 KiB image inside the accepted
// containers, the directory of blocks 1 to 15, the game's saves on it, and
// the single-save file cut out of it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/release/release.hpp"
#include "tw-core/save/game_save.hpp"

namespace tw::core::save {

inline constexpr std::size_t kCardBytes = 131072;
inline constexpr std::size_t kFrameBytes = 128;
inline constexpr std::size_t kVmpBytes = 131200;
inline constexpr std::size_t kVmpImageOffset = 128;
inline constexpr std::size_t kGmeBytes = 134976;
inline constexpr std::size_t kGmeImageOffset = 0xF40;
inline constexpr std::size_t kSingleSaveBytes = kFrameBytes + kBlockBytes;
inline constexpr std::uint32_t kStateFirstBlock = 0x51;

// Which container a file's bytes are, told by exact size and leading bytes.
enum class CardContainer : std::uint8_t { Raw, Vmp, Gme };

// The container of the bytes, or none when they are no accepted one.
std::optional<CardContainer> card_container(ByteSpan file);
// The 131,072-byte card image the container holds, or none.
std::optional<Bytes> card_image_of(ByteSpan file);

struct DirEntry {
  std::uint32_t block = 0;
  std::uint32_t state = 0;
  std::uint32_t size = 0;
  std::string name;
  std::uint8_t checksum = 0;
  bool checksum_ok = false;
  friend bool operator==(const DirEntry&, const DirEntry&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<DirEntry>("DirEntry", field("block", &DirEntry::block), field("state", &DirEntry::state),
                            field("size", &DirEntry::size), field("name", &DirEntry::name),
                            field("checksum", &DirEntry::checksum), field("checksumOk", &DirEntry::checksum_ok));
  }
};

struct CardInfo {
  bool header_ok = false;
  std::vector<DirEntry> directory;
  std::vector<SaveInfo> saves;
  friend bool operator==(const CardInfo&, const CardInfo&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<CardInfo>("CardInfo", field("headerOk", &CardInfo::header_ok),
                            field("directory", &CardInfo::directory), field("saves", &CardInfo::saves));
  }
};

// The 15 directory entries of blocks 1 to 15. The image must be a card image.
std::vector<DirEntry> decode_directory(ByteSpan image);

// The directory and the saves of `release` on the card (first blocks whose
// name begins with its save-name prefix and that decode), or none when the
// image is not 131,072 bytes long.
std::optional<CardInfo> decode_card_saves(ByteSpan image, release::ReleaseId release, std::uint32_t flag_count);

// Block n's directory frame followed by its 8,192 bytes, or none for a block
// above 15 or an image that is not a card image.
std::optional<Bytes> extract_single_save(ByteSpan image, std::uint32_t block);

}  // namespace tw::core::save
