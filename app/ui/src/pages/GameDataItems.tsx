import { useMemo, useState } from "react";
import { DataList, type ListColumn } from "../components/DataList";
import { LabelledField, NumberField, SearchSelect, TextField } from "../components/Fields";
import { Button } from "../components/ui";
import { editedKeys, itemFields, routeRecord, withCommas, type Edit, type ItemRow } from "../logic/gameData";
import { hex } from "../logic/hexText";
import { ELEMENTS } from "./GameDataEnemies";
import { Refused, StoryStrip, type RecordHandle, type TabContext } from "./GameDataTab";

const ITEM_TABLE = 0x801b5614;

const ITEM_CLASSES: { label: string; test: (cls: number) => boolean }[] = [
  { label: "Food", test: (c) => c === 1796 },
  { label: "Cures", test: (c) => c === 1292 || c === 1293 },
  { label: "Swords", test: (c) => (c & 0x3800) === 0x0800 },
  { label: "Armor", test: (c) => (c & 0x3800) === 0x1000 },
  { label: "Helmets", test: (c) => (c & 0x3800) === 0x1800 },
  { label: "Shields", test: (c) => (c & 0x3800) === 0x2000 },
  { label: "Rings", test: (c) => (c & 0x3800) === 0x2800 },
  { label: "Key & misc", test: () => true },
];

/** The first class segment an item's `cls` fits. */
export const itemClass = (cls: number) => ITEM_CLASSES.find((c) => c.test(cls))!.label;

const EFFECT_LABELS: Record<number, string> = { 1: "ATK", 2: "DEF", 5: "SPD", 6: "heal HP", 7: "heal PP", 8: "cure", 9: "inflict", 10: "immunity" };

/** "ATK +10 · DEF +3", or "—". */
export function effectText(r: Pick<ItemRow, "stat" | "val" | "stat2" | "val2">): string {
  const parts: string[] = [];
  const first = EFFECT_LABELS[r.stat];
  if (first) parts.push(`${first} ${r.stat <= 5 ? "+" : ""}${r.val}`);
  const second = r.stat2 !== 0 ? EFFECT_LABELS[r.stat2] : undefined;
  if (second) parts.push(`${second} ${r.val2 >= 0 ? "+" : ""}${r.val2}`);
  return parts.length ? parts.join(" · ") : "—";
}

const CLASS_OPTIONS: [number, string][] = [
  [0, "none"], [1796, "food"], [1292, "cure"], [1293, "inflict"], [1540, "0x0604 (unverified)"], [2048, "sword"],
  [4096, "armor"], [6144, "helmet"], [8192, "shield"], [10240, "ring"], [512, "key item"],
];
const STAT_OPTIONS: [number, string][] = [
  [0, "none"], [1, "ATK"], [2, "DEF"], [5, "SPD"], [6, "heal HP"], [7, "heal PP"], [8, "cure"], [9, "inflict"], [10, "immunity mask"],
];
const SECOND_STATS = new Set([0, 2, 5, 10]);

/** The options, with a current value no option has added as "0x" and four hexadecimal digits. */
export function withCurrent(options: [number, string][], value: number): { value: number; label: string }[] {
  const out = options.map(([v, label]) => ({ value: v, label }));
  if (!out.some((o) => o.value === value)) out.push({ value, label: `0x${hex(value, 4)}` });
  return out;
}

type ItemFieldsShape = { name: string; price: number; cls: number; stat: number; val: number; stat2: number; val2: number; elem: number; desc: string };

