import { useEffect, useMemo, useState } from "react";
import { storyGraph } from "../ipc/commands";
import { toCommandError } from "../ipc/errors";
import { NOT_IN_SHELL } from "../logic/emuIndicator";
import { countOf as count } from "../logic/eventPacks";
import { formatFlag } from "../logic/flagList";
import { nodeDataLinks } from "../logic/storyData";
import { graphPlace, graphPlaces, mapAddress, mapQuery, placeLinks, stateRoles, type MapAddress, type StateRole } from "../logic/storyMap";
import { runningPageIndex } from "../logic/storyLive";
import { groupPages, nodeText, pageFlagKey, pageLinks, type ChapterGroup, type FlowNode, type StoryGraph, type StoryLink, type StoryPage } from "../logic/storyView";
import { href, navigate, useRoute } from "../router";
import { pageRunRequest } from "../logic/playPage";
import { inDesktopShell, playActions, startPlayStore } from "../stores/play";
import { projectsStore } from "../stores/projects";
import { useStore } from "../stores/store";
import { Button, ErrorAlert, Spinner } from "../components/ui";
import { LivePreview } from "./LivePreview";
import { PageGameFlags, StoryLiveCard, useLiveGame, type LiveGame } from "./StoryLive";
import "./Build.css";
import "./Story.css";

/** Opens a page, beside the story map when one is shown. */
const pageOpener = (map: MapAddress | null) => (id: string) => navigate(href("/p/story", map ? mapQuery(map, id) : { page: id }));

function PageChip({ page, selected, roles, open }: { page: StoryPage; selected: boolean; roles: StateRole[]; open: (id: string) => void }) {
  return (
    <button
      type="button"
      className={`story-chip${selected ? " is-selected" : ""}${page.removed ? " is-removed" : ""}${roles.length > 0 ? " is-state" : ""}`}
      aria-pressed={selected}
      title={page.line ?? undefined}
      onClick={() => open(page.id)}
    >
      <span className="mono">{page.id}</span> <span className="badge">{page.kind}</span>
      {roles.map((r) => (
        <span key={r} className="badge story-chip-role">
          {r}
        </span>
      ))}
      <div className="story-chip-line">{page.speaker ? `${page.speaker}: ` : ""}{page.line ?? page.place}</div>
    </button>
  );
}

/** The pages by chapter and layer, the picked state's pages marked. */
function ChapterCards({ groups, graph, selected, state, open }: { groups: ChapterGroup[]; graph: StoryGraph; selected: number; state: number | null; open: (id: string) => void }) {
  return (
    <>
      {groups.map((c) => (
        <section key={String(c.chapter)} className="card story-chapter" aria-label={c.chapter === null ? "No chapter" : `Chapter ${c.chapter}`}>
          <h2 className="section-title">{c.chapter === null ? "No chapter" : `Chapter ${c.chapter}`}</h2>
          {c.layers.map((l) => (
            <div key={l.layer} className="story-layer">
              <div className="story-layer-label muted">Layer {l.layer}</div>
              <div className="story-chips">
                {l.pages.map((i) => (
                  <PageChip key={i} page={graph.pages[i]} selected={i === selected} roles={stateRoles(graph.pages[i], state)} open={open} />
                ))}
              </div>
            </div>
          ))}
        </section>
      ))}
    </>
  );
}

const ROLE_TEXT: Record<StateRole, string> = { sets: "set by", clears: "cleared by", tests: "tested by" };

