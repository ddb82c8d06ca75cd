import { useEffect, useRef, useState } from "react";
import { editsScriptCheck, editsScriptCheckTree, editsScriptSource, editsScriptStage, editsScriptStageTree } from "../ipc/commands";
import { toCommandError } from "../ipc/errors";
import { plainError } from "../logic/plainError";
import { countOf, type PackText } from "../logic/eventPacks";
import { treeStageBlock, treeText, type TreeNode } from "../logic/scriptTree";
import { dOffset, findingLine, firstError, type ScriptCheck } from "../logic/scriptCheck";
import { checkLine, draftKey, lineStart, planLine, readDraft, revertBlock, revertedTitle, revertLabel, stageBlock, startText, writeDraft, type ScriptSource } from "../logic/scriptEdit";
import { projectsStore, setCurrentProject } from "../stores/projects";
import { notify } from "../stores/notices";
import { useStore } from "../stores/store";
import { Button, ErrorAlert, Spinner } from "../components/ui";
import { ScriptTree } from "./EventsTree";

/** Typing pauses this long before the program is checked. */
const CHECK_AFTER_MS = 250;

export const storage = (): Storage | null => {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
};

/** Runs a check once the typing has paused; the returned clean-up cancels it and drops a late answer. */
function checkAfterPause(run: () => Promise<ScriptCheck>, done: (c: ScriptCheck) => void, failed: (message: string) => void): () => void {
  let live = true;
  const timer = setTimeout(() => {
    run().then(
      (c) => live && done(c),
      (e) => live && failed(plainError(toCommandError(e)).message),
    );
  }, CHECK_AFTER_MS);
  return () => {
    live = false;
    clearTimeout(timer);
  };
}

/** A kept tree, or null when the kept text is not one. */
function keptTree(text: string): TreeNode[] | null {
  try {
    const t = JSON.parse(text) as unknown;
    return Array.isArray(t) ? (t as TreeNode[]) : null;
  } catch {
    return null;
  }
}

