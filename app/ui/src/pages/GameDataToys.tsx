import { useMemo, useState } from "react";
import { DataList, type ListColumn } from "../components/DataList";
import { NumberField, SearchSelect, TextField } from "../components/Fields";
import { Button } from "../components/ui";
import {
  routeRecord,
  editedKeys,
  TOY_CATEGORY,
  toyCategoryName,
  toyEffectLabel,
  TOY_EFFECTS,
  toyLines,
  toySortKey,
  withAttackPath,
  withKindHigh,
  type Edit,
  type Json,
  type Phase,
  type RosterRow,
  type ToyFile,
  type ToyLine,
} from "../logic/gameData";
import { hex } from "../logic/hexText";
import { Refused, StoryStrip, type RecordHandle, type TabContext } from "./GameDataTab";

const ROSTER = 0x801b69e0;
const UNUSED = "ダミー";
const TOY_KINDS: [number, string][] = [
  [0, "plain"], [16, "one-shot, leaves"], [32, "leaves after use"], [48, "advance"], [64, "loop next"],
  [80, "random record"], [96, "back to record 0"], [160, "count turns, leave"], [176, "count turns, advance"],
];

const withOption = (options: [number, string][], value: number) => {
  const out = options.map(([v, label]) => ({ value: v, label }));
  if (!out.some((o) => o.value === value)) out.push({ value, label: `0x${hex(value, 4)}` });
  return out;
};
const toyNumber = (file: ToyFile) => Number(file.asset.slice(file.asset.indexOf("/") + 1));

export function ToysTab({ ctx }: { ctx: TabContext }) {
  const { view, retail, wanted, handle, query } = ctx;
  const [selected, setSelected] = useState(() => routeRecord(query.get("toy"), 22));
  const roster = view.toys.roster as unknown as RosterRow[];
  const unlisted = view.toys.unlisted as unknown as ToyFile[];
  const lines = useMemo(() => toyLines(roster, unlisted), [roster, unlisted]);
  // Only when the toys change (a table asked again keeps its equal rows).
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const editedToys = useMemo(() => editedKeys("toy", view, retail, wanted), [view.toys, retail.toys, wanted]);
  const isEdited = (l: ToyLine) => l.row !== null && (editedToys.has(`toy:${l.row.row}`) || (l.file !== null && handle(`abilities:${toyNumber(l.file)}`).edited));
  const first = (l: ToyLine) => l.file?.phases[0];
  const by = (column: string) => (l: ToyLine) => toySortKey(l, column);
  const columns: ListColumn<ToyLine>[] = [
    { id: "row", label: "Row", width: 44, sortKey: by("row"), cell: (l) => <span className="mono">{l.row ? l.row.row : "—"}</span> },
    {
      id: "name",
      label: "Name",
      width: 120,
      sortKey: by("name"),
      cell: (l) => (
        <>
          {l.row ? l.row.name : l.file?.asset}
          {isEdited(l) && <span className="edited-dot gd-inline-dot" aria-label="edited" />}
        </>
      ),
    },
    { id: "pp", label: "PP", width: 44, drop: 5, sortKey: by("pp"), cell: (l) => <span className="mono">{l.row?.pp ?? ""}</span> },
    { id: "hp", label: "HP", width: 50, drop: 5, sortKey: by("hp"), cell: (l) => <span className="mono">{l.row?.maxHp ?? ""}</span> },
    { id: "category", label: "Category", width: 86, drop: 3, sortKey: by("category"), cell: (l) => (l.row ? toyCategoryName(l.row.category) : "unlisted") },
    { id: "ability", label: "Ability", width: 100, drop: 4, sortKey: by("ability"), cell: (l) => first(l)?.name || "—" },
    { id: "effect", label: "Effect", width: 110, drop: 2, sortKey: by("effect"), cell: (l) => (first(l) ? toyEffectLabel(first(l)!.effect) : "—") },
    { id: "desc", label: "Description", width: 160, drop: 1, sortKey: by("desc"), cell: (l) => (l.row ? l.row.desc || "—" : "No roster row; listed, not editable") },
  ];
  const line = lines.find((l) => l.sel === selected) ?? lines[0];
  return (
    <div className="gd-split">
      <section className="gd-list" aria-label="Quinder Toys">
        <p className="muted gd-line">
          The roster comes from the EXE at 0x{hex(ROSTER, 8)} (72 rows of 24 bytes), joined with each toy/n file's ability records (section 1, three records of 0x2C bytes).
        </p>
        <DataList id="data.toys" label="Toys" columns={columns} rows={lines} rowKey={(l) => String(l.sel)} selected={line ? String(line.sel) : null} onSelect={(l) => setSelected(l.sel)} centreSelected={1} />
        {line && <AbilityPanel line={line} />}
      </section>
      {line && (line.row ? <ToyInspector key={line.sel} row={line.row} file={line.file} ctx={ctx} /> : <UnlistedNote file={line.file} />)}
    </div>
  );
}

