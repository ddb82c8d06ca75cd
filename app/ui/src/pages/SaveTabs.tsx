import { useState, type KeyboardEvent as ReactKeyboardEvent, type ReactNode } from "react";
import {
  bitCount,
  bitSet,
  clockText,
  equipRun,
  FIELDS,
  flagBand,
  flagSummary,
  gridCell,
  isEquipment,
  itemClass,
  itemName,
  itemRuns,
  keyItemName,
  KNOWN_MAPS,
  LEVEL_ONE,
  mapNote,
  mapSuffix,
  ownsAllToys,
  parseClock,
  parseWhole,
  regionAt,
  SAVE_POINT_NAMES,
  setBits,
  SLOT_ON_BLOCK,
  toggleBit,
  TOY_GAME_MASK,
  TOY_NEVER,
  TOY_STRIPPED,
  withCommas,
  type FieldKey,
  type SaveEdit,
  type SlotView,
} from "../logic/saveModel";
import { Button, Switch } from "../components/ui";
import { formatFlag } from "../logic/flagList";
import { hex } from "../logic/hexText";
import { notify } from "../stores/notices";

export type SetEdit = (key: string, partial: Partial<SaveEdit>, merge: boolean) => void;
export type NoteFocus = (key: string | null) => void;

export interface TabProps {
  stored: SaveEdit;
  edit: SaveEdit;
  /** The stored slot's decoding: the fields shown but not edited. */
  view: SlotView;
  /** The slot a write would store. */
  preview: Uint8Array;
  words: number;
  set: SetEdit;
  focus: NoteFocus;
  go: (to: string) => void;
}

const sameValue = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

function Field({ label, hint, children, title }: { label: ReactNode; hint?: ReactNode; children: ReactNode; title?: string }) {
  return (
    <label className="saves-field" title={title}>
      <span className="field-label">{label}</span>
      {children}
      {hint !== undefined && hint !== null ? <span className="muted saves-hint">{hint}</span> : null}
    </label>
  );
}

/** Keys shared by the typed fields: Enter leaves the field, Escape drops the typed text and leaves it. */
function leaveKeys(drop: () => void) {
  return (e: ReactKeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Enter") e.currentTarget.blur();
    if (e.key === "Escape") {
      drop();
      e.currentTarget.blur();
    }
  };
}

/**
 * A typed field's text while it differs from the stored value (null when the
 * field shows the stored value), and the focus and key handlers every typed
 * field shares: leaving the field drops the text.
 */
function useTypedText(name: string, focus: NoteFocus) {
  const [text, setText] = useState<string | null>(null);
  const handlers = {
    onFocus: () => focus(name),
    onBlur: () => {
      setText(null);
      focus(null);
    },
    onKeyDown: leaveKeys(() => setText(null)),
  };
  return [text, setText, handlers] as const;
}

/** A whole-number field: red while the text isn't a number in range; every valid new value is committed as it is typed. */
export function NumberField({
  label,
  field,
  value,
  min,
  max,
  hint,
  suffix,
  commas = false,
  onCommit,
  focus,
}: {
  label: ReactNode;
  field: string;
  value: number;
  min: number;
  max: number;
  hint?: ReactNode;
  suffix?: ReactNode;
  commas?: boolean;
  onCommit: (v: number) => void;
  focus: NoteFocus;
}) {
  const [text, setText, typing] = useTypedText(field, focus);
  const shown = text ?? (commas ? withCommas(value) : String(value));
  const bad = text !== null && parseWhole(text, min, max) === null;
  return (
    <Field label={label} hint={hint}>
      <span className="saves-input-row">
        <input
          className={`input mono${bad ? " invalid" : ""}`}
          aria-invalid={bad}
          value={shown}
          {...typing}
          onChange={(e) => {
            setText(e.target.value);
            const v = parseWhole(e.target.value, min, max);
            if (v !== null && v !== value) onCommit(v);
          }}
        />
        {suffix ? <span className="muted saves-suffix">{suffix}</span> : null}
      </span>
    </Field>
  );
}

