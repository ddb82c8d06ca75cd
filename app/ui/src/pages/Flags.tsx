import { useEffect, useMemo, useState, type FormEvent } from "react";
import { flagsIndex, projectCatalogue, projectCatalogueBase, projectCatalogueSet } from "../ipc/commands";
import { countOf } from "../logic/eventPacks";
import { toCommandError } from "../ipc/errors";
import {
  BANDS,
  bandOf,
  copyCsv,
  copyJson,
  copyMarkdown,
  flagCategory,
  flagRows,
  flagSites,
  formatFlag,
  parseFlagKey,
  wipeTotals,
  type Catalogue,
  type FlagIndex,
  type FlagRow,
  loadMeanings,
} from "../logic/flagList";
import { href, navigate, useRoute } from "../router";
import { copyText } from "../stores/clipboard";
import { projectsStore } from "../stores/projects";
import { useStore } from "../stores/store";
import { Button, ErrorAlert, Spinner } from "../components/ui";
import { flagUseKey } from "../logic/storyUses";
import { BackToStory, StoryUsesPanel } from "./StoryUses";
import "./Build.css";
import "./Flags.css";

type Loaded<T> = { value: T | null; error: string | null };

function useLoad<T>(load: () => Promise<T>, deps: unknown[]): [Loaded<T>, (value: T) => void] {
  const [state, setState] = useState<Loaded<T>>({ value: null, error: null });
  useEffect(() => {
    let live = true;
    setState({ value: null, error: null });
    load().then(
      (value) => live && setState({ value, error: null }),
      (e) => live && setState({ value: null, error: toCommandError(e).message }),
    );
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, deps);
  return [state, (value) => setState({ value, error: null })];
}

function NameForm({ row, flagKey, onSaved }: { row: FlagRow | null; flagKey: string; onSaved: (c: Catalogue) => void }) {
  const [name, setName] = useState(row?.project ? row.name : "");
  const [summary, setSummary] = useState(row?.project ? row.summary : "");
  const [detail, setDetail] = useState(row?.project ? row.detail : "");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const run = async (entry: { name: string; summary: string; detail: string } | null) => {
    setBusy(true);
    setError(null);
    try {
      onSaved(await projectCatalogueSet(flagKey, entry));
    } catch (e) {
      setError(toCommandError(e).message);
    } finally {
      setBusy(false);
    }
  };
  const submit = (e: FormEvent) => {
    e.preventDefault();
    void run({ name, summary: summary.trim(), detail: detail.trim() });
  };
  return (
    <form className="flag-name-form" onSubmit={submit} aria-label="Project name">
      <h3 className="section-title">Project name</h3>
      <label className="field-label" htmlFor="flag-name">Name</label>
      <input id="flag-name" className="input mono" value={name} spellCheck={false} onChange={(e) => setName(e.target.value)} />
      <label className="field-label" htmlFor="flag-summary">Summary</label>
      <input id="flag-summary" className="input" value={summary} onChange={(e) => setSummary(e.target.value)} />
      <label className="field-label" htmlFor="flag-detail">Detail</label>
      <textarea id="flag-detail" className="input" rows={3} value={detail} onChange={(e) => setDetail(e.target.value)} />
      {error && (
        <p className="error-text" role="alert">
          {error}
        </p>
      )}
      <div className="flag-actions">
        <Button variant="primary" type="submit" disabled={busy || name === ""} title={name === "" ? "Type a name first." : undefined}>
          Save name
        </Button>
        <Button disabled={busy || !row?.project} title={row?.project ? undefined : "The project has no name for this flag."} onClick={() => void run(null)}>
          Drop project name
        </Button>
      </div>
    </form>
  );
}

function FlagDetail({ flagKey, row, index, hasProject, onSaved }: { flagKey: string; row: FlagRow | null; index: FlagIndex | null; hasProject: boolean; onSaved: (c: Catalogue) => void }) {
  const parsed = parseFlagKey(flagKey);
  const flag = parsed?.flag ?? -1;
  const sites = index && parsed ? flagSites(index, flag, parsed.pack) : [];
  const cat = index ? flagCategory(index, flag) : null;
  return (
    <section className="card flag-detail" aria-label="Flag">
      <div className="card-head">
        <h2 className="mono flag-key">{flagKey}</h2>
        <span className="badge">{bandOf(flag)?.label ?? "Out of range"}</span>
        {cat?.category === "uncatalogued" && <span className="badge badge-muted">{cat.referenced ? "uncatalogued" : "unused"}</span>}
        <span className="spacer" />
        <Button onClick={() => navigate(href("/p/flags"))}>Close</Button>
      </div>
      {row ? (
        <>
          <div className="mono">{row.name}</div>
          <p>{row.summary}</p>
          {row.detail && <p className="muted">{row.detail}</p>}
          <p className="muted">{row.project ? "Named in this project." : "Built-in meaning."}</p>
        </>
      ) : (
        <p className="muted">No name yet.</p>
      )}
      {index?.hints[String(flag)] && <p className="flag-hint">{index.hints[String(flag)]}</p>}
      {index?.known[String(flag)] && <p className="flag-hint">{index.known[String(flag)]}</p>}
      <h3 className="section-title">Sites</h3>
      {!index ? (
        <p className="muted">The flag index is not loaded.</p>
      ) : sites.length === 0 ? (
        <p className="muted">No script, chest, placement, walk or trigger uses this flag.</p>
      ) : (
        <ul className="flag-sites">
          {sites.map((s, i) => (
            <li key={i}>
              <span className="badge mono">{s.label}</span> <span className="mono">npc/{s.pack}</span> {s.actor ?? "trigger"}
              {s.context && <div className="muted flag-context">“{s.context}”</div>}
            </li>
          ))}
        </ul>
      )}
      {parsed && <StoryUsesPanel useKey={(g) => flagUseKey(g, parsed.flag, parsed.pack)} />}
      {hasProject ? <NameForm key={flagKey + (row?.project ? row.name : "")} row={row} flagKey={flagKey} onSaved={onSaved} /> : <p className="muted">Open a project to name flags.</p>}
    </section>
  );
}

/** The list's base: every built-in meaning, or only the flags the engine itself reacts to. */
function BaseChoice({ catalogue, hasProject, onSaved }: { catalogue: Catalogue; hasProject: boolean; onSaved: (c: Catalogue) => void }) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const why = !hasProject ? "Open a project to choose the base list." : busy ? "Saving the base list…" : undefined;
  const choose = async (base: Catalogue["base"]) => {
    setBusy(true);
    setError(null);
    try {
      onSaved(await projectCatalogueBase(base));
    } catch (e) {
      setError(toCommandError(e).message);
    } finally {
      setBusy(false);
    }
  };
  return (
    <>
      <label className="field-label" htmlFor="flags-base">
        Base list
      </label>
      <select id="flags-base" className="input flags-base" value={catalogue.base} disabled={!!why} title={why} onChange={(e) => void choose(e.target.value as Catalogue["base"])}>
        <option value="retail">Every built-in meaning</option>
        <option value="empty">Only flags the engine reacts to</option>
      </select>
      {error && (
        <span className="error-text" role="alert">
          {error}
        </span>
      )}
    </>
  );
}

