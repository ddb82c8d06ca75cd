/*
 * Decodes one event pack at a time into a cross-reference from flag number to the places that use
 * it, and converts those places to and from JSON. A scanner made for each pack walks the actors'
 * scripts and placements, then the trigger tables, and appends what it finds to a shared build
 * object. The text look-ups there last from pack to pack, so a repeated dialogue context or
 * objective keeps its first position. Finishing must come last, because the categories depend on
 * which flags have gathered sites.
 */
#include "tw-core/flags/flag_index.hpp"

#include <fmt/format.h>

#include <limits>
#include <optional>
#include <utility>

#include "tw-core/flags/builtin.hpp"
#include "tw-core/flags/flag_key.hpp"
#include "tw-core/json/reader.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/json/value.hpp"
#include "tw-core/json/writer.hpp"
#include "tw-core/script/decoder.hpp"
#include "tw-core/script/ops.hpp"
#include "tw-core/text/game_text.hpp"
#include "tw-core/trigger/ladder.hpp"
#include "tw-core/trigger/trigger_table.hpp"

namespace tw::core::flags {

namespace {

namespace ops = script::opcodes;
using script::DecodedKind;
using script::Instruction;

constexpr std::uint8_t kSayFirst = 0x01;
constexpr std::uint8_t kSayLast = 0x03;
constexpr std::uint8_t kBlockBegin = 0x0D;
constexpr std::uint8_t kBlockElse = 0x0E;
constexpr std::uint8_t kBlockEnd = 0x0F;
constexpr std::uint8_t kObjective = 0x44;
// This bound is exclusive, so 0x03F is scratch and 0x040 is not, while kEngineLast is inclusive.
constexpr std::uint16_t kScratchEnd = 0x040;
constexpr std::uint16_t kEngineFirst = 0x0F0;
constexpr std::uint16_t kEngineLast = 0x0FF;

bool is_say(const Instruction& in) { return in.op >= kSayFirst && in.op <= kSayLast; }

// The first operand's value when it is of `kind`.
std::optional<std::uint32_t> first_operand(const Instruction& in, DecodedKind kind) {
  if (in.operands.empty() || in.operands.front().kind != kind) return std::nullopt;
  return static_cast<std::uint32_t>(in.operands.front().value);
}

// Unlike first_operand, this accepts a flag in any position and takes the first. The value is cut
// to 16 bits here; whether the flag is usable is decided later, in record_site.
std::optional<std::uint16_t> flag_operand(const Instruction& in) {
  for (const script::Operand& o : in.operands) {
    if (o.kind == DecodedKind::Flag) return static_cast<std::uint16_t>(o.value);
  }
  return std::nullopt;
}

// The first `n` characters (UTF-8 code points) of `text`.
std::string index_first_chars(std::string_view text, std::size_t n) {
  std::size_t at = 0;
  for (std::size_t chars = 0; at < text.size(); ++at) {
    // Bytes of the form 10xxxxxx continue a character and are not counted, so the cut never splits
    // one. With n = 1, the bytes C3 A9 21 stop at index 2 and keep both bytes of the first
    // character.
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && chars++ == n) break;
  }
  return std::string(text.substr(0, at));
}

// Scans a single pack. It holds a reference to the build, which must outlive it, and its wipe
// counts accumulate, so a new pack needs a new scan.
class PackScan {
 public:
  PackScan(FlagIndexBuild& build, std::uint16_t pack, ByteSpan dsec)
      : build_(build), pack_(pack), dsec_(dsec), count_(event_flag_count()) {}

  void actor(const npc::ActorRecord& record) {
    auto program = script::decode_program(dsec_, record.script);
    // A script that does not decode drops the whole actor, placement rungs and entries included,
    // since those are scanned further down.
    if (!program) return;
    const std::int32_t slot = static_cast<std::int32_t>(record.slot);
    const std::int32_t chunk = record.home();
    speaker(*program, record.slot);
    scripts(*program, slot, chunk);
    for (const trigger::PlacementRung& rung : trigger::scan_ladder_rungs(dsec_, record.placement)) {
      // A zero condition means the rung is tied to no flag; without this check it would be filed
      // under flag 0.
      if (rung.cond == 0) continue;
      record_site(rung.cond, {'P', pack_, slot, static_cast<std::int32_t>(rung.at), chunk, rung_state(rung.kind), 0});
    }
    const std::uint8_t look = record.look_kind();
    // Slots 0 and 1 and look kinds 4 and 5 get no entry scan, but their placement rungs are
    // already recorded by this point.
    if (record.slot < 2 || look == 4 || look == 5) return;
    for (const trigger::FlagReference& entry : trigger::scan_pack_entries(dsec_, record.placement, look)) {
      // For these sites the lane field carries the entry's kind, not a script block lane, and d
      // carries its condition value.
      record_site(entry.flag, {entry.kind == 0 ? 'W' : 'w', pack_, slot, static_cast<std::int32_t>(entry.at), chunk,
                               entry.cond, entry.kind});
    }
  }