export function ItemsTab({ ctx }: { ctx: TabContext }) {
  const { view, retail, wanted, readOnly, handle, query } = ctx;
  const [segment, setSegment] = useState("All");
  const [selected, setSelected] = useState(() => routeRecord(query.get("item"), 1));
  // Worked out again only when the items change: a table asked again keeps
  // the rows it gives as they were, so the list needn't sort or draw again.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const edited = useMemo(() => editedKeys("item", view, retail, wanted), [view.items, retail.items, wanted]);
  const rows = useMemo(
    () => view.items.filter((r) => r.id > 0 && (segment === "All" || itemClass(r.cls) === segment)),
    [view.items, segment],
  );
  const columns = useMemo((): ListColumn<ItemRow>[] => [
    { id: "id", label: "ID", width: 44, sortKey: (r) => r.id, cell: (r) => <span className="mono">{r.id}</span> },
    {
      id: "name",
      label: "Name",
      width: 130,
      sortKey: (r) => r.name,
      cell: (r) => (
        <>
          {r.name}
          {edited.has(`item:${r.id}`) && <span className="edited-dot gd-inline-dot" aria-label="edited" />}
        </>
      ),
    },
    { id: "class", label: "Class", width: 100, drop: 3, sortKey: (r) => itemClass(r.cls), cell: (r) => itemClass(r.cls) },
    { id: "effect", label: "Effect", width: 110, drop: 2, sortKey: (r) => (effectText(r) === "—" ? "" : effectText(r)), cell: (r) => effectText(r) },
    { id: "desc", label: "Description", width: 180, drop: 1, sortKey: (r) => r.desc, cell: (r) => r.desc || "—" },
    { id: "price", label: "Price", width: 68, drop: 4, sortKey: (r) => r.price, cell: (r) => <span className="mono">{withCommas(r.price)}</span> },
    { id: "sell", label: "Sell", width: 68, drop: 4, sortKey: (r) => Math.floor(r.price / 2), cell: (r) => <span className="mono">{withCommas(Math.floor(r.price / 2))}</span> },
  ], [edited]);
  const row = view.items.find((r) => r.id === selected) ?? rows[0];

  return (
    <div className="gd-split">
      <section className="gd-list" aria-label="Items">
        <div className="gd-filter">
          <div className="tabs" role="tablist" aria-label="Item class">
            {["All", ...ITEM_CLASSES.map((c) => c.label)].map((s) => (
              <button key={s} type="button" role="tab" aria-selected={s === segment} className="tab" onClick={() => setSegment(s)}>
                {s}
              </button>
            ))}
          </div>
          <span className="muted">
            {rows.length} of {view.items.length - 1} · <span className="mono">0x{hex(ITEM_TABLE, 8)}</span>
          </span>
        </div>
        <DataList id="data.items" label="Items" columns={columns} rows={rows} rowKey={(r) => String(r.id)} selected={row ? String(row.id) : null} onSelect={(r) => setSelected(r.id)} />
      </section>
      {row && <ItemInspector row={row} ctx={ctx} h={handle(`item:${row.id}`)} readOnly={readOnly} />}
    </div>
  );
}

