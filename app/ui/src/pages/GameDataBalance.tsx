import { useState } from "react";
import { StatDisplay } from "../components/Fields";
import { damageBar, damageRange, dropChances, hitChance, hitsLabel, hitsToWin, meanDamage, oddsAt, withAffinity, type DamageRange } from "../logic/balance";
import { derivedStats } from "../logic/enemyStats";
import { balanceChecks, dropItem, itemById, type EnemyFields, type EnemyProfile, type Tables } from "../logic/gameData";

const KNIGHT_LEVELS = [1, 2, 3, 4, 5, 6, 8, 10, 12, 15, 20, 25, 30, 40, 50];
const LOADOUTS: [string, number, number][] = [
  ["none", 0, 0],
  ["19-73", 19, 73],
  ["20-74", 20, 74],
  ["56-110", 56, 110],
  ["21-75", 21, 75],
  ["22-76", 22, 76],
  ["23-77", 23, 77],
  ["38-92", 38, 92],
];

function loadoutLabel(t: Tables, sword: number, armor: number): string {
  if (sword === 0 && armor === 0) return "Unequipped";
  return [sword, armor].map((id) => itemById(t, id)?.name || String(id)).join(" · ");
}

/** The Knight at a level with a loadout: medians of the exact level-up odds plus the equipment. */
function knightAt(t: Tables, level: number, sword: number, armor: number) {
  const template = t.growth.templates[0];
  const row = oddsAt({ ...template, level: Math.max(1, template.level) }, t.growth.levelUp, Math.max(level, template.level));
  const gear = [sword, armor].filter((id) => id !== 0).map((id) => itemById(t, id)).filter((r) => r !== undefined);
  const bonus = (stat: number) => gear.reduce((s, r) => s + (r!.stat === stat ? r!.val : 0) + (r!.stat2 === stat ? r!.val2 : 0), 0);
  return {
    row,
    hp: row.maxHp.median,
    atk: row.atk.median,
    atkGear: gear.reduce((s, r) => s + (r!.stat === 1 ? r!.val : 0), 0),
    def: row.def.median,
    defGear: bonus(2),
    spd: Math.max(0, row.spd.median + bonus(5)),
    luck: template.luck,
    spread: level > template.level,
  };
}

const rangeText = (low: number, high: number) => `${low}–${high}`;
const pct = (x: number) => `${(100 * x).toFixed(1)}%`;

