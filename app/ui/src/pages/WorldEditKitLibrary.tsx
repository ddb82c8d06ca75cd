// The construction kit's Library beside the World editor's map: the
// project's prefabs, the stock shelves, the user's house designs and the
// quick log-house builder. Tiles ask for their pictures once each.

import { useState } from "react";
import { Button, Spinner } from "../components/ui";
import { invoke } from "../ipc/client";
import { type CommandErrorShape as CommandError, toCommandError } from "../ipc/errors";
import { HOUSE_PARTS, librarySections, LOG_HOUSE_START, logHouseLength, logHouseSize, ROOFS, type LibraryTile, type LogHouse, type PrefabSummary, type StockListing } from "../logic/kitPanel";
import { type Explained, failureDetails, stockPicturesNote, stockWhy } from "../logic/missingData";
import { plainError } from "../logic/plainError";
import { navigate } from "../router";

/** Pictures asked once per id; a failed one is asked again once the Library is read again. */
export class PictureCache {
  private urls = new Map<string, string | "failed" | "asking">();
  /** Why a picture failed, by key: the back end's failure. */
  private failures = new Map<string, CommandError>();
  constructor(private readonly changed: () => void) {}
  get(cmd: string, id: string): string | null {
    const key = `${cmd}:${id}`;
    const now = this.urls.get(key);
    if (now === undefined) {
      this.urls.set(key, "asking");
      invoke<ArrayBuffer>(cmd, { id }).then(
        (buf) => {
          this.urls.set(key, URL.createObjectURL(new Blob([buf], { type: "image/png" })));
          this.changed();
        },
        (e) => {
          this.urls.set(key, "failed");
          this.failures.set(key, toCommandError(e));
          this.changed();
        },
      );
      return null;
    }
    return now === "asking" || now === "failed" ? null : now;
  }
  /** Why the picture can't be shown, once its answer was a failure. */
  failure(cmd: string, id: string): CommandError | null {
    return this.urls.get(`${cmd}:${id}`) === "failed" ? (this.failures.get(`${cmd}:${id}`) ?? { code: "", message: "The picture couldn't be drawn." }) : null;
  }
  /** The failed pictures are asked again the next time their tiles show. */
  retry(): void {
    for (const [k, v] of [...this.urls]) if (v === "failed") this.urls.delete(k);
    this.failures.clear();
  }
  /** Forgets one id's pictures (a prefab saved again under the same id). */
  drop(id: string): void {
    for (const k of [...this.urls.keys()]) if (k.endsWith(`:${id}`)) this.urls.delete(k);
  }
}

const ROOF_NAMES: Record<string, string> = { orange: "Orange", blue: "Blue", red: "Red" };
const roofOptions = ROOFS.map((r) => (
  <option key={r} value={r}>
    {ROOF_NAMES[r]}
  </option>
));

export interface LibraryProps {
  prefabs: PrefabSummary[];
  stock: StockListing[];
  chosen: string | null;
  busy: string | null;
  pictures: PictureCache;
  readOnly: boolean;
  onChoose: (p: PrefabSummary) => void;
  onStock: (s: StockListing) => void;
  onBuild: (spec: LogHouse) => void;
}

/** A tile's picture; one that can't be drawn says why in a sentence in its tip (the failure itself is on the Library's note). */
function Thumb({ src, why }: { src: string | null; why: Explained | null }) {
  if (src) return <img src={src} alt="" width={48} height={48} />;
  if (why) {
    return (
      <span className="kit-thumb is-failed" role="img" aria-label={`No picture: ${why.message}`} title={why.message} data-details={why.details ?? undefined}>
        !
      </span>
    );
  }
  return <span className="kit-thumb" aria-hidden="true" />;
}

/** Why a stock tile has no picture, in a sentence. */
function stockThumbWhy(pictures: PictureCache, stock: StockListing): Explained | null {
  const failed = pictures.failure("kit_stock_thumb", stock.id);
  return failed && stockWhy(failed, stock);
}

function prefabWhy(failed: CommandError | null): Explained | null {
  return failed && plainError(failed);
}

