// The actor inspector's "Where … stands": the branches of an actor's
// placement ladder, each with its gate and whether it is in force, and the
// changes (add, change, remove, move, back to retail) saved with
// edits_ladder_stage.

import { useState } from "react";
import { FacingOptions } from "../components/FacingOptions";
import { Button, Spinner } from "../components/ui";
import { invoke } from "../ipc/client";
import { toCommandError } from "../ipc/errors";
import type { ProjectSummary } from "../ipc/types";
import {
  addRungs,
  bodyPlace,
  branchState,
  canMoveDown,
  canMoveUp,
  changeRungs,
  gateText,
  gateValid,
  isSpot,
  ladderReason,
  moveRungs,
  type NewBody,
  parseFlag,
  removeRungs,
  type RungEdit,
} from "../logic/branchEditor";
import type { Place } from "../logic/editLog";
import { actorName, type EditorActor, type EditorRoster, signed } from "../logic/worldEdit";
import { notify } from "../stores/notices";
import { adoptWorldEdit } from "../stores/worldEditLog";

interface Props {
  actor: EditorActor;
  roster: EditorRoster;
  flags: readonly number[];
  story: string;
  /** Where the map shows the actor now. */
  shown: Place | null;
  readOnly: boolean;
  waitForSaves: () => Promise<unknown>;
  onSaved: () => void;
}

interface Form {
  /** The branch edited, or null for a new one. */
  index: number | null;
  flag: string;
  then: "place" | "hidden";
  facing: number;
  /** A new branch goes before this branch. */
  before: number;
}

export function BranchEditor({ actor, roster, flags, story, shown, readOnly, waitForSaves, onSaved }: Props) {
  const [form, setForm] = useState<Form | null>(null);
  const [sending, setSending] = useState(false);
  const name = actorName(actor);
  const branches = actor.branches;
  const count = branches.length;
  const why = ladderReason(actor, roster);
  const roWhy = readOnly ? "The project is read-only" : roster.pack === null ? "The chunk has no pack" : null;

  const send = async (rungs: RungEdit[] | null, title: string) => {
    if (roster.pack === null) return false;
    setSending(true);
    try {
      await waitForSaves();
      const reply = await invoke<{ project: ProjectSummary | null }>("edits_ladder_stage", { pack: roster.pack, slot: actor.slot, rungs });
      adoptWorldEdit(reply.project);
      notify({ tone: "success", title: `${name}: ${title}`, body: `Saved npc/${roster.pack}.` });
      onSaved();
      return true;
    } catch (e) {
      notify({ tone: "danger", title: `Couldn't change ${name}'s branches`, body: toCommandError(e).message });
      return false;
    } finally {
      setSending(false);
    }
  };

  const heading = <h4 className="we-sub">Where {name} stands</h4>;
  if (isSpot(actor)) {
    return (
      <section aria-label={`Where ${name} stands`}>
        {heading}
        <p className="muted">An examine spot has one position in every story state: the game places it from the first branch's words. It has no facing the game reads; a bed's wake-up spot is in its script.</p>
      </section>
    );
  }
  if (why) {
    return (
      <section aria-label={`Where ${name} stands`}>
        {heading}
        <p className="muted">{why}</p>
      </section>
    );
  }

  const added = actor.slot >= roster.retailActors;
  const edited = roster.ladders?.includes(actor.slot) ?? false;
  const open = (index: number | null) => {
    const b = index === null ? null : branches[index];
    setForm({
      index,
      flag: b && b.cond !== 0 ? `0x${b.cond.toString(16).toUpperCase().padStart(3, "0")}` : "",
      then: b?.body.kind === "absent" ? "hidden" : "place",
      facing: Math.round(((b && bodyPlace(b)?.dir) ?? shown?.dir ?? 2048) / 512) % 8,
      before: Math.max(0, count - 1),
    });
  };

  return (
    <section aria-label={`Where ${name} stands`}>
      {heading}
      <p className="muted">The first branch whose flag is set wins; the last is where {name} stands otherwise. Click a branch to show it on the map and move it.</p>
      <ol className="we-branches">
        {branches.map((b, i) => {
          const last = i === count - 1;
          const place = bodyPlace(b);
          return (
            <li key={b.at} className="we-branch">
              <div>
                <span className="mono">{gateText(b.cond, last, count)}</span> · <span className="muted">{branchState(branches, i, flags, story)}</span>
              </div>
              <div className="muted mono">{place ? `x ${signed(place.x)} · z ${signed(place.z)}` : b.body.kind === "arrival" ? "on arrival" : "hidden"}</div>
              <div className="we-door-bar">
                <Button disabled={roWhy !== null || sending} title={roWhy ?? undefined} onClick={() => open(i)}>
                  Edit
                </Button>
                <Button
                  disabled={roWhy !== null || sending || last}
                  title={roWhy ?? (last ? `The last branch is where ${name} stands otherwise` : undefined)}
                  onClick={() => void send(removeRungs(branches, i), "branch removed")}
                >
                  Remove
                </Button>
                <Button aria-label="Move up" disabled={roWhy !== null || sending || !canMoveUp(i)} title={roWhy ?? (canMoveUp(i) ? "Move up" : "It is the first branch")} onClick={() => void send(moveRungs(branches, i, -1), "branch moved up")}>
                  ↑
                </Button>
                <Button
                  aria-label="Move down"
                  disabled={roWhy !== null || sending || !canMoveDown(i, count)}
                  title={roWhy ?? (canMoveDown(i, count) ? "Move down" : "The last branch stays last")}
                  onClick={() => void send(moveRungs(branches, i, 1), "branch moved down")}
                >
                  ↓
                </Button>
              </div>
            </li>
          );
        })}
      </ol>
      <div className="we-door-bar">
        <Button disabled={roWhy !== null || sending} title={roWhy ?? "Add a branch: stand somewhere else, or stay hidden, while a story flag is set"} onClick={() => open(null)}>
          + Branch
        </Button>
        {added && count > 1 && (
          <Button disabled={roWhy !== null || sending} title={roWhy ?? undefined} onClick={() => void send(null, "branches removed")}>
            Remove branches
          </Button>
        )}
        {!added && edited && (
          <Button disabled={roWhy !== null || sending} title={roWhy ?? undefined} onClick={() => void send(null, "branches back to retail")}>
            Revert to retail
          </Button>
        )}
        {sending && <Spinner />}
      </div>
      {form && <BranchForm key={form.index ?? "new"} form={form} setForm={setForm} actor={actor} shown={shown} sending={sending} send={send} />}
    </section>
  );
}

