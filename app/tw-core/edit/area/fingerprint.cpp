/*
 * Identifies pieces by the positions of their corners and finds them again in a later split of the
 * chunk. Each piece gets a hash that does not depend on the order of its polygons or corners,
 * along with its polygon count and box. Matching gives out equal hashes first and then compares
 * count and box, and a current piece is taken at most once per call. Resolving recorded moves
 * builds on this and answers indices into the current list, so that list has to keep the order of
 * the split.
 */
#include "tw-core/edit/area/fingerprint.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <fmt/format.h>

namespace tw::core::edit {

// Feeding bytes in several calls gives the same result as one call over all of them, which
// piece_fingerprint relies on. The product wraps modulo 2^64, and size 0 returns hash unchanged
// without reading bytes.
std::uint64_t fnv1a(std::uint64_t hash, const std::uint8_t* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    hash ^= bytes[i];
    hash *= kFnvPrime;
  }
  return hash;
}

Fingerprint piece_fingerprint(const ChunkModel& model, const ChunkPiece& piece) {
  std::vector<std::vector<Position>> lists;
  lists.reserve(piece.polygons.size());
  for (const PolygonKey& key : piece.polygons) {
    const auto p = polygon_positions(model, polygon_at(model, key));
    std::vector<Position> list(p.begin(), p.end());
    // Sorting corners here and lists below removes the effect of storage order. Positions are
    // hashed as they are, so a piece that has moved gets another hash.
    std::sort(list.begin(), list.end());
    lists.push_back(std::move(list));
  }
  std::sort(lists.begin(), lists.end());  // element by element, a prefix first
  std::uint64_t hash = kFnvOffsetBasis;
  for (const auto& list : lists) {
    // The length marks where each polygon ends, so the same run of corners split differently into
    // triangles and quads hashes differently.
    const auto length = static_cast<std::uint8_t>(list.size());
    hash = fnv1a(hash, &length, 1);
    for (const Position& v : list) {
      for (std::int16_t c : v) {
        const auto u = static_cast<std::uint16_t>(c);
        // Splitting by hand fixes the byte order on any machine: 258 gives 2, 1 and -1 gives 255,
        // 255.
        const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(u & 0xFF), static_cast<std::uint8_t>(u >> 8)};
        hash = fnv1a(hash, bytes, 2);
      }
    }
  }
  return Fingerprint{fmt::format("{:016x}", hash), static_cast<std::uint32_t>(piece.polygons.size()), piece.min,
                     piece.max};
}

std::vector<Fingerprint> collect_piece_records(const ChunkModel& model, const PieceSplit& split) {
  std::vector<Fingerprint> out;
  out.reserve(split.pieces.size());
  for (const ChunkPiece& piece : split.pieces) out.push_back(piece_fingerprint(model, piece));
  return out;
}

