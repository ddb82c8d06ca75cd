import { redoKeys, undoKeys } from "../platform";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { ReadOnlyNotice, useReadOnly } from "../components/ReadOnly";
import { SaveState, useAutosave } from "../components/SaveState";
import { Button, ErrorAlert, Spinner } from "../components/ui";
import { invoke } from "../ipc/client";
import { toCommandError } from "../ipc/errors";
import type { ProjectSummary } from "../ipc/types";
import {
  routeRecord,
  alsoChangedTitle,
  changeFields,
  clashNotice,
  DATA_TABS,
  doneSending,
  emptyDrafts,
  enemyKey,
  fieldName,
  fieldsOf,
  fieldValues,
  heldValues,
  keyTable,
  recordFor,
  redo,
  sameRecord,
  saveCalls,
  sendingFailed,
  settleDrafts,
  shownEnemy,
  shownEnemyEdits,
  startSending,
  tabOfPath,
  undo,
  wantedRecords,
  withDrafts,
  withEnemyFields,
  type Drafts,
  type Edit,
  type EnemyEdits,
  type EnemyField,
  type EnemyFields,
  type RecordDraft,
  type Tables,
} from "../logic/gameData";
import { askTables, commandHolding, commandsOfEdit, loadGameData, repliesOf, withReplies, type Ask, type RetailKeep, type TableCommand } from "../logic/gameDataLoad";
import { previewStart } from "../logic/gameDataMock";
import { plainError } from "../logic/plainError";
import { READ_ONLY_REASON } from "../logic/readOnly";
import { pageToken } from "../platform";
import { href, navigate, useRoute } from "../router";
import { notify } from "../stores/notices";
import { setCurrentProject } from "../stores/projects";
import { useFileRevision } from "../stores/revisions";
import { EnemiesTab } from "./GameDataEnemies";
import { EncountersTab } from "./GameDataEncounters";
import { GrowthTab } from "./GameDataGrowth";
import { ItemsTab } from "./GameDataItems";
import { ShopsTab } from "./GameDataShops";
import { ToysTab } from "./GameDataToys";
import { HiddenContentMenu } from "./GameDataHidden";
import { BackToStory } from "./StoryUses";
import type { RecordHandle, TabContext } from "./GameDataTab";
import "./GameData.css";

type Load =
  | { kind: "loading" }
  | { kind: "ready"; project: Tables; retail: Tables; version: number; mock?: boolean }
  | { kind: "nodisc" }
  | { kind: "error"; message: string };

/** Files whose change by an agent reloads the tables. */
const isDataFile = (id: string) => id.startsWith("enemy/") || id.startsWith("toy/") || ["exe", "ovr/2", "ovr/4", "sys/9", "sys/10"].includes(id);

const FIGHT_REASON = "Select an enemy on the Enemies tab.";
const RAW_REASON = "The raw view shows an enemy profile: pick an enemy on the Enemies tab.";

/** A failed save: the draft it refused stays, marked, until the user changes or reverts it. */
export interface Refusal {
  record: RecordDraft;
  message: string;
}

/** `edits_enemy_stage`'s answer: the profile's fields as the project holds them after the call, and the fields another hand had changed. */
interface EnemySaved {
  project: ProjectSummary | null;
  fields: EnemyFields;
  clashes: string[];
}
/** `data_set`'s answer: the record as the project holds it after the call (`now`), and the fields another hand had changed. */
interface RecordSaved {
  project: ProjectSummary | null;
  files: string[];
  also: string[];
  notes: string[];
  now: Edit;
  clashes: string[];
}

/** The data commands through the editor. */
const askEditor: Ask = (command, args) => invoke(command, args);

const NO_EDITS: EnemyEdits = new Map();

