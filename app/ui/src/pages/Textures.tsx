import { useEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { Button, ErrorAlert, Spinner, Switch } from "../components/ui";
import { PathPrompt } from "../components/PathPrompt";
import { useMatches } from "../components/useMatches";
import { discSummary, fsTable } from "../ipc/commands";
import { CommandError, toCommandError } from "../ipc/errors";
import { isDialogUnavailable, shell } from "../ipc/shell";
import { assetToy, editsTimColor, texExportPng, texImportPng, timInfo, timRgba, type Picture } from "../ipc/textures";
import { READ_ONLY_REASON } from "../logic/readOnly";
import {
  clutRows,
  DEFAULT_TEXTURE,
  entryStrip,
  exportName,
  fileOf,
  filterTree,
  footerText,
  GLYPHS,
  glyphLabel,
  hoverText,
  importDetail,
  pickColour,
  PickQueue,
  rowsToggle,
  systemTexture,
  texelIndex,
  textureTree,
  VRAM_OWNERS,
  type ClutRow,
  type Pick,
  type Rect,
  type TimInfo,
} from "../logic/textures";
import { pageToken } from "../platform";
import { href, navigate, useRoute } from "../router";
import { notify } from "../stores/notices";
import { projectsStore, setCurrentProject } from "../stores/projects";
import { useStore } from "../stores/store";
import "./Textures.css";

// The plain-browser preview carries no disc; in the editor an item without a
// known place in its file shows the TIM facts known of it and no pixels.
const inBrowser = pageToken === null;
const NO_PIXELS = inBrowser
  ? "Pixels decode in the desktop app; the browser preview only carries the SYS14 page."
  : "This texture's place in its file isn't known, so its pixels can't be shown or edited here.";
const NO_ROWS = inBrowser ? NO_PIXELS : "Its colour rows are found by its place in the file, so they can't be shown either.";
const NEEDS_OFFSET = inBrowser ? "Desktop app only, for textures with a known file offset." : "This texture's place in its file isn't known, so it can't be exported or changed here.";

/** The checker behind the texture, then the picture scaled by whole pixels. */
function drawTexture(canvas: HTMLCanvasElement, picture: Picture, zoom: number) {
  canvas.width = picture.width * zoom;
  canvas.height = picture.height * zoom;
  const ctx = canvas.getContext("2d")!;
  ctx.imageSmoothingEnabled = false;
  for (let y = 0; y < canvas.height; y += 8) {
    for (let x = 0; x < canvas.width; x += 8) {
      ctx.fillStyle = ((x + y) / 8) % 2 === 0 ? "#3a3a3a" : "#2a2a2a";
      ctx.fillRect(x, y, 8, 8);
    }
  }
  const src = document.createElement("canvas");
  src.width = picture.width;
  src.height = picture.height;
  src.getContext("2d")!.putImageData(new ImageData(new Uint8ClampedArray(picture.rgba), picture.width, picture.height), 0, 0);
  ctx.drawImage(src, 0, 0, canvas.width, canvas.height);
}

function VramMap({ image, clut }: { image: Rect; clut: Rect | null }) {
  const ref = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    const c = ref.current;
    if (!c) return;
    const ctx = c.getContext("2d")!;
    const k = c.width / 1024;
    ctx.fillStyle = "#15171b";
    ctx.fillRect(0, 0, c.width, c.height);
    ctx.font = "10px sans-serif";
    for (const o of VRAM_OWNERS) {
      ctx.strokeStyle = "#4b5563";
      ctx.strokeRect(o.rect.x * k + 0.5, o.rect.y * k + 0.5, o.rect.w * k - 1, o.rect.h * k - 1);
      ctx.fillStyle = "#9ca3af";
      ctx.fillText(o.label, o.rect.x * k + 3, o.rect.y * k + 12);
    }
    if (clut) {
      ctx.fillStyle = "rgba(245, 158, 11, 0.8)";
      ctx.fillRect(clut.x * k, clut.y * k, Math.max(1, clut.w * k), Math.max(1, clut.h * k));
    }
    ctx.strokeStyle = "#3b82f6";
    ctx.lineWidth = 2;
    ctx.strokeRect(image.x * k + 1, image.y * k + 1, image.w * k - 2, image.h * k - 2);
    ctx.lineWidth = 1;
  }, [image, clut]);
  return <canvas ref={ref} className="tex-vram" width={512} height={256} aria-label="Video memory map" />;
}

