import { useEffect, useMemo, useState } from "react";
import { DataList, type ListColumn } from "../components/DataList";
import { NumberField, TextField } from "../components/Fields";
import { Button } from "../components/ui";
import { growByOdds, type OddsRow, type Spread } from "../logic/balance";
import { FIRST_LEVELS, LEVELS_PER_FRAME, listedLevels, ruleText, templateFields, withCommas, type TemplateFields } from "../logic/gameData";
import { hex } from "../logic/hexText";
import { Refused, type TabContext } from "./GameDataTab";

const TEMPLATE_TABLE = 0x801b552c;
interface GrowthRow {
  level: number;
  reach: number;
  next: number;
  odds: OddsRow | null;
}

/** A stat's median, with its 10–90% range under it when the odds spread. */
function SpreadCell({ spread }: { spread: Spread }) {
  return (
    <span className="mono gd-spread">
      <span>{spread.median}</span>
      {spread.p10 !== spread.p90 && <span className="muted">{`${spread.p10}–${spread.p90}`}</span>}
    </span>
  );
}

export function GrowthTab({ ctx }: { ctx: TabContext }) {
  const { view, readOnly, handle, query } = ctx;
  const [who, setWho] = useState(query.get("who") === "baby" ? 1 : 0);
  const growth = view.growth;
  const h = handle(`template:${who}`);
  const row = (h.value?.fields as TemplateFields | undefined) ?? growth.templates[who];
  const before = h.retail?.fields as TemplateFields | undefined;
  const rule = growth.levelUp;

  // The odds are worked out over frames: up to level 50 first, then five levels a frame.
  const [worked, setWorked] = useState(FIRST_LEVELS);
  const basis = JSON.stringify([row, rule]);
  useEffect(() => {
    setWorked(FIRST_LEVELS);
    let top = FIRST_LEVELS;
    let frame = 0;
    const step = () => {
      top = Math.min(99, top + LEVELS_PER_FRAME);
      setWorked(top);
      if (top < 99) frame = requestAnimationFrame(step);
    };
    frame = requestAnimationFrame(step);
    return () => cancelAnimationFrame(frame);
  }, [basis]);
  const rows: GrowthRow[] = useMemo(() => {
    const t = { ...row, level: Math.max(1, row.level) };
    const odds = growByOdds(t, rule, Math.min(worked, 99));
    const start = Math.max(1, row.level);
    return listedLevels(start).map((level) => {
      const reach = level <= 1 ? 0 : (growth.exp[level - 2] ?? 0);
      return { level, reach, next: (growth.exp[level - 1] ?? 0) - reach, odds: level <= worked ? (odds[level - start] ?? null) : null };
    });
  }, [basis, worked, growth.exp]); // eslint-disable-line react-hooks/exhaustive-deps

  // A median over its range, wide enough for "693–1128" (HP runs to four digits).
  const stat = (id: string, label: string, pickSpread: (o: OddsRow) => Spread, width = 62): ListColumn<GrowthRow> => ({
    id,
    label,
    width,
    sortKey: (r) => (r.odds ? pickSpread(r.odds).median : null),
    cell: (r) => (r.odds ? <SpreadCell spread={pickSpread(r.odds)} /> : <span className="mono">…</span>),
  });
  const columns: ListColumn<GrowthRow>[] = [
    { id: "level", label: "Level", width: 44, sortKey: (r) => r.level, cell: (r) => <span className="mono">{r.level}</span> },
    { id: "reach", label: "EXP to reach", width: 84, drop: 2, sortKey: (r) => r.reach, cell: (r) => <span className="mono">{withCommas(r.reach)}</span> },
    { id: "next", label: "To next", width: 64, drop: 1, sortKey: (r) => r.next, cell: (r) => <span className="mono">{withCommas(r.next)}</span> },
    stat("hp", "Max HP", (o) => o.maxHp, 70),
    stat("pp", "Max PP", (o) => o.maxPp),
    stat("atk", "ATK", (o) => o.atk),
    stat("def", "DEF", (o) => o.def),
    stat("spd", "SPD", (o) => o.spd),
  ];
  const names = growth.templates.map((t, i) => t.name || (i === 0 ? "Knight" : "Baby"));
  const setField = <K extends keyof TemplateFields>(k: K, v: TemplateFields[K], typing = false) =>
    h.set({ table: "template", index: who, fields: { ...templateFields(row), [k]: v } }, typing);
  const num = (k: keyof TemplateFields, label: string, min: number, max: number) => (
    <NumberField
      label={label}
      value={row[k] as number}
      retail={before?.[k] as number | undefined}
      min={min}
      max={max}
      disabled={readOnly}
      onChange={(v, typing) => setField(k, v as never, typing)}
    />
  );

  return (
    <div className="gd-split gd-split-wide">
      <section className="gd-list" aria-label="Party growth">
        <p className="muted gd-line">
          The base templates come from the EXE at 0x{hex(TEMPLATE_TABLE, 8)}; the EXP curve and the level-up rule are the game's code: EXP step {growth.expStep}
          {growth.expVerified ? ", read from the EXE" : ", assumed"}; {ruleText(rule)}
          {rule.verified ? ", read from the EXE" : ", assumed"}. Stats are the median with the 10–90% range of the exact odds.
        </p>
        <div className="gd-filter">
          <div className="tabs" role="tablist" aria-label="Party member">
            {names.map((n, i) => (
              <button key={i} type="button" role="tab" className="tab" aria-selected={i === who} onClick={() => setWho(i)}>
                {n}
              </button>
            ))}
          </div>
          <span className="muted mono">
            L{row.level}: HP {row.hp} · PP {row.pp} · ATK {row.atk} · DEF {row.def} · SPD {row.spd} · PP stat {row.ppStat} · luck {row.luck}
          </span>
        </div>
        <DataList id="data.growth" label="Growth by level" columns={columns} rowHeight={36} rows={rows} rowKey={(r) => String(r.level)} selected={null} onSelect={() => undefined} />
      </section>
      <section className="gd-inspector" aria-label="Template">
        <div className="gd-form-head">
          <h2>{row.name || (who === 0 ? "Knight" : "Baby")}</h2>
          <span className="gd-chip mono">template {who}</span>
          {h.edited && !readOnly && (
            <span className="gd-edited">
              <span className="edited-dot" aria-label="edited" /> <Button onClick={h.revert}>Revert</Button>
            </span>
          )}
        </div>
        <p className="muted gd-line">
          Row at 0x{hex(TEMPLATE_TABLE + who * 0x28, 8)} in the EXE; the game copies it when a new game starts.
        </p>
        {h.refused && <Refused message={h.refused} onRevert={h.discard} />}
        <h3>Identity</h3>
        <div className="gd-grid">
          <TextField label="Name · char[12]" value={row.name} retail={before?.name} room={11} disabled={readOnly} onChange={(v) => setField("name", v)} />
          {num("level", "Level", 1, 99)}
        </div>
        {(row.level < 1 || row.level > 99) && (
          <p className="muted gd-line" role="note">
            Level {row.level} is outside 1–99: the game grows a member from its level, so set it to a level from 1 to 99. The other fields save as they are.
          </p>
        )}
        <h3>Health</h3>
        <div className="gd-grid">
          {num("hp", "HP", 0, 65535)}
          {num("maxHp", "Max HP", 0, 65535)}
          {num("pp", "PP", 0, 65535)}
          {num("maxPp", "Max PP", 0, 65535)}
        </div>
        <h3>Stats</h3>
        <div className="gd-grid">
          {num("atk", "ATK", 0, 65535)}
          {num("def", "DEF", 0, 65535)}
          {num("spd", "SPD", 0, 65535)}
          {num("ppStat", "PP stat", 0, 65535)}
          {num("luck", "Luck", 0, 255)}
          {num("element", "Element", 0, 255)}
          {num("exp", "EXP", -2147483648, 2147483647)}
          {num("affinity", "Affinity bits", 0, 4294967295)}
        </div>
        <p className="muted gd-line">Luck 128 is neutral drop luck. The table shows the growth these bases give.</p>
      </section>
    </div>
  );
}
