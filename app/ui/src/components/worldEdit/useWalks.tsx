// The World editor's walks: which actors' paths are asked for and shown, the
// walk being edited with its legs drawn on the map, and its save through the
// ladder staging command.

import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { invoke } from "../../ipc/client";
import { toCommandError } from "../../ipc/errors";
import type { ProjectSummary } from "../../ipc/types";
import type { EditLogSaver, Place } from "../../logic/editLog";
import {
  addLeg,
  closeLoop,
  ladderRungs,
  namedLegHandles,
  nudgedLegEnd,
  loopText,
  PathCache,
  pathKey,
  pendingPath,
  reaim,
  removedWalk,
  savedWords,
  startingWords,
  walkCheck,
  walkingBranch,
  walkRequest,
  waypointRefusal,
  type Leg,
  type WalkPath,
  type WalkRequest,
} from "../../logic/walkWords";
import { activeRung, actorName, type EditorActor, type EditorRoster, type Frame } from "../../logic/worldEdit";
import { pageToken } from "../../platform";
import { setLeaveGuard } from "../../router";
import { notify } from "../../stores/notices";
import { adoptWorldEdit } from "../../stores/worldEditLog";
import { Dialog } from "../Dialog";
import { Button } from "../ui";
import { drawLegHandles, drawWalkPath, handleAt } from "./walkDraw";
import { type PendingWalk, walkChanged, WalkEditor, WalkSection, walkToolHint } from "./WalkPanel";

export interface WalkInputs {
  chunk: number | null;
  roster: EditorRoster | undefined;
  flags: readonly number[];
  projectKey: string | null;
  selected: number | null;
  /** The layers "Actors" and "All walk paths". */
  actorsOn: boolean;
  allOn: boolean;
  readOnly: boolean;
  /** Where an actor shows now: the edit log's last move, else its branch's place. */
  placeOf: (a: EditorActor) => Place | null;
  saver: EditLogSaver;
  reread: () => void;
}

