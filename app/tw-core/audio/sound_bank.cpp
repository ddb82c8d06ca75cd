/*
 * Finds a sequence bank (TSQ) and a voice bank (TVB) in a bank's files and returns them as a
 * BankView that owns its bytes. The role picks one of three layouts: two separate files, one file
 * led by two offsets, or a package split by an offset table. parse_voice_bank first cuts spans by
 * role, then checks the voice bank header, and copies bytes out only once the checks have passed.
 */
#include "tw-core/audio/sound_bank.hpp"

#include <algorithm>
#include <limits>

#include "tw-core/audio/voice_bank.hpp"
#include "tw-core/container/offset_table.hpp"

namespace tw::core::audio {
namespace {

constexpr std::uint64_t kBankSector = 2048;

// Rounds up, so 2049 bytes take 2 sectors and an empty file takes 0.
std::uint32_t sectors_of(std::uint64_t bytes) { return static_cast<std::uint32_t>((bytes + kBankSector - 1) / kBankSector); }

Bytes copy_of(ByteSpan bytes) { return Bytes(bytes.begin(), bytes.end()); }

// A battle package's display name: bytes from 2 up to the first zero, at most
// 20, all printable ASCII, trimmed.
std::optional<std::string> package_name(ByteSpan section) {
  constexpr std::size_t kNameAt = 2;
  constexpr std::size_t kNameMax = 20;
  // The section must hold all 22 bytes even when the name ends early: a 21-byte section holding
  // "Bat" gives no name.
  if (section.size() < kNameAt + kNameMax || section[kNameAt] == 0) return std::nullopt;
  std::string text;
  for (std::size_t i = kNameAt; i < kNameAt + kNameMax && section[i] != 0; ++i) {
    if (section[i] < 0x20 || section[i] > 0x7E) return std::nullopt;
    text.push_back(static_cast<char>(section[i]));
  }
  const auto first = text.find_first_not_of(' ');
  // A name made only of spaces yields an empty string, not a missing name; substr with npos as its
  // start would throw.
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The number of sections to split the package into, and zero-based indexes among them.
struct PackageLayout {
  std::size_t sections;
  std::size_t tsq;
  std::size_t tvb;
  std::optional<std::size_t> name;
};

PackageLayout package_layout(const SoundSlotEntry& entry) {
  switch (entry.role) {
    case BankKind::Toy:
      return {8, 3, 5, std::nullopt};
    case BankKind::Enemy:
      return {7, 2, 4, 6};
    default:  // BabyForm; form 0 carries no name
      return {6, 2, 3, entry.index == 0 ? std::nullopt : std::optional<std::size_t>(5)};
  }
}

}  // namespace

std::optional<BankView> parse_voice_bank(const SoundSlotEntry& entry, std::span<const Bytes> files) {
  if (files.empty()) return std::nullopt;
  const Bytes& first = files[0];
  // Offsets and extents are kept in 32 bits, so a larger file is refused before the narrowing
  // casts below.
  if (first.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;

  BankView view;
  view.id = entry.id;
  view.index = entry.index;
  view.role = entry.role;
  ByteSpan tsq;
  ByteSpan tvb;
  switch (entry.role) {
    case BankKind::SystemSe: {
      if (files.size() < 2 || files[1].size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
      tsq = first;
      tvb = files[1];
      view.separate_tsq_file = true;
      view.tsq_file_sectors = sectors_of(first.size());
      view.file_sectors = sectors_of(files[1].size());
      break;
    }
    case BankKind::Music:
    case BankKind::FieldSe:
    case BankKind::NpcSound: {
      const auto tsq_at = read_u32le(first, 0);
      const auto tvb_at = read_u32le(first, 4);
      // The sequence can't start inside the 8 bytes of offsets and can't be empty; the second rule
      // also keeps the subtraction below from wrapping.
      if (!tsq_at || !tvb_at || *tsq_at < 8 || *tsq_at >= *tvb_at) return std::nullopt;
      if (!fits(first.size(), *tvb_at, kVoiceBankHeaderSize)) return std::nullopt;
      tsq = ByteSpan(first).subspan(*tsq_at, *tvb_at - *tsq_at);
      // This span runs to the end of the file, trailing padding included, so the extent is worked
      // out from the header further down.
      tvb = ByteSpan(first).subspan(*tvb_at);
      view.tsq_offset = *tsq_at;
      view.tvb_offset = *tvb_at;
      view.file_sectors = sectors_of(first.size());
      break;
    }
    case BankKind::Toy:
    case BankKind::Enemy:
    case BankKind::BabyForm: {
      const PackageLayout layout = package_layout(entry);
      const auto sections = container::split_offset_table(first, layout.sections);
      if (!sections) return std::nullopt;
      const auto part = [&](std::size_t i) { return ByteSpan(first).subspan((*sections)[i].offset, (*sections)[i].size); };
      tsq = part(layout.tsq);
      tvb = part(layout.tvb);
      if (layout.name) view.name = package_name(part(*layout.name));
      view.tsq_offset = (*sections)[layout.tsq].offset;
      view.tvb_offset = (*sections)[layout.tvb].offset;
      view.file_bytes = static_cast<std::uint32_t>(first.size());
      view.file_sectors = sectors_of(first.size());
      break;
    }
  }

  const auto header = parse_voice_bank_header(tvb);
  if (!header) return std::nullopt;
  // With the TVB at 40 and 96 bytes of data, an offset-led file extends to 40 + 2048 + 96 = 2184.
  // The system pair counts its voice file alone, and packages already have their whole file size.
  switch (entry.role) {
    case BankKind::SystemSe:
      view.file_bytes = kVoiceBankHeaderSize + header->data_size;
      break;
    case BankKind::Music:
    case BankKind::FieldSe:
    case BankKind::NpcSound: {
      // The file is under 4 GiB and the data size under 0x80000; keep the sum in range all the same.
      const std::uint64_t end = std::uint64_t{view.tvb_offset} + kVoiceBankHeaderSize + header->data_size;
      view.file_bytes = static_cast<std::uint32_t>(std::min<std::uint64_t>(end, std::numeric_limits<std::uint32_t>::max()));
      break;
    }
    default:
      break;
  }
  view.tsq = copy_of(tsq);
  view.tvb = copy_of(tvb);
  return view;
}

}  // namespace tw::core::audio
