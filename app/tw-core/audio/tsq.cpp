/*
 * Reads and edits TSQ banks: a header of four-byte cue entries (a word, then an offset) followed
 * by event streams and track tables. parse_tsq_event is the base for everything that reads
 * streams. Two readers build on it: trace_tsq_cue finds the bytes a cue reaches and the references
 * between them, while walk_tsq_track follows one path in time. The editing functions rest on the
 * trace: cut_tsq_cue takes a cue's unshared bytes out and rewrites the other cues' references, and
 * remove_tsq_cue and put_tsq_song then set the header entry that the cut leaves stale. Offsets are
 * 16-bit, so an edit that would overflow one returns nullopt, and the input bank is left
 * unchanged.
 */
#include "tw-core/audio/tsq.hpp"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>

namespace tw::core::audio {
namespace {

// Operand bytes of the opcodes 0xE0 to 0xF9.
constexpr std::array<std::uint8_t, 26> kOperandBytes{1, 2, 1, 2, 2, 2, 1, 1, 0, 0, 2, 0, 0,
                                                     0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 2, 2};

// Reads without a bounds check, as does cue_offset, so callers first make sure that the whole
// header is present.
std::uint16_t cue_word(ByteSpan bank, std::uint64_t cue) { return load_u16le(bank.data() + 4 * cue); }
std::uint16_t cue_offset(ByteSpan bank, std::uint64_t cue) { return load_u16le(bank.data() + 4 * cue + 2); }
bool valid_cue(std::uint64_t cue) { return cue >= kTsqFirstCue && cue <= kTsqLastCue; }

// The target of a jump or fork, which may lie before the bank (negative).
std::int64_t jump_target(const TsqEvent& e) {
  // The displacement is signed and counts from the end of the event: with next at 300 and d =
  // 0xFFF6 (-10) the target is 290.
  return static_cast<std::int64_t>(e.next) + static_cast<std::int16_t>(e.d);
}

// Fills up to a multiple of four with zeros; a length of 209 becomes 212, and 212 stays.
void pad4(Bytes& b) { b.resize((b.size() + 3) / 4 * 4, 0); }

// Size of an event before it is written. It has to agree with encode_tsq_event, because
// assemble_tsq_song places its labels by these lengths and then writes the real bytes.
std::uint64_t encoded_length(std::uint8_t kind) {
  switch (kind) {
    case 0: case 1: case 10: case 11: case 13: case 17: return 1;
    case 3: case 5: case 6: case 7: case 12: case 15: case 16: return 3;
    default: return 2;
  }
}

}  // namespace

// Gives the default event when the offset is past the end or the operands are cut off, so callers
// test the kind before they use next.
TsqEvent parse_tsq_event(ByteSpan bank, std::uint64_t offset) {
  TsqEvent e;
  if (offset >= bank.size()) return e;
  const std::uint8_t b = bank[offset];
  // Bytes outside 0xE0 to 0xF9 have no operands. 0xE1 has two, which makes an event of three
  // bytes.
  const std::uint64_t len = 1 + (b >= 0xE0 && b <= 0xF9 ? kOperandBytes[b - 0xE0] : 0);
  if (!fits(bank.size(), offset, len)) return e;
  const std::uint8_t* p = bank.data() + offset;
  e.next = offset + len;
  // Below 0x80 the byte itself is the delay in ticks, 0 to 127.
  if (b < 0x80) {
    e.kind = 0;
    e.a = b;
  } else if (b < 0xE0) {
    e.kind = 1;
    // Bytes 0x80 to 0xDF are notes 0 to 95, so 0xB0 is note 48.
    e.a = b & 0x7F;
  } else {
    switch (b) {
      case 0xE0: e.kind = 2; e.a = p[1]; break;
      case 0xE1: e.kind = 3; e.a = p[1]; e.d = p[2]; break;
      case 0xE2: e.kind = 4; e.a = p[1]; break;
      case 0xE3: e.kind = 5; e.d = load_u16le(p + 1); break;
      case 0xE4: e.kind = 6; e.d = load_u16le(p + 1); break;
      case 0xE5: e.kind = 7; e.d = load_u16le(p + 1); break;
      case 0xE6: e.kind = 8; e.a = p[1]; break;
      case 0xE7: e.kind = 9; e.a = p[1]; break;
      case 0xE8: e.kind = 10; break;
      case 0xE9: e.kind = 11; break;
      case 0xEA: e.kind = 12; e.d = load_u16le(p + 1); break;
      case 0xF0: e.kind = 13; break;
      case 0xF1: e.kind = 14; e.a = p[1]; break;
      case 0xF8: e.kind = 15; e.d = load_u16le(p + 1); break;
      case 0xF9: e.kind = 16; e.d = load_u16le(p + 1); break;
      // Unlisted opcodes end the stream just as 0xFF does. Keeping the byte in a lets
      // encode_tsq_event write the same one back.
      default: e.kind = 17; e.a = b; break;
    }
  }
  return e;
}

// The reverse of parse_tsq_event. Kinds without a fixed opcode are written as the byte in a.
Bytes encode_tsq_event(std::uint8_t kind, std::uint8_t a, std::uint16_t d) {
  // Indexed by event kind, so its order must follow the numbers given out in parse_tsq_event.
  static constexpr std::array<std::uint8_t, 18> kOpcode{0x00, 0x80, 0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6,
                                                        0xE7, 0xE8, 0xE9, 0xEA, 0xF0, 0xF1, 0xF8, 0xF9, 0xFF};
  const auto lo = static_cast<std::uint8_t>(d);
  const auto hi = static_cast<std::uint8_t>(d >> 8);
  switch (kind) {
    case 0: return {static_cast<std::uint8_t>(a & 0x7F)};
    case 1: return {static_cast<std::uint8_t>(a | 0x80)};
    case 2: case 4: case 8: case 9: case 14: return {kOpcode[kind], a};
    // Kind 3 carries two separate byte operands, so the high half of d is dropped.
    case 3: return {0xE1, a, lo};
    case 5: case 6: case 7: case 12: case 15: case 16: return {kOpcode[kind], lo, hi};
    case 10: case 11: case 13: return {kOpcode[kind]};
    default: return {a};
  }
}

std::vector<TsqCueEntry> list_tsq_cues(ByteSpan bank) {
  std::vector<TsqCueEntry> out;
  if (bank.size() < kTsqHeaderSize) return out;
  for (std::uint64_t cue = kTsqFirstCue; cue <= kTsqLastCue; ++cue) {
    const std::uint16_t off = cue_offset(bank, cue);
    // Skips free entries and offsets outside the bank; what remains may still point at a damaged
    // stream.
    if (off == kTsqFreeOffset || off >= bank.size()) continue;
    const auto word = static_cast<std::int16_t>(cue_word(bank, cue));
    // A nonzero word marks a sound effect and zero marks a song.
    out.push_back({cue, word, off, word != 0});
  }
  return out;
}

// Copies a sound effect's stream in one piece. It is given only when the copy works by itself, so
// songs, forks and jumps that leave the stream yield nullopt.
std::optional<std::pair<std::uint16_t, Bytes>> tsq_sound_stream(ByteSpan bank, std::uint64_t cue) {
  if (bank.size() < kTsqHeaderSize || !valid_cue(cue)) return std::nullopt;
  const std::uint16_t word = cue_word(bank, cue);
  const std::uint64_t s = cue_offset(bank, cue);
  if (s < kTsqHeaderSize || word == 0) return std::nullopt;
  std::uint64_t p = s;
  for (;;) {
    const TsqEvent e = parse_tsq_event(bank, p);
    if (e.kind == kTsqNoEvent || e.kind == kTsqFork) return std::nullopt;
    if (e.kind == kTsqJump) {
      const std::int64_t t = jump_target(e);
      // The jump has to land between the stream's start and its own end. Such a displacement stays
      // valid wherever the copy is put, since it is relative.
      if (t < static_cast<std::int64_t>(s) || t >= static_cast<std::int64_t>(e.next)) return std::nullopt;
    }
    if (e.kind == kTsqJump || e.kind == kTsqEnd) {
      // The closing jump or end event is part of the copy.
      return std::pair{word, Bytes(bank.begin() + static_cast<std::ptrdiff_t>(s),
                                   bank.begin() + static_cast<std::ptrdiff_t>(e.next))};
    }
    p = e.next;
  }
}

// Collects what a cue reaches: spans maps the start of each event to its length, and references
// lists the header, table and jump fields that hold an offset. An invalid cue gives an empty
// trace.
TsqCueTrace trace_tsq_cue(ByteSpan bank, std::uint64_t cue) {
  TsqCueTrace tr;
  if (bank.size() < kTsqHeaderSize || !valid_cue(cue)) return tr;
  const std::uint64_t o = cue_offset(bank, cue);
  if (o >= bank.size()) return tr;
  tr.references.emplace_back(TsqHeaderRef{cue, o});
  // An offset inside the header is kept as a reference, but its bytes are not read as events.
  if (o < kTsqHeaderSize) return tr;
  std::vector<std::uint64_t> stack;
  if (cue_word(bank, cue) != 0) {
    stack.push_back(o);
  } else {
    tr.table = o;
    // A table cut off by the end of the bank gives the entries that fit completely.
    for (std::uint64_t i = 0; i < kTsqTracks && o + 4 * i + 4 <= bank.size(); ++i) {
      // Track offsets count from the start of the table, not of the bank.
      const std::uint64_t t = o + load_u16le(bank.data() + o + 4 * i + 2);
      tr.references.emplace_back(TsqTableRef{o, i, t});
      stack.push_back(t);
    }
  }
  std::unordered_set<std::uint64_t> popped;
  while (!stack.empty()) {
    std::uint64_t p = stack.back();
    stack.pop_back();
    // Several tracks or jumps may lead to one offset; it is followed once.
    if (!popped.insert(p).second) continue;
    for (;;) {
      // Meeting an event already recorded means that the rest of the path is known, which also
      // ends loops.
      if (tr.spans.contains(p) || p < kTsqHeaderSize) break;
      const TsqEvent e = parse_tsq_event(bank, p);
      if (e.kind == kTsqNoEvent) break;
      tr.spans.emplace(p, e.next - p);
      if (e.kind == kTsqJump || e.kind == kTsqFork) {
        const std::int64_t t = jump_target(e);
        // A target outside the bank gets no reference, so a later cut leaves that jump's operand
        // unchanged.
        if (t >= 0 && static_cast<std::uint64_t>(t) < bank.size()) {
          tr.references.emplace_back(TsqJumpRef{p, static_cast<std::uint64_t>(t)});
          stack.push_back(static_cast<std::uint64_t>(t));
        }
      }
      // A fork goes on with the next event besides its target, while a jump goes to the target
      // alone.
      if (e.kind == kTsqJump || e.kind == kTsqEnd) break;
      p = e.next;
    }
  }
  return tr;
}

// The end of the last byte that some cue uses or points at. The result can exceed the bank size
// when a reference or a table runs past the end, so append_tsq_cue limits it.
std::uint64_t tsq_used_extent(ByteSpan bank) {
  std::uint64_t extent = 0;
  for (std::uint64_t cue = kTsqFirstCue; cue <= kTsqLastCue; ++cue) {
    const TsqCueTrace tr = trace_tsq_cue(bank, cue);
    for (const auto& [at, len] : tr.spans) extent = std::max(extent, at + len);
    if (tr.table) extent = std::max(extent, *tr.table + kTsqTrackTableSize);
    for (const auto& r : tr.references) {
      // Counts the target byte even if no event could be read there.
      std::visit([&](const auto& ref) { extent = std::max(extent, ref.target + 1); }, r);
    }
  }
  return extent;
}

// Plays one path from tick 0 and records its events with their times. The position only moves
// forward, since a jump back ends the walk as a loop, so the walk ends even without the tick
// limit. Forks are recorded but not followed; the caller does that.
TsqTrackWalk walk_tsq_track(ByteSpan bank, std::uint64_t start, std::uint32_t tick_limit) {
  TsqTrackWalk w;
  w.start_offset = start;
  w.end_offset = start;
  std::unordered_map<std::uint64_t, std::uint32_t> seen;
  std::uint64_t p = start;
  std::uint64_t time = 0;
  const auto finish = [&](TsqWalkOutcome outcome) {
    w.outcome = outcome;
    w.end_time = static_cast<std::uint32_t>(std::min<std::uint64_t>(time, UINT32_MAX));
    return w;
  };
  for (;;) {
    if (time > tick_limit) return finish(TsqWalkOutcome::Stall);
    const auto now = static_cast<std::uint32_t>(time);
    // emplace leaves an existing entry alone, so an offset keeps the tick at which it was first
    // reached.
    seen.emplace(p, now);
    const TsqEvent e = parse_tsq_event(bank, p);
    if (e.kind == kTsqNoEvent) {
      w.end_offset = p;
      return finish(TsqWalkOutcome::Truncated);
    }
    // Set before the checks below, so it holds the operand of the final event, or the opcode byte
    // after an end.
    w.last_a = e.a;
    w.end_offset = e.next;
    if (e.kind == kTsqDelay) {
      time += e.a;
      // A delay of zero stops the walk as a stall instead of moving on to the next event.
      if (e.a == 0) return finish(TsqWalkOutcome::Stall);
      p = e.next;
      continue;
    }
    // Delays do not reach this point; they show only in the times of the other events. End and
    // jump events are recorded.
    w.events.push_back({p, now, e.kind, e.a, e.d});
    if (e.kind == kTsqEnd) return finish(TsqWalkOutcome::End);
    if (e.kind != kTsqJump) {
      p = e.next;
      continue;
    }
    const std::int64_t t = jump_target(e);
    w.end_offset = static_cast<std::uint64_t>(t);
    if (t < 0 || static_cast<std::uint64_t>(t) >= bank.size()) return finish(TsqWalkOutcome::Truncated);
    const auto ut = static_cast<std::uint64_t>(t);
    // A return to an event already played: the loop begins at the tick of that first visit.
    if (const auto it = seen.find(ut); it != seen.end()) {
      w.loop_time = it->second;
      return finish(TsqWalkOutcome::Loop);
    }
    // The target lies before the jump but was not played on this path, for example when a forked
    // track jumps back before its start. With no earlier visit to go by, the loop time is the
    // current tick.
    if (ut < p) {
      w.loop_time = now;
      return finish(TsqWalkOutcome::Loop);
    }
    p = ut;
  }
}

// Lists entries first to end - 1 of a track table as the entry's first byte and an absolute
// offset. The offsets are not checked against the bank; walking one that lies outside ends as
// truncated.
std::vector<std::pair<std::uint8_t, std::uint64_t>> tsq_track_entries(ByteSpan bank, std::uint64_t table,
                                                                      std::uint64_t first, std::uint64_t end) {
  std::vector<std::pair<std::uint8_t, std::uint64_t>> out;
  for (std::uint64_t i = first; i < end; ++i) {
    // Limiting i by the bank size keeps 4 * i from overflowing before the last test, which makes
    // sure that all four bytes are there.
    if (table >= bank.size() || i >= bank.size() || table + 4 * i + 3 >= bank.size()) break;
    const std::uint8_t* e = bank.data() + table + 4 * i;
    out.emplace_back(e[0], table + load_u16le(e + 2));
  }
  return out;
}

// Searches from the last cue down, so low numbers are used up last.
std::optional<std::uint64_t> find_free_tsq_cue(ByteSpan bank) {
  if (bank.size() < kTsqHeaderSize) return std::nullopt;
  for (std::uint64_t cue = kTsqLastCue; cue >= kTsqFirstCue; --cue) {
    if (cue_offset(bank, cue) == kTsqFreeOffset) return cue;
  }
  return std::nullopt;
}

// Puts a stream behind the used part of the bank and points the cue at it. Unused bytes at the end
// are dropped first. A first word of zero is refused because it would mark a song, whose offset
// has to lead to a track table.
std::optional<Bytes> append_tsq_cue(ByteSpan bank, std::uint64_t cue, std::uint16_t first_word, ByteSpan stream) {
  if (first_word == 0 || bank.size() < kTsqHeaderSize || !valid_cue(cue)) return std::nullopt;
  std::uint64_t keep = std::min<std::uint64_t>(std::max<std::uint64_t>(tsq_used_extent(bank), kTsqHeaderSize),
                                               bank.size());
  // Rounds up to four but not past the bank's end, so existing bytes serve as padding where there
  // are some: 210 becomes 212. pad4 adds zeros for the rest.
  keep = std::min<std::uint64_t>((keep + 3) / 4 * 4, bank.size());
  Bytes out(bank.begin(), bank.begin() + static_cast<std::ptrdiff_t>(keep));
  pad4(out);
  const std::uint64_t s = out.size();
  if (s > 0xFFFF) return std::nullopt;
  out.insert(out.end(), stream.begin(), stream.end());
  pad4(out);
  if (out.size() >= 0x10000) return std::nullopt;
  store_u16le(out.data() + 4 * cue, first_word);
  store_u16le(out.data() + 4 * cue + 2, static_cast<std::uint16_t>(s));
  return out;
}

// Takes out the bytes that only this cue uses and moves the others together. The cue's own header
// entry keeps its old values, so the caller must set it afterwards.
std::optional<TsqCut> cut_tsq_cue(ByteSpan bank, std::uint64_t cue) {
  if (bank.size() < kTsqHeaderSize || !valid_cue(cue)) return std::nullopt;
  const std::size_t n = bank.size();
  std::vector<TsqCueTrace> traces;
  traces.reserve(kTsqLastCue + 2);
  // Traces are taken from 0 so that the index equals the cue number. They come from the old bank,
  // since offsets change below.
  for (std::uint64_t k = 0; k <= kTsqLastCue + 1; ++k) traces.push_back(trace_tsq_cue(bank, k));

  // Bytes the other cues need, plus the header. They stay even where the removed cue uses them
  // too.
  std::vector<bool> kept(n, false);
  const auto keep_range = [&](std::uint64_t a, std::uint64_t b) {
    for (std::uint64_t i = a; i < std::min<std::uint64_t>(b, n); ++i) kept[i] = true;
  };
  keep_range(0, kTsqHeaderSize);
  for (std::uint64_t k = 0; k < traces.size(); ++k) {
    if (k == cue) continue;
    for (const auto& [at, len] : traces[k].spans) keep_range(at, at + len);
    if (traces[k].table) keep_range(*traces[k].table, *traces[k].table + kTsqTrackTableSize);
  }

  const TsqCueTrace& own = traces[cue];
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges(own.spans.begin(), own.spans.end());
  for (auto& [at, len] : ranges) len = at + len;  // [start, end)
  if (own.table) ranges.emplace_back(*own.table, std::min<std::uint64_t>(*own.table + kTsqTrackTableSize, n));
  std::vector<bool> removed(n, false);
  // Each range also grows over following bytes that no cue reaches, so padding goes with the data
  // before it. Growth stops at a kept byte or at another piece of this cue, which has a range of
  // its own.
  for (auto [start, end] : ranges) {
    if (start < kTsqHeaderSize) continue;
    while (end < n && !kept[end] && !own.spans.contains(end) && !(own.table && *own.table == end)) ++end;
    for (std::uint64_t i = start; i < end; ++i) removed[i] = removed[i] || !kept[i];
  }

  // new_at[i]: the new offset of old offset i (i up to n).
  std::vector<std::uint64_t> new_at(n + 1);
  Bytes out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    // A removed byte gets the place of the next one that stays.
    new_at[i] = out.size();
    if (!removed[i]) out.push_back(bank[i]);
  }
  new_at[n] = out.size();
  const std::uint64_t gone = n - out.size();
  const auto relocate = [&](std::uint64_t t) -> std::uint64_t {
    // Targets at or past the old end move down by the amount removed; a target that was taken out
    // becomes the free offset.
    if (t >= n) return t - gone;
    return removed[t] ? kTsqFreeOffset : new_at[t];
  };

