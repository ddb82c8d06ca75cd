// The balance calculator's arithmetic: the exact odds of the party's
// level-up rule (the stats' distributions level by level) and the battle
// formulas the calculator shows. Every division rounds toward zero unless it
// says ceil.

/** A party template row as the growth table sends it. */
export interface TemplateRow {
  level: number;
  atk: number;
  def: number;
  spd: number;
  ppStat: number;
  maxHp: number;
  maxPp: number;
  luck: number;
}

/** The level-up rule as the growth table sends it: picks per level and the stat of each case. */
export interface LevelUpRule {
  picks: number;
  cases: string[];
}

export interface Spread {
  min: number;
  max: number;
  mean: number;
  p10: number;
  median: number;
  p90: number;
}

/** One level of the odds: each stat's distribution summed up. */
export interface OddsRow {
  level: number;
  maxHp: Spread;
  maxPp: Spread;
  atk: Spread;
  def: Spread;
  spd: Spread;
}

const STAT_CAP = 32767;
const TRIM = 1e-15;
const EDGE = 1e-12;
const div = (a: number, b: number) => Math.trunc(a / b);

type Dist = Map<number, number>;
type PairDist = Map<number, Map<number, number>>; // stat value → (HP or PP value → chance)

/** The chance one pick raises `stat`: the cases' weights of 32768 ÷ c (the first 32768 mod c one more). */
export function pickChance(rule: LevelUpRule, stat: string): number {
  const c = rule.cases.length;
  if (c === 0) return 0;
  let sum = 0;
  rule.cases.forEach((name, r) => {
    if (name === stat) sum += div(32768, c) + (r < 32768 % c ? 1 : 0);
  });
  return sum / 32768;
}

/** The chance of k raises out of `picks` picks, k = 0 … picks. */
export function hitOdds(picks: number, p: number): number[] {
  const odds = new Array<number>(picks + 1).fill(0);
  odds[0] = 1;
  for (let trial = 1; trial <= picks; trial++) {
    for (let k = trial; k >= 1; k--) odds[k] = odds[k] * (1 - p) + odds[k - 1] * p;
    odds[0] = odds[0] * (1 - p);
  }
  return odds;
}

function add(map: Dist, key: number, chance: number): void {
  map.set(key, (map.get(key) ?? 0) + chance);
}

function growSingle(dist: Dist, hits: number[]): Dist {
  const out: Dist = new Map();
  for (const [v, q] of dist) hits.forEach((pk, k) => add(out, Math.min(STAT_CAP, v + k + 1), q * pk));
  return out;
}

function growPair(dist: PairDist, hits: number[], step: (s: number, h: number) => number): PairDist {
  const out: PairDist = new Map();
  for (const [s, row] of dist) {
    hits.forEach((pk, k) => {
      const s2 = s + k + 1;
      let target = out.get(s2);
      if (!target) out.set(s2, (target = new Map()));
      for (const [h, q] of row) add(target, step(s2, h), q * pk);
    });
  }
  return trimPair(out);
}

/** Drops the stat values and the HP (or PP) values at the edges whose whole chance is below 1e-15. */
function trimPair(dist: PairDist): PairDist {
  const sides = (byS: boolean) => {
    const totals: Dist = new Map();
    for (const [s, row] of dist) for (const [h, q] of row) add(totals, byS ? s : h, q);
    const keys = [...totals.keys()].sort((a, b) => a - b);
    let lo = 0;
    let hi = keys.length - 1;
    while (lo < hi && (totals.get(keys[lo]) ?? 0) < TRIM) lo++;
    while (hi > lo && (totals.get(keys[hi]) ?? 0) < TRIM) hi--;
    return [keys[lo], keys[hi]];
  };
  const [sLo, sHi] = sides(true);
  const [hLo, hHi] = sides(false);
  const out: PairDist = new Map();
  for (const [s, row] of dist) {
    if (s < sLo || s > sHi) continue;
    const kept = new Map([...row].filter(([h]) => h >= hLo && h <= hHi));
    if (kept.size > 0) out.set(s, kept);
  }
  return out;
}

function spread(dist: Dist): Spread {
  const values = [...dist.entries()].map(([v, q]) => [Math.min(STAT_CAP, v), q] as const);
  const merged: Dist = new Map();
  for (const [v, q] of values) add(merged, v, q);
  const sorted = [...merged.entries()].sort((a, b) => a[0] - b[0]);
  const point = (share: number) => {
    let run = 0;
    for (const [v, q] of sorted) {
      run += q;
      if (run >= share - EDGE) return v;
    }
    return sorted[sorted.length - 1][0];
  };
  return {
    min: sorted[0][0],
    max: sorted[sorted.length - 1][0],
    mean: sorted.reduce((sum, [v, q]) => sum + v * q, 0),
    p10: point(0.1),
    median: point(0.5),
    p90: point(0.9),
  };
}

function statSide(dist: PairDist): Dist {
  const out: Dist = new Map();
  for (const [s, row] of dist) for (const q of row.values()) add(out, s, q);
  return out;
}

function poolSide(dist: PairDist): Dist {
  const out: Dist = new Map();
  for (const row of dist.values()) for (const [h, q] of row) add(out, h, q);
  return out;
}

interface OddsState {
  level: number;
  atk: Dist;
  spd: Dist;
  defHp: PairDist;
  ppPool: PairDist;
  rows: OddsRow[];
}

const oddsCache = new Map<string, OddsState>();

