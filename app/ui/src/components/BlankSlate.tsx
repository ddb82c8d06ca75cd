// The blank slate's dialog, its restore action and the Overview's "New game"
// card: the retail story taken out of the whole game, a pack or a chunk, and
// put back.

import { useCallback, useEffect, useState, type ReactNode } from "react";
import { invoke } from "../ipc/client";
import { toCommandError } from "../ipc/errors";
import type { ProjectSummary } from "../ipc/types";
import {
  appliedText,
  BLANK_OPTIONS,
  type BlankReport,
  type BlankScope,
  type BlankStatus,
  canTakeOut,
  isStarterScope,
  newGameCard,
  restoredText,
  scopeName,
  startOptions,
} from "../logic/blankSlate";
import { notify } from "../stores/notices";
import { setCurrentProject } from "../stores/projects";
import { Dialog } from "./Dialog";
import { Button } from "./ui";

type Applied = { project: ProjectSummary | null; report: BlankReport; packs: number[]; starter: number | null };

/** Takes the story out of a scope; `onDone` runs after a success, and `onProject` takes the reply's project (by default it becomes current). */
export function BlankSlateDialog({ scope, onClose, onDone, onProject = setCurrentProject }: { scope: BlankScope; onClose: () => void; onDone: () => void; onProject?: (project: ProjectSummary) => void }) {
  const [options, setOptions] = useState(startOptions);
  const [emptyList, setEmptyList] = useState(true);
  const [starter, setStarter] = useState(true);
  const [busy, setBusy] = useState(false);
  const game = scope.kind === "game";
  const starterScope = isStarterScope(scope);
  const take = async () => {
    setBusy(true);
    try {
      const reply = await invoke<Applied>("blank_apply", {
        scope,
        options: { ...options, chunk: null },
        starter: starterScope && starter,
        emptyCatalogue: game && emptyList,
      });
      if (reply.project) onProject(reply.project);
      notify({ tone: "success", title: `Took the story out of ${scopeName(scope)}`, body: appliedText(scope, reply), duration: 8000 });
      onClose();
      onDone();
    } catch (e) {
      notify({ tone: "danger", title: "Couldn't take the story out", body: toCommandError(e).message, duration: 8000 });
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog
      title={game ? "Start a new game from a blank slate" : `Clear the story of ${scopeName(scope)}`}
      description={`Takes the retail story out so you can build your own on the engine. Nothing is deleted: every piece can be put back, here or one at a time in the world editor, and your own actors, doors and scenes stay.${game ? " A snapshot is saved first." : ""}`}
      width={520}
      onClose={onClose}
      footer={
        <>
          <Button onClick={onClose}>Cancel</Button>
          <Button variant="primary" disabled={busy || !canTakeOut(scope, options, starter)} onClick={() => void take()}>
            {busy ? "Taking it out…" : "Take the story out"}
          </Button>
        </>
      }
    >
      <div className="blank-options">
        {BLANK_OPTIONS.map((o) => (
          <label key={o.key} className="blank-option">
            <input type="checkbox" checked={options[o.key]} onChange={() => setOptions((s) => ({ ...s, [o.key]: !s[o.key] }))} />
            <span>
              {o.label}
              <span className="muted blank-hint">{o.hint}</span>
            </span>
          </label>
        ))}
        {game && (
          <label className="blank-option">
            <input type="checkbox" checked={emptyList} onChange={() => setEmptyList((v) => !v)} />
            <span>
              Start an empty flag list
              <span className="muted blank-hint">The retail story's flag names no longer apply. Flags the engine reads by number keep theirs; name your own in Flag list.</span>
            </span>
          </label>
        )}
        {starterScope && (
          <label className="blank-option">
            <input type="checkbox" checked={starter} onChange={() => setStarter((v) => !v)} />
            <span>
              Add a starter scene
              <span className="muted blank-hint">
                A new game starts in the Knight's house (chunk 326) with the Knight hidden until a scene shows him. Retail's opening does that; this small scene of your own takes over, in npc/7.
              </span>
            </span>
          </label>
        )}
      </div>
    </Dialog>
  );
}

/** Puts a scope's story back; answers whether it did. `onProject` takes the reply's project (by default it becomes current). */
export async function restoreStory(scope: BlankScope, onProject: (project: ProjectSummary) => void = setCurrentProject): Promise<boolean> {
  try {
    const reply = await invoke<{ project: ProjectSummary | null; packs: number[] }>("blank_restore", { scope });
    if (reply.project) onProject(reply.project);
    notify({ tone: "success", title: `Put the story back in ${scopeName(scope)}`, body: restoredText(reply.packs.length) });
    return true;
  } catch (e) {
    notify({ tone: "danger", title: "Couldn't put the story back", body: toCommandError(e).message });
    return false;
  }
}

/** The Overview's "New game" card. */
export function NewGameCard({ project, readOnly, children }: { project: ProjectSummary | null; readOnly: string | null; children?: ReactNode }) {
  const [status, setStatus] = useState<BlankStatus | null>(null);
  const [open, setOpen] = useState(false);
  const refresh = useCallback(() => {
    invoke<BlankStatus>("blank_status")
      .then(setStatus)
      .catch(() => setStatus(null));
  }, []);
  const rev = project?.manifestRev ?? null;
  useEffect(() => refresh(), [refresh, rev]);
  const card = newGameCard(status, project?.base ?? null);
  const why = readOnly ?? (project ? null : "Open or create a project to take the story out");
  return (
    <section className="card overview-card" aria-label="New game">
      <div className="card-head">
        <h2 className="section-title">New game</h2>
        <span className="spacer" />
        <span className="muted">{card.status}</span>
      </div>
      <p>
        <strong>{card.title}</strong>
      </p>
      <p className="muted">{card.text}</p>
      <div className="blank-actions">
        <Button disabled={why !== null} title={why ?? undefined} onClick={() => setOpen(true)}>
          {card.inForce ? "Take more out…" : "Blank slate…"}
        </Button>
        {card.inForce && (
          <Button disabled={why !== null} title={why ?? undefined} onClick={() => void restoreStory({ kind: "game" }).then(refresh)}>
            Put the story back
          </Button>
        )}
      </div>
      {children}
      {open && <BlankSlateDialog scope={{ kind: "game" }} onClose={() => setOpen(false)} onDone={refresh} />}
    </section>
  );
}