/** One actor's program as source text or as a tree: text checked while typed, either staged into the project, or the retail program put back. */
export function ScriptEditor({ index, slot, pool, storyHref }: { index: number; slot: number; pool: PackText[]; storyHref: string }) {
  const { current, rev } = useStore(projectsStore);
  const key = draftKey(current?.id ?? "no-project", index, slot);
  const treeKey = `${key}:tree`;
  const [mode, setMode] = useState<"text" | "tree">("text");
  const [tree, setTree] = useState<TreeNode[]>([]);
  const [treeBase, setTreeBase] = useState("");
  const [fieldErrors, setFieldErrors] = useState<Record<string, string>>({});
  const [generation, setGeneration] = useState(0);
  const [treeError, setTreeError] = useState<{ message: string; code: string } | null>(null);
  const [source, setSource] = useState<ScriptSource | null>(null);
  const [loadError, setLoadError] = useState<{ code: string; message: string } | null>(null);
  const [text, setText] = useState("");
  const [base, setBase] = useState("");
  const [note, setNote] = useState<string | null>(null);
  const [check, setCheck] = useState<ScriptCheck | null>(null);
  const [checkError, setCheckError] = useState<string | null>(null);
  const [treeCheck, setTreeCheck] = useState<ScriptCheck | null>(null);
  const [treeCheckError, setTreeCheckError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const area = useRef<HTMLTextAreaElement>(null);

  useEffect(() => {
    let live = true;
    setLoadError(null);
    editsScriptSource(index, slot).then(
      (s) => {
        if (!live) return;
        const store = storage();
        const draft = store ? readDraft(store, key) : null;
        const start = startText(s, draft);
        setSource(s);
        setText(start.text);
        setBase(start.kept && draft ? draft.base : s.dsl);
        setNote(start.moved ? "Your unsaved text is kept; the program has changed since you began it." : start.kept ? "Your unsaved text is kept." : null);
        // A kept tree is shown when no kept text stands in its way.
        const treeDraft = store ? readDraft(store, treeKey) : null;
        const kept = treeDraft && !start.kept ? keptTree(treeDraft.text) : null;
        const staged = treeText(s.tree);
        setTree(kept ?? s.tree);
        setTreeBase(kept && treeDraft ? treeDraft.base : staged);
        setFieldErrors({});
        setGeneration((g) => g + 1);
        setTreeError(null);
        if (kept) {
          setMode("tree");
          setNote(treeDraft?.base !== staged ? "Your unsaved tree is kept; the program has changed since you began it." : "Your unsaved tree is kept.");
        }
      },
      (e) => live && setLoadError(toCommandError(e)),
    );
    return () => {
      live = false;
    };
  }, [index, slot, key, treeKey, rev]);

  // Leaving with a program unsaved says that it is kept and where it shows again.
  useEffect(
    () => () => {
      const store = storage();
      if (store && (readDraft(store, key) || readDraft(store, treeKey)))
        notify({ tone: "info", title: `Your unsaved program of npc/${index} actor ${slot} is kept`, body: "The pack list marks it; pick the actor again to go on with it.", duration: 6000 });
    },
    [key, treeKey, index, slot],
  );

  // The tree is kept like the text, under its own key.
  useEffect(() => {
    if (!source) return;
    const store = storage();
    if (store) writeDraft(store, treeKey, { base: treeBase, text: treeText(tree) });
  }, [source, tree, treeBase, treeKey]);

  // Every change of the text is kept at once and checked after a pause; an
  // answer for text that has since changed is dropped.
  useEffect(() => {
    if (!source) return;
    const store = storage();
    if (store) writeDraft(store, key, { base, text });
    setCheck(null);
    setCheckError(null);
    return checkAfterPause(() => editsScriptCheck(index, slot, text), setCheck, setCheckError);
  }, [source, text, base, key, index, slot]);

  // The tree shown is checked like the text: after a pause in the editing,
  // an answer for a tree that has since changed dropped.
  const treeJson = treeText(tree);
  useEffect(() => {
    if (!source || mode !== "tree") return;
    setTreeCheck(null);
    setTreeCheckError(null);
    return checkAfterPause(() => editsScriptCheckTree(index, slot, JSON.parse(treeJson) as TreeNode[]), setTreeCheck, setTreeCheckError);
  }, [source, mode, treeJson, index, slot]);

  const state = { project: current !== null, source, text, check, busy };
  const stageOff = stageBlock(state);
  const revertOff = revertBlock(state);
  const discardOff = !source ? "The program is still loading." : text === source.dsl ? "Nothing changed." : null;
  const fieldError = Object.values(fieldErrors)[0] ?? null;
  const treeChanged = source !== null && (treeText(tree) !== treeText(source.tree) || fieldError !== null);
  const treeStageOff = treeStageBlock({ project: current !== null, staged: source?.tree ?? null, tree, fieldError, check: treeCheck, busy });
  const treeDiscardOff = !source ? "The program is still loading." : !treeChanged ? "Nothing changed." : null;
  const toTreeOff = !source ? "The program is still loading." : text !== source.dsl ? "Stage or discard your text changes first: the tree shows the program as the project has it." : null;
  const toTextOff = treeChanged ? "Stage or discard your tree changes first: the text shows the program as the project has it." : null;

  /** The tree shown afresh from the project's program, with no field waiting to be fixed. */
  const startTree = (t: TreeNode[]) => {
    setTree(t);
    setTreeBase(treeText(t));
    setFieldErrors({});
    setGeneration((g) => g + 1);
    setTreeError(null);
    setNote(null);
  };

  const showStaged = (s: ScriptSource) => {
    const store = storage();
    if (store) {
      store.removeItem(key);
      store.removeItem(treeKey);
    }
    setSource(s);
    setText(s.dsl);
    setBase(s.dsl);
    startTree(s.tree);
  };

  const stageTree = async () => {
    setBusy(true);
    setTreeError(null);
    try {
      const staged = await editsScriptStageTree(index, slot, tree);
      showStaged(staged.source);
      setCheck(staged.check);
      notify({ tone: "success", title: "Program staged", detail: staged.check.plan ? planLine(staged.check.plan) : `npc/${index} · actor ${slot}` });
      if (staged.project) setCurrentProject(staged.project);
    } catch (e) {
      const err = plainError(toCommandError(e));
      setTreeError({ message: err.message, code: toCommandError(e).code });
      notify({ tone: "danger", title: "Couldn’t stage the program", body: err.message, detail: err.details ?? undefined });
    } finally {
      setBusy(false);
    }
  };

  const stage = async (dsl: string | null) => {
    setBusy(true);
    try {
      const staged = await editsScriptStage(index, slot, dsl);
      showStaged(staged.source);
      setCheck(staged.check);
      if (dsl === null) {
        notify({ tone: "success", title: revertedTitle(staged.source), detail: `npc/${index} · actor ${slot}` });
      } else {
        notify({ tone: "success", title: "Program staged", detail: staged.check.plan ? planLine(staged.check.plan) : `npc/${index} · actor ${slot}` });
      }
      if (staged.project) setCurrentProject(staged.project);
    } catch (e) {
      const err = plainError(toCommandError(e));
      notify({ tone: "danger", title: dsl === null ? "Couldn’t put the program back" : "Couldn’t stage the program", body: err.message, detail: err.details ?? undefined });
    } finally {
      setBusy(false);
    }
  };

  const goToLine = (line: number) => {
    const el = area.current;
    if (!el || line < 1) return;
    const at = lineStart(text, line);
    el.focus();
    el.setSelectionRange(at, at);
  };

  if (loadError) {
    const err = plainError(loadError);
    return (
      <section className="card events-script" aria-label="Program">
        <h3 className="section-title">Program of actor {slot}</h3>
        <ErrorAlert title="Couldn’t read this actor’s program" message={err.message} details={err.details} />
      </section>
    );
  }
  if (!source)
    return (
      <section className="card events-script" aria-label="Program">
        <p className="muted events-loading" role="status">
          <Spinner /> Reading actor {slot}’s program…
        </p>
      </section>
    );

  const shared = source.slots.filter((s) => s !== slot);
  return (
    <section className="card events-script" aria-label="Program">
      <div className="card-head">
        <h3 className="section-title">Program of actor {slot}</h3>
        {source.edited && <span className="badge">edited</span>}
        <a className="events-story-link" href={storyHref}>
          Open actor {slot} on the Story page
        </a>
      </div>
      <p className="muted">
        {dOffset(source.at)} · {countOf(source.ops, "instruction")}, {countOf(source.bytes, "byte")}
        {source.edited && source.at !== source.entry ? ` · retail at ${dOffset(source.entry)}` : ""}
        {shared.length > 0 ? ` · also runs for ${countOf(shared.length, "actor")} (${shared.join(", ")})` : ""}
      </p>
      {note && <p className="events-script-note">{note}</p>}
      <div className="events-script-modes" role="group" aria-label="Show the program as">
        <Button variant={mode === "text" ? "primary" : "secondary"} aria-pressed={mode === "text"} disabled={mode !== "text" && toTextOff !== null} title={mode !== "text" ? (toTextOff ?? undefined) : undefined} aria-description={mode !== "text" ? (toTextOff ?? undefined) : undefined} onClick={() => setMode("text")}>
          Source text
        </Button>
        <Button variant={mode === "tree" ? "primary" : "secondary"} aria-pressed={mode === "tree"} disabled={mode !== "tree" && toTreeOff !== null} title={mode !== "tree" ? (toTreeOff ?? undefined) : undefined} aria-description={mode !== "tree" ? (toTreeOff ?? undefined) : undefined} onClick={() => setMode("tree")}>
          Tree
        </Button>
      </div>
      {mode === "tree" && (
        <>
          <ScriptTree
            tree={tree}
            pool={pool}
            readOnly={busy}
            generation={generation}
            onChange={(t, shape) => {
              setTree(t);
              setTreeError(null);
              if (shape) {
                setFieldErrors({});
                setGeneration((g) => g + 1);
              }
            }}
            onFieldError={(k, e) =>
              setFieldErrors((old) => {
                if ((old[k] ?? null) === e) return old;
                const next = { ...old };
                if (e === null) delete next[k];
                else next[k] = e;
                return next;
              })
            }
          />
          <p className={`events-script-status${treeError || fieldError || firstError(treeCheck) ? " error-text" : " muted"}`} role="status">
            {treeError
              ? `Couldn’t stage the tree: ${treeError.message}`
              : fieldError
                ? fieldError
                : treeCheckError
                  ? `Couldn’t check the program: ${treeCheckError}`
                  : `${checkLine(treeCheck, treeCheck === null)}${treeCheck?.plan && !firstError(treeCheck) ? ` ${planLine(treeCheck.plan)}` : ""}`}
            {treeError && <span className="error-details mono"> {treeError.code}</span>}
          </p>
          {treeCheck && treeCheck.diagnostics.length > 0 && (
            <ul className="events-findings" aria-label="Findings">
              {treeCheck.diagnostics.map((d, i) => (
                <li key={i} className={`events-finding is-${d.severity}`}>
                  <span className="badge">{d.severity}</span> {findingLine(d)}
                  <span className="error-details mono"> {d.code}</span>
                </li>
              ))}
            </ul>
          )}
        </>
      )}
      {mode === "text" && (
        <>
          <textarea
            ref={area}
            className="input mono events-script-text"
            aria-label="Program source"
            spellCheck={false}
            value={text}
            readOnly={busy}
            onChange={(e) => setText(e.target.value)}
          />
          <p className={`events-script-status${check && check.diagnostics.some((d) => d.severity === "error") ? " error-text" : " muted"}`} role="status">
            {checkError ? `Couldn’t check the program: ${checkError}` : checkLine(check, check === null)}
            {check?.plan && !check.diagnostics.some((d) => d.severity === "error") ? ` ${planLine(check.plan)}` : ""}
          </p>
          {check && check.diagnostics.length > 0 && (
            <ul className="events-findings" aria-label="Findings">
              {check.diagnostics.map((d, i) => (
                <li key={i}>
                  <button type="button" className={`events-finding is-${d.severity}`} disabled={d.line === 0} title={d.line === 0 ? "This finding has no line." : `Go to line ${d.line}`} onClick={() => goToLine(d.line)}>
                    <span className="badge">{d.severity}</span> {findingLine(d)}
                    <span className="error-details mono"> {d.code}</span>
                  </button>
                </li>
              ))}
            </ul>
          )}
        </>
      )}
      <div className="events-script-actions">
        {mode === "tree" ? (
          <>
            <Button variant="primary" disabled={treeStageOff !== null} title={treeStageOff ?? undefined} aria-description={treeStageOff ?? undefined} onClick={() => void stageTree()}>
              Stage
            </Button>
            <Button disabled={treeDiscardOff !== null} title={treeDiscardOff ?? undefined} aria-description={treeDiscardOff ?? undefined} onClick={() => source && startTree(source.tree)}>
              Discard changes
            </Button>
          </>
        ) : (
          <>
            <Button variant="primary" disabled={stageOff !== null} title={stageOff ?? undefined} aria-description={stageOff ?? undefined} onClick={() => void stage(text)}>
              Stage
            </Button>
            <Button disabled={discardOff !== null} title={discardOff ?? undefined} aria-description={discardOff ?? undefined} onClick={() => {
                if (!source) return;
                setBase(source.dsl);
                setText(source.dsl);
                setNote(null);
              }}>
              Discard changes
            </Button>
          </>
        )}
        <Button disabled={revertOff !== null} title={revertOff ?? undefined} aria-description={revertOff ?? undefined} onClick={() => void stage(null)}>
          {revertLabel(source)}
        </Button>
        {busy && <Spinner />}
      </div>
      {source.added && revertOff !== null && !busy && <p className="muted events-script-off">{revertOff}</p>}
    </section>
  );
}
