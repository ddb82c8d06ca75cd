import { useEffect, useMemo, useState } from "react";
import { DataList, type ListColumn } from "../components/DataList";
import { NumberField, StatDisplay, TextField } from "../components/Fields";
import { Button } from "../components/ui";
import { BalancePanel } from "./GameDataBalance";
import { RawProfile } from "./GameDataRaw";
import { derivedStats, type DerivedStats } from "../logic/enemyStats";
import { plainAscii } from "../logic/fieldText";
import { arenaLabel, dropItem, seqScriptLine, trimmedSeq, unknownBytesLine, type EnemyEdits, type EnemyField, type EnemyFields, type EnemyProfile, type Tables } from "../logic/gameData";
import { hex } from "../logic/hexText";

export const ELEMENTS = ["Fire", "Water", "Earth", "Wind", "Light", "Dark", "Phys", "Special"];
export const AFFINITY = ["normal", "weak", "resist", "immune", "absorb", "reflect"];
const STATUSES: [number, string][] = [
  [0, "Poison"],
  [1, "Confuse"],
  [2, "Paralyze"],
  [3, "Terrify"],
  [4, "Sleep"],
  [5, "Freeze"],
  [7, "Death"],
];
const HIT_MODES = ["roll", "sure", "no dmg"];
const TARGET_MODES = ["one", "party", "0x87", "self", "0x81"];

/** The nibble of element i in an affinity word. */
export const affinityOf = (aff: number, i: number) => ((aff >>> 0) >>> (4 * i)) & 15;
/** The word with element i's nibble cycled to the next of the six kinds. */
export function cycledAffinity(aff: number, i: number): number {
  const next = (affinityOf(aff, i) + 1) % 6;
  return (((aff >>> 0) & ~(15 << (4 * i))) | (next << (4 * i))) >>> 0;
}

/** Bestiary filter: name, id, "enemy/{id}", or "prototype" for prototypes. */
export function enemyMatches(e: EnemyProfile, filter: string): boolean {
  const f = filter.trim().toLowerCase();
  if (f === "") return true;
  return e.name.toLowerCase().includes(f) || String(e.id) === f || `enemy/${e.id}`.includes(f) || (e.proto && "prototype".includes(f));
}

const range = (r: [number, number]) => `${r[0]}–${r[1]}`;
function statTexts(d: DerivedStats): Record<string, string> {
  return {
    "Max HP": String(d.maxHp),
    Attack: String(d.attack),
    Defense: String(d.defense),
    Speed: String(d.speed),
    Status: String(d.status),
    EXP: range(d.exp),
    Gold: range(d.gold),
  };
}

const FIELD_RANGE: Record<string, [number, number]> = {
  size: [0, 65535],
  height: [0, 65535],
  depth: [0, 65535],
  width: [0, 65535],
  level: [1, 32767],
  dropA: [0, 205],
  dropB: [0, 205],
  chanceA: [0, 255],
  chanceB: [0, 255],
};
const rangeOf = (f: string): [number, number] => FIELD_RANGE[f] ?? [-32768, 32767];

