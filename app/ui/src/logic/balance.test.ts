import { describe, expect, it } from "vitest";
import {
  damageBar,
  damageRange,
  dropChances,
  growByOdds,
  hitChance,
  hitOdds,
  hitsLabel,
  hitsToWin,
  meanDamage,
  oddsAt,
  pickChance,
  withAffinity,
  type LevelUpRule,
  type TemplateRow,
} from "./balance";

const RULE: LevelUpRule = { picks: 3, cases: ["atk", "def", "spd", "pp", "atk", "def", "spd"] };
const KNIGHT: TemplateRow = { level: 1, atk: 6, def: 7, spd: 5, ppStat: 4, maxHp: 18, maxPp: 10, luck: 128 };

describe("exact level-up odds", () => {
  it("weighs the cases of 32768 and adds the picks by the binomial law", () => {
    expect(pickChance(RULE, "atk")).toBeCloseTo((4682 + 4681) / 32768, 12);
    expect(pickChance(RULE, "pp")).toBeCloseTo(4681 / 32768, 12);
    expect(pickChance({ picks: 3, cases: [] }, "atk")).toBe(0);
    const p = 0.25;
    const odds = hitOdds(3, p);
    expect(odds.map((x) => +x.toFixed(12))).toEqual([27 / 64, 27 / 64, 9 / 64, 1 / 64].map((x) => +x.toFixed(12)));
    expect(odds.reduce((a, b) => a + b, 0)).toBeCloseTo(1, 12);
  });

  it("gives the Knight at level 2 ATK 8 (7–9), DEF 9 (8–10) and HP 27 (26–28)", () => {
    const rows = growByOdds(KNIGHT, RULE, 2);
    expect(rows.map((r) => r.level)).toEqual([1, 2]);
    expect(rows[0].atk).toMatchObject({ min: 6, max: 6, median: 6 });
    const two = rows[1];
    expect([two.atk.median, two.atk.p10, two.atk.p90]).toEqual([8, 7, 9]);
    expect([two.def.median, two.def.p10, two.def.p90]).toEqual([9, 8, 10]);
    expect([two.maxHp.median, two.maxHp.p10, two.maxHp.p90]).toEqual([27, 26, 28]);
    expect([two.maxHp.min, two.maxHp.max]).toEqual([26, 29]);
  });

  it("extends the kept rows and agrees with a level-by-level walk of every roll", () => {
    const rule: LevelUpRule = { picks: 1, cases: ["atk", "def"] };
    const row: TemplateRow = { level: 2, atk: 3, def: 4, spd: 2, ppStat: 3, maxHp: 10, maxPp: 5, luck: 0 };
    expect(growByOdds(row, rule, 3)).toHaveLength(2);
    const rows = growByOdds(row, rule, 5);
    expect(rows).toHaveLength(4);
    // Every sequence of picks, each 1/2, replayed by hand.
    const hp = new Map<number, number>();
    const walk = (level: number, def: number, maxHp: number, chance: number) => {
      if (level === 5) {
        hp.set(maxHp, (hp.get(maxHp) ?? 0) + chance);
        return;
      }
      const t = level + 1;
      for (const picked of [0, 1]) {
        const d = def + picked + 1;
        walk(t, d, maxHp + Math.trunc((Math.trunc(d / (t - 1)) * t) / 2), chance / 2);
      }
    };
    walk(2, 4, 10, 1);
    const mean = [...hp].reduce((s, [v, q]) => s + v * q, 0);
    expect(rows[3].maxHp.mean).toBeCloseTo(mean, 9);
    expect(rows[3].maxHp.min).toBe(Math.min(...hp.keys()));
    expect(rows[3].maxHp.max).toBe(Math.max(...hp.keys()));
    expect(oddsAt(row, rule, 1).level).toBe(2); // below the template: its own row
    expect(oddsAt(row, rule, 4).level).toBe(4);
  });
});

