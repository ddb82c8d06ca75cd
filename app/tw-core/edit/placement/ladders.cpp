/*
 * Checks ladders and walks, and turns them into 16-bit words and back. A whole ladder passes the
 * rung checks one rung at a time. It is then either folded into an added actor, whose last rung
 * lives in the spot, walk and hidden fields, or written out as an edited ladder block. The added
 * actor's form goes out as a placement blob, from which only the conditional rungs are parsed
 * back. The functions keep no shared state, and the encoders check nothing themselves, so the
 * checks have to run before them.
 */
#include "tw-core/edit/placement/ladders.hpp"

#include "tw-core/trigger/ladder.hpp"

namespace tw::core::edit::placement {

namespace {

std::unexpected<EditError> rungs_count_error() {
  return edit_error("LADDER_RUNGS", "A ladder has 1 to {} branches.", kMaxRungs);
}

// Low byte first, matching the little-endian loads that read these words back.
void put(Bytes& out, std::uint16_t w) {
  out.push_back(static_cast<std::uint8_t>(w));
  out.push_back(static_cast<std::uint8_t>(w >> 8));
}

// The mask keeps a condition from spilling into the head's top four bits: condition 5 gives
// 0xA005.
void put_rung(Bytes& out, const LadderRung& r) {
  put(out, static_cast<std::uint16_t>(kRungWord | (r.cond & 0x0FFF)));
  for (std::uint16_t w : r.words) put(out, w);
}

// Rounds the size up to a multiple of 4 with zero bytes: 18 becomes 20, and 16 stays 16.
void pad4(Bytes& out) { out.resize((out.size() + 3) & ~std::size_t{3}, 0); }

}  // namespace

EditResult<void> check_ladder_rung(std::size_t index, const LadderRung& rung, bool last) {
  if (last && rung.cond != 0) {
    return edit_error("LADDER_NO_FALLBACK",
                      "The last branch is where the actor stands otherwise; it can't have a condition.");
  }
  if (!last) {
    if (rung.cond == 0) {
      return edit_error("LADDER_EARLY_ALWAYS",
                        "Only the last branch can be unconditional: the game stops at the first one that holds.");
    }
    if (rung.cond >= 512 && rung.cond <= 999) {
      return edit_error("LADDER_COND", "Condition {} never holds in game (flags are 1–511, items 1000 and up).",
                        rung.cond);
    }
    if (rung.cond >= 4096) return edit_error("LADDER_COND", "Condition {} doesn't fit the 12-bit condition word.", rung.cond);
  }
  const std::size_t n = rung.words.size();
  bool readable = false;
  // The least body depends on the first word: the arrival marker needs four more words, the absent
  // marker stands alone, and a place needs x, h, z and dir. An empty body is never readable.
  if (n > 0) {
    const std::uint16_t w = rung.words.front();
    readable = w == kArrivalWord ? n > 4 : w == kAbsentWord || (!trigger::is_rung_head(w) && n > 3);
  }
  // Readers split a ladder at rung heads, so a head-like word inside a conditional body would cut
  // that rung in two. The last branch is exempt here, because nothing after an unconditional head
  // is split off.
  if (readable && !last) {
    for (std::uint16_t w : rung.words) readable = readable && !trigger::is_rung_head(w);
  }
  if (!readable) return edit_error("LADDER_WORDS", "Branch {} has no body the game reads.", index + 1);
  return {};
}

EditResult<void> walk_word_error(const std::vector<std::uint16_t>& walk) {
  if (walk.empty() || walk.size() > kMaxWalkWords) {
    return edit_error("WALK_WORDS", "A walk has 1 to {} words; this one has {}.", kMaxWalkWords, walk.size());
  }
  for (std::size_t i = 0; i < walk.size(); ++i) {
    const std::uint16_t w = walk[i];
    const std::size_t n = i + 1;
    // The low 12 bits are the step count: 0x20FF walks 255 steps and passes, while 0x2100 asks for
    // 256 and is refused.
    if ((w & 0xF000) == 0x2000 && (w & 0x0FFF) > kMaxWalkSteps) {
      return edit_error("WALK_WORDS", "Word {} walks {} steps; the game counts at most {} a word, so it would never stop.",
                        n, w & 0x0FFF, kMaxWalkSteps);
    }
    if ((w & 0xF000) == 0x4000 && w != 0x4000) {
      return edit_error("WALK_WORDS", "Word {} ({:04X}): a loop back to the start is written 4000.", n, w);
    }
    if (trigger::is_rung_head(w)) {
      return edit_error("WALK_WORDS", "Word {} ({:04X}) is a branch condition, not a walk word.", n, w);
    }
    // Together with the check after the loop, this leaves exactly one end word, in last position.
    if (is_walk_end(w) && n < walk.size()) {
      return edit_error("WALK_WORDS", "Word {} ({:04X}) ends the walk, so the words after it never run.", n, w);
    }
  }
  if (!is_walk_end(walk.back())) {
    return edit_error("WALK_WORDS", "A walk ends with a stop (0000), a loop (4000) or a re-place (Bnnn).");
  }
  return {};
}

// The inverse of apply_added_actor_ladder. Standing still is written as a single 0 word, which
// gives the last body the five words that function requires.
std::vector<LadderRung> added_actor_rungs(const AddedActor& actor) {
  std::vector<LadderRung> out = actor.rungs;
  LadderRung last;
  if (actor.hidden_otherwise) {
    last.words = {kAbsentWord};
  } else {
    last.words = {static_cast<std::uint16_t>(actor.x), static_cast<std::uint16_t>(actor.h),
                  static_cast<std::uint16_t>(actor.z), actor.dir};
    if (actor.walk.empty()) {
      last.words.push_back(0);
    } else {
      last.words.insert(last.words.end(), actor.walk.begin(), actor.walk.end());
    }
  }
  out.push_back(std::move(last));
  return out;
}

EditResult<AddedActor> apply_added_actor_ladder(const AddedActor& actor, const std::vector<LadderRung>& rungs,
                                                std::uint8_t source_look_kind) {
  if (rungs.empty() || rungs.size() > kMaxRungs) return rungs_count_error();
  for (std::size_t i = 0; i < rungs.size(); ++i) {
    if (auto ok = check_ladder_rung(i, rungs[i], i + 1 == rungs.size()); !ok) return std::unexpected(ok.error());
  }
  AddedActor out = actor;
  const auto& last = rungs.back().words;
  // Only the conditional rungs are stored as rungs; the last one is taken apart into the actor's
  // own fields below.
  out.rungs.assign(rungs.begin(), rungs.end() - 1);
  if (last == std::vector<std::uint16_t>{kAbsentWord}) {
    if ((source_look_kind & 0x0F) == 3) {
      return edit_error("LADDER_CHEST", "A chest's hidden branch is its opened shape; a copy of one can't be hidden otherwise.");
    }
    out.hidden_otherwise = true;
    // The spot and facing keep the values copied from the actor, since an absent body has none to
    // offer.
    out.walk.clear();
    return out;
  }
  if (last.size() < 5) {
    return edit_error("LADDER_WORDS",
                      "A copy stands at its spot (walking from it or not) or is hidden when none of its flags is set.");
  }
  // The words after x, h, z and dir are the walk. A lone 0 is stored as an empty walk, so a body
  // of 100, 0, 65336, 1024, 0 gives x 100, h 0, z -200, dir 1024 and no walk.
  std::vector<std::uint16_t> walk(last.begin() + 4, last.end());
  if (walk != std::vector<std::uint16_t>{0}) {
    if (auto ok = walk_word_error(walk); !ok) return std::unexpected(ok.error());
  } else {
    walk.clear();
  }
  out.x = static_cast<std::int16_t>(last[0]);
  out.h = static_cast<std::int16_t>(last[1]);
  out.z = static_cast<std::int16_t>(last[2]);
  out.dir = last[3];
  out.walk = std::move(walk);
  out.hidden_otherwise = false;
  return out;
}

Bytes encode_added_placement(const AddedActor& actor) {
  Bytes out;
  for (const LadderRung& r : actor.rungs) put_rung(out, r);
  put(out, kRungWord);
  if (actor.hidden_otherwise) put(out, kAbsentWord);
  // The spot and facing are written for a hidden actor too, after its absent word, so they stay in
  // the blob although that branch places nobody.
  for (std::int16_t v : {actor.x, actor.h, actor.z}) put(out, static_cast<std::uint16_t>(v));
  put(out, actor.dir);
  if (!actor.hidden_otherwise) {
    if (actor.walk.empty()) put(out, 0);
    for (std::uint16_t w : actor.walk) put(out, w);
  }
  put(out, kAddedTag);
  if (actor.note) {
    // The top bit of the source word tells that a note word follows, so source slots have to stay
    // below 0x8000. A standing actor without rungs or walk takes 16 bytes, or 18 with a note,
    // padded to 20.
    put(out, static_cast<std::uint16_t>(actor.source | 0x8000));
    put(out, *actor.note);
  } else {
    put(out, static_cast<std::uint16_t>(actor.source));
  }
  pad4(out);
  return out;
}

std::optional<AddedRungs> parse_added_placement(ByteSpan bytes, std::uint64_t at) {
  constexpr std::size_t kMaxRungWords = 64;
  AddedRungs out;
  auto word = [&](std::uint64_t p) -> std::optional<std::uint16_t> {
    // Every read goes through this bound, so a blob cut short ends the parse instead of reading
    // past the bytes.
    if (p + 2 > bytes.size()) return std::nullopt;
    return load_u16le(bytes.data() + p);
  };
  std::uint64_t p = at;
  for (;;) {
    auto head = word(p);
    if (!head || !trigger::is_rung_head(*head)) return std::nullopt;
    // The first unconditional head ends the parse, and its position is where the caller finds the
    // last body. A blob that starts with it gives no rungs and `last` equal to `at`.
    if (*head == kRungWord) {
      out.last = p;
      return out;
    }
    if (out.rungs.size() == kMaxRungs) return std::nullopt;
    LadderRung r{static_cast<std::uint16_t>(*head & 0x0FFF), {}};
    p += 2;
    // If the bytes run out in a body, this loop ends, and the next pass finds no head and returns
    // nothing.
    for (auto w = word(p); w && !trigger::is_rung_head(*w); w = word(p)) {
      if (r.words.size() == kMaxRungWords) return std::nullopt;
      r.words.push_back(*w);
      p += 2;
    }
    out.rungs.push_back(std::move(r));
  }
}

Bytes encode_edited_ladder(std::uint32_t slot, const std::vector<LadderRung>& rungs) {
  std::uint16_t total = 0;
  // The total counts each head and body but neither the four leading words nor the padding. Two
  // rungs with five-word bodies give 12, and diff_ladder_edits reads just that many words back.
  for (const LadderRung& r : rungs) total = static_cast<std::uint16_t>(total + 1 + r.words.size());
  Bytes out;
  put(out, kLadderTag);
  put(out, static_cast<std::uint16_t>(slot));
  put(out, total);
  put(out, 0);
  for (const LadderRung& r : rungs) put_rung(out, r);
  pad4(out);
  return out;
}

}  // namespace tw::core::edit::placement