export function BalancePanel({ tables, enemy, form, retail, initialLevel }: { tables: Tables; enemy: EnemyProfile; form: EnemyFields; retail: EnemyFields; initialLevel: number }) {
  const [level, setLevel] = useState(KNIGHT_LEVELS.includes(initialLevel) ? initialLevel : 1);
  const [loadout, setLoadout] = useState("19-73");
  const [, sword, armor] = LOADOUTS.find(([v]) => v === loadout) ?? LOADOUTS[1];
  if (!tables.growth.templates[0]) return null;
  const k = knightAt(tables, level, sword, armor);
  const A = k.atk + k.atkGear;
  const D = k.def + k.defGear;
  const foe = derivedStats(form, form.level);
  const foeRetail = derivedStats(retail, retail.level);
  const blow = damageRange(A, foe.defense);
  const crit = damageRange(A, foe.defense, true);
  const low = withAffinity(blow.low, form.aff);
  const high = withAffinity(blow.high, form.aff);
  const hits = hitsToWin(foe.maxHp, low, high);
  const rBlow = damageRange(A, foeRetail.defense);
  const retailHits = hitsToWin(foeRetail.maxHp, withAffinity(rBlow.low, retail.aff), withAffinity(rBlow.high, retail.aff));
  const sumW = enemy.w.reduce((s, v) => s + v, 0);
  const sumWl = enemy.wl.reduce((s, v) => s + v, 0);
  const slots = enemy.atk.map((a, i) => ({ i, a })).filter(({ a }) => Number(a[0]) !== 0);
  const avg = (weights: number[], sum: number) =>
    sum === 0 ? 0 : slots.reduce((s, { i, a }) => s + (Number(a[2]) === 2 ? 0 : (weights[i] / sum) * meanDamage(foe.attack + Number(a[4]), D)), 0);
  const knightHit = hitChance(k.spd, foe.speed);
  const foeHit = hitChance(foe.speed, k.spd);
  const drop = form.dropA !== 0 ? "A" : form.dropB !== 0 ? "B" : null;
  const chances = dropChances(k.luck, form);
  const retailChances = dropChances(k.luck, retail);
  const dropName = drop ? dropItem(tables, drop === "A" ? form.dropA : form.dropB)?.name : undefined;
  const chance = drop ? (drop === "A" ? chances.a : chances.b) : null;
  const retailChance = drop ? (drop === "A" ? retailChances.a : retailChances.b) : null;
  const name = form.name || "the prototype";
  return (
    <section className="gd-balance" aria-label="Balance calculator">
      <h3>Balance vs the Knight</h3>
      <div className="gd-grid">
        <label className="field">
          <span className="field-label">Knight level</span>
          <select className="field-input" aria-label="Knight level" value={level} onChange={(e) => setLevel(Number(e.target.value))}>
            {KNIGHT_LEVELS.map((l) => (
              <option key={l} value={l}>
                Level {l}
              </option>
            ))}
          </select>
        </label>
        <label className="field">
          <span className="field-label">Equipment</span>
          <select className="field-input" aria-label="Equipment" value={loadout} onChange={(e) => setLoadout(e.target.value)}>
            {LOADOUTS.map(([v, s, a]) => (
              <option key={v} value={v}>
                {loadoutLabel(tables, s, a)}
              </option>
            ))}
          </select>
        </label>
      </div>
      <div className="gd-stats">
        <StatDisplay label="Knight HP" value={String(k.hp)} />
        <StatDisplay label="Attack" value={k.atkGear ? `${k.atk} + ${k.atkGear}` : String(k.atk)} />
        <StatDisplay label="Defense" value={k.defGear ? `${k.def} + ${k.defGear}` : String(k.def)} />
        <StatDisplay label="Speed" value={String(k.spd)} />
        <StatDisplay label="Luck" value={String(k.luck)} />
      </div>
      {k.spread && (
        <p className="muted gd-line">
          Medians of the exact level-up odds · 10–90%: HP {k.row.maxHp.p10}–{k.row.maxHp.p90} · ATK {k.row.atk.p10}–{k.row.atk.p90} · DEF {k.row.def.p10}–{k.row.def.p90} · SPD {k.row.spd.p10}–
          {k.row.spd.p90}
        </p>
      )}
      <DamageRow
        title={`Knight hits ${name}`}
        hp={foe.maxHp}
        range={{ low, high }}
        crit={{ low: withAffinity(crit.low, form.aff), high: withAffinity(crit.high, form.aff) }}
        hits={hits}
        retail={retailHits !== hits || foeRetail.maxHp !== foe.maxHp ? retailHits : null}
      />
      {slots.map(({ i, a }) => {
        const share = sumW ? `${Math.round((100 * enemy.w[i]) / sumW)}% of turns` : null;
        const title = String(a[1]) || `slot ${i}`;
        if (Number(a[2]) === 2) return <DamageRow key={i} title={title} share={share} hp={k.hp} range={null} crit={null} hits="no damage" />;
        const r = damageRange(foe.attack + Number(a[4]), D);
        const c = damageRange(foe.attack + Number(a[4]), D, true);
        return <DamageRow key={i} title={title} share={share} hp={k.hp} range={r} crit={c} hits={hitsToWin(k.hp, r.low, r.high)} />;
      })}
      <div className="gd-damage">
        <strong>Avg per {form.name || "enemy"} turn</strong>
        <span className="mono">
          {avg(enemy.w, sumW).toFixed(1)} (½ HP {avg(enemy.wl, sumWl).toFixed(1)})
        </span>
      </div>
      <div className="gd-damage">
        <strong>Hit chance, both ways</strong>
        <span className="mono">{knightHit === foeHit ? `${knightHit} / 256` : `${knightHit} · ${foeHit} / 256`}</span>
      </div>
      <div className="gd-stats">
        <StatDisplay label="EXP" value={rangeText(foe.exp[0], foe.exp[1])} />
        <StatDisplay label="Gold" value={rangeText(foe.gold[0], foe.gold[1])} />
        <StatDisplay
          label={dropName ? `${dropName} drop` : "Drop"}
          value={chance === null ? "—" : retailChance !== null && pct(retailChance) !== pct(chance) ? `${pct(chance)} retail ${pct(retailChance)}` : pct(chance)}
        />
      </div>
      <h3>Checks</h3>
      <ul className="gd-checks">
        {balanceChecks(tables, enemy, form).map((c, i) => (
          <li key={i} className={`gd-check-${c.tone}`}>
            <span aria-hidden>{c.tone === "good" ? "✓" : c.tone === "warning" ? "▲" : "ℹ"}</span> {c.text}
          </li>
        ))}
      </ul>
      <p className="muted gd-line mono">dmg = atk·(121…150)/100 − (def/2)·20/30, min 1 · crit 1 in 30 adds atk·30</p>
    </section>
  );
}

/**
 * One blow: its title and share of turns, the range, a bar measured against
 * the HP (up to the low end, the spread, the extra of a critical hit), the
 * critical range and the hits to win, with the retail hits when they differ.
 */
function DamageRow({
  title,
  share = null,
  hp,
  range,
  crit,
  hits,
  retail = null,
}: {
  title: string;
  share?: string | null;
  hp: number;
  range: DamageRange | null;
  crit: DamageRange | null;
  hits: string;
  retail?: string | null;
}) {
  const [low, spread, extra] = range && crit ? damageBar(hp, range.low, range.high, crit.high) : [0, 0, 0];
  return (
    <div className="gd-damage" role="group" aria-label={title}>
      <div className="gd-damage-head">
        <strong>{title}</strong>
        {share && <span className="muted">{share}</span>}
        <span className="mono gd-damage-range">{range ? rangeText(range.low, range.high) : "—"}</span>
      </div>
      <div className="gd-damage-bar" aria-hidden>
        <span className="gd-bar-low" style={{ width: `${low}%` }} />
        <span className="gd-bar-spread" style={{ width: `${spread}%` }} />
        <span className="gd-bar-crit" style={{ width: `${extra}%` }} />
      </div>
      <div className="mono gd-damage-line">
        {range && crit ? `crit ${rangeText(crit.low, crit.high)} · of ${hp} HP` : `support move · of ${hp} HP`} · {hitsLabel(hits)}
        {retail !== null && <span className="muted"> · retail {retail}</span>}
      </div>
    </div>
  );
}