describe("battle formulas", () => {
  it("damage ranges, critical ranges and the mean", () => {
    expect(damageRange(16, 2)).toEqual({ low: 19, high: 24 });
    expect(damageRange(12, 17)).toEqual({ low: 9, high: 13 });
    expect(damageRange(12, 17, true)).toEqual({ low: 13, high: 16 });
    expect(damageRange(1, 400)).toEqual({ low: 1, high: 1 });
    expect(meanDamage(12, 17).toFixed(1)).toBe("10.8");
    // The Knight (16) against defense 12: 15–20, crit 20–24.
    expect([damageRange(16, 12), damageRange(16, 12, true)]).toEqual([
      { low: 15, high: 20 },
      { low: 20, high: 24 },
    ]);
    // Weights 60 and 40 (40 and 60 at half HP) on attacks of 12 and 13 against 17.
    expect((0.6 * meanDamage(12, 17) + 0.4 * meanDamage(13, 17)).toFixed(1)).toBe("11.3");
    expect((0.4 * meanDamage(12, 17) + 0.6 * meanDamage(13, 17)).toFixed(1)).toBe("11.6");
  });

  it("affinity, hits to win and hit chances", () => {
    const phys = (n: number) => n << 24;
    expect([0, 1, 2, 3, 4, 5].map((n) => withAffinity(10, phys(n)))).toEqual([10, 12, 8, 0, -10, 10]);
    expect(withAffinity(1, phys(2))).toBe(1);
    expect(hitsToWin(18, 9, 13)).toBe("2");
    expect(hitsToWin(20, 15, 20)).toBe("1–2");
    expect(hitsToWin(20, 0, 20)).toBe("1+");
    expect(hitsToWin(20, 0, 0)).toBe("never");
    expect(hitsToWin(20, -5, -3)).toBe("never");
    expect([hitChance(5, 2), hitChance(2, 5)]).toEqual([255, 255]);
    expect([hitChance(40, 2), hitChance(2, 40)]).toEqual([256, 248]);
    expect(hitChance(0, 2000)).toBe(0);
  });

  it.each([
    // hp, low, high, crit high → low part, spread, critical extra (percent of hp)
    ["a blow inside the HP", 20, 15, 20, 24, [75, 25, 20]],
    ["a critical range below the high end adds nothing", 40, 10, 20, 18, [25, 25, 0]],
    ["each part is kept within 0 to 100", 10, 30, 50, 70, [100, 100, 100]],
    ["an absorbed blow draws nothing", 20, -20, -15, -10, [0, 25, 25]],
    ["no HP draws nothing", 0, 5, 9, 12, [0, 0, 0]],
  ])("damage bar: %s", (_, hp, low, high, crit, want) => {
    expect(damageBar(hp as number, low as number, high as number, crit as number)).toEqual(want);
  });

  it("hits text: a count gets hit or hits, words stay", () => {
    expect(["1", "2", "1–2", "2+", "never", "no damage"].map(hitsLabel)).toEqual(["1 hit", "2 hits", "1–2 hits", "2+ hits", "never", "no damage"]);
  });

  it("drop chances over the 256 rolls", () => {
    expect(dropChances(128, { dropA: 0, chanceA: 0, dropB: 4, chanceB: 20 })).toEqual({ a: 0, b: 20 / 256 });
    expect(((100 * 20) / 256).toFixed(1)).toBe("7.8");
    expect(dropChances(128, { dropA: 3, chanceA: 20, dropB: 4, chanceB: 20 })).toEqual({ a: 20 / 256, b: 0 });
    expect(dropChances(128, { dropA: 3, chanceA: 255, dropB: 4, chanceB: 255 })).toEqual({ a: 1, b: 0 });
    // Luck above 128 shrinks the rolls, so more of them fall below the chance.
    expect(dropChances(228, { dropA: 3, chanceA: 20, dropB: 0, chanceB: 0 }).a).toBeGreaterThan(20 / 256);
    expect(dropChances(28, { dropA: 3, chanceA: 20, dropB: 0, chanceB: 0 }).a).toBeGreaterThan(0);
  });
});
