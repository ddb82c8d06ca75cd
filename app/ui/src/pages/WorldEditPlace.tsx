// The World editor's Place tool: its bar (a copy of a character, or an
// examine spot with its preset, sign line, chest item and free flag, and the
// facing) and the click that adds it with edits_actor_add or edits_spot_add.

import { useEffect, useState } from "react";
import { FacingOptions } from "../components/FacingOptions";
import { Spinner } from "../components/ui";
import { flagsIndex } from "../ipc/commands";
import { invoke } from "../ipc/client";
import { toCommandError } from "../ipc/errors";
import type { ProjectSummary } from "../ipc/types";
import {
  budgetRefusal,
  flagHex,
  freeChestFlag,
  type PackBudgetRow,
  type PlaceState,
  SPOT_KINDS,
  type SpotKind,
  spotAddedNotice,
  spotHint,
  spotNotReady,
  spotPreset,
  START_PLACE,
  usedFlags,
} from "../logic/placeTool";
import type { StagedEntry } from "../logic/editLog";
import type { CharacterBudget } from "../logic/worldEdit";
import { notify } from "../stores/notices";
import { adoptWorldEdit } from "../stores/worldEditLog";

interface Options {
  active: boolean;
  chunk: number;
  pack: number | null;
  budget: CharacterBudget | null;
  flags: readonly number[];
  /** The actor a character click copies. */
  copyOf: { slot: number; name: string; party: boolean } | null;
  waitForSaves: () => Promise<unknown>;
  /** A copy's addition joins the page's undo, with the reply's project. */
  onStaged: (entry: StagedEntry, project: ProjectSummary | null) => void;
  /** Reads the chunk again and selects the new actor. */
  onAdded: (slot: number) => void;
}

/** edits_actor_add's and edits_spot_add's reply: the new actor, and the pack's staged bytes before and after it. */
interface AddedReply {
  pack: number;
  slot: number;
  project: ProjectSummary | null;
  undo?: { before: string | null; after: string | null };
}

/** The page's undo entry of an actor the command added, when its reply says how to take it back. */
const stagedAdd = (reply: AddedReply, label: string): StagedEntry | null =>
  reply.undo ? { kind: "staged", step: { by: "pack", pack: reply.pack, ...reply.undo }, actor: reply.slot, adds: true, label, target: `actor ${reply.slot}` } : null;

let usedOnce: Promise<Set<number>> | null = null;
let itemsOnce: Promise<{ id: number; name: string }[]> | null = null;

