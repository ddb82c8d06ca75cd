// The opening-flyover editor: the pack's camera flight and caption pages,
// checked against the block's room, with the flight the game will fly
// predicted leg by leg; saved with `pack_flyover_set`.

import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { ReadOnlyNotice, useReadOnly } from "../components/ReadOnly";
import { notifyPackFailure } from "../components/PackPanels";
import { Button } from "../components/ui";
import { packApply, packFlyoverSet } from "../ipc/commands";
import type { Flyover, FlyoverRoom, PackListEntry, Waypoint } from "../ipc/packsTypes";
import {
  addAfter,
  addAtPoint,
  canAdd,
  canDelete,
  checkFlyover,
  circlingWaypoints,
  deleteAt,
  degreesToUnits,
  duplicateAt,
  flyoverWarnings,
  frameFlight,
  fromCamera,
  LEG_MODES,
  legLabel,
  lineWidth,
  lookThrough,
  MAX_LINE_PX,
  moveBy,
  pagesShown,
  predictFlight,
  sameFlyover,
  textBytes,
  unitsToDegrees,
  unshownPages,
} from "../logic/flyover";
import { OVERWORLD_NEAREST } from "../logic/overworldCamera";
import { flightDuration, PROLOGUE_ID } from "../logic/packs";
import { READ_ONLY_REASON } from "../logic/readOnly";
import { navigate, useRoute } from "../router";
import { notify } from "../stores/notices";
import { packsStore, refreshPacks } from "../stores/packs";
import { projectsStore, setCurrentProject } from "../stores/projects";
import { revisionsStore } from "../stores/revisions";
import { useStore } from "../stores/store";
import { FlyoverView } from "./Flyover3D";
import type { OverworldHandle } from "./WorldOverworld3D";
import "./Flyover.css";

type Draft = { saved: Flyover; working: Flyover };

/** Unsaved working copies by project and pack, kept while the page is closed and across a reload. */
const drafts = new Map<string, Draft>();
const draftKey = (project: string, pack: string) => `tw.flyoverDraft:${project}:${pack}`;

function storage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

const isFlyover = (v: unknown): v is Flyover =>
  typeof v === "object" && v !== null && Array.isArray((v as Flyover).waypoints) && Array.isArray((v as Flyover).pages);

function readDraft(key: string): Draft | null {
  const kept = drafts.get(key);
  if (kept) return kept;
  try {
    const v = JSON.parse(storage()?.getItem(key) ?? "null") as Partial<Draft> | null;
    return v && isFlyover(v.saved) && isFlyover(v.working) ? { saved: v.saved, working: v.working } : null;
  } catch {
    return null;
  }
}

function keepDraft(key: string, draft: Draft | null) {
  if (draft) drafts.set(key, draft);
  else drafts.delete(key);
  try {
    if (draft) storage()?.setItem(key, JSON.stringify(draft));
    else storage()?.removeItem(key);
  } catch {
    // A full or refused store still keeps the draft for this page's life.
  }
}

const SAVING = "A save is running.";
const NOT_CHANGED = "Nothing to save: the flight is as saved.";
/** Camera moves of the flight's buttons, ms. */
const CAMERA_MOVE = 480;

function NumberField({
  label,
  hint,
  value,
  min,
  max,
  disabled,
  onChange,
}: {
  label: string;
  hint?: string;
  value: number;
  min: number;
  max: number;
  disabled: boolean;
  onChange: (v: number) => void;
}) {
  const [text, setText] = useState(String(value));
  useEffect(() => setText(String(value)), [value]);
  return (
    <label className="flyover-field">
      <span>{label}</span>
      <input
        className="input"
        type="number"
        min={min}
        max={max}
        value={text}
        disabled={disabled}
        title={disabled ? READ_ONLY_REASON : hint}
        onChange={(e) => {
          setText(e.target.value);
          const v = Number(e.target.value);
          if (e.target.value.trim() !== "" && Number.isFinite(v)) onChange(Math.min(max, Math.max(min, Math.round(v))));
        }}
        onBlur={() => setText(String(value))}
      />
      {hint && <small className="muted">{hint}</small>}
    </label>
  );
}

