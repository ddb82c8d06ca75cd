import { describe, expect, it } from "vitest";
import { derivedStats, expAtLevel, unclampedMaxHp, type EnemyStatFields } from "./enemyStats";

const PLAIN: EnemyStatFields = { hpBase: 0, spd: 0, atk: 0, def: 0, stat: 0, exp: 0, gold: 0 };

describe("an enemy's derived stats", () => {
  it("at level 2 with no bonuses", () => {
    expect(derivedStats(PLAIN, 2)).toEqual({
      maxHp: 20,
      attack: 11,
      defense: 13,
      speed: 2,
      status: 10,
      exp: [3, 10],
      gold: [4, 15],
    });
  });

  it("levels below 1 count as 1; bonuses add and the ranges stay above their floors", () => {
    expect(derivedStats(PLAIN, 0)).toEqual(derivedStats(PLAIN, 1));
    expect(derivedStats(PLAIN, 1).maxHp).toBe(10);
    const bonus = derivedStats({ hpBase: 5, spd: -1, atk: 2, def: 3, stat: 4, exp: -100, gold: -100 }, 2);
    expect(bonus).toMatchObject({ maxHp: 25, attack: 13, defense: 16, speed: 1, status: 14, exp: [0, 0], gold: [1, 1] });
  });

  it("switches the HP formula at level 1291 and keeps HP within 32767", () => {
    const first = (n: number) => Math.trunc(Math.trunc(n ** 3 / (n - 1)) / 2) + 16;
    const second = (n: number) => Math.trunc((Math.trunc(n ** 2 / (n - 1)) * n) / 2) + 16;
    expect(unclampedMaxHp(1290, 0)).toBe(first(1290));
    expect(unclampedMaxHp(1291, 0)).toBe(second(1291));
    expect(derivedStats(PLAIN, 1291).maxHp).toBe(32767);
    expect(derivedStats({ ...PLAIN, hpBase: -100 }, 1).maxHp).toBe(1);
  });

  it("the EXP table grows by a quarter of its step and stops at level 999", () => {
    expect([expAtLevel(0), expAtLevel(1), expAtLevel(2), expAtLevel(3)]).toEqual([0, 15, 33, 55]);
    expect(expAtLevel(1500)).toBe(expAtLevel(999));
  });
});
