// The Model page: every model of the game in a tree of six categories, the
// selected one drawn in 3D as the console would draw it (or clean), its
// make-up in the side panel, and its OBJ export, model import and animations.
// In a plain browser nothing asks the back end: a built-in model stands in
// for toy/22 with made-up facts, and the controls that need the editor say so.

import { useEffect, useMemo, useState } from "react";
import { PathPrompt } from "../components/PathPrompt";
import { Button, Switch } from "../components/ui";
import { fsTable } from "../ipc/commands";
import { toCommandError } from "../ipc/errors";
import { isDialogUnavailable, shell } from "../ipc/shell";
import { assetToy, modelExportObj, npcModels, render3dModel, type ToyModelFacts } from "../ipc/textures";
import type { TimInfo } from "../logic/textures";
import {
  allItems,
  AnswerCache,
  asksEffect,
  builtinNpcPacks,
  categoryLabel,
  classCounts,
  classLabel,
  discFileName,
  effectWarnings,
  exportClosing,
  exportFileName,
  fieldVram,
  filterModelTree,
  focalOf,
  hasReader,
  importable,
  modelTree,
  modeChip,
  ownTim,
  packPlace,
  PRESETS,
  selectModel,
  texturePages,
  vramOf,
  type ImportAnswer,
  type ModelItem,
  type NpcPack,
  type PresetName,
} from "../logic/models";
import { decodeMesh, poly, UNOWNED, type Mesh } from "../render3d";
import { href, navigate, useRoute } from "../router";
import { notify } from "../stores/notices";
import { projectsStore, setCurrentProject } from "../stores/projects";
import { useStore } from "../stores/store";
import { PREVIEW_FILE_BYTES, PREVIEW_ID, PREVIEW_NOTE, PREVIEW_OTHER, PREVIEW_WHY, previewFacts, previewMesh } from "../logic/modelsPreview";
import { pageToken } from "../platform";
import { ImportDialog, pickMesh } from "./ModelsImport";
import { ModelView, polygonFacts, type ViewLoad } from "./ModelsView";
import "./Models.css";

const NO_READER_HINT = "The desktop viewer draws toys, enemies, the Knight, the Baby and its forms, arenas and NPC Group A models.";
const EXPORT_ONLY = "Desktop app only, for models the 3D reader draws.";
/** A plain browser: no back end to ask. */
const inBrowser = pageToken === null;

type ToyFacts = { texture: TimInfo["info"] | null; model: ToyModelFacts | null; effectModel: ToyModelFacts | null };
type Answer<T> = { state: "loading" } | { state: "failed"; message: string; code: string } | { state: "ready"; value: T };

// Answers held per key; each key ends in the project revision, so a change of the project asks again.
const held = new AnswerCache();

