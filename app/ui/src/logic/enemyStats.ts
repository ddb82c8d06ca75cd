// An enemy's stats at a level, worked out from its profile's fields the way
// the game does: maximum HP, the battle stats, and the EXP and gold it gives.
// Every division rounds toward zero.

/** The profile fields the derived stats read. */
export interface EnemyStatFields {
  hpBase: number;
  spd: number;
  atk: number;
  def: number;
  stat: number;
  exp: number;
  gold: number;
}

export interface DerivedStats {
  maxHp: number;
  attack: number;
  defense: number;
  speed: number;
  status: number;
  exp: [number, number];
  gold: [number, number];
}

const div = (a: number, b: number) => Math.trunc(a / b);
const STAT_CAP = 32767;
const EXP_LEVELS = 999;

let expTable: number[] | null = null;

/** E(0) = 0, then steps of d from 15, d growing by a quarter (to 32767) each level; E above 999 is E(999). */
export function expAtLevel(k: number): number {
  if (!expTable) {
    expTable = [0];
    let d = 15;
    for (let i = 1; i <= EXP_LEVELS; i++) {
      expTable.push(expTable[i - 1] + d);
      d = Math.min(STAT_CAP, d + div(d, 4));
    }
  }
  return expTable[Math.min(EXP_LEVELS, Math.max(0, k))];
}

/** Maximum HP before it is kept within 1 to 32767; from level 1291 the game divides before it multiplies by n. */
export function unclampedMaxHp(n: number, hpBase: number): number {
  if (n < 2) return hpBase + 10;
  if (n <= 1290) return div(div(n * n * n, n - 1), 2) + hpBase + 16;
  return div(div(n * n, n - 1) * n, 2) + hpBase + 16;
}

/** The enemy at level L (a level below 1 counts as 1). */
export function derivedStats(f: EnemyStatFields, level: number): DerivedStats {
  const n = Math.max(1, level);
  const g = div(expAtLevel(n) - expAtLevel(n - 1), 6);
  const exp: [number, number] = [Math.max(0, g + f.exp), Math.max(0, g + 7 + f.exp)];
  return {
    maxHp: Math.min(STAT_CAP, Math.max(1, unclampedMaxHp(n, f.hpBase))),
    attack: div(n * 210, 100) + f.atk + 7,
    defense: div(n * 180, 100) + f.def + 10,
    speed: n + f.spd,
    status: div(n * 130, 100) + f.stat + 8,
    exp,
    gold: [Math.max(1, div(exp[0] * 3, 2) + f.gold), Math.max(1, div(exp[1] * 3, 2) + f.gold)],
  };
}