function TextField({
  label,
  field,
  value,
  changed,
  placeholder,
  onCommit,
  focus,
  title,
  tag,
}: {
  label: string;
  field: string;
  value: string;
  changed: boolean;
  placeholder?: string;
  onCommit: (v: string) => void;
  focus: NoteFocus;
  title?: string;
  tag?: string;
}) {
  return (
    <label className="saves-field">
      <span className="field-label" title={title}>
        {label} {tag ? <span className="muted mono saves-tag">{tag}</span> : null}
      </span>
      <input
        className={`input${changed ? " changed" : ""}`}
        value={value}
        maxLength={11}
        placeholder={placeholder}
        aria-label={label}
        onFocus={() => focus(field)}
        onBlur={() => focus(null)}
        onKeyDown={(e) => {
          if (e.key === "Enter" || e.key === "Escape") e.currentTarget.blur();
        }}
        onChange={(e) => onCommit(e.target.value)}
      />
      {value || !placeholder ? <span className="muted saves-hint">{value.length}/11</span> : null}
    </label>
  );
}

/** Play time typed as H:MM:SS; the unchanged text of the current value keeps its exact frame count. */
function ClockField({ edit, stored, set, focus }: { edit: SaveEdit; stored: SaveEdit; set: SetEdit; focus: NoteFocus }) {
  const [text, setText, typing] = useTypedText("playFrames", focus);
  const current = clockText(edit.playFrames);
  const typed = text === null ? null : text.trim() === current ? edit.playFrames : parseClock(text);
  const bad = text !== null && typed === null;
  const hint = edit.playFrames !== stored.playFrames ? `edited · was ${clockText(stored.playFrames)}` : `${withCommas(edit.playFrames)} frames`;
  return (
    <Field label="Play time" hint={hint}>
      <input
        className={`input mono${bad ? " invalid" : ""}`}
        aria-label="Play time"
        aria-invalid={bad}
        value={text ?? current}
        {...typing}
        onChange={(e) => {
          setText(e.target.value);
          const t = e.target.value.trim();
          const v = t === current ? edit.playFrames : parseClock(t);
          if (v !== null && v !== edit.playFrames) set("playFrames", { playFrames: v }, true);
        }}
      />
    </Field>
  );
}

function MapPicker({ edit, set, focus }: { edit: SaveEdit; set: SetEdit; focus: NoteFocus }) {
  const known = KNOWN_MAPS.some((m) => m.map === edit.map);
  return (
    <Field label="Map" hint={mapNote(edit.map)}>
      <select
        className="input"
        aria-label="Map"
        value={edit.map}
        onFocus={() => focus("map")}
        onBlur={() => focus(null)}
        onChange={(e) => set("map", { map: Number(e.target.value) }, false)}
      >
        {KNOWN_MAPS.map((m) => (
          <option key={m.map} value={m.map}>
            chunk/{m.map} · {m.name}
          </option>
        ))}
        {known ? null : <option value={edit.map}>map {edit.map}</option>}
      </select>
    </Field>
  );
}

/** The save point as two typed characters, committed at once when valid, its name beside it. */
function SavePointField({ edit, set, focus }: { edit: SaveEdit; set: SetEdit; focus: NoteFocus }) {
  const [text, setText, typing] = useTypedText("savePoint", focus);
  const shown = text ?? String(edit.savePoint);
  const ok = /^\d{1,2}$/.test(shown) && Number(shown) <= 21;
  return (
    <Field label="Save point" hint="0–21">
      <span className="saves-input-row">
        <input
          className={`input mono saves-short${ok ? "" : " invalid"}`}
          aria-label="Save point"
          aria-invalid={!ok}
          maxLength={2}
          value={shown}
          {...typing}
          onChange={(e) => {
            setText(e.target.value);
            const v = e.target.value;
            if (/^\d{1,2}$/.test(v) && Number(v) <= 21 && Number(v) !== edit.savePoint) set("savePoint", { savePoint: Number(v) }, true);
          }}
        />
        {ok ? <span className="muted">{SAVE_POINT_NAMES[Number(shown)]}</span> : <span className="saves-bad">0–21</span>}
      </span>
    </Field>
  );
}