/** A place's story map: its name, the picked state's pages, and the links that touch the place. */
function StoryMapCard({ graph, place, state, open }: { graph: StoryGraph; place: string; state: number | null; open: (id: string) => void }) {
  const links = placeLinks(graph, place);
  const inPlace = graph.pages.filter((p) => p.place === place);
  const roleLine = (role: StateRole) => inPlace.filter((p) => stateRoles(p, state).includes(role)).map((p) => p.id);
  const said = (["sets", "clears", "tests"] as const).map((r) => [r, roleLine(r)] as const).filter(([, ids]) => ids.length > 0);
  return (
    <section className="card story-map" aria-label="Story map">
      <div className="card-head">
        <h2>{place}</h2>
        <span className="badge">story map</span>
        <span className="spacer" />
        <Button onClick={() => navigate(href("/p/story"))}>All places</Button>
      </div>
      <p className="muted">
        {count(inPlace.length, "page", "pages")}, {count(links.length, "link", "links")} touching them.
      </p>
      {state !== null && (
        <p className="story-map-state">
          <span className="field-label">State</span> <span className="mono">{formatFlag(state)}</span>
          {said.length === 0
            ? `: no page of ${place} sets, clears or tests it.`
            : `: ${said.map(([r, ids]) => `${ROLE_TEXT[r]} ${ids.join(", ")}`).join("; ")}.`}
        </p>
      )}
      {links.length > 0 && (
        <ul className="story-links">
          {links.map((l, i) => (
            <li key={i} className={l.flag === state ? "is-state" : undefined}>
              <button type="button" className="link-button mono" onClick={() => open(graph.pages[l.from].id)}>
                {graph.pages[l.from].id}
              </button>{" "}
              <span className="badge">{l.kind}</span> <span className="mono">{formatFlag(l.flag)}</span> →{" "}
              <button type="button" className="link-button mono" onClick={() => open(graph.pages[l.to].id)}>
                {graph.pages[l.to].id}
              </button>
              {graph.pages[l.to].place !== place && <span className="muted"> {graph.pages[l.to].place}</span>}
              {graph.pages[l.from].place !== place && <span className="muted"> from {graph.pages[l.from].place}</span>}
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

function FlagChips({ flags, page }: { flags: number[]; page: StoryPage }) {
  if (flags.length === 0) return <span className="muted">none</span>;
  return (
    <>
      {flags.map((f) => (
        <a key={f} className="story-flag mono" href={`#${href("/p/flags", { flag: pageFlagKey(f, page), story: page.id })}`}>
          {formatFlag(f)}
        </a>
      ))}
    </>
  );
}

function LinkList({ title, links, graph, end, open }: { title: string; links: StoryLink[]; graph: StoryGraph; end: "from" | "to"; open: (id: string) => void }) {
  return (
    <>
      <h3 className="section-title">{title}</h3>
      {links.length === 0 ? (
        <p className="muted">None.</p>
      ) : (
        <ul className="story-links">
          {links.map((l, i) => {
            const other = graph.pages[l[end]];
            return (
              <li key={i}>
                <span className="badge">{l.kind}</span> <span className="mono">{formatFlag(l.flag)}</span>{" "}
                <button type="button" className="link-button mono" onClick={() => open(other.id)}>
                  {other.id}
                </button>{" "}
                <span className="muted">{other.place}</span>
              </li>
            );
          })}
        </ul>
      )}
    </>
  );
}

function FlowList({ page, nodes, at, depth = 0 }: { page: StoryPage; nodes: FlowNode[]; at: number | null; depth?: number }) {
  // The tree is drawn as far as four branches deep; deeper lanes are counted.
  return (
    <ul className="story-flow">
      {nodes.map((n, i) => (
        <li key={i} className={n.at === at ? "is-at" : undefined}>
          <span className="mono muted">{n.at}</span> {nodeText(n)}
          {/* The item, toy, shop, zone or battle it names, opened in Game Data with the way back here. */}
          {nodeDataLinks(n, page).map((l) => (
            <a key={l.label} className="story-data-link" href={`#${href(l.path, l.query)}`} title="Open in Game data">
              {l.label}
            </a>
          ))}
          {n.t === "branch" &&
            (depth < 4 ? (
              <>
                <FlowList page={page} nodes={(n.then as FlowNode[]) ?? []} at={at} depth={depth + 1} />
                {((n.els as FlowNode[]) ?? []).length > 0 && (
                  <>
                    <div className="muted">else</div>
                    <FlowList page={page} nodes={n.els as FlowNode[]} at={at} depth={depth + 1} />
                  </>
                )}
              </>
            ) : (
              <span className="muted"> (nested lanes not drawn)</span>
            ))}
        </li>
      ))}
    </ul>
  );
}

/** "Play in game": the page started in the game on the Play screen (the project started first when none runs). */
function PlayInGame({ page }: { page: StoryPage }) {
  const [running, setRunning] = useState(false);
  useEffect(() => startPlayStore(), []);
  const reason = !inDesktopShell
    ? NOT_IN_SHELL
    : page.removed
      ? "This page is removed from this game, so it has nothing to start. Restore it first."
      : running
        ? "Starting the page in the game…"
        : null;
  const run = (fresh: boolean) => {
    setRunning(true);
    void playActions.runPage(page.id, pageRunRequest(page, fresh)).finally(() => setRunning(false));
  };
  return (
    <>
      <span title={reason ?? "Play this page in the game on the Play screen, with the flags it needs"}>
        <Button disabled={reason !== null} onClick={() => run(false)}>
          {running ? "Starting…" : "Play in game"}
        </Button>
      </span>
      <Button
        variant="ghost"
        disabled={reason !== null}
        title={reason ?? "Play it from where the game stands now, not from the moment it was last played from"}
        onClick={() => run(true)}
      >
        Play fresh
      </Button>
    </>
  );
}

function PageDetail({ graph, index, at, game, map }: { graph: StoryGraph; index: number; at: number | null; game: LiveGame; map: MapAddress | null }) {
  const page = graph.pages[index];
  const { into, out } = pageLinks(graph, index);
  const open = pageOpener(map);
  // The node the game stands on while it runs this page, unless the address picks one.
  const runs = runningPageIndex(game.report, graph.pages) === index;
  const marked = at ?? (runs ? game.report?.at ?? null : null);
  return (
    <section className="card story-detail" aria-label="Story page">
      <div className="card-head">
        <h2 className="mono">{page.id}</h2>
        <span className="badge">{page.kind}</span>
        {page.added && <span className="badge">added</span>}
        {page.removed && <span className="badge badge-muted">removed</span>}
        <span className="spacer" />
        {page.slot !== null && (
          <Button onClick={() => navigate(href("/p/events", { pack: String(page.pack), actor: String(page.slot), story: page.id }))}>Open in Events</Button>
        )}
        <Button onClick={() => navigate(href("/p/story", map ? mapQuery(map) : undefined))}>Close</Button>
      </div>
      <div className="muted">
        <a href={`#${href("/p/story", mapQuery({ place: page.place, state: null }, page.id))}`} title={`The story map of ${page.place}`}>
          {page.place}
        </a>{" "}
        · chunk {page.chunk} · layer {page.layer}
        {page.chapter !== null && ` · chapter ${page.chapter}`}
      </div>
      <div className="story-play">
        <PlayInGame page={page} />
      </div>
      <LivePreview chunk={page.chunk} />
      <PageGameFlags game={game} page={page} runs={runs} />
      {page.line && (
        <p>
          {page.speaker && <strong>{page.speaker}: </strong>}
          {page.line}
        </p>
      )}
      <div className="story-flags">
        <span className="field-label">Sets</span> <FlagChips flags={page.sets} page={page} />
      </div>
      <div className="story-flags">
        <span className="field-label">Clears</span> <FlagChips flags={page.clears} page={page} />
      </div>
      <div className="story-flags">
        <span className="field-label">Tests</span> <FlagChips flags={page.tests} page={page} />
      </div>
      <LinkList title="Needs" links={into} graph={graph} end="from" open={open} />
      <LinkList title="Leads to" links={out} graph={graph} end="to" open={open} />
      <h3 className="section-title">
        Flow · {page.nodes} nodes, {page.stages} staging runs, {page.branches} branches
      </h3>
      <FlowList page={page} nodes={page.flow} at={marked} />
    </section>
  );
}

/** The story as pages by chapter and layer, with one page's flags, links and flow, the flags no page sets and the exits. */
export function StoryScreen() {
  const { query } = useRoute();
  const { rev } = useStore(projectsStore);
  const [graph, setGraph] = useState<StoryGraph | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [hideRemoved, setHideRemoved] = useState(false);
  useEffect(() => {
    let live = true;
    setGraph(null);
    setError(null);
    storyGraph().then(
      (g) => live && setGraph(g),
      (e) => live && setError(toCommandError(e).message),
    );
    return () => {
      live = false;
    };
  }, [rev]);
  const game = useLiveGame();
  const asked = mapAddress(query);
  const mapPlace = graph && asked ? graphPlace(graph, asked.place) : null;
  const map = asked && mapPlace !== null ? { ...asked, place: mapPlace } : null;
  const open = pageOpener(map);
  const groups = useMemo(
    () => (graph ? groupPages(graph, (p) => (!hideRemoved || !p.removed) && (mapPlace === null || p.place === mapPlace)) : []),
    [graph, hideRemoved, mapPlace],
  );
  const places = useMemo(() => (graph ? graphPlaces(graph) : []), [graph]);
  const exits = graph ? graph.exits.filter((x) => mapPlace === null || x.place === mapPlace || x.toPlace === mapPlace) : [];
  const selected = graph ? graph.pages.findIndex((p) => p.id === query.get("page")) : -1;
  const atText = query.get("at");
  const at = atText === null ? null : Number(atText);

  return (
    <main className="page story-page">
      <header className="page-header">
        <h1>Story</h1>
        {graph && places.length > 0 && (
          <label className="story-toggle">
            <span className="field-label">Map</span>
            <select
              className="input"
              aria-label="Story map"
              value={map?.place ?? ""}
              onChange={(e) => navigate(href("/p/story", e.target.value ? mapQuery({ place: e.target.value, state: null }) : undefined))}
            >
              <option value="">All places</option>
              {places.map((p) => (
                <option key={p} value={p}>
                  {p}
                </option>
              ))}
            </select>
          </label>
        )}
        <label className="story-toggle">
          <input type="checkbox" checked={hideRemoved} onChange={(e) => setHideRemoved(e.target.checked)} /> Hide removed pages
        </label>
      </header>
      {error && <ErrorAlert title="Couldn’t build the story" message={error} />}
      {!graph && !error && (
        <p className="muted story-loading" role="status">
          <Spinner /> Building the story graph from every event pack…
        </p>
      )}
      {graph && (
        <>
          <p className="muted" role="status">
            {count(graph.pages.length, "page", "pages")}, {count(graph.links.length, "link", "links")}, {count(graph.unset.length, "flag", "flags")} needed and never
            set, {count(graph.exits.length, "exit", "exits")}.
          </p>
          <StoryLiveCard game={game} pages={graph.pages} openPage={open} />
          {asked && !map && (
            <p className="error-text">
              No place “{asked.place}” in the story. Its places: {places.join(", ") || "none"}.
            </p>
          )}
          <div className={selected >= 0 ? "story-body has-detail" : "story-body"}>
            <div className="story-chapters">
              {map && <StoryMapCard graph={graph} place={map.place} state={map.state} open={open} />}
              {groups.length === 0 && <p className="muted">No event pack holds a story page.</p>}
              <ChapterCards groups={groups} graph={graph} selected={selected} state={map?.state ?? null} open={open} />
              {!map && <section className="card" aria-label="Unset flags">
                <h2 className="section-title">Needed, never set</h2>
                {graph.unset.length === 0 ? <p className="muted">Every flag a page needs is set somewhere.</p> : <p className="mono">{graph.unset.map(formatFlag).join(" ")}</p>}
              </section>}
              <section className="card" aria-label="Exits">
                <h2 className="section-title">Exits</h2>
                {exits.length === 0 ? (
                  <p className="muted">No doors found.</p>
                ) : (
                  <ul className="story-links">
                    {exits.map((x, i) => (
                      <li key={i}>
                        {x.place} (chunk {x.chunk}) → {x.toPlace ?? "another place"} (chunk {x.to}){x.flag ? ` while ${formatFlag(x.flag)}` : ""}
                      </li>
                    ))}
                  </ul>
                )}
              </section>
            </div>
            {selected >= 0 && <PageDetail graph={graph} index={selected} at={at} game={game} map={map} />}
          </div>
          {query.get("page") && selected < 0 && <p className="error-text">No story page “{query.get("page")}”.</p>}
        </>
      )}
    </main>
  );
}