  void triggers(std::uint64_t actor_count) {
    const auto tables = trigger::parse_trigger_tables(dsec_, actor_count);
    if (!tables) return;
    for (const trigger::TriggerGroup& group : *tables) {
      // Going through a signed 16-bit type turns a chunk of 0xFFFF into -1 instead of 65535.
      const std::int32_t chunk = static_cast<std::int16_t>(group.chunk);
      const auto rungs = static_cast<std::int32_t>(group.lists.size());
      std::int32_t number = 0;
      for (const trigger::TriggerList& list : group.lists) {
        // Lists without a flag are numbered too, so the number stays the list's position in its
        // group, counted from 1.
        ++number;
        if (list.flag != 0) {
          std::int32_t actor = -1;
          // The first talk record supplies the actor; a list without one keeps -1.
          for (const trigger::TriggerRecord& r : list.records) {
            if (r.kind == trigger::TriggerKind::Talk) {
              actor = r.actor;
              break;
            }
          }
          record_site(list.flag, {'R', pack_, actor, number, chunk, rungs, 0});
        }
        // Set and clear records count even when their list has no flag of its own. Their -1 fields
        // stand for no actor, no offset and no rung count.
        for (const trigger::TriggerRecord& r : list.records) {
          if (r.kind == trigger::TriggerKind::Set) {
            if (r.flag == kWipeFlag) ++wipes_[1];
            record_site(r.flag, {'s', pack_, -1, -1, chunk, -1, 0});
          } else if (r.kind == trigger::TriggerKind::Clear) {
            record_site(r.flag, {'c', pack_, -1, -1, chunk, -1, 0});
          }
        }
      }
    }
  }

  std::array<std::uint32_t, 2> wipes() const { return wipes_; }

 private:
  // These numbers are stored in a site's d field and so reach the JSON; renumbering them changes
  // what readers of a written index see.
  static std::int32_t rung_state(trigger::RungKind kind) {
    switch (kind) {
      case trigger::RungKind::Absent:
        return 1;
      case trigger::RungKind::Arrival:
        return 2;
      case trigger::RungKind::Place:
        break;
    }
    return 0;
  }

  std::string text_at(std::uint32_t offset) const { return strip_box_prefix(text::decode_game_text_at(dsec_, offset)); }

  // Every site passes through this check. Flags at or above the usable count are dropped silently,
  // which guarantees that each key in `sites` has a character in `cats`.
  void record_site(std::uint16_t flag, const FlagSite& site) {
    if (flag < count_) build_.index.sites[flag].push_back(site);
  }

  void speaker(const std::vector<Instruction>& program, std::uint32_t slot) {
    for (const Instruction& in : program) {
      if (auto at = first_operand(in, DecodedKind::Name)) {
        build_.index.speakers[fmt::format("{}:{}", pack_, slot)] = text_at(*at);
        return;
      }
    }
  }

  // The position in `says` of the line's context, added when new.
  std::int32_t context(std::optional<std::uint32_t> line) {
    // Positions in `says` start at 0, so -1 is free to mean that no dialogue is near.
    if (!line) return -1;
    const std::string text = text_at(*line);
    // Only the text before the first wait is kept, then capped in length. Without a wait, find
    // gives npos and substr keeps the whole text. Lines that agree up to the cut share one
    // context.
    const std::string said = index_first_chars(text.substr(0, text.find("{wait}")), kSayContextChars);
    // The size is read before the push below, so it equals the new entry's position. The map and
    // `says` must grow together or stored positions would point at the wrong text.
    auto [it, added] = build_.say_at.try_emplace(said, static_cast<std::int32_t>(build_.index.says.size()));
    if (added) build_.index.says.push_back(said);
    return it->second;
  }

