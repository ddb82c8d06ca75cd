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
import { dragLabel, type Hotspot, isTakenOut, OFF_MAP, packsText, signed, type TriggerItem, type TriggersReply } from "../logic/worldEdit";
import { formatFlag } from "../logic/flagList";
import { gateText, hotspotName, hotspotRuns, recordLabel, recordPlace, rungSummary } from "../logic/worldEditTriggers";
import { notify } from "../stores/notices";
import { adoptWorldEdit } from "../stores/worldEditLog";
import { navigate } from "../router";

interface Props {
  item: TriggerItem;
  /** Where the edit log puts the record now. */
  now: { x: number; z: number };
  pack: number | null;
  chunk: number;
  readOnly: boolean;
  /** The chunk was read from the disc (not a new area). */
  fromDisc: boolean;
  /** The story preset's short name. */
  story: string;
  /** The record's group, its rungs in order. */
  group: TriggersReply["groups"][number] | null;
  /** Adds a trigger entry that puts the record at a place, with its label. */
  onMove: (to: { x: number; z: number }, label: string) => void;
  /** Selects the actor a talk record wakes, when it stands on the chunk; null otherwise. */
  onSelectActor: ((slot: number) => void) | null;
  /** Waits for the page's pending saves. */
  waitForSaves: () => Promise<unknown>;
  /** Reads the open chunk again after a door edit. */
  onReload: () => void;
}

const go = (path: string) => (e: React.MouseEvent) => {
  e.preventDefault();
  navigate(path);
};

