/*
 * Turns raw 40-byte template rows into fields, bundles them with the EXP and level-up values for
 * display, and replays level-ups on a decoded row. Growing works on a copy, one level at a time,
 * because HP and PP gains depend on the stats reached at that level.
 */
#include "tw-core/gamedata/templates.hpp"

#include <algorithm>

#include "tw-core/gamedata/locations.hpp"

namespace tw::core::gamedata {

TemplateFields decode_template_row(ByteSpan row, bool wide) {
  TemplateFields t;
  ByteSpan name = row.first(kTemplateNameSize);
  // A name that fills all 12 bytes has no zero; find then returns the end and the whole field is
  // the name.
  name = name.first(static_cast<std::size_t>(std::find(name.begin(), name.end(), 0) - name.begin()));
  t.name = decode_game_text(name, wide);
  const std::uint8_t* p = row.data();
  t.hp = load_u16le(p + 12);
  t.pp = load_u16le(p + 14);
  t.max_hp = load_u16le(p + 16);
  t.max_pp = load_u16le(p + 18);
  t.level = load_u16le(p + 20);
  t.spd = load_u16le(p + 22);
  t.atk = load_u16le(p + 24);
  t.def = load_u16le(p + 26);
  t.pp_stat = load_u16le(p + 28);
  t.luck = p[30];
  t.element = p[31];
  t.affinity = load_u32le(p + 32);
  t.exp = static_cast<std::int32_t>(load_u32le(p + 36));
  return t;
}

GrowthTable growth_table(const GrowthValues& values, bool wide) {
  GrowthTable g;
  for (std::uint32_t k = 0; k < kTemplateCount; ++k) {
    g.templates.push_back(decode_template_row(ByteSpan(values.template_bytes).subspan(kTemplateRowSize * k, kTemplateRowSize), wide));
  }
  g.exp_step = static_cast<std::uint16_t>(values.exp_step);
  g.exp_verified = values.exp_step_verified;
  g.exp = values.exp_curve;
  g.level_up = {static_cast<std::uint8_t>(values.rule.compare), values.rule.picks, values.rule.verified};
  return g;
}

namespace {

// Clamping before adding keeps a stat of 0x7FFF where it is and brings a larger one down to
// 0x7FFF.
void raise(std::uint16_t& stat) { stat = static_cast<std::uint16_t>(std::min<std::uint16_t>(stat, kStatCap - 1) + 1); }

}  // namespace

EditResult<TemplateFields> level_template(const TemplateFields& row, std::uint16_t target, const LevelUpRule& rule,
                                          std::uint16_t exp_step) {
  const unsigned from = std::max<unsigned>(row.level, 1);  // a row below level 1 counts as level 1
  const unsigned top = std::min<unsigned>(target, kMaxLevel);
  if (from >= top) return row;
  TemplateFields out = row;
  // Runs on across levels: with 3 raises per level and 7 picks, the second level grown starts at
  // pick 3, not at pick 0.
  std::uint64_t n = 0;
  for (unsigned i = from; i < top; ++i) {
    for (std::uint32_t c = 0; c < rule.compare; ++c, ++n) {
      const std::string_view pick =
          rule.picks.empty() ? std::string_view("atk") : std::string_view(rule.picks[n % rule.picks.size()]);
      if (pick == "atk") {
        raise(out.atk);
      } else if (pick == "def") {
        raise(out.def);
      } else if (pick == "spd") {
        raise(out.spd);
      } else {
        raise(out.pp_stat);
      }
    }
    raise(out.spd);
    raise(out.atk);
    raise(out.def);
    raise(out.pp_stat);
    // Uses def after this level's raises, and the division by i truncates first: def 15 at level 2
    // gives 15 / 2 = 7, 7 × 3 / 2 = 10, where multiplying first would give 11. The 64-bit sum lets
    // the cap apply before anything wraps.
    const std::uint64_t hp = std::uint64_t{out.max_hp} + std::uint64_t{out.def} / i * (i + 1) / 2;
    out.max_hp = static_cast<std::uint16_t>(std::min<std::uint64_t>(hp, kStatCap));
    const std::uint64_t pp = std::uint64_t{out.max_pp} + out.pp_stat / ((i + 1) / 2);
    out.max_pp = static_cast<std::uint16_t>(std::min<std::uint64_t>(pp, kStatCap));
  }
  out.level = static_cast<std::uint16_t>(top);
  out.hp = out.max_hp;
  out.pp = out.max_pp;
  // The curve's first value belongs to level 2, so level `top` is entry top - 1. A curve that
  // can't be built gives EXP 0 instead of an error.
  auto curve = build_exp_curve(exp_step, top - 1, top - 1);
  out.exp = curve && !curve->empty() ? static_cast<std::int32_t>(curve->front()) : 0;
  return out;
}

}  // namespace tw::core::gamedata
