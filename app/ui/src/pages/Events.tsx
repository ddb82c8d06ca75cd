import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { eventsPack } from "../ipc/commands";
import { toCommandError } from "../ipc/errors";
import { packDoors } from "../logic/doorPanels";
import { countOf, editedSentence, packFill, packLine, packShut, triggerText, type PackLayout } from "../logic/eventPacks";
import { href, navigate, useRoute } from "../router";
import { projectsStore } from "../stores/projects";
import { useStore } from "../stores/store";
import { ErrorAlert, ProgressBar, Spinner } from "../components/ui";
import { DoorInspector } from "./EventsDoor";
import { ScriptEditor, storage } from "./EventsScript";
import { keptLine, keptPrograms } from "../logic/scriptEdit";
import { packIsShut, PackListWait, ShutPack, usePackList } from "./packList";
import { BackToStory, StoryUsesPanel, storyPageHref } from "./StoryUses";
import "./Events.css";

const hex = (n: number) => `0x${n.toString(16).toUpperCase()}`;
const KEPT_TITLE = "Your unsaved program is kept: pick the actor to go on with it.";

function PackDetail({ index, actor, kept }: { index: number; actor: number | null; kept: readonly number[] }) {
  const { rev } = useStore(projectsStore);
  const [layout, setLayout] = useState<PackLayout | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [line, setLine] = useState<number | null>(null);
  const [doorAt, setDoorAt] = useState<number | null>(null);
  const story = useRoute().query.get("story");
  const pickActor = (slot: number) => navigate(href("/p/events", { pack: String(index), actor: String(slot), ...(story ? { story } : {}) }), { replace: true });
  useEffect(() => {
    // Keyed by the pack: a reload after staging keeps the old layout on show.
    let live = true;
    setError(null);
    eventsPack(index).then(
      (l) => live && setLayout(l),
      (e) => live && setError(toCommandError(e).message),
    );
    return () => {
      live = false;
    };
  }, [index, rev]);
  const doors = layout ? packDoors(layout) : [];
  // The actors' rows scroll by themselves while a program is open: the picked row is kept in sight.
  const actorsBox = useRef<HTMLDivElement>(null);
  // The box's height follows the window's: the picked row is brought back into it when the window changes.
  const [windowHeight, setWindowHeight] = useState(() => window.innerHeight);
  useEffect(() => {
    const onResize = () => setWindowHeight(window.innerHeight);
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, []);
  useLayoutEffect(() => {
    // The rows scroll under their heading.
    const box = actorsBox.current?.querySelector<HTMLElement>("tbody");
    const row = box?.querySelector<HTMLElement>("tr.is-selected");
    if (!box || !row) return;
    // Within the rows only: the page itself stays where it is.
    const b = box.getBoundingClientRect();
    const r = row.getBoundingClientRect();
    if (r.top < b.top) box.scrollTop -= b.top - r.top;
    else if (r.bottom > b.top + box.clientHeight) box.scrollTop += r.bottom - (b.top + box.clientHeight);
  }, [actor, layout, windowHeight]);
  if (error) return <ErrorAlert title={`Couldn’t read npc/${index}`} message={error} />;
  if (!layout)
    return (
      <p className="muted events-loading" role="status">
        <Spinner /> Reading npc/{index}…
      </p>
    );
  return (
    <section className={actor !== null ? "events-detail has-program" : "events-detail"} aria-label="Pack">
      <div className="card">
        <div className="card-head events-pack-head">
          <h2 className="mono">{layout.id}</h2>
          {layout.edited && <span className="badge">edited</span>}
          <span className="muted">
            {layout.size} bytes · {layout.sectors} of {layout.capSectors} sectors
          </span>
        </div>
        {layout.edited && (
          <p className="events-edited">
            {editedSentence(layout.edited)}
            {layout.edited.actors.length > 0 ? ` Actors touched: ${layout.edited.actors.join(", ")}.` : ""}
          </p>
        )}
        <ProgressBar fraction={Math.min(1, packFill(layout))} thin />
        {layout.aliases.length > 0 && <p className="muted">Also read as {layout.aliases.join(", ")}.</p>}
      </div>
      <div className="card">
        <h3 className="section-title">Actors</h3>
        <div ref={actorsBox} className={actor !== null ? "events-actors is-short" : "events-actors"}>
        <table className="events-table">
          <thead>
            <tr>
              <th className="col-num">Slot</th>
              <th>Speaker</th>
              <th className="col-num">Chunk</th>
              <th className="col-num">Program</th>
              <th className="col-num">Ops</th>
              <th>Tags</th>
            </tr>
          </thead>
          <tbody>
            {layout.actors.map((a) => (
              <tr
                key={a.slot}
                className={a.slot === actor ? "is-selected" : undefined}
                tabIndex={0}
                aria-selected={a.slot === actor}
                onClick={() => pickActor(a.slot)}
                onKeyDown={(e) => {
                  if (e.key !== "Enter" && e.key !== " ") return;
                  e.preventDefault();
                  pickActor(a.slot);
                }}
              >
                <td className="col-num mono">{a.slot}</td>
                <td className="col-text">{a.error ? <span className="error-text">{a.error}</span> : (a.speaker ?? <span className="muted">no speaker</span>)}</td>
                <td className="col-num mono">{a.chunk}</td>
                <td className="col-num mono">{hex(a.script)}</td>
                <td className="col-num">{a.ops}</td>
                <td className="col-text">
                  {[...a.tags, ...(a.scene ? ["scene"] : [])].join(", ")}
                  {kept.includes(a.slot) && (
                    <span className="badge events-kept-badge" title={KEPT_TITLE}>
                      unsaved
                    </span>
                  )}
                </td>
              </tr>
            ))}
          </tbody>
        </table>
        </div>
        {layout.actors.length === 0 && <p className="muted">No actors.</p>}
        {layout.actors.length > 0 && actor === null && <p className="muted">Pick an actor to read and edit its program.</p>}
      </div>
      {actor !== null && layout.actors.some((a) => a.slot === actor) && (
        <ScriptEditor key={actor} index={index} slot={actor} pool={layout.pool} storyHref={`#${storyPageHref(`${index}.${actor}`)}`} />
      )}
      <div className="card">
        <h3 className="section-title">Text pool · {countOf(layout.pool.length, "line")}</h3>
        <ul className="events-pool">
          {layout.pool.map((t) => (
            <li key={t.offset}>
              <button type="button" className={`events-line${t.offset === line ? " is-selected" : ""}`} aria-pressed={t.offset === line} onClick={() => setLine(t.offset === line ? null : t.offset)}>
                <span className="mono muted">{hex(t.offset)}</span> {t.markup}
                {t.kind === "orphan" ? <span className="badge badge-muted">unused</span> : <span className="badge">{t.kind}</span>}
              </button>
              {t.offset === line && <StoryUsesPanel useKey={{ kind: "text", pack: index, value: t.offset }} />}
            </li>
          ))}
        </ul>
        {layout.pool.length > 0 && line === null && <p className="muted">Pick a line to see where the story says it.</p>}
      </div>
      <div className="card">
        <h3 className="section-title">Triggers · {countOf(layout.triggers.reduce((n, p) => n + p.rungs.length, 0), "rung")}</h3>
        {layout.triggers.length === 0 && <p className="muted">No trigger tables.</p>}
        {layout.triggers.map((p) => (
          <div key={p.at} className="events-pass">
            <div className="muted">
              {p.pass === 0 ? "First table" : "Second table"} at {hex(p.at)} · chunk {p.chunk}
            </div>
            <ul className="events-rungs">
              {p.rungs.map((r) => (
                <li key={r.at}>
                  <span className="mono">{r.flag === 0 ? "always" : `while 0x${r.flag.toString(16).toUpperCase().padStart(3, "0")}`}</span>
                  <ul>
                    {r.records.map((t) => {
                      const door = t.kind === "door" ? doors.find((d) => d.at === t.at) : undefined;
                      return (
                        <li key={t.at}>
                          {door ? (
                            <button type="button" className={`events-line${door.at === doorAt ? " is-selected" : ""}`} aria-pressed={door.at === doorAt} onClick={() => setDoorAt(door.at === doorAt ? null : door.at)}>
                              Door {door.number}: {triggerText(t)}
                              {door.retailAt === null ? <span className="badge">Added</span> : door.disc && <span className="badge">Edited</span>}
                            </button>
                          ) : (
                            triggerText(t)
                          )}
                          {door && door.at === doorAt && <DoorInspector key={`${door.at}|${door.dest.to},${door.dest.tx},${door.dest.tz},${door.dest.facing}`} pack={index} door={door} onClose={() => setDoorAt(null)} />}
                        </li>
                      );
                    })}
                    {r.records.length === 0 && <li className="muted">no records</li>}
                  </ul>
                </li>
              ))}
            </ul>
          </div>
        ))}
      </div>
      <div className="card">
        <h3 className="section-title">Program area</h3>
        <p className="muted">
          Programs from {hex(layout.codeStart)} to {hex(layout.codeEnd)} · {countOf(layout.gaps.length, "gap")} ({countOf(layout.gaps.reduce((n, g) => n + g.len, 0), "byte")})
        </p>
        {layout.gaps.length > 0 && (
          <ul className="events-gaps mono">
            {layout.gaps.map((g) => (
              <li key={g.at}>
                {hex(g.at)} · {countOf(g.len, "byte")}
                {g.padding ? " · padding" : ""}
              </li>
            ))}
          </ul>
        )}
        <h3 className="section-title">Walks · {layout.walks.length}</h3>
        {layout.walks.length === 0 ? (
          <p className="muted">No program walks an actor.</p>
        ) : (
          <ul className="events-gaps mono">
            {layout.walks.map((w) => (
              <li key={w.at}>
                {hex(w.at)} · from ({w.x}, {w.h}, {w.z}) facing {w.dir} · {countOf(w.words.length, "step word")}
              </li>
            ))}
          </ul>
        )}
        <h3 className="section-title">Doors · {layout.doors.length}</h3>
        {layout.doors.length === 0 ? (
          <p className="muted">No door records.</p>
        ) : (
          <ul className="events-gaps mono">
            {layout.doors.map((d) => (
              <li key={d.at}>
                {hex(d.now)}
                {d.now !== d.at ? ` (retail ${hex(d.at)})` : ""}
                {d.retail ? ` · retargeted; led to chunk ${d.retail.to}` : ""}
              </li>
            ))}
          </ul>
        )}
      </div>
    </section>
  );
}

/** Every event pack of the disc as the project has it; one pack's actors, text pool and tables. */
export function EventsPage() {
  const { query } = useRoute();
  const { current } = useStore(projectsStore);
  const { packs, error } = usePackList();
  const packText = query.get("pack");
  const selected = packText === null ? null : Number(packText);
  const actorText = query.get("actor");
  const actor = actorText === null ? null : Number(actorText);
  // Read on every showing of the list, so a program left unsaved is marked where the user comes back to.
  const store = storage();
  const kept = store ? keptPrograms(store, current?.id ?? "no-project") : new Map<number, number[]>();

  return (
    <main className="page events-page">
      <header className="page-header">
        <h1>Events</h1>
        <BackToStory story={query.get("story")} />
      </header>
      <PackListWait packs={packs} error={error} />
      {packs && (
        <div className="events-body">
          <nav className="card events-list" aria-label="Event packs">
            <ul>
              {packs.map((p) => (
                <li key={p.index}>
                  <button type="button" className={`events-pack${p.index === selected ? " is-selected" : ""}`} aria-current={p.index === selected ? "page" : undefined} disabled={packShut(p) !== null} title={packShut(p) ?? undefined} onClick={() => navigate(href("/p/events", { pack: String(p.index) }))}>
                    <span className="mono">{p.id}</span>
                    {p.staged && <span className="badge">staged</span>}
                    <div className={p.error && !p.aliasOf && !packShut(p) ? "events-pack-line error-text" : "events-pack-line muted"}>{packLine(p)}</div>
                    {kept.has(p.index) && <div className="events-pack-line events-kept">{keptLine(kept.get(p.index)!)}</div>}
                  </button>
                </li>
              ))}
            </ul>
            {packs.length === 0 && <p className="muted">The disc holds no event packs.</p>}
          </nav>
          {packIsShut(packs, selected) ? (
            <ShutPack packs={packs} selected={selected} />
          ) : selected !== null && Number.isInteger(selected) ? (
            <PackDetail key={selected} index={selected} actor={actor} kept={kept.get(selected) ?? []} />
          ) : (
            <p className="muted">Pick a pack to see its actors, text and tables.</p>
          )}
        </div>
      )}
    </main>
  );
}
