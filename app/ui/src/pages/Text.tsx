import { useEffect, useMemo, useRef, useState } from "react";
import { eventsPack } from "../ipc/commands";
import { toCommandError } from "../ipc/errors";
import { editsTextStage, editsTextState, textBoxFrame, textGlyphs } from "../ipc/text";
import type { Picture } from "../ipc/textures";
import { packLine, packShut, type PackLayout } from "../logic/eventPacks";
import { plainError, type PlainError } from "../logic/plainError";
import {
  budgetOf,
  fitOf,
  baseLayer,
  changedLines,
  layerToSend,
  lineChecks,
  listLines,
  lostLines,
  NO_SITE,
  gatePhrase,
  pageGlyphs,
  previewCaption,
  previewStyle,
  readTextDrafts,
  relocatedText,
  splitMarkup,
  textDraftKey,
  unsureLines,
  writeTextDrafts,
  type TextDrafts,
  type ListedLine,
  type ProgramRow,
  type TextReport,
  type TextSaved,
  type TextState,
} from "../logic/textPage";
import { href, navigate, useRoute } from "../router";
import { notify } from "../stores/notices";
import { projectsStore, setCurrentProject } from "../stores/projects";
import { useStore } from "../stores/store";
import { Button, ErrorAlert, ProgressBar, Spinner } from "../components/ui";
import { pictureCanvas } from "../components/pictureCanvas";
import { packIsShut, PackListWait, ShutPack, usePackList } from "./packList";
import "./Text.css";

/** Typing pauses this long before a change is priced and saved. */
const SAVE_AFTER_MS = 400;
const hex4 = (n: number) => `0x${n.toString(16).toUpperCase().padStart(4, "0")}`;

const storage = (): Storage | null => {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
};

// The pictures are the same for the whole session: the sheet once, a frame per style and speaker.
let sheetCache: Promise<Picture> | null = null;
const frameCache = new Map<string, Promise<Picture>>();
function pictures(style: number, speaker: string | null): Promise<[Picture, Picture]> {
  sheetCache ??= textGlyphs();
  const key = `${style}:${speaker ?? ""}`;
  if (!frameCache.has(key)) frameCache.set(key, textBoxFrame(style, speaker));
  const both = Promise.all([sheetCache, frameCache.get(key)!]);
  both.catch(() => {
    sheetCache = null;
    frameCache.delete(key);
  });
  return both;
}

function Preview({ markup, style, speaker, page }: { markup: string; style: number; speaker: string | null; page: number }) {
  const ref = useRef<HTMLCanvasElement>(null);
  const [error, setError] = useState<PlainError | null>(null);
  useEffect(() => {
    let live = true;
    pictures(style, speaker).then(
      ([sheet, frame]) => {
        if (!live || !ref.current) return;
        setError(null);
        const ctx = ref.current.getContext("2d")!;
        ctx.imageSmoothingEnabled = false;
        ctx.clearRect(0, 0, 320, 240);
        ctx.drawImage(pictureCanvas(frame), 0, 0);
        const glyphs = pictureCanvas(sheet);
        const lines = splitMarkup(markup).pages[page] ?? [];
        for (const g of pageGlyphs(lines, style)) ctx.drawImage(glyphs, g.sx, g.sy, g.w, 12, g.x, g.y, g.w, 12);
      },
      (e) => live && setError(plainError(toCommandError(e))),
    );
    return () => {
      live = false;
    };
  }, [markup, style, speaker, page]);
  return (
    <div className="text-preview">
      <canvas ref={ref} width={320} height={240} aria-label="Approximate in-game picture" className={error ? "is-hidden" : undefined} />
      {error ? (
        <ErrorAlert title="SYS14 (sys/2) could not be read" message="The preview needs the game's system font." details={[error.message, error.details].filter(Boolean).join(" · ")} />
      ) : (
        <p className="muted text-caption">
          {previewCaption(style)} · <span className="badge badge-muted">Approximate</span>
        </p>
      )}
    </div>
  );
}