/** Every event flag by band: shipped and project names, the flag index's sites and hints, and copies of the list. */
export function FlagsPage() {
  const { query } = useRoute();
  const { current, rev } = useStore(projectsStore);
  const [band, setBand] = useState<string>("all");
  const [filter, setFilter] = useState("");
  const [catalogue, setCatalogue] = useLoad(projectCatalogue, [rev]);
  const [index] = useLoad(flagsIndex, [rev]);
  const [meaningsLoad] = useLoad(loadMeanings, []);
  const meanings = meaningsLoad.value;
  const selected = query.get("flag");

  const flagCount = index.value?.cats.length || 512;
  const rows = useMemo(() => {
    if (!catalogue.value || !meanings) return [];
    const needle = filter.trim().toLowerCase();
    return flagRows(meanings, catalogue.value, flagCount).filter((r) => {
      if (band !== "all" && bandOf(r.flag)?.id !== band) return false;
      return !needle || `${r.key} ${r.name} ${r.summary} ${r.area}`.toLowerCase().includes(needle);
    });
  }, [catalogue.value, meanings, flagCount, band, filter]);
  const wipes = index.value ? wipeTotals(index.value) : null;
  const selectedRow = rows.find((r) => r.key === selected) ?? (catalogue.value && meanings && selected ? (flagRows(meanings, catalogue.value, flagCount).find((r) => r.key === selected) ?? null) : null);
  const noRows = rows.length === 0 ? "No flags to copy." : undefined;

  return (
    <main className="page flags-page">
      <header className="page-header">
        <h1>Flags</h1>
        <BackToStory story={query.get("story")} />
        <div className="tabs" role="tablist" aria-label="Band">
          {[{ id: "all", label: "All" }, ...BANDS].map((b) => (
            <button key={b.id} type="button" role="tab" aria-selected={band === b.id} className="tab" onClick={() => setBand(b.id)}>
              {b.label}
            </button>
          ))}
        </div>
      </header>
      <div className="flags-toolbar">
        <input className="input" type="search" placeholder="Filter by key, name, meaning or area" aria-label="Filter" value={filter} onChange={(e) => setFilter(e.target.value)} />
        <Button disabled={!!noRows} title={noRows} onClick={() => void copyText(copyJson(rows), "Copied as JSON", `${rows.length} flags`)}>
          Copy as JSON
        </Button>
        <Button disabled={!!noRows} title={noRows} onClick={() => void copyText(copyCsv(rows), "Copied as CSV", `${rows.length} flags`)}>
          Copy as CSV
        </Button>
        <Button disabled={!!noRows} title={noRows} onClick={() => void copyText(copyMarkdown(rows, meanings?.updated ?? ""), "Copied as Markdown", `${rows.length} flags`)}>
          Copy as Markdown
        </Button>
      </div>
      <p className="muted flags-status" role="status">
        {index.value ? (
          `${countOf(index.value.packs.length, "pack")} indexed; scratch wipes: ${wipes?.[0]} in scripts, ${wipes?.[1]} in triggers.`
        ) : index.error ? (
          `No flag index: ${index.error}`
        ) : (
          <>
            <Spinner /> Reading the flag index…
          </>
        )}
      </p>
      {catalogue.value && (
        <div className="flags-base-row">
          <BaseChoice catalogue={catalogue.value} hasProject={current !== null} onSaved={setCatalogue} />
        </div>
      )}
      {catalogue.error && <ErrorAlert title="Couldn’t read the flag catalogue" message={catalogue.error} />}
      <div className={selected ? "flags-body has-detail" : "flags-body"}>
        <div className="card flags-list">
          <table className="files-table flags-table">
            <thead>
              <tr>
                <th className="col-flag">Flag</th>
                <th className="col-pack">Pack</th>
                <th>Name</th>
                <th>Meaning</th>
                <th className="col-area">Area</th>
                <th className="col-sites">Sites</th>
              </tr>
            </thead>
            <tbody>
              {rows.map((r) => (
                <tr key={r.key} className={r.key === selected ? "is-selected" : undefined} onClick={() => navigate(href("/p/flags", { flag: r.key }))}>
                  <td className="mono">{formatFlag(r.flag)}</td>
                  <td className="mono">{r.pack === null ? "" : `npc/${r.pack}`}</td>
                  <td className="mono" title={r.name}>
                    {r.name}
                    {r.project && <span className="badge flag-project">project</span>}
                  </td>
                  <td title={r.summary}>{r.summary}</td>
                  <td className="col-area" title={r.area}>{r.area}</td>
                  <td className="col-sites">{index.value ? flagSites(index.value, r.flag, r.pack).length || "" : ""}</td>
                </tr>
              ))}
            </tbody>
          </table>
          {catalogue.value && rows.length === 0 && <p className="muted">No flags match.</p>}
        </div>
        {selected && (
          <FlagDetail flagKey={selected} row={selectedRow} index={index.value} hasProject={current !== null} onSaved={setCatalogue} />
        )}
      </div>
    </main>
  );
}