type Prompt = { kind: "export" } | { kind: "import"; mode: "keep" | "newPalette" } | null;

/** What the page draws: a system page at a known place (the other groups' items show no pixels here). */
const showable = (id: string) => systemTexture(id)?.offset != null;

/**
 * The default texture unless it failed to read, else the first item of the
 * tree, across its groups, that this disc holds and that has not failed;
 * when every one failed, the last one tried. Until the file table is known,
 * the default.
 */
function firstReadable(unread: ReadonlySet<string>, items: readonly string[] | null): string {
  if (!items) return DEFAULT_TEXTURE;
  return items.find((i) => !unread.has(i)) ?? items.filter((i) => unread.has(i)).at(-1) ?? DEFAULT_TEXTURE;
}

/** The tree's items this disc holds that the page can show, the default first. */
function showableItems(globals: ReadonlyMap<string, number>): string[] {
  return [DEFAULT_TEXTURE, ...textureTree().flatMap((g) => g.items.map((i) => i.id)).filter((i) => i !== DEFAULT_TEXTURE)].filter((i) => showable(i) && globals.has(fileOf(i)));
}

/** Textures & VRAM: one TIM through one CLUT row, its texels, its place in video memory, export, import and palette picks. */
const NARROW = "(max-width: 1180px)";