std::vector<std::optional<std::uint64_t>> match_fingerprints(const std::vector<Fingerprint>& wanted,
                                                             const std::vector<Fingerprint>& current) {
  std::vector<std::optional<std::uint64_t>> out(wanted.size());
  std::vector<bool> taken(current.size(), false);
  // 1. Identical hashes.
  std::unordered_map<std::string, std::vector<std::size_t>> by_hash;
  // Indices go in ascending, so pieces with equal hashes are handed out in list order.
  for (std::size_t i = 0; i < current.size(); ++i) by_hash[current[i].hash].push_back(i);
  for (std::size_t w = 0; w < wanted.size(); ++w) {
    const auto it = by_hash.find(wanted[w].hash);
    if (it == by_hash.end()) continue;
    for (std::size_t i : it->second) {
      if (!taken[i]) {
        taken[i] = true;
        out[w] = i;
        break;
      }
    }
  }
  // 2. Similar count, box and place.
  struct Candidate {
    double score;
    std::size_t w, c;
  };
  std::vector<Candidate> candidates;
  // Footprint in x and z; height plays no part. A side counts as at least 1, so the area is never
  // zero.
  const auto area = [](const Fingerprint& f) {
    return std::max(static_cast<double>(f.max[0]) - f.min[0], 1.0) *
           std::max(static_cast<double>(f.max[2]) - f.min[2], 1.0);
  };
  for (std::size_t w = 0; w < wanted.size(); ++w) {
    if (out[w]) continue;
    for (std::size_t c = 0; c < current.size(); ++c) {
      if (taken[c]) continue;
      const double a = std::max<std::uint32_t>(wanted[w].polygons, 1);
      const double b = std::max<std::uint32_t>(current[c].polygons, 1);
      // The smaller count must be at least three quarters of the larger: 75 against 100 passes, 74
      // does not.
      if (std::min(a, b) / std::max(a, b) < 0.75) continue;
      const Fingerprint& p = wanted[w];
      const Fingerprint& q = current[c];
      const double ox = std::max(0.0, static_cast<double>(std::min(p.max[0], q.max[0])) - std::max(p.min[0], q.min[0]));
      const double oz = std::max(0.0, static_cast<double>(std::min(p.max[2], q.max[2])) - std::max(p.min[2], q.min[2]));
      const double overlap = ox * oz;
      const double united = area(p) + area(q) - overlap;
      if (!(united > 0)) continue;
      // Shared area over joint area. Two 100 by 100 boxes shifted by 14 score 8600 / 11400 = 0.754
      // and pass; shifted by 15 they score 0.739 and do not.
      const double score = overlap / united;
      if (score >= 0.75) candidates.push_back({score, w, c});
    }
  }
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& x, const Candidate& y) {
    // Equal scores fall back to the two indices, so the result does not depend on how the sort
    // treats ties.
    const auto o = std::strong_order(y.score, x.score);  // descending
    if (o != 0) return o < 0;
    if (x.w != y.w) return x.w < y.w;
    return x.c < y.c;
  });
  for (const Candidate& k : candidates) {
    // Best scores come first, so a pair is skipped once either side has been settled by a better
    // one.
    if (out[k.w] || taken[k.c]) continue;
    out[k.w] = k.c;
    taken[k.c] = true;
  }
  return out;
}

ResolvedMoves resolve_piece_moves(const std::vector<Fingerprint>& current, const std::vector<PieceMove>& moves) {
  ResolvedMoves out;
  out.matches.resize(moves.size());
  std::vector<Fingerprint> leaving;
  std::vector<std::size_t> leaving_at;
  for (std::size_t i = 0; i < moves.size(); ++i) {
    // Moves that are not copies compete for pieces in one call, each taking its own. leaving_at
    // leads back to the place in moves.
    if (!moves[i].copy) {
      leaving.push_back(moves[i].piece);
      leaving_at.push_back(i);
    }
  }
  const auto matched = match_fingerprints(leaving, current);
  for (std::size_t k = 0; k < leaving_at.size(); ++k) out.matches[leaving_at[k]] = matched[k];
  for (std::size_t i = 0; i < moves.size(); ++i) {
    // Each copy is matched alone against the full list, so it may name a piece that a move or
    // another copy also uses.
    if (moves[i].copy) out.matches[i] = match_fingerprints({moves[i].piece}, current).front();
  }
  for (std::size_t i = 0; i < moves.size(); ++i) {
    const PieceMove& m = moves[i];
    if (!out.matches[i] || (m.remove && m.copy)) continue;
    // Four quarter turns are none: turns 4 becomes 0 and 5 becomes 1. Moves dropped here still
    // keep their entry in matches.
    if (!(m.remove || m.dc != 0 || m.dr != 0 || (m.turns & 3) != 0)) continue;
    out.moves.push_back(ResolvedMove{*out.matches[i], m.dc, m.dr, static_cast<std::uint8_t>(m.turns & 3), m.remove,
                                     m.copy, m.hold});
  }
  return out;
}

}  // namespace tw::core::edit