  for (std::uint64_t k = kTsqFirstCue; k <= kTsqLastCue; ++k) {
    // The references were traced with old offsets, so places to write are found through new_at and
    // values through relocate.
    if (k == cue) continue;
    for (const auto& r : traces[k].references) {
      if (const auto* h = std::get_if<TsqHeaderRef>(&r)) {
        const std::uint64_t v = relocate(h->target);
        if (v > 0xFFFF) return std::nullopt;
        store_u16le(out.data() + 4 * h->cue + 2, static_cast<std::uint16_t>(v));
      } else if (const auto* t = std::get_if<TsqTableRef>(&r)) {
        const std::uint64_t table = new_at[t->table];
        // Table entries are relative, so both ends are moved before subtracting. A table now at
        // 400 with its track at 520 stores 120.
        const std::int64_t v = static_cast<std::int64_t>(relocate(t->target)) - static_cast<std::int64_t>(table);
        if (v < 0 || v > 0xFFFF) return std::nullopt;
        store_u16le(out.data() + table + 4 * t->index + 2, static_cast<std::uint16_t>(v));
      } else {
        const auto& j = std::get<TsqJumpRef>(r);
        const std::uint64_t at = new_at[j.at];
        // Measured from the end of the three-byte event at its new place. When several cues reach
        // the same jump, the same value is simply written again.
        const std::int64_t v = static_cast<std::int64_t>(relocate(j.target)) - static_cast<std::int64_t>(at + 3);
        if (v < -32768 || v > 32767) return std::nullopt;
        store_u16le(out.data() + at + 1, static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
      }
    }
  }
  return TsqCut{std::move(out), gone};
}

std::optional<Bytes> remove_tsq_cue(ByteSpan bank, std::uint64_t cue) {
  auto cut = cut_tsq_cue(bank, cue);
  if (!cut) return std::nullopt;
  pad4(cut->bank);
  // The cut did not touch this entry, so it is marked free here.
  store_u16le(cut->bank.data() + 4 * cue, kTsqFreeWord);
  store_u16le(cut->bank.data() + 4 * cue + 2, kTsqFreeOffset);
  return std::move(cut->bank);
}

// Builds the track table and its streams in two passes: the first finds where the labels fall, the
// second writes events and turns labels into displacements. Fails on too many tracks, an unknown
// label or a distance that does not fit.
std::optional<Bytes> assemble_tsq_song(const TsqSong& song) {
  if (song.tracks.size() > kTsqTracks) return std::nullopt;
  std::unordered_map<std::uint64_t, std::uint64_t> labels;
  // Positions count from the start of the table, which is also what table entries are relative to.
  // The result can therefore be placed at another offset without changes.
  std::uint64_t pos = kTsqTrackTableSize;
  for (const auto& item : song.items) {
    if (const auto* e = std::get_if<TsqSongEvent>(&item)) {
      pos += encoded_length(e->kind);
    } else if (const auto* l = std::get_if<TsqSongLabel>(&item)) {
      labels[l->id] = pos;
    } else {
      pos += 3;
    }
  }
  const std::uint64_t end = pos;
  // Tracks beyond those given point at the closing end byte, so its position has to fit in 16 bits
  // only when there are such tracks.
  if (song.tracks.size() < kTsqTracks && end > 0xFFFF) return std::nullopt;
  Bytes out(kTsqTrackTableSize, 0);
  for (std::size_t i = 0; i < kTsqTracks; ++i) {
    std::uint64_t start = end;
    if (i < song.tracks.size()) {
      const auto it = labels.find(song.tracks[i].start_label);
      if (it == labels.end() || it->second > 0xFFFF) return std::nullopt;
      start = it->second;
      out[4 * i] = song.tracks[i].track_byte;
    }
    store_u16le(out.data() + 4 * i + 2, static_cast<std::uint16_t>(start));
  }
  for (const auto& item : song.items) {
    if (const auto* e = std::get_if<TsqSongEvent>(&item)) {
      const Bytes b = encode_tsq_event(e->kind, e->a, e->d);
      out.insert(out.end(), b.begin(), b.end());
      continue;
    }
    if (std::holds_alternative<TsqSongLabel>(item)) continue;
    const bool jump = std::holds_alternative<TsqSongJump>(item);
    const std::uint64_t label = jump ? std::get<TsqSongJump>(item).label : std::get<TsqSongFork>(item).label;
    const auto it = labels.find(label);
    if (it == labels.end()) return std::nullopt;
    // Relative to the end of the event being written: label 100 and a jump at 110 give 100 - 113 =
    // -13, stored as F8 F3 FF.
    const std::int64_t r = static_cast<std::int64_t>(it->second) - static_cast<std::int64_t>(out.size() + 3);
    if (r < -32768 || r > 32767) return std::nullopt;
    const auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(r));
    out.insert(out.end(), {static_cast<std::uint8_t>(jump ? 0xF8 : 0xF9), static_cast<std::uint8_t>(u),
                           static_cast<std::uint8_t>(u >> 8)});
  }
  // The end event that idle tracks start on; it also closes a last stream that has no end of its
  // own.
  out.push_back(0xFF);
  return out;
}

