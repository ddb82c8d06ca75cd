#pragma once
// Piece fingerprints: a hash of where a piece's corners are, its polygon
// count and its box; and the matching of recorded piece moves to the pieces
// of a new split, by identical hash first and similar size and place next.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/edit/area/kit_requests.hpp"
#include "tw-core/edit/area/pieces_types.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::core::edit {

inline constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;
inline constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;

// 64-bit FNV-1a over `bytes`, continuing from `hash`.
std::uint64_t fnv1a(std::uint64_t hash, const std::uint8_t* bytes, std::size_t size);

Fingerprint piece_fingerprint(const ChunkModel& model, const ChunkPiece& piece);
std::vector<Fingerprint> collect_piece_records(const ChunkModel& model, const PieceSplit& split);
std::vector<std::optional<std::uint64_t>> match_fingerprints(const std::vector<Fingerprint>& wanted,
                                                             const std::vector<Fingerprint>& current);

struct ResolvedMoves {
  std::vector<ResolvedMove> moves;
  std::vector<std::optional<std::uint64_t>> matches;  // one per recorded move
};
ResolvedMoves resolve_piece_moves(const std::vector<Fingerprint>& current, const std::vector<PieceMove>& moves);

}  // namespace tw::core::edit
