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
  changeEnemies,
  clashNotice,
  changeRecord,
  DATA_TABS,
  draftsToSend,
  dropSettledDrafts,
  editsFromProject,
  emptyDrafts,
  ENEMY_FIELDS,
  fieldsOf,
  formFields,
  mergeOutsideChange,
  recordFor,
  redo,
  sameRecord,
  tabOfPath,
  undo,
  withDrafts,
  withEnemyField,
  type Drafts,
  type Edit,
  type EnemyField,
  type EnemyFields,
  type SavedSince,
  type Tables,
} from "../logic/gameData";
import { askTables, commandsOfEdit, loadGameData, withReplies, type Ask, type RetailKeep, type TableCommand } from "../logic/gameDataLoad";
import { MOCK_DATA, SEED_EDITS } from "../logic/gameDataMock";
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

/** A failed `data_set`: the draft it refused stays, marked, until the user changes or reverts it. */
export interface Refusal {
  edit: Edit;
  message: string;
}

/** The data commands through the editor. */
const askEditor: Ask = (command, args) => invoke(command, args);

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

  const lastAgentRevision = useRef(-1);
  // What this page saved since it last read the tables: the base its unsaved values are measured from.
  const saved = useRef<SavedSince>({ enemies: new Map(), drafts: new Map() });
  const ask = useRef(0);
  // The full load under way, done once its answer is in the page.
  const loading = useRef<Promise<void> | null>(null);
  // After a save, the tables it reached are asked again: by command, the newest ask.
  const reasked = useRef(new Map<TableCommand, number>());
  const reasks = useRef(0);
  // The retail copies, read once for this visit of the page.
  const retailKeep = useRef<RetailKeep>({});
  useEffect(() => {
    if (!pageToken) {
      // The browser preview: made-up tables at once, with seeded enemy edits and one step to undo; nothing is saved.
      if (latest.current.load.kind !== "ready") {
        setDrafts({ ...emptyDrafts(SEED_EDITS), undo: [{ kind: "enemy", edits: new Map() }] });
        setLoad({ kind: "ready", project: MOCK_DATA, retail: MOCK_DATA, version, mock: true });
      }
      return;
    }
    const mine = ++ask.current;
    setLoad((l) => (l.kind === "ready" ? l : { kind: "loading" }));
    const done = loadGameData(askEditor, retailKeep.current).then(
      ({ project, retail }) => {
        if (mine !== ask.current) return;
        const outside = lastAgentRevision.current !== agentRevision;
        lastAgentRevision.current = agentRevision;
        const before = latest.current.load;
        let d = latest.current.drafts;
        if (!outside) d = dropSettledDrafts(d, project);
        else if (before.kind !== "ready" || before.mock) d = dropSettledDrafts({ ...d, enemyEdits: editsFromProject(project.enemies, retail.enemies) }, project);
        else {
          // An agent's change: what the user typed and hasn't saved yet stays over it.
          const merged = mergeOutsideChange(d, before.project, project, retail, saved.current);
          d = merged.drafts;
          if (merged.clashes.length) notify({ tone: "info", ...clashNotice(merged.clashes), duration: 12000 });
        }
        saved.current = { enemies: new Map(), drafts: new Map() };
        setDrafts(d);
        const next: Load = { kind: "ready", project, retail, version };
        latest.current.load = next;
        setLoad(next);
      },
      (error: unknown) => {
        if (mine !== ask.current) return;
        const e = toCommandError(error);
        setLoad(e.code === "NO_DISC" ? { kind: "nodisc" } : { kind: "error", message: e.message });
      },
    );
    loading.current = done;
    void done.finally(() => {
      if (loading.current === done) loading.current = null;
    });
  }, [version]); // eslint-disable-line react-hooks/exhaustive-deps

  // Only the tables a save reached are asked again and put in place; when
  // that fails, or a full load started since, the page loads every table.
  const refresh = (commands: ReadonlySet<TableCommand>) => {
    const full = ask.current;
    const mine = ++reasks.current;
    for (const c of commands) reasked.current.set(c, mine);
    askTables(askEditor, commands).then(
      (replies) => {
        const l = latest.current.load;
        if (full !== ask.current || l.kind !== "ready") return;
        // A newer ask of the same table answers for it.
        const project = withReplies(l.project, replies.filter(([c]) => reasked.current.get(c) === mine));
        const next: Load = { ...l, project };
        latest.current.load = next;
        saved.current = { enemies: new Map(), drafts: new Map() };
        setDrafts(dropSettledDrafts(latest.current.drafts, project));
        setLoad(next);
      },
      () => {
        if (full === ask.current) setCommits((c) => c + 1);
      },
    );
  };

  const commit = useCallback(async () => {
    // A load under way (an agent's change brings one) goes first: what it brings is laid under the drafts before they go.
    while (loading.current) await loading.current;
    const { load: l } = latest.current;
    if (l.kind !== "ready" || l.mock) return;
    let project: ProjectSummary | null = null;
    const reached = new Set<TableCommand>();
    // Enemies first, in the list's order; a failure ends the commit.
    for (const p of l.project.enemies) {
      const r = l.retail.enemies.find((e) => e.id === p.id);
      if (!r || p.proto) continue;
      const want = formFields(fieldsOf(r), latest.current.drafts.enemyEdits.get(p.id));
      const have = fieldsOf(p);
      if (ENEMY_FIELDS.every((f) => want[f] === have[f])) continue;
      const out = await invoke<{ project: ProjectSummary | null }>("edits_enemy_stage", { index: p.id, fields: want });
      if (out?.project) project = out.project;
      saved.current = { ...saved.current, enemies: new Map(saved.current.enemies).set(p.id, want) };
      for (const c of commandsOfEdit("enemy")) reached.add(c);
    }
    const failures: string[] = [];
    const refusals = new Map(latest.current.refused);
    for (const [key, edit] of draftsToSend(latest.current.drafts, l.project)) {
      // A refused draft waits until the user changes it.
      if (refusals.get(key)?.edit === edit) continue;
      try {
        const out = await invoke<{ project: ProjectSummary | null; files: string[]; also: string[]; notes: string[] }>("data_set", { edit });
        if (out.project) project = out.project;
        saved.current = { ...saved.current, drafts: new Map(saved.current.drafts).set(key, edit) };
        if (out.files.length) for (const c of commandsOfEdit(edit.table)) reached.add(c);
        refusals.delete(key);
        if (out.also.length) notify({ tone: "info", title: alsoChangedTitle(out.also), body: "They share what you edited." });
        for (const note of out.notes) notify({ tone: "info", title: note });
        if (edit.table === "shop" && edit.split === true) {
          const now = latest.current.drafts;
          if (now.drafts.get(key) === edit) setDrafts({ ...now, drafts: new Map(now.drafts).set(key, { ...edit, split: false }) });
        }
      } catch (error) {
        const e = plainError(toCommandError(error));
        failures.push(e.message);
        refusals.set(key, { edit, message: e.message });
      }
    }
    setRefused(refusals);
    if (project) setCurrentProject(project);
    if (reached.size) refresh(reached);
    if (failures.length) {
      notify({ tone: "danger", title: "Couldn't save a record", detail: failures.join(" "), duration: 8000 });
      throw new Error(failures[0]);
    }
  }, []);
  const scheduler = useAutosave(commit);

  const ready = load.kind === "ready" ? load : null;
  const view = useMemo(() => (ready ? withDrafts(ready.project, drafts.drafts) : null), [ready, drafts.drafts]);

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
    const value = drafts.drafts.get(key) ?? (view ? recordFor(key, view) : null);
    const retail = ready ? recordFor(key, ready.retail) : null;
    const refusal = refused.get(key);
    return {
      value,
      retail,
      edited: value !== null && retail !== null && !sameRecord(value, retail),
      pending: drafts.drafts.has(key),
      refused: refusal && refusal.edit === drafts.drafts.get(key) ? refusal.message : null,
      set: (next, typing = false) => change(changeRecord(latest.current.drafts, latest.current.drafts.drafts.get(key) ?? value, next, typing)),
      revert: () => {
        if (retail) change(changeRecord(latest.current.drafts, value, retail));
      },
      discard: () => {
        const saved = ready ? recordFor(key, ready.project) : null;
        if (saved) change(changeRecord(latest.current.drafts, value, saved));
      },
    };
  };

  // Enemy form state.
  const enemy = ready ? (ready.project.enemies.find((e) => e.id === enemyId) ?? ready.project.enemies[0]) : undefined;
  const retailEnemy = enemy && ready ? ready.retail.enemies.find((e) => e.id === enemy.id) : undefined;
  const retailFields: EnemyFields | undefined = retailEnemy ? fieldsOf(retailEnemy) : enemy ? fieldsOf(enemy) : undefined;
  const form = retailFields && enemy ? formFields(retailFields, drafts.enemyEdits.get(enemy.id)) : undefined;
  const setEnemyField = (field: EnemyField, value: string | number, typing = false) => {
    if (!enemy || !retailFields) return;
    const d = latest.current.drafts;
    change(changeEnemies(d, withEnemyField(d.enemyEdits, enemy.id, retailFields, field, value), typing));
  };
  const revertEnemy = () => {
    if (!enemy) return;
    const d = latest.current.drafts;
    const next = new Map(d.enemyEdits);
    next.delete(enemy.id);
    change(changeEnemies(d, next));
  };

  const shown = tab ?? "enemies";
  // The story page this page was opened from; it stays while the tabs change.
  const story = query.get("story");
  const tabContext: TabContext | null = ready && view ? { view, project: ready.project, retail: ready.retail, drafts, readOnly, handle, query } : null;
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
              edits={drafts.enemyEdits}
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


