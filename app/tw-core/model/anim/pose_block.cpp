/*
 * Turns a block of little-endian records into poses and back, and reports on its contents. Parsing
 * and summarising share one walk, which also counts records and rejects the whole block rather
 * than return part of it. Follow-on records are checked for length but carried as raw bytes, so
 * the writer can emit them again without decoding them. For a model file, the block is first
 * located among the file's parts and then goes through the same parser.
 */
#include "tw-core/model/anim/pose_block.hpp"

#include <algorithm>
#include <cstdlib>

namespace tw::core::model {
namespace {

struct Record {
  std::uint32_t continuation, first, count;
  std::uint64_t deltas_at, end;
};

std::optional<Record> read_record(ByteSpan b, std::uint64_t p) {
  if (!fits(b.size(), p, 12)) return std::nullopt;
  const std::uint32_t m = load_u32le(b.data() + p + 8);
  // Summed in 64 bits, so a huge count can't wrap around and pass the size check. Two deltas at p
  // = 4 end at 4 + 12 + 12 = 28.
  const std::uint64_t end = p + 12 + 6ull * m;
  if (end > b.size()) return std::nullopt;
  return Record{load_u32le(b.data() + p), load_u32le(b.data() + p + 4), m, p + 12, end};
}

void put_u32(Bytes& out, std::uint32_t v) {
  const std::size_t at = out.size();
  out.resize(at + 4);
  store_u32le(out.data() + at, v);
}

void put_delta(Bytes& out, const Delta& d) {
  for (std::int16_t c : d) {
    const std::size_t at = out.size();
    out.resize(at + 2);
    store_u16le(out.data() + at, static_cast<std::uint16_t>(c));
  }
}

// Every pose's record count, alongside the poses.
std::optional<std::pair<std::vector<Pose>, std::vector<std::uint32_t>>> parse_with_counts(ByteSpan b) {
  if (b.size() < 4) return std::nullopt;
  const std::uint32_t n = load_u32le(b.data());
  if (n > kMaxPoses) return std::nullopt;
  std::vector<Pose> poses;
  std::vector<std::uint32_t> records;
  std::uint64_t p = 4;
  for (std::uint32_t i = 0; i < n; ++i) {
    auto r = read_record(b, p);
    if (!r) return std::nullopt;
    Pose pose;
    pose.first = r->first;
    pose.continuation = r->continuation;
    pose.deltas.reserve(r->count);
    for (std::uint32_t k = 0; k < r->count; ++k) {
      const std::uint8_t* d = b.data() + r->deltas_at + 6ull * k;
      pose.deltas.push_back({static_cast<std::int16_t>(load_u16le(d)), static_cast<std::int16_t>(load_u16le(d + 2)),
                             static_cast<std::int16_t>(load_u16le(d + 4))});
    }
    // The loop below overwrites r, so the first record's end is saved here. With a single record
    // both ends agree and follow_on stays empty.
    const std::uint64_t follow_at = r->end;
    std::uint32_t count = 1;
    // A non-zero continuation word means another record follows directly. Each takes at least 12
    // bytes, so the chain can't outlast the input.
    while (r->continuation != 0) {
      r = read_record(b, r->end);
      if (!r) return std::nullopt;
      ++count;
    }
    pose.follow_on.assign(b.begin() + static_cast<std::ptrdiff_t>(follow_at),
                          b.begin() + static_cast<std::ptrdiff_t>(r->end));
    p = r->end;
    poses.push_back(std::move(pose));
    records.push_back(count);
  }
  // Bytes left over after the last record are not an error.
  return std::pair{std::move(poses), std::move(records)};
}

}  // namespace

std::optional<std::vector<Pose>> parse_pose_block(ByteSpan bytes) {
  auto parsed = parse_with_counts(bytes);
  if (!parsed) return std::nullopt;
  return std::move(parsed->first);
}

Bytes write_pose_block(const std::vector<Pose>& poses) {
  Bytes out;
  put_u32(out, static_cast<std::uint32_t>(poses.size()));
  for (const Pose& pose : poses) {
    // Both must hold: a continuation word without records behind it would make the parser read the
    // next pose as a follow-on record.
    const bool keep = !pose.follow_on.empty() && pose.continuation != 0;
    put_u32(out, keep ? pose.continuation : 0);
    if (pose.deltas.empty()) {
      put_u32(out, 0);
      put_u32(out, 1);
      put_delta(out, {0, 0, 0});
    } else {
      put_u32(out, pose.first);
      put_u32(out, static_cast<std::uint32_t>(pose.deltas.size()));
      for (const Delta& d : pose.deltas) put_delta(out, d);
    }
    if (keep) out.insert(out.end(), pose.follow_on.begin(), pose.follow_on.end());
  }
  return out;
}

Pose trim_zero_anim_records(const std::vector<Delta>& deltas) {
  auto nonzero = [](const Delta& d) { return d[0] != 0 || d[1] != 0 || d[2] != 0; };
  auto i = std::find_if(deltas.begin(), deltas.end(), nonzero);
  if (i == deltas.end()) return Pose{0, {Delta{0, 0, 0}}, 0, {}};
  // base() of the reverse hit is one past the last non-zero delta, and the hit at i guarantees i <
  // j. Zero deltas between the two stay in, as the run must be contiguous.
  auto j = std::find_if(deltas.rbegin(), deltas.rend(), nonzero).base();
  return Pose{static_cast<std::uint32_t>(i - deltas.begin()), std::vector<Delta>(i, j), 0, {}};
}

EditResult<std::vector<Pose>> read_pose_block(ModelFileKind kind, ByteSpan file) {
  auto parts = locate_model_parts(static_cast<std::uint8_t>(kind), file);
  // Tested before parts, so this kind reports NO_POSES even when its section table doesn't parse.
  if (kind == ModelFileKind::Bf) return edit_error("NO_POSES", "This file has no pose block.");
  if (!parts) return edit_error("CONTAINER_BAD", "The file's section table doesn't parse.");
  if (!parts->pose_block) return edit_error("POSES_BAD", "The pose block doesn't parse.");
  auto poses = parse_pose_block(file.subspan(parts->pose_block->offset, parts->pose_block->size));
  if (!poses) return edit_error("POSES_BAD", "The pose block doesn't parse.");
  return std::move(*poses);
}

std::optional<PoseBlockSummary> summarise_pose_block(ByteSpan bytes) {
  auto parsed = parse_with_counts(bytes);
  if (!parsed) return std::nullopt;
  PoseBlockSummary s;
  s.len = static_cast<std::uint32_t>(bytes.size());
  for (std::size_t i = 0; i < parsed->first.size(); ++i) {
    const Pose& p = parsed->first[i];
    // Taken as int because the magnitude of -32768 doesn't fit an i16.
    int most = 0;
    for (const Delta& d : p.deltas)
      for (std::int16_t c : d) most = std::max(most, std::abs(int{c}));
    // Numbered from 1, as pose 0 is the rest shape. Count and largest delta cover the first record
    // alone; follow-on records show up just in the record count.
    s.poses.push_back({static_cast<std::uint32_t>(i + 1), p.first, static_cast<std::uint32_t>(p.deltas.size()),
                       parsed->second[i], static_cast<std::uint16_t>(std::min(most, 0xFFFF))});
  }
  return s;
}

}  // namespace tw::core::model
