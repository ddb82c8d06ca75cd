/*
 * Splits the P section into counts, chain words and tail, joins them again, and adds or removes
 * pose sets. Chain words are offsets from P, so an edit that changes the chain's length must shift
 * each kept word by an amount that depends on what it points at; both edits leave this to
 * relocate_chain_value. The addition puts animation offsets at the chain's end and records at the
 * tail's end, and the removal relies on that order to find them.
 */
#include "tw-core/npc/p_chain.hpp"

#include <algorithm>
#include <limits>

namespace tw::core::npc {

namespace {

// A record stores its step count in one byte.
constexpr std::size_t kMaxSteps = 255;

std::unexpected<EditError> runs_into_d() {
  return edit_error("P_CHAIN_BAD", "The P-chain runs into the D-block.");
}
std::unexpected<EditError> no_read_back() {
  return edit_error("P_CHAIN_BAD", "The added animation sets don't read back.");
}

// A value pointing at chain word k (of a chain of n words) or into the tail.
struct Target {
  bool in_chain = false;
  std::uint64_t k = 0;
};
// Word k stands at 4 + 4k and the ending 0 counts as word n: with n = 5, value 24 gives k = 5 and
// 28 is the first tail byte. v must be at least 4, or the subtraction wraps.
Target target_of(std::uint32_t v, std::uint64_t n) {
  if (v < 8 + 4 * n) return {true, (std::uint64_t{v} - 4) / 4};
  return {false, 0};
}

}  // namespace

EditResult<PChain> parse_p_chain(ByteSpan pack, std::uint32_t p, std::uint32_t d) {
  // With D inside the pack, the loop needs to test against D alone. The sum is 64-bit so that a P
  // near 2^32 can't wrap past the test.
  if (d > pack.size() || std::uint64_t{p} + 4 > d) return runs_into_d();
  PChain chain;
  chain.models = load_u16le(pack.data() + p);
  chain.pose_sets = load_u16le(pack.data() + p + 2);
  for (std::uint64_t at = std::uint64_t{p} + 4;; at += 4) {
    if (at + 4 > d) return runs_into_d();
    const std::uint32_t w = load_u32le(pack.data() + at);
    if (w == 0) {
      chain.tail.assign(pack.begin() + static_cast<std::ptrdiff_t>(at + 4), pack.begin() + d);
      return chain;
    }
    chain.entries.push_back(w);
  }
}

Bytes encode_p_chain(const PChain& chain) {
  Bytes out(8 + 4 * chain.entries.size());
  store_u16le(out.data(), chain.models);
  store_u16le(out.data() + 2, chain.pose_sets);
  for (std::size_t i = 0; i < chain.entries.size(); ++i) store_u32le(out.data() + 4 + 4 * i, chain.entries[i]);
  // The zero word stands at 4 + 4n; the vector is zero-filled.
  out.insert(out.end(), chain.tail.begin(), chain.tail.end());
  return out;
}

// With n = 2, at = 1, e = 1 and f = 2, value 4 stays, 8 becomes 12, the ending 0 moves from 12 to
// 24 and the tail start from 16 to 28.
std::uint32_t relocate_chain_value(std::uint32_t v, const ChainInsert& m) {
  if (v < 4) return v;
  const Target t = target_of(v, m.n);
  if (t.in_chain) {
    if (t.k < m.at) return v;
    if (t.k < m.n) return v + 4 * m.e;
  }
  return v + 4 * (m.e + m.f);
}

// Undoes the insertion for kept words: with n = 5, at = 1, d = 1, g = 3 and a = 2, value 12
// becomes 8, 24 becomes 12 and 28 becomes 16.
std::uint32_t relocate_chain_value(std::uint32_t v, const ChainRemove& m) {
  if (v < 4) return v;
  const Target t = target_of(v, m.n);
  if (t.in_chain) {
    if (t.k < std::uint64_t{m.at} + m.d) return v;
    if (t.k < m.g) return v - 4 * m.d;
  }
  return v - 4 * (m.d + m.a);
}

EditResult<PChain> add_animation_sets(const PChain& chain, const std::vector<std::vector<Animation>>& sets,
                                      std::uint16_t added_models, std::uint32_t at) {
  const std::uint64_t n = chain.entries.size();
  if (at > n) {
    return edit_error("P_CHAIN_BAD", "The P-chain holds {} words, fewer than the pack's {} pose sets.", n, at);
  }
  const std::uint64_t e = sets.size();
  std::uint64_t f = 0;
  for (const auto& set : sets) {
    for (const Animation& a : set) {
      if (a.empty() || a.size() > kMaxSteps) {
        return edit_error("P_CHAIN_BAD", "An animation has {} steps; it needs 1 to 255.", a.size());
      }
    }
    f += set.size();
  }
  // Every chain word and record offset must stay a 32-bit P-relative value.
  std::uint64_t grown = 8 + 4 * (n + e + f) + chain.tail.size();
  for (const auto& set : sets) {
    for (const Animation& a : set) grown += 1 + 2 * a.size();
  }
  if (grown > std::numeric_limits<std::uint32_t>::max()) {
    return edit_error("P_CHAIN_BAD", "The added animation sets don't fit in the P section.");
  }

  PChain out;
  out.tail = chain.tail;
  const std::uint64_t tail_start = 8 + 4 * (n + e + f);
  std::vector<std::uint32_t> heads;
  std::vector<std::uint32_t> anims;
  heads.reserve(static_cast<std::size_t>(e));
  anims.reserve(static_cast<std::size_t>(f));
  for (const auto& set : sets) {
    // Animation offsets follow the n old words and e new heads. With n = 5 and two sets, the first
    // of two animations, the heads are 32 and 40. An empty set shares the next set's value, or
    // points at the ending 0 if it is last.
    heads.push_back(static_cast<std::uint32_t>(4 + 4 * (n + e + anims.size())));
    for (const Animation& a : set) {
      anims.push_back(static_cast<std::uint32_t>(tail_start + out.tail.size()));
      out.tail.push_back(static_cast<std::uint8_t>(a.size()));
      for (std::uint16_t step : a) {
        out.tail.push_back(static_cast<std::uint8_t>(step));
        out.tail.push_back(static_cast<std::uint8_t>(step >> 8));
      }
    }
  }
  // Padding only behind added records, so that adding nothing changes nothing
  // and the removal, which cuts at the first added record, takes it along.
  if (f > 0) out.tail.resize((out.tail.size() + 3) / 4 * 4, 0);

  const ChainInsert move{static_cast<std::uint32_t>(n), at, static_cast<std::uint32_t>(e),
                         static_cast<std::uint32_t>(f)};
  out.entries.reserve(static_cast<std::size_t>(n + e + f));
  for (std::uint64_t i = 0; i < at; ++i) out.entries.push_back(relocate_chain_value(chain.entries[i], move));
  out.entries.insert(out.entries.end(), heads.begin(), heads.end());
  for (std::uint64_t i = at; i < n; ++i) out.entries.push_back(relocate_chain_value(chain.entries[i], move));
  out.entries.insert(out.entries.end(), anims.begin(), anims.end());

  out.models = static_cast<std::uint16_t>(chain.models + added_models);
  out.pose_sets = static_cast<std::uint16_t>(std::max<std::uint64_t>(chain.pose_sets, at + e));
  return out;
}

EditResult<PChain> remove_animation_sets(const PChain& chain, std::uint16_t models, std::uint32_t at,
                                         std::uint32_t count, std::uint16_t pose_sets) {
  // With no heads to read, g would stay at its maximum and the call would fail below.
  if (count == 0) {
    PChain out = chain;
    out.models = models;
    out.pose_sets = pose_sets;
    return out;
  }
  const std::uint64_t n = chain.entries.size();
  if (std::uint64_t{at} + count > n) return no_read_back();
  // g becomes the index of the first added animation offset, the lowest a removed head points at.
  // It equals n when the added sets hold no animations, and then the tail stays whole.
  std::uint32_t g = std::numeric_limits<std::uint32_t>::max();
  for (std::uint64_t i = at; i < std::uint64_t{at} + count; ++i) {
    g = std::min(g, static_cast<std::uint32_t>(chain.entries[i] - 4u) / 4u);  // below 4 wraps high
  }
  if (g > n || std::uint64_t{g} < std::uint64_t{at} + count) return no_read_back();
  const std::uint64_t tail_start = 4 * n + 8;
  std::uint64_t first = tail_start + chain.tail.size();
  if (g < n) first = *std::min_element(chain.entries.begin() + g, chain.entries.end());
  // Testing the lower bound first keeps the subtraction from wrapping; the upper bound keeps the
  // cut inside the tail.
  if (first < tail_start || first - tail_start > chain.tail.size()) return no_read_back();

  const ChainRemove move{static_cast<std::uint32_t>(n), at, count, g, static_cast<std::uint32_t>(n - g)};
  PChain out;
  out.entries.reserve(static_cast<std::size_t>(g - count));
  for (std::uint64_t i = 0; i < at; ++i) out.entries.push_back(relocate_chain_value(chain.entries[i], move));
  for (std::uint64_t i = std::uint64_t{at} + count; i < g; ++i) {
    out.entries.push_back(relocate_chain_value(chain.entries[i], move));
  }
  out.tail.assign(chain.tail.begin(), chain.tail.begin() + static_cast<std::ptrdiff_t>(first - tail_start));
  // The old pose-set count can't be worked out from the chain, as the addition stored a maximum,
  // so the caller supplies it.
  out.models = models;
  out.pose_sets = pose_sets;
  return out;
}

}  // namespace tw::core::npc