function rowOf(state: OddsState): OddsRow {
  return {
    level: state.level,
    maxHp: spread(poolSide(state.defHp)),
    maxPp: spread(poolSide(state.ppPool)),
    atk: spread(state.atk),
    def: spread(statSide(state.defHp)),
    spd: spread(state.spd),
  };
}

/**
 * The odds rows from the template's level up to `level` (at most 32767), one
 * per level, the template's own level first. Rows are kept per template and
 * rule and extended when a higher level is asked for.
 */
export function growByOdds(template: TemplateRow, rule: LevelUpRule, level: number): OddsRow[] {
  const key = JSON.stringify([template, rule]);
  const start = Math.max(1, template.level);
  let state = oddsCache.get(key);
  if (!state) {
    state = {
      level: start,
      atk: new Map([[template.atk, 1]]),
      spd: new Map([[template.spd, 1]]),
      defHp: new Map([[template.def, new Map([[template.maxHp, 1]])]]),
      ppPool: new Map([[template.ppStat, new Map([[template.maxPp, 1]])]]),
      rows: [],
    };
    state.rows.push(rowOf(state));
    oddsCache.set(key, state);
  }
  const hits = (stat: string) => hitOdds(rule.picks, pickChance(rule, stat));
  const [atkHits, defHits, spdHits, ppHits] = ["atk", "def", "spd", "pp"].map(hits);
  const top = Math.min(STAT_CAP, level);
  while (state.level < top) {
    const t = state.level + 1;
    state.atk = growSingle(state.atk, atkHits);
    state.spd = growSingle(state.spd, spdHits);
    state.defHp = growPair(state.defHp, defHits, (s, h) => h + div(div(s, t - 1) * t, 2));
    state.ppPool = growPair(state.ppPool, ppHits, (s, h) => h + div(s, div(t, 2)));
    state.level = t;
    state.rows.push(rowOf(state));
  }
  return state.rows.slice(0, Math.max(1, top - start + 1));
}

/** The odds row of a level, kept within the rows there are. */
export function oddsAt(template: TemplateRow, rule: LevelUpRule, level: number): OddsRow {
  const rows = growByOdds(template, rule, Math.max(level, template.level));
  return rows[Math.min(rows.length - 1, Math.max(0, level - Math.max(1, template.level)))];
}

export interface DamageRange {
  low: number;
  high: number;
}

const clampDamage = (x: number) => Math.min(STAT_CAP, Math.max(1, x));

/** The damage of attack a against defense d, a critical hit adding a × 30 hundredths. */
export function damageRange(a: number, d: number, critical = false): DamageRange {
  const r = div(div(d, 2) * 20, 30);
  const extra = critical ? a * 30 : 0;
  return { low: clampDamage(div(a * 121 + extra, 100) - r), high: clampDamage(div(a * 150 + extra, 100) - r) };
}

/** The mean of the thirty rolls of a against d, without critical hits. */
export function meanDamage(a: number, d: number): number {
  const r = div(div(d, 2) * 20, 30);
  let sum = 0;
  for (let t = 0; t < 30; t++) sum += Math.max(1, div(a * (121 + t), 100) - r);
  return sum / 30;
}

/** A blow's damage through the enemy's "Phys" affinity nibble (weak, resist, immune, absorb). */
export function withAffinity(x: number, affinity: number): number {
  switch ((affinity >>> 24) & 15) {
    case 1:
      return div(x * 6, 5);
    case 2:
      return Math.max(1, div(x * 4, 5));
    case 3:
      return 0;
    case 4:
      return -x;
    default:
      return x;
  }
}

/** "never", "3", "2–4" or "2+": the hits that take `hp` away with damage in [low, high]. */
export function hitsToWin(hp: number, low: number, high: number): string {
  if (low <= 0 && high <= 0) return "never";
  const fewest = Math.ceil(hp / Math.max(1, high));
  if (low <= 0) return `${fewest}+`;
  const most = Math.ceil(hp / low);
  return fewest === most ? `${fewest}` : `${fewest}–${most}`;
}

/** The chance out of 256 that speed a lands a blow on speed b. */
export function hitChance(a: number, b: number): number {
  return Math.min(256, Math.max(0, div(a - b, 5) + 255));
}

export interface DropSlots {
  dropA: number;
  chanceA: number;
  dropB: number;
  chanceB: number;
}

/** The chances that slot A and slot B drop at luck λ, over the 256 rolls. */
export function dropChances(luck: number, slots: DropSlots): { a: number; b: number } {
  const n = luck - 128;
  let a = 0;
  let b = 0;
  for (let x = 0; x < 256; x++) {
    const roll = n >= 0 ? div(x * (128 - div(n, 2)), 128) : div(x * 128, div(n, 2) + 128);
    if (slots.dropA !== 0 && (slots.chanceA === 255 || roll < slots.chanceA)) a++;
    else if (slots.dropB !== 0 && (slots.chanceB === 255 || roll < slots.chanceB)) b++;
  }
  return { a: a / 256, b: b / 256 };
}

/**
 * The three parts of a damage bar as percentages of `hp`: up to the low end,
 * from low to high, and from high to the larger of the high ends of the range
 * and the critical range; each kept within 0 to 100.
 */
export function damageBar(hp: number, low: number, high: number, critHigh: number): [number, number, number] {
  const share = (x: number) => (hp > 0 ? Math.min(100, Math.max(0, (100 * x) / hp)) : 0);
  return [share(low), share(high - low), share(Math.max(high, critHigh) - high)];
}

/** The hits text of a damage row: "1 hit", "2–3 hits", "never". */
export const hitsLabel = (hits: string) => (/^\d/.test(hits) ? `${hits}${hits === "1" ? " hit" : " hits"}` : hits);
