// The World editor's trigger inspector: where the selected record of the
// open chunk's pack stands, moving it back or out of the game as edit-log
// entries, and for a door where it sends the Knight, with the removal of a
// door the project added.

import { useState } from "react";
import { Button, Spinner } from "../components/ui";
import { invoke } from "../ipc/client";
import { toCommandError } from "../ipc/errors";
import type { ProjectSummary } from "../ipc/types";
import { addedDoorText, doorFlagsText, facingName, packToLoad } from "../logic/doorPanels";
import { isTakenOut, OFF_MAP, packsText, signed, type TriggerItem, triggerName } from "../logic/worldEdit";
import { notify } from "../stores/notices";
import { setCurrentProject } from "../stores/projects";
import { navigate } from "../router";

interface Props {
  item: TriggerItem;
  /** Where the edit log puts the record now. */
  now: { x: number; z: number };
  pack: number | null;
  chunk: number;
  readOnly: boolean;
  /** Adds a trigger entry that puts the record at a place. */
  onMove: (to: { x: number; z: number }) => void;
  /** Waits for the page's pending saves. */
  waitForSaves: () => Promise<unknown>;
  /** Reads the open chunk again after a door edit. */
  onReload: () => void;
}

export function TriggerInspector({ item: t, now, pack, chunk, readOnly, onMove, waitForSaves, onReload }: Props) {
  const [removing, setRemoving] = useState(false);
  const out = isTakenOut(now);
  const moved = now.x !== t.retail.x || now.z !== t.retail.z;
  const why = readOnly ? "The project is read-only" : t.record.added !== null ? "The project added this door: remove it and link it again" : null;
  const door = t.kind === "door" ? t.record : null;

  const remove = async (partner: boolean) => {
    if (pack === null || t.record.added === null) return;
    setRemoving(true);
    try {
      await waitForSaves();
      const reply = await invoke<{ project: ProjectSummary | null; packs: number[] }>("edits_door_remove", { pack, index: t.record.added, partner });
      if (reply.project) setCurrentProject(reply.project);
      notify({ tone: "success", title: partner ? "Removed both doors" : "Removed the door", body: `Saved ${packsText(reply.packs)}.` });
      onReload();
    } catch (e) {
      notify({ tone: "danger", title: "Couldn't remove the door", body: toCommandError(e).message });
    } finally {
      setRemoving(false);
    }
  };

  return (
    <div className="we-actor-card" aria-label="Trigger inspector" role="group">
      <h3>{triggerName(t)}</h3>
      <p className="muted">
        npc/{pack ?? "none"} · at {t.at} · {t.active ? "fires in this story state" : "not in this story state"}
      </p>
      <p className="mono">{out ? "taken out of the game" : `x ${signed(now.x)} · z ${signed(now.z)}`}</p>
      <div className="we-door-bar">
        <Button disabled={why !== null || !moved} title={why ?? (moved ? undefined : "It is at its retail place")} onClick={() => onMove(t.retail)}>
          {out ? "Put it back" : "Move back to retail"}
        </Button>
        {!out && (
          <Button disabled={why !== null} title={why ?? undefined} onClick={() => onMove({ x: OFF_MAP, z: OFF_MAP })}>
            Take out
          </Button>
        )}
      </div>
      {door && door.to !== undefined && (
        <dl className="we-fields" aria-label="Door">
          <dt>Destination</dt>
          <dd>
            <a
              href={`#/p/world/edit?chunk=${door.to}`}
              onClick={(e) => {
                e.preventDefault();
                navigate(`/p/world/edit?chunk=${door.to}`);
              }}
            >
              chunk {door.to} →
            </a>
          </dd>
          <dt>Arrival</dt>
          <dd className="mono">
            x {signed(door.tx ?? 0)} · z {signed(door.tz ?? 0)}
          </dd>
          <dt>Facing on arrival</dt>
          <dd>{facingName(door.facing ?? 0)}</dd>
          <dt>Pack to load</dt>
          <dd className="mono">{packToLoad({ to: door.to, pack: door.pack ?? 0 }, chunk)}</dd>
          <dt>Flags</dt>
          <dd className="mono">{doorFlagsText(door.flags ?? 0)}</dd>
          {(door.music ?? 0) !== 0 && (
            <>
              <dt>Music state</dt>
              <dd className="mono">{door.music}</dd>
            </>
          )}
        </dl>
      )}
      {door && door.added !== null && pack !== null && !readOnly && (
        <>
          <p className="muted">{addedDoorText(pack, chunk)}</p>
          <div className="we-door-bar">
            <Button disabled={removing} title={removing ? "The door is being removed" : undefined} onClick={() => void remove(true)}>
              Remove both doors
            </Button>
            <Button disabled={removing} title={removing ? "The door is being removed" : undefined} onClick={() => void remove(false)}>
              Only this one
            </Button>
            {removing && <Spinner />}
          </div>
        </>
      )}
    </div>
  );
}