export function useWalks(w: WalkInputs) {
  const [pending, setPending] = useState<PendingWalk | null>(null);
  const [walkDraw, setWalkDraw] = useState(false);
  const [saving, setSaving] = useState(false);
  const [loopMessage, setLoopMessage] = useState<string | null>(null);
  const [asking, setAsking] = useState<{ name: string; then: () => void } | null>(null);
  const [paths, setPaths] = useState<{ set: string; bySlot: Map<number, WalkPath | null> }>({ set: "", bySlot: new Map() });
  const cache = useRef<PathCache | null>(null);
  cache.current ??= new PathCache((req) => invoke<WalkPath | null>("world_walk_path", { req }));

  const fromDisc = w.chunk !== null && w.chunk < 1328;
  const actors = w.roster?.actors ?? [];
  const requests = useMemo(() => {
    const out = new Map<number, WalkRequest>();
    if (!w.roster || w.chunk === null || !fromDisc) return out;
    for (const a of w.roster.actors) {
      const r = walkRequest(w.chunk, w.roster, a, w.flags, w.placeOf(a));
      if (r) out.set(a.slot, r);
    }
    return out;
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [w.roster, w.chunk, w.flags, w.placeOf, fromDisc]);
  const walkerCount = actors.filter((a) => a.slot >= 2 && walkingBranch(activeRung(a.branches, w.flags)) !== null).length;

  // The shown actors' requests go out together; answers for an older set are dropped.
  const shown = useMemo(() => {
    if (!w.actorsOn) return [] as [number, WalkRequest][];
    return [...requests].filter(([slot]) => w.allOn || slot === w.selected);
  }, [requests, w.actorsOn, w.allOn, w.selected]);
  const setKey = shown.map(([slot, r]) => `${slot}:${pathKey(w.projectKey, r)}`).join(",");
  useEffect(() => {
    let live = true;
    void Promise.all(shown.map(([slot, r]) => cache.current!.get(pathKey(w.projectKey, r), r).then((p) => [slot, p] as const))).then((got) => {
      if (!live) return;
      setPaths({ set: setKey, bySlot: new Map(got) });
    });
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [setKey]);

  const actor = actors.find((a) => a.slot === w.selected) ?? null;
  const branch = actor ? activeRung(actor.branches, w.flags) : null;
  const start = actor ? w.placeOf(actor) : null;
  const refusal = waypointRefusal(actor, w.roster ?? null, branch, w.readOnly ? "The project is read-only" : null);
  const mine = pending && actor && pending.actor === actor.slot ? pending : null;
  const named = mine && start ? namedLegHandles(mine.words, start) : [];
  const handles: Leg[] = named.map((h) => h.leg);

  // "Draw legs" goes off with the walk it draws.
  useEffect(() => {
    if (!pending) setWalkDraw(false);
  }, [pending]);

  // Choosing another actor ends the walk being edited.
  useEffect(() => {
    if (pending && pending.actor !== w.selected) {
      setPending(null);
      setLoopMessage(null);
    }
  }, [w.selected, pending]);

  /** Runs `then` now, or after asking when an edited walk would be lost. */
  const guard = (then: () => void) => {
    if (pending && walkChanged(pending)) {
      const a = actors.find((x) => x.slot === pending.actor);
      setAsking({ name: a ? actorName(a) : `Actor ${pending.actor}`, then });
    } else then();
  };
  const guardRef = useRef(guard);
  guardRef.current = guard;
  const changed = pending !== null && walkChanged(pending);
  useEffect(() => {
    if (!changed) return;
    return setLeaveGuard((leave) => {
      guardRef.current(() => {
        setPending(null);
        leave();
      });
      return true;
    });
  }, [changed]);

  const begin = (draw: boolean): PendingWalk | null => {
    if (!actor || !branch || refusal) return null;
    const words = startingWords(branch.walk);
    const p = { actor: actor.slot, branch: branch.at, from: words, words };
    setPending(p);
    setLoopMessage(null);
    if (draw) setWalkDraw(true);
    return p;
  };

  /** A click on the ground with the Walk tool or "Draw legs". */
  const clickGround = (point: { x: number; z: number }) => {
    if (refusal || !start) {
      notify({ tone: "info", title: "No waypoint added", body: refusal?.long ?? "", duration: 5000 });
      return;
    }
    const p = mine ?? begin(false);
    if (!p) return;
    setPending({ ...p, words: addLeg(p.words, start, point) });
  };

  /** Re-aims the run of `leg`, from the words as they were when the drag began. */
  const dragLeg = (leg: Leg, base: number[], point: { x: number; z: number }) => {
    if (!mine || !start) return;
    setPending({ ...mine, words: reaim(base, start, leg.word, point) });
  };

  const save = async (words: number[], title: string) => {
    if (!actor || !w.roster || w.roster.pack === null || !mine) return;
    const name = actorName(actor);
    const out = savedWords(words);
    const why = walkCheck(out);
    if (why) {
      notify({ tone: "danger", title: `${name}'s walk can't be saved`, body: why, duration: 7000 });
      return;
    }
    if (pageToken === null) {
      notify({ tone: "info", title, detail: "Desktop app only" });
      return;
    }
    setSaving(true);
    try {
      await w.saver.waitForSaves();
      const reply = await invoke<{ project: ProjectSummary | null }>("edits_ladder_stage", { pack: w.roster.pack, slot: actor.slot, rungs: ladderRungs(actor.branches, mine.branch, out) });
      adoptWorldEdit(reply.project);
      notify({ tone: "success", title, body: `Saved npc/${w.roster.pack}.`, duration: 5000 });
      setPending(null);
      setLoopMessage(null);
      w.reread();
    } catch (e) {
      const err = toCommandError(e);
      notify({ tone: "danger", title: `Couldn't change ${name}'s branches`, body: err.message, detail: err.code || undefined, duration: 8000 });
    } finally {
      setSaving(false);
    }
  };

  /** Close loop: back to the spot, then loop. */
  const loop = () => {
    if (!mine || !start) return;
    const r = closeLoop(mine.words, start);
    setPending({ ...mine, words: r.words });
    setLoopMessage(loopText(r.miss));
  };

  /** The paths shown now, the walk being edited in place of its actor's. */
  const shownPaths = useMemo(() => {
    const out: { slot: number; path: WalkPath; selected: boolean }[] = [];
    if (!w.actorsOn) return out;
    for (const [slot, path] of paths.set === setKey ? paths.bySlot : []) if (path && !(slot === w.selected && mine)) out.push({ slot, path, selected: slot === w.selected });
    if (mine && start) out.push({ slot: mine.actor, path: pendingPath(mine.words, start), selected: true });
    return out;
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [w.actorsOn, paths, setKey, w.selected, mine?.words, start?.x, start?.z, start?.h, start?.dir]);

  /** Paths and leg handles on the map; the selected actor's path hides while it is dragged. */
  const draw = (ctx: CanvasRenderingContext2D, frame: Frame, dragging: boolean) => {
    if (!w.actorsOn) return;
    for (const p of shownPaths) if (!(dragging && p.slot === w.selected)) drawWalkPath(ctx, frame, p.path, p.selected);
    if (mine && start && !dragging) drawLegHandles(ctx, frame, handles);
  };

  const selectedPath = actor && paths.set === setKey ? paths.bySlot.get(actor.slot) : undefined;
  const req = actor ? (requests.get(actor.slot) ?? null) : null;
  const showSection = fromDisc && actor && actor.slot >= 2 && !w.roster?.removed.includes(actor.slot) && (actor.look.kind & 15) !== 4 && branch?.body.kind === "place";
  const name = actor ? actorName(actor) : "";
  let panel: ReactNode = null;
  if (showSection && mine) {
    panel = (
      <WalkEditor
        name={name}
        pending={mine}
        start={start}
        walkDraw={walkDraw}
        saving={saving}
        loopMessage={loopMessage}
        onDraw={() => setWalkDraw((d) => !d)}
        onWords={(words) => setPending({ ...mine, words })}
        onCloseLoop={loop}
        onSave={() => void save(mine.words, `${name}'s walk saved`)}
        onCancel={() => {
          setPending(null);
          setLoopMessage(null);
        }}
        onRemove={() => void save(removedWalk(mine.from), `${name} stands still`)}
      />
    );
  } else if (showSection && branch) {
    panel = <WalkSection name={name} walk={branch.walk} req={req} path={selectedPath} editReason={refusal ? refusal.long : null} onStart={(d) => void begin(d)} />;
  }

  const dialog = asking && (
    <Dialog
      title={`Discard ${asking.name}'s unsaved walk?`}
      description="Its rows change only when you save the walk."
      onClose={() => setAsking(null)}
      footer={
        <>
          <Button onClick={() => setAsking(null)}>Keep editing</Button>
          <Button
            variant="primary"
            onClick={() => {
              const then = asking.then;
              setAsking(null);
              setPending(null);
              then();
            }}
          >
            Discard
          </Button>
        </>
      }
    />
  );

  const hint = walkToolHint(actor ? actorName(actor) : null, mine !== null, refusal && !mine ? refusal.long : null);
  // The bar keeps its place while no walk is being edited, so the map doesn't move under the pointer.
  const idle = !mine || !start ? "Click the ground to start a walk first" : null;
  const toolBar = (
    <div className="we-door-bar">
      <Button disabled={idle !== null} title={idle ?? undefined} onClick={loop}>
        Close loop
      </Button>
      <Button disabled={!mine} title={mine ? undefined : "No walk is being edited"} onClick={() => setPending(null)}>
        Cancel
      </Button>
      <Button
        variant="primary"
        disabled={!mine || saving || !walkChanged(mine)}
        title={!mine ? "No walk is being edited" : saving ? "Saving the walk" : !walkChanged(mine) ? "The walk is as it was" : undefined}
        onClick={() => mine && void save(mine.words, `${name}'s walk saved`)}
      >
        Save walk
      </Button>
    </div>
  );

  return {
    walkDraw,
    walkerCount,
    draw,
    shownPaths,
    refusal,
    handleAt: (frame: Frame, px: number, py: number) => (mine ? handleAt(frame, handles, px, py) : null),
    /** The leg handles by name, for the pointer's hover and the keyboard's list. */
    handleNames: named,
    /** An arrow key on a handle in the keyboard's list: its end moves one walk cell that way. */
    nudgeLeg: (leg: Leg, key: string) => {
      const to = nudgedLegEnd(leg, key);
      if (!to || !mine) return false;
      dragLeg(leg, mine.words, to);
      return true;
    },
    clickGround,
    dragLeg,
    /** The words of the walk being edited for the selected actor. */
    words: mine?.words ?? null,
    guard,
    panel,
    dialog,
    hint,
    toolBar,
    /** For the map's redraw. */
    drawKey: `${setKey}|${paths.set}|${paths.bySlot.size}|${mine?.words.join(",") ?? ""}`,
  };
}

