/*
 * Picks the reader that suits a file's kind and uses it to judge the file's head or to find the
 * end of its content. The head check and the end search both switch on the kind and share one
 * section count, so a container is split the same way in each. A found end is only a proposal: the
 * caller hands it to trim_point, which compares it with the actual length and tail. Nothing is
 * stored between calls.
 */
#include "tw-core/container/file_shape.hpp"

#include <algorithm>

#include "tw-core/container/index_block.hpp"
#include "tw-core/container/offset_table.hpp"
#include "tw-core/container/tim.hpp"
#include "tw-core/container/tmd.hpp"

namespace tw::core::container {
namespace {

using fs::FileKind;

// sys files that are not TIMs.
constexpr std::uint16_t kSysIndexBlock = 1;
constexpr std::uint16_t kSysBanked = 8;
// An arena starts with the word 8: the TIM's offset.
constexpr std::uint32_t kArenaTimOffset = 8;
// Padding of a whole sector or more is not what the last sector leaves over.
constexpr std::uint64_t kSectorSize = 2048;

// Only the four container kinds have a count; the switches below call this for those alone, so the
// 0 is a fallback.
std::size_t section_count(FileKind kind, std::uint16_t index) {
  switch (kind) {
    case FileKind::Toy: return 8;
    case FileKind::Pb: return 6;
    case FileKind::Knight: return 4;
    case FileKind::Enemy: return index <= 1 ? 4 : 7;
    default: return 0;
  }
}

bool npc_pack_header(ByteSpan bytes) {
  if (bytes.size() < 8) return false;
  const std::uint32_t p = load_u32le(bytes.data());
  const std::uint32_t d = load_u32le(bytes.data() + 4);
  // P must lie past the two header words and be word-aligned, and D must lie after P and inside
  // the file. In 16 bytes, P = 8 with D = 12 passes, while D = 16 fails.
  return p >= 8 && p % 4 == 0 && p < d && d < bytes.size();
}

bool banked_file_complete(ByteSpan bytes) {
  auto file = parse_banked_file(bytes);
  // Requires the sound data to be present in full. content_end does not, and reports the end of a
  // truncated banked file as lying past its bytes.
  return file && fits(bytes.size(), std::uint64_t{file->block_offset} + kIndexBlockSize, file->data_size);
}

std::optional<std::uint64_t> tim_end(ByteSpan bytes) {
  auto tim = parse_tim(bytes);
  if (!tim) return std::nullopt;
  return tim->end;
}

std::optional<std::uint64_t> arena_end(ByteSpan bytes) {
  auto first = read_u32le(bytes, 0);
  auto model_at = read_u32le(bytes, 4);
  // An offset beyond the file is refused before subspan, which must not start past the end. An
  // offset equal to the size leaves an empty span for the TMD reader to judge.
  if (!first || *first != kArenaTimOffset || !model_at || *model_at > bytes.size()) return std::nullopt;
  auto end = tmd_content_end(bytes.subspan(*model_at));
  if (!end) return std::nullopt;
  // tmd_content_end counts from the start of the model, so the model's offset is added back.
  return *model_at + *end;
}

}  // namespace

bool header_looks_right(FileKind kind, std::uint16_t index, ByteSpan bytes) {
  switch (kind) {
    case FileKind::Npc: return npc_pack_header(bytes);
    case FileKind::NpcSnd:
    case FileKind::Bgm: return banked_file_complete(bytes);
    case FileKind::Fe: return parse_tim(bytes).has_value();
    case FileKind::Bf: {
      auto first = read_u32le(bytes, 0);
      return first && *first == kArenaTimOffset && bytes.size() >= kArenaTimOffset &&
             parse_tim(bytes.subspan(kArenaTimOffset)).has_value();
    }
    case FileKind::Toy:
    case FileKind::Pb:
    case FileKind::Knight:
    case FileKind::Enemy: return split_offset_table(bytes, section_count(kind, index)).has_value();
    case FileKind::Movie:
    case FileKind::Null:
    case FileKind::Sys:
    case FileKind::World:
    case FileKind::Ovr:
    case FileKind::Spare: return true;
  }
  return true;
}

std::optional<std::uint64_t> content_end(FileKind kind, std::uint16_t index, ByteSpan bytes) {
  switch (kind) {
    case FileKind::Sys:
      if (index == kSysIndexBlock) {
        auto size = index_block_data_size(bytes, 0);
        // Unlike the banked case below, a block whose data is cut short gives no end at all.
        if (!size || !fits(bytes.size(), kIndexBlockSize, *size)) return std::nullopt;
        return kIndexBlockSize + *size;
      }
      if (index != kSysBanked) return tim_end(bytes);
      // sys/8 has the banked layout and shares the code of the sound kinds.
      [[fallthrough]];
    case FileKind::NpcSnd:
    case FileKind::Bgm: {
      auto file = parse_banked_file(bytes);
      if (!file) return std::nullopt;
      return std::uint64_t{file->block_offset} + kIndexBlockSize + file->data_size;
    }
    case FileKind::Fe: return tim_end(bytes);
    case FileKind::Bf: return arena_end(bytes);
    case FileKind::Toy:
    case FileKind::Pb:
    case FileKind::Knight:
    case FileKind::Enemy: return container_content_end(bytes, section_count(kind, index));
    case FileKind::Movie:
    case FileKind::Null:
    case FileKind::World:
    case FileKind::Ovr:
    case FileKind::Npc:
    case FileKind::Spare: return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> container_content_end(ByteSpan bytes, std::size_t n) {
  auto sections = split_offset_table(bytes, n);
  if (!sections || sections->empty()) return std::nullopt;
  // The section that starts last; on equal offsets the later one in table order.
  const Section* last = &sections->front();
  for (const Section& s : *sections) {
    if (s.offset >= last->offset) last = &s;
  }
  if (bytes.size() < last->offset) return std::nullopt;
  const std::uint64_t offset = last->offset;
  // Section indices count from 0, so 6 is the 7th. The bytes are not examined here, and the result
  // may lie past the end of the file.
  if (n == 7 && last->index == 6) return offset + kSeventhSectionContent;

  const ByteSpan rest = bytes.subspan(offset);
  // The first reader that accepts the section decides, so the order matters. Each end is relative
  // to the section: a model at offset 88 ends at 88 plus its own length.
  if (auto end = tmd_content_end(rest)) return offset + *end;
  if (auto end = tim_end(rest)) return offset + *end;
  if (auto size = index_block_data_size(rest, 0); size && fits(rest.size(), kIndexBlockSize, *size)) {
    return offset + kIndexBlockSize + *size;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> trim_point(ByteSpan bytes, std::optional<std::uint64_t> end) {
  // Requiring the end to lie before the file's end keeps subspan in range and leaves at least one
  // byte to cut. An end of 0 would cut the file to nothing.
  if (!end || *end == 0 || *end >= bytes.size()) return std::nullopt;
  const ByteSpan tail = bytes.subspan(*end);
  if (tail.size() >= kSectorSize) return std::nullopt;
  if (!std::all_of(tail.begin(), tail.end(), [](std::uint8_t b) { return b == 0; })) return std::nullopt;
  return *end;
}

}  // namespace tw::core::container
