// The actor inspector's walk: "How {} walks" with the path the back end
// worked out (or the words read as rows), and "Edit {}'s walk" with the rows
// of a walk being edited, its ending, its checks and its save.

import { useEffect, useState } from "react";
import { formatFlag, loadMeanings, type MeaningsDocument } from "../../logic/flagList";
import {
  type Ending,
  endingOf,
  endingText,
  endingWords,
  FACING_NAMES,
  newRow,
  pathRows,
  ROW_KINDS,
  type Row,
  type RowKind,
  rowOf,
  splitWalk,
  standsStill,
  stepWalk,
  walkCheck,
  walkLine,
  walksSomewhere,
  wordOf,
  wordRows,
  type WalkPath,
  type WalkRequest,
} from "../../logic/walkWords";
import type { Place } from "../../logic/editLog";
import { Menu } from "../Menu";
import { Button } from "../ui";
import { WALK_AMBER } from "../../logic/worldEdit3d";
import "./WalkPanel.css";

/** A walk being edited: the actor's slot, its branch (`at`), the words at the start and now. */
export interface PendingWalk {
  actor: number;
  branch: number;
  from: number[];
  words: number[];
}

/** The meaning summary of a flag from the flag catalogue, once it is loaded. */
function useFlagSummary(): (flag: number) => string | null {
  const [doc, setDoc] = useState<MeaningsDocument | null>(null);
  useEffect(() => {
    let live = true;
    loadMeanings().then(
      (d) => live && setDoc(d),
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);
  return (flag) => doc?.flags[formatFlag(flag)]?.summary || null;
}

export const walkChanged = (p: PendingWalk) => p.words.length !== p.from.length || p.words.some((w, i) => w !== p.from[i]);

export function WalkSection({
  name,
  walk,
  req,
  path,
  editReason,
  onStart,
}: {
  name: string;
  walk: readonly number[];
  req: WalkRequest | null;
  path: WalkPath | null | undefined;
  editReason: string | null;
  onStart: (draw: boolean) => void;
}) {
  const walks = req !== null;
  const line = walkLine(name, walk, req, path);
  const summary = useFlagSummary();
  // A path that never came leaves the words to read.
  const rows = path && req ? pathRows(path, req.dir) : standsStill(walk) ? [] : wordRows(walk).map((text) => ({ text, flag: undefined }));
  return (
    <section className="we-walk" aria-label={`How ${name} walks`}>
      <h4>
        <span className="we-walk-swatch" style={{ background: WALK_AMBER }} aria-hidden="true" /> How {name} walks
      </h4>
      {line !== null && <p className="muted">{line}</p>}
      <div className="we-door-bar">
        <Button disabled={editReason !== null} title={editReason ?? undefined} onClick={() => onStart(!walks)}>
          {walks ? "Edit walk" : "+ Walk"}
        </Button>
      </div>
      {editReason && <p className="muted">No walk editing: {editReason}</p>}
      {rows.length > 0 && (
        <ol className="we-walk-rows">
          {rows.map((r, i) => {
            const meaning = r.flag !== undefined ? summary(r.flag) : null;
            return (
              <li key={i}>
                {r.text}
                {meaning && <span className="muted we-walk-flag">{meaning}</span>}
              </li>
            );
          })}
        </ol>
      )}
    </section>
  );
}

const hex = (n: number, digits: number) => n.toString(16).toUpperCase().padStart(digits, "0");

function HexField({ value, digits, min, max, label, onChange }: { value: number; digits: number; min: number; max: number; label: string; onChange: (v: number) => void }) {
  return (
    <input
      className="mono we-walk-hex"
      aria-label={label}
      defaultValue={hex(value, digits)}
      key={value}
      maxLength={digits}
      onBlur={(e) => {
        const v = parseInt(e.target.value, 16);
        if (Number.isFinite(v)) onChange(Math.min(max, Math.max(min, v)));
        else e.target.value = hex(value, digits);
      }}
      onKeyDown={(e) => {
        if (e.key === "Enter") (e.target as HTMLInputElement).blur();
      }}
    />
  );
}

function NumField({ value, min, max, label, suffix, title, onChange }: { value: number; min: number; max: number; label: string; suffix?: string; title?: string; onChange: (v: number) => void }) {
  return (
    <span className="we-walk-num" title={title}>
      <input type="number" aria-label={label} min={min} max={max} value={value} onChange={(e) => onChange(Math.min(max, Math.max(min, Math.round(Number(e.target.value) || 0))))} />
      {suffix && <span className="muted">{suffix}</span>}
    </span>
  );
}

function FacingSelect({ value, label, onChange }: { value: number; label: string; onChange: (v: number) => void }) {
  return (
    <select aria-label={label} value={value} onChange={(e) => onChange(Number(e.target.value))}>
      {FACING_NAMES.map((f, i) => (
        <option key={f} value={i}>
          {f}
        </option>
      ))}
    </select>
  );
}

function ValueField({ row, n, tip, onChange }: { row: Row; n: number; tip?: string; onChange: (r: Row) => void }) {
  const set = (value: number) => onChange({ ...row, value });
  switch (row.kind) {
    case "walk":
      return <NumField value={row.value} min={0} max={255} label={`Row ${n} steps`} suffix="steps" title={tip ?? "Steps (at most 255 a row)"} onChange={set} />;
    case "head":
      return <FacingSelect value={row.value} label={`Row ${n} facing`} onChange={set} />;
    case "speed":
      return <NumField value={row.value} min={0} max={127} label={`Row ${n} speed`} title="Units a step" onChange={set} />;
    case "back":
      return <NumField value={row.value} min={1} max={127} label={`Row ${n} speed`} title="Units a step, backwards" onChange={set} />;
    case "wait":
      return <HexField value={row.value} digits={3} min={1} max={4095} label={`Row ${n} flag`} onChange={set} />;
    case "leave":
      return <HexField value={row.value} digits={3} min={0} max={4095} label={`Row ${n} flag`} onChange={set} />;
    case "anim":
      return <NumField value={row.value} min={0} max={4095} label={`Row ${n} animation`} title="Animation" onChange={set} />;
    case "talk":
      return <span className="muted">talks to the Knight</span>;
    case "turn":
      return (
        <>
          <select aria-label={`Row ${n} axis`} value={row.axis ?? 0xd} onChange={(e) => onChange({ ...row, axis: Number(e.target.value) })}>
            <option value={0xd}>Face</option>
            <option value={0xc}>Tilt</option>
            <option value={0xe}>Roll</option>
          </select>
          <FacingSelect value={row.value} label={`Row ${n} facing`} onChange={set} />
        </>
      );
    case "raw":
      return <HexField value={row.value} digits={4} min={0} max={0xffff} label={`Row ${n} word`} onChange={set} />;
  }
}

export function WalkEditor({
  name,
  pending,
  start,
  walkDraw,
  saving,
  loopMessage,
  onDraw,
  onWords,
  onCloseLoop,
  onSave,
  onCancel,
  onRemove,
}: {
  name: string;
  pending: PendingWalk;
  start: Place | null;
  walkDraw: boolean;
  saving: boolean;
  loopMessage: string | null;
  onDraw: () => void;
  onWords: (words: number[]) => void;
  onCloseLoop: () => void;
  onSave: () => void;
  onCancel: () => void;
  onRemove: () => void;
}) {
  const { rows, ending } = splitWalk(pending.words);
  const legs = start ? stepWalk(pending.words, start).legs : [];
  const check = walkCheck(ending.kind === "none" ? [...pending.words, 0] : pending.words);
  const setRows = (next: number[], end: Ending = ending) => onWords([...next, ...endingWords(end)]);
  const setRow = (i: number, r: Row) => setRows(rows.map((w, j) => (j === i ? wordOf(r) : w)));
  const startFlag = (() => {
    const e = endingOf(pending.from[pending.from.length - 1] ?? 1);
    return e?.kind === "replace" ? e.flag : null;
  })();
  const replaceOffered = ending.kind === "replace" || startFlag !== null;
  const unchanged = !walkChanged(pending);
  return (
    <section className="we-walk" aria-label={`Edit ${name}'s walk`}>
      <h4>
        <span className="we-walk-swatch" style={{ background: WALK_AMBER }} aria-hidden="true" /> Edit {name}'s walk
      </h4>
      <p className="muted">In Top view, drag a dot on the map to re-aim that leg; the legs after it follow. Headings are 45° apart and a step is the speed's units.</p>
      <div className="we-door-bar">
        <Button aria-pressed={walkDraw} onClick={onDraw}>
          {walkDraw ? "Drawing: click the map" : "Draw legs"}
        </Button>
        <Button disabled={!start} title={start ? undefined : `${name} has no start place`} onClick={onCloseLoop}>
          Close loop
        </Button>
      </div>
      {walkDraw && <p className="muted">Click the ground, in Top or 3D, to add a leg from where the walk ends. Click Drawing again to stop.</p>}
      {loopMessage && <p className="muted">{loopMessage}</p>}
      <h5 className="we-heading">Walk rows</h5>
      <ol className="we-walk-edit">
        {rows.map((w, i) => {
          const row = rowOf(w);
          const n = i + 1;
          const leg = row.kind === "walk" ? legs.find((l) => l.word === i && l.steps > 0) : undefined;
          const tip = leg ? `${Math.round(Math.hypot(leg.to[0] - leg.from[0], leg.to[1] - leg.from[1]))} units at speed ${Math.abs(leg.speed)}` : undefined;
          const move = (by: number) => {
            const next = [...rows];
            [next[i], next[i + by]] = [next[i + by], next[i]];
            setRows(next);
          };
          return (
            <li key={i} className="we-walk-row">
              <span className="muted mono">{n}</span>
              <select aria-label={`Row ${n} kind`} value={row.kind} onChange={(e) => setRow(i, newRow(e.target.value as RowKind))}>
                {ROW_KINDS.map((k) => (
                  <option key={k.kind} value={k.kind}>
                    {k.label}
                  </option>
                ))}
              </select>
              <ValueField row={row} n={n} tip={tip} onChange={(r) => setRow(i, r)} />
              <Menu
                label={`Row ${n}`}
                icon="⋯"
                items={[
                  { kind: "item", label: "Move up", disabled: i === 0 ? "It is the first row" : undefined, run: () => move(-1) },
                  { kind: "item", label: "Move down", disabled: i === rows.length - 1 ? "It is the last row" : undefined, run: () => move(1) },
                  ...ROW_KINDS.slice(0, 6).map((k) => ({ kind: "item" as const, label: `Insert ${k.label.toLowerCase()} above`, run: () => setRows([...rows.slice(0, i), wordOf(newRow(k.kind)), ...rows.slice(i)]) })),
                  { kind: "item", label: "Remove", danger: true, run: () => setRows(rows.filter((_, j) => j !== i)) },
                ]}
              />
            </li>
          );
        })}
      </ol>
      <div className="we-door-bar">
        <label className="we-check">
          Add step
          <select
            aria-label="Add step"
            value=""
            onChange={(e) => {
              if (e.target.value) setRows([...rows, wordOf(newRow(e.target.value as RowKind))]);
            }}
          >
            <option value="">…</option>
            {ROW_KINDS.map((k) => (
              <option key={k.kind} value={k.kind}>
                {k.label}
              </option>
            ))}
          </select>
        </label>
        <label className="we-check">
          Then
          <select
            aria-label="Then"
            value={ending.kind === "none" ? "stop" : ending.kind}
            onChange={(e) => {
              const v = e.target.value;
              const flag = ending.kind === "replace" ? ending.flag : (startFlag ?? 1);
              setRows(rows, v === "loop" ? { kind: "loop" } : v === "replace" ? { kind: "replace", flag } : { kind: "stop" });
            }}
          >
            <option value="loop">Loop</option>
            <option value="stop">Stop</option>
            {replaceOffered && <option value="replace">Re-place</option>}
          </select>
        </label>
        {ending.kind === "replace" && (
          <label className="we-check">
            Placed again once
            <HexField value={ending.flag} digits={3} min={0} max={4095} label="Placed again once" onChange={(flag) => setRows(rows, { kind: "replace", flag })} />
          </label>
        )}
      </div>
      <p className="muted">{endingText(ending.kind === "none" ? { kind: "stop" } : ending)}</p>
      {check && (
        <p className="we-walk-check" role="alert">
          {check}
        </p>
      )}
      <div className="we-door-bar">
        <Button
          variant="primary"
          disabled={saving || unchanged || check !== null}
          title={saving ? "Saving the walk" : unchanged ? "The walk is as it was" : (check ?? undefined)}
          onClick={onSave}
        >
          Save walk
        </Button>
        <Button onClick={onCancel} disabled={saving} title={saving ? "Saving the walk" : undefined}>
          Cancel
        </Button>
        {walksSomewhere(pending.from) && (
          <Button onClick={onRemove} disabled={saving} title={saving ? "Saving the walk" : undefined}>
            Remove walk
          </Button>
        )}
      </div>
    </section>
  );
}

/** The Walk tool bar's line. */
export function walkToolHint(name: string | null, pending: boolean, refusal: string | null): string {
  if (refusal) return `${refusal} Click an actor on the map to give it waypoints.`;
  if (pending) return `${name} · Click the ground to add a waypoint · drag a dot (Top) to re-aim a leg · right-click in 3D: Add waypoint here`;
  return `Click the ground to start ${name}'s waypoints, or right-click in 3D: Add waypoint here. Click another actor to switch.`;
}

