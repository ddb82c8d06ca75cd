// The World editor's actor list (left column) and actor inspector: what the
// selected actor is and what the project changed, taking a retail actor out
// of the game and putting it back, removing an added one, its facing, its
// details, and the budgets of the chunk and the pack with the crowd limit.

import { useEffect, useState, type ReactNode } from "react";
import { Dialog } from "../components/Dialog";
import { FacingOptions } from "../components/FacingOptions";
import { Button, ProgressBar } from "../components/ui";
import { invoke } from "../ipc/client";
import { type ProjectScene, sceneProjectList } from "../ipc/commands";
import { toCommandError } from "../ipc/errors";
import type { ProjectSummary } from "../ipc/types";
import {
  type ActorEntry,
  addedText,
  blankText,
  type Crowd,
  crowdTexts,
  directorScenes,
  entryLine,
  homeNote,
  LIST_SHOWN,
  meshShare,
  moreText,
  putBackLabel,
  removedTitle,
  shareText,
  slotsLine,
  textureShare,
} from "../logic/actorPanels";
import type { Place, StagedEntry } from "../logic/editLog";
import { type EditorRoster, FACINGS, signed } from "../logic/worldEdit";
import { noPackNote } from "../logic/worldEditVariants";
import { notify } from "../stores/notices";
import { adoptWorldEdit } from "../stores/worldEditLog";
import { navigate } from "../router";
import { BranchEditor } from "./WorldEditBranches";

const two = (n: number) => String(n).padStart(2, "0");

export function ActorList({
  entries,
  roster,
  pack,
  chunk,
  variantOf,
  selected,
  edited,
  onSelect,
}: {
  entries: ActorEntry[];
  roster: EditorRoster;
  pack: number | null;
  chunk: number;
  /** The chunk this one stands in for, when it is a story variant. */
  variantOf: number | null;
  selected: number | null;
  /** Slots the edit log has entries in force for. */
  edited: ReadonlySet<number>;
  onSelect: (slot: number) => void;
}) {
  const [all, setAll] = useState(false);
  const shown = all ? entries : entries.slice(0, LIST_SHOWN);
  const homes = homeNote(roster, chunk);
  return (
    <nav className="we-actors" aria-label="Actors">
      <h2 className="we-heading">{pack === null ? "Actors" : `Actors · npc/${pack}`}</h2>
      {pack === null && <p className="muted">{noPackNote(chunk, pack, variantOf, "list")}</p>}
      <ul className="we-actor-list">
        {shown.map((e) => (
          <li key={e.index}>
            <button type="button" className={`we-actor${e.index === selected ? " is-on" : ""}`} aria-pressed={e.index === selected} title={`${two(e.index)} ${e.name}`} onClick={() => onSelect(e.index)}>
              <span className={e.removed || e.dim || e.tag === "object" ? "muted" : undefined} style={e.removed ? { textDecoration: "line-through" } : undefined}>
                <span className="mono">{two(e.index)}</span> {e.name}
              </span>
              <span className="muted">{edited.has(e.index) ? <span className="we-dot tone-warning" aria-label="edited" /> : e.added ? "added" : e.removed ? "removed" : e.tag === "party" ? "party" : ""}</span>
            </button>
          </li>
        ))}
      </ul>
      {entries.length > LIST_SHOWN && (
        <Button onClick={() => setAll((a) => !a)}>{all ? "Show fewer" : moreText(entries.slice(LIST_SHOWN))}</Button>
      )}
      {homes && (
        <div className="we-actor-homes">
          <p className="muted">{homes.text}</p>
          {homes.chunks.slice(0, 3).map((c) => (
            <Button key={c} onClick={() => navigate(`/p/world/edit?chunk=${c}`)}>
              Open chunk {c}
            </Button>
          ))}
        </div>
      )}
    </nav>
  );
}

interface InspectorProps {
  entry: ActorEntry;
  roster: EditorRoster;
  chunk: number;
  story: string;
  /** Where the map shows the actor now, and the spot it is measured from. */
  now: Place | null;
  reference: Place;
  /** The ground at the current place when the edit log moved it. */
  ground: "walkable" | "blocked" | null;
  readOnly: boolean;
  /** Why R can't turn it, or null. */
  turnWhy: string | null;
  onRevert: () => void;
  onFace: (facing: number) => void;
  waitForSaves: () => Promise<unknown>;
  onReload: () => void;
  /** An added actor's removal joins the page's undo, with the reply's project. */
  onStaged: (entry: StagedEntry, project: ProjectSummary | null) => void;
  flags: readonly number[];
  /** The project key the walk paths are cached under. */
  /** The actor's walk: how it walks, and its walk editor. */
  walk: ReactNode;
  /** The talk records that wake it. */
  talk?: ReactNode;
}