function BranchForm({
  form,
  setForm,
  actor,
  shown,
  sending,
  send,
}: {
  form: Form;
  setForm: (f: Form | null) => void;
  actor: EditorActor;
  shown: Place | null;
  sending: boolean;
  send: (rungs: RungEdit[] | null, title: string) => Promise<boolean>;
}) {
  const name = actorName(actor);
  const branches = actor.branches;
  const count = branches.length;
  const b = form.index === null ? null : branches[form.index];
  const last = form.index === count - 1;
  const arrival = b?.body.kind === "arrival";
  const cond = last ? 0 : parseFlag(form.flag);
  const flagOk = last || (cond !== null && gateValid(cond, b?.cond ?? null));
  const at = (b && bodyPlace(b)) ?? shown;
  const body: NewBody | null = arrival ? null : form.then === "hidden" ? { kind: "hidden" } : at ? { kind: "place", x: at.x, h: at.h, z: at.z, dir: form.facing * 512 } : null;
  const bodyChanged =
    body !== null &&
    (b === null ||
      (body.kind === "hidden" ? b.body.kind !== "absent" : b.body.kind !== "place" || b.body.x !== body.x || b.body.z !== body.z || b.body.h !== body.h || b.body.dir !== body.dir));
  const changed = b === null || bodyChanged || (cond !== null && cond !== b.cond);
  const canSave = flagOk && changed && !sending && (arrival || body !== null);
  const save = async () => {
    if (!canSave || cond === null) return;
    const rungs = b === null ? addRungs(branches, form.before, cond, body) : changeRungs(branches, form.index!, cond, bodyChanged ? body : null);
    if (await send(rungs, b === null ? "branch added" : "branch changed")) setForm(null);
  };
  return (
    <div className="we-branch-form" role="group" aria-label={b === null ? "New branch" : last ? "Otherwise" : "Branch"}>
      <h4 className="we-sub">{b === null ? "New branch" : last ? "Otherwise" : "Branch"}</h4>
      {!last && (
        <label className="we-check">
          While this flag is set
          <input className="input mono we-number" value={form.flag} placeholder="0x1A0" onChange={(e) => setForm({ ...form, flag: e.target.value })} />
        </label>
      )}
      {!flagOk && form.flag.trim() !== "" && <p className="error-text">Pick a flag from 0x001 to 0x1FF.</p>}
      {arrival ? (
        <p className="muted">{name} appears here on a matching arrival.</p>
      ) : (
        <label className="we-check">
          Then
          <select value={form.then} onChange={(e) => setForm({ ...form, then: e.target.value as Form["then"] })}>
            <option value="place">Stands here</option>
            <option value="hidden">Hidden</option>
          </select>
        </label>
      )}
      {!arrival && form.then === "place" && (
        <>
          <label className="we-check">
            Facing
            <select value={form.facing} onChange={(e) => setForm({ ...form, facing: Number(e.target.value) })}>
              <FacingOptions />
            </select>
          </label>
          <p className="muted">{at ? `At the spot the map shows now (${signed(at.x)}, ${signed(at.z)}). Once saved, drag ${name} to move it.` : `${name} isn't on the map in this story state: choose one where it stands.`}</p>
        </>
      )}
      {!arrival && form.then === "hidden" && <p className="muted">Off the map: not drawn, can't be spoken to.</p>}
      {b === null && count > 1 && (
        <label className="we-check">
          Position
          <select value={form.before} onChange={(e) => setForm({ ...form, before: Number(e.target.value) })}>
            <option value={0}>First</option>
            {branches.slice(0, -1).map((o, i) => (
              <option key={o.at} value={i + 1}>
                After {gateText(o.cond, false, count)}
              </option>
            ))}
          </select>
        </label>
      )}
      <div className="we-door-bar">
        <Button onClick={() => setForm(null)} disabled={sending}>
          Cancel
        </Button>
        <Button variant="primary" disabled={!canSave} title={canSave ? undefined : !flagOk ? "Pick a flag from 0x001 to 0x1FF." : sending ? "Saving" : "Nothing changed"} onClick={() => void save()}>
          Save
        </Button>
      </div>
    </div>
  );
}