// Replaces the cue by a song. The old data is cut first, so its room is free before the new offset
// is checked against 16 bits.
std::optional<TsqPutSong> put_tsq_song(ByteSpan bank, std::uint64_t cue, const TsqSong& song) {
  if (bank.size() < kTsqHeaderSize || !valid_cue(cue)) return std::nullopt;
  auto cut = cut_tsq_cue(bank, cue);
  if (!cut) return std::nullopt;
  const auto bytes = assemble_tsq_song(song);
  if (!bytes) return std::nullopt;
  TsqPutSong out;
  out.removed = cut->removed;
  // Taken before padding, so the added count includes the padding on both sides of the song.
  const std::uint64_t n = cut->bank.size();
  out.bank = std::move(cut->bank);
  pad4(out.bank);
  out.offset = out.bank.size();
  if (out.offset > 0xFFFF) return std::nullopt;
  out.bank.insert(out.bank.end(), bytes->begin(), bytes->end());
  pad4(out.bank);
  // A zero word is what makes the cue a song and its offset a track table.
  store_u16le(out.bank.data() + 4 * cue, 0);
  store_u16le(out.bank.data() + 4 * cue + 2, static_cast<std::uint16_t>(out.offset));
  out.added = out.bank.size() - n;
  return out;
}

// Goes over the events the cue can reach, including forked and looping paths, so a sample counts
// even if no note follows it.
std::set<std::uint8_t> tsq_cue_samples(ByteSpan bank, std::uint64_t cue) {
  std::set<std::uint8_t> out;
  for (const auto& [at, len] : trace_tsq_cue(bank, cue).spans) {
    const TsqEvent e = parse_tsq_event(bank, at);
    if (e.kind == kTsqSample) out.insert(e.a);
  }
  return out;
}

// The second bound keeps a huge end from looping on, as there are no cues beyond it to trace.
std::set<std::uint8_t> tsq_samples_of_cues(ByteSpan bank, std::uint64_t first, std::uint64_t end) {
  std::set<std::uint8_t> out;
  for (std::uint64_t cue = first; cue < end && cue <= kTsqLastCue + 1; ++cue) out.merge(tsq_cue_samples(bank, cue));
  return out;
}

}  // namespace tw::core::audio
