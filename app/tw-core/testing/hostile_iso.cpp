/*
 * Renames a single root directory record in a copy of a built disc image. It walks the directory's
 * raw sectors, overwrites the name in place, encodes that sector again and then moves the matching
 * iso_files key, so image and file list agree.
 */
#include "tw-core/testing/hostile_iso.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "tw-core/cdrom/sector.hpp"

namespace tw::core::testing {
namespace {

constexpr std::size_t kRawSector = 2352;
constexpr std::size_t kPayloadOffset = 16;  // after sync and header
constexpr std::size_t kDataOffset = 24;     // Form 1 user data
constexpr std::size_t kHostileBlock = 2048;
constexpr std::size_t kNameLength = 32;
constexpr std::size_t kName = 33;

}  // namespace

BuiltDisc rename_root_record(const BuiltDisc& disc, std::string_view from, std::string_view to) {
  if (from.size() != to.size()) throw std::invalid_argument("rename_root_record: names differ in length");
  Bytes image = *disc.image;
  // Rounds up to whole sectors: 2049 bytes take two.
  const std::uint32_t sectors = (disc.root_size + kHostileBlock - 1) / kHostileBlock;
  for (std::uint32_t s = 0; s < sectors; ++s) {
    const std::uint32_t lba = disc.root_lba + s;
    std::uint8_t* raw = image.data() + std::size_t{lba} * kRawSector;
    std::uint8_t* data = raw + kDataOffset;
    // Records do not cross sectors; a zero length byte ends this sector's records and the search
    // goes on in the next.
    for (std::size_t at = 0; at + kName < kHostileBlock && data[at] != 0; at += data[at]) {
      const std::uint8_t* record = data + at;
      if (record[kNameLength] != from.size() || !std::equal(from.begin(), from.end(), record + kName)) continue;
      std::copy(to.begin(), to.end(), data + at + kName);
      // Taken after the rename, so the encoder computes its checks over the new name.
      const Bytes payload(raw + kPayloadOffset, raw + kRawSector);
      const cdrom::RawSector encoded = cdrom::encode_mode2_sector(lba, payload);
      std::copy(encoded.begin(), encoded.end(), raw);
      BuiltDisc out = disc;
      out.image = std::make_shared<const Bytes>(std::move(image));
      // The map's keys lack the version: "A.BIN;1" is looked up as "A.BIN".
      const std::string old_path(from.substr(0, from.rfind(';')));
      if (auto node = out.iso_files.extract(old_path)) {
        node.key() = std::string(to.substr(0, to.rfind(';')));
        out.iso_files.insert(std::move(node));
      }
      return out;
    }
  }
  throw std::invalid_argument("rename_root_record: no root record named " + std::string(from));
}

}  // namespace tw::core::testing
