/*
 * Turns the start of a pack into a header of offsets and actor records, and cuts blocks, the D
 * section and pose-set animations out of the same bytes. parse_npc_pack_header comes first and
 * rejects a P, D or actor count that doesn't fit, but it keeps block offsets as they stand, so
 * cutting a block checks its offset. The model count isn't kept in the header: it is read again
 * from P to tell where pose blocks begin in the table.
 */
#include "tw-core/npc/pack_header.hpp"

#include <algorithm>
#include <limits>

namespace tw::core::npc {

namespace {

constexpr std::uint64_t kMinHeaderBytes = 16;
constexpr std::uint64_t kTableStart = 8;

// The block end rule for a block starting at s.
std::optional<ByteSpan> cut_block(const NpcPackHeader& header, ByteSpan pack, std::uint64_t s) {
  const std::uint64_t len = pack.size();
  std::uint64_t end = std::numeric_limits<std::uint64_t>::max();
  auto consider = [&](std::uint64_t c) {
    if (c > s && c < end) end = c;
  };
  for (std::uint32_t o : header.offsets) consider(o);
  consider(header.p);
  consider(header.d);
  consider(len);
  if (end == std::numeric_limits<std::uint64_t>::max()) {
    if (s == len) return pack.subspan(pack.size());
    return std::nullopt;
  }
  // The length is a candidate whenever s lies inside the pack, so this only catches a start at or
  // past the end.
  if (end > len) return std::nullopt;
  return pack.subspan(static_cast<std::size_t>(s), static_cast<std::size_t>(end - s));
}

// A head is the P-relative place 4 + 4i of a chain word i below k: with k = 5, 20 passes and 24
// doesn't.
bool valid_head(std::uint32_t h, std::uint64_t k) { return h >= 4 && h % 4 == 0 && (h - 4) / 4 < k; }

}  // namespace

std::optional<NpcPackHeader> parse_npc_pack_header(ByteSpan pack) {
  const std::uint64_t len = pack.size();
  if (len < kMinHeaderBytes) return std::nullopt;
  NpcPackHeader h;
  h.size = len;
  h.p = load_u32le(pack.data());
  h.d = load_u32le(pack.data() + 4);
  if (!fits(len, h.p, 4) || !fits(len, h.d, 4) || h.d <= h.p) return std::nullopt;

  const std::uint64_t c0 = load_u16le(pack.data() + h.p);
  const std::uint64_t c1 = load_u16le(pack.data() + h.p + 2);
  // Entries that fit before P: 8 + 4i + 4 <= P.
  const std::uint64_t room = h.p >= kTableStart + 4 ? (std::uint64_t{h.p} - kTableStart) / 4 : 0;
  // With P at 24 the table has room for 4 entries, so counts of 3 and 2 still give 4.
  const std::uint64_t entries = std::min(c0 + c1, room);
  h.offsets.resize(static_cast<std::size_t>(entries));
  for (std::uint64_t i = 0; i < entries; ++i) h.offsets[i] = load_u32le(pack.data() + kTableStart + 4 * i);

  const std::uint64_t n = load_u32le(pack.data() + h.d);
  // The 6 bytes are the count word before the records and pass1 behind them, so 2 actors need 38.
  if (n > kMaxActors || n * kActorRecordSize + 6 > len - h.d) return std::nullopt;
  h.actors.resize(static_cast<std::size_t>(n));
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::uint8_t* r = pack.data() + h.d + 4 + kActorRecordSize * i;
    h.actors[i] = {static_cast<std::uint32_t>(i), load_u32le(r), load_u32le(r + 4), load_u32le(r + 8),
                   load_u32le(r + 12)};
  }
  h.pass1 = load_u16le(pack.data() + h.d + 4 + kActorRecordSize * n);

  std::uint64_t above = len;
  for (std::uint32_t o : h.offsets) {
    if (o > h.d && o < above) above = o;
  }
  h.d_span = static_cast<std::uint32_t>(above - h.d);
  return h;
}

std::optional<ByteSpan> npc_pack_entry_bytes(const NpcPackHeader& header, ByteSpan pack, std::uint64_t i) {
  if (i >= header.offsets.size()) return std::nullopt;
  return cut_block(header, pack, header.offsets[i]);
}