export function KitLibrary(p: LibraryProps) {
  const [query, setQuery] = useState("");
  const [partsRoof, setPartsRoof] = useState("blue");
  const [house, setHouse] = useState<LogHouse>(LOG_HOUSE_START);
  const sections = librarySections(p.prefabs, p.stock, query, partsRoof);
  const searching = query.trim() !== "";
  const nothing = searching && sections.every((s) => s.tiles.length === 0);
  const roWhy = p.readOnly ? "The project is read-only" : undefined;
  // The stock pictures that can't be drawn, told once over the shelves with their failures on the details lines.
  const failedStock = sections.flatMap((s) => s.tiles).flatMap((t) => (t.kind === "stock" ? [p.pictures.failure("kit_stock_thumb", t.stock.id)].filter((f): f is CommandError => f !== null) : []));
  const note = stockPicturesNote(failedStock.length, failedStock.map(failureDetails));
  const module = (n: number | null, none: string, set: (v: number | null) => void, label: string) => (
    <label className="we-check">
      {label}
      <select value={n === null ? "" : String(n)} onChange={(e) => set(e.target.value === "" ? null : Number(e.target.value))}>
        <option value="">{none}</option>
        {Array.from({ length: house.length }, (_, i) => (
          <option key={i} value={i}>
            Module {i + 1}
          </option>
        ))}
      </select>
    </label>
  );
  const tile = (t: LibraryTile) => {
    if (t.kind === "prefab") {
      const src = p.pictures.get("kit_prefab_thumb", t.prefab.id);
      return (
        <button key={`p:${t.prefab.id}`} type="button" className={`kit-tile${p.chosen === t.prefab.id ? " is-on" : ""}`} aria-pressed={p.chosen === t.prefab.id} title={t.prefab.name} onClick={() => p.onChoose(t.prefab)}>
          <Thumb src={src} why={prefabWhy(p.pictures.failure("kit_prefab_thumb", t.prefab.id))} />
          <span className="kit-tile-name">{t.prefab.name}</span>
          <span className="muted mono">
            {t.prefab.w} × {t.prefab.h}
          </span>
        </button>
      );
    }
    const src = p.pictures.get("kit_stock_thumb", t.stock.id);
    const busy = p.busy === t.stock.id;
    return (
      <button key={`s:${t.stock.id}`} type="button" className="kit-tile" disabled={p.readOnly || p.busy !== null} title={roWhy ?? (p.busy !== null && !busy ? "Another item is being added" : t.stock.name)} onClick={() => p.onStock(t.stock)}>
        <Thumb src={src} why={stockThumbWhy(p.pictures, t.stock)} />
        <span className="kit-tile-name">
          {t.stock.name} {t.stock.prefab && <span className="kit-mark" title="In this project">●</span>}
        </span>
        <span className="muted mono">{busy ? <Spinner size={10} /> : `chunk ${t.stock.chunk}`}</span>
      </button>
    );
  };
  return (
    // Headed by the column it stands in.
    <section className="kit-library" aria-label="Library">
      <input type="search" className="kit-search" placeholder="Search trees, houses, parts…" aria-label="Search the library" value={query} onChange={(e) => setQuery(e.target.value)} />
      {nothing && <p className="muted">Nothing matches “{query.trim()}”.</p>}
      {note && (
        <p className="muted kit-note" role="note">
          {note.message}
          {note.details?.split("\n").map((line) => (
            <span key={line} className="error-details mono">
              {line}
            </span>
          ))}
        </p>
      )}
      {sections.map((s, i) => (
        <div key={s.title} className="kit-section">
          <h3 className="kit-shelf">
            {s.title}
            {s.title === "My houses" && (
              <button type="button" className="btn btn-ghost kit-link" onClick={() => navigate("/p/houses")}>
                Open workbench
              </button>
            )}
            {s.title === HOUSE_PARTS && (
              <select aria-label="Roof colour of the house parts" value={partsRoof} onChange={(e) => setPartsRoof(e.target.value)}>
                {roofOptions}
              </select>
            )}
          </h3>
          {s.title === HOUSE_PARTS && <p className="muted kit-note">4 × 4-cell tiles: they snap to the 4-cell grid and turn with R.</p>}
          <div className="kit-tiles">
            {s.tiles.map(tile)}
            {s.title === "My houses" && (
              <button type="button" className="kit-tile" title="Design a new house in the House workbench" onClick={() => navigate("/p/houses?new")}>
                <span className="kit-thumb" aria-hidden="true">
                  +
                </span>
                <span className="kit-tile-name">New house…</span>
              </button>
            )}
          </div>
          {i === 0 && !searching && (
            <div className="kit-section kit-log-house">
              <h3 className="kit-shelf">Build a log house</h3>
              <label className="we-check">
                Roof
                <select value={house.roof} onChange={(e) => setHouse({ ...house, roof: e.target.value as LogHouse["roof"] })}>
                  {roofOptions}
                </select>
              </label>
              <div className="we-check">
                Length
                <Button disabled={house.length <= 1} title={house.length <= 1 ? "One module is the shortest" : undefined} onClick={() => setHouse(logHouseLength(house, house.length - 1))}>
                  Shorter
                </Button>
                <Button disabled={house.length >= 8} title={house.length >= 8 ? "Eight modules is the longest" : undefined} onClick={() => setHouse(logHouseLength(house, house.length + 1))}>
                  Longer
                </Button>
                <span className="muted mono">{logHouseSize(house)}</span>
              </div>
              {module(house.door, "No door", (v) => setHouse({ ...house, door: v }), "Door (south side)")}
              {module(house.chimney, "No chimney", (v) => setHouse({ ...house, chimney: v }), "Chimney")}
              <label className="we-check">
                <input type="checkbox" checked={house.windows} onChange={() => setHouse({ ...house, windows: !house.windows })} />
                Windows
              </label>
              <Button variant="primary" disabled={p.readOnly || p.busy !== null} title={roWhy ?? (p.busy !== null ? "Another item is being added" : undefined)} onClick={() => p.onBuild(house)}>
                {p.busy === "house" ? <Spinner size={10} /> : null} Add house to the library
              </Button>
            </div>
          )}
        </div>
      ))}
    </section>
  );
}

/** Re-renders its owner when a picture arrives. */
export function usePictures(): PictureCache {
  const [, bump] = useState(0);
  const [cache] = useState(() => new PictureCache(() => bump((n) => n + 1)));
  return cache;
}
