import { plainError, plainText } from "../logic/plainError";
import { useEffect, useRef, useState, type DragEvent, type FormEvent } from "react";
import type { PatchApplied, PatchInspect, PatchSource } from "../ipc/buildTypes";
import { Channel } from "../ipc/channel";
import { discSummary, patchApply, patchInspect, patchSource } from "../ipc/commands";
import { toCommandError } from "../ipc/errors";
import { isDialogUnavailable, shell } from "../ipc/shell";
import type { DiscSummary, DownloadEvent } from "../ipc/types";
import { buildProgressReduce, NO_PROGRESS, type BuildProgress } from "../logic/buildProgress";
import { droppedPath } from "../logic/paths";
import {
  applyRefusal,
  appliedText,
  baseLine,
  fitText,
  isPatchFile,
  outputNameOf,
  PATCH_EXTENSIONS,
  patchRows,
  proposedOutput,
  sourceLine,
} from "../logic/patcher";
import { href, navigate, useRoute } from "../router";
import { PathPrompt } from "../components/PathPrompt";
import { Button, ErrorAlert, Spinner } from "../components/ui";
import { BuildPanel, ProgressCard } from "./Build";
import "./Build.css";

type Failure = { title: string; message: string; details?: string | null };

/** The "Apply a patch" mode: load a BPS, see what it needs and what it fits, write the patched image. */
function ApplyPatch() {
  const [disc, setDisc] = useState<DiscSummary | null>(null);
  const [patch, setPatch] = useState<PatchInspect | null>(null);
  const [source, setSource] = useState<PatchSource | null>(null);
  const [sourceError, setSourceError] = useState<string | null>(null);
  const [outName, setOutName] = useState("");
  const [failure, setFailure] = useState<Failure | null>(null);
  const [applied, setApplied] = useState<{ title: string; detail: string } | null>(null);
  const [busy, setBusy] = useState<"inspect" | "apply" | null>(null);
  const [typing, setTyping] = useState<"patch" | "out" | null>(null);
  const [outPath, setOutPath] = useState("");
  // The apply's steps as its channel reports them (at most about 20 values a second).
  const [progress, setProgress] = useState<BuildProgress>(NO_PROGRESS);
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);
  // The progress and then the result are brought into view as they appear.
  const progressView = useRef<HTMLDivElement>(null);
  const showing = progress.steps.length > 0;
  useEffect(() => {
    if (showing) progressView.current?.scrollIntoView({ block: "nearest" });
  }, [showing, applied]);

  useEffect(() => {
    discSummary().then(setDisc, () => {});
  }, []);

  const load = async (path: string) => {
    setTyping(null);
    setFailure(null);
    setApplied(null);
    setBusy("inspect");
    // A new pick replaces the loaded patch, refused or not: Apply never acts on the one before.
    setPatch(null);
    setSource(null);
    setSourceError(null);
    setOutName("");
    try {
      const p = await patchInspect(path);
      setPatch(p);
      setOutName(outputNameOf(p.fileName));
      patchSource(p.info.sourceSize, p.info.sourceCrc32).then(setSource, (e) => setSourceError(plainText(e)));
    } catch (e) {
      setFailure({ title: "Can’t use that patch", ...plainError(toCommandError(e)) });
    } finally {
      setBusy(null);
    }
  };

  const choose = async () => {
    try {
      const picked = await shell.dialogOpen({
        title: "Choose a patch",
        multiple: false,
        directory: false,
        filters: [{ name: "Patch", extensions: [...PATCH_EXTENSIONS] }],
      });
      const path = Array.isArray(picked) ? picked[0] : picked;
      if (path) await load(path);
    } catch (error) {
      const e = toCommandError(error);
      if (isDialogUnavailable(e)) setTyping("patch");
      else setFailure({ title: "Can’t use that patch", ...plainError(e) });
    }
  };

  const apply = async (out: string) => {
    if (!patch) return;
    setTyping(null);
    setFailure(null);
    setApplied(null);
    setBusy("apply");
    setProgress(NO_PROGRESS);
    const channel = new Channel<DownloadEvent>((e) => alive.current && setProgress((p) => buildProgressReduce(p, e)));
    try {
      const result: PatchApplied = await patchApply(patch.path, out, channel);
      setApplied(appliedText(patch.fileName, result));
    } catch (e) {
      setProgress(NO_PROGRESS);
      setFailure({ title: "The patch wasn’t applied", ...plainError(toCommandError(e)) });
    } finally {
      setBusy(null);
    }
  };

  const startApply = async () => {
    const proposed = proposedOutput(outName, source?.path ?? null, disc?.path ?? null);
    try {
      const out = await shell.dialogSave(proposed, "Save patched image");
      if (out) await apply(out);
    } catch (error) {
      const e = toCommandError(error);
      if (isDialogUnavailable(e)) {
        setOutPath(proposed);
        setTyping("out");
      } else setFailure({ title: "The patch wasn’t applied", ...plainError(e) });
    }
  };

  const onDrop = (e: DragEvent) => {
    e.preventDefault();
    const path = droppedPath(e.dataTransfer);
    if (path && isPatchFile(path)) void load(path);
    else if (path) setFailure({ title: "Can’t use that patch", message: "Drop a .bps, .ppf, .xdelta or .vcdiff file." });
  };

  const submitOut = (e: FormEvent) => {
    e.preventDefault();
    if (outPath.trim()) void apply(outPath.trim());
  };

  const baseTag = disc?.base?.tag ?? null;
  const base = baseLine(baseTag, source?.role ?? null, patch !== null);
  const refusal = patch ? applyRefusal(source, sourceError, patch.info, baseTag !== null) : null;

  return (
    <div className="patcher-apply">
      <section className="card dropzone patch-drop" onDragOver={(e) => e.preventDefault()} onDrop={onDrop} aria-label="Patch">
        <p>Drop a BPS patch here, or</p>
        <Button variant="primary" onClick={choose} disabled={busy !== null}>
          Choose patch…
        </Button>
        {busy === "inspect" && <Spinner />}
        {typing === "patch" && (
          <PathPrompt label="Type the path of a patch" submitLabel="Load" onSubmit={(p) => void load(p)} onCancel={() => setTyping(null)} />
        )}
      </section>

      {failure && <ErrorAlert title={failure.title} message={failure.message} details={failure.details ?? null} />}

      {patch && (
        <section className="card patch-card" aria-label="Patch file">
          <div className="card-head">
            <h2 className="patch-name mono">{patch.fileName}</h2>
            <span className="badge">{patch.format}</span>
          </div>
          <dl className="facts">
            {patchRows(patch.info).map((r) => (
              <div key={r.label} className={r.label === "Size" && !patch.info.patchOk ? "fact fact-bad" : "fact"}>
                <dt>{r.label}</dt>
                <dd className={r.label === "Notes" ? "" : "mono"}>{r.value}</dd>
              </div>
            ))}
          </dl>
        </section>
      )}

      {(patch || base) && (
        <section className="card source-card" aria-label="Source image">
          <h2 className="section-title">Source image</h2>
          {sourceError && <p className="unavailable">{sourceError}</p>}
          {source ? (
            <>
              <div className="mono">{source.fileName}</div>
              <div className="mono muted">{sourceLine(source)}</div>
              <div className={`fit fit-${source.fit}`}>{fitText(source.fit, source.crc32, baseTag !== null)}</div>
            </>
          ) : (
            !sourceError && disc && <div className="mono">{disc.fileName}</div>
          )}
          {base && <div className="muted">{base}</div>}
        </section>
      )}

      {patch && (
        <section className="card" aria-label="Output">
          <div className="build-actions">
            <span title={refusal ?? undefined}>
              <Button variant="primary" onClick={startApply} disabled={busy !== null || refusal !== null}>
                {busy === "apply" ? "Applying…" : "Apply patch"}
              </Button>
            </span>
          </div>
          {refusal && source?.fit === "wrong" && (
            <p className="error-text" role="alert">
              {refusal}
            </p>
          )}
          {typing === "out" && (
            <form className="path-prompt" onSubmit={submitOut}>
              <label className="field-label" htmlFor="patch-out-path">
                Save patched image as
              </label>
              <div className="path-prompt-row">
                <input id="patch-out-path" className="input mono" autoFocus value={outPath} spellCheck={false} onChange={(e) => setOutPath(e.target.value)} />
                <Button variant="primary" type="submit" disabled={!outPath.trim()}>
                  Save
                </Button>
                <Button variant="ghost" onClick={() => setTyping(null)}>
                  Cancel
                </Button>
              </div>
            </form>
          )}
          <div ref={progressView}>
            {showing && progress.outcome?.kind !== "failed" && <ProgressCard progress={progress} />}
            {applied && (
              <div className="build-done" role="status">
                <strong>{applied.title}</strong>
                <div className="mono muted">{applied.detail}</div>
              </div>
            )}
          </div>
        </section>
      )}
    </div>
  );
}

/** `/p/patcher`: "Build from project" and "Apply a patch". */
export function PatcherPage() {
  const { query } = useRoute();
  const mode = query.get("mode") === "apply" ? "apply" : "build";
  return (
    <main className="page build-page">
      <header className="page-header">
        <nav className="crumbs">
          <button type="button" className="crumb" onClick={() => navigate("/p/overview")}>
            Disc
          </button>
          <span className="crumb-sep">›</span>
          <span>Patcher</span>
        </nav>
        <div className="tabs" role="tablist">
          <button type="button" role="tab" aria-selected={mode === "build"} className="tab" onClick={() => navigate(href("/p/patcher"), { replace: true })}>
            Build from project
          </button>
          <button
            type="button"
            role="tab"
            aria-selected={mode === "apply"}
            className="tab"
            onClick={() => navigate(href("/p/patcher", { mode: "apply" }), { replace: true })}
          >
            Apply a patch
          </button>
        </div>
      </header>
      {mode === "build" ? <BuildPanel /> : <ApplyPatch />}
    </main>
  );
}