function powerText(p: Phase): string {
  const power = p.kind >= 160 ? `turns ${p.min}/${p.max}` : p.min === 9999 ? "full" : `${p.min}–${p.max}`;
  return p.status ? `${power} · status 0x${hex(p.status, 4)}` : power;
}
function kindText(kind: number): string {
  const name = TOY_KINDS.find(([v]) => v === (kind & 0xf0))?.[1];
  return `${hex(kind, 2)}${name ? ` ${name}` : ""}${kind & 0x0f ? " · attack" : ""}`;
}

function AbilityPanel({ line }: { line: ToyLine }) {
  const f = line.file;
  return (
    <div className="gd-abilities">
      <h3>Ability records</h3>
      <p className="muted gd-line">
        {line.row ? `${line.row.name} · row ${line.row.row}` : `${f?.asset ?? "toy"} · no roster row`}
        {f && ` · ${f.asset} · legacy id ${f.legacyId ?? "—"} · size/height/width ${f.dims.join("/")}`}
      </p>
      {!f ? (
        <p className="muted">This roster row has no readable toy file.</p>
      ) : (
        <table className="gd-attacks">
          <thead>
            <tr>
              {["#", "NAME", "KIND", "TIMING", "EFFECT", "TARGET", "POWER"].map((h) => (
                <th key={h}>{h}</th>
              ))}
            </tr>
          </thead>
          <tbody>
            {f.phases.map((p, k) => (
              <tr key={k} className={p.name === UNUSED ? "muted" : undefined}>
                <td className="mono">{k}</td>
                <td>{p.name === UNUSED ? `${UNUSED} (unused)` : p.name || "—"}</td>
                <td className="mono">{kindText(p.kind)}</td>
                <td>{p.timing === 4 ? "auto" : p.timing === 0 ? "command" : p.timing}</td>
                <td>{toyEffectLabel(p.effect)}</td>
                <td className="mono">0x{hex(p.target, 2)}</td>
                <td className="mono">{powerText(p)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </div>
  );
}

function UnlistedNote({ file }: { file: ToyFile | null }) {
  return (
    <section className="gd-inspector" aria-label="Toy">
      <p className="muted">{file?.asset ?? "This toy"} has no roster row (the Peacemaker duplicate): listed, not editable.</p>
    </section>
  );
}

function ToyInspector({ row, file, ctx }: { row: RosterRow; file: ToyFile | null; ctx: TabContext }) {
  const { readOnly } = ctx;
  const toy = ctx.handle(`toy:${row.row}`);
  const abilities: RecordHandle | null = file ? ctx.handle(`abilities:${toyNumber(file)}`) : null;
  const fields = (toy.value?.fields ?? row) as unknown as RosterRow;
  const before = toy.retail?.fields as unknown as RosterRow | undefined;
  const ab = (abilities?.value?.fields ?? (file ? { phases: file.phases, dims: file.dims } : null)) as { phases: Phase[]; dims: number[] } | null;
  const abBefore = abilities?.retail?.fields as { phases: Phase[]; dims: number[] } | undefined;
  const setRow = (k: string, v: Json, typing = false) =>
    toy.set({ table: "toy", row: row.row, fields: { name: fields.name, pp: fields.pp, hp: fields.hp, maxHp: fields.maxHp, category: fields.category, flags: fields.flags, target: fields.target, desc: fields.desc, [k]: v } }, typing);
  const setAbilities = (next: { phases: Phase[]; dims: number[] }, typing = false) => {
    if (abilities && file) abilities.set({ table: "abilities", toy: toyNumber(file), fields: next } as Edit, typing);
  };
  const setPhase = (k: number, patch: Partial<Phase>, typing = false) => {
    if (!ab) return;
    setAbilities({ phases: ab.phases.map((p, i) => (i === k ? { ...p, ...patch } : p)), dims: ab.dims }, typing);
  };
  const edited = toy.edited || (abilities?.edited ?? false);
  const rowNum = (k: keyof RosterRow, label: string) => (
    <NumberField label={label} value={fields[k] as number} retail={before?.[k] as number | undefined} min={0} max={65535} disabled={readOnly} onChange={(v, t) => setRow(k, v, t)} />
  );
  return (
    <section className="gd-inspector" aria-label="Toy">
      <div className="gd-form-head">
        <h2>{fields.name || `row ${row.row}`}</h2>
        <span className="gd-chip mono">row {row.row}</span>
        {edited && !readOnly && (
          <span className="gd-edited">
            <span className="edited-dot" aria-label="edited" />
            <Button
              onClick={() => {
                if (toy.edited) toy.revert();
                if (abilities?.edited) abilities.revert();
              }}
            >
              Revert
            </Button>
          </span>
        )}
      </div>
      <p className="muted gd-line mono">
        roster 0x{hex(ROSTER, 8)} + {row.row} × 24 · {file?.asset ?? "no toy file"}
      </p>
      {toy.refused && <Refused message={toy.refused} onRevert={toy.discard} />}
      {abilities?.refused && <Refused message={abilities.refused} onRevert={abilities.discard} />}
      <StoryStrip kind="item" value={1000 + row.row} />
      <h3>Roster row</h3>
      <p className="muted gd-line mono">
        row byte {row.rowByte} · fx 0x{hex(row.fx, 8)}
      </p>
      <div className="gd-grid gd-grid-wide">
        <TextField label="Name" value={fields.name} retail={before?.name} room={row.nameRoom || 15} disabled={readOnly} onChange={(v) => setRow("name", v)} />
        <TextField label="Description" value={fields.desc} retail={before?.desc} room={row.descRoom || 37} disabled={readOnly} onChange={(v) => setRow("desc", v)} />
      </div>
      <div className="gd-grid">
        {rowNum("pp", "PP")}
        {rowNum("hp", "HP")}
        {rowNum("maxHp", "Max HP")}
        <SearchSelect label="Category" value={fields.category} edited={before !== undefined && before.category !== fields.category} options={withOption(TOY_CATEGORY, fields.category)} disabled={readOnly} onChange={(v) => setRow("category", v)} />
        {rowNum("flags", "Flags")}
        {rowNum("target", "Target")}
      </div>
      {file && ab && (
        <>
          <h3>Abilities</h3>
          <p className="muted gd-line">{file.asset} section 1</p>
          {ab.phases.map((p, k) => (
            <AbilityEditor key={k} k={k} p={p} before={abBefore?.phases[k]} off={readOnly} set={(patch, typing) => setPhase(k, patch, typing)} />
          ))}
          <div className="gd-grid">
            {["Size", "Height", "Width"].map((label, i) => (
              <NumberField
                key={label}
                label={label}
                value={ab.dims[i] ?? 0}
                retail={abBefore?.dims[i]}
                min={0}
                max={65535}
                disabled={readOnly}
                onChange={(v, t) => setAbilities({ phases: ab.phases, dims: ab.dims.map((d, j) => (j === i ? v : d)) }, t)}
              />
            ))}
          </div>
        </>
      )}
    </section>
  );
}

const EFFECT_OPTIONS = Array.from({ length: 48 }, (_, e) => ({
  value: e,
  label: e === 0 ? "0x00 unused record" : `0x${hex(e, 2)} ${TOY_EFFECTS[e] ?? "(unnamed)"}`,
  warn: e === 40,
}));

function AbilityEditor({ k, p, before, off, set }: { k: number; p: Phase; before?: Phase; off: boolean; set: (patch: Partial<Phase>, typing?: boolean) => void }) {
  const turns = p.kind >= 160;
  const num = (key: keyof Phase, label: string, min: number, max: number) => (
    <NumberField label={label} value={p[key] as number} retail={before?.[key] as number | undefined} min={min} max={max} disabled={off} onChange={(v, t) => set({ [key]: v }, t)} />
  );
  return (
    <div className="gd-ability">
      <h4>
        Ability {k} {p.name === UNUSED && <span className="muted">unused ({UNUSED})</span>}
      </h4>
      <div className="gd-grid gd-grid-wide">
        <TextField label="Name · char[20]" value={p.name} retail={before?.name} room={19} disabled={off} onChange={(v) => set({ name: v })} />
      </div>
      <div className="gd-grid">
        <SearchSelect
          label="Kind"
          value={p.kind & 0xf0}
          options={withOption(TOY_KINDS.map(([v, n]) => [v, `0x${hex(v, 2)} ${n}`]), p.kind & 0xf0)}
          disabled={off}
          onChange={(v) => set({ kind: withKindHigh(p.kind, v) })}
        />
        <SearchSelect label="Timing" value={p.timing} options={withOption([[4, "auto"], [0, "on command"]], p.timing)} disabled={off} onChange={(v) => set({ timing: v })} />
        <label className="field gd-check">
          <span className="field-label">Takes the attack path (kind low nibble 1)</span>
          <input type="checkbox" role="switch" checked={(p.kind & 0x0f) === 1} disabled={off} onChange={(e) => set({ kind: withAttackPath(p.kind, e.target.checked) })} />
        </label>
        <SearchSelect label="Effect" value={p.effect & ~0x40} options={EFFECT_OPTIONS} disabled={off} onChange={(v) => set({ effect: v | (p.effect & 0x40) })} />
        <label className="field gd-check">
          <span className="field-label">Variant (effect bit 0x40)</span>
          <input type="checkbox" role="switch" checked={(p.effect & 0x40) !== 0} disabled={off} onChange={(e) => set({ effect: (p.effect & ~0x40) | (e.target.checked ? 0x40 : 0) })} />
        </label>
        {num("min", turns ? "Turns" : "Power min", -2147483648, 2147483647)}
        {num("max", turns ? "Limit" : "Power max", -2147483648, 2147483647)}
        {num("target", "Target", 0, 65535)}
        {num("status", "Status", 0, 65535)}
        {num("resist", "Resist mask", 0, 4294967295)}
        {num("flag", "Flag", 0, 255)}
        {num("attr", "Attr", 0, 255)}
      </div>
      {(p.effect & ~0x40) === 40 && <p className="gd-warning">Effect 0x28 has no code: the ability does nothing.</p>}
    </div>
  );
}
