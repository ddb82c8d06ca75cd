// The Events page's door inspector: where one door record of a pack sends
// the Knight, changed (or put back as on the disc) with edits_door_retarget
// after the page's own checks of the new destination.

import { useEffect, useMemo, useState } from "react";
import { FacingOptions } from "../components/FacingOptions";
import { Button, Spinner } from "../components/ui";
import { invoke } from "../ipc/client";
import { toCommandError } from "../ipc/errors";
import type { ProjectSummary } from "../ipc/types";
import { checkRetarget, chunkLabel, type DoorDest, facingName, formDest, formOf, type PackDoor, packItLoads, retargetNotice, retargetStatus, type RetargetForm } from "../logic/doorPanels";
import { signed } from "../logic/worldEdit";
import { presetFlags } from "../logic/worldMap";
import { notify } from "../stores/notices";
import { setCurrentProject } from "../stores/projects";
import { useStore } from "../stores/store";
import { worldSelectionStore } from "../stores/world";
import { navigate } from "../router";

/** Walk heights per chunk, read once for the page. */
const heightsOf = new Map<number, Promise<Int16Array | null>>();
function chunkHeights(chunk: number): Promise<Int16Array | null> {
  let p = heightsOf.get(chunk);
  if (!p) {
    p = invoke<ArrayBuffer>("world_layers", { id: chunk }).then(
      (b) => new Int16Array(b.slice(0, 32768)),
      () => null,
    );
    heightsOf.set(chunk, p);
    // A failed read is tried again next time.
    void p.then((h) => h === null && heightsOf.delete(chunk));
  }
  return p;
}

export function DoorInspector({ pack, door, onClose }: { pack: number; door: PackDoor; onClose: () => void }) {
  const sel = useStore(worldSelectionStore);
  const flags = useMemo(() => presetFlags(sel.preset, sel.preset === "live" && sel.live.status === "ready" ? sel.live.flags : null), [sel.preset, sel.live]);
  const [form, setForm] = useState<RetargetForm>(() => formOf(door.dest));
  const [newAreas, setNewAreas] = useState<number[]>([]);
  const [heights, setHeights] = useState<{ chunk: number; h: Int16Array | null } | null>(null);
  const [saving, setSaving] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const added = door.retailAt === null;

  useEffect(() => {
    invoke<number[]>("world_new_areas").then(setNewAreas, () => setNewAreas([]));
  }, []);
  const dest = formDest(form);
  const to = dest?.to ?? null;
  useEffect(() => {
    if (to === null || !((to >= 0 && to <= 523) || newAreas.includes(to))) return;
    let live = true;
    void chunkHeights(to).then((h) => live && setHeights({ chunk: to, h }));
    return () => {
      live = false;
    };
  }, [to, newAreas]);

  const check = checkRetarget(form, { now: door.dest, disc: door.disc, newAreas, heights: heights && heights.chunk === to ? heights.h : null });
  const status = failure ?? retargetStatus(check, saving);
  const tone = saving || check.kind === "loading" ? "muted" : check.kind === "refused" || failure ? "danger" : check.kind === "ready" ? "warning" : "success";

  const send = async (next: DoorDest | null) => {
    if (door.retailAt === null) return;
    setSaving(true);
    setFailure(null);
    try {
      const reply = await invoke<{ project: ProjectSummary | null; retargeted: { at: number; dest: DoorDest & { pack: number } }[] }>("edits_door_retarget", {
        pack,
        writes: [{ at: door.retailAt, dest: next }],
        flags,
      });
      if (reply.project) setCurrentProject(reply.project);
      if (next) {
        const row = reply.retargeted.find((r) => r.at === door.retailAt);
        notify({ tone: "success", ...retargetNotice(next, row?.dest.pack ?? null, chunkLabel(next.to, null), door.chunk) });
      } else {
        const disc = door.disc ?? door.dest;
        notify({ tone: "success", title: "Door put back", body: `It sends the Knight to ${chunkLabel(disc.to, null)} again, as on the disc.` });
      }
    } catch (e) {
      const err = toCommandError(e);
      setFailure(err.code === "NO_PROJECT" ? "Open or create a project to save edits." : err.message);
    } finally {
      setSaving(false);
    }
  };

  const field = (label: string, key: "to" | "tx" | "tz") => (
    <label className="events-door-field">
      <span>{label}</span>
      <input
        className="input mono"
        inputMode="numeric"
        value={form[key]}
        disabled={added || saving}
        onChange={(e) => {
          setFailure(null);
          setForm((f) => ({ ...f, [key]: e.target.value }));
        }}
      />
    </label>
  );

  return (
    <section className="card events-door" aria-label={`Door ${door.number}`}>
      <div className="card-head">
        <h3>
          Door {door.number} · {chunkLabel(door.chunk, null)}
        </h3>
        {added ? <span className="badge">Added</span> : door.disc && <span className="badge">Edited</span>}
      </div>
      <p className="muted">
        Where stepping into the box sends the Knight. Pick a place this pack already uses, or any chunk and spot.{" "}
        <a
          href={`#/p/world/edit?chunk=${door.chunk}`}
          onClick={(e) => {
            e.preventDefault();
            navigate(`/p/world/edit?chunk=${door.chunk}`);
          }}
        >
          Move the box in the world editor →
        </a>
      </p>
      {added && <p>This project added the door (World editor ▸ Door). To send it elsewhere, remove it there and link it again.</p>}
      <div className="events-door-fields">
        {field("Destination", "to")}
        {field("Arrival x", "tx")}
        {field("Arrival z", "tz")}
        <label className="events-door-field">
          <span>Facing on arrival</span>
          <select className="input" value={form.facing} disabled={added || saving} onChange={(e) => (setFailure(null), setForm((f) => ({ ...f, facing: Number(e.target.value) })))}>
            <FacingOptions />
          </select>
        </label>
      </div>
      <dl className="we-fields">
        <dt>Sends the Knight to</dt>
        <dd className="mono">{dest ? `${chunkLabel(dest.to, null)} · (${signed(dest.tx)}, ${signed(dest.tz)})` : "—"}</dd>
        <dt>Pack it loads</dt>
        <dd className="mono">{packItLoads(door.chunk, door.dest, to)}</dd>
        {door.disc && (
          <>
            <dt>On the disc</dt>
            <dd className="mono">
              {chunkLabel(door.disc.to, null)} · ({signed(door.disc.tx)}, {signed(door.disc.tz)}) · {facingName(door.disc.facing)}
            </dd>
          </>
        )}
      </dl>
      <p className="muted">The door keeps its sound, return-point and music bytes.</p>
      {!added && (
        <p className={`events-door-status tone-${tone}`} role="status" aria-label="Door status">
          {saving && <Spinner />} {status}
        </p>
      )}
      <div className="events-door-buttons">
        {door.disc && !added ? (
          <Button disabled={saving} title={saving ? "Saving" : "Send it where the disc does"} onClick={() => void send(null)}>
            Put back retail
          </Button>
        ) : (
          <Button onClick={onClose}>Close</Button>
        )}
        {!added && (
          <Button
            variant="primary"
            disabled={saving || check.kind !== "ready"}
            title={saving ? "Saving" : check.kind === "unchanged" ? "Nothing changed" : check.kind === "refused" ? check.text : check.kind === "loading" ? "Reading the destination's ground" : undefined}
            onClick={() => check.kind === "ready" && void send(check.dest)}
          >
            {saving ? "Saving…" : "Save"}
          </Button>
        )}
      </div>
    </section>
  );
}
