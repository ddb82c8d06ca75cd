#pragma once
// The P section of a pack (from P up to D): the model and pose-set counts, the
// pose-set table (the P-chain: set heads, then animation lists, then a zero
// word) and the animation records behind it. Bringing characters in adds
// pose sets to it; taking them out removes exactly those additions again.

#include <cstdint>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/edit_error.hpp"

namespace tw::core::npc {

// 1 to 255 steps, each a pose number.
using Animation = std::vector<std::uint16_t>;

struct PChain {
  std::uint16_t models = 0;
  std::uint16_t pose_sets = 0;
  std::vector<std::uint32_t> entries;  // the chain words without the ending 0
  Bytes tail;                          // from after the 0 word up to D
  friend bool operator==(const PChain&, const PChain&) = default;
};

// P_CHAIN_BAD when no 0 word ends the chain before D (or the counts, or the
// bytes up to D, are not there).
EditResult<PChain> parse_p_chain(ByteSpan pack, std::uint32_t p, std::uint32_t d);
// Counts, entries, the 0 word, the tail: 8 + 4n + tail bytes.
Bytes encode_p_chain(const PChain& chain);

// Adds one pose set per element of `sets` after the first `at` set heads (at is
// the retail pose-set count) and their animation records at the end of the
// tail; the model count grows by `added_models`. P_CHAIN_BAD when the chain
// holds fewer than `at` words or an animation has not 1 to 255 steps.
EditResult<PChain> add_animation_sets(const PChain& chain, const std::vector<std::vector<Animation>>& sets,
                                      std::uint16_t added_models, std::uint32_t at);
// The inverse of add_animation_sets for `count` sets added at `at`; the counts
// take the values given. P_CHAIN_BAD when the added sets cannot be located.
EditResult<PChain> remove_animation_sets(const PChain& chain, std::uint16_t models, std::uint32_t at,
                                         std::uint32_t count, std::uint16_t pose_sets);

// The move of one chain word when `e` set heads are inserted at index `at` and
// `f` animation offsets appended, in a chain of `n` words.
struct ChainInsert {
  std::uint32_t n = 0, at = 0, e = 0, f = 0;
};
// The move of one chain word when `d` set heads are removed at index `at` and
// the `a` animation offsets from index `g` on, in a chain of `n` words.
struct ChainRemove {
  std::uint32_t n = 0, at = 0, d = 0, g = 0, a = 0;
};
std::uint32_t relocate_chain_value(std::uint32_t v, const ChainInsert& m);
std::uint32_t relocate_chain_value(std::uint32_t v, const ChainRemove& m);

}  // namespace tw::core::npc
