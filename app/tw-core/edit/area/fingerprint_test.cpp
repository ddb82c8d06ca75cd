#include "tw-core/edit/area/fingerprint.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tw-core/edit/area/pieces_split.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/testing/chunk_meshes.hpp"

namespace tw::core::edit {
namespace {

Fingerprint print(std::string hash, std::uint32_t polygons, std::int16_t x0, std::int16_t z0, std::int16_t x1,
                  std::int16_t z1) {
  return Fingerprint{std::move(hash), polygons, {x0, 0, z0}, {x1, 0, z1}};
}

TEST(Fingerprint, StandardFnv1a) {
  // The published 64-bit FNV-1a values of "" and "a".
  EXPECT_EQ(fnv1a(kFnvOffsetBasis, nullptr, 0), 0xcbf29ce484222325ull);
  const std::uint8_t a = 'a';
  EXPECT_EQ(fnv1a(kFnvOffsetBasis, &a, 1), 0xaf63dc4c8601ec8cull);
  ChunkModel model;
  EXPECT_EQ(piece_fingerprint(model, ChunkPiece{}).hash, "cbf29ce484222325");
  // One triangle: length byte 3, then x, y, z of each sorted corner, low byte first.
  model.vertices = {{1, 2, 3}, {-1, 0, 0}, {1, 2, 2}};
  ChunkPolygon tri{};
  tri.indices = {0, 1, 2, 0};
  tri.corners = 3;
  model.groups.push_back(DrawGroup{{tri}, {}});
  ChunkPiece piece;
  piece.polygons = {{0, 0}};
  const std::uint8_t bytes[] = {3, 0xFF, 0xFF, 0, 0, 0, 0, 1, 0, 2, 0, 2, 0, 1, 0, 2, 0, 3, 0};
  EXPECT_EQ(piece_fingerprint(model, piece).hash, fmt::format("{:016x}", fnv1a(kFnvOffsetBasis, bytes, sizeof bytes)));
  EXPECT_EQ(json::to_text(piece_fingerprint(model, piece)).substr(0, 9), "{\"hash\":\"");
}

TEST(Fingerprint, UnchangedUnderReordering) {
  const auto model = testing::stacked_pieces_chunk(65);
  const auto split = split_chunk_pieces_default(model);
  const auto records = collect_piece_records(model, split);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_NE(records[0].hash, records[1].hash);

  // Same corners, other polygon order, corner order (a quad's rotation that
  // keeps its shape), colours and vertex numbers: same hashes.
  auto shuffled = model;
  std::mt19937 random(21);
  for (auto& group : shuffled.groups) {
    std::shuffle(group.polygons.begin(), group.polygons.end(), random);
    for (auto& p : group.polygons) {
      p.colours[0] = {1, 2, 3};
      if (p.corners == 4) p.indices = {p.indices[3], p.indices[2], p.indices[1], p.indices[0]};
    }
  }
  std::reverse(shuffled.groups.begin(), shuffled.groups.end());
  const auto again = collect_piece_records(shuffled, split_chunk_pieces_default(shuffled));
  ASSERT_EQ(again.size(), 2u);
  for (const auto& r : records) {
    EXPECT_TRUE(std::any_of(again.begin(), again.end(), [&](const Fingerprint& f) { return f == r; })) << r.hash;
  }
}

TEST(Fingerprint, Matching) {
  // 100 -> 120 polygons with the same box matches by similarity; 140 does not.
  const auto wanted = print("aaaa", 100, 0, 0, 100, 100);
  EXPECT_EQ(match_fingerprints({wanted}, {print("b", 120, 0, 0, 100, 100)}).front(), 0u);
  EXPECT_FALSE(match_fingerprints({wanted}, {print("b", 140, 0, 0, 100, 100)}).front());
  // A quarter of the width shifted scores 0.6; a tenth about 0.82.
  EXPECT_FALSE(match_fingerprints({wanted}, {print("b", 100, 25, 0, 125, 100)}).front());
  EXPECT_EQ(match_fingerprints({wanted}, {print("b", 100, 10, 0, 110, 100)}).front(), 0u);
  // Identical hashes first; a second wanted of the same hash falls to similarity.
  const auto current = std::vector{print("h", 10, 1000, 1000, 1100, 1100), print("x", 10, 0, 0, 100, 100)};
  const auto m = match_fingerprints({print("h", 10, 0, 0, 100, 100), print("h", 10, 0, 0, 100, 100)}, current);
  EXPECT_EQ(m, (std::vector<std::optional<std::uint64_t>>{0u, 1u}));
  // The better score wins a contested piece.
  const auto contest = match_fingerprints({print("p", 10, 10, 0, 110, 100), print("q", 10, 0, 0, 100, 100)},
                                          {print("z", 10, 0, 0, 100, 100)});
  EXPECT_EQ(contest, (std::vector<std::optional<std::uint64_t>>{std::nullopt, 0u}));
}

TEST(Fingerprint, ResolvingMoves) {
  const std::vector<Fingerprint> current = {print("h", 10, 0, 0, 100, 100)};
  const auto f = current[0];
  const std::vector<PieceMove> moves = {
      {f, 1, 0, 0, false, false, false},  // move
      {f, 0, 0, 1, false, true, false},   // copy of the same piece
      {f, 0, 0, 4, false, false, false},  // nothing to do (and no piece left)
      {f, 0, 0, 0, true, true, false},    // delete and copy
      {f, 0, 0, 8, false, true, false},   // copy with nothing to do
  };
  const auto r = resolve_piece_moves(current, moves);
  EXPECT_EQ(r.matches, (std::vector<std::optional<std::uint64_t>>{0u, 0u, std::nullopt, 0u, 0u}));
  EXPECT_EQ(r.moves, (std::vector<ResolvedMove>{{0, 1, 0, 0, false, false, false}, {0, 0, 0, 1, false, true, false}}));
}

}  // namespace
}  // namespace tw::core::edit