export function TriggerInspector({ item: t, now, pack, chunk, readOnly, fromDisc, story, group, onMove, onSelectActor, waitForSaves, onReload }: Props) {
  const [removing, setRemoving] = useState(false);
  const out = isTakenOut(now);
  const moved = now.x !== t.retail.x || now.z !== t.retail.z;
  const door = t.kind === "door" ? t.record : null;
  const label = recordLabel(t);
  const rungs = group?.rungs ?? [];
  const gate = gateText(t.flag, rungs.length);
  const activeRung = group?.active ?? null;

  const remove = async (partner: boolean) => {
    if (pack === null || t.record.added === null) return;
    setRemoving(true);
    try {
      await waitForSaves();
      const reply = await invoke<{ project: ProjectSummary | null; packs: number[] }>("edits_door_remove", { pack, index: t.record.added, partner });
      adoptWorldEdit(reply.project);
      notify({ tone: "success", title: partner ? "Removed both doors" : "Removed the door", body: `Saved ${packsText(reply.packs)}.` });
      onReload();
    } catch (e) {
      notify({ tone: "danger", title: "Couldn't remove the door", body: toCommandError(e).message });
    } finally {
      setRemoving(false);
    }
  };

  const target = t.record.target ?? null;
  const flagLink = (f: number) => `/p/flags?flag=${f}${pack !== null ? `&pack=${pack}` : ""}`;
  const eventsLink = pack !== null && t.record.actor !== undefined ? `/p/events?pack=${pack}&actor=${t.record.actor}` : "/p/events";

  return (
    <div className="we-actor-card" aria-label="Trigger inspector" role="group">
      <div className="we-insp-head">
        <h3>{label}</h3>
        {moved && !out && !readOnly && (
          <Button onClick={() => onMove(t.retail, `${dragLabel(t)} back to retail`)}>Revert</Button>
        )}
        {moved && !out && <span className="badge">Moved</span>}
        {t.record.added !== null && <span className="badge">Added</span>}
        {out && <span className="badge">Removed</span>}
      </div>
      <p className="muted mono">
        {recordPlace(t.at)} · pass {t.pass} · {pack === null ? "npc/?" : `npc/${pack}`}
      </p>
      {t.record.added === null && fromDisc && !readOnly && (
        <section aria-label={out ? "Taken out of the game" : "Blank slate"}>
          <h4>{out ? "Taken out of the game" : "Blank slate"}</h4>
          <p className="muted">
            {out
              ? "It sits off the map, where the Knight never comes near, so it never fires. Its type and rung stay, so every other edit keeps working."
              : "Take this retail record out for a story of your own: it moves off the map and never fires. Undo or Put back brings it home."}
          </p>
          {out ? (
            <Button onClick={() => onMove(t.retail, `${dragLabel(t)} put back`)}>Put back</Button>
          ) : (
            <Button onClick={() => onMove({ x: OFF_MAP, z: OFF_MAP }, `${dragLabel(t)} taken out`)}>Remove from game</Button>
          )}
        </section>
      )}
      {!out && (
        <dl className="we-fields" aria-label="Position">
          <FireBox at={now} half={32} />
          {moved && (
            <>
              <dt>Retail</dt>
              <dd className="mono">
                x {signed(t.retail.x)} · z {signed(t.retail.z)}
              </dd>
            </>
          )}
        </dl>
      )}
      {!out && <p className="muted">Fires when the Knight is within 32 units on both axes (|Δx|, |Δz| &lt; 0x21).</p>}
      <section aria-label="When it fires">
        <h4>When it fires</h4>
        <p className="muted">
          While the Knight is on chunk {chunk}, the game checks this group's rungs in order and only the records of the first rung whose flag is set can fire.
          {t.active ? " This record's rung is that rung now." : ` In ${story} an earlier rung wins or this one's flag is not set, so this record stays quiet.`}
        </p>
        <ul className="we-rungs">
          {rungs.map((r, i) => (
            <li key={r.at} className="we-rung">
              <span className="mono">
                {gateText(r.flag, rungs.length)}
                {i === t.rung && " · this record"}
              </span>
              <span className="muted">{r.active ? "active now" : activeRung !== null && i > activeRung ? "not reached" : `not set in ${story}`}</span>
              <span className="muted we-rung-summary">{rungSummary(r.records)}</span>
            </li>
          ))}
        </ul>
      </section>
      {t.kind === "talk" && (
        <dl className="we-fields" aria-label="Talk">
          <dt>Wakes</dt>
          <dd>
            {onSelectActor && t.record.actor !== undefined ? (
              <button type="button" className="world-link" onClick={() => onSelectActor(t.record.actor!)}>
                {String(t.record.actor).padStart(2, "0")} {target?.name ?? "actor"}
              </button>
            ) : (
              <span>
                {String(t.record.actor ?? 0).padStart(2, "0")} {target?.name ?? "actor"}
                {target?.party ? " (party)" : ""}
              </span>
            )}
          </dd>
          <dt>Talk script</dt>
          <dd>
            <a href={`#${eventsLink}`} onClick={go(eventsLink)}>
              {target ? recordPlace(target.script) : `actor ${String(t.record.actor ?? 0).padStart(2, "0")}`} →
            </a>
          </dd>
        </dl>
      )}
      {t.kind === "talk" && <p className="muted">Type 10: the actor runs its talk script as if spoken to. This is how scenes start when you walk up to someone.</p>}
      {(t.kind === "set" || t.kind === "clear") && (
        <>
          <dl className="we-fields" aria-label="Flag">
            <dt>{t.kind === "set" ? "Sets flag" : "Clears flag"}</dt>
            <dd>
              {t.kind === "set" && t.record.flag === 253 ? (
                "flags 0–63"
              ) : (
                <a href={`#${flagLink(t.record.flag ?? 0)}`} onClick={go(flagLink(t.record.flag ?? 0))}>
                  {formatFlag(t.record.flag ?? 0)} →
                </a>
              )}
            </dd>
          </dl>
          <p className="muted">{t.kind === "set" ? "Type 8" : "Type 9"}: runs once each time the Knight steps into the box.</p>
        </>
      )}
      {t.kind === "other" && (
        <dl className="we-fields" aria-label="Type">
          <dt>Type</dt>
          <dd className="mono">
            {t.record.typ ?? "?"} · arg {t.record.arg ?? "?"}
          </dd>
        </dl>
      )}
      {door && door.to !== undefined && (
        <dl className="we-fields" aria-label="Door">
          <dt>Destination</dt>
          <dd>
            <a href={`#/p/world/edit?chunk=${door.to}`} onClick={go(`/p/world/edit?chunk=${door.to}`)}>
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
      <dl className="we-fields" aria-label="Record">
        <dt>Record</dt>
        <dd className="mono">{recordPlace(t.at)}</dd>
        <dt>Group</dt>
        <dd className="mono">
          {recordPlace(t.group)} · pass {t.pass}
        </dd>
        <dt>Condition</dt>
        <dd className="mono">{gate}</dd>
      </dl>
    </div>
  );
}

/** A box's place and the span it fires in on each axis. */
function FireBox({ at, half }: { at: { x: number; z: number }; half: number }) {
  return (
    <>
      <dt>Position</dt>
      <dd className="mono">
        x {signed(at.x)} · z {signed(at.z)}
      </dd>
      <dt>Fire box x</dt>
      <dd className="mono">
        {signed(at.x - half)} … {signed(at.x + half)}
      </dd>
      <dt>Fire box z</dt>
      <dd className="mono">
        {signed(at.z - half)} … {signed(at.z + half)}
      </dd>
    </>
  );
}

/** The inspector of a hard-coded hotspot of the executable. */
export function HotspotInspector({ spot: h, chunk }: { spot: Hotspot; chunk: number }) {
  return (
    <div className="we-actor-card" aria-label="Hotspot inspector" role="group">
      <div className="we-insp-head">
        <h3>{h.kind === "warp" ? `Warp → chunk ${h.to}` : "Hard-coded hotspot"}</h3>
        <span className="badge">Read-only</span>
      </div>
      <p className="muted mono">
        EXE 0x{h.addr.toString(16).toUpperCase()} · chunk {chunk}
      </p>
      <dl className="we-fields" aria-label="Hotspot">
        <FireBox at={h} half={64} />
        {h.kind === "script" ? (
          <>
            <dt>Runs</dt>
            <dd className="mono">{hotspotRuns(h.code)}</dd>
          </>
        ) : (
          <>
            <dt>Destination</dt>
            <dd>
              <a href={`#/p/world/edit?chunk=${h.to}`} onClick={go(`/p/world/edit?chunk=${h.to}`)}>
                chunk {h.to} →
              </a>
            </dd>
            <dt>Arrival</dt>
            <dd className="mono">
              x {signed(h.tx)} · z {signed(h.tz)}
            </dd>
          </>
        )}
      </dl>
      <p className="muted">
        {hotspotName(h)}. This box lives in the game's code{h.kind === "warp" ? " (Field_TryTriggerProximityDialogue)" : " (FUN_801906bc)"}, not in an NPC pack, so it can't be moved here yet.
      </p>
    </div>
  );
}
