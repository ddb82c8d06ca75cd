// The construction kit's piece-edit path on a prop-heavy chunk: split,
// fingerprint and move matching, the unbake of five moved pieces, and the
// encode that checks the result. The kit runs these on the command thread
// while the user works, so each is printed as a share of one 60 Hz frame
// (16.7 ms). Goal: the whole path within 2 frames.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "tw-core/edit/area/world_map_redraw.hpp"
#include "tw-core/edit/area/chunk_model.hpp"
#include "tw-core/edit/area/fingerprint.hpp"
#include "tw-core/edit/area/pieces_split.hpp"
#include "tw-core/edit/area/unbake.hpp"
#include "tw-core/testing/kit_chunks.hpp"
#include "run_timing.hpp"

namespace {

using namespace tw::core;
using Clock = std::chrono::steady_clock;
constexpr double kFrame = 1.0 / 60.0;

// Each round times a single call. The callers' lambdas leave their results in variables outside,
// where the next stage finds those of the last round, so the stages must run in this order.
template <class F>
double best_seconds(int rounds, F&& f) {
  double best = 1e30;
  for (int r = 0; r < rounds; ++r) {
    const auto t0 = Clock::now();
    f();
    const std::chrono::duration<double> d = Clock::now() - t0;
    best = std::min(best, d.count());
  }
  return best;
}

}  // namespace

int main() {
  const edit::ChunkModel model = testing::prop_heavy_chunk();
  edit::PieceSplit split;
  const double t_split = best_seconds(5, [&] { split = edit::split_chunk_pieces_default(model); });

  std::vector<edit::PieceMove> recorded;
  {
    const auto prints = edit::collect_piece_records(model, split);
    for (std::size_t k = 0; k < 5 && k < prints.size(); ++k) {
      edit::PieceMove m;
      // Spreads the picks over the list: of 100 records it takes 0, 20, 40, 60 and 80. From five
      // records on, the picks are all different.
      m.piece = prints[k * prints.size() / 5];
      // The five moves vary on purpose: the columns go by 2 or -1, the turns run 0, 1, 2, 3, 0,
      // the fourth is a copy and the fifth a removal.
      m.dc = static_cast<std::int16_t>(k % 2 == 0 ? 2 : -1);
      m.dr = 1;
      m.turns = static_cast<std::uint8_t>(k % 4);
      m.copy = k == 3;
      m.remove = k == 4;
      recorded.push_back(m);
    }
  }
  edit::ResolvedMoves resolved;
  const double t_print = best_seconds(5, [&] {
    // The records are collected again inside the timing, so the fingerprint figure covers both
    // collecting them and matching the moves.
    resolved = edit::resolve_piece_moves(edit::collect_piece_records(model, split), recorded);
  });

  std::optional<edit::UnbakeResult> result;
  const double t_unbake = best_seconds(5, [&] {
    // Each round starts from the same const model, not from the last round's result, so the rounds
    // do equal work. A failure ends the program, so result is set when the encode below reads it.
    auto r = edit::unbake_chunk(model, split.pieces, resolved.moves);
    if (!r) {
      std::fprintf(stderr, "unbake failed: %s %s\n", r.error().code.c_str(), r.error().message.c_str());
      std::exit(1);
    }
    result = std::move(*r);
  });

  bool encoded = false;
  const double t_encode = best_seconds(5, [&] { encoded = edit::encode_chunk(result->model).has_value(); });

  // A sum of each stage's best, which may come from different rounds. A total of 25 ms is 1.5
  // frames.
  const double total = t_split + t_print + t_unbake + t_encode;
  std::printf("prop-heavy chunk: %zu pieces, %zu moves resolved, encode %s\n", split.pieces.size(),
              resolved.moves.size(), encoded ? "ok" : "over budget");
  std::printf("split         %8.3f ms  %.3f frames\n", t_split * 1e3, t_split / kFrame);
  std::printf("fingerprint   %8.3f ms  %.3f frames\n", t_print * 1e3, t_print / kFrame);
  std::printf("unbake (5)    %8.3f ms  %.3f frames\n", t_unbake * 1e3, t_unbake / kFrame);
  std::printf("encode        %8.3f ms  %.3f frames\n", t_encode * 1e3, t_encode / kFrame);
  std::printf("whole path    %8.3f ms  %.3f frames (goal: within 2)\n", total * 1e3, total / kFrame);
  tw::bench::judge_goal(total / kFrame <= 2, "kit path within 2 frames");

  // One world-map redraw over 324 overworld chunks, each painted with land of
  // varied materials and levels: a 256 x 256 4-bit picture, rows 128 bytes apart.
  constexpr std::uint32_t kClutLen = 44;
  // 20 + 44 + 32768 bytes, 32832 in all. At 4 bits a pixel, 0x11 is two pixels of value 1. The
  // fill below clears the first 64 bytes again and must come before the header bytes are set.
  Bytes picture(20 + kClutLen + 256 * 128, 0x11);
  std::fill(picture.begin(), picture.begin() + 20 + kClutLen, std::uint8_t{0});
  picture[0] = 0x10;
  picture[4] = 0x08;
  picture[8] = kClutLen;
  std::vector<edit::LandMap> lands(324);
  for (std::size_t c = 0; c < lands.size(); ++c) {
    lands[c].tiles.resize(1024);
    for (std::size_t t = 0; t < 1024; ++t) {
      // Mixes chunk and tile so neighbours differ: from one tile to the next the material moves on
      // by 1 of 3 and the level by 2 of 5. Chunk 1, tile 1 gives k = 38, material 2 and level 3.
      const std::size_t k = c * 31 + t * 7;
      lands[c].tiles[t].material = static_cast<std::uint8_t>(k % 3);
      lands[c].tiles[t].level = static_cast<std::int8_t>(k % 5);
    }
  }
  // Gives null for a chunk number past the list. The pointers lead into lands, which must not be
  // resized while the lookup is in use.
  const edit::LandMapLookup lookup = [&](std::uint32_t chunk) -> const edit::LandMap* {
    return chunk < lands.size() ? &lands[chunk] : nullptr;
  };
  bool redrawn = false;
  const double t_redraw = best_seconds(5, [&] {
    redrawn = edit::redraw_world_map_picture(picture, 128, 0, lookup).has_value();
  });
  std::printf("world map     %8.3f ms  %.3f frames (goal: within 1)%s\n", t_redraw * 1e3, t_redraw / kFrame,
              redrawn ? "" : " FAILED");
  tw::bench::judge_goal(t_redraw / kFrame <= 1, "world map redraw within a frame");
  return 0;
}