export function usePlaceTool(o: Options) {
  const [s, setS] = useState<PlaceState>(START_PLACE);
  const [items, setItems] = useState<{ id: number; name: string }[] | null>(null);
  const taken = s.takenFlags.join(",");

  // The chest's free flag is looked up when the tool opens and after each chest.
  useEffect(() => {
    if (!o.active) return;
    let live = true;
    usedOnce ??= flagsIndex().then(usedFlags, () => {
      usedOnce = null;
      return new Set<number>();
    });
    void usedOnce.then((u) => {
      if (live) setS((p) => ({ ...p, chestFlag: freeChestFlag(u, p.takenFlags) }));
    });
    itemsOnce ??= invoke<{ items: { id: number; name: string }[] }>("data_items", {}).then(
      (r) => r.items,
      () => {
        itemsOnce = null;
        return [];
      },
    );
    void itemsOnce.then((list) => live && setItems(list));
    return () => {
      live = false;
    };
  }, [o.active, taken]);

  const budgets = async () => invoke<PackBudgetRow[]>("world_pack_budgets").catch(() => [] as PackBudgetRow[]);

  /** The budget check, then the command after the page's pending saves; false when refused. */
  const add = async <R extends { pack: number; slot: number; project: ProjectSummary | null }>(
    what: "spot" | "character",
    command: string,
    args: Record<string, unknown>,
    failTitle: string,
    done: (reply: R) => void,
    /** The entry of the page's undo the addition becomes, when it can be taken back. */
    staged?: (reply: R) => StagedEntry | null,
  ) => {
    const full = what === "spot" ? o.budget?.recordsLeft === 0 : o.budget?.charactersLeft === 0;
    const refused = full ? budgetRefusal(what, o.pack, o.chunk, o.budget, await budgets()) : null;
    if (refused) {
      notify({ tone: "danger", ...refused, duration: 10000 });
      return;
    }
    setS((p) => ({ ...p, busy: true }));
    try {
      await o.waitForSaves();
      const reply = await invoke<R>(command, { chunk: o.chunk, ...args, dir: s.facing * 512, flags: o.flags });
      const entry = staged?.(reply) ?? null;
      if (entry) o.onStaged(entry, reply.project);
      else adoptWorldEdit(reply.project);
      done(reply);
      o.onAdded(reply.slot);
    } catch (e) {
      notify({ tone: "danger", title: failTitle, body: toCommandError(e).message, duration: 8000 });
    } finally {
      setS((p) => ({ ...p, busy: false }));
    }
  };

  const click = async (cell: [number, number]) => {
    if (s.busy) return;
    const [col, row] = cell;
    if (s.kind === "spot") {
      const why = spotNotReady(s);
      if (why) {
        notify({ tone: "info", ...why });
        return;
      }
      const chest = s.spot === "chest" ? s.chestFlag : null;
      const item = items?.find((i) => i.id === s.chestItem)?.name ?? `item ${s.chestItem}`;
      await add<AddedReply & { label: string; wake: [number, number] | null }>(
        "spot",
        "edits_spot_add",
        { col, row, preset: spotPreset(s) },
        "Couldn't add the examine spot",
        (reply) => {
          notify({ tone: "success", ...spotAddedNotice(reply, cell, o.chunk, s, item), duration: 7000 });
          if (chest !== null) setS((p) => ({ ...p, takenFlags: [...p.takenFlags, chest], chestFlag: null }));
        },
        (reply) => stagedAdd(reply, spotAddedNotice(reply, cell, o.chunk, s, item).title),
      );
      return;
    }
    const from = o.copyOf;
    if (!from || from.party) {
      notify({ tone: "info", title: "Choose a character to copy first", body: "Select one of the chunk's characters (not the Knight or the Baby), then click where its copy stands." });
      return;
    }
    const title = `${from.name} copied to cell ${col}, ${row}`;
    await add<AddedReply>(
      "character",
      "edits_actor_add",
      { from: from.slot, col, row, character: null },
      "Couldn't add the character",
      (reply) => notify({ tone: "success", title, body: `Actor ${reply.slot} of npc/${reply.pack}, on chunk ${o.chunk}.`, duration: 7000 }),
      (reply) => stagedAdd(reply, title),
    );
  };

  const hint =
    s.kind === "spot"
      ? spotHint(s.spot, o.pack, o.budget)
      : o.copyOf && !o.copyOf.party
        ? `Click a cell to add a copy of ${o.copyOf.name} there.`
        : "Select the character to copy, then click a cell to add its copy there.";

  const bar = (
    <div className="we-door-bar" aria-label="Place">
      <label className="we-check">
        Add
        <select value={s.kind} disabled={s.busy} onChange={(e) => setS((p) => ({ ...p, kind: e.target.value as PlaceState["kind"] }))}>
          <option value="character">Character</option>
          <option value="spot">Examine spot</option>
        </select>
      </label>
      {s.kind === "spot" && (
        <label className="we-check">
          Preset
          <select value={s.spot} disabled={s.busy} onChange={(e) => setS((p) => ({ ...p, spot: e.target.value as SpotKind }))}>
            {SPOT_KINDS.map((k) => (
              <option key={k.value} value={k.value}>
                {k.label}
              </option>
            ))}
          </select>
        </label>
      )}
      {s.kind === "spot" && s.spot === "sign" && (
        <label className="we-check">
          What the sign says
          <input className="input" value={s.signLine} placeholder="What it says ({nl} breaks a line)" onChange={(e) => setS((p) => ({ ...p, signLine: e.target.value }))} />
        </label>
      )}
      {s.kind === "spot" && s.spot === "chest" && (
        <>
          {items && items.length === 0 ? (
            <label className="we-check" title="The game's item table can't be read: type the item's number">
              Item
              <input
                className="input we-number"
                type="number"
                min={0}
                max={65535}
                value={s.chestItem ?? ""}
                onChange={(e) => {
                  const n = Number(e.target.value);
                  setS((p) => ({ ...p, chestItem: e.target.value === "" || !Number.isInteger(n) || n < 0 || n > 65535 ? null : n }));
                }}
              />
            </label>
          ) : (
            <label className="we-check">
              Item
              <select value={s.chestItem ?? ""} disabled={!items} title={!items ? "Reading the game's items" : undefined} onChange={(e) => setS((p) => ({ ...p, chestItem: e.target.value === "" ? null : Number(e.target.value) }))}>
                <option value="">Choose…</option>
                {(items ?? []).map((i) => (
                  <option key={i.id} value={i.id}>
                    {i.name || `item ${i.id}`}
                  </option>
                ))}
              </select>
            </label>
          )}
          <span className="muted mono" aria-label="Chest flag">
            {s.chestFlag === null ? "finding a flag…" : `flag ${flagHex(s.chestFlag)}`}
          </span>
        </>
      )}
      <label className="we-check">
        {s.kind === "spot" && s.spot === "bed" ? "Wake side" : "Facing"}
        <select value={s.facing} disabled={s.busy} onChange={(e) => setS((p) => ({ ...p, facing: Number(e.target.value) }))}>
          <FacingOptions />
        </select>
      </label>
      {s.busy && <Spinner />}
    </div>
  );

  return { bar, hint, click };
}
