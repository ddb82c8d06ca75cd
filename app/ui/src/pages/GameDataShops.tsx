import { useEffect, useMemo, useState } from "react";
import { DataList, type ListColumn } from "../components/DataList";
import { SearchSelect } from "../components/Fields";
import { Button } from "../components/ui";
import { editedKeys, itemById, routeRecord, SHOP_MAX_ITEMS, shopPoolUse, shopShareText, withCommas, type ShopList } from "../logic/gameData";
import { hex } from "../logic/hexText";
import { Refused, StoryStrip, type TabContext } from "./GameDataTab";

export function ShopsTab({ ctx }: { ctx: TabContext }) {
  const { view, retail, wanted, readOnly, handle, query } = ctx;
  const [selected, setSelected] = useState(() => routeRecord(query.get("shop"), 4));
  const edited = useMemo(() => editedKeys("shop", view, retail, wanted), [view, retail, wanted]);
  const t = view.shops;
  const nameOf = (n: number) => itemById(view, n)?.name || `#${n}`;
  const columns: ListColumn<ShopList>[] = [
    {
      id: "shop",
      label: "Shop",
      width: 60,
      sortKey: (s) => s.id,
      cell: (s) => (
        <>
          <span className="mono">{s.id}</span>
          {edited.has(`shop:${s.id}`) && <span className="edited-dot gd-inline-dot" aria-label="edited" />}
        </>
      ),
    },
    { id: "qty", label: "Qty", width: 44, drop: 2, sortKey: (s) => s.items.length, cell: (s) => <span className="mono">{s.items.length}</span> },
    {
      id: "shares",
      label: "Shares list with",
      width: 112,
      drop: 3,
      sortKey: (s) => s.sharedWith.join(", "),
      cell: (s) => (s.sharedWith.length ? <span className="gd-chip gd-chip-warn">shop{s.sharedWith.length > 1 ? "s" : ""} {s.sharedWith.join(", ")}</span> : "—"),
    },
    { id: "offset", label: "Offset", width: 80, drop: 1, sortKey: (s) => s.offset, cell: (s) => <span className="mono">0x{hex(s.offset, 5)}</span> },
    // Last, so the names take the room the others leave.
    { id: "items", label: "Items", width: 150, sortKey: (s) => s.items.map(nameOf).join(", "), cell: (s) => <span title={s.items.map(nameOf).join(", ")}>{s.items.map(nameOf).join(", ")}</span> },
  ];
  const shop = t.shops.find((s) => s.id === selected) ?? t.shops[0];
  return (
    <div className="gd-split">
      <section className="gd-list" aria-label="Shops">
        <p className="muted gd-line">
          {t.shops.length} shop lists in {t.file} (pointers at file 0x{hex(t.tableOffset, 5)}), packed in a {t.poolSize}-byte pool ({t.poolUsed} B used). Aliased shops share one
          list: editing one edits all of them.
        </p>
        <DataList id="data.shops" label="Shops" columns={columns} rows={t.shops} rowKey={(s) => String(s.id)} selected={shop ? String(shop.id) : null} onSelect={(s) => setSelected(s.id)} />
      </section>
      {shop && <ShopInspector key={shop.id} shop={shop} ctx={ctx} readOnly={readOnly} h={handle(`shop:${shop.id}`)} />}
    </div>
  );
}

function ShopInspector({ shop, ctx, readOnly, h }: { shop: ShopList; ctx: TabContext; readOnly: boolean; h: ReturnType<TabContext["handle"]> }) {
  const [only, setOnly] = useState(false);
  useEffect(() => setOnly(false), [shop.id]);
  const items = (h.value?.items as number[] | undefined) ?? shop.items;
  const shared = shop.sharedWith.length > 0;
  const split = only && shared;
  const setItems = (next: number[]) => h.set({ table: "shop", id: shop.id, items: next, ...(split ? { split: true } : {}) });
  const move = (i: number, by: number) => {
    const next = [...items];
    [next[i], next[i + by]] = [next[i + by], next[i]];
    setItems(next);
  };
  const full = items.length >= SHOP_MAX_ITEMS;
  const options = [
    { value: 0, label: full ? "The list is full" : "Add an item…" },
    ...ctx.view.items.filter((r) => r.id > 0).map((r) => ({ value: r.id, label: r.name || `item ${r.id}`, hint: `${withCommas(r.price)} r` })),
  ];
  const pool = ctx.view.shops;
  const use = shopPoolUse(ctx.project.shops.shops, shop.id, items, split);
  const share = use / Math.max(1, pool.poolSize);
  return (
    <section className="gd-inspector" aria-label="Shop">
      <div className="gd-form-head">
        <h2>Shop {shop.id}</h2>
        {shared && <span className="gd-chip gd-chip-warn">shares with {shop.sharedWith.join(", ")}</span>}
        {h.edited && !readOnly && (
          <span className="gd-edited">
            <span className="edited-dot" aria-label="edited" /> <Button onClick={h.revert}>Revert</Button>
          </span>
        )}
      </div>
      <p className="muted gd-line mono">
        OVR02 list at 0x{hex(shop.offset, 5)} · {items.length} of 16 · 8 per page
      </p>
      {h.refused && <Refused message={h.refused} onRevert={h.discard} />}
      <StoryStrip kind="shop" value={shop.id} />
      {shared && (
        <>
          <label className="gd-check-inline">
            <input type="checkbox" role="switch" checked={only} disabled={readOnly} onChange={(e) => setOnly(e.target.checked)} />
            Change shop {shop.id} only
          </label>
          <p className="muted gd-line">{shopShareText(shop.id, shop.sharedWith, only)}</p>
        </>
      )}
      <h3>
        Items <span className="muted">{items.length}/16</span>
      </h3>
      <ol className="gd-shop-items">
        {items.map((n, i) => (
          <li key={`${i}-${n}`} className={i === 8 ? "gd-page-break" : undefined}>
            <span className="mono muted">{i}</span>
            <span>{itemById(ctx.view, n)?.name || `item ${n}`}</span>
            <span className="mono muted">{withCommas(itemById(ctx.view, n)?.price ?? 0)}</span>
            <span className="gd-row-actions">
              <Button disabled={readOnly || i === 0} title={i === 0 ? "Already first." : undefined} onClick={() => move(i, -1)}>
                Move up
              </Button>
              <Button disabled={readOnly || i === items.length - 1} title={i === items.length - 1 ? "Already last." : undefined} onClick={() => move(i, 1)}>
                Move down
              </Button>
              <Button disabled={readOnly || items.length === 1} title={items.length === 1 ? "A shop needs at least one item." : undefined} onClick={() => setItems(items.filter((_, k) => k !== i))}>
                Remove
              </Button>
            </span>
          </li>
        ))}
      </ol>
      <SearchSelect label="Add an item" value={0} options={options} disabled={readOnly || full} onChange={(v) => v !== 0 && setItems([...items, v])} />
      <div className="gd-meter" data-tone={share > 1 ? "danger" : share >= 0.9 ? "warning" : "ok"}>
        <span className="field-label">Shop pool</span>
        <div className="gd-meter-bar">
          <span style={{ width: `${Math.min(100, share * 100)}%` }} />
        </div>
        <span className="mono">
          {use} / {pool.poolSize} B
        </span>
        <span className="muted gd-line">Lists pack tight when the retail 4-byte padding no longer fits.</span>
      </div>
    </section>
  );
}
