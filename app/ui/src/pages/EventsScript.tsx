import { useEffect, useRef, useState } from "react";
import { editsScriptCheck, editsScriptSource, editsScriptStage } from "../ipc/commands";
import { toCommandError } from "../ipc/errors";
import { plainError } from "../logic/plainError";
import { countOf } from "../logic/eventPacks";
import {
  checkLine,
  dOffset,
  draftKey,
  findingLine,
  lineStart,
  planLine,
  readDraft,
  revertBlock,
  stageBlock,
  startText,
  writeDraft,
  type ScriptCheck,
  type ScriptSource,
} from "../logic/scriptEdit";
import { projectsStore, setCurrentProject } from "../stores/projects";
import { notify } from "../stores/notices";
import { useStore } from "../stores/store";
import { Button, ErrorAlert, Spinner } from "../components/ui";

/** Typing pauses this long before the program is checked. */
const CHECK_AFTER_MS = 250;

const storage = (): Storage | null => {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
};

/** One actor's program as source: checked while typed, staged into the project or put back to retail. */
export function ScriptEditor({ index, slot }: { index: number; slot: number }) {
  const { current, rev } = useStore(projectsStore);
  const key = draftKey(current?.id ?? "no-project", index, slot);
  const [source, setSource] = useState<ScriptSource | null>(null);
  const [loadError, setLoadError] = useState<{ code: string; message: string } | null>(null);
  const [text, setText] = useState("");
  const [base, setBase] = useState("");
  const [note, setNote] = useState<string | null>(null);
  const [check, setCheck] = useState<ScriptCheck | null>(null);
  const [checkError, setCheckError] = useState<string | null>(null);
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
      },
      (e) => live && setLoadError(toCommandError(e)),
    );
    return () => {
      live = false;
    };
  }, [index, slot, key, rev]);

  // Every change of the text is kept at once and checked after a pause; an
  // answer for text that has since changed is dropped.
  useEffect(() => {
    if (!source) return;
    const store = storage();
    if (store) writeDraft(store, key, { base, text });
    let live = true;
    setCheck(null);
    setCheckError(null);
    const timer = setTimeout(() => {
      editsScriptCheck(index, slot, text).then(
        (c) => live && setCheck(c),
        (e) => live && setCheckError(plainError(toCommandError(e)).message),
      );
    }, CHECK_AFTER_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [source, text, base, key, index, slot]);

  const state = { project: current !== null, source, text, check, busy };
  const stageOff = stageBlock(state);
  const revertOff = revertBlock(state);
  const discardOff = !source ? "The program is still loading." : text === source.dsl ? "Nothing changed." : null;

  const stage = async (dsl: string | null) => {
    setBusy(true);
    try {
      const staged = await editsScriptStage(index, slot, dsl);
      const store = storage();
      if (store) store.removeItem(key);
      setSource(staged.source);
      setText(staged.source.dsl);
      setBase(staged.source.dsl);
      setNote(null);
      setCheck(staged.check);
      if (dsl === null) {
        notify({ tone: "success", title: staged.source.edited ? "The program is still edited" : "Retail program restored", detail: `npc/${index} · actor ${slot}` });
      } else {
        notify({ tone: "success", title: "Program staged", detail: staged.check.plan ? planLine(staged.check.plan) : `npc/${index} · actor ${slot}` });
      }
      if (staged.project) setCurrentProject(staged.project);
    } catch (e) {
      const err = plainError(toCommandError(e));
      notify({ tone: "danger", title: dsl === null ? "Couldn’t put back the retail program" : "Couldn’t stage the program", detail: err.message, body: err.details ?? undefined });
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
      </div>
      <p className="muted">
        {dOffset(source.at)} · {countOf(source.ops, "instruction")}, {countOf(source.bytes, "byte")}
        {source.edited && source.at !== source.entry ? ` · retail at ${dOffset(source.entry)}` : ""}
        {shared.length > 0 ? ` · also runs for ${countOf(shared.length, "actor")} (${shared.join(", ")})` : ""}
      </p>
      {note && <p className="events-script-note">{note}</p>}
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
      <div className="events-script-actions">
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
        <Button disabled={revertOff !== null} title={revertOff ?? undefined} aria-description={revertOff ?? undefined} onClick={() => void stage(null)}>
          Put back the retail program
        </Button>
        {busy && <Spinner />}
      </div>
    </section>
  );
}
