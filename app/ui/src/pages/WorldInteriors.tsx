// The interiors grid: the 200 interior chunks in their 50 groups of four,
// each tile cut from the disc's sheet of interiors, with a filter and three
// tile sizes (kept in local storage).

import { memo, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { Picture } from "../ipc/textures";
import {
  type ChunkRecord,
  FIRST_INTERIOR,
  INTERIOR_SIZE_KEY,
  INTERIOR_TILE,
  interiorGroups,
  interiorTileTip,
  type InteriorSize,
  readInteriorSize,
} from "../logic/worldMap";
import { usePictureBitmap } from "./WorldMap";

export const INTERIOR_SIZES: readonly { id: InteriorSize; label: string }[] = [
  { id: "s", label: "Small" },
  { id: "m", label: "Medium" },
  { id: "l", label: "Large" },
];

export function storedInteriorSize(): InteriorSize {
  try {
    return readInteriorSize(window.localStorage.getItem(INTERIOR_SIZE_KEY));
  } catch {
    return "m";
  }
}

/**
 * Each interior's cell of the sheet as a small PNG, made a few at a time off
 * the path to the first paint; the tiles show them as images (many canvases
 * cost every scrolled frame far more).
 */
function useTilePictures(sheet: ImageBitmap | null): ReadonlyMap<number, string> {
  const [urls, setUrls] = useState<ReadonlyMap<number, string>>(new Map());
  useEffect(() => {
    setUrls(new Map());
    if (!sheet) return;
    let live = true;
    const made: string[] = [];
    const cw = Math.round(sheet.width / 20), ch = Math.round(sheet.height / 10);
    const canvas = new OffscreenCanvas(cw, ch);
    const ctx = canvas.getContext("2d");
    if (!ctx) return;
    ctx.imageSmoothingEnabled = false;
    void (async () => {
      for (let id = FIRST_INTERIOR; id < FIRST_INTERIOR + 200 && live; id += 20) {
        const batch = new Map<number, string>();
        for (let k = id; k < id + 20; k++) {
          // A sheet given up meanwhile is closed (its width 0): nothing more is cut from it.
          if (!live || sheet.width === 0) return;
          const n = k - FIRST_INTERIOR;
          ctx.clearRect(0, 0, cw, ch);
          ctx.drawImage(sheet, (n % 20) * cw, Math.floor(n / 20) * ch, cw, ch, 0, 0, cw, ch);
          const url = URL.createObjectURL(await canvas.convertToBlob());
          made.push(url);
          batch.set(k, url);
        }
        if (live) setUrls((u) => new Map([...u, ...batch]));
      }
    })();
    return () => {
      live = false;
      for (const url of made) URL.revokeObjectURL(url);
    };
  }, [sheet]);
  return urls;
}

/** One tile: the interior's cell of the sheet, drawn without smoothing. */
const Tile = memo(function Tile({
  id,
  record,
  sheet,
  picture,
  size,
  dim,
  selected,
  onSelect,
  onOpen,
}: {
  id: number;
  record: ChunkRecord | undefined;
  sheet: boolean;
  picture: string | undefined;
  size: InteriorSize;
  dim: boolean;
  selected: boolean;
  onSelect: (id: number) => void;
  onOpen: (id: number) => void;
}) {
  const empty = !record || record.polygons === 0;
  return (
    <button
      type="button"
      className={`world-tile${selected ? " is-selected" : ""}`}
      style={dim ? { opacity: 0.35 } : undefined}
      title={interiorTileTip(id, record)}
      aria-pressed={selected}
      data-chunk={id}
      onClick={() => onSelect(id)}
      onDoubleClick={() => onOpen(id)}
    >
      {sheet && !empty ? (
        picture ? <img className="world-tile-picture" src={picture} alt="" draggable={false} /> : null
      ) : (
        <span className="world-tile-empty muted">{sheet ? "Empty chunk" : empty ? "Empty" : "Rendering…"}</span>
      )}
      <span className="world-tile-id mono">
        {id} <span className="muted">slot {id % 4}</span>
      </span>
      {size !== "s" && !empty && <span className="world-tile-polys mono">{record!.polygons} polys</span>}
    </button>
  );
});

export function InteriorsGrid({
  chunks,
  sheet: sheetPicture,
  labels,
  selected,
  onSelect,
  onOpen,
}: {
  chunks: readonly ChunkRecord[];
  sheet: Picture | null;
  labels: ReadonlyMap<number, string>;
  selected: number;
  onSelect: (id: number) => void;
  onOpen: (id: number) => void;
}) {
  const [query, setQuery] = useState("");
  const [size, setSize] = useState<InteriorSize>(storedInteriorSize);
  const sheet = usePictureBitmap(sheetPicture);
  const pictures = useTilePictures(sheet);
  const scroller = useRef<HTMLDivElement>(null);
  const byId = useMemo(() => new Map(chunks.map((c) => [c.id, c])), [chunks]);
  const { groups, matching } = useMemo(() => interiorGroups(query, (id) => byId.get(id)?.pack ?? null, labels), [query, byId, labels]);

  const centreSelected = () => {
    const el = scroller.current?.querySelector<HTMLElement>(`[data-chunk="${selected}"]`);
    const box = scroller.current;
    if (!el || !box) return;
    const top = el.offsetTop - box.offsetTop - (box.clientHeight - el.offsetHeight) / 2;
    box.scrollTop = Math.max(0, top);
  };
  // On opening the selected tile stands at the vertical centre.
  useLayoutEffect(centreSelected, []);
  const chooseSize = (s: InteriorSize) => {
    setSize(s);
    try {
      window.localStorage.setItem(INTERIOR_SIZE_KEY, s);
    } catch {
      // Without storage the size lasts as long as the page.
    }
    requestAnimationFrame(() => requestAnimationFrame(centreSelected));
  };

  const trimmed = query.trim();
  return (
    <div className="world-interiors">
      <div className="world-interiors-head">
        <p>
          <strong>200 interior chunks</strong>
          <span className="muted"> · 50 groups of four, streamed together</span>
        </p>
        <div className="world-filter">
          <input className="input" value={query} onChange={(e) => setQuery(e.target.value)} placeholder="Chunk, npc/4 or a name" aria-label="Filter interiors" spellCheck={false} />
          {trimmed !== "" && <span className="muted mono">{matching} of 200</span>}
        </div>
        <div className="seg" role="radiogroup" aria-label="Tile size">
          {INTERIOR_SIZES.map((s) => (
            <button key={s.id} type="button" role="radio" aria-checked={size === s.id} className={size === s.id ? "is-on" : undefined} onClick={() => chooseSize(s.id)}>
              {s.label}
            </button>
          ))}
        </div>
      </div>
      <div className="world-interiors-scroll" ref={scroller} style={{ gridTemplateColumns: `repeat(auto-fill, minmax(${INTERIOR_TILE[size]}px, 1fr))` }}>
        {groups.length === 0 && (
          <div className="world-empty">
            <p>No interior matches “{trimmed}”</p>
            <p className="muted">Try a chunk id like 342, a pack like npc/1, or a name you added.</p>
          </div>
        )}
        {groups.map((g) => (
          <section key={g.first} className="world-group" aria-label={`chunk ${g.first}–${g.first + 3}`}>
            <div className="world-group-head">
              <div>
                <div className="mono">
                  chunk {g.first}–{g.first + 3}
                </div>
                <div className="muted world-group-names">{g.names}</div>
              </div>
              <div className="world-badges">
                {g.packs.length === 0 ? (
                  <span className="world-badge is-outline">inherited</span>
                ) : (
                  g.packs.map((p) => (
                    <span key={p} className="world-badge mono">
                      npc/{p}
                    </span>
                  ))
                )}
              </div>
            </div>
            <div className="world-tiles">
              {g.ids.map((id, k) => (
                <Tile key={id} id={id} record={byId.get(id)} sheet={sheet !== null} picture={pictures.get(id)} size={size} dim={!g.matches[k]} selected={id === selected} onSelect={onSelect} onOpen={onOpen} />
              ))}
            </div>
          </section>
        ))}
      </div>
    </div>
  );
}
