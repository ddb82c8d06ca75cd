import { useEffect, useState } from "react";
import { charsBring, charsBringFile, charsFree, charsRemove, charsSources, charsState, editsActorRemove, editsRemoveActors, npcPack, npcScript, worldRosterOfPack } from "../ipc/commands";
import { toCommandError, type CommandError } from "../ipc/errors";
import { isDialogUnavailable, shell } from "../ipc/shell";
import { bringReason, budgetLine, countOf, freeReason, portabilityWarning, sourceLabel, takeOutReason, takeOutSlots, type CharacterSource, type NpcPackReply, type PackCharactersState, type RosterReply } from "../logic/actorsPage";
import { packLine } from "../logic/eventPacks";
import { href, navigate, useRoute } from "../router";
import { notify } from "../stores/notices";
import { projectsStore, setCurrentProject } from "../stores/projects";
import { useStore } from "../stores/store";
import { Button, ErrorAlert, ProgressBar, Spinner } from "../components/ui";
import { PathPrompt } from "../components/PathPrompt";
import type { ProjectSummary } from "../ipc/types";
import { PackListWait, usePackList } from "./packList";
import "./Events.css";
import "./Actors.css";

const hex = (n: number) => `0x${n.toString(16).toUpperCase()}`;
const BUSY = "Another edit of this pack is under way.";

/** Runs one edit: the project it staged becomes current, a refusal is said in a notice. */
async function runEdit(title: string, edit: () => Promise<{ project: unknown }>): Promise<boolean> {
  try {
    const r = await edit();
    if (r.project) setCurrentProject(r.project as ProjectSummary);
    notify({ tone: "success", title });
    return true;
  } catch (e) {
    const err: CommandError = toCommandError(e);
    notify({ tone: "danger", title: err.message, detail: err.code, duration: 8000 });
    return false;
  }
}