  void objective(const Instruction& in, std::uint32_t slot) {
    const auto at = first_operand(in, DecodedKind::Objective);
    if (!at) return;
    std::string text = text_at(*at);
    // The key is a copy because `text` is passed as an lvalue, which leaves it intact for the move
    // below.
    auto [it, added] = build_.objective_at.try_emplace(text, build_.index.objectives.size());
    if (added) build_.index.objectives.push_back({std::move(text), {}});
    build_.index.objectives[it->second].places.push_back({pack_, slot, in.at});
  }

  // Walks the program once in order, carrying the last spoken line and a stack of open blocks. The
  // lane is 0 outside blocks, 1 before an else and 2 after it, and the innermost block decides.
  // The last line is not reset at block edges, so one spoken inside a branch still serves as
  // context after it.
  void scripts(const std::vector<Instruction>& program, std::int32_t slot, std::int32_t chunk) {
    std::vector<std::uint8_t> lanes;
    std::optional<std::uint32_t> last_say;
    for (std::size_t i = 0; i < program.size(); ++i) {
      const Instruction& in = program[i];
      const std::uint8_t lane = lanes.empty() ? 0 : lanes.back();
      const auto at = static_cast<std::int32_t>(in.at);
      if (is_say(in)) {
        if (auto line = first_operand(in, DecodedKind::Text)) last_say = line;
      } else if (in.op == ops::set || in.op == ops::clear) {
        const std::optional<std::uint16_t> flag = flag_operand(in);
        if (!flag) continue;
        if (in.op == ops::set && *flag == kWipeFlag) ++wipes_[0];
        const std::int32_t said = context(last_say);
        record_site(*flag, {in.op == ops::set ? 'S' : 'C', pack_, slot, at, chunk, said, lane});
      } else if (in.op == ops::if_flag || in.op == ops::if_flag2) {
        const std::optional<std::uint16_t> flag = flag_operand(in);
        if (!flag) continue;
        std::optional<std::uint32_t> line = last_say;
        // A test prefers the line that follows it. The search ignores block structure and ends at
        // the next say instruction; if that has no text operand, or none follows, the earlier line
        // stays.
        for (std::size_t j = i + 1; j < program.size(); ++j) {
          if (!is_say(program[j])) continue;
          if (auto next = first_operand(program[j], DecodedKind::Text)) line = next;
          break;
        }
        const std::int32_t said = context(line);
        record_site(*flag, {'T', pack_, slot, at, chunk, said, 0});
      } else if (in.op == ops::chest) {
        if (in.operands.size() != 2 || in.operands[0].kind != DecodedKind::Flag ||
            in.operands[1].kind != DecodedKind::Item) {
          continue;
        }
        record_site(static_cast<std::uint16_t>(in.operands[0].value),
                    {'H', pack_, slot, at, chunk, static_cast<std::int32_t>(in.operands[1].value), lane});
      } else if (in.op == kObjective) {
        objective(in, static_cast<std::uint32_t>(slot));
      } else if (in.op == kBlockBegin) {
        lanes.push_back(1);
      } else if (in.op == kBlockElse) {
        // An else or end without an open block is ignored, since back() and pop_back() on an empty
        // vector are undefined.
        if (!lanes.empty()) lanes.back() = 2;
      } else if (in.op == kBlockEnd) {
        if (!lanes.empty()) lanes.pop_back();
      }
    }
  }

  FlagIndexBuild& build_;
  std::uint16_t pack_;
  ByteSpan dsec_;
  std::uint16_t count_;
  std::array<std::uint32_t, 2> wipes_{};
};

}  // namespace

std::string strip_box_prefix(std::string_view text) {
  if (text.size() > 4 && text.starts_with("{box:")) {
    const std::size_t close = text.find('}');
    if (close != std::string_view::npos) return std::string(text.substr(close + 1));
  }
  return std::string(text);
}

void add_pack_to_flag_index(FlagIndexBuild& build, std::uint16_t pack, ByteSpan bytes,
                            const npc::NpcPackHeader& header) {
  // Add each pack once: a repeat would list it again and double its sites, while its wipe counts
  // would only be replaced.
  build.index.packs.push_back(pack);
  PackScan scan(build, pack, npc::npc_pack_d_section(header, bytes));
  for (const npc::ActorRecord& record : header.actors) scan.actor(record);
  scan.triggers(header.actors.size());
  build.index.wipes[pack] = scan.wipes();
}