export function EnemiesTab({
  tables,
  enemy,
  onSelect,
  form,
  retail,
  setField,
  revert,
  edits,
  readOnly,
  knightLevel,
  raw,
}: {
  tables: Tables;
  enemy: EnemyProfile;
  onSelect: (id: number) => void;
  form: EnemyFields;
  retail: EnemyFields;
  setField: (field: EnemyField, value: string | number, typing?: boolean) => void;
  revert: () => void;
  edits: EnemyEdits;
  readOnly: boolean;
  knightLevel: number;
  /** The retail profile, shown as raw bytes instead of the form when set. */
  raw?: { retailEnemy: EnemyProfile } | null;
}) {
  const [filter, setFilter] = useState("");
  const rows = useMemo(() => tables.enemies.filter((e) => enemyMatches(e, filter)), [tables.enemies, filter]);
  const levelOf = (e: EnemyProfile) => edits.get(e.id)?.level ?? e.level;
  const columns: ListColumn<EnemyProfile>[] = [
    { id: "id", label: "ID", width: 44, sortKey: (e) => e.id, cell: (e) => <span className="mono">{e.id}</span> },
    {
      id: "name",
      label: "NAME",
      width: 136,
      sortKey: (e) => (e.proto ? "" : e.name),
      cell: (e) => (
        <>
          {e.proto ? <i className="muted">prototype</i> : e.name}
          {edits.has(e.id) && <span className="edited-dot gd-inline-dot" aria-label="edited" />}
        </>
      ),
    },
    { id: "lv", label: "LV", width: 40, sortKey: levelOf, cell: (e) => <span className="mono">{levelOf(e)}</span> },
    {
      id: "arena",
      label: "ARENA",
      width: 70,
      sortKey: (e) => arenaLabel(e.mask),
      cell: (e) => <span className={arenaLabel(e.mask) === "any" ? "gd-chip muted" : "gd-chip"}>{arenaLabel(e.mask)}</span>,
    },
  ];
  const edited = Object.keys(edits.get(enemy.id) ?? {}).length;
  const off = readOnly || enemy.proto;
  const num = (field: EnemyField, label: string, signed = false) => {
    const [min, max] = rangeOf(field);
    return (
      <NumberField
        key={field}
        label={label}
        value={form[field] as number}
        retail={retail[field] as number}
        min={min}
        max={max}
        signed={signed}
        disabled={off}
        onChange={(v, typing) => setField(field, v, typing)}
      />
    );
  };

  return (
    <div className="gd-enemies">
      <section className="gd-list" aria-label="Bestiary">
        <div className="gd-filter">
          <input
            className="field-input"
            placeholder={`Filter ${tables.enemies.length} enemies`}
            aria-label="Filter enemies"
            value={filter}
            onChange={(e) => setFilter(e.target.value)}
          />
          {filter.trim() && <span className="muted">{rows.length}</span>}
        </div>
        <DataList
          id="data.enemies"
          label="Enemies"
          columns={columns}
          rows={rows}
          rowKey={(e) => String(e.id)}
          selected={String(enemy.id)}
          onSelect={(e) => onSelect(e.id)}
          empty={`No enemy matches “${filter.trim()}”.`}
        />
      </section>
      {/* The profile and the calculator: beside each other on a wide page, one scroll under each other on a narrower one. */}
      <div className="gd-middle">
      {raw ? (
        <RawProfile tables={tables} enemy={enemy} form={form} retailEnemy={raw.retailEnemy} retail={retail} edits={edits.get(enemy.id)} />
      ) : (
      <section className="gd-form" aria-label="Enemy profile">
        <div className="gd-form-head">
          <h2>{form.name || "unnamed prototype"}</h2>
          <span className="gd-chip mono">enemy/{enemy.id}</span>
          <span className="gd-chip mono">ENEMY{String(enemy.file).padStart(3, "0")}.BIN</span>
          <span className="gd-chip">{sizeText(enemy.size)}</span>
          {enemy.proto && <span className="gd-chip">prototype</span>}
          {edited > 0 && !readOnly && (
            <span className="gd-edited">
              {edited} field{edited === 1 ? "" : "s"} edited <Button onClick={revert}>Revert</Button>
            </span>
          )}
        </div>
        <p className="muted gd-line">
          Species {enemy.id}
          {homeSummary(enemy)} · 0x398-byte profile at file 0x{hex(enemy.profOfs, 5)}
        </p>
        {enemy.proto && (
          <p className="gd-warning" role="note">
            Prototype file: the name is 21 bytes and every later field sits one byte later. Shown re-aligned and read-only until “Repair” rewrites it without the extra byte.
          </p>
        )}
        <h3>Identity</h3>
        <div className="gd-grid">
          <TextField
            label="Name · char[20] at +0x02"
            value={form.name}
            retail={retail.name}
            room={enemy.proto ? 20 : 19}
            disabled={off}
            onChange={(v) => setField("name", plainAscii(v))}
          />
          <NumberField label="Species" value={enemy.id} min={0} max={65535} readOnly />
          {num("size", "Size")}
          {num("height", "Height")}
          {num("depth", "Depth")}
          {num("width", "Width")}
        </div>
        <p className="muted gd-line mono">{unknownBytesLine(enemy)}</p>
        <h3>Stats</h3>
        <div className="gd-grid">
          {num("level", "Level")}
          {num("hpBase", "HP base")}
          {num("spd", "Speed", true)}
          {num("atk", "Attack", true)}
          {num("def", "Defense", true)}
          {num("stat", "Status", true)}
          <label className="field gd-check">
            <span className="field-label">Target lowest HP</span>
            <input type="checkbox" role="switch" checked={(form.ai & 1) === 1} disabled={off} onChange={(e) => setField("ai", (form.ai & ~1) | (e.target.checked ? 1 : 0))} />
          </label>
        </div>
        <Derived form={form} retail={retail} />
        <h3>Element affinity · status immunity</h3>
        <p className="muted gd-line mono">
          +0x34 0x{hex(form.aff, 8)} · +0x38 0x{hex(form.imm, 4)}
        </p>
        <div className="gd-elements">
          {ELEMENTS.map((name, i) => {
            const v = affinityOf(form.aff, i);
            return (
              <button
                key={name}
                type="button"
                className="gd-element"
                disabled={off}
                title="Click to cycle normal → weak → resist → immune → absorb → reflect"
                onClick={() => setField("aff", cycledAffinity(form.aff, i))}
              >
                <span>{name}</span>
                {v !== affinityOf(retail.aff, i) && <span className="edited-dot" aria-label="edited" />}
                <span className="muted">{AFFINITY[v] ?? `0x${v.toString(16)}`}</span>
              </button>
            );
          })}
        </div>
        <div className="gd-statuses">
          {STATUSES.map(([bit, name]) => (
            <label key={name} className="gd-check-inline">
              <input type="checkbox" checked={((form.imm >>> bit) & 1) === 1} disabled={off} onChange={() => setField("imm", form.imm ^ (1 << bit))} />
              {name}
            </label>
          ))}
        </div>
        <Attacks enemy={enemy} />
        <h3>Drops</h3>
        <p className="muted gd-line">
          Drop codes go through the drop remap of ovr/4 at 0x801FDAFC · gold {signedText(form.gold)} · EXP {signedText(form.exp)}
        </p>
        <div className="gd-grid">
          {num("gold", "Gold", true)}
          {num("exp", "EXP", true)}
        </div>
        {(["A", "B"] as const).map((slot) => {
          const code = form[`drop${slot}`];
          const item = dropItem(tables, code);
          return (
            <div key={slot} className="gd-drop">
              <span className="gd-drop-title">
                Slot {slot} <span className="muted mono">{slot === "A" ? "+0x40 · +0x43" : "+0x3E · +0x42"}</span>
              </span>
              {num(`drop${slot}`, "Drop code")}
              <span>
                {item ? (
                  <>
                    {item.name} <span className="muted">item #{item.id}</span>
                    {code !== retail[`drop${slot}`] && <span className="edited-dot gd-inline-dot" aria-label="edited" />}
                  </>
                ) : (
                  <span className="muted">No item{slot === "A" ? " · rolled first" : ""}</span>
                )}
              </span>
              {item ? num(`chance${slot}`, "Chance / 256") : <span className="muted">{form[`chance${slot}`]} / 256</span>}
            </div>
          );
        })}
        <SeqScripts enemy={enemy} />
      </section>
      )}
      <BalancePanel tables={tables} enemy={enemy} form={form} retail={retail} initialLevel={knightLevel} />
      </div>
    </div>
  );
}