function Budget({ report, edits }: { report: TextReport; edits: number }) {
  const b = budgetOf(report, edits);
  return (
    <div className="card text-budget" aria-label="Pack budget">
      <h3 className="section-title">Pack budget</h3>
      <p className={`text-tone-${b.capTone}`}>{b.capLine}</p>
      <ProgressBar fraction={b.capFill} thin />
      <p className={`text-tone-${b.reachTone}`}>{b.reachLine}</p>
      <ProgressBar fraction={b.reachFill} thin />
    </div>
  );
}

interface Outcome {
  tone: "success" | "info" | "danger";
  title: string;
  detail: string | null;
}

function PackText({ index, offset }: { index: number; offset: number | null }) {
  const { current, rev } = useStore(projectsStore);
  const key = textDraftKey(current?.id ?? "no-project", index);
  const [layout, setLayout] = useState<PackLayout | null>(null);
  const [state, setState] = useState<TextState | null>(null);
  const [loadError, setLoadError] = useState<PlainError | null>(null);
  // Typed lines belong to the project they were typed in: when the project
  // becomes known (or changes) the page reads that project's lines.
  const readFor = (k: string): TextDrafts => {
    const s = storage();
    return s ? readTextDrafts(s, k) : { lines: {}, over: {} };
  };
  const [draftState, setDraftState] = useState(() => {
    const kept = readFor(key);
    return { key, lines: kept.lines, over: kept.over };
  });
  // What each unsaved line was in the layer when the user typed over it (null: its retail text): the base its save
  // names. Kept with the line, so a save after a reload names what the user typed over; a line kept with no base
  // (stored before bases were) has no entry and waits for the user to choose.
  const typedOver = useRef<Record<number, string | null>>(draftState.over);
  if (draftState.key !== key) {
    const kept = readFor(key);
    typedOver.current = kept.over;
    setDraftState({ key, lines: kept.lines, over: kept.over });
  }
  const drafts = draftState.key === key ? draftState.lines : {};
  const setDrafts = (next: Record<number, string> | ((d: Record<number, string>) => Record<number, string>)) =>
    setDraftState((d) => ({ key: d.key, lines: typeof next === "function" ? next(d.lines) : next, over: typedOver.current }));
  const [dry, setDry] = useState<TextReport | null>(null);
  const [outcome, setOutcome] = useState<Outcome | null>(null);
  const [busy, setBusy] = useState(false);
  const [page, setPage] = useState(0);
  const pending = useRef<number | null>(null);
  // The saves run one after another: each measures its lines from what the one before it saved.
  const saving = useRef<Promise<void>>(Promise.resolve());
  // Lines kept from before a reload are saved once the pack is read again (those whose base is known).
  const resumed = useRef(false);

  useEffect(() => {
    let live = true;
    setLoadError(null);
    Promise.all([eventsPack(index), editsTextState(index)]).then(
      ([l, s]) => {
        if (!live) return;
        setLayout(l);
        setState(s);
      },
      (e) => live && setLoadError(plainError(toCommandError(e))),
    );
    return () => {
      live = false;
    };
  }, [index, rev]);

  // Every keystroke is kept at once; the page survives a reload or a closed window.
  useEffect(() => {
    const s = storage();
    if (s) writeTextDrafts(s, draftState.key, { lines: draftState.lines, over: typedOver.current });
  }, [draftState]);

  const programs = (layout as (PackLayout & { programs?: ProgramRow[] }) | null)?.programs ?? [];
  const listed: ListedLine[] = useMemo(
    () => (layout && state ? listLines(layout.actors, programs, layout.pool, state.lines) : []),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [layout, state],
  );
  const changed = useMemo(() => new Map((state?.lines ?? []).map((c) => [c.off, c.markup])), [state]);
  const line = listed.find((l) => l.off === offset) ?? null;
  const savedText = line ? (changed.get(line.off) ?? line.retail) : "";
  const text = line ? (drafts[line.off] ?? savedText) : "";
  const report = dry ?? state?.report ?? null;

  const save = (typed: Record<number, string>, without: number | null) => {
    const run = saving.current.then(() => saveNow(typed, without));
    saving.current = run;
    return run;
  };
  const saveNow = async (typedAll: Record<number, string>, without: number | null) => {
    // A line kept with no base known is not sent until the user chooses to save it over what the project holds.
    const typed = Object.fromEntries(Object.entries(typedAll).filter(([off]) => Number(off) in typedOver.current));
    setBusy(true);
    setOutcome(null);
    try {
      // The layer as the page read it, with the user's lines over it, measured from
      // what each line was when the user typed over it: the editor writes only the
      // lines changed against that, and keeps what others saved meanwhile.
      const read = state?.lines ?? [];
      const over = Object.fromEntries(Object.entries(typedOver.current).filter(([off]) => typed[Number(off)] !== undefined || Number(off) === without));
      const base = baseLayer(read, over);
      const send = layerToSend(read, typed);
      if (without !== null) delete send[String(without)];
      const priced = await editsTextStage(index, send, true, base);
      setDry(priced.report);
      let staged: TextSaved;
      try {
        staged = await editsTextStage(index, send, false, base);
      } catch (e) {
        const err = toCommandError(e);
        if (err.code === "NO_PROJECT") {
          setOutcome({ tone: "info", title: "Open or create a project to save edits.", detail: "The checks and the budget below come from a dry run; your text is kept on this computer." });
          return;
        }
        throw e;
      }
      const retail = new Map(listed.map((l) => [l.off, l.retail]));
      // Only the lines this save changed can have been lost: the others are as the project holds them.
      const mine = changedLines(send, base).filter((off) => off !== without && send[String(off)] !== undefined);
      const lost = lostLines(Object.fromEntries(mine.map((off) => [String(off), send[String(off)]])), staged.lines, retail);
      const now = new Map(staged.lines.map((c) => [c.off, c.markup]));
      setState(staged);
      setDry(null);
      if (staged.project) setCurrentProject(staged.project);
      setDrafts((d) => {
        const next = { ...d };
        // A line saved, or typed back to its base (the project's text stays), is done; one typed on since waits, measured from what the project now holds.
        for (const [off, markup] of Object.entries(typed)) if (next[Number(off)] === markup && !lost.includes(Number(off))) delete next[Number(off)];
        if (without !== null) delete next[without];
        for (const off of Object.keys(typedOver.current).map(Number)) {
          if (next[off] === undefined) delete typedOver.current[off];
          else if (mine.includes(off) && !lost.includes(off)) typedOver.current[off] = now.get(off) ?? null;
        }
        return next;
      });
      if (staged.clashes.length > 0) {
        notify({
          tone: "info",
          title: "Your text is kept over an agent's",
          body: `An agent changed npc/${index} at ${staged.clashes.map(hex4).join(", ")} while your edit waited to save; your text is saved over it.`,
          duration: 12000,
        });
      }
      if (lost.length > 0) {
        notify({ tone: "danger", title: "Some lines didn’t save as sent", detail: `npc/${index} at ${lost.map(hex4).join(", ")}: your text is kept on this page.` });
      }
      const target = without ?? offset;
      const moved = target === null ? null : relocatedText(staged.report, target);
      setOutcome({ tone: "success", title: without !== null ? "Retail text restored" : moved ? `${moved}.` : "Saved in place.", detail: `npc/${index}` });
    } catch (e) {
      const err = plainError(toCommandError(e));
      setOutcome({ tone: "danger", title: err.message, detail: err.details });
    } finally {
      setBusy(false);
    }
  };

  const onType = (value: string) => {
    if (!line) return;
    if (drafts[line.off] === undefined) typedOver.current[line.off] = changed.get(line.off) ?? null;
    const next = { ...drafts, [line.off]: value };
    setDrafts(next);
    if (pending.current !== null) window.clearTimeout(pending.current);
    pending.current = window.setTimeout(() => {
      pending.current = null;
      void save(next, null);
    }, SAVE_AFTER_MS);
  };
  useEffect(() => () => {
    if (pending.current !== null) window.clearTimeout(pending.current);
  }, []);

  const unsure = unsureLines({ lines: drafts, over: typedOver.current });
  // Once the pack is read after a reload (or a return to the page): a line kept with no base that reads as the
  // line now does is no edit and goes; the lines whose base is known are saved, measured from that base.
  useEffect(() => {
    if (!layout || !state || resumed.current) return;
    resumed.current = true;
    const now = (off: number) => changed.get(off) ?? listed.find((l) => l.off === off)?.retail;
    const same = unsure.filter((off) => drafts[off] === now(off));
    if (same.length > 0) setDrafts((d) => Object.fromEntries(Object.entries(d).filter(([off]) => !same.includes(Number(off)))));
    if (Object.keys(drafts).some((off) => Number(off) in typedOver.current)) void save(drafts, null);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [layout, state]);
  /** The user's choice for a line kept with no base: their text saved over what the project holds, or dropped. */
  const settleKept = (off: number, mine: boolean) => {
    if (mine) {
      typedOver.current[off] = changed.get(off) ?? null;
      void save(drafts, null);
    } else setDrafts((d) => Object.fromEntries(Object.entries(d).filter(([o]) => Number(o) !== off)));
  };

  if (loadError) return <ErrorAlert title={`Couldn’t read npc/${index}`} message={loadError.message} details={loadError.details} />;
  if (!layout || !state)
    return (
      <p className="muted text-loading" role="status">
        <Spinner /> Reading npc/{index}…
      </p>
    );

  const pick = (off: number) => {
    setPage(0);
    setOutcome(null);
    navigate(href("/p/text", { pack: String(index), offset: String(off) }), { replace: true });
  };
  const model = splitMarkup(text);
  const fit = fitOf(text);
  const checks = line ? lineChecks(text, line.retailLen, line.sites.length, dry ?? (drafts[line.off] === undefined ? state.report : null), line.off) : [];
  const style = line ? previewStyle(text, listed, line.off) : 0;
  const restoreOff = !line ? "Pick a line first." : !changed.has(line.off) && drafts[line.off] === undefined ? "The line has its retail text." : busy ? "Saving…" : null;
  const edits = Object.keys(layerToSend(state.lines, drafts)).length;

  return (
    <div className="text-body">
      <nav className="card text-lines" aria-label="Lines">
        <ul>
          {listed.map((l) => (
            <li key={l.off}>
              <button type="button" className={`text-line${l.off === offset ? " is-selected" : ""}`} aria-current={l.off === offset ? "true" : undefined} onClick={() => pick(l.off)}>
                <span className="mono muted">{hex4(l.off)}</span> <span className="text-speaker">{l.sites.length === 0 ? "no site" : (l.speaker ?? l.kind)}</span>
                {(changed.has(l.off) || drafts[l.off] !== undefined) && <span className="badge">{drafts[l.off] === undefined ? "edited" : unsure.includes(l.off) ? "unsaved · check" : "unsaved"}</span>}
                <div className="text-line-text">{drafts[l.off] ?? changed.get(l.off) ?? l.retail}</div>
              </button>
            </li>
          ))}
        </ul>
        {listed.length === 0 && <p className="muted">No program of this pack shows text.</p>}
      </nav>
      <section className="text-editor" aria-label="Line">
        {!line ? (
          <p className="muted">Pick a line to edit it.</p>
        ) : (
          <>
            <div className="card">
              <div className="card-head">
                <h2 className="mono">
                  npc/{index} · D+{hex4(line.off)}
                </h2>
                <span className="muted">{line.speaker ? `Speaker: ${line.speaker}` : "No speaker"}</span>
              </div>
              {line.sites.length === 0 ? (
                <p className="muted">{NO_SITE}</p>
              ) : (
                <>
                  <p className="muted">
                    Shown by {line.sites.length === 1 ? "one statement" : `${line.sites.length} statements`}:
                  </p>
                  <ul className="muted text-gates" aria-label="When each statement runs">
                    {line.sites.map((at, i) => (
                      <li key={at}>
                        <span className="mono">{hex4(at)}</span> {gatePhrase(line.gates[i] ?? []) === null ? "always runs" : `runs when ${gatePhrase(line.gates[i])}`}
                      </li>
                    ))}
                  </ul>
                </>
              )}
              <label className="text-label" htmlFor="text-markup">
                Markup
              </label>
              <textarea id="text-markup" className="mono text-markup" value={text} spellCheck={false} rows={4} onChange={(e) => onType(e.target.value)} />
              <div className="text-actions">
                <span className={`text-tone-${fit.tone}`}>
                  Widest line {fit.width}/24 · {fit.lines} line{fit.lines === 1 ? "" : "s"} on a page
                </span>
                {busy && (
                  <span className="muted" role="status">
                    <Spinner /> Saving…
                  </span>
                )}
                <Button onClick={() => void save(Object.fromEntries(Object.entries(drafts).filter(([k]) => Number(k) !== line.off)), line.off)} disabled={restoreOff !== null} title={restoreOff ?? "Put this line back to its retail text"}>
                  Put back retail text
                </Button>
              </div>
              {unsure.includes(line.off) && (
                <div className="text-outcome text-tone-warning text-kept" role="group" aria-label="Kept text">
                  <strong>This text was kept from an earlier session and isn’t saved.</strong>
                  <div className="muted text-details">The line may have changed since you typed it. The project holds: {savedText === "" ? "an empty line" : `“${savedText}”`}</div>
                  <div className="text-actions">
                    <Button onClick={() => settleKept(line.off, true)} disabled={busy} title={busy ? "Saving…" : "Save the text above in place of the project’s"}>
                      Save my text over it
                    </Button>
                    <Button onClick={() => settleKept(line.off, false)} disabled={busy} title={busy ? "Saving…" : "Drop the kept text; the line shows the project’s"}>
                      Keep the project’s text
                    </Button>
                  </div>
                </div>
              )}
              {outcome && (
                <div className={`text-outcome text-tone-${outcome.tone === "info" ? "warning" : outcome.tone}`} role="status">
                  <strong>{outcome.title}</strong>
                  {outcome.detail && <div className="muted text-details">{outcome.detail}</div>}
                </div>
              )}
              <ul className="text-checks" aria-label="Checks">
                {checks.map((c, i) => (
                  <li key={i} className={`text-tone-${c.tone}`}>
                    {c.text}
                  </li>
                ))}
              </ul>
            </div>
            <div className="card">
              <div className="card-head">
                <h3 className="section-title">Preview</h3>
                <div className="text-pages" role="group" aria-label="Pages">
                  {model.pages.map((_, i) => (
                    <Button key={i} onClick={() => setPage(i)} disabled={i === page} title={i === page ? "This page is shown." : `Show page ${i + 1}`}>
                      Page {i + 1}
                    </Button>
                  ))}
                </div>
              </div>
              <Preview markup={text} style={style} speaker={line.speaker} page={Math.min(page, model.pages.length - 1)} />
            </div>
          </>
        )}
        {report && <Budget report={report} edits={edits} />}
      </section>
    </div>
  );
}

/** A pack's dialogue lines: rewritten in markup, previewed in the game's font and box, checked, priced and saved. */
export function TextPage() {
  const { query } = useRoute();
  const { packs, error } = usePackList();
  const packText = query.get("pack");
  const selected = packText === null ? null : Number(packText);
  // `offset` from the pages' own links, `line` from the agents' links: both name a line's offset.
  const offText = query.get("offset") ?? query.get("line");
  const offset = offText === null ? null : Number(offText);

  return (
    <main className="page text-page">
      <header className="page-header">
        <h1>Text</h1>
      </header>
      <PackListWait packs={packs} error={error} />
      {packs && (
        <div className="text-columns">
          <nav className="card text-packs" aria-label="Packs">
            <ul>
              {packs.map((p) => (
                <li key={p.index}>
                  <button type="button" className={`text-pack${p.index === selected ? " is-selected" : ""}`} aria-current={p.index === selected ? "page" : undefined} disabled={packShut(p) !== null} title={packShut(p) ?? undefined} onClick={() => navigate(href("/p/text", { pack: String(p.index) }))}>
                    <span className="mono">{p.id}</span>
                    {p.staged && <span className="badge">staged</span>}
                    <div className="muted text-pack-line">{packLine(p)}</div>
                  </button>
                </li>
              ))}
            </ul>
            {packs.length === 0 && <p className="muted">The disc holds no event packs.</p>}
          </nav>
          {packIsShut(packs, selected) ? (
            <ShutPack packs={packs} selected={selected} />
          ) : selected !== null && Number.isInteger(selected) ? <PackText key={selected} index={selected} offset={offset !== null && Number.isInteger(offset) ? offset : null} /> : <p className="muted">Pick a pack to see its lines.</p>}
        </div>
      )}
    </main>
  );
}