function useAnswer<T>(key: string | null, run: () => Promise<T>): Answer<T> | null {
  const [answer, setAnswer] = useState<{ key: string; value: Answer<T> } | null>(null);
  useEffect(() => {
    if (key === null) return;
    let live = true;
    setAnswer({ key, value: { state: "loading" } });
    held.ask(key, run).then(
      (value) => live && setAnswer({ key, value: { state: "ready", value } }),
      (e) => {
        const err = e instanceof Error && !("code" in e) ? { code: "ERROR", message: e.message } : toCommandError(e);
        if (live) setAnswer({ key, value: { state: "failed", message: err.message, code: err.code } });
      },
    );
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);
  if (key === null) return null;
  return answer?.key === key ? answer.value : { state: "loading" };
}

const toyIndex = (id: string) => {
  const m = /^toy\/(\d+)$/.exec(id);
  return m ? Number(m[1]) : null;
};

function Fact({ label, children }: { label: string; children: React.ReactNode }) {
  return (
    <div className="model-fact">
      <dt>{label}</dt>
      <dd>{children}</dd>
    </div>
  );
}

export function ModelsPage() {
  const { query } = useRoute();
  const { rev } = useStore(projectsStore);
  const [filter, setFilter] = useState("");
  const [revealed, setRevealed] = useState(false);
  const [packs, setPacks] = useState<NpcPack[]>(() => builtinNpcPacks());
  const [sizes, setSizes] = useState<Map<string, number> | null>(null);
  const [mode, setMode] = useState<"psx" | "clean">("psx");
  const [dither, setDither] = useState(true);
  const [inspect, setInspect] = useState(false);
  const [preset, setPreset] = useState<PresetName>("Battle cam");
  const [presetTick, setPresetTick] = useState(0);
  const [which, setWhich] = useState<"main" | "effect">("main");
  const [importing, setImporting] = useState<{ path: string; picker: boolean } | null>(null);
  const [exportPrompt, setExportPrompt] = useState(false);

  useEffect(() => {
    if (inBrowser) return;
    let live = true;
    npcModels().then(
      (list) => live && setPacks(list.filter((p) => !p.error)),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [rev]);
  useEffect(() => {
    if (inBrowser) return;
    let live = true;
    fsTable().then(
      (t) => live && setSizes(new Map(t.entries.map((e) => [e.id, e.extent.sectors * 2048]))),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);

  const tree = useMemo(() => modelTree(packs), [packs]);
  const items = useMemo(() => allItems(tree), [tree]);
  // Without a model in the address the page opens on the first one that reads.
  const [unread, setUnread] = useState<ReadonlySet<string>>(() => new Set());
  const item = query.get("id") ? selectModel(items, query.get("id")) : firstReadable(items, unread);
  const id = item.id;
  const reader = hasReader(id);
  const toy = toyIndex(id);
  const npcPack = id.startsWith("npc/") ? packs.find((p) => `npc/${p.pack}` === id.split("#")[0]) ?? null : null;
  const entry = item.entry ?? null;
  const shown = useMemo(() => filterModelTree(tree, filter), [tree, filter]);

  useEffect(() => setWhich("main"), [id]);

  // The preview shows its own model for toy/22 and nothing else.
  const previewing = inBrowser && id === PREVIEW_ID;
  const asking = reader && !inBrowser;
  const facts = useAnswer<ToyFacts>(
    previewing ? "preview:facts" : toy !== null && !inBrowser ? `${toy}@${rev}` : null,
    previewing ? async () => previewFacts(previewMesh()) : () => assetToy(toy!),
  );
  const effectPolys = facts?.state === "ready" ? (facts.value.effectModel?.primitives ?? 0) : null;
  const main = useAnswer<Mesh>(
    previewing ? "preview:main" : asking ? `main:${id}@${rev}` : null,
    previewing ? async () => previewMesh() : async () => decodeMesh(await render3dModel(id, "main")),
  );
  const wantsEffect = asking && asksEffect(id, effectPolys);
  const effect = useAnswer<Mesh>(wantsEffect ? `fx:${id}@${rev}` : null, async () => decodeMesh(await render3dModel(id, "effect")));
  const hasEffect = effect?.state === "ready" && effect.value.polys.count > 0;
  const shownWhich = hasEffect ? which : "main";
  const answer = shownWhich === "effect" ? effect : main;
  const mesh = answer?.state === "ready" ? answer.value : null;
  const unreadable = main?.state === "failed" ? main : null;
  useEffect(() => {
    if (unreadable && !query.get("id")) setUnread((u) => new Set(u).add(id));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [unreadable, id]);

  const label = categoryLabel(item.category);
  const load: ViewLoad = inBrowser && !previewing
    ? { state: "none", ...PREVIEW_OTHER }
    : !reader
    ? { state: "none", title: `No 3D reader for ${label} yet`, hint: NO_READER_HINT }
    : !answer || answer.state === "loading"
      ? { state: "loading", id }
      : answer.state === "failed"
        ? { state: "failed", id, name: item.name, message: answer.message, code: answer.code }
        : { state: "ready", mesh: answer.value };

  const title = toy !== null ? item.name : item.category === "npc" ? (entry?.speaker ?? `Model ${entry?.index ?? item.lane}`) : item.name;
  const subtitle = toy !== null ? "Toy" : item.category === "npc" ? `NPC model · ${npcPack ? packPlace(npcPack.pack) : ""}` : label;
  const fileName = item.category === "npc" ? `${discFileName(id) ?? id.split("#")[0]} @ ${entry?.offset ?? 0}` : discFileName(id);
  const fileSize = previewing ? PREVIEW_FILE_BYTES : item.category === "npc" ? (entry?.bytes ?? null) : (sizes?.get(id.split("#")[0]) ?? null);
  const modelStats = (() => {
    if (toy !== null && facts?.state === "ready") {
      const m = shownWhich === "effect" ? facts.value.effectModel : facts.value.model;
      if (m) return { objects: m.objects, vertices: m.vertices, normals: m.normals, polygons: m.primitives };
    }
    if (!mesh) return null;
    return { objects: mesh.groups.length, vertices: mesh.vertexCount, normals: mesh.normalCount, polygons: mesh.polys.count + mesh.skipped };
  })();
  const classes = useMemo(() => (mesh ? classCounts(Array.from({ length: mesh.polys.count }, (_, i) => poly.cls(mesh.polys, i))) : []), [mesh]);
  const warnings = useMemo(() => {
    if (!mesh || shownWhich !== "effect") return [];
    const facts = Array.from({ length: mesh.polys.count }, (_, i) => polygonFacts(mesh, i));
    const unowned = new Set<string>();
    for (let i = 0; i < mesh.polys.count; i++) {
      if ((poly.flags(mesh.polys, i) & UNOWNED) === 0) continue;
      const t = mesh.tiles[poly.tile(mesh.polys, i)];
      if (t) unowned.add(`${t.x},${t.y} ${t.w}×${t.h}`);
    }
    return effectWarnings(facts, [...unowned]);
  }, [mesh, shownWhich]);

  const unreadWhy = unreadable ? `${item.name} can't be read.` : null;
  const importWhy = inBrowser ? PREVIEW_WHY.import : !reader ? `No 3D reader for ${label} yet.` : id.startsWith("bf/") ? "Arenas can't be imported yet." : id.startsWith("npc/") ? "NPC models can't be imported yet." : !mesh ? (unreadWhy ?? "The model isn't shown yet.") : null;
  const animWhy = inBrowser ? PREVIEW_WHY.animations : (toy !== null || (entry && entry.set !== null) ? null : item.category === "npc" ? "This NPC model has no pose set." : "Animations are for toys and posed NPC models.") ?? unreadWhy;
  const exportWhy = inBrowser ? PREVIEW_WHY.export : reader ? unreadWhy : EXPORT_ONLY;

  const select = (next: ModelItem) => navigate(href("/p/models", { id: next.id }), { replace: true });
  const pickPreset = (name: PresetName) => {
    setPreset(name);
    setPresetTick((t) => t + 1);
  };

  const runExport = async (path: string) => {
    try {
      const done = await modelExportObj(id, path);
      const names = done.files.map((f) => f.slice(Math.max(f.lastIndexOf("/"), f.lastIndexOf("\\")) + 1));
      const pages = names.filter((n) => n.toLowerCase().endsWith(".png")).length;
      notify({
        tone: "success",
        title: `Exported ${item.name}`,
        body: `${names.join(", ")} · ${done.vertices} vertices, ${done.primitives} polygons.`,
        detail: exportClosing({ npc: item.category === "npc", textured: done.textured, pages, chunk: entry ? entry.chunk : undefined }),
        duration: 8000,
      });
    } catch (e) {
      notify({ tone: "danger", title: "Couldn't export the model", detail: toCommandError(e).message });
    }
  };
  const startExport = async () => {
    try {
      const path = await shell.dialogSave(exportFileName(id), `Export ${item.name} as OBJ`, [{ name: "Wavefront OBJ", extensions: ["obj"] }]);
      if (path) await runExport(path);
    } catch (e) {
      const err = toCommandError(e);
      if (isDialogUnavailable(err)) setExportPrompt(true);
      else notify({ tone: "danger", title: "Couldn't export the model", detail: err.message });
    }
  };
  // The mesh is picked first; without a picker the dialog asks for its path.
  const startImport = async () => {
    try {
      const picked = await pickMesh(`Import a model into ${title}`);
      if (picked !== null) setImporting({ path: picked ?? "", picker: picked !== undefined });
    } catch (e) {
      notify({ tone: "danger", title: "Couldn't import the model", detail: toCommandError(e).message });
    }
  };
  const imported = (done: ImportAnswer, file: string) => {
    setImporting(null);
    if (done.project) setCurrentProject(done.project);
    const r = done.replaced;
    notify({
      tone: "success",
      title: `Imported ${file} into ${title}`,
      detail: `${r.report.sizes.vertices} vertices, ${r.report.sizes.primitives} polygons · ${r.fileBytes} B`,
      duration: 8000,
    });
  };

  return (
    <main className="page model-page">
      <header className="page-header">
        <h1>Models</h1>
        {inBrowser && (
          <p className="muted" role="note" aria-label="Preview">
            {PREVIEW_NOTE}
          </p>
        )}
      </header>
      <div className="model-body">
        <nav className="card model-tree" aria-label="Models">
          <input className="input" type="search" placeholder="Filter models" aria-label="Filter models" value={filter} onChange={(e) => setFilter(e.target.value)} />
          {shown.map((c) => (
            <details key={`${c.key}-${filter ? "f" : ""}`} open={c.open || c.key === item.category}>
              <summary>{c.label}</summary>
              <ul>
                {(c.key === "toys" && revealed ? [...c.items, ...c.folded].sort((a, b) => a.lane - b.lane) : c.items).map((i) => (
                  <TreeItem key={i.id} item={i} selected={i.id === id} onSelect={select} />
                ))}
                {c.folded.length > 0 && !revealed && (
                  <li>
                    <button type="button" className="model-item model-more" onClick={() => setRevealed(true)}>
                      {c.folded.length} more
                    </button>
                  </li>
                )}
              </ul>
              {c.groups.map((g) => (
                <details key={g.key} className="model-group" open={id.startsWith(`${g.key}#`) || filter !== ""}>
                  <summary>
                    {g.label} <span className="muted">{g.detail}</span>
                  </summary>
                  <ul>
                    {g.items.map((i) => (
                      <TreeItem key={i.id} item={i} selected={i.id === id} onSelect={select} />
                    ))}
                  </ul>
                </details>
              ))}
            </details>
          ))}
        </nav>
        <section className="card model-main" aria-label="Model">
          <div className="model-toolbar">
            <nav className="model-crumbs" aria-label="Breadcrumb" title={`Models › ${label} › ${item.name}`}>
              Models <span aria-hidden>›</span> {label} <span aria-hidden>›</span> <strong>{item.name}</strong>
            </nav>
            <span className="spacer" />
            <Button onClick={() => void startExport()} disabled={exportWhy !== null} title={exportWhy ?? undefined}>
              Export OBJ
            </Button>
          </div>
          <div className="model-toolbar">
            <div className="model-seg" role="radiogroup" aria-label="Render mode">
              {(["clean", "psx"] as const).map((m) => (
                <button key={m} type="button" role="radio" aria-checked={mode === m} className={mode === m ? "is-on" : undefined} onClick={() => setMode(m)}>
                  {m === "clean" ? "Clean" : "PSX accurate"}
                </button>
              ))}
            </div>
            {mode === "psx" && <Switch checked={dither} onChange={setDither} label="Dither" />}
            <label className="model-vram">
              VRAM{" "}
              <select className="input" value={vramOf(id)} disabled title={`The back end draws this model against the ${vramOf(id)} image.`}>
                <option value="Field">Field</option>
                <option value="Battle">Battle</option>
              </select>
            </label>
            <div className="model-seg" role="radiogroup" aria-label="Pointer">
              {[false, true].map((on) => (
                <button key={String(on)} type="button" role="radio" aria-checked={inspect === on} className={inspect === on ? "is-on" : undefined} onClick={() => setInspect(on)}>
                  {on ? "Inspect polygon" : "Orbit camera"}
                </button>
              ))}
            </div>
          </div>
          <div className="model-toolbar">
            <div className="model-seg" role="radiogroup" aria-label="Camera">
              {PRESETS.map((p) => (
                <button
                  key={p.name}
                  type="button"
                  role="radio"
                  aria-checked={preset === p.name}
                  className={preset === p.name ? "is-on" : undefined}
                  disabled={!mesh}
                  title={mesh ? undefined : "No model is shown."}
                  onClick={() => pickPreset(p.name)}
                >
                  {p.name}
                </button>
              ))}
            </div>
            {hasEffect && (
              <div className="model-seg" role="radiogroup" aria-label="Model">
                {(["main", "effect"] as const).map((w) => (
                  <button key={w} type="button" role="radio" aria-checked={shownWhich === w} className={shownWhich === w ? "is-on" : undefined} onClick={() => setWhich(w)}>
                    {w === "main" ? "Main model" : "Effect model"}
                  </button>
                ))}
              </div>
            )}
            <span className="spacer" />
            <span className="badge badge-muted model-chip" aria-label="Render rules">
              {modeChip(mode, dither, true)}
            </span>
          </div>
          <ModelView
            load={load}
            mode={mode}
            dither={dither}
            inspect={inspect}
            focal={focalOf(id)}
            preset={preset}
            presetTick={presetTick}
            npc={item.category === "npc" ? { set: entry?.set ?? null, pose: entry?.pose ?? null } : null}
          />
          {exportPrompt && (
            <PathPrompt
              label="Type the path of the OBJ to write"
              placeholder={`/path/to/${exportFileName(id)}`}
              submitLabel="Export"
              onCancel={() => setExportPrompt(false)}
              onSubmit={(path) => {
                setExportPrompt(false);
                void runExport(path);
              }}
            />
          )}
        </section>
        <aside className="card model-side" aria-label="Model facts">
          <div className="model-head">
            <h2>{title}</h2>
            <p className="muted">{subtitle}</p>
            <div className="model-chips">
              <span className="badge badge-muted mono">{id}</span>
              {fileName && <span className="badge badge-muted mono">{fileName}</span>}
              {fileSize !== null && <span className="badge badge-muted mono">{fileSize.toLocaleString("en-US")} B</span>}
              {item.tag === "unused" && (
                <span className="badge model-unused" title="No actor record in the pack draws this model">
                  Unused
                </span>
              )}
            </div>
          </div>
          <section aria-label="Make-up">
            <h3 className="section-title">{shownWhich === "effect" ? "Effect model · TMD" : "Main model · TMD"}</h3>
            {inBrowser && !previewing ? (
              <p className="muted">Not in the preview.</p>
            ) : !reader ? (
              <p className="muted">No reader for {label.toLowerCase()} yet.</p>
            ) : toy !== null && facts?.state === "loading" ? (
              <p className="muted">Reading the toy package…</p>
            ) : answer?.state === "failed" ? (
              <p className="model-error">{answer.message}</p>
            ) : modelStats ? (
              <>
                <dl className="model-facts">
                  <Fact label="Objects">{modelStats.objects}</Fact>
                  <Fact label="Vertices · normals">
                    {modelStats.vertices} · {modelStats.normals}
                  </Fact>
                  <Fact label="Polygons">{modelStats.polygons}</Fact>
                </dl>
                <ClassBars classes={classes} />
              </>
            ) : (
              <p className="muted">Reading {id}…</p>
            )}
          </section>
          {item.category === "npc" && (
            <section aria-label="Actors">
              <h3 className="section-title">Actors</h3>
              <dl className="model-facts">
                <Fact label="Drawn by">{!entry || entry.actors.length === 0 ? "No actor record" : `${entry.actors.length > 1 ? "actors" : "actor"} ${entry.actors.join(", ")}`}</Fact>
                <Fact label="Shown in">{entry && entry.set !== null ? `set ${entry.set}${entry.pose !== null ? ` · pose ${entry.pose}` : ""}` : "Base pose"}</Fact>
                {entry?.lid && <Fact label="Lid">Object 1, 40 units up</Fact>}
              </dl>
            </section>
          )}
          <section aria-label="Textures">
            <h3 className="section-title">Textures</h3>
            <dl className="model-facts">
              {item.category === "npc" && <Fact label="Field VRAM">{fieldVram(entry?.chunk ?? null)}</Fact>}
              {toy === null && mesh && <Fact label="Texture pages">{texturePages(mesh.tiles)}</Fact>}
              {toy !== null && facts?.state === "ready" && <Fact label="Own TIM">{ownTim(facts.value.texture)}</Fact>}
              <Fact label={toy !== null ? "Toy packet budget" : "Loader budget"}>Exact on build</Fact>
            </dl>
            {warnings.map((w) => (
              <p key={w} className="model-warning">
                {w}
              </p>
            ))}
          </section>
          <div className="model-actions">
            <Button onClick={() => void startImport()} disabled={importWhy !== null || !importable(id)} title={importWhy ?? undefined}>
              Import model…
            </Button>
            <Button onClick={() => navigate(href("/p/animations", { id }))} disabled={animWhy !== null} title={animWhy ?? undefined}>
              Animations
            </Button>
          </div>
        </aside>
      </div>
      {importing && (
        <ImportDialog
          id={id}
          title={title}
          firstPath={importing.path}
          picker={importing.picker}
          onClose={() => setImporting(null)}
          onImported={imported}
          onFailed={(message) => notify({ tone: "danger", title: "Couldn't import the model", detail: message })}
        />
      )}
    </main>
  );
}

/**
 * The default model unless it failed to read, else the next model the 3D
 * reader draws that has not failed, the default's own category first; when
 * every one failed, the last one tried.
 */
function firstReadable(items: readonly ModelItem[], unread: ReadonlySet<string>): ModelItem {
  const first = selectModel(items, null);
  if (!unread.has(first.id)) return first;
  const readers = items.filter((i) => hasReader(i.id)).sort((a, b) => Number(b.category === first.category) - Number(a.category === first.category));
  return readers.find((i) => !unread.has(i.id)) ?? readers.filter((i) => unread.has(i.id)).at(-1) ?? first;
}

function TreeItem({ item, selected, onSelect }: { item: ModelItem; selected: boolean; onSelect: (i: ModelItem) => void }) {
  return (
    <li>
      <button type="button" className={selected ? "model-item is-selected" : "model-item"} aria-current={selected ? "page" : undefined} onClick={() => onSelect(item)}>
        <span className="model-lane mono">{item.lane}</span> {item.name}
        {item.tag === "unused" && <span className="model-tag"> unused</span>}
      </button>
    </li>
  );
}

function ClassBars({ classes }: { classes: Array<[string, number]> }) {
  const total = classes.reduce((n, c) => n + c[1], 0);
  if (total === 0) return null;
  return (
    <div className="model-classes">
      <div className="model-class-bar" aria-hidden>
        {classes.map(([k, n], i) => (
          <span key={k} style={{ flexGrow: n, background: `hsl(${(i * 67) % 360} 55% 55%)` }} />
        ))}
      </div>
      <ul>
        {classes.map(([k, n], i) => (
          <li key={k}>
            <span className="model-swatch" style={{ background: `hsl(${(i * 67) % 360} 55% 55%)` }} />
            <span className="mono">{k}</span> {classLabel(parseInt(k, 16))} <span className="muted">{n}</span>
          </li>
        ))}
      </ul>
    </div>
  );
}