function PartyTable({ view, edit }: { view: SlotView; edit: SaveEdit }) {
  const names = [edit.knightName, edit.babyName];
  return (
    <table className="saves-table">
      <thead>
        <tr>
          {["Name", "Lv", "HP", "PP", "Agility", "Strength", "Power", "Luck", "EXP"].map((c) => (
            <th key={c}>{c}</th>
          ))}
        </tr>
      </thead>
      <tbody>
        {view.party.map((p, i) => (
          <tr key={i}>
            <td>{names[i] || "—"}</td>
            <td className="mono">{p.level}</td>
            <td className="mono">
              {p.hp}/{p.maxHp}
            </td>
            <td className="mono">
              {p.pp}/{p.maxPp}
            </td>
            <td className="mono">{p.agility}</td>
            <td className="mono">{p.strength}</td>
            <td className="mono">{p.power}</td>
            <td className="mono">{p.luck}</td>
            <td className="mono">{withCommas(p.exp)}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

function PartyHeading({ hint }: { hint?: string }) {
  return (
    <div className="saves-section-head">
      <h3>
        Party · two 40-byte records {hint ? <span className="muted mono">{hint}</span> : null}
      </h3>
      <Button onClick={() => notify({ tone: "info", title: "Recompute stats for a level", body: "Not wired in the browser preview yet." })}>
        Recompute stats for level…
      </Button>
    </div>
  );
}

function InventorySummary({ edit, set }: { edit: SaveEdit; set: SetEdit }) {
  const runs = itemRuns(edit.items);
  const filled = edit.items.filter((i) => i.id !== 0).length;
  return (
    <section className="saves-section" aria-label="Inventory summary">
      <h3>Inventory · {filled} of 20 slots</h3>
      <table className="saves-table">
        <thead>
          <tr>
            <th>Id</th>
            <th>Item</th>
            <th>Count</th>
            <th>Equipped</th>
          </tr>
        </thead>
        <tbody>
          {runs.map((r) => (
            <tr key={r.first}>
              <td className="mono">{r.id}</td>
              <td>{itemName(r.id)}</td>
              <td className="mono">×{r.count}</td>
              <td>
                {isEquipment(r.id) ? (
                  <Switch checked={r.equipped} label={`Equip ${itemName(r.id)}`} onChange={(on) => set("items", { items: equipRun(edit.items, r, on) }, false)} />
                ) : null}
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </section>
  );
}

const toyRowNote = (r: number) => (TOY_STRIPPED.includes(r) ? " (stripped on load)" : TOY_NEVER.includes(r) ? " (never obtainable in retail)" : "");
const toyRowTip = (r: number) => (TOY_STRIPPED.includes(r) ? " · stripped on load without the restore patch" : TOY_NEVER.includes(r) ? " · never obtainable in retail" : "");

function ToyGrid({ toys, large, onToggle }: { toys: number[]; large: boolean; onToggle: (row: number) => void }) {
  return (
    <div className={`saves-toys${large ? " large" : ""}`} role="group" aria-label="Toy rows">
      {Array.from({ length: 72 }, (_, r) => {
        const owned = bitSet(toys, r);
        const cls = `saves-toy${owned ? " on" : ""}${TOY_STRIPPED.includes(r) ? " stripped" : ""}${TOY_NEVER.includes(r) && !owned ? " never" : ""}`;
        return (
          <button key={r} type="button" className={cls} aria-pressed={owned} aria-label={`Toy row ${r}${toyRowNote(r)}`} title={`row ${r}${toyRowTip(r)}`} onClick={() => onToggle(r)}>
            {large ? r : null}
          </button>
        );
      })}
    </div>
  );
}

function ToysHead({ edit, set, large }: { edit: SaveEdit; set: SetEdit; large: boolean }) {
  const all = ownsAllToys(edit.toys);
  return (
    <div className="saves-section-head">
      <h3>
        Quinder Toys · {bitCount(edit.toys)} of 72 {large ? <span className="muted mono">· owned bits +0x40</span> : null}
      </h3>
      <Button onClick={() => set("toys", { toys: all ? [0, 0, 0] : [...TOY_GAME_MASK] }, false)}>{all ? "Clear all" : large ? "Own all (game mask)" : "Own all"}</Button>
    </div>
  );
}

function FlagCells({ flags, from, to, onToggle, onHover }: { flags: number[]; from: number; to: number; onToggle: (f: number) => void; onHover?: (f: number | null) => void }) {
  return (
    <div className="saves-flags" onMouseLeave={() => onHover?.(null)}>
      {Array.from({ length: to - from }, (_, i) => {
        const f = from + i;
        const on = bitSet(flags, f);
        return (
          <button
            key={f}
            type="button"
            className={`saves-flag${on ? " on" : ""}${f >= 0xf0 && f <= 0xff ? " engine" : ""}`}
            aria-pressed={on}
            aria-label={`Flag ${formatFlag(f)}`}
            onMouseEnter={() => onHover?.(f)}
            onClick={() => onToggle(f)}
          />
        );
      })}
    </div>
  );
}

function KeyItemChips({ view }: { view: SlotView }) {
  return (
    <section className="saves-section" aria-label="Key items">
      <h3>Key items · {view.keyItems.length} of 20</h3>
      <div className="saves-chips">
        {view.keyItems.map((id, k) => (
          <span key={k} className="saves-chip">
            {keyItemName(id)} <span className="muted mono">{id}</span>
          </span>
        ))}
      </div>
    </section>
  );
}

export function OverviewTab({ stored, edit, view, words, set, focus, go }: TabProps) {
  const was = (key: keyof SaveEdit, shown: string, plain: string) => (!sameValue(stored[key], edit[key]) ? `edited · was ${shown}` : plain);
  const text = (key: "knightName" | "babyName" | "thirdName") => (
    <TextField label={FIELDS[key].label} field={key} value={edit[key]} changed={edit[key] !== stored[key]} focus={focus} onCommit={(v) => set(key, { [key]: v }, true)} />
  );
  const pos = (key: "x" | "h" | "z") => <NumberField label={key} field={key} value={edit[key]} min={-32768} max={32767} focus={focus} onCommit={(v) => set(key, { [key]: v }, true)} />;
  return (
    <div className="saves-overview">
      <div className="saves-grid">
        {text("knightName")}
        {text("babyName")}
        <TextField
          label={FIELDS.thirdName.label}
          field="thirdName"
          value={edit.thirdName}
          changed={edit.thirdName !== stored.thirdName}
          placeholder="Not entered yet"
          title="The name the Knight suggests for the expecting couple's son in Jungo (npc/35). Their lines show it as $E."
          tag="$E · +0x50"
          focus={focus}
          onCommit={(v) => set("thirdName", { thirdName: v }, true)}
        />
        <NumberField
          label="Rubies"
          field="rubies"
          value={edit.rubies}
          min={0}
          max={999_999}
          commas
          suffix="≤ 999,999"
          hint={was("rubies", withCommas(stored.rubies), "+0x4C")}
          focus={focus}
          onCommit={(v) => set("rubies", { rubies: v }, true)}
        />
        <ClockField edit={edit} stored={stored} set={set} focus={focus} />
        <NumberField
          label="Steps"
          field="steps"
          value={edit.steps}
          min={0}
          max={4_294_967_295}
          hint={was("steps", withCommas(stored.steps), "+0xD4")}
          focus={focus}
          onCommit={(v) => set("steps", { steps: v }, true)}
        />
        <MapPicker edit={edit} set={set} focus={focus} />
        <SavePointField edit={edit} set={set} focus={focus} />
      </div>
      <div className="saves-position">
        <span className="field-label">Position x · h · z</span>
        <div className="saves-grid">
          {pos("x")}
          {pos("h")}
          {pos("z")}
        </div>
        <a
          href="#/p/world"
          onClick={(e) => {
            e.preventDefault();
            go("/p/world");
          }}
        >
          World viewer ↗
        </a>
      </div>
      <PartyHeading />
      <PartyTable view={view} edit={edit} />
      <InventorySummary edit={edit} set={set} />
      <section className="saves-section" aria-label="Quinder Toys">
        <ToysHead edit={edit} set={set} large={false} />
        <ToyGrid toys={edit.toys} large={false} onToggle={(r) => set("toys", { toys: toggleBit(edit.toys, r) }, false)} />
        <p className="muted">Rows 63 and 67 are stripped on load unless the build has the restore patch.</p>
      </section>
      <section className="saves-section" aria-label="Event flags">
        <div className="saves-section-head">
          <h3>Event flags · {bitCount(edit.flags)} set</h3>
          <FlagsLink go={go} />
        </div>
        <FlagCells flags={edit.flags} from={0} to={words * 32} onToggle={(f) => set("flags", { flags: toggleBit(edit.flags, f) }, false)} />
        <p className="muted mono">{flagSummary(edit.flags)}</p>
      </section>
      <KeyItemChips view={view} />
    </div>
  );
}

function FlagsLink({ go }: { go: (to: string) => void }) {
  return (
    <a
      href="#/p/flags"
      onClick={(e) => {
        e.preventDefault();
        go("/p/flags");
      }}
    >
      Open in Event flags ↗
    </a>
  );
}

function Row({ label, children }: { label: ReactNode; children: ReactNode }) {
  return (
    <div className="saves-row">
      <span className="muted">{label}</span>
      <span className="mono">{children}</span>
    </div>
  );
}

export function PartyTab({ view, edit }: TabProps) {
  const names = [edit.knightName, edit.babyName];
  return (
    <div className="saves-overview">
      <PartyHeading hint="+0x148" />
      <PartyTable view={view} edit={edit} />
      <div className="saves-panels">
        {view.party.map((p, i) => (
          <section key={i} className="saves-panel" aria-label={`Party record ${i}`}>
            <h3>
              {names[i] || "—"} · record {i} <span className="muted mono">level-1 template {LEVEL_ONE[i].row}</span>
            </h3>
            <Row label="HP / max">
              {p.hp} / {p.maxHp}
            </Row>
            <Row label="PP / max">
              {p.pp} / {p.maxPp}
            </Row>
            <Row label="PP-growth stat (+0x1C)">{p.ppGrowth}</Row>
            <Row label="Luck (+0x1E)">{p.luck} · template 128</Row>
            <Row label="Weapon element (+0x1F)">{p.weaponElement}</Row>
            <Row label="Affinity flags (+0x20)">0x{hex(p.affinity, 8)}</Row>
            <Row label="EXP (+0x24)">{withCommas(p.exp)}</Row>
            <Row label="Level-1 template">{LEVEL_ONE[i].text}</Row>
          </section>
        ))}
      </div>
      <p className="muted">Attack and Defense on the in-game status screen are derived from strength and power plus equipment; they aren’t stored. Stats clamp at 0x7FFF.</p>
    </div>
  );
}

export function InventoryTab({ edit, view, set }: TabProps) {
  return (
    <div className="saves-overview">
      <section className="saves-section" aria-label="Carried">
        <h3>
          Carried · 20 slots <span className="muted mono">(equipped, id) byte pairs at +0x120</span>
        </h3>
        <table className="saves-table">
          <tbody>
            {edit.items.map((it, k) => (
              <tr key={k}>
                <td className="mono">{String(k + 1).padStart(2, "0")}</td>
                <td className="mono">{it.id || "—"}</td>
                <td>{it.id ? itemName(it.id) : "Empty"}</td>
                <td className="mono">{it.id ? `0x${hex(itemClass(it.id), 4)}` : ""}</td>
                <td>
                  {it.id && isEquipment(it.id) ? (
                    <Switch
                      checked={it.equipped}
                      label={`Equip slot ${k + 1}`}
                      onChange={(on) => set("items", { items: edit.items.map((x, j) => (j === k ? { ...x, equipped: on } : { ...x })) }, false)}
                    />
                  ) : null}
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      </section>
      <InventorySummary edit={edit} set={set} />
      <section className="saves-section" aria-label="Key items">
        <h3>
          Key items · {view.keyItems.length} of 20 <span className="muted mono">+0xF8</span>
        </h3>
        <ul className="saves-list">
          {view.keyItems.map((id, k) => (
            <li key={k}>
              {keyItemName(id)}{" "}
              <span className="muted mono">
                id {id} · script {id + 302}
              </span>
            </li>
          ))}
        </ul>
      </section>
      <section className="saves-section" aria-label="Overflow stock">
        <h3>
          Overflow stock <span className="muted mono">+0x1D0</span>
        </h3>
        <Row label="Header +0x1B0">0x{hex(view.stockHeader, 4)}</Row>
        <p className="muted">High byte 0xFF: stock disabled until flag 0xF9. 215 entries, all 0.</p>
      </section>
    </div>
  );
}

export function ToysTab({ edit, set }: TabProps) {
  const heldStripped = TOY_STRIPPED.filter((r) => bitSet(edit.toys, r));
  return (
    <div className="saves-overview">
      <ToysHead edit={edit} set={set} large />
      <ToyGrid toys={edit.toys} large onToggle={(r) => set("toys", { toys: toggleBit(edit.toys, r) }, false)} />
      <div className="saves-legend muted">
        <span>
          <i className="saves-toy on" /> owned
        </span>
        <span>
          <i className="saves-toy stripped" /> rows {TOY_STRIPPED.join(", ")} stripped on load
        </span>
        <span>
          <i className="saves-toy never" /> rows {TOY_NEVER.join(", ")} never obtainable in retail
        </span>
      </div>
      <Row label="Words">{edit.toys.map((w) => hex(w, 8)).join(" · ")}</Row>
      {heldStripped.length ? (
        <p className="saves-warning" role="note">
          The game removes row{heldStripped.length > 1 ? "s" : ""} {heldStripped.join(" and ")} from the owned list when this save loads, unless the build carries the restore patch.
        </p>
      ) : null}
    </div>
  );
}

export function FlagsTab({ edit, words, set, go }: TabProps) {
  const [hover, setHover] = useState<number | null>(null);
  const toggle = (f: number) => set("flags", { flags: toggleBit(edit.flags, f) }, false);
  const set_ = setBits(edit.flags);
  return (
    <div className="saves-overview">
      <div className="saves-section-head">
        <h3>
          Event flags · {set_.length} set of {words * 32} <span className="muted mono">+0x00</span>
        </h3>
        <FlagsLink go={go} />
      </div>
      <div className="saves-flags-large">
        <FlagCells flags={edit.flags} from={0} to={512} onToggle={toggle} onHover={setHover} />
        {words > 16 ? <FlagCells flags={edit.flags} from={512} to={words * 32} onToggle={toggle} onHover={setHover} /> : null}
      </div>
      <div className="saves-legend muted">
        <span>
          <i className="saves-flag on" /> set
        </span>
        <span>
          <i className="saves-flag engine" /> 0x0F0–0x0FF engine (0xF8 no-op, 0xFD wipe)
        </span>
        {words > 16 ? <span>0x200–0x{hex(words * 32 - 1, 3)} the base's (save block +0x1B4, +0x1C0)</span> : null}
      </div>
      <p className="mono saves-hover" aria-live="polite">
        {hover !== null ? `${formatFlag(hover)} · word ${hover >> 5}, bit ${hover & 31} · ${bitSet(edit.flags, hover) ? "set" : "clear"}` : "\u00a0"}
      </p>
      <table className="saves-table" aria-label="Set flags">
        <tbody>
          {set_.map((f) => (
            <tr key={f}>
              <td className="mono">{formatFlag(f)}</td>
              <td className="mono">
                word {f >> 5}, bit {f & 31}
              </td>
              <td>{flagBand(f)}</td>
              <td>
                <Button aria-label={`Clear ${formatFlag(f)}`} onClick={() => toggle(f)}>
                  Clear
                </Button>
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

export function PositionTab({ edit, view, set, focus, go }: TabProps) {
  const [col, row] = gridCell(edit.map);
  const num = (key: "x" | "h" | "z", label: string) => (
    <NumberField label={label} field={key} value={edit[key]} min={-32768} max={32767} hint="s16" focus={focus} onCommit={(v) => set(key, { [key]: v }, true)} />
  );
  return (
    <div className="saves-overview">
      <div className="saves-grid">
        <NumberField label="Map id" field="map" value={edit.map} min={0} max={523} hint="0–523" suffix={mapSuffix(edit.map)} focus={focus} onCommit={(v) => set("map", { map: v }, true)} />
        {num("x", "X")}
        {num("h", "Height")}
        {num("z", "Z")}
        <Field label="Save point" hint="0–21 · OVR05 list">
          <select
            className="input"
            aria-label="Save point"
            value={edit.savePoint}
            onFocus={() => focus("savePoint")}
            onBlur={() => focus(null)}
            onChange={(e) => set("savePoint", { savePoint: Number(e.target.value) }, false)}
          >
            {SAVE_POINT_NAMES.map((n, i) => (
              <option key={i} value={i}>
                {i} · {n}
              </option>
            ))}
            {edit.savePoint > 21 ? <option value={edit.savePoint}>{edit.savePoint}</option> : null}
          </select>
        </Field>
        <Field label="Location name" hint="+0xD8 · by chapter flags">
          <input className="input" aria-label="Location name" value={view.location} readOnly />
        </Field>
      </div>
      <div className="saves-section">
        <Row label="Grid cell (x = id % 36, y = id/36·2 + id&1)">
          {col}, {row}
        </Row>
        <Row label="Interior">{edit.map >= 324 ? "yes · interior warps can fail through the save-pack path" : "no"}</Row>
        <Row label="Return warp +0xEC">{view.returnWarp.map((w) => hex(w, 4)).join(" ")}</Row>
        <Row label="Context byte +0xF6">
          0x{hex(view.contextByte, 2)} · save point {edit.savePoint} {SAVE_POINT_NAMES[edit.savePoint] ?? ""}
        </Row>
      </div>
      <Button onClick={() => go("/p/world")}>Open in World viewer</Button>
    </div>
  );
}

const BABY_LABELS = ["Unlocked actions", "Learned forms · bits at 0x801CDC04", "Personality", "Personality", "Personality", "Unknown"];

export function BabyTab({ view }: TabProps) {
  return (
    <div className="saves-overview">
      <h3>
        Baby · six words <span className="muted mono">progress +0x198 · kept by the game at RAM 0x801CDC00</span>
      </h3>
      <table className="saves-table" aria-label="Baby words">
        <tbody>
          {view.baby.map((w, i) => {
            const n = bitCount([w]);
            return (
              <tr key={i}>
                <td className="mono">+0x{hex(0x198 + 4 * i, 3)}</td>
                <td>{BABY_LABELS[i]}</td>
                <td className="mono">{hex(w, 8)}</td>
                <td className="mono">{w ? `${n} bits` : "—"}</td>
              </tr>
            );
          })}
        </tbody>
      </table>
      <Row label="Game-state bits +0x1B2">0x{hex(view.gameStateBits, 4)}</Row>
      <p className="muted">How these words split into actions, forms and personality isn’t settled yet.</p>
    </div>
  );
}

export function RawTab({ preview }: TabProps) {
  const [cursor, setCursor] = useState(0x078);
  const region = regionAt(cursor);
  const ascii = (b: number) => (b >= 0x20 && b <= 0x7e ? String.fromCharCode(b) : ".");
  return (
    <div className="saves-overview">
      <p className="mono">Slot · 0x300 B @ file 0x{hex(SLOT_ON_BLOCK, 3)}</p>
      <p className="mono" aria-label="Cursor">
        0x{hex(SLOT_ON_BLOCK + cursor, 3)} · {region ? `${region.label} +${cursor - region.start}` : "unmapped"} · {hex(preview[cursor], 2)}
      </p>
      {/* The slot's rows keep their 16 columns: a narrow window pans them. */}
      <div className="saves-hex-scroll" data-pans-sideways="">
        <table
          className="saves-hex mono"
          aria-label="Slot bytes"
          tabIndex={0}
          onKeyDown={(e) => {
            const step = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -16, ArrowDown: 16 }[e.key];
            if (step === undefined) return;
            e.preventDefault();
            setCursor((c) => Math.min(0x2ff, Math.max(0, c + step)));
          }}
        >
          <thead>
            <tr>
              <th>Offset</th>
              {Array.from({ length: 16 }, (_, i) => (
                <th key={i}>{hex(i, 1)}</th>
              ))}
              <th>ASCII</th>
            </tr>
          </thead>
          <tbody>
            {Array.from({ length: 48 }, (_, r) => (
              <tr key={r}>
                <th>{hex(SLOT_ON_BLOCK + 16 * r, 4)}</th>
                {Array.from({ length: 16 }, (_, c) => {
                  const at = 16 * r + c;
                  const inRegion = region && at >= region.start && at < region.end;
                  return (
                    <td key={c} data-at={`0x${hex(SLOT_ON_BLOCK + at, 3)}`} className={`${inRegion ? "region" : ""}${at === cursor ? " cursor" : ""}`} onClick={() => setCursor(at)}>
                      {hex(preview[at], 2)}
                    </td>
                  );
                })}
                <td className="saves-ascii">{Array.from(preview.subarray(16 * r, 16 * r + 16), ascii).join("")}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
      <p className="muted">Everything outside the editor’s fields is copied byte-for-byte on write.</p>
    </div>
  );
}

export const TAB_BODIES: Record<string, (p: TabProps) => React.JSX.Element> = {
  Overview: OverviewTab,
  Party: PartyTab,
  Inventory: InventoryTab,
  Toys: ToysTab,
  Flags: FlagsTab,
  Position: PositionTab,
  Baby: BabyTab,
  Raw: RawTab,
};

export type { FieldKey };