function ItemInspector({ row, ctx, h, readOnly }: { row: ItemRow; ctx: TabContext; h: RecordHandle; readOnly: boolean }) {
  const value = (h.value?.fields ?? itemFields(row)) as ItemFieldsShape;
  const before = (h.retail?.fields ?? null) as ItemFieldsShape | null;
  const setField = <K extends keyof ItemFieldsShape>(k: K, v: ItemFieldsShape[K], typing = false) =>
    h.set({ table: "item", id: row.id, fields: { ...value, [k]: v } }, typing);
  const [code, setCode] = useState(1);
  // A drop code names a key item by its row + 302; codes holding either form give this item.
  const stored = row.id >= 198 ? row.id + 302 : row.id;
  const givesThis = (item: number) => item === row.id || item === stored;
  const codes = ctx.view.remap.map((item, c) => ({ c, item })).filter(({ c, item }) => c >= 1 && givesThis(item));
  const droppers = (c: number) => ctx.view.enemies.filter((e) => e.dropA === c || e.dropB === c).map((e) => e.name || `enemy/${e.id}`);
  const codeItem = ctx.view.remap[code];
  const codeName = givesThis(codeItem) ? "this item" : ctx.view.items.find((r) => r.id === (codeItem >= 500 ? codeItem - 302 : codeItem))?.name || `item ${codeItem}`;
  const codeDroppers = droppers(code);
  const off = readOnly;
  return (
    <section className="gd-inspector" aria-label="Item">
      <div className="gd-form-head">
        <h2>{value.name || `item ${row.id}`}</h2>
        <span className="gd-chip mono">item {row.id}</span>
        {h.edited && !readOnly && (
          <span className="gd-edited">
            <span className="edited-dot" aria-label="edited" /> <Button onClick={h.revert}>Revert</Button>
          </span>
        )}
      </div>
      <p className="muted gd-line mono">0x{hex(ITEM_TABLE + row.id * 20, 8)} in the EXE item table</p>
      {h.refused && <Refused message={h.refused} onRevert={h.discard} />}
      <StoryStrip kind="item" value={stored} />
      <h3>Name and description</h3>
      <p className="muted gd-line">char* in the EXE</p>
      <div className="gd-grid gd-grid-wide">
        <TextField label="Name" value={value.name} retail={before?.name} room={row.nameRoom || 15} disabled={off} onChange={(v) => setField("name", v)} />
        <TextField label="Description" value={value.desc} retail={before?.desc} room={row.descRoom || 37} disabled={off} onChange={(v) => setField("desc", v)} />
      </div>
      {(row.descShared ?? 0) > 0 && (
        <p className="muted gd-line">
          “{row.desc}” is shared by {row.descShared} other item{row.descShared === 1 ? "" : "s"}. A text another item already uses is pointed at; a new one is written over the shared
          string and shows on all of them.
        </p>
      )}
      <h3>Price and class</h3>
      <div className="gd-grid">
        <NumberField label="Price" value={value.price} retail={before?.price} min={0} max={65535} disabled={off} onChange={(v, typing) => setField("price", v, typing)} />
        <NumberField label="Sells for" value={Math.floor(value.price / 2)} min={0} max={65535} readOnly />
        <SearchSelect label="Class" value={value.cls} edited={before !== null && before.cls !== value.cls} options={withCurrent(CLASS_OPTIONS, value.cls)} disabled={off} onChange={(v) => setField("cls", v)} />
      </div>
      <h3>Effect</h3>
      <div className="gd-grid">
        <SearchSelect label="Stat" value={value.stat} edited={before !== null && before.stat !== value.stat} options={withCurrent(STAT_OPTIONS, value.stat)} disabled={off} onChange={(v) => setField("stat", v)} />
        <NumberField label="Value" value={value.val} retail={before?.val} min={0} max={255} disabled={off} onChange={(v, typing) => setField("val", v, typing)} />
        <SearchSelect
          label="Second stat"
          value={value.stat2}
          edited={before !== null && before.stat2 !== value.stat2}
          options={withCurrent(STAT_OPTIONS.filter(([v]) => SECOND_STATS.has(v)), value.stat2)}
          disabled={off}
          onChange={(v) => setField("stat2", v)}
        />
        <NumberField label="Second value" value={value.val2} retail={before?.val2} min={-128} max={127} signed disabled={off} onChange={(v, typing) => setField("val2", v, typing)} />
      </div>
      <h3>Element bits</h3>
      <p className="muted gd-line mono">0x{hex(value.elem, 4)}</p>
      <div className="gd-statuses">
        {ELEMENTS.map((name, bit) => (
          <label key={name} className="gd-check-inline">
            <input type="checkbox" checked={((value.elem >>> bit) & 1) === 1} disabled={off} onChange={() => setField("elem", value.elem ^ (1 << bit))} />
            {name}
          </label>
        ))}
      </div>
      <h3>Drop codes</h3>
      <p className="muted gd-line">The drop remap in ovr/4 at 0x801FDAFC names the item each enemy drop code gives.</p>
      {codes.length === 0 ? (
        <p className="muted">No drop code gives this item.</p>
      ) : (
        <ul className="gd-codes">
          {codes.map(({ c }) => (
            <li key={c}>
              code {c} · {droppers(c).join(", ") || "no enemy drops it"}
            </li>
          ))}
        </ul>
      )}
      <div className="gd-grid gd-code-row">
        <NumberField label="Code" value={code} min={1} max={Math.max(1, ctx.view.remap.length - 1)} onChange={setCode} />
        <LabelledField label=" ">
          <PointCode code={code} item={stored} current={givesThis(codeItem) ? stored : codeItem} off={off} handle={ctx.handle(`drop:${code}`)} />
        </LabelledField>
      </div>
      <p className="muted gd-line">
        Code {code} gives {codeName} now
        {codeDroppers.length ? `; ${codeDroppers.length} enem${codeDroppers.length === 1 ? "y drops" : "ies drop"} it` : ""}.
      </p>
    </section>
  );
}

function PointCode({ code, item, current, off, handle }: { code: number; item: number; current: number; off: boolean; handle: RecordHandle }) {
  const already = current === item;
  const edit: Edit = { table: "drop", code, item };
  return (
    <Button disabled={off || already} title={already ? `Code ${code} already gives this item.` : undefined} onClick={() => handle.set(edit)}>
      Point code {code} here
    </Button>
  );
}