export function ActorInspector({ entry: e, roster, chunk, story, now, reference, ground, readOnly, turnWhy, onRevert, onFace, waitForSaves, onReload, onStaged, flags, walk, talk }: InspectorProps) {
  const [busy, setBusy] = useState(false);
  const [asking, setAsking] = useState(false);
  const pack = roster.pack;
  // The scenes an added actor directs: read again with every read of the chunk.
  const [scenes, setScenes] = useState<ProjectScene[] | null>(null);
  useEffect(() => {
    // Until this pack's list answers, no scene is known: Remove waits rather than skip the question.
    setScenes(null);
    if (!e.added || pack === null) return;
    let live = true;
    sceneProjectList(pack).then(
      (list) => live && setScenes(list),
      () => live && setScenes([]),
    );
    return () => {
      live = false;
    };
  }, [e.added, pack, roster]);
  const directs = e.added && scenes ? scenes.filter((sc) => sc.slot === e.index) : [];
  const moved = now !== null && (now.x !== reference.x || now.h !== reference.h || now.z !== reference.z || now.dir !== reference.dir);
  const events = pack === null ? "/p/events" : `/p/events?pack=${pack}&actor=${e.index}`;

  // A retail actor taken out or put back is a step of the page's undo: undo puts it the other way through the same command.
  const takeOut = async (restore: boolean) => {
    if (pack === null) return;
    const title = restore ? `Put ${e.name} back` : `Took ${e.name} out of the game`;
    setBusy(true);
    try {
      await waitForSaves();
      const reply = await invoke<{ project: ProjectSummary | null }>("edits_remove_actors", { pack, slots: [e.index], restore });
      onStaged({ kind: "staged", step: { by: "removal", pack, slot: e.index, restore }, actor: e.index, adds: restore, label: title, target: `actor ${e.index}` }, reply.project);
      notify({ tone: "success", title, body: restore ? `Saved npc/${pack}.` : `Saved npc/${pack}. Its talk program stays; Put back or Undo brings it back.` });
      onReload();
    } catch (err) {
      notify({ tone: "danger", title: restore ? `Couldn't put ${e.name} back` : `Couldn't take ${e.name} out`, body: toCommandError(err).message });
    } finally {
      setBusy(false);
    }
  };
  const removeAdded = async () => {
    setAsking(false);
    if (pack === null) return;
    const title = removedTitle(e, directs.length > 0);
    setBusy(true);
    try {
      await waitForSaves();
      const reply = await invoke<{ project: ProjectSummary | null; undo?: { before: string | null; after: string | null } }>("edits_actor_remove", { pack, slot: e.index });
      if (reply.undo) onStaged({ kind: "staged", step: { by: "pack", pack, ...reply.undo }, actor: e.index, adds: false, label: title, target: `actor ${e.index}` }, reply.project);
      else adoptWorldEdit(reply.project);
      notify({ tone: "success", title, body: `Saved npc/${pack}.` });
      onReload();
    } catch (err) {
      notify({ tone: "danger", title: "Couldn't remove the actor", body: toCommandError(err).message });
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="we-actor-card">
      <div className="we-door-bar">
        <h3>{e.name}</h3>
        {!readOnly && moved && now && (
          <Button onClick={onRevert} title="Back to its retail place">
            Revert
          </Button>
        )}
        {moved && !e.removed && <span className="badge">Moved</span>}
        {e.added && <span className="badge">Added</span>}
        {e.removed && <span className="badge">Removed</span>}
      </div>
      <p className="muted">{entryLine(e, pack, e.actor.walkAnim ?? null)}</p>

      {e.added && pack !== null && (
        <>
          <p>{addedText(e, e.actor.home ?? chunk, directs)}</p>
          <div className="we-door-bar">
            <Button onClick={() => navigate(events)}>{e.spot || directs.length > 0 ? "Edit script" : "Edit dialogue"}</Button>
            {directs.length > 0 && <Button onClick={() => navigate("/p/scenes")}>Scenes</Button>}
            {!readOnly && (
              <Button disabled={busy || scenes === null} title={busy ? "Saving" : scenes === null ? "Reading the pack's scenes" : undefined} onClick={() => (directs.length > 0 ? setAsking(true) : void removeAdded())}>
                Remove {e.name}
              </Button>
            )}
          </div>
          {asking && (
            <Dialog
              title={`Remove actor ${e.index} and the scene it directs?`}
              description={`${directorScenes(directs)} goes with it. Undo brings both back.`}
              onClose={() => setAsking(false)}
              footer={
                <>
                  <Button onClick={() => setAsking(false)}>Cancel</Button>
                  <Button variant="primary" onClick={() => void removeAdded()}>
                    Remove both
                  </Button>
                </>
              }
            />
          )}
        </>
      )}
      {!e.added && pack !== null && e.tag !== "party" && !readOnly && (
        <>
          <h4 className="we-sub">{e.removed ? "Taken out of the game" : "Blank slate"}</h4>
          <p className="muted">{blankText(e)}</p>
          <Button disabled={busy} title={busy ? "Saving" : undefined} onClick={() => void takeOut(e.removed)}>
            {e.removed ? putBackLabel(e) : "Remove from game"}
          </Button>
        </>
      )}

      {now ? (
        <>
          <p className="mono">
            x {signed(now.x)} · h {signed(now.h)} · z {signed(now.z)}
          </p>
          {!readOnly && !e.spot && (turnWhy === null ? (
            <div className="we-door-bar">
              <label className="we-check">
                Facing
                <select value={Math.round(now.dir / 512) % 8} onChange={(ev) => onFace(Number(ev.target.value))}>
                  <FacingOptions />
                </select>
              </label>
              <Button title="Turn 45° anticlockwise (⇧R)" aria-label="Turn 45° anticlockwise" onClick={() => onFace((Math.round(now.dir / 512) + 7) % 8)}>
                ↺
              </Button>
              <Button title="Turn 45° clockwise (R)" aria-label="Turn 45° clockwise" onClick={() => onFace((Math.round(now.dir / 512) + 1) % 8)}>
                ↻
              </Button>
            </div>
          ) : (
            <p className="muted">{turnWhy}</p>
          ))}
          {(readOnly || e.spot) && <p>Facing {FACINGS[Math.round(now.dir / 512) % 8][1]}</p>}
        </>
      ) : (
        <p className="muted">Not on the map in {story}.</p>
      )}
      <BranchEditor actor={e.actor} roster={roster} flags={flags} story={story} shown={now} readOnly={readOnly} waitForSaves={waitForSaves} onSaved={onReload} />
      {walk}
      {talk}

      <dl className="we-fields">
        <dt>Talk script</dt>
        <dd>
          <a
            href={`#${events}`}
            onClick={(ev) => {
              ev.preventDefault();
              navigate(events);
            }}
          >
            D+0x{(e.actor.script ?? 0).toString(16).toUpperCase().padStart(4, "0")} →
          </a>
        </dd>
        <dt>Lines of dialogue</dt>
        <dd>{e.actor.lines ?? 0}</dd>
        {ground ? (
          <>
            <dt>Ground at new spot</dt>
            <dd className={ground === "blocked" ? "error-text" : "success-text"}>{ground}</dd>
          </>
        ) : (
          <>
            <dt>Home chunk</dt>
            <dd className="mono">{e.actor.home === 0 ? "follows the Knight" : `chunk/${e.actor.home ?? chunk}`}</dd>
          </>
        )}
      </dl>
    </div>
  );
}

export function Budgets({ roster, chunkBytes, crowd, onSelect }: { roster: EditorRoster | undefined; chunkBytes: { meshBytes: number; textureBytes: number } | null; crowd: Crowd | null; onSelect: (slot: number) => void }) {
  const b = roster?.budget ?? null;
  const tone = (share: number) => (share > 1 ? "danger" : share > 0.9 ? "warning" : "neutral");
  const bar = (label: string, text: string, share: number, t: string, under?: ReactNode) => (
    <div className={`we-budget tone-${t}`}>
      <div className="we-budget-head">
        <span>{label}</span>
        <span className="mono">{text}</span>
      </div>
      <ProgressBar fraction={Math.min(1, share)} thin />
      {under && <p className="muted">{under}</p>}
    </div>
  );
  const c = crowd ? crowdTexts(crowd) : null;
  return (
    <section aria-label="Budgets">
      <h4 className="we-sub">Budgets</h4>
      {chunkBytes && bar("Chunk mesh", shareText(meshShare(chunkBytes.meshBytes)), meshShare(chunkBytes.meshBytes), tone(meshShare(chunkBytes.meshBytes)))}
      {chunkBytes && bar("Chunk texture", shareText(textureShare(chunkBytes.textureBytes)), textureShare(chunkBytes.textureBytes), tone(textureShare(chunkBytes.textureBytes)))}
      {b && bar("Character slots", `${b.characters} / ${b.limit}`, b.characters / b.limit, tone(b.characters / b.limit), slotsLine(b))}
      {crowd && c && bar("Drawn at once", c.bar, crowd.sum / 5, c.tone, c.line)}
      {c?.note && (
        <p className={crowd!.undrawn.length > 0 ? "error-text" : "muted"} role={crowd!.undrawn.length > 0 ? "alert" : undefined}>
          {c.note}
        </p>
      )}
      {crowd && crowd.undrawn.length > 0 && <Button onClick={() => onSelect(crowd.undrawn[0].slot)}>Select {crowd.undrawn[0].name}</Button>}
    </section>
  );
}