const signedText = (n: number) => (n >= 0 ? `+${n}` : String(n));

function sizeText(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${Math.round(bytes / 1024)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

/** " · zones 1 2 · battle 0x103 · arena bf/4", or " · no zone or battle stages it". */
export function homeSummary(e: EnemyProfile): string {
  if (!e.homes) return "";
  const zones = e.homes.filter((h) => h.area < 256).map((h) => String(h.area));
  const battles = e.homes.filter((h) => h.area >= 256).map((h) => `0x${h.area.toString(16).toUpperCase()}`);
  const arenas = [...new Set(e.homes.map((h) => h.arena))].map((a) => `bf/${a}`);
  if (!zones.length && !battles.length) return " · no zone or battle stages it";
  const part = (word: string, list: string[], most: number) =>
    list.length ? `${word}${list.length > 1 ? "s" : ""} ${list.slice(0, most).join(" ")}${list.length > most ? ` +${list.length - most}` : ""}` : null;
  return ` · ${[part("zone", zones, 5), part("battle", battles, 3), part("arena", arenas, 3)].filter(Boolean).join(" · ")}`;
}

function Derived({ form, retail }: { form: EnemyFields; retail: EnemyFields }) {
  const top = Math.max(99, form.level);
  const [level, setLevel] = useState(form.level);
  useEffect(() => setLevel(form.level), [form.level]);
  const now = statTexts(derivedStats(form, level));
  const before = statTexts(derivedStats(retail, level));
  return (
    <div className="gd-derived">
      <label className="gd-derived-level">
        <span className="field-label">Derived at level {level}</span>
        <input type="range" min={1} max={top} value={Math.min(level, top)} aria-label="Derived at level" onChange={(e) => setLevel(Number(e.target.value))} />
        <span className="muted">1–{top}</span>
      </label>
      <div className="gd-stats">
        {Object.keys(now).map((k) => (
          <StatDisplay key={k} label={k} value={now[k]} retail={before[k]} />
        ))}
      </div>
    </div>
  );
}

/** Runs of slot numbers: "2–4, 6". */
function runs(numbers: number[]): string {
  const out: string[] = [];
  for (let i = 0; i < numbers.length; ) {
    let j = i;
    while (j + 1 < numbers.length && numbers[j + 1] === numbers[j] + 1) j++;
    out.push(i === j ? String(numbers[i]) : `${numbers[i]}–${numbers[j]}`);
    i = j + 1;
  }
  return out.join(", ");
}

function Attacks({ enemy }: { enemy: EnemyProfile }) {
  const slots = enemy.atk.map((a, i) => ({ i, a }));
  const used = slots.filter(({ a }) => Number(a[0]) !== 0);
  const empty = slots.filter(({ a }) => Number(a[0]) === 0).map(({ i }) => i);
  const sumW = enemy.w.reduce((s, v) => s + v, 0);
  const sumWl = enemy.wl.reduce((s, v) => s + v, 0);
  const bar = (v: number, sum: number) => (
    <span className="gd-bar" title={`${v} of ${sum}`}>
      <span style={{ width: `${sum ? (100 * v) / sum : 0}%` }} />
      <span className="mono">{v}</span>
    </span>
  );
  return (
    <>
      <h3>Attacks · 6 slots</h3>
      <p className="muted gd-line">32 B each at +0x44 · weights at +0x104</p>
      <table className="gd-attacks">
        <thead>
          <tr>
            {["#", "NAME", "EFFECT", "ELEM", "POWER", "HIT · TGT", "WEIGHT", "≤ ½ HP"].map((h) => (
              <th key={h}>{h}</th>
            ))}
          </tr>
        </thead>
        <tbody>
          {used.map(({ i, a }) => (
            <tr key={i}>
              <td className="mono">{i}</td>
              <td>{String(a[1] ?? "")}</td>
              <td className="mono">{String(a[0])}</td>
              <td>{ELEMENTS[Number(a[5])] ?? String(a[5])}</td>
              <td className="mono">+{String(a[4])}</td>
              <td>
                {HIT_MODES[Number(a[2])] ?? String(a[2])} · {TARGET_MODES[Number(a[3])] ?? String(a[3])}
              </td>
              <td>{bar(enemy.w[i] ?? 0, sumW)}</td>
              <td>{bar(enemy.wl[i] ?? 0, sumWl)}</td>
            </tr>
          ))}
        </tbody>
      </table>
      {empty.length > 0 && (
        <p className="muted gd-line">
          + Slot{empty.length > 1 ? "s" : ""} {runs(empty)} empty · effect 0 · weight 0 · scripts repeat slot 0
        </p>
      )}
    </>
  );
}

/** The profile's sequence and script offsets, read-only, behind a closed disclosure. */
function SeqScripts({ enemy }: { enemy: EnemyProfile }) {
  const [open, setOpen] = useState(false);
  const seq = enemy.seq ?? [];
  const scr = enemy.scr ?? [];
  return (
    <details className="gd-seq" open={open} onToggle={(e) => setOpen(e.currentTarget.open)}>
      <summary>
        <span className="gd-seq-title">Sequences &amp; scripts</span>
        {!open && <span className="muted mono"> {seqScriptLine(seq, scr)}</span>}
      </summary>
      <p className="mono gd-line">
        +0x11C seqOfs[12] <span className="muted">{seq.join(" ")}</span>
      </p>
      <p className="mono gd-line">
        +0x134 scriptOfs[6] <span className="muted">{scr.join(" ")}</span>
      </p>
      <p className="muted gd-line">Offsets are relative to +0x140 · {trimmedSeq(seq).length} sequences · read-only in v1</p>
    </details>
  );
}