function EmptyState({ rows, id }: { rows: PackListEntry[] | null; id: string }) {
  const [adding, setAdding] = useState(false);
  const { readOnly } = useReadOnly();
  if (!rows) return <p className="muted">Reading the project…</p>;
  const row = rows.find((r) => r.id === id);
  const reason = row && (row.state.kind === "unavailable" || row.state.kind === "conflict") ? row.state.reason : null;
  const add = async () => {
    setAdding(true);
    try {
      const reply = await packApply(id);
      if (reply.project) setCurrentProject(reply.project);
      notify({ tone: "success", title: `Added ${row?.title ?? "the prologue"}`, detail: `${row?.files.join(" and ") ?? "Its files"} staged; build the disc to play it.`, duration: 6000 });
    } catch (e) {
      notifyPackFailure("Couldn't add the pack", e);
    } finally {
      setAdding(false);
      void refreshPacks();
    }
  };
  return (
    <div className="card flyover-empty">
      <h2 className="section-title">The opening flyover comes with Knight &amp; Baby's prologue</h2>
      <p className="muted">{reason ?? "Add the prologue to this project, then edit its flight and pages here. It plays between the stork movie and the bedroom."}</p>
      {row?.state.kind === "available" && (
        <div>
          <Button variant="primary" disabled={readOnly || adding} title={readOnly ? READ_ONLY_REASON : adding ? "Adding…" : undefined} onClick={() => void add()}>
            {adding ? "Adding…" : "Add prologue"}
          </Button>
        </div>
      )}
    </div>
  );
}

export function FlyoverPage() {
  const { query } = useRoute();
  const id = query.get("pack") || PROLOGUE_ID;
  const { rows } = useStore(packsStore);
  const { rev, current } = useStore(projectsStore);
  const { seq } = useStore(revisionsStore);
  useEffect(() => {
    void refreshPacks();
  }, [rev, seq]);
  // Each project keeps its own unsaved flight: the editor starts again when the project is known or changes.
  const project = current?.id ?? "no-project";
  const row = rows?.find((r) => r.id === id);
  const block = row?.state.kind === "applied" ? row.flyover : null;
  return (
    <main className="page flyover-page">
      <header className="page-header">
        <nav className="flyover-trail" aria-label="Trail">
          <a href="#/p/scenes" onClick={(e) => (e.preventDefault(), navigate("/p/scenes"))}>
            Cutscenes
          </a>
          <span aria-hidden="true"> › </span>
        </nav>
        <h1>Opening flyover</h1>
      </header>
      {row && block ? <Editor key={`${project}:${id}`} project={project} row={row} saved={block.flyover} room={block.room} /> : <EmptyState rows={rows} id={id} />}
    </main>
  );
}