/** `/p/data/{tab}`: the game's tables, edited as drafts that save by themselves. */
export function GameDataScreen() {
  const { path, query } = useRoute();
  const tab = tabOfPath(path);
  useEffect(() => {
    if (tab === null) navigate("/p/data/enemies", { replace: true });
  }, [tab]);

  const { readOnly, release } = useReadOnly();
  const [commits, setCommits] = useState(0);
  const agentRevision = useFileRevision(isDataFile);
  const version = commits + agentRevision;
  const [load, setLoad] = useState<Load>({ kind: "loading" });
  const [drafts, setDraftsState] = useState<Drafts>(emptyDrafts);
  const [refused, setRefusedState] = useState<ReadonlyMap<string, Refusal>>(new Map());
  const [enemyId, setEnemyId] = useState(() => routeRecord(query.get("enemy"), 17));
  const [showRaw, setShowRaw] = useState(() => query.get("raw") === "1");

  // The newest state, for the commit that runs after the render that scheduled it.
  const latest = useRef({ load, drafts, refused });
  latest.current = { load, drafts, refused };
  const setDrafts = (next: Drafts) => {
    latest.current.drafts = next;
    setDraftsState(next);
  };
  const setRefused = (next: ReadonlyMap<string, Refusal>) => {
    latest.current.refused = next;
    setRefusedState(next);
  };
  const setReady = (next: Load & { kind: "ready" }) => {
    latest.current.load = next;
    setDrafts(settleDrafts(latest.current.drafts, next.project));
    setLoad(next);
  };

  const ask = useRef(0);
  // Every read of the tables (a load, the tables a save reached asked again)
  // and every save's answer takes the next number when it is asked (answered,
  // for a save); a table takes what comes only when it is newer than what it holds.
  const stamp = useRef(0);
  const heldAt = useRef(new Map<TableCommand, number>());
  const newer = <T,>(replies: readonly [TableCommand, T][], at: number) => {
    const fresh = replies.filter(([c]) => (heldAt.current.get(c) ?? 0) < at);
    for (const [c] of fresh) heldAt.current.set(c, at);
    return fresh;
  };
  // The retail copies, read once for this visit of the page.
  const retailKeep = useRef<RetailKeep>({});
  useEffect(() => {
    if (!pageToken) {
      // The browser preview: made-up tables at once, with seeded enemy edits and one step to undo; nothing is saved.
      if (latest.current.load.kind !== "ready") {
        const start = previewStart();
        setDrafts(start.drafts);
        setLoad({ kind: "ready", project: start.project, retail: start.retail, version, mock: true });
      }
      return;
    }
    const mine = ++ask.current;
    const at = ++stamp.current;
    setLoad((l) => (l.kind === "ready" ? l : { kind: "loading" }));
    loadGameData(askEditor, retailKeep.current).then(
      ({ project, retail }) => {
        if (mine !== ask.current) return;
        const before = latest.current.load;
        const fresh = newer(repliesOf(project), at);
        // What a save answered since this load was asked is newer than what the load read.
        setReady({ kind: "ready", project: before.kind === "ready" && !before.mock ? withReplies(before.project, fresh) : project, retail, version });
      },
      (error: unknown) => {
        if (mine !== ask.current) return;
        const e = toCommandError(error);
        setLoad(e.code === "NO_DISC" ? { kind: "nodisc" } : { kind: "error", message: e.message });
      },
    );
  }, [version]); // eslint-disable-line react-hooks/exhaustive-deps

  // Only the tables a save reached are asked again and put in place; when
  // that fails, and no full load started since, the page loads every table.
  const refresh = (commands: ReadonlySet<TableCommand>) => {
    const full = ask.current;
    const at = ++stamp.current;
    askTables(askEditor, commands).then(
      (replies) => {
        const l = latest.current.load;
        if (l.kind !== "ready") return;
        const fresh = newer(replies, at);
        if (fresh.length) setReady({ ...l, project: withReplies(l.project, fresh) });
      },
      () => {
        if (full === ask.current) setCommits((c) => c + 1);
      },
    );
  };

  // A save's answer: the table holding the record shows what the project holds now.
  const putHeld = (command: TableCommand, change: (t: Tables) => Tables) => {
    const l = latest.current.load;
    if (l.kind !== "ready") return;
    newer([[command, null]], ++stamp.current);
    setReady({ ...l, project: change(l.project) });
  };

  const commit = useCallback(async () => {
    const start = latest.current.load;
    if (start.kind !== "ready" || start.mock) return;
    const refusals = new Map(latest.current.refused);
    const { drafts: taken, batch } = startSending(latest.current.drafts, (key, record) => {
      // A refused draft waits until the user changes it; a prototype profile isn't written.
      if (refusals.get(key)?.record === record) return false;
      return keyTable(key) !== "enemy" || start.project.enemies.some((p) => enemyKey(p.id) === key && !p.proto);
    });
    if (batch.length === 0) return;
    setDrafts(taken);
    let project: ProjectSummary | null = null;
    const reached = new Set<TableCommand>();
    const failures: string[] = [];
    const clashes = { kept: [] as string[], left: [] as string[] };
    let stop: unknown = null;
    for (const [key, record] of batch) {
      const table = keyTable(key);
      if (stop !== null) {
        setDrafts(sendingFailed(latest.current.drafts, key));
        continue;
      }
      try {
        // Measured against the record as the page holds it now: a record saved before may have changed it.
        const l = latest.current.load;
        for (const call of saveCalls(key, record, l.kind === "ready" ? l.project : start.project)) {
          let named: string[];
          if (call.command === "edits_enemy_stage") {
            const id = call.args.index as number;
            const out = await invoke<EnemySaved>(call.command, call.args);
            if (out.project) project = out.project;
            putHeld("data_enemies", (t) => ({ ...t, enemies: t.enemies.map((p) => (p.id === id ? withEnemyFields(p, out.fields) : p)) }));
            named = out.clashes;
          } else {
            const out = await invoke<RecordSaved>(call.command, call.args);
            if (out.project) project = out.project;
            // A shop split from its sharers holds its list alone; the others keep theirs.
            const split = (call.args.edit as Edit).split === true;
            putHeld(commandHolding(table), (t) => withDrafts(t, new Map([[key, split ? { ...out.now, split } : out.now]])));
            if (out.also.length) notify({ tone: "info", title: alsoChangedTitle(out.also), body: "They share what you edited." });
            for (const note of out.notes) notify({ tone: "info", title: note });
            named = out.clashes;
          }
          (call.undo ? clashes.left : clashes.kept).push(...named.map((f) => fieldName(key, f)));
          setDrafts(doneSending(latest.current.drafts, key, call.fields));
        }
        // What is left (a record no longer there) has nothing to save.
        setDrafts(doneSending(latest.current.drafts, key));
        for (const c of commandsOfEdit(table)) reached.add(c);
        refusals.delete(key);
      } catch (error) {
        const d = sendingFailed(latest.current.drafts, key);
        setDrafts(d);
        // An enemy that can't be saved ends the commit with its own error; a refused record waits, marked.
        if (table === "enemy") stop = error;
        else {
          const e = plainError(toCommandError(error));
          failures.push(e.message);
          const waiting = d.pending.get(key);
          if (waiting) refusals.set(key, { record: waiting, message: e.message });
        }
      }
    }
    setRefused(refusals);
    if (project) setCurrentProject(project);
    if (reached.size) refresh(reached);
    if (clashes.kept.length) notify({ tone: "info", ...clashNotice(clashes.kept, false), duration: 12000 });
    if (clashes.left.length) notify({ tone: "info", ...clashNotice(clashes.left, true), duration: 12000 });
    if (stop !== null) throw stop;
    if (failures.length) {
      notify({ tone: "danger", title: "Couldn't save a record", detail: failures.join(" "), duration: 8000 });
      throw new Error(failures[0]);
    }
  }, []);
  const scheduler = useAutosave(commit);

  const ready = load.kind === "ready" ? load : null;
  const wanted = useMemo(() => (ready ? wantedRecords(drafts, ready.project) : new Map<string, Edit>()), [ready, drafts]);
  const view = useMemo(() => (ready ? withDrafts(ready.project, wanted) : null), [ready, wanted]);

  const change = (next: Drafts | null) => {
    if (!next || readOnly) return;
    setDrafts(next);
    // The preview's changes stay in the page.
    if (pageToken) scheduler.schedule();
  };
  const undoable = drafts.undo.length > 0 && !readOnly;
  const redoable = drafts.redo.length > 0 && !readOnly;
  const doUndo = () => undoable && change(undo(latest.current.drafts));
  const doRedo = () => redoable && change(redo(latest.current.drafts));

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!(e.ctrlKey || e.metaKey) || e.altKey || e.key.toLowerCase() !== "z") return;
      const t = e.target as HTMLElement | null;
      if (t && (t.tagName === "INPUT" || t.tagName === "TEXTAREA" || t.isContentEditable)) return;
      e.preventDefault();
      const d = latest.current.drafts;
      const next = e.shiftKey ? redo(d) : undo(d);
      if (next && !readOnly) {
        setDrafts(next);
        if (pageToken) scheduler.schedule();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [readOnly, scheduler]);

  const handle = (key: string): RecordHandle => {
    const value = wanted.get(key) ?? (view ? recordFor(key, view) : null);
    const retail = ready ? recordFor(key, ready.retail) : null;
    const refusal = refused.get(key);
    // The record as shown now, changed to `next`.
    const set = (next: Edit, typing = false) => {
      const { load: l, drafts: d } = latest.current;
      if (l.kind !== "ready") return;
      const w = wantedRecords(d, l.project);
      const shown = w.get(key) ?? recordFor(key, withDrafts(l.project, w));
      if (shown) change(changeFields(d, key, heldValues(key, l.project), fieldValues(shown), fieldValues(next), typing));
    };
    return {
      value,
      retail,
      edited: value !== null && retail !== null && !sameRecord(value, retail),
      pending: drafts.pending.has(key) || drafts.sending.has(key),
      refused: refusal && refusal.record === drafts.pending.get(key) ? refusal.message : null,
      set,
      revert: () => {
        if (retail) set(retail);
      },
      discard: () => {
        const saved = ready ? recordFor(key, ready.project) : null;
        if (saved) set(saved);
      },
    };
  };

  // Enemy form state.
  const enemy = ready ? (ready.project.enemies.find((e) => e.id === enemyId) ?? ready.project.enemies[0]) : undefined;
  const retailEnemy = enemy && ready ? ready.retail.enemies.find((e) => e.id === enemy.id) : undefined;
  const retailFields: EnemyFields | undefined = retailEnemy ? fieldsOf(retailEnemy) : enemy ? fieldsOf(enemy) : undefined;
  const form = enemy ? shownEnemy(drafts, enemy) : undefined;
  const enemyEdits = useMemo(() => (ready ? shownEnemyEdits(drafts, ready.project.enemies, ready.retail.enemies) : NO_EDITS), [ready, drafts]);
  const setEnemyFields = (values: Partial<EnemyFields>, typing = false) => {
    const { load: l, drafts: d } = latest.current;
    const p = enemy && l.kind === "ready" ? l.project.enemies.find((e) => e.id === enemy.id) : undefined;
    if (!p) return;
    const shown = shownEnemy(d, p);
    change(changeFields(d, enemyKey(p.id), fieldsOf(p), shown, { ...shown, ...values }, typing));
  };
  const setEnemyField = (field: EnemyField, value: string | number, typing = false) => setEnemyFields({ [field]: value }, typing);
  const revertEnemy = () => {
    if (retailFields) setEnemyFields(retailFields);
  };

  const shown = tab ?? "enemies";
  // The story page this page was opened from; it stays while the tabs change.
  const story = query.get("story");
  const tabContext: TabContext | null = ready && view ? { view, project: ready.project, retail: ready.retail, wanted, readOnly, handle, query } : null;
  return (
    <main className="page gamedata-page">
      <header className="page-header gamedata-header">
        <h1>Game data</h1>
        {ready && (
          <>
            <BackToStory story={story} />
            <div className="tabs" role="tablist" aria-label="Data table">
              {DATA_TABS.map((t) => (
                <button key={t.value} type="button" role="tab" className="tab" aria-selected={t.value === shown} onClick={() => navigate(href(`/p/data/${t.value}`, story ? { story } : {}))}>
                  {t.label}
                </button>
              ))}
            </div>
            <SaveState scheduler={scheduler} />
            <div className="gamedata-actions">
              <Button disabled={!undoable} title={undoable ? `Undo (${undoKeys})` : readOnly ? READ_ONLY_REASON : "Nothing to undo."} onClick={doUndo}>
                Undo
              </Button>
              <Button disabled={!redoable} title={redoable ? `Redo (${redoKeys})` : readOnly ? READ_ONLY_REASON : "Nothing to redo."} onClick={doRedo}>
                Redo
              </Button>
              <Button
                disabled={!(shown === "enemies" && enemy)}
                title={shown === "enemies" && enemy ? (showRaw ? "Show the profile form" : "Show the profile's bytes") : RAW_REASON}
                aria-pressed={showRaw}
                onClick={() => setShowRaw((v) => !v)}
              >
                <span className="mono">0x</span> Show raw
              </Button>
              <HiddenContentMenu readOnly={readOnly} />
              <Button
                variant="primary"
                disabled={readOnly || !(shown === "enemies" && enemy)}
                title={readOnly ? READ_ONLY_REASON : shown === "enemies" && enemy ? undefined : FIGHT_REASON}
                onClick={() => {
                  if (!enemy) return;
                  notify({
                    tone: "info",
                    title: `Forcing a battle with ${form?.name || `enemy/${enemy.id}`}`,
                    body: "Needs the emulator: PCSX-Redux will enter the fight on its next frame.",
                    detail: `Battle formation = enemy/${enemy.id} × 1 · battle context byte 0x49 = 5`,
                  });
                }}
              >
                Fight now
              </Button>
            </div>
          </>
        )}
      </header>
      {readOnly && release && <ReadOnlyNotice release={release} sentence="Tables, the bestiary and the balance calculator browse here; fields don't edit." />}
      {load.kind === "loading" && (
        <section className="gamedata-state">
          <Spinner size={20} />
          <h2>Reading the game data…</h2>
          <p className="muted">Enemy profiles, items, toys, shops, encounter tables and party growth.</p>
        </section>
      )}
      {load.kind === "nodisc" && (
        <section className="gamedata-state">
          <h2>Open a disc to see the game data</h2>
          <p className="muted">Enemies, items, Quinder Toys, shops, encounters and party growth are read from the retail image.</p>
        </section>
      )}
      {load.kind === "error" && (
        <section className="gamedata-state">
          <ErrorAlert title="The game data could not be read" message={load.message} />
        </section>
      )}
      {ready && view && tabContext && (
        <div className="gamedata-body">
          {shown === "enemies" && enemy && form && retailFields ? (
            <EnemiesTab
              tables={ready.project}
              enemy={enemy}
              onSelect={(id) => setEnemyId(id)}
              form={form}
              retail={retailFields}
              setField={setEnemyField}
              revert={revertEnemy}
              edits={enemyEdits}
              readOnly={readOnly}
              knightLevel={Number(query.get("level") ?? 1) || 1}
              raw={showRaw ? { retailEnemy: retailEnemy ?? enemy } : null}
            />
          ) : shown === "items" ? (
            <ItemsTab ctx={tabContext} />
          ) : shown === "shops" ? (
            <ShopsTab ctx={tabContext} />
          ) : shown === "toys" ? (
            <ToysTab ctx={tabContext} />
          ) : shown === "encounters" ? (
            <EncountersTab ctx={tabContext} />
          ) : shown === "growth" ? (
            <GrowthTab ctx={tabContext} />
          ) : null}
        </div>
      )}
    </main>
  );
}