export function TexturesPage() {
  const { query } = useRoute();
  const { current, rev } = useStore(projectsStore);
  // Without a texture in the address the page opens on the first one that reads.
  const [unread, setUnread] = useState<ReadonlySet<string>>(() => new Set());
  const [globals, setGlobals] = useState<Map<string, number> | null>(null);
  const shown = useMemo(() => (globals ? showableItems(globals) : null), [globals]);
  const id = query.get("id") ?? firstReadable(unread, shown);
  const sys = systemTexture(id);
  const [filter, setFilter] = useState("");
  const [editable, setEditable] = useState(true);
  const [info, setInfo] = useState<TimInfo | null>(null);
  const [facts, setFacts] = useState<TimInfo["info"] | null>(null);
  // The item whose facts have been asked for and answered (with facts or without).
  const [factsAsked, setFactsAsked] = useState<string | null>(null);
  const [picture, setPicture] = useState<Picture | null>(null);
  const [error, setErrorState] = useState<{ id: string; code: string; message: string } | null>(null);
  const setError = (e: unknown) => {
    const err = e === null ? null : toCommandError(e);
    setErrorState(err && { id, code: err.code, message: err.message });
  };
  const [row, setRow] = useState(0);
  const [entry, setEntry] = useState(0);
  const [allRows, setAllRows] = useState(false);
  const [zoom, setZoom] = useState(3);
  // Below the texture on a narrow page, the colour rows and the video memory fold to their titles.
  const narrow = useMatches(NARROW);
  const [hover, setHover] = useState<string | null>(null);
  const [version, setVersion] = useState(0);
  const [editing, setEditing] = useState(false);
  const [importing, setImporting] = useState(false);
  const [prompt, setPrompt] = useState<Prompt>(null);
  const [glyphs, setGlyphs] = useState(true);
  const [overlay, setOverlay] = useState(false);
  const [pinned, setPinned] = useState<[number, number]>([8, 1]);
  const [saving, setSaving] = useState<string | null>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const drag = useRef<{ x: number; y: number; moved: boolean } | null>(null);
  const scroller = useRef<HTMLDivElement>(null);

  const global = globals?.get(fileOf(id));
  const offset = sys?.offset ?? null;
  const place = global !== undefined && offset !== null ? { global, offset } : null;
  const known = place !== null;

  useEffect(() => {
    let live = true;
    fsTable().then(
      (t) => live && setGlobals(new Map(t.entries.map((e) => [e.id, e.global]))),
      (e) => live && setError(e),
    );
    discSummary().then(
      (d) => live && setEditable(d?.release.editable ?? true),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);

  // The facts, then the picture of the picked row; again after every import or saved pick.
  useEffect(() => {
    let live = true;
    setError(null);
    setPicture(null);
    if (!globals) return;
    if (place) {
      timInfo(place.global, place.offset).then(
        (i) => {
          if (!live) return;
          setInfo(i);
          setFacts(i.info);
        },
        (e) => live && setError(e),
      );
    } else {
      setInfo(null);
      setFacts(null);
      // A system page at a known place whose file this disc lacks can't be read either.
      if (offset !== null && global === undefined) setError(new CommandError("FILE_MISSING", `${fileOf(id)} isn't on this disc.`));
      const toy = /^toy\/(\d+)#tim$/.exec(id);
      if (toy) {
        assetToy(Number(toy[1])).then(
          (a) => {
            if (!live) return;
            setFacts(a.texture);
            setFactsAsked(id);
          },
          (e) => live && setError(e),
        );
      }
    }
    return () => {
      live = false;
    };
  }, [id, globals, global, offset, version, rev]);

  useEffect(() => {
    let live = true;
    if (!place || !info) return;
    timRgba(place.global, place.offset, row).then(
      (p) => live && setPicture(p),
      (e) => live && setError(e),
    );
    return () => {
      live = false;
    };
  }, [info, row, global, offset]);

  useEffect(() => {
    setRow(0);
    setEntry(0);
    setEditing(false);
  }, [id]);

  useEffect(() => {
    if (canvas.current && picture) drawTexture(canvas.current, picture, zoom === 0 ? 1 : zoom);
  }, [picture, zoom]);

  // An unreadable texture shows no facts of another: the table's size and depth are not said for it.
  const unreadable = error !== null && error.id === id;
  useEffect(() => {
    if (unreadable && query.get("id") === null) setUnread((u) => (u.has(id) ? u : new Set(u).add(id)));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [unreadable, id]);
  const rows: ClutRow[] = useMemo(() => (info ? clutRows(info) : []), [info]);
  const shownRows = allRows ? rows : rows.slice(0, 4);
  const current_row = rows.find((r) => r.row === row) ?? rows[0];
  const readOnly = !editable;
  const noProject = current === null;
  const unreadWhy = unreadable ? `${sys?.title ?? id} can't be read.` : null;
  // Opened without a texture, and every one the page could show failed.
  const noneReads = unreadable && query.get("id") === null && shown !== null && shown.every((i) => unread.has(i));
  // Opened without a texture, the page is still going down its tree.
  const looking = query.get("id") === null && !noneReads && (globals === null || (known && picture === null));
  // With nothing the page can show, no item of the tree is the chosen one.
  const chosen = noneReads ? null : id;
  const editReason = unreadWhy ?? (!known ? NEEDS_OFFSET : null) ?? (readOnly ? READ_ONLY_REASON : noProject ? "Open a project to save edits." : null);

  // Palette picks: queued, saved 2 s after the last one, and at once when the page goes.
  const queue = useMemo(
    () =>
      new PickQueue(async (picks: Pick[]) => {
        if (global === undefined || offset === null) return;
        setSaving("Saving picks…");
        try {
          let project = null;
          for (const p of picks) project = (await editsTimColor(global, offset, p.row, p.entry, p.color)).project;
          if (project) setCurrentProject(project);
          setVersion((v) => v + 1);
          setSaving(null);
        } catch (e) {
          setSaving(null);
          notify({ tone: "danger", title: "Couldn’t save the palette picks", detail: toCommandError(e).message });
        }
      }),
    [global, offset],
  );
  useEffect(() => () => void queue.flush(), [queue]);

  const title = sys?.title ?? id;
  const image = facts?.image ?? sys?.image ?? { x: 0, y: 0, w: 0, h: 0 };
  const clut = facts ? facts.clut : (sys?.clut ?? null);
  const line = (current_row?.line ?? clut?.y ?? 0);
  const bpp = facts?.bpp ?? sys?.bpp ?? 4;
  const scale = zoom === 0 ? 1 : zoom;

  const runExport = async (path: string) => {
    if (!place) return;
    try {
      const size = await texExportPng(place.global, place.offset, current_row?.row ?? 0, path);
      const name = path.slice(path.lastIndexOf("/") + 1);
      notify({
        tone: "success",
        title: `Exported ${title}`,
        detail: `${name} · ${size} B · ${bpp} bpp through row ${line}. Paint it at the same size and import it back.`,
        duration: 6000,
      });
    } catch (e) {
      notify({ tone: "danger", title: "Couldn’t export the PNG", detail: toCommandError(e).message });
    }
  };
  const startExport = async () => {
    try {
      const path = await shell.dialogSave(exportName(id, line), "Export texture as PNG");
      if (path) await runExport(path);
    } catch (e) {
      const err = toCommandError(e);
      if (isDialogUnavailable(err)) setPrompt({ kind: "export" });
      else notify({ tone: "danger", title: "Couldn’t export the PNG", detail: err.message });
    }
  };
  const runImport = async (path: string, mode: "keep" | "newPalette") => {
    if (!place) return;
    try {
      const done = await texImportPng(place.global, place.offset, current_row?.row ?? 0, path, mode);
      if (done.project) setCurrentProject(done.project);
      setVersion((v) => v + 1);
      notify({ tone: "success", title: `Imported into ${title}`, detail: importDetail(done.report), duration: 8000 });
    } catch (e) {
      notify({ tone: "danger", title: "Couldn’t import the PNG", detail: toCommandError(e).message, duration: 8000 });
    }
  };
  const startImport = async (mode: "keep" | "newPalette") => {
    setImporting(false);
    try {
      const picked = await shell.dialogOpen({ title: "Import a PNG into this texture", multiple: false, directory: false, filters: [{ name: "PNG image", extensions: ["png"] }] });
      const path = Array.isArray(picked) ? picked[0] : picked;
      if (path) await runImport(path, mode);
    } catch (e) {
      const err = toCommandError(e);
      if (isDialogUnavailable(err)) setPrompt({ kind: "import", mode });
      else notify({ tone: "danger", title: "Couldn’t import the PNG", detail: err.message, duration: 8000 });
    }
  };

  const pick = (color: string | null) => {
    if (!current_row) return;
    queue.add({ row: current_row.row, entry, color: pickColour(color) });
    setSaving("Picks wait 2 s, then save");
  };

  const onMove = (e: ReactPointerEvent<HTMLCanvasElement>) => {
    if (drag.current && scroller.current) {
      const dx = e.clientX - drag.current.x, dy = e.clientY - drag.current.y;
      if (drag.current.moved || Math.abs(dx) + Math.abs(dy) > 3) {
        drag.current = { x: e.clientX, y: e.clientY, moved: true };
        scroller.current.scrollLeft -= dx;
        scroller.current.scrollTop -= dy;
      }
    }
    if (!picture) return;
    const rect = e.currentTarget.getBoundingClientRect();
    const u = Math.floor((e.clientX - rect.left) / scale);
    const v = Math.floor((e.clientY - rect.top) / scale);
    if (u < 0 || v < 0 || u >= picture.width || v >= picture.height) return setHover(null);
    const at = (v * picture.width + u) * 4;
    const px: [number, number, number, number] = [picture.rgba[at], picture.rgba[at + 1], picture.rgba[at + 2], picture.rgba[at + 3]];
    const colours = current_row?.colours ?? [];
    const index = texelIndex(px, colours);
    const word = index !== null && current_row?.words ? (current_row.words[index] ?? null) : null;
    setHover(hoverText(u, v, bpp, image, index, index !== null ? (colours[index] ?? null) : null, word));
  };

  const tree = useMemo(() => filterTree(textureTree(), filter), [filter]);
  const entryColour = current_row?.colours[entry] ?? null;
  const entryWord = current_row?.words?.[entry] ?? null;

  return (
    <main className="page tex-page">
      <header className="page-header">
        <h1>Textures &amp; VRAM</h1>
      </header>
      <div className="tex-body">
        <nav className="card tex-tree" aria-label="Textures">
          <input className="input" type="search" placeholder="Filter textures" aria-label="Filter textures" value={filter} onChange={(e) => setFilter(e.target.value)} />
          {tree.map((g) => (
            <details key={`${g.key}-${filter}`} open={g.open}>
              <summary>{g.label}</summary>
              <ul>
                {g.items.map((i) => (
                  <li key={i.id}>
                    <button type="button" className={i.id === chosen ? "tex-item is-selected" : "tex-item"} aria-current={i.id === chosen ? "page" : undefined} onClick={() => navigate(href("/p/textures", { id: i.id }), { replace: true })}>
                      {i.label}
                      <span className="mono muted"> {i.id}</span>
                    </button>
                  </li>
                ))}
              </ul>
            </details>
          ))}
        </nav>
        <section className="tex-main" aria-label="Texture" aria-busy={looking}>
          <div className="card tex-card">
            <div className="card-head">
              <h2>{title}</h2>
              <span className="mono muted">{id}</span>
            </div>
            <div className="tex-toolbar">
              <Button onClick={() => void startExport()} disabled={!known || unreadable} title={unreadWhy ?? (known ? undefined : NEEDS_OFFSET)}>
                Export PNG
              </Button>
              <div className="tex-import">
                <Button onClick={() => setImporting((o) => !o)} disabled={editReason !== null} title={editReason ?? undefined} aria-expanded={importing}>
                  Import PNG…
                </Button>
                {importing && (
                  <div className="menu tex-import-menu" role="menu">
                    <div className="muted">
                      Same size · {facts?.width ?? 0}×{facts?.height ?? 0}
                    </div>
                    <button type="button" role="menuitem" className="menu-item" onClick={() => void startImport("keep")}>
                      Keep this palette
                      <span className="muted"> Pixels take the nearest colour of row {line}</span>
                    </button>
                    <button type="button" role="menuitem" className="menu-item" onClick={() => void startImport("newPalette")}>
                      New palette from the image
                      <span className="muted"> Replaces row {line}’s colours</span>
                    </button>
                  </div>
                )}
              </div>
              <Switch checked={editing} onChange={setEditing} label="Edit palette" disabledReason={editReason} />
              <label className="tex-zoom">
                Zoom{" "}
                <select className="input" value={zoom} onChange={(e) => setZoom(Number(e.target.value))}>
                  <option value={0}>Fit</option>
                  {[1, 2, 3, 4].map((z) => (
                    <option key={z} value={z}>
                      {z * 100} %
                    </option>
                  ))}
                </select>
              </label>
              {id === "sys/2" && (
                <>
                  <Switch checked={glyphs} onChange={setGlyphs} label="Glyph grid" />
                  <Switch checked={overlay} onChange={setOverlay} label="UV overlay" />
                </>
              )}
            </div>
            {prompt && (
              <PathPrompt
                label={prompt.kind === "export" ? "Type the path of the PNG to write" : "Type the path of the PNG to import"}
                submitLabel={prompt.kind === "export" ? "Export" : "Import"}
                onCancel={() => setPrompt(null)}
                onSubmit={(path) => {
                  const p = prompt;
                  setPrompt(null);
                  if (p.kind === "export") void runExport(path);
                  else void runImport(path, p.mode);
                }}
              />
            )}
            {error && (noneReads ? (
              <ErrorAlert title="None of this disc's textures can be shown." message="The page tried every texture it can draw that the disc holds, and none of them reads." details={`${id} · ${error.code} · ${error.message}`} />
            ) : (
              <ErrorAlert title={`${title} can't be read.`} message="The file holds no texture the editor can decode here." details={`${error.code} · ${error.message}`} />
            ))}
            {id === "sys/2" && <p className="tex-warning">Shared page: edits also hit the menu icons, minimap and Knight’s face.</p>}
            {unreadable ? null : known ? (
              <div ref={scroller} className={zoom === 0 ? "tex-view is-fit" : "tex-view"} data-pans-sideways={zoom === 0 ? undefined : ""}>
                {!picture && !error && (
                  <p className="muted" role="status">
                    <Spinner /> Decoding {id}…
                  </p>
                )}
                <div className="tex-stack" style={picture && zoom !== 0 ? { width: picture.width * scale, height: picture.height * scale } : undefined}>
                  <canvas
                    ref={canvas}
                    className="tex-canvas"
                    aria-label="Texture pixels"
                    onPointerDown={(e) => (drag.current = { x: e.clientX, y: e.clientY, moved: false })}
                    onPointerUp={() => (drag.current = null)}
                    onPointerMove={onMove}
                    onPointerLeave={() => {
                      drag.current = null;
                      setHover(null);
                    }}
                  />
                  {id === "sys/2" && glyphs && picture && zoom !== 0 && (
                    <div className="tex-glyphs" style={{ left: GLYPHS.u * scale, top: GLYPHS.v * scale, width: GLYPHS.columns * GLYPHS.cellW * scale, height: GLYPHS.rows * GLYPHS.cellH * scale }}>
                      {Array.from({ length: GLYPHS.rows * GLYPHS.columns }, (_, n) => {
                        const c = n % GLYPHS.columns, r = Math.floor(n / GLYPHS.columns);
                        const on = pinned[0] === c && pinned[1] === r;
                        return <button key={n} type="button" className={on ? "tex-glyph is-pinned" : "tex-glyph"} aria-label={glyphLabel(c, r)} title={glyphLabel(c, r)} style={{ width: GLYPHS.cellW * scale, height: GLYPHS.cellH * scale }} onClick={() => setPinned([c, r])} />;
                      })}
                    </div>
                  )}
                  {id === "sys/2" && overlay && picture && zoom !== 0 && (
                    <>
                      <div className="tex-uv" style={{ left: 0, top: 84 * scale, width: 192 * scale, height: 108 * scale }}>
                        Text_DrawGlyph
                      </div>
                      <div className="tex-uv" style={{ left: 156 * scale, top: 36 * scale, width: 12 * scale, height: 12 * scale }}>
                        ^ sprite
                      </div>
                    </>
                  )}
                </div>
              </div>
            ) : (
              <p className="muted tex-hint">{NO_PIXELS}</p>
            )}
            {id === "sys/2" && glyphs && <p className="muted mono">{glyphLabel(pinned[0], pinned[1])}</p>}
            <p className="tex-status mono" role="status">
              {hover ?? saving ?? (editing ? "Picks are saved into the project" : picture ? "Index 0 = transparent · checker shows alpha" : null)}
            </p>
            <p className="muted">{unreadable ? "No TIM facts: the texture can't be read." : facts ? footerText(facts.width, facts.height, facts.bpp, facts.image) : sys ? footerText(sys.image.w * (16 / sys.bpp), sys.image.h, sys.bpp, sys.image) : factsAsked === id || !/^toy\/\d+#tim$/.test(id) ? "Its TIM facts aren't known either." : "No TIM facts yet."}</p>
          </div>
          <div className="tex-side">
            <details className="card tex-panel" open={!narrow}>
              <summary>
                <h3 className="section-title">CLUT rows</h3>
              </summary>
              {rows.length === 0 && <p className="muted">{known ? "This texture has no colour table." : NO_ROWS}</p>}
              <ul className="tex-rows">
                {shownRows.map((r) => (
                  <li key={r.row}>
                    <button type="button" className={r.row === current_row?.row ? "tex-row is-selected" : "tex-row"} onClick={() => setRow(r.row)}>
                      Row {r.line}
                    </button>
                    <span className="tex-swatches">
                      {r.colours.slice(0, 16).map((c, n) => (
                        <button
                          key={n}
                          type="button"
                          className={r.row === current_row?.row && n === entry ? "tex-swatch is-picked" : "tex-swatch"}
                          style={c ? { background: c } : undefined}
                          aria-label={`Row ${r.line} entry ${n}: ${c ?? "transparent"}`}
                          onClick={() => {
                            setRow(r.row);
                            setEntry(n);
                          }}
                        />
                      ))}
                    </span>
                  </li>
                ))}
              </ul>
              {rowsToggle(rows.length, allRows, info?.palettesPerRow ?? 0) && (
                <Button className="tex-more" onClick={() => setAllRows((a) => !a)}>{rowsToggle(rows.length, allRows, info?.palettesPerRow ?? 0)}</Button>
              )}
              {current_row && <p className="mono tex-entry">{entryStrip(entry, entryColour, entryWord)}</p>}
              {editing && current_row && (
                <div className="tex-pick">
                  <input type="color" aria-label="Entry colour" value={(entryColour ?? "#000000").toLowerCase()} onChange={(e) => pick(e.target.value)} />
                  <Button onClick={() => pick(null)}>Transparent</Button>
                </div>
              )}
            </details>
            <details className="card tex-panel" open={!narrow}>
              <summary>
                <h3 className="section-title">Video memory</h3>
              </summary>
              <VramMap image={image} clut={clut} />
            </details>
          </div>
        </section>
      </div>
    </main>
  );
}