FlagIndex finish_flag_index(FlagIndexBuild build) {
  FlagIndex index = std::move(build.index);
  const std::shared_ptr<const EvidenceMap> evidence = read_flag_evidence();
  // Without evidence, hints and known notes stay empty and no flag gets category T.
  if (evidence) {
    for (const auto& [flag, entry] : *evidence) {
      index.hints[flag] = flag_hint_text(entry);
      if (entry.known) index.known[flag] = *entry.known;
    }
  }
  const std::uint16_t count = event_flag_count();
  index.cats.reserve(count);
  for (std::uint16_t f = 0; f < count; ++f) {
    char cat = 'U';
    // The order decides overlaps: the fixed ranges win over evidence, and evidence wins over mere
    // use. Flag 0x0FD is therefore R even when scripts set it, and U remains for flags that match
    // nothing.
    if (f < kScratchEnd) {
      cat = 'S';
    } else if (f >= kEngineFirst && f <= kEngineLast) {
      cat = 'R';
    } else if (evidence && evidence->contains(f)) {
      cat = 'T';
    } else if (index.sites.contains(f)) {
      cat = 'r';
    }
    index.cats.push_back(cat);
  }
  return index;
}

}  // namespace tw::core::flags

namespace tw::core::json {

namespace {

// A whole number within T's range.
template <class T>
bool number_as(const Value& v, T& out) {
  const std::optional<std::int64_t> n = v.as_i64();
  // The comparison comes before the narrowing, so 256 for an 8-bit lane is refused instead of
  // becoming 0.
  if (!n || *n < std::numeric_limits<T>::min() || *n > std::numeric_limits<T>::max()) return false;
  out = static_cast<T>(*n);
  return true;
}

}  // namespace

bool Codec<flags::FlagSite>::read(Reader& r, flags::FlagSite& out) {
  Value v;
  if (!r.parse_value(v)) return false;
  const Array* a = v.as_array();
  // The null and size checks must precede the indexing. Numbers go straight into `out`, so a read
  // that fails late can leave it partly changed.
  const bool ok = a != nullptr && a->size() == 7 && (*a)[0].as_string() != nullptr &&
                  (*a)[0].as_string()->size() == 1 && number_as((*a)[1], out.pack) && number_as((*a)[2], out.a) &&
                  number_as((*a)[3], out.b) && number_as((*a)[4], out.c) && number_as((*a)[5], out.d) &&
                  number_as((*a)[6], out.lane);
  if (!ok) return r.fail_custom_here("a flag site is [kind, pack, a, b, c, d, lane]");
  out.kind = (*a)[0].as_string()->front();
  return true;
}

bool Codec<flags::ObjectiveUses>::read(Reader& r, flags::ObjectiveUses& out) {
  Value v;
  if (!r.parse_value(v)) return false;
  const Array* a = v.as_array();
  if (a == nullptr || a->size() != 2 || (*a)[0].as_string() == nullptr) {
    return r.fail_custom_here("an objective is [text, places]");
  }
  // The places are converted before `out` is touched, so a failed read leaves it as it was.
  auto places = from_value<std::vector<std::array<std::uint32_t, 3>>>((*a)[1]);
  if (!places) return r.fail_custom_here("an objective's places are [pack, slot, offset] triples");
  out.text = *(*a)[0].as_string();
  out.places = std::move(*places);
  return true;
}

void Codec<flags::FlagSite>::write(Writer& w, const flags::FlagSite& v) {
  w.begin_array();
  w.string(std::string_view(&v.kind, 1));
  w.unsigned_int(v.pack);
  for (const std::int32_t n : {v.a, v.b, v.c, v.d}) w.signed_int(n);
  w.unsigned_int(v.lane);
  w.end_array();
}

Value Codec<flags::FlagSite>::to_value(const flags::FlagSite& v) {
  Array out;
  out.emplace_back(std::string(1, v.kind));
  // The element order here must match write and read. The casts give the list a single element
  // type.
  for (const std::int64_t n : {std::int64_t{v.pack}, std::int64_t{v.a}, std::int64_t{v.b}, std::int64_t{v.c},
                               std::int64_t{v.d}, std::int64_t{v.lane}}) {
    out.emplace_back(n);
  }
  return Value(std::move(out));
}

void Codec<flags::ObjectiveUses>::write(Writer& w, const flags::ObjectiveUses& v) {
  w.begin_array();
  w.string(v.text);
  w.raw(to_text(v.places));
  w.end_array();
}

Value Codec<flags::ObjectiveUses>::to_value(const flags::ObjectiveUses& v) {
  return Value(Array{Value(v.text), json::to_value(v.places)});
}

}  // namespace tw::core::json