function ActorsCard({ pack, roster }: { pack: number; roster: RosterReply }) {
  const [chosen, setChosen] = useState<number[]>([]);
  const [busy, setBusy] = useState(false);
  const toTake = takeOutSlots(chosen, roster);
  const toPut = chosen.filter((s) => roster.removed.includes(s));
  const act = async (title: string, edit: () => Promise<{ project: unknown }>) => {
    setBusy(true);
    if (await runEdit(title, edit)) setChosen([]);
    setBusy(false);
  };
  return (
    <div className="card">
      <h3 className="section-title">Actors · {countOf(roster.actors.length, "actor")}</h3>
      <table className="events-table actors-table">
        <thead>
          <tr>
            <th />
            <th className="col-num">Slot</th>
            <th>Speaker</th>
            <th className="col-num">Chunk</th>
            <th className="col-num">Program</th>
            <th>State</th>
          </tr>
        </thead>
        <tbody>
          {roster.actors.map((a) => {
            const reason = takeOutReason(a, roster);
            const removed = roster.removed.includes(a.slot);
            const added = a.slot >= roster.retailActors;
            const choosable = reason === null || removed;
            return (
              <tr key={a.slot}>
                <td>
                  <input type="checkbox" aria-label={`Choose actor ${a.slot}`} title={busy ? BUSY : choosable ? undefined : (reason ?? undefined)} disabled={!choosable || busy} checked={chosen.includes(a.slot)} onChange={(e) => setChosen(e.target.checked ? [...chosen, a.slot] : chosen.filter((s) => s !== a.slot))} />
                </td>
                <td className="col-num mono">{a.slot}</td>
                <td className="col-text">{a.speaker ?? <span className="muted">no speaker</span>}</td>
                <td className="col-num mono">{a.home}</td>
                <td className="col-num mono">{hex(a.script)}</td>
                <td className="col-text actors-state">
                  {removed && <span className="badge badge-muted">taken out</span>}
                  {a.party && <span className="badge badge-muted">party</span>}
                  {added && (
                    <>
                      <span className="badge">added</span>{" "}
                      <Button variant="ghost" disabled={busy} title={busy ? BUSY : undefined} onClick={() => act(`Actor ${a.slot} removed`, () => editsActorRemove(pack, a.slot))}>
                        Remove
                      </Button>
                    </>
                  )}
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
      <div className="actors-actions">
        <Button disabled={busy || toTake.length === 0} title={busy ? BUSY : toTake.length === 0 ? "Choose retail actors that are in the game to take out." : undefined} onClick={() => act(`${countOf(toTake.length, "actor")} taken out`, () => editsRemoveActors(pack, toTake, false))}>
          Take out {toTake.length > 0 ? countOf(toTake.length, "actor") : ""}
        </Button>
        <Button disabled={busy || toPut.length === 0} title={busy ? BUSY : toPut.length === 0 ? "Choose actors that were taken out to put them back." : undefined} onClick={() => act(`${countOf(toPut.length, "actor")} put back`, () => editsRemoveActors(pack, toPut, true))}>
          Put back {toPut.length > 0 ? countOf(toPut.length, "actor") : ""}
        </Button>
        <span className="muted">
          {roster.packBytes} of {roster.capBytes} bytes · room for {countOf(roster.room, "added actor")}
        </span>
      </div>
    </div>
  );
}

function ProgramsCard({ pack, reply }: { pack: number; reply: NpcPackReply }) {
  const [open, setOpen] = useState<number | null>(null);
  const [rows, setRows] = useState<{ at: number; name: string; depth: number }[] | string | null>(null);
  useEffect(() => {
    if (open === null) return;
    let live = true;
    setRows(null);
    npcScript(pack, open).then(
      (r) => live && setRows(r),
      (e) => live && setRows(toCommandError(e).message),
    );
    return () => {
      live = false;
    };
  }, [pack, open]);
  return (
    <div className="card">
      <h3 className="section-title">Programs · {countOf(reply.programs.length, "program")}</h3>
      <ul className="events-pool">
        {reply.programs.map((p) => (
          <li key={p.entry}>
            <button type="button" className={`events-line${p.entry === open ? " is-selected" : ""}`} aria-pressed={p.entry === open} onClick={() => setOpen(p.entry === open ? null : p.entry)}>
              <span className="mono">{hex(p.entry)}</span> from actor {p.actor} · {p.error ? <span className="error-text">{p.error}</span> : `${countOf(p.ops, "instruction")}, ${countOf(p.bytes, "byte")}`}
            </button>
            {p.entry === open &&
              (rows === null ? (
                <p className="muted">
                  <Spinner /> Decoding…
                </p>
              ) : typeof rows === "string" ? (
                <p className="error-text">{rows}</p>
              ) : (
                <pre className="actors-program mono">{rows.map((r) => `${hex(r.at)}  ${"  ".repeat(r.depth)}${r.name}`).join("\n")}</pre>
              ))}
          </li>
        ))}
      </ul>
      {reply.programs.length === 0 && <p className="muted">No actor runs a program.</p>}
    </div>
  );
}

function CharactersCard({ pack, state, onState }: { pack: number; state: PackCharactersState; onState: (s: PackCharactersState) => void }) {
  const [sources, setSources] = useState<CharacterSource[] | string | null>(null);
  const [reading, setReading] = useState(false);
  const [busy, setBusy] = useState(false);
  const [prompt, setPrompt] = useState(false);
  const edit = async (title: string, run: () => ReturnType<typeof charsFree>) => {
    setBusy(true);
    try {
      const r = await run();
      if (r.project) setCurrentProject(r.project as ProjectSummary);
      onState(r.state);
      notify({ tone: "success", title });
    } catch (e) {
      const err = toCommandError(e);
      notify({ tone: "danger", title: err.message, detail: err.code, duration: 8000 });
    }
    setBusy(false);
  };
  const readSources = async () => {
    setReading(true);
    try {
      setSources(await charsSources());
    } catch (e) {
      setSources(toCommandError(e).message);
    }
    setReading(false);
  };
  const bringFile = async () => {
    try {
      const picked = await shell.dialogOpen({ title: "Bring a character from a file", multiple: false, directory: false, filters: [{ name: "Tarnwick character", extensions: ["twchar"] }] });
      const path = Array.isArray(picked) ? picked[0] : picked;
      if (path) await edit("Character brought", () => charsBringFile(pack, path, false));
    } catch (e) {
      const err = toCommandError(e);
      if (isDialogUnavailable(err)) setPrompt(true);
      else notify({ tone: "danger", title: err.message, detail: err.code, duration: 8000 });
    }
  };
  const freeing = state.freedBytes > 0;
  const noFree = freeReason(state);
  return (
    <div className="card actors-characters">
      <h3 className="section-title">Characters · {countOf(state.characters.length, "brought character")}</h3>
      <p className="muted">{budgetLine(state)}</p>
      <ProgressBar fraction={Math.min(1, state.usedBytes / state.capBytes)} thin />
      <ul className="actors-list">
        {state.characters.map((c) => (
          <li key={c.index}>
            <span>{c.label}</span> <span className="muted">· {countOf(c.bytes, "byte")}{c.posed ? " · posed" : ""} · {c.users === 0 ? "worn by no actor" : `worn by ${countOf(c.users, "actor")}`}</span>
            {!c.portable && <div className="warn-text">{portabilityWarning(c.label)}</div>}{" "}
            <Button variant="ghost" disabled={busy} title={busy ? BUSY : undefined} onClick={() => edit(`${c.label} removed`, () => charsRemove(pack, c.index))}>
              Remove
            </Button>
          </li>
        ))}
      </ul>
      {state.characters.length === 0 && <p className="muted">No characters brought into this pack.</p>}
      <div className="actors-actions">
        <Button disabled={busy || noFree !== null} title={busy ? BUSY : (noFree ?? undefined)} onClick={() => edit(freeing ? "Unused blocks kept" : "Unused blocks freed", () => charsFree(pack, !freeing))}>
          {freeing ? "Keep the unused blocks" : `Free unused blocks (${state.freeableBytes} bytes)`}
        </Button>
        <Button disabled={busy} title={busy ? BUSY : undefined} onClick={bringFile}>
          Bring a character from a file…
        </Button>
        <Button disabled={reading || busy} title={reading ? "The other packs are being read." : busy ? BUSY : undefined} onClick={readSources}>
          {sources === null ? "Show characters of other packs" : "Read the other packs again"}
        </Button>
      </div>
      {prompt && (
        <PathPrompt
          label="Bring a character from a file (a .twchar file)"
          placeholder="/path/to/character.twchar"
          submitLabel="Bring"
          onCancel={() => setPrompt(false)}
          onSubmit={(path) => {
            setPrompt(false);
            void edit("Character brought", () => charsBringFile(pack, path, false));
          }}
        />
      )}
      {reading && (
        <div className="actors-progress" role="status">
          <Spinner /> Reading the characters of every other pack…
        </div>
      )}
      {typeof sources === "string" && <ErrorAlert title="Couldn’t read the other packs" message={sources} />}
      {Array.isArray(sources) && (
        <ul className="actors-list actors-sources" aria-label="Characters of other packs">
          {sources.map((s) => {
            const reason = bringReason(s, state);
            return (
              <li key={`${s.pack}.${s.slot}`}>
                <span>{sourceLabel(s)}</span> <span className="muted">· {countOf(s.bytes, "byte")}{s.posed ? " · posed" : ""}</span>
                {!s.portable && <div className="warn-text">{portabilityWarning(s.name ?? `npc/${s.pack} actor ${s.slot}`)}</div>}{" "}
                <Button variant="ghost" disabled={busy || reason !== null} title={busy ? BUSY : (reason ?? undefined)} onClick={() => edit(`${s.name ?? "Character"} brought`, () => charsBring(pack, s.pack, s.slot, false))}>
                  Bring
                </Button>
              </li>
            );
          })}
          {sources.length === 0 && <li className="muted">No other pack offers a character.</li>}
        </ul>
      )}
    </div>
  );
}

function PackActors({ pack }: { pack: number }) {
  const { rev } = useStore(projectsStore);
  const [roster, setRoster] = useState<RosterReply | null>(null);
  const [reply, setReply] = useState<NpcPackReply | null>(null);
  const [state, setState] = useState<PackCharactersState | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    setError(null);
    Promise.all([worldRosterOfPack(pack), npcPack(pack), charsState(pack)]).then(
      ([r, p, s]) => {
        if (!live) return;
        setRoster(r);
        setReply(p);
        setState(s);
      },
      (e) => live && setError(toCommandError(e).message),
    );
    return () => {
      live = false;
    };
  }, [pack, rev]);
  if (error) return <ErrorAlert title={`Couldn’t read npc/${pack}`} message={error} />;
  if (!roster || !reply || !state)
    return (
      <p className="muted events-loading" role="status">
        <Spinner /> Reading npc/{pack}…
      </p>
    );
  return (
    <section className="events-detail" aria-label="Pack actors">
      <div className="card">
        <h2 className="mono">npc/{pack}</h2>
        <div className="muted">
          {reply.size} bytes · {countOf(reply.models, "model block")}
        </div>
      </div>
      <ActorsCard key={`${rev}`} pack={pack} roster={roster} />
      <CharactersCard pack={pack} state={state} onState={setState} />
      <ProgramsCard pack={pack} reply={reply} />
    </section>
  );
}

/** One event pack's actors, programs and characters, with the edits that take actors out and bring characters in. */
export function ActorsPage() {
  const { query } = useRoute();
  const { packs, error } = usePackList();
  const packText = query.get("pack");
  const selected = packText === null ? null : Number(packText);
  return (
    <main className="page actors-page">
      <header className="page-header">
        <h1>Actors</h1>
      </header>
      <PackListWait packs={packs} error={error} />
      {packs && (
        <div className="events-body">
          <nav className="card events-list" aria-label="Packs">
            <ul>
              {packs
                .filter((p) => p.aliasOf === null)
                .map((p) => (
                  <li key={p.index}>
                    <button type="button" className={`events-pack${p.index === selected ? " is-selected" : ""}`} aria-current={p.index === selected ? "page" : undefined} disabled={p.error !== null} title={p.error ? packLine(p) : undefined} onClick={() => navigate(href("/p/actors", { pack: String(p.index) }))}>
                      <span className="mono">{p.id}</span>
                      {p.staged && <span className="badge">staged</span>}
                      <div className="events-pack-line muted">{p.summary ? countOf(p.summary.actors, "actor") : packLine(p)}</div>
                    </button>
                  </li>
                ))}
            </ul>
          </nav>
          {selected !== null && Number.isInteger(selected) ? <PackActors key={selected} pack={selected} /> : <p className="muted">Pick a pack to see its actors and characters.</p>}
        </div>
      )}
    </main>
  );
}