function Editor({ project, row, saved, room }: { project: string; row: PackListEntry; saved: Flyover; room: FlyoverRoom }) {
  const { readOnly, release } = useReadOnly();
  const key = draftKey(project, row.id);
  const [draft] = useState(() => readDraft(key));
  const [working, setWorking] = useState<Flyover>(() => (draft && sameFlyover(draft.saved, saved) ? draft.working : saved));
  const [selected, setSelected] = useState(0);
  const [tab, setTab] = useState<"path" | "pages">("path");
  const [saving, setSaving] = useState(false);
  const lastSaved = useRef(saved);
  const view = useRef<OverworldHandle | null>(null);
  // The first framing is at once, on the flight as it opened.
  const [startCamera] = useState(() => frameFlight((draft && sameFlyover(draft.saved, saved) ? draft.working : saved).waypoints));
  const unsaved = !sameFlyover(working, saved);

  // A new saved flight replaces the working copy while nothing is unsaved.
  useEffect(() => {
    if (sameFlyover(lastSaved.current, saved)) return;
    if (sameFlyover(working, lastSaved.current)) setWorking(saved);
    lastSaved.current = saved;
  }, [saved, working]);
  // A kept draft goes only once this editor's copy was unsaved and no longer is (saved, discarded or
  // edited back): opening the page with nothing unsaved never drops one.
  const wasUnsaved = useRef(false);
  useEffect(() => {
    if (unsaved) keepDraft(key, { saved, working });
    else if (wasUnsaved.current) keepDraft(key, null);
    wasUnsaved.current = unsaved;
  }, [key, saved, working, unsaved]);

  const ws = working.waypoints;
  const sel = Math.min(selected, ws.length - 1);
  const problem = checkFlyover(working, room);
  const warnings = flyoverWarnings(working);
  const flight = useMemo(() => predictFlight(ws), [ws]);
  const circling = circlingWaypoints(flight);
  const shown = pagesShown(ws);
  const unshown = new Set(unshownPages(working));
  const bytes = textBytes(working.pages);
  const off = readOnly || saving;
  const offWhy = readOnly ? READ_ONLY_REASON : saving ? SAVING : undefined;

  const setWaypoints = (next: Waypoint[], select = sel) => {
    setWorking({ ...working, waypoints: next });
    setSelected(Math.max(0, Math.min(select, next.length - 1)));
  };
  const setWaypoint = (change: Partial<Waypoint>) => setWaypoints(ws.map((w, k) => (k === sel ? { ...w, ...change } : w)));
  const setPages = (pages: string[][]) => setWorking({ ...working, pages });

  const saveWhy = readOnly ? READ_ONLY_REASON : saving ? SAVING : !unsaved ? NOT_CHANGED : problem;
  const save = async () => {
    if (saveWhy) return;
    setSaving(true);
    try {
      const reply = await packFlyoverSet(row.id, working);
      if (reply.project) setCurrentProject(reply.project);
      const file = row.files.length > 0 ? row.files[row.files.length - 1] : "The pack's file";
      notify({ tone: "success", title: "Flyover saved", detail: `${file} staged; build the disc to fly it.`, duration: 6000 });
      lastSaved.current = working;
      void refreshPacks();
    } catch (e) {
      notifyPackFailure("Couldn't save the flyover", e);
    } finally {
      setSaving(false);
    }
  };

  const addWhy = off ? offWhy : !canAdd(working, room) ? `The flyover has room for ${room.waypoints} waypoints.` : undefined;
  const deleteWhy = off ? offWhy : !canDelete(working) ? "A flyover needs at least 2 waypoints." : undefined;

  const onListKey = (e: KeyboardEvent) => {
    if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      setSelected(Math.max(0, Math.min(ws.length - 1, sel + (e.key === "ArrowDown" ? 1 : -1))));
    } else if (e.key === "Delete" && !deleteWhy) {
      const d = deleteAt(ws, sel);
      setWaypoints(d.waypoints, d.selected);
    }
  };
  const onPageKey = (e: KeyboardEvent) => {
    if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === "s") {
      e.preventDefault();
      void save();
    }
  };

  const addHere = {
    label: `Add a waypoint here, after ${sel}`,
    why: addWhy ?? null,
    add: (at: [number, number, number]) => {
      const next = addAtPoint(ws, sel, at);
      if (next) setWaypoints(next, sel + 1);
    },
  };

  const w = ws[sel];
  const legFrames = sel > 0 ? flight.legs[sel - 1]?.frames : undefined;
  const takeView = () => {
    const camera = view.current?.camera();
    const next = camera && w ? fromCamera(w, camera) : null;
    if (next) setWaypoint(next);
  };
  return (
    <div className="flyover-body" onKeyDown={onPageKey}>
      {readOnly && release && <ReadOnlyNotice release={release} sentence="The flight shows here; editing is off." />}
      <div className="flyover-toolbar">
        {unsaved && <span className="badge">Unsaved</span>}
        <span className="flyover-spacer" />
        <Button disabled={!unsaved || saving} title={!unsaved ? NOT_CHANGED : saving ? SAVING : undefined} onClick={() => setWorking(saved)}>
          Discard
        </Button>
        <Button variant="primary" disabled={saveWhy !== null} title={saveWhy ?? "Ctrl+S"} onClick={() => void save()}>
          {saving ? "Saving…" : "Save"}
        </Button>
      </div>
      <section className="card flyover-summary" aria-label="Flight">
        <dl>
          <div>
            <dt>Waypoints</dt>
            <dd>
              {ws.length} of {room.waypoints}
            </dd>
          </div>
          <div>
            <dt>Text</dt>
            <dd className={bytes > room.textBytes ? "flyover-over" : undefined}>
              {bytes} of {room.textBytes} bytes
            </dd>
          </div>
          <div>
            <dt>Takes about</dt>
            <dd>{flightDuration(flight.frames)}</dd>
          </div>
        </dl>
        {problem && (
          <p className="flyover-problem" role="alert">
            {problem}
          </p>
        )}
        {!problem && circling.length > 0 && <p className="flyover-problem">The camera circles waypoint {circling.join(", ")}: the game would never finish the flight.</p>}
        {warnings.map((t) => (
          <p key={t} className="flyover-warning">
            {t}
          </p>
        ))}
      </section>
      <div className="tabs" role="tablist" aria-label="Part">
        <button type="button" role="tab" className="tab" aria-selected={tab === "path"} onClick={() => setTab("path")}>
          Path
        </button>
        <button type="button" role="tab" className="tab" aria-selected={tab === "pages"} onClick={() => setTab("pages")}>
          Pages
        </button>
      </div>
      {tab === "path" ? (
        <>
          <section className="card flyover-view" aria-label="Flight over the overworld">
            <FlyoverView
              waypoints={ws}
              flight={flight}
              selected={sel}
              editable={!off}
              startCamera={startCamera}
              handle={view}
              onSelect={setSelected}
              onChange={(k, moved) => setWaypoints(ws.map((x, i) => (i === k ? moved : x)), k)}
              addHere={addHere}
            />
          </section>
          <div className="flyover-path">
            <section className="card flyover-list" aria-label="Waypoints">
              <div className="flyover-buttons">
                <Button disabled={!!addWhy} title={addWhy} onClick={() => setWaypoints(addAfter(ws, sel), sel + 1)}>
                  Add
                </Button>
                <Button disabled={!!addWhy} title={addWhy ?? "An exact copy after this one"} onClick={() => setWaypoints(duplicateAt(ws, sel), sel + 1)}>
                  Duplicate
                </Button>
                <Button disabled={off || sel === 0} title={offWhy ?? (sel === 0 ? "It is the first waypoint." : undefined)} onClick={() => setWaypoints(moveBy(ws, sel, -1), sel - 1)}>
                  Up
                </Button>
                <Button disabled={off || sel === ws.length - 1} title={offWhy ?? (sel === ws.length - 1 ? "It is the last waypoint." : undefined)} onClick={() => setWaypoints(moveBy(ws, sel, 1), sel + 1)}>
                  Down
                </Button>
                <Button
                  disabled={!!deleteWhy}
                  title={deleteWhy}
                  onClick={() => {
                    const d = deleteAt(ws, sel);
                    setWaypoints(d.waypoints, d.selected);
                  }}
                >
                  Delete
                </Button>
                <Button title={`The 3D view through waypoint ${sel}`} onClick={() => w && view.current?.moveTo(lookThrough(w, OVERWORLD_NEAREST), CAMERA_MOVE)}>
                  Look through
                </Button>
                <Button disabled={off} title={offWhy ?? `Waypoint ${sel} where the 3D view's camera is, looking its way`} onClick={takeView}>
                  Use 3D view
                </Button>
                <Button title="The whole flight in the 3D view" onClick={() => view.current?.moveTo(frameFlight(ws), CAMERA_MOVE)}>
                  Frame flight
                </Button>
              </div>
              <ol className="flyover-rows" role="listbox" aria-label="Waypoint list" tabIndex={0} onKeyDown={onListKey}>
                {ws.map((wp, k) => (
                  <li
                    key={k}
                    role="option"
                    aria-selected={k === sel}
                    className={`flyover-row${k === sel ? " selected" : ""}${circling.includes(k) ? " circling" : ""}`}
                    onClick={() => setSelected(k)}
                  >
                    <span className="mono">{k}</span>
                    <span>{legLabel(k, wp.mode)}</span>
                    <span className="muted">
                      chunk {wp.chunk}
                      {k > 0 && ` · ${flightDuration(flight.legs[k - 1]?.frames ?? 0)}`}
                      {shown[k] !== 0 && ` · page ${shown[k]}`}
                    </span>
                  </li>
                ))}
              </ol>
            </section>
            {w && (
              <section className="card flyover-fields" aria-label={`Waypoint ${sel}`}>
                <h2 className="section-title">
                  Waypoint {sel} · {legLabel(sel, w.mode)}
                </h2>
                <div className="flyover-grid">
                  <NumberField label="Chunk" value={w.chunk} min={0} max={323} disabled={off} onChange={(chunk) => setWaypoint({ chunk })} />
                  <NumberField label="X" value={w.x} min={-2048} max={2047} disabled={off} onChange={(x) => setWaypoint({ x })} />
                  <NumberField label="Z" value={w.z} min={-2048} max={2047} disabled={off} onChange={(z) => setWaypoint({ z })} />
                  <NumberField label="Height" hint="Up is positive" value={-w.h} min={-4000} max={8000} disabled={off} onChange={(v) => setWaypoint({ h: -v })} />
                  <NumberField label="Looks down" hint="90° is straight down" value={unitsToDegrees(w.pitch, true)} min={-89} max={90} disabled={off} onChange={(d) => setWaypoint({ pitch: degreesToUnits(d) })} />
                  <NumberField label="Faces" hint="Compass degrees" value={unitsToDegrees(w.yaw) % 360} min={0} max={359} disabled={off} onChange={(d) => setWaypoint({ yaw: degreesToUnits(d) })} />
                  <NumberField label="Roll" value={unitsToDegrees(w.roll, true)} min={-180} max={180} disabled={off} onChange={(d) => setWaypoint({ roll: degreesToUnits(d) })} />
                </div>
                {sel > 0 && (
                  <div className="flyover-grid">
                    <label className="flyover-field">
                      <span>Flies</span>
                      <select className="input" value={w.mode} disabled={off} title={offWhy} onChange={(e) => setWaypoint({ mode: Number(e.target.value) })}>
                        {!LEG_MODES.some((m) => m.mode === w.mode) && <option value={w.mode}>Mode {w.mode}</option>}
                        {LEG_MODES.map((m) => (
                          <option key={m.mode} value={m.mode}>
                            {m.label}
                          </option>
                        ))}
                      </select>
                      <small className="muted">{LEG_MODES.find((m) => m.mode === w.mode)?.hint ?? ""}</small>
                    </label>
                    <label className="flyover-field">
                      <span>Page</span>
                      <select className="input" value={w.page} disabled={off} title={offWhy} onChange={(e) => setWaypoint({ page: Number(e.target.value) })}>
                        <option value={0}>Keep the page</option>
                        {working.pages.map((_, p) => (
                          <option key={p} value={p + 1}>
                            Page {p + 1}
                          </option>
                        ))}
                        {w.page > working.pages.length && <option value={w.page}>Page {w.page}</option>}
                      </select>
                    </label>
                    <div className="flyover-field">
                      <span>On screen</span>
                      <span>{shown[sel] === 0 ? "No page yet" : `Page ${shown[sel]}`}</span>
                    </div>
                    {legFrames !== undefined && (
                      <div className="flyover-field">
                        <span>This leg</span>
                        <span>{flightDuration(legFrames)}</span>
                      </div>
                    )}
                  </div>
                )}
                {circling.includes(sel) && (
                  <p className="flyover-problem">The camera can't line up with this waypoint and would circle it for ever. Move it further from the one before, or pick sharp turns.</p>
                )}
              </section>
            )}
          </div>
        </>
      ) : (
        <section className="card flyover-pages" aria-label="Pages">
          {working.pages.map((page, p) => (
            <div key={p} className="flyover-page-card">
              <div className="card-head">
                <h3>
                  Page {p + 1}
                  {unshown.has(p + 1) && <span className="badge badge-muted">not shown</span>}
                </h3>
                <Button
                  disabled={off}
                  title={offWhy ?? "Delete this page"}
                  onClick={() =>
                    setWorking({
                      pages: working.pages.filter((_, i) => i !== p),
                      waypoints: ws.map((wp) => (wp.page === p + 1 ? { ...wp, page: 0 } : wp.page > p + 1 ? { ...wp, page: wp.page - 1 } : wp)),
                    })
                  }
                >
                  Delete page
                </Button>
              </div>
              {page.map((line, l) => {
                const px = lineWidth(line);
                return (
                  <div key={l} className="flyover-line">
                    <input
                      className="input"
                      aria-label={`Page ${p + 1}, line ${l + 1}`}
                      value={line}
                      disabled={off}
                      title={offWhy}
                      onChange={(e) => setPages(working.pages.map((pg, i) => (i === p ? pg.map((ln, j) => (j === l ? e.target.value : ln)) : pg)))}
                    />
                    <span className={px > MAX_LINE_PX ? "flyover-over" : "muted"}>{px}px</span>
                    <Button disabled={off} title={offWhy ?? "Delete this line"} onClick={() => setPages(working.pages.map((pg, i) => (i === p ? pg.filter((_, j) => j !== l) : pg)))}>
                      Delete line
                    </Button>
                  </div>
                );
              })}
              <Button
                disabled={off || page.length >= room.lines}
                title={offWhy ?? (page.length >= room.lines ? `A page holds at most ${room.lines} lines.` : undefined)}
                onClick={() => setPages(working.pages.map((pg, i) => (i === p ? [...pg, ""] : pg)))}
              >
                Line
              </Button>
            </div>
          ))}
          <div className="card-head">
            <Button disabled={off} title={offWhy} onClick={() => setPages([...working.pages, ["New page"]])}>
              Page
            </Button>
          </div>
          <p className={bytes > room.textBytes ? "flyover-over" : "muted"}>
            {bytes} of {room.textBytes} bytes · lines centre on a 512-wide screen
          </p>
        </section>
      )}
    </div>
  );
}