std::optional<std::uint16_t> npc_pack_model_count(const NpcPackHeader& header, ByteSpan pack) {
  return read_u16le(pack, header.p);
}

std::optional<ByteSpan> npc_pack_first_table_entry(const NpcPackHeader& header, ByteSpan pack, std::uint64_t i) {
  auto c0 = npc_pack_model_count(header, pack);
  if (!c0 || i >= std::min<std::uint64_t>(header.offsets.size(), *c0)) return std::nullopt;
  return npc_pack_entry_bytes(header, pack, i);
}

std::optional<ByteSpan> npc_pack_second_table_entry(const NpcPackHeader& header, ByteSpan pack, std::uint64_t i) {
  auto c0 = npc_pack_model_count(header, pack);
  if (!c0) return std::nullopt;
  const std::uint64_t first = std::min<std::uint64_t>(header.offsets.size(), *c0);
  // Comparing i with the entries left keeps first + i from wrapping for a huge i.
  if (i >= header.offsets.size() - first) return std::nullopt;
  return npc_pack_entry_bytes(header, pack, first + i);
}

ByteSpan npc_pack_d_section(const NpcPackHeader& header, ByteSpan pack) {
  if (header.d > pack.size()) return {};
  return pack.subspan(header.d);
}

std::vector<std::vector<std::uint16_t>> pose_set_animations(const NpcPackHeader& header, ByteSpan pack,
                                                            std::uint64_t s) {
  const std::uint64_t len = pack.size();
  const std::uint64_t p = header.p;
  std::vector<std::uint32_t> l;
  for (std::uint64_t j = 0; j < kMaxPoseTableWords && fits(len, p + 4 + 4 * j, 4); ++j) {
    const std::uint32_t w = load_u32le(pack.data() + p + 4 + 4 * j);
    if (w == 0) break;
    l.push_back(w);
  }
  const std::uint64_t k = l.size();
  if (s >= k || !valid_head(l[s], k)) return {};
  const std::uint64_t a = (l[s] - 4) / 4;

  auto c0 = npc_pack_model_count(header, pack);
  if (!c0) return {};
  const std::uint64_t table = header.offsets.size();
  // The list runs to the nearest higher list start among the pose sets' heads, or to the chain's
  // end. With five words and heads 12 and 20, set 0 covers words 2 and 3.
  std::uint64_t e = k;
  if (*c0 < table) {
    const std::uint64_t q = std::min(k, table - *c0);
    for (std::uint64_t i = 0; i < q; ++i) {
      if (!valid_head(l[i], k)) continue;
      const std::uint64_t idx = (l[i] - 4) / 4;
      if (idx > a && idx < e) e = idx;
    }
  }

  std::vector<std::vector<std::uint16_t>> out;
  out.reserve(static_cast<std::size_t>(e - a));
  for (std::uint64_t j = a; j < e; ++j) {
    const std::uint64_t at = p + l[j];
    // A record past the end counts as empty but still takes its place, so later animations keep
    // their indexes.
    const std::uint64_t m = at < len ? pack[at] : 0;
    std::vector<std::uint16_t> poses;
    for (std::uint64_t t = 0; t < m; ++t) {
      const std::uint64_t w = at + 1 + 2 * t;
      if (!fits(len, w, 2)) break;  // every later word lies further out
      poses.push_back(load_u16le(pack.data() + w));
    }
    out.push_back(std::move(poses));
  }
  return out;
}

std::optional<std::uint8_t> pose_set_first_pose(const NpcPackHeader& header, ByteSpan pack, std::uint64_t s) {
  const std::uint64_t len = pack.size();
  const std::uint64_t p = header.p;
  // Bounds s so that p + 4 + 4 * s can't wrap around to a readable position.
  if (s > (std::numeric_limits<std::uint64_t>::max() - 8 - p) / 4) return std::nullopt;
  auto e = read_u32le(pack, p + 4 + 4 * s);
  if (!e || *e == 0) return std::nullopt;
  auto f = read_u32le(pack, p + *e);
  if (!f) return std::nullopt;
  const std::uint64_t rec = p + *f;
  // Pose numbers are little-endian, so the byte after the step count is the low one, and only it
  // has to lie inside the pack.
  if (rec >= len || pack[rec] == 0 || rec + 1 >= len) return std::nullopt;
  return pack[rec + 1];
}

}  // namespace tw::core::npc
